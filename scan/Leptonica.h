#pragma once

#include <QByteArray>
#include <QImage>
#include <memory>

struct Pix;
struct Box;
struct Pta;

// Leptonica's pictures owned the C++ way, and the few crossings between them and Qt.
namespace leptonica {

struct PixFree {
    void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

// Quiets the library's own warnings on stderr: the program reports in its own words.
void quiet();
// Decodes picture file bytes; null when they are no picture Leptonica reads.
PixPtr read(const QByteArray& bytes);
// An 8-bit grey copy (luminance).
PixPtr grey(Pix* pix);
// A grey or colour QImage (Format_Grayscale8 or Format_RGB32) of the same pixels.
QImage toImage(Pix* pix);
PixPtr fromImage(const QImage& image);

} // namespace leptonica
