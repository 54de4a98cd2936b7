#include "PdfProbe.h"
#include "RowBuilders.h"
#include "TestHelpers.h"
#include "store/BackSides.h"
#include "store/PrintHistory.h"
#include "store/TemplateStore.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

struct Result {
    int code = -1;
    QString out;
    QString err;
};

// The program run as a command, `input` on its standard input.
Result printdesk(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(PRINTDESK_EXE, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The jobs the scheduler keeps for the queue PDF, finished ones too: id to document name and
// the sides the job asked for, as CUPS holds them.
struct QueueJob {
    int id = 0;
    QString name;
    QString sides;
};
QList<QueueJob> queueJobs(const QString& dir) {
    const QString test = dir + "/jobs.test";
    testing_helpers::writeFile(test, R"({ OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name $user
  ATTR keyword which-jobs all
  ATTR keyword requested-attributes job-id,job-name,sides
  DISPLAY job-id
  DISPLAY job-name
  DISPLAY sides
}
)");
    QList<QueueJob> jobs;
    const QStringList lines =
        testing_helpers::toolOutput("ipptool", {"-c", "ipp://localhost/printers/PDF", test})
            .split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList f = line.split(',');
        if (f.size() == 3 && f[0].toInt() > 0)
            jobs << QueueJob{f[0].toInt(), f[1], f[2]};
    }
    return jobs;
}

// Files of earlier prints of the same document may still be on their way.
void waitForIdleQueue() {
    for (int i = 0; i < 600 && !testing_helpers::toolOutput("lpstat", {"-o", "PDF"}).trimmed().isEmpty();
         ++i)
        QThread::msleep(200);
    QThread::msleep(500); // cups-pdf renames its file after the job leaves the queue
}

int newestJob(const QString& dir) {
    int newest = 0;
    for (const QueueJob& j : queueJobs(dir))
        newest = std::max(newest, j.id);
    return newest;
}

const QStringList kRows = {"ALPHA", "BRAVO", "CHARLIE"};
const QString kFront = "SIDEFRONT";
const QString kBack = "SIDEBACK";
const QString kDocument = "printdesk-" + kFront;

// The tests that print to the queue share one document name, and ctest runs tests side by
// side: each holds the document while its jobs are counted.
std::unique_ptr<QLockFile> holdQueue() {
    return testing_helpers::holdQueueDocument(kDocument);
}

// A front and its back, each with a name linked by name to the sheet's column and a word
// saying which side it is, at the same places; three rows of data.
class TwoSidedPrint : public ::testing::Test {
protected:
    void SetUp() override {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        for (const auto& [id, side] : {std::pair{kFront, "FRONT"}, {kBack, "BACK"}}) {
            TemplateRow t = testing_helpers::templateRow(id, id, 210, 297);
            t.orientation = "纵向";
            ASSERT_TRUE(store.insertTemplate(t));
            ASSERT_TRUE(store.insertTextItem(
                testing_helpers::textRow(id, id + "WB001", "name", "x", 100, 100, 20)));
            ASSERT_TRUE(store.insertTextItem(
                testing_helpers::textRow(id, id + "WB002", "side", side, 100, 300, 20)));
        }
        QString error;
        ASSERT_TRUE(back_sides::setBack(store, kFront, kBack, &error)) << qPrintable(error);
        ASSERT_TRUE(testing_helpers::writeFile(csv, "name\n" + kRows.join('\n').toUtf8() + "\n"));
    }
    Result print(const QStringList& options, const QByteArray& input = {}) {
        return printdesk(QStringList{"--home", home.path(), "print", kFront, "--data", csv} +
                             options,
                         input);
    }
    // Each row's name with the side, in the order given.
    static QStringList sides(const QStringList& rows, const QString& side) {
        QStringList out;
        for (const QString& r : rows)
            out << r + " " + side;
        return out;
    }
    PrintRecord lastRecord() {
        TemplateStore store;
        EXPECT_TRUE(store.open(home.dbPath()));
        const QList<PrintRecord> records = PrintHistory::newestFirst(store, 1);
        return records.isEmpty() ? PrintRecord() : records.first();
    }
    testing_helpers::TempHome home;
    QString csv = home.path() + "/rows.csv";
    QString pdf = home.path() + "/out.pdf";
};

} // namespace

