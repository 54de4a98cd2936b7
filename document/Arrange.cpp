#include "document/Arrange.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace arrange {

namespace {

// The extent moved by a whole number of pixels so that `edge` of it lands on `target`.
QRectF movedTo(const QRectF& r, double edge, double target, bool horizontal) {
    const double d = std::round(target - edge);
    return horizontal ? r.translated(d, 0) : r.translated(0, d);
}

} // namespace

QList<QRectF> align(const QList<QRectF>& extents, Align how, const QRectF& paper) {
    if (extents.isEmpty())
        return {};
    QRectF frame = paper;
    if (extents.size() > 1) {
        frame = extents.first();
        for (const QRectF& r : extents)
            frame |= r;
    }
    QList<QRectF> out;
    for (const QRectF& r : extents) {
        switch (how) {
        case Align::Left:
            out << movedTo(r, r.left(), frame.left(), true);
            break;
        case Align::Centre:
            out << movedTo(r, r.center().x(), frame.center().x(), true);
            break;
        case Align::Right:
            out << movedTo(r, r.right(), frame.right(), true);
            break;
        case Align::Top:
            out << movedTo(r, r.top(), frame.top(), false);
            break;
        case Align::Middle:
            out << movedTo(r, r.center().y(), frame.center().y(), false);
            break;
        case Align::Bottom:
            out << movedTo(r, r.bottom(), frame.bottom(), false);
            break;
        }
    }
    return out;
}

QList<QRectF> distribute(const QList<QRectF>& extents, Spread how) {
    if (extents.size() < 3)
        return extents;
    const bool across = how == Spread::Across;
    const auto start = [across](const QRectF& r) { return across ? r.left() : r.top(); };
    const auto length = [across](const QRectF& r) { return across ? r.width() : r.height(); };
    QList<int> order(extents.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return start(extents[a]) < start(extents[b]); });
    const QRectF& first = extents[order.first()];
    const QRectF& last = extents[order.last()];
    double lengths = 0;
    for (const QRectF& r : extents)
        lengths += length(r);
    const double gap = (start(last) + length(last) - start(first) - lengths) / (extents.size() - 1);
    QList<QRectF> out = extents;
    double at = start(first) + length(first) + gap;
    for (int i = 1; i + 1 < order.size(); ++i) {
        const QRectF& r = extents[order[i]];
        out[order[i]] = movedTo(r, start(r), at, across);
        at += length(r) + gap;
    }
    return out;
}

QList<QRectF> sameSize(const QList<QRectF>& extents, Qt::Orientation which) {
    if (extents.isEmpty())
        return {};
    QList<QRectF> out;
    for (const QRectF& r : extents) {
        QRectF sized = r;
        if (which == Qt::Horizontal)
            sized.setWidth(extents.first().width());
        else
            sized.setHeight(extents.first().height());
        out << sized;
    }
    return out;
}

} // namespace arrange
