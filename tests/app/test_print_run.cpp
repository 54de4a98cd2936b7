#include "MainWindowFixture.h"
#include "PdfProbe.h"
#include "data/SpreadsheetReader.h"
#include "print/CalibrationSettings.h"
#include "print/PrintRun.h"
#include "store/PrintHistory.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QPaintEngine>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {

const QStringList kNames = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"};
const Calibration kCalibration{2.0, -1.5, 100.5, 99.5};

// Each page's text as pdftotext reads it; none when there is no file.
QStringList pageTexts(const QString& pdf) {
    if (!QFile::exists(pdf))
        return {};
    QStringList pages = testing_helpers::toolOutput("pdftotext", {pdf, "-"}).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString& p : pages)
        p = p.simplified();
    return pages;
}

// Every page's text origins, in order: where the print put its items.
QList<QPointF> textOrigins(const QString& pdf) {
    QList<QPointF> out;
    for (const pdf_probe::PagePlacements& page : pdf_probe::placements(pdf))
        out << page.texts;
    return out;
}

// The template both ways print: a name linked by name to the sheet's "name" column, a
// running number, and an EAN-13 linked by name to "条码"; in ASCII markers, which the queue's
// converter keeps.
void fillTemplate(TemplateStore& s, const QString& id) {
    ASSERT_TRUE(s.insertTemplate(testing_helpers::templateRow(id, "证书")));
    int n = 0;
    for (const auto& [name, top] : {std::pair{"name", 100}, {"编号", 300}}) {
        TextItemRow t = testing_helpers::textRow(
            id, QString("%1WB%2").arg(id).arg(++n, 3, 10, QChar('0')), name, "x", 100, top, 20);
        t.font = "Noto Sans CJK SC";
        ASSERT_TRUE(s.insertTextItem(t));
    }
    ASSERT_TRUE(s.insertCodeItem(
        testing_helpers::codeRow(id, id + "TM001", "EAN13", "", QRectF(500, 300, 240, 100))));
    RowChange c;
    c.counters << std::make_pair(
        id + "WB002", std::optional<CounterRow>(CounterRow{id + "WB002", "NO.", 41, 2, 3, ""}));
    ASSERT_TRUE(s.applyRows(c)) << qPrintable(s.lastError());
}

void writeSheet(const QString& path, bool badCode) {
    QByteArray csv = "name,条码\n";
    for (int r = 0; r < kNames.size(); ++r)
        csv += kNames[r].toUtf8() + (badCode && r == 2 ? ",6901A3456789\n" : ",690123456789\n");
    ASSERT_TRUE(testing_helpers::writeFile(path, csv));
}

} // namespace

// The window and `printdesk print` on the same template, sheet and rows: each line is a
// difference the policy table writes down, and what each side should then give.
struct BothWays {
    const char* name;
    enum Way { Single, Batch, Reprint } way = Batch;
    int from = 1, to = 1; // 1-based data rows; a single print prints `from`
    int copies = 1;
    bool paper = false;       // the queue PDF, else a PDF file
    bool badCode = false;     // row 3's code cannot be encoded
    bool advanceFlag = false; // --advance-counter
    bool badPath = false;     // the PDF file's folder does not exist
    QList<bool> answers = {}; // the window's answers, in order
    QStringList asked = {};   // the window's questions, in order: "codes", "counters"
    struct Side {
        int pages = 0;                               // 0: no file
        std::optional<PrintRecord::Outcome> outcome; // none: nothing recorded
        qint64 counterStart = 41;
    } window, cli;
};

void PrintTo(const BothWays& c, std::ostream* os) {
    *os << c.name;
}

