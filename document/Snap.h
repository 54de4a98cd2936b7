#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <optional>

// Snapping a dragged or resized item to lines of the page: the paper's edges and centre lines,
// the other items' edges and centres, and a grid of whole millimetres. Pure geometry in canvas
// pixels; the page view asks it on every frame of a drag.
namespace snap {

// How near, in screen pixels, an edge must come to a line to hold on it, at every zoom.
constexpr double kScreenTolerance = 6;
// Grid steps the user can choose, millimetres; 0 is no grid.
constexpr int kGridSteps[] = {0, 1, 5, 10};

// The tolerance in canvas pixels at `zoom` (screen pixels per canvas pixel).
double tolerance(double zoom);

// The lines an item can hold on, canvas pixels.
struct Lines {
    QList<double> xs;  // vertical lines
    QList<double> ys;  // horizontal lines
    double gridPx = 0; // the grid's step, 0 for none
};

// The paper's edges and centre lines, and the edges and centres of `others` (the items not
// being moved), and a grid of `gridMm` millimetres.
Lines linesFor(const QSizeF& paperCanvas, const QList<QRectF>& others, int gridMm);

// Where a dragged extent holds: the shift to add to it, and the line held on each axis (shown
// as a guide while it holds).
struct Hold {
    QPointF shift;
    std::optional<double> x;
    std::optional<double> y;
};

// Moving: the extent's left edge, centre and right edge (top, middle, bottom) each try the
// lines; the nearest within the tolerance wins on each axis.
Hold move(const QRectF& extent, const Lines& lines, double zoom);

// Resizing: only the edges that the handle moves try the lines.
Hold edges(const QRectF& extent, bool left, bool right, bool top, bool bottom, const Lines& lines,
           double zoom);

} // namespace snap
