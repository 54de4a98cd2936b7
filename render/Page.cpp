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

QStringList Page::undrawablePictures() const {
    QStringList labels;
    if (drawBackground && background && background->failed())
        labels << kBackgroundLabel;
    for (const PictureDraw& p : pictures) {
        const QRectF rect = p.rect.normalized();
        if (p.visible && ((p.image && p.image->failed()) || p.emptyFile) && rect.width() >= 1 &&
            rect.height() >= 1 &&
            !labels.contains(p.label))
            labels << p.label;
    }
    return labels;
}