namespace {

using O = PrintRecord::Outcome;
// clang-format off
const BothWays kBothWays[] = {
    // A file is a draft: the window never asks about the counters; --advance-counter still
    // moves them.
    {.name = "BatchToAFile", .from = 2, .to = 4, .copies = 2, .advanceFlag = true,
     .window = {6, O::Done, 41}, .cli = {6, O::Done, 47}},
    {.name = "BatchToAFileWithoutTheFlag", .from = 1, .to = 5,
     .window = {5, O::Done}, .cli = {5, O::Done}},
    // After paper the window asks; the command line answers from its flag.
    {.name = "BatchOnPaper", .to = 2, .paper = true, .advanceFlag = true, .answers = {true},
     .asked = {"counters"}, .window = {2, O::Done, 45}, .cli = {2, O::Done, 45}},
    {.name = "BatchOnPaperDeclined", .to = 2, .paper = true, .answers = {false},
     .asked = {"counters"}, .window = {2, O::Done}, .cli = {2, O::Done}},
    // A single print never asks, even on paper.
    {.name = "SingleOnPaper", .way = BothWays::Single, .from = 3, .to = 3, .paper = true,
     .advanceFlag = true, .window = {1, O::Done, 41}, .cli = {1, O::Done, 43}},
    {.name = "SingleToAFile", .way = BothWays::Single, .from = 4, .to = 4,
     .window = {1, O::Done}, .cli = {1, O::Done}},
    {.name = "ReprintToAFile", .way = BothWays::Reprint, .from = 2, .to = 4,
     .window = {3, O::Done}, .cli = {3, O::Done}},
    // Codes that cannot be encoded: the window asks, the command line refuses and records a
    // failure at the first such row.
    {.name = "CodesDeclined", .to = 4, .badCode = true, .answers = {false}, .asked = {"codes"},
     .window = {0, std::nullopt}, .cli = {0, O::Failed}},
    {.name = "CodesPrintedWithout", .to = 4, .badCode = true, .answers = {true},
     .asked = {"codes"}, .window = {4, O::Done}, .cli = {0, O::Failed}},
    {.name = "SingleCodesDeclined", .way = BothWays::Single, .from = 3, .to = 3, .badCode = true,
     .answers = {false}, .asked = {"codes"}, .window = {0, std::nullopt}, .cli = {0, O::Failed}},
    // A file that cannot be written: the same failed record; the window says "打印失败：…".
    {.name = "AFileThatCannotBeWritten", .to = 2, .advanceFlag = true, .badPath = true,
     .window = {0, O::Failed}, .cli = {0, O::Failed}},
};
// clang-format on

} // namespace

