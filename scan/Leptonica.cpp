#include "scan/Leptonica.h"

#include <allheaders.h>

namespace leptonica {

void PixFree::operator()(Pix* pix) const {
    pixDestroy(&pix);
}

void quiet() {
    setMsgSeverity(L_SEVERITY_NONE);
}

PixPtr read(const QByteArray& bytes) {
    quiet();
    if (bytes.isEmpty())
        return nullptr;
    return PixPtr(pixReadMem(reinterpret_cast<const l_uint8*>(bytes.constData()),
                             size_t(bytes.size())));
}

PixPtr grey(Pix* pix) {
    if (pixGetDepth(pix) == 8 && !pixGetColormap(pix))
        return PixPtr(pixClone(pix));
    return PixPtr(pixConvertTo8(pix, 0));
}

QImage toImage(Pix* pix) {
    const int w = pixGetWidth(pix), h = pixGetHeight(pix);
    const bool colour = pixGetDepth(pix) == 32;
    PixPtr src(colour ? pixClone(pix) : grey(pix).release());
    QImage out(w, h, colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    const l_uint32* data = pixGetData(src.get());
    const int wpl = pixGetWpl(src.get());
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = data + y * wpl;
        uchar* dst = out.scanLine(y);
        if (colour) {
            auto* px = reinterpret_cast<QRgb*>(dst);
            for (int x = 0; x < w; ++x) {
                l_int32 r, g, b;
                extractRGBValues(line[x], &r, &g, &b);
                px[x] = qRgb(r, g, b);
            }
        } else {
            for (int x = 0; x < w; ++x)
                dst[x] = uchar(GET_DATA_BYTE(line, x));
        }
    }
    out.setDotsPerMeterX(qRound(pixGetXRes(src.get()) / 0.0254));
    out.setDotsPerMeterY(qRound(pixGetYRes(src.get()) / 0.0254));
    return out;
}

PixPtr fromImage(const QImage& image) {
    const bool colour = !image.isGrayscale();
    const QImage src = image.convertToFormat(colour ? QImage::Format_RGB32
                                                    : QImage::Format_Grayscale8);
    const int w = src.width(), h = src.height();
    PixPtr pix(pixCreate(w, h, colour ? 32 : 8));
    l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < h; ++y) {
        l_uint32* line = data + y * wpl;
        const uchar* s = src.constScanLine(y);
        if (colour) {
            const auto* px = reinterpret_cast<const QRgb*>(s);
            for (int x = 0; x < w; ++x)
                composeRGBPixel(qRed(px[x]), qGreen(px[x]), qBlue(px[x]), line + x);
        } else {
            for (int x = 0; x < w; ++x)
                SET_DATA_BYTE(line, x, s[x]);
        }
    }
    pixSetResolution(pix.get(), qRound(src.dotsPerMeterX() * 0.0254),
                     qRound(src.dotsPerMeterY() * 0.0254));
    return pix;
}

} // namespace leptonica
