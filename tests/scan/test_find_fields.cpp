#include "ScanSamples.h"

#include "render/Page.h"
#include "scan/FieldFinder.h"
#include "scan/Straighten.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace scan_samples;

namespace {

QByteArray jpegOf(const QImage& image) {
    return encoded(image, "JPG");
}

constexpr double kMmPerCanvasPx = 25.4 / 96;

Form certificate(const QString& font) {
    Form form;
    form.labels = {QStringLiteral("姓名："), QStringLiteral("证书编号："), QStringLiteral("日期："),
                   QStringLiteral("颁发单位：")};
    form.font = font;
    form.photoBoxMm = QRectF(180, 40, 25, 35);
    return form;
}

struct Reading {
    QString font;
    double dpi;
};

class FindFields : public testing::TestWithParam<Reading> {};

// Each label's writing place becomes a text item named after it, sitting on the label's
// baseline just after its colon, and the empty photo box a picture item inside its frame.
TEST_P(FindFields, ProposesAnItemAtEveryWritingPlace) {
    const Form form = certificate(GetParam().font);
    QString error;
    const QList<FieldProposal> found = field_finder::find(
        jpegOf(paperOf(form, GetParam().dpi)), form.widthMm, form.heightMm, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    const QList<QPointF> ends = labelEnds(form);
    QStringList names;
    for (const FieldProposal& p : found)
        names << p.name;
    ASSERT_EQ(found.size(), 5) << names.join(' ').toStdString();
    for (int i = 0; i < form.labels.size(); ++i) {
        const QString name = form.labels[i].chopped(1);
        const auto it = std::find_if(found.begin(), found.end(),
                                     [&](const FieldProposal& p) { return p.name == name; });
        ASSERT_NE(it, found.end()) << name.toStdString() << " in " << names.join(' ').toStdString();
        EXPECT_EQ(it->kind, FieldProposal::Kind::Text);
        EXPECT_NEAR(it->item.left() * kMmPerCanvasPx, ends[i].x(), 2) << name.toStdString();
        EXPECT_NEAR(it->baseline * kMmPerCanvasPx, ends[i].y(), 2) << name.toStdString();
        // Top-left corner and baseline agree as the renderer lays the proposed text out.
        EXPECT_NEAR(it->item.top() + field_finder::ascentPixels(it->size), it->baseline, 0.01);
        EXPECT_NEAR(it->size, form.labelPoints, 2) << name.toStdString();

        const TextItemRow row = field_finder::textItem(*it);
        EXPECT_EQ(row.name, name);
        EXPECT_EQ(row.content, name);
        EXPECT_EQ(row.left, std::round(it->item.left()));
    }
    const auto photo = std::find_if(found.begin(), found.end(), [](const FieldProposal& p) {
        return p.kind == FieldProposal::Kind::Picture;
    });
    ASSERT_NE(photo, found.end());
    const QRectF box = form.photoBoxMm;
    const QRectF item(photo->item.topLeft() * kMmPerCanvasPx, photo->item.size() * kMmPerCanvasPx);
    EXPECT_NEAR(item.left(), box.left(), 1);
    EXPECT_NEAR(item.top(), box.top(), 1);
    EXPECT_NEAR(item.width(), box.width(), 1.5);
    EXPECT_NEAR(item.height(), box.height(), 1.5);
    EXPECT_TRUE(field_finder::describe(*photo).startsWith(QStringLiteral("图片\t照片\t横位 ")));
}

INSTANTIATE_TEST_SUITE_P(Fonts, FindFields,
                         testing::Values(Reading{QStringLiteral("Noto Sans CJK SC"), 150},
                                         Reading{QStringLiteral("Noto Serif CJK SC"), 300},
                                         Reading{QStringLiteral("AR PL UKai CN"), 200}));

// A label with its value printed after it, a box that is not of photo shape or holds print,
// and the form's outer border are no writing places.
TEST(FindFieldsOnPrint, SkipsFilledLabelsAndOtherBoxes) {
    Form form;
    form.labels = {QStringLiteral("姓名：")};
    QImage paper = paperOf(form, 200);
    {
        QPainter p(&paper);
        p.scale(200 / 25.4, 200 / 25.4);
        QFont f(QStringLiteral("Noto Sans CJK SC"));
        f.setPixelSize(4);
        p.setFont(f);
        p.drawText(QPointF(25, 70), QStringLiteral("专业：计算机"));
        p.setPen(QPen(Qt::black, 0.3));
        p.drawRect(QRectF(150, 40, 50, 25));   // wide, not a photo
        p.drawRect(QRectF(180, 80, 25, 35));   // photo shape with print inside
        p.drawText(QPointF(184, 98), QStringLiteral("贴照片处"));
    }
    QString error;
    const QList<FieldProposal> found =
        field_finder::find(jpegOf(paper), form.widthMm, form.heightMm, &error);
    QStringList names;
    for (const FieldProposal& p : found)
        names << p.name;
    EXPECT_EQ(names, QStringList{QStringLiteral("姓名")});
}

// The corrected scan reads as the form itself: every label found, each place within 2 mm.
TEST(FindFieldsOnPrint, ReadsAStraightenedScan) {
    const Form form = certificate(QStringLiteral("Noto Serif CJK SC"));
    Scan scan;
    scan.dpi = 300;
    scan.degrees = -2;
    scan.scaleX = scan.scaleY = 1.015;
    const StraightenResult straight =
        straighten::straighten(scanOf(form, scan), form.widthMm, form.heightMm);
    ASSERT_TRUE(straight.changed);
    QString error;
    const QList<FieldProposal> found =
        field_finder::find(straight.picture, form.widthMm, form.heightMm, &error);
    const QList<QPointF> ends = labelEnds(form);
    int matched = 0;
    for (int i = 0; i < form.labels.size(); ++i)
        for (const FieldProposal& p : found)
            if (p.name == form.labels[i].chopped(1)) {
                ++matched;
                EXPECT_NEAR(p.item.left() * kMmPerCanvasPx, ends[i].x(), 2);
                EXPECT_NEAR(p.baseline * kMmPerCanvasPx, ends[i].y(), 2);
            }
    EXPECT_EQ(matched, 4);
    EXPECT_EQ(found.size(), 5);
}

// Two labels on one line, a label before a box, a small label further along the box's line:
// each found, at its own size, just after its own colon.
TEST(FindFieldsOnPrint, FindsLabelsSideBySideAndBeforeBoxes) {
    Form form;
    const double dpi = 150;
    QImage paper = paperOf(form, dpi);
    QFont font(QStringLiteral("Noto Serif CJK SC"));
    struct Label {
        QString text;
        QPointF at; // mm, on the baseline
        double em;  // mm
    };
    const Label labels[] = {{QStringLiteral("姓名："), {25, 40}, 4},
                            {QStringLiteral("性别："), {90, 40}, 4},
                            {QStringLiteral("证书编号："), {25, 60}, 4},
                            {QStringLiteral("备注："), {140, 60}, 3}};
    {
        QPainter p(&paper);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpi / 25.4, dpi / 25.4);
        p.setPen(QPen(Qt::black, 0.25));
        for (const Label& l : labels) {
            p.save();
            p.translate(l.at);
            p.scale(l.em / 100, l.em / 100);
            font.setPixelSize(100);
            p.setFont(font);
            p.drawText(QPointF(0, 0), l.text);
            p.restore();
        }
        p.drawLine(QPointF(38, 41), QPointF(80, 41));
        p.drawLine(QPointF(103, 41), QPointF(130, 41));
        p.drawRect(QRectF(47, 55, 50, 7));
    }
    QString error;
    const QList<FieldProposal> found =
        field_finder::find(jpegOf(paper), form.widthMm, form.heightMm, &error);
    font.setPixelSize(100);
    const QFontMetricsF metrics(font);
    for (const Label& l : labels) {
        const QString name = l.text.chopped(1);
        const auto it = std::find_if(found.begin(), found.end(),
                                     [&](const FieldProposal& p) { return p.name == name; });
        ASSERT_NE(it, found.end()) << name.toStdString();
        const double end = l.at.x() + metrics.horizontalAdvance(l.text) * l.em / 100;
        EXPECT_NEAR(it->item.left() * kMmPerCanvasPx, end, 2) << name.toStdString();
        EXPECT_NEAR(it->baseline * kMmPerCanvasPx, l.at.y(), 2) << name.toStdString();
        EXPECT_NEAR(it->size, l.em / 25.4 * 72, 2) << name.toStdString();
    }
}

// A template without a readable picture has nothing to read, and says so.
TEST(FindFieldsOnPrint, NeedsAPicture) {
    QString error;
    EXPECT_TRUE(field_finder::find(QByteArray("not a picture"), 238, 170, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