TEST_F(TwoSidedPrint, PdfInterleavesEachRowsFrontAndBack) {
    const Result r = print({"--pdf", pdf});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(testing_helpers::pdfPageTexts(pdf),
              QStringList({"ALPHA FRONT", "ALPHA BACK", "BRAVO FRONT", "BRAVO BACK",
                           "CHARLIE FRONT", "CHARLIE BACK"}));
    const PrintRecord rec = lastRecord();
    EXPECT_EQ(rec.sides, "双面（长边翻转）"); // portrait back: a book's turn
    EXPECT_EQ(rec.pages, 3);                  // sheets
    const QStringList line =
        printdesk({"--home", home.path(), "history", "--last", "1"}).out.split('\t');
    EXPECT_EQ(line.value(9), "3（双面（长边翻转））");

    struct Case {
        QStringList options;
        QStringList pages;
        const char* recorded;
    };
    const Case cases[] = {
        {{"--front-only"}, sides(kRows, "FRONT"), "仅正面"},
        {{"--back-only"}, sides(kRows, "BACK"), "仅背面"},
        // Manual into a file: the fronts, then the backs in the same order, nothing asked.
        {{"--duplex", "manual"}, sides(kRows, "FRONT") + sides(kRows, "BACK"), "手动双面（长边翻转）"},
        {{"--duplex", "short", "--rows", "3,1"}, {"CHARLIE FRONT", "CHARLIE BACK", "ALPHA FRONT",
                                                  "ALPHA BACK"}, "双面（短边翻转）"},
    };
    for (const Case& c : cases) {
        const Result one = print(QStringList{"--pdf", pdf} + c.options);
        ASSERT_EQ(one.code, 0) << qPrintable(c.options.join(' ') + one.err);
        EXPECT_EQ(testing_helpers::pdfPageTexts(pdf), c.pages) << qPrintable(c.options.join(' '));
        EXPECT_EQ(lastRecord().sides, QString::fromUtf8(c.recorded));
    }
}

TEST_F(TwoSidedPrint, BackVerbAndPaperRefusedAtPrintToo) {
    const auto run = [&](const QStringList& args) {
        return printdesk(QStringList{"--home", home.path()} + args);
    };
    EXPECT_EQ(run({"back", kFront}).out, kBack + "\n");
    EXPECT_EQ(run({"back", kBack}).out, "无背面\n");
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        ASSERT_TRUE(store.insertTemplate(testing_helpers::templateRow("OTHER", "其他")));
    }
    const Result other = run({"back", kFront, "--set", "OTHER"});
    EXPECT_EQ(other.code, 1);
    EXPECT_TRUE(other.err.contains("不同，不能作为它的背面")) << qPrintable(other.err);
    EXPECT_EQ(run({"back", kFront}).out, kBack + "\n"); // unchanged
    EXPECT_EQ(run({"back", kFront, "--set", "OTHER", "--none"}).code, 2);

    // The back's paper changed after it was named: the print is refused, nothing written.
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TemplateRow back = *store.readTemplate(kBack);
        back.width = 148;
        ASSERT_TRUE(store.updateTemplate(kBack, back, true));
    }
    const Result refused = print({"--pdf", pdf});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("背面模板“SIDEBACK”的纸张（148×297 mm 纵向）"))
        << qPrintable(refused.err);
    EXPECT_FALSE(QFile::exists(pdf));
    // The front alone still prints.
    EXPECT_EQ(print({"--pdf", pdf, "--front-only"}).code, 0);

    EXPECT_EQ(run({"back", kFront, "--none"}).out, "无背面\n");
    const Result none = print({"--pdf", pdf, "--duplex", "long"});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.err.contains("没有背面")) << qPrintable(none.err);
    EXPECT_EQ(print({"--pdf", pdf, "--front-only", "--back-only"}).code, 2);
    EXPECT_EQ(print({"--pdf", pdf, "--duplex", "sideways"}).code, 2);
}

