#include "ScanSamples.h"

#include "scan/Straighten.h"

#include <QImage>
#include <gtest/gtest.h>
#include <cmath>

using namespace scan_samples;

namespace {

struct TurnedScan {
    double dpi;
    double degrees;
    double scaleX;
    double scaleY;
    double widthMm;
    double heightMm;
};

class StraightenScan : public testing::TestWithParam<TurnedScan> {};

// After 校正 the printed border's corners stand where they are on the paper, whatever the
// scanner did to the sheet; the turn and the stretch are reported as they were made.
TEST_P(StraightenScan, PutsThePrintedCornersWhereThePaperHasThem) {
    const TurnedScan c = GetParam();
    Form form;
    form.widthMm = c.widthMm;
    form.heightMm = c.heightMm;
    Scan scan;
    scan.dpi = c.dpi;
    scan.degrees = c.degrees;
    scan.scaleX = c.scaleX;
    scan.scaleY = c.scaleY;
    const QByteArray bytes = scanOf(form, scan);

    const StraightenResult r = straighten::straighten(bytes, form.widthMm, form.heightMm);
    ASSERT_TRUE(r.changed) << r.message.toStdString();
    EXPECT_TRUE(r.jpeg);
    EXPECT_TRUE(r.picture.startsWith("\xFF\xD8"));
    EXPECT_EQ(r.dpi, int(c.dpi));
    EXPECT_NEAR(r.skewDegrees, c.degrees, 0.05);
    EXPECT_NEAR(r.scaleX, c.scaleX, 0.002);
    EXPECT_NEAR(r.scaleY, c.scaleY, 0.002);
    ASSERT_TRUE(r.printedSkewDegrees);
    EXPECT_NEAR(*r.printedSkewDegrees, c.degrees, 0.2);

    const QImage out = QImage::fromData(r.picture);
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.width(), qRound(form.widthMm / 25.4 * c.dpi));
    EXPECT_EQ(out.height(), qRound(form.heightMm / 25.4 * c.dpi));
    EXPECT_NEAR(out.dotsPerMeterX() * 0.0254, c.dpi, 1);

    const QList<QPointF> expected = borderCorners(form);
    const QList<QPointF> found = borderCornersIn(out, c.dpi, form);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(found[i].x(), expected[i].x(), 0.5) << "corner " << i;
        EXPECT_NEAR(found[i].y(), expected[i].y(), 0.5) << "corner " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    TurnedAndStretched, StraightenScan,
    testing::Values(TurnedScan{150, 0.5, 0.985, 0.985, 238, 170},
                    TurnedScan{150, 1.5, 1.015, 1.015, 238, 170},
                    TurnedScan{150, -2, 0.985, 0.985, 210, 297},
                    TurnedScan{300, 0.5, 1.015, 1.015, 238, 170},
                    TurnedScan{300, 1.5, 0.985, 0.985, 238, 170},
                    TurnedScan{300, -2, 1.015, 1.015, 210, 297},
                    // A scanner stretches along its travel only.
                    TurnedScan{200, 1, 1, 1.015, 238, 170}));

// A PNG scan keeps PNG; a resolution no scan of the paper can have (a picture editor's 72 dpi)
// gives way to the usual one nearest the sheet's.
TEST(StraightenScanFiles, PngWithAPictureEditorsResolution) {
    Form form;
    Scan scan;
    scan.dpi = 150;
    scan.degrees = 1;
    QImage picture = QImage::fromData(scanOf(form, scan));
    picture.setDotsPerMeterX(qRound(72 / 0.0254));
    picture.setDotsPerMeterY(qRound(72 / 0.0254));
    const QByteArray png = encoded(picture, "PNG");
    const StraightenResult r = straighten::straighten(png, form.widthMm, form.heightMm);
    ASSERT_TRUE(r.changed) << r.message.toStdString();
    EXPECT_FALSE(r.jpeg);
    EXPECT_TRUE(r.picture.startsWith("\x89PNG"));
    EXPECT_EQ(r.dpi, 150);
    EXPECT_NEAR(r.scaleX, 1, 0.002);
    EXPECT_EQ(QImage::fromData(r.picture).size(),
              QSize(qRound(form.widthMm / 25.4 * 150), qRound(form.heightMm / 25.4 * 150)));
}