class PrintBothWaysTest : public MainWindowTest, public ::testing::WithParamInterface<BothWays> {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        id = QString("RUN%1").arg(QCoreApplication::applicationPid());
        csv = shared.path() + "/list.csv";
        pdf = shared.path() + (GetParam().badPath ? "/no/such/folder/out.pdf" : "/out.pdf");
        writeSheet(csv, GetParam().badCode);
        fillTemplate(store, id);
        TemplateStore cliStore;
        ASSERT_TRUE(cliStore.open(cliHome.dbPath()));
        fillTemplate(cliStore, id);
        for (const testing_helpers::TempHome* h : {&home, &cliHome}) {
            QString error;
            ASSERT_TRUE(calibration_settings::write(h->path() + "/ini/sys.ini", "PDF", kCalibration,
                                                    &error))
                << qPrintable(error);
        }
    }
    // What one way gave: its pages (the file it wrote, or the queue's), its record, its
    // counter.
    struct Result {
        QStringList pages;
        QList<QPointF> origins;
        std::optional<PrintRecord> record;
        qint64 counterStart = 0;
    };
    Result collect(TemplateStore& s, int recordsBefore) {
        Result r;
        QString file = pdf;
        if (GetParam().paper) {
            const QStringList files =
                testing_helpers::waitForQueueOutputs(documentNameFor(id), 1, queueBefore);
            file = files.value(0);
            queueBefore << files;
        }
        r.pages = pageTexts(file);
        r.origins = textOrigins(file);
        QFile::remove(file);
        const QList<PrintRecord> h = PrintHistory::newestFirst(s);
        if (h.size() > recordsBefore)
            r.record = h.first();
        EXPECT_LE(h.size(), recordsBefore + 1);
        r.counterStart = s.readCounter(id + "WB002").value_or(CounterRow()).start;
        return r;
    }

    Result printInWindow() {
        const BothWays& c = GetParam();
        if (c.way == BothWays::Reprint) {
            PrintRecord earlier;
            earlier.time = QDateTime::currentDateTime();
            earlier.source = "命令行";
            earlier.templateId = id;
            earlier.templateName = "证书";
            earlier.dataFile = csv;
            earlier.rows = QString("%1-%2").arg(c.from).arg(c.to);
            earlier.copies = c.copies;
            earlier.output = "PDF文件";
            earlier.target = pdf;
            EXPECT_TRUE(PrintHistory::append(store, earlier, nullptr));
        }
        const int before = int(PrintHistory::newestFirst(store).size());
        if (c.paper)
            prompter.printerName = "PDF";
        else
            prompter.pdfPath = pdf;
        prompter.confirmAnswers = c.answers;
        window();
        QString error;
        if (c.way != BothWays::Reprint) {
            const auto table = SpreadsheetReader::readTable(csv, QString(), 1, &error);
            EXPECT_TRUE(table) << qPrintable(error);
            window().useData(*table);
        }
        prompter.onBatch = [&c](QDialog& d) {
            d.findChild<QRadioButton*>("单选框_从第到第")->click();
            d.findChild<QSpinBox*>("编辑框_起始条")->setValue(c.from);
            d.findChild<QSpinBox*>("编辑框_结束条")->setValue(c.to);
            d.findChild<QSpinBox*>("编辑框_份数")->setValue(c.copies);
            d.findChild<QCheckBox*>("选择框_逐份打印")->setChecked(true);
            d.findChild<QPushButton*>("按钮_确定")->click();
            return d.result();
        };
        switch (c.way) {
        case BothWays::Single:
            window().document().setDataRow(c.from - 1);
            find<QPushButton>("按钮_单个打印")->click();
            break;
        case BothWays::Batch:
            find<QPushButton>("按钮_批量打印")->click();
            break;
        case BothWays::Reprint:
            prompter.onExec = [](QDialog& d) {
                if (d.objectName() == "打印记录") {
                    d.findChild<QTableWidget*>("高级表格_打印记录")->selectRow(0);
                    d.findChild<QPushButton*>("按钮_重新打印")->click();
                }
                return d.result();
            };
            window().findChild<QAction*>("菜单_打印记录")->trigger();
            break;
        }
        return collect(store, before);
    }

    Result printOnCommandLine(int* exitCode, QString* err) {
        const BothWays& c = GetParam();
        QStringList args{
            "--home",
            cliHome.path(),
            "print",
            id,
            "--data",
            csv,
            "--rows",
            c.from == c.to ? QString::number(c.from) : QString("%1-%2").arg(c.from).arg(c.to)};
        args << (c.paper ? QStringList{"--printer", "PDF"} : QStringList{"--pdf", pdf});
        if (c.copies > 1)
            args << "--copies" << QString::number(c.copies);
        if (c.advanceFlag)
            args << "--advance-counter";
        QProcess p;
        p.start(PRINTDESK_EXE, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        *exitCode = p.exitCode();
        *err = QString::fromUtf8(p.readAllStandardError());
        TemplateStore s;
        EXPECT_TRUE(s.open(cliHome.dbPath()));
        return collect(s, 0);
    }

    static QString askedKind(const QString& question) {
        return question.contains("下次从") ? "counters"
               : question.contains("条码") ? "codes"
                                           : question;
    }

    testing_helpers::TempHome cliHome;
    QTemporaryDir shared; // the sheet and the PDF file, at the same paths both ways
    QString id, csv, pdf;
    QStringList queueBefore;
};

