#include "print/CalibrationSheet.h"

#include "print/PrintJob.h"
#include "render/Page.h"
#include "render/Renderer.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kPxPerMm = 96.0 / 25.4;
constexpr double kCrossMm = 20;     // crosshair centres from the edges
constexpr double kCrossArmMm = 8;   // half the length of a crosshair's lines
constexpr double kScaleMm = 25;     // length of the edge scales
constexpr double kMinPaperMm = 120; // the smallest paper type's short side; below, marks collide
constexpr double kBarMm = 100;

QString tr(const char* text) {
    return QString::fromUtf8(text);
}

double px(double mm) {
    return mm * kPxPerMm;
}

// Texts go through the renderer, so the sheet's words are drawn as a template's are.
class Labels {
public:
    explicit Labels(const Page& paper) : m_page(paper) { m_page.drawBackground = false; }

    enum Align { Left, Centre, Right };
    // `x`, `y` in mm: the anchor on the text's vertical middle.
    void add(const QString& text, double sizeMm, double x, double y, Align align = Left,
             bool bold = false) {
        TextDraw t;
        t.text = text;
        t.font = QStringLiteral("Noto Sans CJK SC");
        t.size = sizeMm * 72 / 25.4;
        t.bold = bold;
        const QFontMetricsF m(renderer::fontFor(t, nullptr));
        const double width = m.horizontalAdvance(text);
        double left = px(x);
        if (align == Centre)
            left -= width / 2;
        else if (align == Right)
            left -= width;
        t.pos = QPointF(left, px(y) - (m.ascent() + m.descent()) / 2);
        m_page.texts << t;
    }
    void draw(QPainter& painter) const { renderer::render(m_page, painter); }

private:
    Page m_page;
};

// A scale from an edge into the paper: a line with a tick every mm, longer every 5 and 10 mm,
// and the distance from the edge written every 5 mm. `inward` is the unit step into the paper,
// `across` the direction the ticks and numbers stand out to.
void drawEdgeScale(QPainter& painter, Labels& labels, QPointF edgeMm, QPointF inward,
                   QPointF across) {
    const auto at = [&](double along, double out) {
        const QPointF p = edgeMm + inward * along + across * out;
        return QPointF(px(p.x()), px(p.y()));
    };
    painter.drawLine(at(0, 0), at(kScaleMm, 0));
    for (int mm = 0; mm <= kScaleMm; ++mm) {
        const double tick = mm % 10 == 0 ? 3.5 : mm % 5 == 0 ? 2.5 : 1.2;
        painter.drawLine(at(mm, 0), at(mm, tick));
        if (mm % 5 == 0 && mm > 0) {
            const QPointF n = edgeMm + inward * mm + across * 5.2;
            labels.add(QString::number(mm), 2.2, n.x(), n.y(), Labels::Centre);
        }
    }
}

void drawCrosshair(QPainter& painter, QPointF centreMm) {
    const QPointF c(px(centreMm.x()), px(centreMm.y()));
    const double arm = px(kCrossArmMm);
    painter.drawLine(c - QPointF(arm, 0), c + QPointF(arm, 0));
    painter.drawLine(c - QPointF(0, arm), c + QPointF(0, arm));
    painter.drawEllipse(c, px(3), px(3));
}

} // namespace

CalibrationSheet::CalibrationSheet(double widthMm, double heightMm, bool portrait, QString printer,
                                   QDate date, Calibration printedWith)
    : m_widthMm(widthMm), m_heightMm(heightMm), m_portrait(portrait), m_printer(std::move(printer)),
      m_date(date), m_printedWith(printedWith) {}

QString CalibrationSheet::checkPaper() const {
    if (!(m_widthMm >= kMinPaperMm) || !(m_heightMm >= kMinPaperMm))
        return tr("纸张太小（%1×%2 mm），校准页至少需要 %3×%3 mm 的纸张。")
            .arg(m_widthMm)
            .arg(m_heightMm)
            .arg(kMinPaperMm);
    return QString();
}

calibration::SheetMarks CalibrationSheet::marks() const {
    return {kCrossMm, kCrossMm, kBarMm, kBarMm};
}

Page CalibrationSheet::paperPage() const {
    Page paper;
    paper.widthMm = m_widthMm;
    paper.heightMm = m_heightMm;
    paper.portrait = m_portrait;
    return paper;
}

QPointF CalibrationSheet::bottomRightCrossMm() const {
    return QPointF(m_widthMm - kCrossMm, m_heightMm - kCrossMm);
}

