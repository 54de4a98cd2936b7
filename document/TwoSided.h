#pragma once

#include "document/SheetLayout.h"

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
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
// The turn as it is seen on a laid-out sheet: the duplex unit turns the paper about its own
// long or short edge, and a sheet seen wider than high has its long edge across the top, so
// there a long-edge turn reverses the rows and a short-edge turn the columns.
Flip seenFlip(Flip flip, const SheetLayoutRow& sheet);

// The back side of a laid-out sheet: for each cell of the front, where the record's back is
// drawn so that it lands behind it once the sheet is turned by `flip`.
class BackSheet {
public:
    BackSheet(const SheetLayoutRow& sheet, const QSizeF& cellMm, Flip flip);
    // The back cell (in the grid's order, within one sheet) behind front cell `cell`.
    int cellBehind(int cell) const;
    // Its top-left corner on the back, millimetres from the back's top-left corner: the front
    // cell's place mirrored across the sheet, so uneven margins still line up.
    QPointF originBehind(int cell) const;
    // Every cell of the back, for outlines and crop marks.
    QList<QRectF> cellRects() const;

private:
    sheet_layout::CellGrid m_front;
    sheet_layout::CellGrid m_back; // the front's grid with its margins mirrored
    QSizeF m_cellMm;
    Flip m_seen;
};

// What the back asks for when the print dialog or the command line chose nothing: portrait
// backs turn like a book, landscape ones over the top edge.
Flip defaultFlip(const TemplateRow& back);
// Laid out, the sheet is the paper that is turned: its orientation chooses the same way.
Flip defaultFlip(const SheetLayoutRow& sheet);
// The CUPS sides option for a flip.
QByteArray cupsSides(Flip flip);
// 打印记录's words for the sides printed.
QString sidesText(Sides sides, Flip flip, Turn turn);
// What the user is told between the fronts and the backs of a manual two-sided print.
QString turnStackMessage(Flip flip, int sheets);

} // namespace two_sided
