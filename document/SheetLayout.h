#pragma once

#include "store/SheetLayoutTable.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

struct Page;

// Several records on one sheet: the template's own paper is one cell of a grid laid on a
// bigger sheet (name cards, labels, badges bought as sheets).
namespace sheet_layout {

// The grid alone: where cell `index` of a sheet stands. Pure, so that whatever is drawn on
// the sheet (the front, a back side mirroring it) finds its cells the same way.
struct CellGrid {
    int columns = 1;
    int rows = 1;
    double leftMm = 0;
    double topMm = 0;
    double pitchXMm = 0;
    double pitchYMm = 0;
    bool downFirst = false; // down each column, then across; else across each row, then down
    int cells() const { return columns * rows; }
};
struct CellPosition {
    int column = 0;
    int row = 0;
};
// Cell `index` (0-based within one sheet, in the grid's order) as column and row.
CellPosition cellPosition(const CellGrid& grid, int index);
// The top-left corner of cell `index`, millimetres from the sheet's top-left corner.
QPointF cellOrigin(const CellGrid& grid, int index);
// The same corner of the cell behind it when the sheet is turned over about its vertical
// axis: what a back side printed on a sheet `sheetWidthMm` wide puts there.
QPointF mirroredCellOrigin(const CellGrid& grid, int index, double sheetWidthMm,
                           double cellWidthMm);

CellGrid gridOf(const SheetLayoutRow& layout);
bool portrait(const SheetLayoutRow& layout);

// Empty when every cell of `cellMm` (the template's paper) lies on the sheet and no two cells
// overlap; else the message for the user, naming by how many millimetres.
QString check(const SheetLayoutRow& layout, const QSizeF& cellMm);

// The sheets to choose from, in display order. Stock sheets have a fixed grid; the plain
// sheets (A4, 大20开) take as many cells of the template's size as fit, centred.
struct CatalogueEntry {
    QString name;
    QString key; // the command line's short name
    double widthMm = 0;
    double heightMm = 0;
    int columns = 0; // 0: as many as fit
    int rows = 0;
    double cellWidthMm = 0; // the stock's own cell, which its margins and pitch are made for
    double cellHeightMm = 0;
    double leftMm = 0;
    double topMm = 0;
    double pitchXMm = 0;
    double pitchYMm = 0;
};
const QList<CatalogueEntry>& catalogue();
inline const QString kCustomSheet = QStringLiteral("自定义");
// The layout of the entry named `nameOrKey` for a template of `cellMm`.
std::optional<SheetLayoutRow> fromCatalogue(const QString& nameOrKey, const QSizeF& cellMm);

// The sheet as a page to print on: its size and how it is handed to the driver, nothing drawn.
Page sheetPage(const SheetLayoutRow& layout);
// The cells of the sheet, for outlines, in millimetres.
QList<QRectF> cellRects(const SheetLayoutRow& layout, const QSizeF& cellMm);

// How the job's records go into cells.
struct Plan {
    SheetLayoutRow layout;
    QSizeF cellMm;
    QList<int> cells;       // for each page of the job, its cell (0-based, counted over sheets)
    bool outlines = false;  // 打印格线: every cell's outline
    bool cropMarks = false; // with them, crop marks in the margins outside the cells
    int perSheet() const { return gridOf(layout).cells(); }
};
// The copies that fill the sheet with each record (--fill-sheet, 整版 of one person): the rest
// of the first sheet from `startCell` for a single record, a whole sheet each for several.
// nullopt when several records would start part-way into a sheet.
std::optional<int> fillSheetCopies(int perSheet, int startCell, int records);
// `pages` records one after another from cell `startCell` (0-based) of the first sheet.
QList<int> consecutiveCells(int pages, int startCell);
// The job's pages sheet by sheet: each sheet that holds a cell, with its pages in order.
QList<QList<int>> pagesBySheet(const QList<int>& cells, int perSheet);

// Parses "210x297" (x, X, × or *) and "15,13.5": two plain decimal numbers.
std::optional<QSizeF> parseSize(const QString& text);
std::optional<QPointF> parsePair(const QString& text);

// 列数×行数 and the rest, as `layout ID` shows it: one "name\tvalue" line each.
QStringList describe(const SheetLayoutRow& layout);

} // namespace sheet_layout
