/*
 * Draws a synthetic form and supplies the positions a test can compare against it. One routine
 * paints the form in millimetres; scanOf uses it to place a turned, stretched sheet on a larger
 * bed and encode it as JPEG, while paperOf uses it for a flat, upright sheet. Label ends and
 * border corners are computed from the same geometry, and borderCornersIn measures the corners
 * back from pixels. Qt needs a QGuiApplication before fonts are used here.
 */
#include "ScanSamples.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <limits>

namespace scan_samples {

namespace {

// Label rows start here: 25 mm from the left, 35 mm down, 16 mm apart.
QPointF labelOrigin(int i) {
    // The y value is the text baseline, so row 2 sits at 35 + 32 = 67 mm.
    return QPointF(25, 35 + 16 * i);
}

// Shared by paintForm and labelEnds so that drawn and computed label widths agree.
QFont labelFont(const Form& form) {
    QFont f(form.font);
    f.setPixelSize(100); // scaled to size below
    return f;
}

// Draws `form` in mm coordinates.
void paintForm(QPainter& p, const Form& form) {
    p.fillRect(QRectF(0, 0, form.widthMm, form.heightMm), Qt::white);
    // The painter is already scaled to mm, so pen widths are in mm too. The stroke straddles the
    // rectangle, leaving its centre exactly kBorderMm from the sheet's edge.
    p.setPen(QPen(Qt::black, 0.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    const double b = kBorderMm;
    p.drawRect(QRectF(b, b, form.widthMm - 2 * b, form.heightMm - 2 * b));
    // An inner frame line and a title bar, as forms have.
    p.setPen(QPen(Qt::black, 0.3));
    p.drawLine(QPointF(b, b + 12), QPointF(form.widthMm - b, b + 12));
    const QFont font = labelFont(form);
    const QFontMetricsF fm(font);
    const double em = form.labelPoints * 25.4 / 72; // mm
    for (int i = 0; i < form.labels.size(); ++i) {
        const QPointF at = labelOrigin(i);
        // The font scale must be undone before the underline is drawn, since that uses plain mm.
        p.save();
        p.translate(at);
        p.scale(em / 100, em / 100);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(0, 0), form.labels[i]);
        p.restore();
        // Metrics are for a 100-pixel font: at 12 points em is 4.23 mm, so an advance of 400
        // becomes 16.9 mm. labelEnds repeats this formula; change both together.
        const double end = at.x() + fm.horizontalAdvance(form.labels[i]) * em / 100;
        p.setPen(QPen(Qt::black, 0.25));
        p.drawLine(QPointF(end + 1, at.y() + 1), QPointF(end + 60, at.y() + 1));
    }
    QFont body(form.font);
    body.setPixelSize(100);
    const double bodyEm = 10 * 25.4 / 72;
    for (int i = 0; i < form.bodyLines; ++i) {
        p.save();
        // Body text starts one row below the last label: with 3 labels, at 83 mm.
        p.translate(QPointF(25, 35 + 16 * form.labels.size() + 6 * i));
        p.scale(bodyEm / 100, bodyEm / 100);
        p.setFont(body);
        p.setPen(Qt::black);
        p.drawText(QPointF(0, 0), QStringLiteral("兹证明该同志于二〇二四年参加本单位组织的专业技术培训，"
                                                 "经考核成绩合格，特发此证。"));
        p.restore();
    }
    if (!form.photoBoxMm.isEmpty()) {
        p.setPen(QPen(Qt::black, 0.3));
        p.drawRect(form.photoBoxMm);
    }
}

} // namespace

QList<QPointF> labelEnds(const Form& form) {
    const QFontMetricsF fm(labelFont(form));
    const double em = form.labelPoints * 25.4 / 72;
    QList<QPointF> out;
    for (int i = 0; i < form.labels.size(); ++i)
        out << labelOrigin(i) + QPointF(fm.horizontalAdvance(form.labels[i]) * em / 100, 0);
    return out;
}

QByteArray scanOf(const Form& form, const Scan& scan) {
    const double px = scan.dpi / 25.4;
    // The sheet's place on the bed, in mm: stretched, turned about its centre, moved in.
    QTransform sheet;
    sheet.scale(scan.scaleX, scan.scaleY);
    QTransform turn;
    // QTransform calls act on points in reverse order: centre to origin, rotate, then back.
    turn.translate(form.widthMm / 2, form.heightMm / 2);
    turn.rotate(-scan.degrees);
    turn.translate(-form.widthMm / 2, -form.heightMm / 2);
    // The left factor applies first, so the stretch runs along the bed's axes, not the turned
    // sheet's.
    QTransform placed = turn * sheet;
    const QRectF bounds = placed.mapRect(QRectF(0, 0, form.widthMm, form.heightMm));
    // Turning can push corners to negative coordinates; this puts the bounding box's top left at
    // inMm.
    placed *= QTransform::fromTranslate(scan.inMm.x() - bounds.left(), scan.inMm.y() - bounds.top());
    // Leaves 9 mm of bed to the right and 7 mm below.
    const QSize size(int(std::ceil((bounds.width() + scan.inMm.x() + 9) * px)),
                     int(std::ceil((bounds.height() + scan.inMm.y() + 7) * px)));
    QImage bed(size, QImage::Format_RGB32);
    bed.fill(QColor(scan.bed, scan.bed, scan.bed));
    {
        QPainter p(&bed);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setTransform(placed * QTransform::fromScale(px, px));
        paintForm(p, form);
    }
    const int dpm = qRound(scan.dpi / 0.0254);
    bed.setDotsPerMeterX(dpm);
    bed.setDotsPerMeterY(dpm);
    return encoded(bed, "JPG");
}

QImage paperOf(const Form& form, double dpi) {
    const double px = dpi / 25.4;
    QImage paper(int(std::lround(form.widthMm * px)), int(std::lround(form.heightMm * px)),
                 QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter p(&paper);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(px, px);
    paintForm(p, form);
    p.end();
    const int dpm = qRound(dpi / 0.0254);
    paper.setDotsPerMeterX(dpm);
    paper.setDotsPerMeterY(dpm);
    return paper;
}

// Averages pixel positions across a 6 mm window, weighted by darkness, which gives a sub-pixel
// centre. At 10 pixels per mm, equally black pixels 99 and 100 give 100 / 10 = 10 mm. Returns NaN
// when nothing is dark enough.
double lineCentreMm(const QImage& picture, double dpi, bool vertical, double nearMm,
                    double atMm) {
    const double px = dpi / 25.4;
    const int along = int(atMm * px);
    const int from = int((nearMm - 3) * px), to = int((nearMm + 3) * px);
    double weight = 0, sum = 0;
    for (int i = from; i <= to; ++i) {
        const int x = vertical ? i : along, y = vertical ? along : i;
        if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height())
            continue;
        const int dark = 255 - qGray(picture.pixel(x, y));
        if (dark < 60)
            continue;
        weight += dark;
        sum += dark * (i + 0.5);
    }
    return weight > 0 ? sum / weight / px : std::numeric_limits<double>::quiet_NaN();
}

QList<QPointF> borderCorners(const Form& form) {
    const double b = kBorderMm, w = form.widthMm, h = form.heightMm;
    return {{b, b}, {w - b, b}, {b, h - b}, {w - b, h - b}};
}

QList<QPointF> borderCornersIn(const QImage& picture, double dpi, const Form& form) {
    QList<QPointF> out;
    for (const QPointF& c : borderCorners(form)) {
        const double inX = c.x() < form.widthMm / 2 ? 5 : -5;
        const double inY = c.y() < form.heightMm / 2 ? 5 : -5;
        out << QPointF(lineCentreMm(picture, dpi, true, c.x(), c.y() + inY),
                       lineCentreMm(picture, dpi, false, c.y(), c.x() + inX));
    }
    return out;
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

} // namespace scan_samples