TEST_P(PrintBothWaysTest, GivesTheSamePagesRecordsAndCountersAsTheTableSays) {
    const BothWays& c = GetParam();
    if (c.paper && !testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF (scripts/cups-queue.sh start)";
    queueBefore = testing_helpers::queueOutputs(documentNameFor(id));
    const Result w = printInWindow();
    QStringList asked;
    for (const QString& q : prompter.questions)
        asked << askedKind(q);
    EXPECT_EQ(asked, c.asked);
    const QStringList told = prompter.messages;
    closeWindow();
    int exitCode = -1;
    QString err;
    const Result l = printOnCommandLine(&exitCode, &err);
    EXPECT_EQ(exitCode, c.cli.outcome == O::Done ? 0 : 1) << qPrintable(err);
    if (c.badPath) {
        // Qt's own warnings come first on stderr.
        EXPECT_EQ(told.join('\n'), print_messages::failed(err.trimmed().split('\n').last()));
    }

    EXPECT_EQ(w.pages.size(), c.window.pages);
    EXPECT_EQ(l.pages.size(), c.cli.pages);
    if (c.window.pages > 0 && c.cli.pages > 0) {
        EXPECT_EQ(w.pages, l.pages);
        // Calibrated alike on paper, never in a file: the items stand in the same places.
        ASSERT_EQ(w.origins.size(), l.origins.size());
        for (qsizetype i = 0; i < w.origins.size(); ++i)
            EXPECT_LT(QLineF(w.origins[i], l.origins[i]).length(), 0.01) << i;
    }
    // The counter's numbers on the pages: copies share their sheet's.
    for (const QString& page : w.pages.isEmpty() ? l.pages : w.pages)
        EXPECT_TRUE(page.contains("NO.0")) << qPrintable(page);

    ASSERT_EQ(w.record.has_value(), c.window.outcome.has_value());
    ASSERT_EQ(l.record.has_value(), c.cli.outcome.has_value());
    if (w.record) {
        EXPECT_EQ(w.record->outcome, *c.window.outcome);
        EXPECT_EQ(w.record->source, c.way == BothWays::Single  ? "单个打印"
                                    : c.way == BothWays::Batch ? "批量打印"
                                                               : "重新打印");
    }
    if (l.record) {
        EXPECT_EQ(l.record->outcome, *c.cli.outcome);
        EXPECT_EQ(l.record->source, "命令行");
    }
    if (w.record && l.record) {
        const PrintRecord& a = *w.record;
        const PrintRecord& b = *l.record;
        const auto what = [](const PrintRecord& r) {
            return QStringList{r.templateId,
                               r.templateName,
                               r.dataFile,
                               r.sheet,
                               QString::number(r.headerRow),
                               r.rows,
                               QString::number(r.copies),
                               QString::number(r.collate),
                               r.output,
                               r.target};
        };
        EXPECT_EQ(what(a), what(b));
        if (a.outcome == b.outcome) {
            EXPECT_EQ(a.pages, b.pages);
            EXPECT_EQ(a.stopRow, b.stopRow);
            EXPECT_EQ(a.message, b.message);
        }
    }
    if (c.badCode) {
        // Either way, the record says which rows could not carry their code.
        for (const auto& r : {w.record, l.record}) {
            if (r) {
                EXPECT_TRUE(r->message.startsWith("条码无法编码，未打印：第 3 条"))
                    << qPrintable(r->message);
            }
        }
    }
    EXPECT_EQ(w.counterStart, c.window.counterStart);
    EXPECT_EQ(l.counterStart, c.cli.counterStart);
}

INSTANTIATE_TEST_SUITE_P(PolicyTable, PrintBothWaysTest, ::testing::ValuesIn(kBothWays),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// Answers a run from a script and notes what it was asked, in order.
class ScriptedDecisions : public PrintDecisions {
public:
    QList<bool> answers;  // to the codes and counters questions; an empty queue answers no
    int cancelAfter = -1; // pages after which the progress window's cancel is pressed
    std::function<void(int done)> afterPage;
    QStringList asked;
    QStringList told;

    bool printWithoutCodes(const QList<MergeJob::CodeFailure>&) override {
        asked << "codes";
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    bool chooseTarget(MergeJob&, bool askAgain) override {
        asked << (askAgain ? "printer dialog" : "printer");
        return true;
    }
    PageProgress progress(const MergeJob&, int) override {
        asked << "progress";
        return [this](int done, int) {
            if (afterPage)
                afterPage(done);
            return cancelAfter < 0 || done < cancelAfter;
        };
    }
    bool advanceCounters(const QList<std::pair<QString, QString>>& nextStarts) override {
        asked << "counters " + nextStarts.value(0).second;
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void tell(const QString& message) override { told << message; }
};

} // namespace

// PrintRun on its own: the real template, database and PDF file, with scripted answers.
class PrintRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.open(home.dbPath()));
        fillTemplate(store, "MB001");
        ASSERT_TRUE(doc.open("MB001"));
        pdf = home.path() + "/run.pdf";
        newPrinter();
    }
    void newPrinter() {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
    }
    void useSheet(bool badCode) {
        const QString csv = home.path() + "/list.csv";
        writeSheet(csv, badCode);
        QString error;
        const auto table = SpreadsheetReader::readTable(csv, QString(), 1, &error);
        ASSERT_TRUE(table) << qPrintable(error);
        doc.setData(*table);
    }
    PrintRun::Outcome run(const PrintPolicy& policy, const QList<int>& rows = {0, 1, 2, 3, 4},
                          int copies = 1) {
        MergeJob job = doc.mergeJob(false, rows);
        job.setCopies(copies, true);
        return PrintRun(store, doc, home.path() + "/ini/sys.ini", policy, decisions)
            .run(job, {*printer});
    }
    QList<PrintRecord> history() { return PrintHistory::newestFirst(store); }
    qint64 counterStart() { return store.readCounter("MB001WB002").value_or(CounterRow()).start; }

    testing_helpers::TempHome home;
    TemplateStore store;
    TemplateDocument doc{store};
    std::unique_ptr<QPrinter> printer;
    QString pdf;
    ScriptedDecisions decisions;
};

