#pragma once

#include <QByteArray>
#include <QString>

struct TemplateRow;

// Printing a template and its back on the two sides of each sheet.
namespace two_sided {

// How the sheet is turned between its sides: about its long edge (a book) or its short edge
// (a wall calendar).
enum class Flip { LongEdge, ShortEdge };
// Who turns it: the printer's duplex unit, or the user, who puts the printed fronts back in.
enum class Turn { Printer, Manual };
// Which sides this print puts on paper.
enum class Sides { Both, FrontOnly, BackOnly };

// The cell of the back that lies behind front cell `cell` of a sheet of `columns` × `rows`
// cells, numbered row by row from the top-left: a long-edge turn reverses the columns, a
// short-edge turn the rows (as on a portrait sheet; for a landscape sheet the caller passes
// the other flip). -1 for a cell outside the sheet.
int backCell(int cell, int columns, int rows, Flip flip);
// What the back asks for when the print dialog or the command line chose nothing: portrait
// backs turn like a book, landscape ones over the top edge.
Flip defaultFlip(const TemplateRow& back);
// The CUPS sides option for a flip.
QByteArray cupsSides(Flip flip);
// 打印记录's words for the sides printed.
QString sidesText(Sides sides, Flip flip, Turn turn);
// What the user is told between the fronts and the backs of a manual two-sided print.
QString turnStackMessage(Flip flip, int sheets);

} // namespace two_sided
