#include "JpegSamples.h"
#include "TestHelpers.h"
#include "print/PrintJob.h"

#include <QCoreApplication>
#include <QPrintEngine>
#include <QPrinter>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using testing_helpers::queueOutputs;
using testing_helpers::toolOutput;

TextDraw marker(const QString& s, double x, double y) {
    TextDraw t;
    t.text = s;
    t.font = "Noto Sans CJK SC";
    t.size = 20;
    t.pos = QPointF(x, y);
    return t;
}

// Prints by printer name, without a dialog, through the queue that scripts/cups-queue.sh sets
// up. Exact geometry is checked on Qt's own PDF; here pages, paper class and text.
TEST(PrintQueueTest, BatchReachesTheQueueAsOneDocument) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF (scripts/cups-queue.sh start)";
    QPrinter printer(QPrinter::HighResolution);
    // With cupsd gone Qt quietly turns the printer into PDF-file output.
    if (!PrintJob::selectPrinter(printer, "PDF"))
        GTEST_SKIP() << "the PDF queue is not reachable through CUPS";

    const QString name = QString("printdesk-queue-test-%1").arg(QCoreApplication::applicationPid());
    for (const QString& old : queueOutputs(name))
        QFile::remove(old);
    PrintJob job;
    Page page;
    page.widthMm = 238;
    page.heightMm = 170;
    page.drawBackground = false;
    ASSERT_TRUE(job.begin(printer, page, name)) << job.error().toStdString();
    // Letters only: the queue's converter loses ligatures, and digits next to letters are a
    // separate matter of the PDF's text map.
    const QStringList rows = {"ALPHA", "BRAVO", "CHARLIE"};
    for (const QString& row : rows) {
        page.texts = {marker("PRINTDESK QUEUE MARKER", 100, 100), marker("ROW " + row, 400, 500)};
        ASSERT_TRUE(job.printPage(page)) << job.error().toStdString();
    }
    ASSERT_TRUE(job.end()) << job.error().toStdString();

    const QStringList files = testing_helpers::waitForQueueOutputs(name, 1);
    ASSERT_EQ(files.size(), 1) << "no output named " << name.toStdString();
    const QString output = files[0];

    const QString info = toolOutput("pdfinfo", {output});
    EXPECT_TRUE(info.contains(QRegularExpression(R"(Pages:\s+3\n)"))) << info.toStdString();
    const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    // 238 x 170 mm is 674.6 x 481.9 pt. The landscape page reaches the driver as 170 x 238 mm
    // paper turned a quarter, so only the sheet's two sides are compared, not their order.
    const double a = size.captured(1).toDouble(), b = size.captured(2).toDouble();
    EXPECT_NEAR(std::max(a, b), 674.6, 1.5);
    EXPECT_NEAR(std::min(a, b), 481.9, 1.5);

    const QStringList pages = toolOutput("pdftotext", {output, "-"}).split('\f');
    ASSERT_GE(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pages[i].contains("PRINTDESK QUEUE MARKER")) << pages[i].toStdString();
        EXPECT_TRUE(pages[i].contains("ROW " + rows[i])) << pages[i].toStdString();
    }
    QFile::remove(output);
}

