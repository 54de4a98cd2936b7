/*
 * Draws a sheet of cells in canvas pixels from geometry given in millimetres, converting at 96
 * pixels to the inch. Page content goes through the renderer under a shifted, clipped painter,
 * while frames and crop marks are plain lines. Mark positions are worked out in millimetres apart
 * from the painting, so they can be had without a painter. Each drawing function restores the
 * painter state it changes.
 */
#include "render/SheetRender.h"

#include "render/Renderer.h"

#include <QPainter>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace renderer {

namespace {

constexpr double kPxPerMm = 96.0 / 25.4;
constexpr double kMarkGapMm = 1.0;    // from the grid's edge to the mark
constexpr double kMarkLengthMm = 4.0; // at most; shorter where the margin is narrower
constexpr double kLineMm = 0.1;

QRectF toCanvas(const QRectF& mm) {
    return {mm.x() * kPxPerMm, mm.y() * kPxPerMm, mm.width() * kPxPerMm, mm.height() * kPxPerMm};
}

QPen hairline() {
    QPen pen(Qt::black);
    // About 0.38 px; the pen is not cosmetic, so it scales with the painter and stays 0.1 mm on
    // the sheet.
    pen.setWidthF(kLineMm * kPxPerMm);
    return pen;
}

// Edges a hundredth of a millimetre apart are the same edge.
QList<double> distinct(QList<double> values) {
    // Sorting lets each value be compared with the last one kept, not with its neighbour: 0,
    // 0.006, 0.012 gives 0 and 0.012.
    std::sort(values.begin(), values.end());
    QList<double> out;
    for (double v : values)
        if (out.isEmpty() || v - out.last() > 0.01)
            out << v;
    return out;
}

} // namespace

void renderCells(const QList<CellDraw>& cells, QPainter& painter,
                 const std::function<Page(const Page&)>& prepare) {
    for (const CellDraw& cell : cells) {
        if (!cell.page)
            continue;
        painter.save();
        painter.translate(cell.originMm * kPxPerMm);
        const QSize canvas = cell.page->canvasSize();
        // Set after the translation, since the rectangle is in the cell's own coordinates;
        // intersecting keeps any clip the caller has set.
        painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(canvas)), Qt::IntersectClip);
        if (prepare)
            render(prepare(*cell.page), painter);
        else
            render(*cell.page, painter);
        // Without this the next cell's offset would add to this one's.
        painter.restore();
    }
}

void drawCellOutlines(QPainter& painter, const QList<QRectF>& cellsMm) {
    painter.save();
    painter.setPen(hairline());
    // A brush left by the caller would fill the frames over the pages.
    painter.setBrush(Qt::NoBrush);
    for (const QRectF& r : cellsMm)
        painter.drawRect(toCanvas(r));
    painter.restore();
}

QList<MarkLine> cropMarks(const QList<QRectF>& cellsMm, const QSizeF& sheetMm) {
    QList<MarkLine> lines;
    if (cellsMm.isEmpty())
        return lines;
    QRectF grid;
    QList<double> xs, ys;
    for (const QRectF& r : cellsMm) {
        grid = grid.isNull() ? r : grid.united(r);
        xs << r.left() << r.right();
        ys << r.top() << r.bottom();
    }
    const auto span = [](double from, double limit) {
        // From `from` towards `limit`, a gap then the mark, as long as the margin allows.
        const double room = std::abs(limit - from) - kMarkGapMm;
        // A 3 mm margin gives a 2 mm mark, a 10 mm one the full 4 mm; below 1 mm the result is
        // negative and the callers' 0.5 test drops the mark.
        return std::min(room, kMarkLengthMm);
    };
    // Cells spanning 0–50 and 50–100 share an edge, leaving three positions, not four.
    for (double x : distinct(xs)) {
        if (const double len = span(grid.top(), 0); len > 0.5)
            lines << MarkLine{{x, grid.top() - kMarkGapMm - len}, {x, grid.top() - kMarkGapMm}};
        if (const double len = span(grid.bottom(), sheetMm.height()); len > 0.5)
            lines << MarkLine{{x, grid.bottom() + kMarkGapMm},
                              {x, grid.bottom() + kMarkGapMm + len}};
    }
    for (double y : distinct(ys)) {
        if (const double len = span(grid.left(), 0); len > 0.5)
            lines << MarkLine{{grid.left() - kMarkGapMm - len, y}, {grid.left() - kMarkGapMm, y}};
        if (const double len = span(grid.right(), sheetMm.width()); len > 0.5)
            lines << MarkLine{{grid.right() + kMarkGapMm, y},
                              {grid.right() + kMarkGapMm + len, y}};
    }
    return lines;
}

void drawCropMarks(QPainter& painter, const QList<QRectF>& cellsMm, const QSizeF& sheetMm) {
    painter.save();
    painter.setPen(hairline());
    for (const MarkLine& l : cropMarks(cellsMm, sheetMm))
        painter.drawLine(l.from * kPxPerMm, l.to * kPxPerMm);
    painter.restore();
}

} // namespace renderer