void CalibrationSheet::draw(QPainter& painter) const {
    const double w = m_widthMm, h = m_heightMm;
    const calibration::SheetMarks m = marks();
    Labels labels(paperPage());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black);
    pen.setWidthF(px(0.15));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // Scales at 30 % and 70 % along the sides, clear of the crosshairs in the corners.
    const double topX = std::max(w * 0.3, 34.0), bottomX = std::min(w * 0.7, w - 34);
    const double leftY = std::min(h * 0.7, h - 34), rightY = std::max(h * 0.3, 34.0);
    drawEdgeScale(painter, labels, {topX, 0}, {0, 1}, {1, 0});
    drawEdgeScale(painter, labels, {bottomX, h}, {0, -1}, {1, 0});
    drawEdgeScale(painter, labels, {0, leftY}, {1, 0}, {0, 1});
    drawEdgeScale(painter, labels, {w, rightY}, {-1, 0}, {0, 1});

    drawCrosshair(painter, {m.crossLeftMm, m.crossTopMm});
    drawCrosshair(painter, bottomRightCrossMm());
    labels.add(tr("距左边 %1 mm").arg(m.crossLeftMm), 2.6, m.crossLeftMm - kCrossArmMm,
               m.crossTopMm + kCrossArmMm + 2.5);
    labels.add(tr("距上边 %1 mm").arg(m.crossTopMm), 2.6, m.crossLeftMm - kCrossArmMm,
               m.crossTopMm + kCrossArmMm + 6);
    labels.add(tr("距右边 %1 mm").arg(kCrossMm), 2.6, w - kCrossMm + kCrossArmMm,
               h - kCrossMm - kCrossArmMm - 6, Labels::Right);
    labels.add(tr("距下边 %1 mm").arg(kCrossMm), 2.6, w - kCrossMm + kCrossArmMm,
               h - kCrossMm - kCrossArmMm - 2.5, Labels::Right);

    // Solid bars with square ends: a ruler reads their length end to end. They cross at the
    // paper's centre.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const double thick = 0.8;
    painter.drawRect(
        QRectF(px((w - m.barXMm) / 2), px(h / 2 - thick / 2), px(m.barXMm), px(thick)));
    painter.drawRect(
        QRectF(px(w / 2 - thick / 2), px((h - m.barYMm) / 2), px(thick), px(m.barYMm)));
    labels.add(tr("横条 %1 mm").arg(m.barXMm), 2.6, (w + m.barXMm) / 2, h / 2 - 2.5, Labels::Right);
    labels.add(tr("竖条 %1 mm").arg(m.barYMm), 2.6, w / 2 + 1.5, (h + m.barYMm) / 2 - 2);

    // The bars part the paper in four; the upper-right quarter holds only the right edge's
    // scale, further down.
    const double infoX = w / 2 + 5;
    double y = 8;
    labels.add(m_back ? tr("打印机校准页（背面）") : tr("打印机校准页"), 4, infoX, y, Labels::Left,
               true);
    const QString orientation = m_portrait ? tr("纵向") : tr("横向");
    const Calibration& c = m_printedWith;
    for (const QString& line :
         {tr("打印机：%1").arg(m_printer), tr("日期：%1").arg(m_date.toString(Qt::ISODate)),
          tr("纸张：%1×%2 mm，%3").arg(w).arg(h).arg(orientation), tr("本页所用校准值："),
          tr("偏移 X %1 mm，Y %2 mm")
              .arg(calibration::signedMmText(c.offsetXMm), calibration::signedMmText(c.offsetYMm)),
          tr("缩放 X %1 %，Y %2 %")
              .arg(QString::number(c.scaleXPercent, 'f', 2),
                   QString::number(c.scaleYPercent, 'f', 2))}) {
        y += 4.2;
        labels.add(line, 2.8, infoX, y);
    }
    painter.restore();
    labels.draw(painter);
}

bool CalibrationSheet::print(QPrinter& printer, QString* error) const {
    return printBothSides(printer, m_printedWith, {}, error, false);
}

bool CalibrationSheet::printBothSides(QPrinter& printer, const Calibration& back,
                                      const QByteArray& sides, QString* error) const {
    return printBothSides(printer, back, sides, error, true);
}

bool CalibrationSheet::printBothSides(QPrinter& printer, const Calibration& back,
                                      const QByteArray& sides, QString* error,
                                      bool withBack) const {
    const auto failed = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (const QString bad = checkPaper(); !bad.isEmpty())
        return failed(bad);
    const Page paper = paperPage();
    PrintJob job;
    job.setCalibration(m_printedWith);
    job.setSides(sides);
    // Named by printer and time, so that sheets printed one after another stay apart.
    QString name = QStringLiteral("printdesk-calibration-%1-%2")
                       .arg(m_printer, QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss"));
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")), QStringLiteral("-"));
    if (!job.begin(printer, paper, name) ||
        !job.printDrawing(paper, [this](QPainter& p) { draw(p); }))
        return failed(job.error());
    if (withBack) {
        CalibrationSheet backSide = *this;
        backSide.m_printedWith = back;
        backSide.m_back = true;
        job.setCalibration(back);
        if (!job.printDrawing(paper, [&backSide](QPainter& p) { backSide.draw(p); }))
            return failed(job.error());
    }
    if (!job.end())
        return failed(job.error());
    return true;
}