// Through the real queue: the scheduler's own record of each job says which sides it asked
// for.
TEST_F(TwoSidedPrint, DuplexReachesTheCupsJob) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF";
    const auto queue = holdQueue();
    // The scheduler's job attributes are read with CUPS's own IPP tool (cups-ipp-utils).
    if (testing_helpers::toolOutput("ipptool", {"--version"}).isEmpty())
        GTEST_SKIP() << "no ipptool";
    struct Case {
        QStringList options;
        const char* sides;
    };
    const Case cases[] = {
        {{"--duplex", "short"}, "two-sided-short-edge"},
        {{"--duplex", "long"}, "two-sided-long-edge"},
        {{}, "two-sided-long-edge"}, // from the portrait back
    };
    for (const Case& c : cases) {
        const int before = newestJob(home.path());
        const Result r = print(QStringList{"--printer", "PDF"} + c.options);
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        QList<QueueJob> mine;
        for (const QueueJob& j : queueJobs(home.path()))
            if (j.id > before && j.name == kDocument)
                mine << j;
        ASSERT_EQ(mine.size(), 1) << qPrintable(c.options.join(' '));
        EXPECT_EQ(mine[0].sides, QString::fromUtf8(c.sides)) << qPrintable(c.options.join(' '));
    }
    // The calibration sheet on both sides of A4 纵向: a book's turn.
    {
        const int before = newestJob(home.path());
        const auto sheet = testing_helpers::holdQueueDocument("printdesk-calibration-PDF-");
        const Result r = printdesk({"--home", home.path(), "calibrate", "PDF", "--both-sides"});
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        QStringList asked;
        for (const QueueJob& j : queueJobs(home.path()))
            if (j.id > before && j.name.startsWith("printdesk-calibration-PDF-"))
                asked << j.sides;
        EXPECT_EQ(asked, QStringList{"two-sided-long-edge"});
    }
    // One side only asks for nothing the printer is not set up with.
    const int before = newestJob(home.path());
    ASSERT_EQ(print({"--printer", "PDF", "--front-only"}).code, 0);
    for (const QueueJob& j : queueJobs(home.path()))
        if (j.id > before && j.name == kDocument)
            EXPECT_EQ(j.sides, "one-sided");
}

// The user turns the stack: every front as one job, the message, then the backs in the same
// order as a second job; declining after the fronts prints no back.
TEST_F(TwoSidedPrint, ManualDuplexPrintsFrontsThenBacks) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF";
    const auto queue = holdQueue();
    waitForIdleQueue();
    QStringList before = testing_helpers::queueOutputs(kDocument);
    const Result r = print({"--printer", "PDF", "--duplex", "manual"}, "\n");
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("3 张正面已打印")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("整叠沿长边（左右）翻面，原来的顶边仍先进纸")) << qPrintable(r.err);
    const QStringList files = testing_helpers::waitForQueueOutputs(kDocument, 2, before);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(testing_helpers::pdfPageTexts(files[0]), sides(kRows, "FRONT"));
    EXPECT_EQ(testing_helpers::pdfPageTexts(files[1]), sides(kRows, "BACK"));
    EXPECT_EQ(lastRecord().sides, "手动双面（长边翻转）");
    EXPECT_EQ(lastRecord().outcome, PrintRecord::Outcome::Done);

    before << files;
    const Result declined =
        print({"--printer", "PDF", "--duplex", "manual", "--rows", "2"}, "q\n");
    EXPECT_EQ(declined.code, 1) << qPrintable(declined.err);
    const QStringList one = testing_helpers::waitForQueueOutputs(kDocument, 1, before);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(testing_helpers::pdfPageTexts(one[0]), QStringList{"BRAVO FRONT"});
    const PrintRecord rec = lastRecord();
    EXPECT_EQ(rec.outcome, PrintRecord::Outcome::Cancelled);
    EXPECT_EQ(rec.message, "背面只打印了 0 张");
}

