#include "ScanSamples.h"

#include "scan/Straighten.h"

#include <QBuffer>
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

    const double b = kBorderMm, w = form.widthMm, h = form.heightMm;
    const QPointF corners[] = {{b, b}, {w - b, b}, {b, h - b}, {w - b, h - b}};
    for (const QPointF& corner : corners) {
        // Each border line a few mm from the corner, along the other line.
        const double inX = corner.x() < w / 2 ? 5 : -5, inY = corner.y() < h / 2 ? 5 : -5;
        const double x = lineCentreMm(out, c.dpi, true, corner.x(), corner.y() + inY);
        const double y = lineCentreMm(out, c.dpi, false, corner.y(), corner.x() + inX);
        EXPECT_NEAR(x, corner.x(), 0.5) << "corner " << corner.x() << "," << corner.y();
        EXPECT_NEAR(y, corner.y(), 0.5) << "corner " << corner.x() << "," << corner.y();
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
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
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
TEST(StraightenScanWithoutEdges, LeavesTheScanAndSaysWhy) {
    Form form;
    Scan lid;
    lid.dpi = 150;
    lid.degrees = 1;
    lid.bed = 255;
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
