#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>

// Blank forms drawn in the test and the scans a scanner would make of them.
namespace scan_samples {

// The printed outer border lies this far inside the paper's edges.
constexpr double kBorderMm = 12;

// A blank form: its outer border, ruled lines and, when `labels` are given, each label at its
// place with a ruled line after it, and a photo box.
struct Form {
    double widthMm = 238;
    double heightMm = 170;
    QStringList labels;
    QString font = QStringLiteral("Noto Sans CJK SC");
    double labelPoints = 12;
    QRectF photoBoxMm; // empty: none
    int bodyLines = 0; // lines of printed 10-pt text below the labels, as a dense form has
};

// Where each label of `form` ends (mm from the paper's top-left), on its baseline.
QList<QPointF> labelEnds(const Form& form);

// A scanner's picture of `form`: the sheet turned by `degrees` (counter-clockwise), stretched
// by `scale`, laid `inMm` in from the top-left of a bed of grey `bed`, as a JPEG with its dpi.
struct Scan {
    double dpi = 300;
    double degrees = 0;
    double scaleX = 1;
    double scaleY = 1;
    QPointF inMm{5, 4};
    int bed = 120; // grey level; 255 for a white lid
};
QByteArray scanOf(const Form& form, const Scan& scan);

// The form itself at `dpi`, as a corrected scan would be (the picture covering the paper).
QImage paperOf(const Form& form, double dpi);

// The centre of the dark line near `nearMm` (mm, along x when `vertical`), sought ±3 mm
// across a line of the picture at `atMm` along it; NaN when none.
double lineCentreMm(const QImage& picture, double dpi, bool vertical, double nearMm, double atMm);

// The printed border's corners where they are on the paper (mm: top-left, top-right,
// bottom-left, bottom-right), and where a picture at `dpi` shows them: each border line found
// 5 mm from the corner along the other.
QList<QPointF> borderCorners(const Form& form);
QList<QPointF> borderCornersIn(const QImage& picture, double dpi, const Form& form);

// A picture file's bytes ("PNG", "JPG").
QByteArray encoded(const QImage& image, const char* format);

} // namespace scan_samples