// What the user chose in the print dialog reaches the CUPS job.
TEST(PrintQueueTest, CupsOptionsCarryThePrintersSettings) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF (scripts/cups-queue.sh start)";
    using Options = QMap<QByteArray, QByteArray>;
    // Where Qt's CUPS engine keeps the dialog's own CUPS options.
    const auto dialogChose = [](QPrinter& p, const QStringList& options) {
        p.printEngine()->setProperty(QPrintEngine::PrintEnginePropertyKey(0xfe00), options);
    };
    const struct {
        const char* name;
        bool portraitA4;
        std::function<void(QPrinter&)> choose;
        Options has;
        QList<QByteArray> hasNot;
    } cases[] = {
        {"as configured", false, [](QPrinter&) {},
         {{"media", "Custom.170x238mm"}, {"landscape", ""}, {"sides", "one-sided"}},
         {"copies", "Collate", "media-source", "outputorder"}},
        {"portrait A4", true, [](QPrinter&) {}, {{"media", "A4"}}, {"landscape"}},
        {"copies collated", false,
         [](QPrinter& p) {
             p.setCopyCount(3);
             p.setCollateCopies(true);
         },
         {{"copies", "3"}, {"Collate", "True"}}, {}},
        {"copies uncollated", false,
         [](QPrinter& p) {
             p.setCopyCount(2);
             p.setCollateCopies(false);
         },
         {{"copies", "2"}}, {"Collate"}},
        {"tray", false, [](QPrinter& p) { p.setPaperSource(QPrinter::Manual); },
         {{"media-source", "manual"}}, {}},
        {"the dialog's tray wins", false,
         [&](QPrinter& p) {
             p.setPaperSource(QPrinter::Manual);
             dialogChose(p, {"InputSlot", "Tray2"});
         },
         {{"InputSlot", "Tray2"}}, {"media-source"}},
        {"order and the dialog's options", false,
         [&](QPrinter& p) {
             p.setPageOrder(QPrinter::LastPageFirst);
             dialogChose(p, {"page-set", "odd", "number-up", "2"});
         },
         {{"outputorder", "reverse"}, {"page-set", "odd"}, {"number-up", "2"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPrinter printer(QPrinter::HighResolution);
        ASSERT_TRUE(PrintJob::selectPrinter(printer, "PDF"));
        Page page;
        page.widthMm = c.portraitA4 ? 210 : 238;
        page.heightMm = c.portraitA4 ? 297 : 170;
        page.portrait = c.portraitA4;
        PrintJob::configurePrinter(printer, page);
        c.choose(printer);
        Options got;
        for (const auto& [name, value] : PrintJob::cupsOptions(printer))
            got.insert(name, value);
        for (auto it = c.has.begin(); it != c.has.end(); ++it)
            EXPECT_EQ(got.value(it.key(), "(absent)").toStdString(), it.value().toStdString())
                << it.key().toStdString();
        for (const QByteArray& name : c.hasNot)
            EXPECT_FALSE(got.contains(name)) << name.toStdString();
    }
    QPrinter file(QPrinter::HighResolution);
    file.setOutputFormat(QPrinter::PdfFormat);
    EXPECT_TRUE(PrintJob::cupsOptions(file).isEmpty());
}

// The printer gets the rewritten file: the queue's input holds the JPEGs byte for byte, and
// the copies come out as asked.
TEST(PrintQueueTest, JpegsReachTheQueueAsTheirOwnBytes) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF (scripts/cups-queue.sh start)";
    QPrinter printer(QPrinter::HighResolution);
    if (!PrintJob::selectPrinter(printer, "PDF"))
        GTEST_SKIP() << "the PDF queue is not reachable through CUPS";
    printer.setCopyCount(2);
    printer.setCollateCopies(true);

    const QString name = QString("printdesk-queue-jpeg-%1").arg(QCoreApplication::applicationPid());
    for (const QString& old : queueOutputs(name))
        QFile::remove(old);
    const QByteArray scan = jpeg_samples::encode(jpeg_samples::photo({1000, 714}, 6, 21), "JPG", 80);
    const QByteArray photo = jpeg_samples::encode(jpeg_samples::photo({600, 600}, 30, 22), "JPG");
    Page page;
    page.widthMm = 238;
    page.heightMm = 170;
    page.background = ImageSource::fromBytes(scan, ImageSource::Mode::Opaque);
    page.pictures << PictureDraw{
        ImageSource::fromBytes(photo, ImageSource::Mode::WhiteTransparent), {600, 300, 200, 200}};
    int sent = 0;
    PrintJob job;
    job.setSendProgress([&](qint64 done, qint64 total) {
        EXPECT_LE(done, total);
        ++sent;
        return true;
    });
    ASSERT_TRUE(job.begin(printer, page, name)) << job.error().toStdString();
    for (const char* row : {"ALPHA", "BRAVO"}) {
        page.texts = {marker(QString("ROW ") + row, 100, 100)};
        ASSERT_TRUE(job.printPage(page)) << job.error().toStdString();
    }
    ASSERT_TRUE(job.end()) << job.error().toStdString();
    EXPECT_GT(sent, 0);

    const QStringList files = testing_helpers::waitForQueueOutputs(name, 1);
    ASSERT_EQ(files.size(), 1) << "no output named " << name.toStdString();
    const QString output = files[0];
    EXPECT_TRUE(toolOutput("pdfinfo", {output}).contains(QRegularExpression(R"(Pages:\s+4\n)")));
    // The queue's converter keeps an unmasked JPEG as it came.
    EXPECT_TRUE(testing_helpers::readFile(output).contains(scan));
    // CUPS keeps what it was sent as d<job>-001 in its spool, readable by root.
    const QString jobId = QRegularExpression(R"(-job_(\d+)\.pdf$)").match(output).captured(1);
    const QString input = QString("/var/spool/cups/d%1-001").arg(jobId.toInt(), 5, 10, QChar('0'));
    if (QFileInfo(input).isReadable()) {
        const QByteArray sentFile = testing_helpers::readFile(input);
        EXPECT_TRUE(sentFile.startsWith("%PDF"));
        EXPECT_TRUE(sentFile.contains(scan));
        EXPECT_TRUE(sentFile.contains(photo));
    }
    QFile::remove(output);
}

// Cancelling while the job is sent leaves nothing at the printer.
TEST(PrintQueueTest, CancelWhileSendingPrintsNothing) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF (scripts/cups-queue.sh start)";
    QPrinter printer(QPrinter::HighResolution);
    if (!PrintJob::selectPrinter(printer, "PDF"))
        GTEST_SKIP() << "the PDF queue is not reachable through CUPS";
    const QString name =
        QString("printdesk-queue-cancel-%1").arg(QCoreApplication::applicationPid());
    for (const QString& old : queueOutputs(name))
        QFile::remove(old);
    Page page;
    page.widthMm = 238;
    page.heightMm = 170;
    page.drawBackground = false;
    page.texts = {marker("CANCELLED", 100, 100)};
    PrintJob job;
    job.setSendProgress([](qint64, qint64) { return false; });
    ASSERT_TRUE(job.begin(printer, page, name)) << job.error().toStdString();
    ASSERT_TRUE(job.printPage(page));
    EXPECT_FALSE(job.end());
    EXPECT_TRUE(job.error().contains("取消")) << job.error().toStdString();
    testing_helpers::waitForQueueOutputs(name, 0);
    QThread::sleep(1); // the queue is idle; a file would have appeared by now
    EXPECT_TRUE(queueOutputs(name).isEmpty());
}

} // namespace
