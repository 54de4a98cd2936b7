#pragma once

#include "render/Page.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>

class QPainter;

// A sheet of several cells, each a whole page of its own drawn at its place.
namespace renderer {

struct CellDraw {
    QPointF originMm; // the cell's top-left corner on the sheet
    const Page* page = nullptr;
};

// Draws each cell's page at its corner, kept inside the cell, under the painter's transform
// (canvas pixels of the sheet). `prepare` may stand a page in for another as it is drawn.
void renderCells(const QList<CellDraw>& cells, QPainter& painter,
                 const std::function<Page(const Page&)>& prepare = {});

// A hairline frame round each cell, millimetres on the sheet.
void drawCellOutlines(QPainter& painter, const QList<QRectF>& cellsMm);
// Crop marks: each cell edge continued in the margins round the grid, a little off it, so that
// they stand outside every cell.
void drawCropMarks(QPainter& painter, const QList<QRectF>& cellsMm, const QSizeF& sheetMm);

// Where the crop marks of drawCropMarks stand, as lines in millimetres.
struct MarkLine {
    QPointF from;
    QPointF to;
};
QList<MarkLine> cropMarks(const QList<QRectF>& cellsMm, const QSizeF& sheetMm);

} // namespace renderer
