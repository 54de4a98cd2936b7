#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

// Lining items up on the page: pure geometry on their extents in canvas pixels. Each function
// gives every item's new extent, in the order given; the caller moves (or sizes) the items by
// the difference. Moves are whole canvas pixels, as the rows store them.
namespace arrange {

enum class Align { Left, Centre, Right, Top, Middle, Bottom };
enum class Spread { Across, Down };

// Several items line up on the selection's own edge or centre line; a single item on the
// paper's (`paper`: the canvas rectangle).
QList<QRectF> align(const QList<QRectF>& extents, Align how, const QRectF& paper);

// The items between the outermost two keep their order along the axis and get equal gaps;
// the outermost two stay. Fewer than three items stay as they are.
QList<QRectF> distribute(const QList<QRectF>& extents, Spread how);

// Every item takes the width (or height) of the first one; the top-left corners stay.
QList<QRectF> sameSize(const QList<QRectF>& extents, Qt::Orientation which);

} // namespace arrange
