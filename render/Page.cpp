#include "render/Page.h"

#include <cmath>

int canvasPixels(double millimetres) {
    if (!(millimetres > 0))
        return 0;
    return int(std::lround(millimetres * 10.0 * 96.0 / 254.0));
}

QSize Page::canvasSize() const {
    return QSize(canvasPixels(widthMm), canvasPixels(heightMm));
}