// The back calibration of the printer moves the backs and leaves the fronts where the front
// calibration puts them.
TEST_F(TwoSidedPrint, BackCalibrationMovesTheBacksOnly) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF";
    const auto queue = holdQueue();
    const auto firstTexts = [&]() -> QList<QPointF> {
        waitForIdleQueue();
        const QStringList before = testing_helpers::queueOutputs(kDocument);
        const Result r = print({"--printer", "PDF", "--rows", "1"});
        EXPECT_EQ(r.code, 0) << qPrintable(r.err);
        const QStringList files = testing_helpers::waitForQueueOutputs(kDocument, 1, before);
        QList<QPointF> out;
        for (const QString& f : files)
            for (const pdf_probe::PagePlacements& page : pdf_probe::placements(f))
                out << (page.texts.isEmpty() ? QPointF(-1, -1) : page.texts.first());
        return out;
    };
    const QList<QPointF> plain = firstTexts();
    ASSERT_EQ(plain.size(), 2);
    EXPECT_NEAR(plain[0].x(), plain[1].x(), 0.01); // same place on both sides
    EXPECT_NEAR(plain[0].y(), plain[1].y(), 0.01);

    const Result set = printdesk(
        {"--home", home.path(), "calibration", "PDF", "--back", "--offset", "5,-3"});
    ASSERT_EQ(set.code, 0) << qPrintable(set.err);
    EXPECT_EQ(set.out, "offset 5.0,-3.0\nscale 100.00,100.00\n");
    EXPECT_EQ(printdesk({"--home", home.path(), "calibration", "PDF"}).out,
              "offset 0.0,0.0\nscale 100.00,100.00\n");
    const QList<QPointF> moved = firstTexts();
    ASSERT_EQ(moved.size(), 2);
    EXPECT_NEAR(moved[0].x(), plain[0].x(), 0.01);
    EXPECT_NEAR(moved[0].y(), plain[0].y(), 0.01);
    // 5 mm right and 3 mm up on a portrait sheet: PDF's y runs up.
    EXPECT_NEAR(moved[1].x() - plain[1].x(), 5 * 72 / 25.4, 0.05);
    EXPECT_NEAR(moved[1].y() - plain[1].y(), 3 * 72 / 25.4, 0.05);
}

// The back's codes are checked before paper as the front's are: a print whose back cannot be
// encoded is refused, and its front alone still prints.
TEST_F(TwoSidedPrint, ABacksCodeThatCannotBeEncodedRefusesThePrint) {
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        ASSERT_TRUE(store.insertCodeItem(testing_helpers::codeRow(
            kBack, kBack + "TM001", "EAN13", "NOTDIGITS", QRectF(300, 300, 240, 100))));
    }
    const Result r = print({"--pdf", pdf});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("第 1 条")) << qPrintable(r.err);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(lastRecord().outcome, PrintRecord::Outcome::Failed);
    EXPECT_EQ(print({"--pdf", pdf, "--front-only"}).code, 0);
    EXPECT_EQ(testing_helpers::pdfPageTexts(pdf), sides(kRows, "FRONT"));
}

// The check before paper looks at the back too: a back's text off the paper is named as the
// back's by check, and stops print unless --force or --front-only.
TEST_F(TwoSidedPrint, TheChecksFindTheBacksFaults) {
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        ASSERT_TRUE(store.insertTextItem(
            testing_helpers::textRow(kBack, kBack + "WB003", "seal", "OFF", 900, 300, 20)));
    }
    const Result check =
        printdesk({"--home", home.path(), "check", kFront, "--data", csv, "--pdf", pdf});
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(check.out.count("背面 seal：可打印区：超出纸张"), 1) << qPrintable(check.out);
    const Result refused = print({"--pdf", pdf});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("第 1 条（表格第 2 行） 背面 seal：可打印区"))
        << qPrintable(refused.err);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(print({"--pdf", pdf, "--front-only"}).code, 0);
    EXPECT_EQ(print({"--pdf", pdf, "--force"}).code, 0);
}

// A field of the back that the row cannot fill stops the print as the front's would.
TEST_F(TwoSidedPrint, ABacksMissingFieldStopsThePrint) {
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        ASSERT_TRUE(store.insertTextItem(
            testing_helpers::textRow(kBack, kBack + "WB003", "award", "${奖项}", 100, 500, 20)));
    }
    const Result r = print({"--pdf", pdf});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("背面：")) << qPrintable(r.err);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(print({"--pdf", pdf, "--allow-missing-fields"}).code, 0);
    EXPECT_EQ(print({"--pdf", pdf, "--front-only"}).code, 0);
}
