/*
 * Pins down how a printer's offsets and scales are kept in sys.ini and which print targets receive
 * them. GoogleTest builds a new fixture for each test, so each has its own temporary home and none
 * sees another's ini file. Values go in through calibration_settings::write and come back through
 * read or forTarget; a refused call tests false and leaves its message in the QString it was
 * handed.
 */
#include "TestHelpers.h"
#include "print/CalibrationSettings.h"

#include <QPrinter>
#include <gtest/gtest.h>

namespace {

using testing_helpers::readFile;
using testing_helpers::writeFile;

class CalibrationSettingsTest : public ::testing::Test {
protected:
    QString ini() const { return home.path() + "/ini/sys.ini"; }
    testing_helpers::TempHome home;
};

// One section a printer, written whole; the rest of the file (the background colour, comments,
// other printers) stays as it was.
TEST_F(CalibrationSettingsTest, EachPrinterKeepsItsOwnSection) {
    ASSERT_TRUE(writeFile(ini(), "[程序配置]\r\nbgcolor=8421504\r\n; kept\r\n\r\n"
                                 "[打印机校准:Office]\r\nscaleX=99.80\r\n"));
    QString error;
    ASSERT_TRUE(calibration_settings::write(ini(), "PDF", {2.0, -1.5, 100.5, 99.5}, &error))
        << error.toStdString();
    // Office already has a section holding scaleX alone: that line is rewritten where it stands,
    // the missing keys follow as offsetX, offsetY, scaleY, and the PDF section stays at the end.
    // Offsets are written with one decimal and scales with two. The CRLF line ends come out as LF.
    ASSERT_TRUE(calibration_settings::write(ini(), "Office", {0.3, 0, 100.25, 100}, &error));
    EXPECT_EQ(QString::fromUtf8(readFile(ini())),
              "[程序配置]\nbgcolor=8421504\n; kept\n\n"
              "[打印机校准:Office]\nscaleX=100.25\noffsetX=0.3\noffsetY=0.0\nscaleY=100.00\n\n"
              "[打印机校准:PDF]\noffsetX=2.0\noffsetY=-1.5\nscaleX=100.50\nscaleY=99.50\n");
    EXPECT_EQ(calibration_settings::read(ini(), "PDF", &error),
              (Calibration{2.0, -1.5, 100.5, 99.5}));
    EXPECT_EQ(calibration_settings::read(ini(), "Office", &error),
              (Calibration{0.3, 0, 100.25, 100}));
    // A printer never calibrated, or no file at all: the page as the template has it.
    EXPECT_EQ(calibration_settings::read(ini(), "Other", &error), Calibration());
    EXPECT_EQ(calibration_settings::read(home.path() + "/none.ini", "PDF", &error), Calibration());
}

TEST_F(CalibrationSettingsTest, DamagedValuesAreRefusedAndNotOverwritten) {
    const struct {
        const char* entry;
        const char* said;
    } cases[] = {
        {"offsetX=2,0", "offsetX=2,0 不是数值"},
        {"scaleY=abc", "scaleY=abc 不是数值"},
        {"offsetY=45", "Y方向偏移须在 -30.0 … +30.0 mm 之间"},
        {"scaleX=110", "X方向缩放须在 95.00 … 105.00 % 之间"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_TRUE(writeFile(ini(), QByteArray("[打印机校准:PDF]\n") + c.entry + "\n"));
        QString error;
        EXPECT_FALSE(calibration_settings::read(ini(), "PDF", &error));
        EXPECT_TRUE(error.contains("打印机“PDF”")) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.said))) << error.toStdString();
        EXPECT_TRUE(error.contains("打印机校准…")) << "says where to mend it";
    }
    // The file still holds the last case, scaleX=110. An X offset of 31 lies past the 30.0 mm
    // limit, so write must refuse it and leave these bytes alone.
    const QByteArray before = readFile(ini());
    QString error;
    EXPECT_FALSE(calibration_settings::write(ini(), "PDF", {31, 0, 100, 100}, &error));
    EXPECT_TRUE(error.contains("X方向偏移须在"));
    EXPECT_EQ(readFile(ini()), before);
}

// What a job applies: never for PDF output, the saved values for a printer.
TEST_F(CalibrationSettingsTest, OnlyPrintersAreCalibrated) {
    QString error;
    ASSERT_TRUE(calibration_settings::write(ini(), "PDF", {2.0, -1.5, 100.5, 99.5}, &error));
    QPrinter file(QPrinter::HighResolution);
    file.setOutputFormat(QPrinter::PdfFormat);
    file.setOutputFileName(home.path() + "/out.pdf");
    EXPECT_EQ(calibration_settings::forTarget(ini(), file, &error), Calibration());
    // The check above needs no queue, so the skip waits until here.
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF (scripts/cups-queue.sh start)";
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName("PDF");
    // A printer object left in PDF format would get no calibration, and the next check would then
    // fail for a misleading reason.
    ASSERT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
    EXPECT_EQ(calibration_settings::forTarget(ini(), printer, &error),
              (Calibration{2.0, -1.5, 100.5, 99.5}));
    // The print dialog's "print to file" on the same printer object writes a PDF: none.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(home.path() + "/to-file.pdf");
    EXPECT_EQ(calibration_settings::forTarget(ini(), printer, &error), Calibration());
}

} // namespace