// Without a bed darker than the paper there is no edge to go by: the scan stays as it came,
// and the user is told why.
// A sheet on a white lid, turned by a degree.
Scan onTheLid() {
    Scan lid;
    lid.dpi = 150;
    lid.degrees = 1;
    lid.bed = 255;
    return lid;
}

TEST(StraightenScanWithoutEdges, LeavesTheScanAndSaysWhy) {
    Form form;
    const Scan lid = onTheLid();
    Scan offTheGlass;
    offTheGlass.dpi = 150;
    offTheGlass.inMm = QPointF(-3, 4); // the sheet's left edge beyond the scanned area
    for (const Scan& scan : {lid, offTheGlass}) {
        const QByteArray bytes = scanOf(form, scan);
        const StraightenResult r = straighten::straighten(bytes, form.widthMm, form.heightMm);
        EXPECT_FALSE(r.changed);
        EXPECT_EQ(r.picture, bytes);
        EXPECT_FALSE(r.message.isEmpty());
        EXPECT_EQ(straighten::summary(r), r.message);
    }
    const StraightenResult wrongPaper = straighten::straighten(scanOf(form, lid), 297, 210);
    EXPECT_FALSE(wrongPaper.changed);
}

// On a white lid the form's printed outer border stands in for the sheet's edges: the margins
// proposed are those of a border in the middle of the paper, and with the margins the user
// confirms the border's corners land where the paper has them.
TEST(StraightenScanWithoutEdges, ByThePrintedBorderWithConfirmedMargins) {
    Form form;
    Scan lid = onTheLid();
    const QByteArray square = scanOf(form, lid);
    const StraightenResult plain = straighten::straighten(square, form.widthMm, form.heightMm);
    EXPECT_FALSE(plain.changed);
    EXPECT_TRUE(plain.borderFound);
    const auto proposed = straighten::borderMargins(square, form.widthMm, form.heightMm);
    ASSERT_TRUE(proposed);
    EXPECT_NEAR(proposed->left, kBorderMm, 0.3);
    EXPECT_NEAR(proposed->top, kBorderMm, 0.3);

    lid.degrees = -1.5;
    lid.scaleX = lid.scaleY = 0.985;
    const QByteArray shrunk = scanOf(form, lid);
    const StraightenResult r = straighten::straightenByBorder(
        shrunk, form.widthMm, form.heightMm, {kBorderMm, kBorderMm, kBorderMm, kBorderMm});
    ASSERT_TRUE(r.changed) << r.message.toStdString();
    EXPECT_TRUE(straighten::summary(r).startsWith(QStringLiteral("按印刷外边框：倾斜 -1.50°")));
    EXPECT_NEAR(r.skewDegrees, -1.5, 0.05);
    EXPECT_NEAR(r.scaleX, 0.985, 0.003);
    const QList<QPointF> expected = borderCorners(form);
    const QList<QPointF> found = borderCornersIn(QImage::fromData(r.picture), 150, form);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(found[i].x(), expected[i].x(), 0.5) << "corner " << i;
        EXPECT_NEAR(found[i].y(), expected[i].y(), 0.5) << "corner " << i;
    }

    // A sheet with nothing printed round it has no border to go by.
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QByteArray png = encoded(blank, "PNG");
    EXPECT_FALSE(straighten::borderMargins(png, 238, 170));
    EXPECT_FALSE(straighten::straighten(png, 238, 170).borderFound);
    EXPECT_FALSE(straighten::straightenByBorder(png, 238, 170, {12, 12, 12, 12}).changed);
}

// A sheet of another paper size than the template's is not forced onto the paper.
TEST(StraightenScanWithoutEdges, RefusesASheetOfAnotherSize) {
    Form form; // 238 x 170
    Scan scan;
    scan.dpi = 150;
    const StraightenResult r = straighten::straighten(scanOf(form, scan), 170, 238);
    EXPECT_FALSE(r.changed);
    EXPECT_TRUE(r.message.contains(QStringLiteral("不符"))) << r.message.toStdString();
}

} // namespace
