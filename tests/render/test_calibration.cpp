#include "PdfProbe.h"
#include "TestHelpers.h"
#include "print/CalibrationSheet.h"
#include "print/PrintJob.h"
#include "render/Calibration.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using calibration::Measurement;
using calibration::SheetMarks;

// A printer that puts a sent position p (mm from the paper's edge) at a + b × p on the sheet.
struct Printer {
    double ax, bx, ay, by;
    double x(double p) const { return ax + bx * p; }
    double y(double p) const { return ay + by * p; }
};

// Sends the sheet's marks through `c` and the printer, and measures them as a user would.
Measurement measure(const Printer& printer, const Calibration& c, const SheetMarks& m) {
    const double sx = c.scaleXPercent / 100, sy = c.scaleYPercent / 100;
    return {printer.x(c.offsetXMm + sx * m.crossLeftMm), printer.y(c.offsetYMm + sy * m.crossTopMm),
            printer.bx * sx * m.barXMm, printer.by * sy * m.barYMm};
}

TEST(CalibrationTest, MeasurementsGiveTheValuesThatUndoThePrinter) {
    const SheetMarks marks;
    const struct {
        const char* name;
        Printer printer;
        Calibration printedWith;
        Calibration expected;
    } cases[] = {
        {"a true printer", {0, 1, 0, 1}, {}, {}},
        // The sheet lands 1.5 mm right and 0.8 mm high: the page must move back.
        {"offset only", {1.5, 1, -0.8, 1}, {}, {-1.5, 0.8, 100, 100}},
        // Bars of 99.6 and 100.4 mm: 100 / 0.996 = 100.4016, 100 / 1.004 = 99.6016.
        {"scale only", {0, 0.996, 0, 1.004}, {}, {0, 0, 100.40, 99.60}},
        {"offset and scale", {-2.0, 0.995, 1.5, 1.005}, {}, {2.0, -1.5, 100.50, 99.50}},
        // A confirming sheet printed with good values measures true and keeps them.
        {"confirmed",
         {-2.0, 1 / 1.005, 1.5, 1 / 0.995},
         {2.0, -1.5, 100.5, 99.5},
         {2.0, -1.5, 100.50, 99.50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto got = calibration::fromMeasurement(
            c.printedWith, marks, measure(c.printer, c.printedWith, marks), &error);
        ASSERT_TRUE(got) << error.toStdString();
        EXPECT_DOUBLE_EQ(got->offsetXMm, c.expected.offsetXMm);
        EXPECT_DOUBLE_EQ(got->offsetYMm, c.expected.offsetYMm);
        EXPECT_DOUBLE_EQ(got->scaleXPercent, c.expected.scaleXPercent);
        EXPECT_DOUBLE_EQ(got->scaleYPercent, c.expected.scaleYPercent);
        EXPECT_EQ(calibration::check(*got), QString());
    }
}

// Measured on a sheet printed with values that were already partly right, the new values must
// still put every mark in place: the crosshair within the offset step, the bars within the
// scale step.
TEST(CalibrationTest, SecondRoundStartsFromTheValuesTheSheetWasPrintedWith) {
    const SheetMarks marks;
    const Printer printer{2.37, 0.9937, -1.12, 1.0041};
    QString error;
    const auto first = calibration::fromMeasurement({}, marks, measure(printer, {}, marks), &error);
    ASSERT_TRUE(first) << error.toStdString();
    const auto second =
        calibration::fromMeasurement(*first, marks, measure(printer, *first, marks), &error);
    ASSERT_TRUE(second) << error.toStdString();
    for (const Calibration& c : {*first, *second}) {
        const Measurement m = measure(printer, c, marks);
        EXPECT_NEAR(m.crossLeftMm, 20, 0.06);
        EXPECT_NEAR(m.crossTopMm, 20, 0.06);
        EXPECT_NEAR(m.barXMm, 100, 0.01);
        EXPECT_NEAR(m.barYMm, 100, 0.01);
        // A point far from the corner: offset and scale together.
        EXPECT_NEAR(printer.x(c.offsetXMm + c.scaleXPercent / 100 * 200), 200, 0.07);
    }
    // Measuring the confirming sheet changes nothing beyond a step.
    EXPECT_NEAR(second->offsetXMm, first->offsetXMm, 0.1 + 1e-9);
    EXPECT_NEAR(second->scaleXPercent, first->scaleXPercent, 0.01 + 1e-9);
}

TEST(CalibrationTest, MeasurementsThatCannotBeAreRefusedWithAMessage) {
    const SheetMarks marks;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        Calibration printedWith;
        Measurement measured;
        QStringList said;
    } cases[] = {
        {"not measured", {}, {0, 20, 100, 100}, {"测量值必须大于 0", "左边缘"}},
        {"negative bar", {}, {20, 20, 100, -100}, {"测量值必须大于 0", "竖条"}},
        {"not a number", {}, {20, nan, 100, 100}, {"测量值必须大于 0", "上边缘"}},
        // 100 / 0.9 = 111.11 %: a bar misread or a wrong paper size, not a printer.
        {"bar far too short",
         {},
         {20, 20, 90, 100},
         {"X方向缩放", "111.11 %", "95.00 … 105.00 %", "100.0 mm"}},
        {"bar far too long", {}, {20, 20, 100, 106}, {"Y方向缩放", "94.34 %"}},
        {"crosshair far off",
         {},
         {20, 55, 100, 100},
         {"Y方向偏移", "-35.0 mm", "-30.0 … +30.0 mm", "20.0 mm"}},
        // The sheet already carried +29.5 mm and still lands 1 mm left.
        {"offset past the range",
         {29.5, 0, 100, 100},
         {19, 20, 100, 100},
         {"X方向偏移", "+30.5 mm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(calibration::fromMeasurement(c.printedWith, marks, c.measured, &error));
        for (const QString& part : c.said)
            EXPECT_TRUE(error.contains(part))
                << error.toStdString() << " lacks " << part.toStdString();
    }
}

TEST(CalibrationTest, ValuesOutsideTheirRangesOrStepsAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        Calibration c;
        const char* said; // empty: accepted
    } cases[] = {
        {{}, ""},
        {{30, -30, 95, 105}, ""},
        {{-2.0, 1.5, 100.5, 99.99}, ""},
        {{30.1, 0, 100, 100}, "X方向偏移须在 -30.0 … +30.0 mm 之间"},
        {{0, -30.1, 100, 100}, "Y方向偏移须在"},
        {{2.05, 0, 100, 100}, "X方向偏移以 0.1 mm 为单位"},
        {{0, 0, 94.99, 100}, "X方向缩放须在 95.00 … 105.00 % 之间"},
        {{0, 0, 100, 105.01}, "Y方向缩放须在"},
        {{0, 0, 100, 100.005}, "Y方向缩放以 0.01 % 为单位"},
        {{nan, 0, 100, 100}, "X方向偏移不是有效的数值"},
        {{0, 0, 100, std::numeric_limits<double>::infinity()}, "Y方向缩放不是有效的数值"},
    };
    for (const auto& c : cases) {
        const QString message = calibration::check(c.c);
        SCOPED_TRACE(calibration::describe(c.c).toStdString());
        if (*c.said == 0)
            EXPECT_EQ(message, QString());
        else
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.said))) << message.toStdString();
    }
}

