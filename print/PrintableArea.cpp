/*
 * Works out the part of a sheet a printer can print on, as a rectangle in millimetres. A PPD's
 * text is scanned once into page dimensions and imageable areas, keyed by page size name, and one
 * set of hardware margins. The size that fits the paper is looked up first, then the hardware
 * margins. For a printer, its PPD is tried before the margins Qt reports.
 */
#include "print/PrintableArea.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QPageLayout>
#include <QPrinter>
#include <QRegularExpression>
#include <cmath>

namespace printable_area {

namespace {

constexpr double kMmPerPoint = 25.4 / 72;

// All or nothing: one part that does not parse, such as "1-2", empties the list, so the caller's
// count check drops the entry.
QList<double> numbers(const QString& text) {
    QList<double> out;
    for (const QString& part : text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (!ok)
            return {};
        out << v;
    }
    return out;
}

// Margins (left, top, right, bottom, in mm) as a rectangle on the paper.
QRectF inside(double w, double h, double left, double top, double right, double bottom) {
    return QRectF(left, top, w - left - right, h - top - bottom);
}

} // namespace

std::optional<QRectF> fromPpd(const QByteArray& ppd, double widthMm, double heightMm) {
    const QString text = QString::fromLatin1(ppd);
    // The name stops at a colon, slash or space, so in "A4/ISO A4:" only "A4" is the key that
    // joins a dimension to its area.
    static const QRegularExpression entry(
        QStringLiteral("^\\*(PaperDimension|ImageableArea|HWMargins)\\s*([^:/\\s]*)[^:]*:\\s*\"?"
                       "([-0-9. ]+)\"?"),
        QRegularExpression::MultilineOption);
    QHash<QString, QList<double>> dimensions, areas;
    std::optional<QList<double>> hw;
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QList<double> v = numbers(m.captured(3));
        const QString key = m.captured(1);
        if (key == QLatin1String("HWMargins") && v.size() == 4)
            hw = v;
        else if (key == QLatin1String("PaperDimension") && v.size() == 2)
            dimensions.insert(m.captured(2), v);
        else if (key == QLatin1String("ImageableArea") && v.size() == 4)
            areas.insert(m.captured(2), v);
    }
    // A4 as 595 x 842 points is 209.90 x 297.04 mm, which must still match 210 x 297.
    constexpr double kTolerance = 1.0; // mm: page sizes are named in whole points
    for (auto it = dimensions.constBegin(); it != dimensions.constEnd(); ++it) {
        const double w = it->at(0) * kMmPerPoint, h = it->at(1) * kMmPerPoint;
        const bool same = std::abs(w - widthMm) < kTolerance && std::abs(h - heightMm) < kTolerance;
        const bool turned =
            std::abs(h - widthMm) < kTolerance && std::abs(w - heightMm) < kTolerance;
        // A size with no area of its own is passed over, leaving the hardware margins as a
        // fallback.
        if (!(same || turned) || !areas.contains(it.key()))
            continue;
        // PostScript's origin is the bottom-left corner, in points.
        const QList<double>& a = areas[it.key()];
        // The area holds two corners, not margins: for "18 36 577 806" on 595 x 842, right is 595
        // - 577 = 18 points (6.35 mm) and top 842 - 806 = 36 (12.7 mm).
        const double left = a[0] * kMmPerPoint, bottom = a[1] * kMmPerPoint;
        const double right = w - a[2] * kMmPerPoint, top = h - a[3] * kMmPerPoint;
        // A page turned to landscape: its left edge becomes the paper's bottom.
        return same ? inside(widthMm, heightMm, left, top, right, bottom)
                    : inside(widthMm, heightMm, top, right, bottom, left);
    }
    if (hw) {
        const QList<double>& m = *hw; // left bottom right top, points
        return inside(widthMm, heightMm, m[0] * kMmPerPoint, m[3] * kMmPerPoint,
                      m[2] * kMmPerPoint, m[1] * kMmPerPoint);
    }
    return std::nullopt;
}

std::optional<QRectF> forPrinter(const QPrinter& printer, double widthMm, double heightMm) {
    if (printer.outputFormat() != QPrinter::NativeFormat || !printer.outputFileName().isEmpty())
        return std::nullopt;
    // The driver's own file when this user may read it; else what the print system reports.
    QFile file(QStringLiteral("/etc/cups/ppd/%1.ppd").arg(printer.printerName()));
    // A PPD that opens but gives no area falls through as well.
    if (file.open(QIODevice::ReadOnly))
        if (const auto area = fromPpd(file.readAll(), widthMm, heightMm))
            return area;
    QPageLayout layout = printer.pageLayout();
    // Changes the units of a local copy, so the printer's layout stays as it was.
    layout.setUnits(QPageLayout::Millimeter);
    const QMarginsF mm = layout.minimumMargins();
    return inside(widthMm, heightMm, mm.left(), mm.top(), mm.right(), mm.bottom());
}

} // namespace printable_area
