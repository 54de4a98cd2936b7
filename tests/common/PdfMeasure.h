#pragma once

#include "render/Page.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

// Measuring what a PDF really holds: glyph origins and sizes read from the pages' content
// streams, words as poppler extracts them, pages rasterised by poppler. Printing the PDF and
// running the tools: pdf_tools (tests/render/PdfTools.h).
namespace pdf_measure {

constexpr double kMmPerPx = 25.4 / 96;
constexpr double kMmPerPt = 25.4 / 72;

struct Glyph {
    int page = 0;    // from 1
    QString font;    // the font's BaseFont
    double size = 0; // points on paper
    double x = 0;    // origin, millimetres from the page's top-left
    double y = 0;    // the baseline, millimetres from the top
};
QList<Glyph> glyphs(const QString& pdf);

struct Word {
    int page = 0;
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // millimetres from the top-left
};
QList<Word> words(const QString& pdf);

QString extractedText(const QString& pdf); // pdftotext -layout
QStringList fontNames(const QString& pdf); // pdffonts

// The first page rasterised at `dpi`, in grey.
QImage rasterise(const QString& pdf, int dpi);
// Whether a page rasterised at `dpi` has ink within 0.3 mm of (xMm, yMm): the darkest pixel
// round it, as a 0.1 mm line falls between pixels.
bool inkNear(const QImage& page, int dpi, double xMm, double yMm);

// A horizontal or vertical bar of ink (underline, strike-out), measured to a fraction of a
// pixel from the coverage of its edge pixels.
struct Bar {
    double left = 0, top = 0, right = 0, bottom = 0;
    double centreY() const { return (top + bottom) / 2; }
};
// The bars of an image holding only bars, top to bottom; `scale` multiplies every figure.
QList<Bar> horizontalBars(const QImage& image, double scale = 1);

} // namespace pdf_measure