// Refusing records the failure at the first such row and prints nothing; asking prints them
// without their codes when told to, and declining leaves no trace.
TEST_F(PrintRunTest, RowsWhoseCodesCannotBeEncodedAreRefusedOrAskedAbout) {
    useSheet(true);
    using End = PrintRun::Outcome::End;
    const struct {
        const PrintPolicy& policy;
        QList<bool> answers;
        QStringList asked;
        End end;
        int pages;
        std::optional<PrintRecord::Outcome> recorded;
    } cases[] = {
        {print_policy::kCommandLine, {}, {}, End::Refused, 0, PrintRecord::Outcome::Failed},
        {print_policy::kBatchPrint, {false}, {"codes"}, End::Dropped, 0, std::nullopt},
        {print_policy::kBatchPrint,
         {true},
         {"codes", "printer dialog", "progress"},
         End::Done,
         5,
         PrintRecord::Outcome::Done},
        {print_policy::kSinglePrint,
         {true},
         {"codes", "printer"},
         End::Done,
         5,
         PrintRecord::Outcome::Done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy.source);
        QFile::remove(pdf);
        decisions = ScriptedDecisions();
        decisions.answers = c.answers;
        const qsizetype before = history().size();
        const MergeJob job = doc.mergeJob(false, {0, 1, 2, 3, 4});
        const PrintRun::Outcome out = run(c.policy);
        EXPECT_EQ(out.end, c.end);
        EXPECT_EQ(decisions.asked, c.asked);
        EXPECT_EQ(pdfPages(pdf), c.pages ? c.pages : -1);
        EXPECT_EQ(decisions.told, out.lines);
        ASSERT_EQ(history().size(), before + c.recorded.has_value());
        if (!c.recorded)
            continue;
        const PrintRecord r = history().first();
        EXPECT_EQ(r.outcome, *c.recorded);
        EXPECT_EQ(r.message, print_messages::codeFailuresNote(job.codeFailures()));
        if (c.end == End::Refused) {
            EXPECT_EQ(out.lines,
                      QStringList{print_messages::codeFailuresRefused(job.codeFailures())});
            EXPECT_EQ(r.stopRow, 3);
            EXPECT_EQ(r.pages, 0);
            EXPECT_EQ(out.exitCode(), 1);
        } else {
            EXPECT_TRUE(out.lines.isEmpty()) << qPrintable(out.lines.join('\n'));
            EXPECT_EQ(out.exitCode(), 0);
        }
    }
}