TEST(CalibrationTest, TextFormsReadBackAndTransformScalesAboutTheCorner) {
    const Calibration c{2.0, -1.5, 100.5, 99.5};
    EXPECT_EQ(calibration::offsetText(c), "2.0,-1.5");
    EXPECT_EQ(calibration::scaleText(c), "100.50,99.50");
    EXPECT_EQ(calibration::describe(c), "偏移 X +2.0 mm，Y -1.5 mm；缩放 X 100.50 %，Y 99.50 %");
    EXPECT_EQ(calibration::offsetText({-0.0, 0, 100, 100}), "0.0,0.0");
    const struct {
        const char* text;
        std::optional<std::pair<double, double>> value;
    } pairs[] = {
        {"2.0,-1.5", std::pair{2.0, -1.5}},
        {" +2 , .5 ", std::pair{2.0, 0.5}},
        {"100.5,99.5", std::pair{100.5, 99.5}},
        {"2.0", std::nullopt},
        {"2.0;1.5", std::nullopt},
        {"1,2,3", std::nullopt},
        {"1e1,2", std::nullopt},
        {"a,b", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(calibration::parsePair(p.text), p.value) << p.text;

    // 1200 dpi: 47.2441 device pixels a mm.
    const QTransform t = c.deviceTransform(1200, 1200);
    const double perMm = 1200 / 25.4;
    EXPECT_NEAR(t.map(QPointF(0, 0)).x(), 2.0 * perMm, 1e-9);
    EXPECT_NEAR(t.map(QPointF(0, 0)).y(), -1.5 * perMm, 1e-9);
    const QPointF far = t.map(QPointF(200 * perMm, 100 * perMm));
    EXPECT_NEAR(far.x() / perMm, 2.0 + 201.0, 1e-9);
    EXPECT_NEAR(far.y() / perMm, -1.5 + 99.5, 1e-9);
    EXPECT_TRUE(Calibration().deviceTransform(600, 600).isIdentity());
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::shared_ptr<ImageSource> sealPicture() {
    return ImageSource::fromBytes(testing_helpers::solidPng(120, 80, Qt::red),
                                  ImageSource::Mode::Opaque);
}

Page certificate(double w, double h, bool portrait) {
    Page p;
    p.widthMm = w;
    p.heightMm = h;
    p.portrait = portrait;
    p.drawBackground = false;
    for (const auto& [text, x, y] : {std::tuple{"王小明", 120.0, 90.0},
                                     {"NO 2024 0815", 600.0, 500.0},
                                     {"荣誉证书", 300.0, 20.0}}) {
        TextDraw t;
        t.text = QString::fromUtf8(text);
        t.font = "Noto Sans CJK SC";
        t.size = 18;
        t.pos = QPointF(x, y);
        p.texts << t;
    }
    TextDraw turned = p.texts.first();
    turned.text = "90";
    turned.angle = 90;
    turned.pos = QPointF(40, 400);
    p.texts << turned;
    p.pictures << PictureDraw{sealPicture(), QRectF(500, 150, 150, 100), true};
    p.pictures << PictureDraw{sealPicture(), QRectF(60, 450, 90, 60), true};
    return p;
}

class CalibratedPrintTest : public ::testing::Test {
protected:
    QString print(const QString& name, const Page& page, const std::optional<Calibration>& c) {
        const QString path = m_dir.filePath(name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        PrintJob job;
        if (c)
            job.setCalibration(*c);
        EXPECT_TRUE(job.begin(printer, page, "t") && job.printPage(page) && job.end())
            << job.error().toStdString();
        return path;
    }
    QTemporaryDir m_dir;
};

// Every text and picture of the page moves to offset + scale × position, measured in the
// file's own operators: exact, where a printer's paper can only be measured to 0.05 mm.
TEST_F(CalibratedPrintTest, EveryItemMovesByOffsetAndScale) {
    const Calibration c{2.0, -1.5, 100.5, 99.5};
    for (const Page& page : {certificate(238, 170, false), certificate(210, 297, true)}) {
        SCOPED_TRACE(page.portrait ? "A4 纵向" : "238x170 横向");
        const auto plain = pdf_probe::placements(print("plain.pdf", page, std::nullopt));
        const auto moved = pdf_probe::placements(print("moved.pdf", page, c));
        ASSERT_EQ(plain.size(), 1);
        ASSERT_EQ(moved.size(), 1);
        ASSERT_GE(plain[0].texts.size(), 4);
        ASSERT_EQ(plain[0].images.size(), 2);
        QString why;
        const auto worst = pdf_probe::largestCalibrationError(plain[0], moved[0], c, false, &why);
        ASSERT_TRUE(worst) << why.toStdString();
        EXPECT_LT(*worst, 0.002);
    }
}

// The transform step must leave an uncalibrated job as it was, to the byte.
TEST_F(CalibratedPrintTest, IdentityLeavesTheFileAsItWas) {
    const Page page = certificate(238, 170, false);
    const QByteArray without = testing_helpers::readFile(print("a.pdf", page, std::nullopt));
    const QByteArray identity = testing_helpers::readFile(print("b.pdf", page, Calibration()));
    ASSERT_FALSE(without.isEmpty());
    EXPECT_EQ(pdf_probe::withoutCreationDate(without), pdf_probe::withoutCreationDate(identity));
}

// The sheet drawn at 20 px a mm: marks found in the pixels where their words say they are.
class CalibrationSheetTest : public ::testing::Test {
protected:
    static constexpr double kPxPerMm = 20;

    QImage rasterise(const CalibrationSheet& sheet, double w, double h) {
        QImage image(int(w * kPxPerMm), int(h * kPxPerMm), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(kPxPerMm * 25.4 / 96, kPxPerMm * 25.4 / 96);
        sheet.draw(painter);
        return image;
    }
    static bool dark(const QImage& image, double xMm, double yMm) {
        return qGray(image.pixel(int(xMm * kPxPerMm), int(yMm * kPxPerMm))) < 128;
    }
    // The middle of the darkest run of pixels across a line, along x (row at yMm) or y.
    static double lineCentre(const QImage& image, bool alongX, double fixedMm, double fromMm,
                             double toMm) {
        double sum = 0, weight = 0;
        for (int i = int(fromMm * kPxPerMm); i <= int(toMm * kPxPerMm); ++i) {
            const int fixed = int(fixedMm * kPxPerMm);
            const double ink = 255 - qGray(alongX ? image.pixel(i, fixed) : image.pixel(fixed, i));
            sum += ink * (i + 0.5);
            weight += ink;
        }
        return weight > 0 ? sum / weight / kPxPerMm : -1;
    }
    // First and last dark pixel along a row or column: a bar's ends.
    static std::pair<double, double> extent(const QImage& image, bool alongX, double fixedMm) {
        const int n = alongX ? image.width() : image.height();
        const int fixed = int(fixedMm * kPxPerMm);
        int first = -1, last = -1;
        for (int i = 0; i < n; ++i) {
            if (qGray(alongX ? image.pixel(i, fixed) : image.pixel(fixed, i)) < 128) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        return {first / kPxPerMm, (last + 1) / kPxPerMm};
    }
};

TEST_F(CalibrationSheetTest, CrosshairsBarsAndScalesStandWhereLabelled) {
    for (const auto& [w, h, portrait] :
         {std::tuple{238.0, 170.0, false}, {210.0, 297.0, true}, {120.0, 120.0, false}}) {
        SCOPED_TRACE(QString("%1x%2").arg(w).arg(h).toStdString());
        const CalibrationSheet sheet(w, h, portrait, "PDF", QDate(2026, 12, 30));
        ASSERT_EQ(sheet.checkPaper(), QString());
        const SheetMarks m = sheet.marks();
        EXPECT_EQ(m.crossLeftMm, 20);
        EXPECT_EQ(m.crossTopMm, 20);
        EXPECT_EQ(m.barXMm, 100);
        EXPECT_EQ(m.barYMm, 100);
        const QImage image = rasterise(sheet, w, h);
        // Each crosshair's arms, read outside its ring (radius 3 mm).
        const QPointF br = sheet.bottomRightCrossMm();
        EXPECT_EQ(br, QPointF(w - 20, h - 20));
        for (const QPointF c : {QPointF(20, 20), br}) {
            EXPECT_NEAR(lineCentre(image, true, c.y() - 5, c.x() - 1, c.x() + 1), c.x(), 0.03);
            EXPECT_NEAR(lineCentre(image, false, c.x() - 5, c.y() - 1, c.y() + 1), c.y(), 0.03);
        }
        // The bars, read beside the crossing at the centre.
        const auto [left, right] = extent(image, true, h / 2 + 0.2);
        EXPECT_NEAR(left, (w - 100) / 2, 0.05);
        EXPECT_NEAR(right - left, 100, 0.1);
        const auto [top, bottom] = extent(image, false, w / 2 + 0.2);
        EXPECT_NEAR(top, (h - 100) / 2, 0.05);
        EXPECT_NEAR(bottom - top, 100, 0.1);
        // The left edge's scale: a long tick every 10 mm, none between the millimetres.
        const double scaleY = std::min(h * 0.7, h - 34);
        for (int mm = 1; mm <= 25; ++mm) {
            EXPECT_NEAR(lineCentre(image, true, scaleY + 0.6, mm - 0.4, mm + 0.4), mm, 0.03) << mm;
            EXPECT_FALSE(dark(image, mm + 0.5, scaleY + 0.6)) << mm;
            EXPECT_EQ(dark(image, mm, scaleY + 3.0), mm % 10 == 0) << mm;
        }
    }
    EXPECT_TRUE(CalibrationSheet(90, 54, false, "PDF", QDate(2026, 12, 30))
                    .checkPaper()
                    .contains("纸张太小（90×54 mm），校准页至少需要 120×120 mm 的纸张"));
}

struct Word {
    QString text;
    QRectF mm;
};

QList<Word> words(const QString& pdf) {
    QList<Word> out;
    QXmlStreamReader xml(run("pdftotext", {"-bbox", pdf, "-"}));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"word")
            continue;
        const auto a = xml.attributes();
        const auto mm = [&](const char* key) { return a.value(key).toDouble() * 25.4 / 72; };
        const QRectF box(QPointF(mm("xMin"), mm("yMin")), QPointF(mm("xMax"), mm("yMax")));
        out.append({xml.readElementText(), box});
    }
    return out;
}

// Printed to a PDF file, the sheet's words can be read and sit beside their marks.
TEST_F(CalibrationSheetTest, PrintedSheetSaysWhatItIs) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("sheet.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const CalibrationSheet sheet(238, 170, false, "Office-2", QDate(2026, 12, 30),
                                 {2.0, -1.5, 100.5, 99.5});
    QString error;
    ASSERT_TRUE(sheet.print(printer, &error)) << error.toStdString();
    const QString text = run("pdftotext", {pdf, "-"});
    for (const char* expected :
         {"打印机校准页", "打印机：Office-2", "日期：2026-12-30", "纸张：238×170 mm，横向",
          "偏移 X +2.0 mm，Y -1.5 mm", "缩放 X 100.50 %，Y 99.50 %", "距左边 20 mm", "距上边 20 mm",
          "距右边 20 mm", "距下边 20 mm", "横条 100 mm", "竖条 100 mm"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // Printed with its calibration: the words under the top-left crosshair moved with it.
    const QList<Word> found = words(pdf);
    const auto label = std::find_if(found.begin(), found.end(), [](const Word& w) {
        return w.text == QString::fromUtf8("距左边");
    });
    ASSERT_NE(label, found.end());
    EXPECT_NEAR(label->mm.left(), 2.0 + 12 * 1.005, 0.2);
    EXPECT_GT(label->mm.top(), -1.5 + 28 * 0.995);
    EXPECT_LT(label->mm.bottom(), -1.5 + 34 * 0.995);
    const CalibrationSheet small(90, 54, false, "PDF", QDate(2026, 12, 30));
    EXPECT_FALSE(small.print(printer, &error));
    EXPECT_TRUE(error.contains("纸张太小"));
}

} // namespace
