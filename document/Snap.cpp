/*
 * Finds how far to shift a rectangle so that an edge or centre meets a nearby line. linesFor
 * gathers the candidate lines, then move or edges passes the chosen edges to tryEdge, which
 * narrows one Best per axis. The x and y results are independent, and an axis with nothing in
 * reach keeps a shift of 0 and no line.
 */
#include "document/Snap.h"

#include <cmath>

namespace snap {

namespace {

// 96 pixels to an inch of 25.4 mm, so a 5 mm grid has a step of about 18.9 px.
constexpr double kPxPerMm = 96.0 / 25.4;

struct Best {
    // Starts as the reach and shrinks to the nearest hit.
    double distance;
    double shift = 0;
    std::optional<double> line;
};

// Tries `edge` against every line and the grid; keeps the nearest within `best.distance`.
void tryEdge(double edge, const QList<double>& lines, double gridPx, Best& best) {
    const auto consider = [&](double line) {
        const double d = std::abs(line - edge);
        if (d < best.distance) { // the first of equally near lines holds
            best.distance = d;
            best.shift = line - edge;
            best.line = line;
        }
    };
    for (double line : lines)
        consider(line);
    if (gridPx > 0)
        consider(std::round(edge / gridPx) * gridPx);
}

} // namespace

double tolerance(double zoom) {
    // At zoom 2 this is 3 canvas pixels; a zoom of 0 or less counts as 1.
    return kScreenTolerance / (zoom > 0 ? zoom : 1);
}

Lines linesFor(const QSizeF& paper, const QList<QRectF>& others, int gridMm) {
    Lines out;
    out.xs = {0, paper.width() / 2, paper.width()};
    out.ys = {0, paper.height() / 2, paper.height()};
    for (const QRectF& r : others) {
        out.xs << r.left() << r.center().x() << r.right();
        out.ys << r.top() << r.center().y() << r.bottom();
    }
    out.gridPx = gridMm > 0 ? gridMm * kPxPerMm : 0;
    return out;
}

Hold move(const QRectF& r, const Lines& lines, double zoom) {
    // The small extra lets a line exactly at the tolerance pass the strict comparison in tryEdge.
    Best bx{tolerance(zoom) + 1e-9}, by{tolerance(zoom) + 1e-9};
    for (double edge : {r.left(), r.center().x(), r.right()})
        tryEdge(edge, lines.xs, lines.gridPx, bx);
    for (double edge : {r.top(), r.center().y(), r.bottom()})
        tryEdge(edge, lines.ys, lines.gridPx, by);
    return Hold{QPointF(bx.shift, by.shift), bx.line, by.line};
}

Hold edges(const QRectF& r, bool left, bool right, bool top, bool bottom, const Lines& lines,
           double zoom) {
    Best bx{tolerance(zoom) + 1e-9}, by{tolerance(zoom) + 1e-9};
    if (left)
        tryEdge(r.left(), lines.xs, lines.gridPx, bx);
    if (right)
        tryEdge(r.right(), lines.xs, lines.gridPx, bx);
    if (top)
        tryEdge(r.top(), lines.ys, lines.gridPx, by);
    if (bottom)
        tryEdge(r.bottom(), lines.ys, lines.gridPx, by);
    return Hold{QPointF(bx.shift, by.shift), bx.line, by.line};
}

} // namespace snap