// A cancel stops after the page in hand and is recorded with its last row; a run without a
// progress window prints on, and after a whole job its counters are asked about even in a
// file.
TEST_F(PrintRunTest, CancelledAndWholeJobs) {
    useSheet(false);
    decisions.cancelAfter = 2;
    PrintRun::Outcome out = run(print_policy::kBatchPrint);
    EXPECT_EQ(out.end, PrintRun::Outcome::End::Cancelled);
    EXPECT_EQ(out.pages.printed, 2);
    EXPECT_EQ(pdfPages(pdf), 2);
    EXPECT_EQ(out.lines, QStringList{print_messages::cancelled(2, 5)});
    EXPECT_EQ(decisions.asked, (QStringList{"printer dialog", "progress"}))
        << "a file: no counters";
    EXPECT_EQ(history().first().outcome, PrintRecord::Outcome::Cancelled);
    EXPECT_EQ(history().first().stopRow, 2);
    EXPECT_EQ(out.exitCode(), 1);

    decisions = ScriptedDecisions();
    decisions.cancelAfter = 2;
    decisions.answers = {true};
    out = run(print_policy::kCommandLine, {0, 1, 2}, 2);
    EXPECT_EQ(out.end, PrintRun::Outcome::End::Done);
    EXPECT_EQ(pdfPages(pdf), 6);
    EXPECT_EQ(decisions.asked, QStringList{"counters 047"}) << "three sheets, two copies each";
    EXPECT_EQ(counterStart(), 47);
    EXPECT_EQ(history().first().outcome, PrintRecord::Outcome::Done);
    EXPECT_EQ(out.exitCode(), 0);
}

// The printer stops taking pages after the second: each voice says so its own way, and the
// record names the row that failed. The printer is stopped from the progress window's call,
// so every policy gets one here.
TEST_F(PrintRunTest, AFailedPageIsNamedAndRecorded) {
    useSheet(false);
    const auto withProgress = [](PrintPolicy p) {
        p.progress = true;
        return p;
    };
    const QString stopped = "打印机不能开始新的一页！";
    const struct {
        PrintPolicy policy;
        QString said;
    } cases[] = {
        {print_policy::kBatchPrint, print_messages::failedAtRow(3, stopped, 2)},
        {withProgress(print_policy::kSinglePrint), print_messages::failed(stopped)},
        {withProgress(print_policy::kCommandLine), stopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy.source);
        decisions = ScriptedDecisions();
        decisions.answers = {true};
        newPrinter();
        decisions.afterPage = [this](int done) {
            if (done == 2)
                printer->paintEngine()->end(); // as a printer that goes away mid-job
        };
        const PrintRun::Outcome out = run(c.policy);
        EXPECT_EQ(out.end, PrintRun::Outcome::End::Failed);
        EXPECT_EQ(out.lines.join('\n'), c.said);
        EXPECT_FALSE(decisions.asked.join(' ').contains("counters"))
            << "a file, or a job that did not go out whole";
        const PrintRecord r = history().first();
        EXPECT_EQ(r.outcome, PrintRecord::Outcome::Failed);
        EXPECT_EQ(r.stopRow, 3);
        EXPECT_EQ(r.pages, 2);
        EXPECT_EQ(r.message, stopped);
        EXPECT_EQ(out.exitCode(), 1);
        EXPECT_EQ(counterStart(), 41);
    }
}

// A damaged calibration stops the run before any page, as soon as the target is known: on
// the command line before the codes are checked, in the window after the printer dialog.
// Nothing is recorded.
TEST_F(PrintRunTest, ADamagedCalibrationStopsTheRunOnceTheTargetIsKnown) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF (scripts/cups-queue.sh start)";
    useSheet(true);
    const QString ini = home.path() + "/ini/sys.ini";
    ASSERT_TRUE(testing_helpers::writeFile(ini, "[打印机校准:PDF]\noffsetX=abc\n"));
    QString error;
    ASSERT_FALSE(calibration_settings::read(ini, "PDF", &error));
    const struct {
        const PrintPolicy& policy;
        QStringList asked;
        QString said;
    } cases[] = {
        {print_policy::kCommandLine, {}, error},
        {print_policy::kBatchPrint, {"codes", "printer dialog"}, print_messages::failed(error)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy.source);
        decisions = ScriptedDecisions();
        decisions.answers = {true};
        newPrinter();
        ASSERT_TRUE(PrintJob::selectPrinter(*printer, "PDF"));
        const PrintRun::Outcome out = run(c.policy);
        EXPECT_EQ(out.end, PrintRun::Outcome::End::NotStarted);
        EXPECT_EQ(decisions.asked, c.asked);
        EXPECT_EQ(out.lines.join('\n'), c.said);
        EXPECT_TRUE(history().isEmpty());
    }
}
