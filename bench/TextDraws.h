#pragma once

#include "render/Page.h"

// One text of a benchmark page at `pos` (template units), `size` pt, in `font`.
inline TextDraw text(const QString& s, double x, double y, double size, const QString& font) {
    TextDraw t;
    t.text = s;
    t.font = font;
    t.size = size;
    t.pos = QPointF(x, y);
    return t;
}
