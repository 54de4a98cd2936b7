#include "RowBuilders.h"
#include "TestHelpers.h"
#include "data/SpreadsheetReader.h"
#include "document/TemplateDocument.h"
#include "print/PrintRun.h"
#include "store/PrintHistory.h"
#include "store/TemplateFile.h"
#include "store/TemplateStore.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <gtest/gtest.h>
#include <tuple>

// A running number belongs to its data row: the rows chosen, their copies, a single print, the
// preview and a reprint all show the row's own number, and no number goes onto paper twice
// without being named first.
namespace {

const QString kItem = "MB001WB001";

QStringList pageTexts(const QString& pdf) {
    QStringList pages = testing_helpers::toolOutput("pdftotext", {pdf, "-"}).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString& p : pages)
        p = p.simplified();
    return pages;
}

class ScriptedNumbers : public PrintDecisions {
public:
    bool again = false;   // the answer to "已于 … 打印过"
    bool advance = false; // the answer to "下次从 … 开始？"
    QStringList reissued;
    QStringList proposed;
    bool printWithoutCodes(const QList<MergeJob::CodeFailure>&) override { return false; }
    bool printAgain(const QStringList& lines) override {
        reissued << lines;
        return again;
    }
    bool advanceCounters(const QList<std::pair<QString, QString>>& nextStarts) override {
        for (const auto& [name, next] : nextStarts)
            proposed << name + " " + next;
        return advance;
    }
    void tell(const QString&) override {}
};

class RowNumbersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.open(home.dbPath()));
        ASSERT_TRUE(store.insertTemplate(testing_helpers::templateRow("MB001", "证书")));
        TextItemRow t = testing_helpers::textRow("MB001", kItem, "证书编号", "x", 100, 100, 20);
        t.font = "Noto Sans CJK SC";
        ASSERT_TRUE(store.insertTextItem(t));
        setCounter(CounterMode::ByRow, 1);
        csv = home.path() + "/list.csv";
        QByteArray rows = "name\n";
        for (int r = 1; r <= 50; ++r)
            rows += "P" + QByteArray::number(r) + "\n";
        ASSERT_TRUE(testing_helpers::writeFile(csv, rows));
        QString error;
        const auto table = SpreadsheetReader::readTable(csv, QString(), 1, &error);
        ASSERT_TRUE(table) << qPrintable(error);
        doc.open("MB001");
        doc.setData(*table);
        pdf = home.path() + "/out.pdf";
    }
    void setCounter(CounterMode mode, qint64 start) {
        RowChange c;
        CounterRow counter{kItem, "ZS2027-", start, 1, 4, ""};
        counter.mode = mode;
        c.counters << std::make_pair(kItem, std::optional<CounterRow>(counter));
        ASSERT_TRUE(store.applyRows(c)) << qPrintable(store.lastError());
        doc.open("MB001");
    }
    // An earlier print on paper of 1-based data rows `rows` that issued first..last.
    void printedEarlier(const QString& rows, qint64 first, qint64 last) {
        PrintRecord r;
        r.time = QDateTime(QDate(2027, 1, 1), QTime(9, 0));
        r.source = "批量打印";
        r.templateId = "MB001";
        r.dataFile = csv;
        r.rows = rows;
        r.output = "打印机";
        r.target = "PDF";
        r.numbers << IssuedNumbers{kItem,
                                   "证书编号",
                                   first,
                                   last,
                                   1,
                                   QString("ZS2027-%1").arg(first, 4, 10, QChar('0')),
                                   QString("ZS2027-%1").arg(last, 4, 10, QChar('0'))};
        ASSERT_TRUE(PrintHistory::append(store, r, nullptr));
    }
    PrintRun::Outcome run(const PrintPolicy& policy, const QList<int>& rows, int copies = 1,
                          bool collate = true, bool paper = false) {
        MergeJob job = doc.mergeJob(false, rows);
        job.setCopies(copies, collate);
        QPrinter printer(QPrinter::HighResolution);
        if (paper) {
            printer.setPrinterName("PDF");
        } else {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        }
        return PrintRun(store, doc, home.path() + "/ini/sys.ini", policy, decisions)
            .run(job, {printer});
    }
    QStringList numbersOnPages() {
        QStringList out;
        for (const QString& p : pageTexts(pdf))
            out << p.mid(p.indexOf("ZS2027-") + 7, 4);
        return out;
    }

    testing_helpers::TempHome home;
    TemplateStore store;
    TemplateDocument doc{store};
    ScriptedNumbers decisions;
    QString csv, pdf;
};

} // namespace

// Rows 10-12 with two copies, a single print of row 5 and the preview of row 5 give the rows'
// own numbers; a counter by print order numbers the sheets as they come.
TEST_F(RowNumbersTest, EachRowGetsItsOwnNumberWhateverRowsArePrinted) {
    const struct {
        CounterMode mode;
        const PrintPolicy& policy;
        QList<int> rows; // 0-based
        int copies;
        bool collate;
        QStringList numbers;
    } cases[] = {
        {CounterMode::ByRow,
         print_policy::kBatchPrint,
         {9, 10, 11},
         2,
         false,
         {"0010", "0010", "0011", "0011", "0012", "0012"}},
        {CounterMode::ByRow,
         print_policy::kBatchPrint,
         {9, 10, 11},
         2,
         true,
         {"0010", "0011", "0012", "0010", "0011", "0012"}},
        {CounterMode::ByRow, print_policy::kSinglePrint, {4}, 1, true, {"0005"}},
        {CounterMode::ByOrder,
         print_policy::kBatchPrint,
         {9, 10, 11},
         1,
         true,
         {"0001", "0002", "0003"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numbers.join(' ').toStdString());
        setCounter(c.mode, 1);
        const PrintRun::Outcome out = run(c.policy, c.rows, c.copies, c.collate);
        ASSERT_EQ(out.end, PrintRun::Outcome::End::Done) << qPrintable(out.lines.join('\n'));
        EXPECT_EQ(numbersOnPages(), c.numbers);
        EXPECT_TRUE(PrintHistory::newestFirst(store).first().numbers.isEmpty())
            << "a PDF file issues no numbers";
    }
    setCounter(CounterMode::ByRow, 1);
    doc.setDataRow(4);
    EXPECT_EQ(doc.shownValue(TemplateDocument::Kind::Text, 0), "ZS2027-0005") << "the preview";
    EXPECT_EQ(doc.page(false).texts.value(0).text, "ZS2027-0005");
}

// A reprint prints the numbers of the print it repeats, even after the start moved, and asks
// nothing about the counter; the history shows the numbers.
TEST_F(RowNumbersTest, AReprintRepeatsTheRecordedNumbersAndNeverAsks) {
    printedEarlier("30-31", 30, 31);
    for (CounterMode mode : {CounterMode::ByRow, CounterMode::ByOrder}) {
        setCounter(mode, 101);
        decisions.again = true;
        decisions.advance = true;
        const PrintRun::Outcome out = run(print_policy::kReprint, {29, 30});
        ASSERT_EQ(out.end, PrintRun::Outcome::End::Done) << qPrintable(out.lines.join('\n'));
        EXPECT_EQ(numbersOnPages(), (QStringList{"0030", "0031"}));
        EXPECT_TRUE(decisions.proposed.isEmpty());
        EXPECT_EQ(store.readCounter(kItem)->start, 101);
        // Part of the record's rows, narrowed in the batch window: each row keeps its own.
        ASSERT_EQ(run(print_policy::kReprint, {30}).end, PrintRun::Outcome::End::Done);
        EXPECT_EQ(numbersOnPages(), QStringList{"0031"});
    }
    const PrintRecord earlier = PrintHistory::newestFirst(store).last();
    EXPECT_EQ(PrintHistory::numbersText(earlier), QString("证书编号 ZS2027-0030–ZS2027-0031"));
    EXPECT_EQ(PrintHistory::record(store, earlier.id)->numbers, earlier.numbers);
}

// "下次从 … 开始？" proposes the number after the highest ever issued, never a lower one, and
// moves the counter in the record's own write.
TEST_F(RowNumbersTest, TheNextStartIsPastTheHighestNumberEverIssued) {
    printedEarlier("1-60", 1, 60);
    decisions.advance = true;
    const PrintRun::Outcome out = run(print_policy::kCommandLine, {0, 1, 2});
    ASSERT_EQ(out.end, PrintRun::Outcome::End::Done) << qPrintable(out.lines.join('\n'));
    EXPECT_EQ(decisions.proposed, QStringList{"证书编号 0061"}) << "not 0004";
    EXPECT_EQ(store.readCounter(kItem)->start, 61);
    EXPECT_EQ(PrintHistory::newestFirst(store).size(), 2);
}

// Numbers already on paper are named before a printer print, in either mode; declined, nothing
// prints and nothing is recorded. A PDF file is never asked about.
TEST_F(RowNumbersTest, NumbersAlreadyOnPaperAreNamedBeforePrinting) {
    printedEarlier("3", 3, 3);
    const QString line("证书编号 ZS2027-0003 已于 2027-01-01 打印过");
    const struct {
        CounterMode mode;
        qint64 start;
        QList<int> rows;
    } cases[] = {// rows 3-5, of which row 3 was printed; two sheets from 0003, the first printed
                 {CounterMode::ByRow, 1, {2, 3, 4}},
                 {CounterMode::ByOrder, 3, {0, 1}}};
    for (const auto& c : cases) {
        setCounter(c.mode, c.start);
        decisions = ScriptedNumbers();
        const qsizetype before = PrintHistory::newestFirst(store).size();
        const PrintRun::Outcome out = run(print_policy::kBatchPrint, c.rows, 1, true, true);
        EXPECT_EQ(decisions.reissued, QStringList{line});
        EXPECT_EQ(out.end, PrintRun::Outcome::End::Dropped);
        EXPECT_EQ(PrintHistory::newestFirst(store).size(), before);

        decisions = ScriptedNumbers();
        EXPECT_EQ(run(print_policy::kBatchPrint, c.rows).end, PrintRun::Outcome::End::Done);
        EXPECT_TRUE(decisions.reissued.isEmpty()) << "a file is a draft";
    }
}

// A counter written without a mode, as every counter was before, numbers by print order; the
// mode travels in a template file.
TEST_F(RowNumbersTest, AnExistingCounterKeepsPrintOrderAndTemplateFilesCarryTheMode) {
    RowChange old;
    old.counters << std::make_pair(
        QString("MB001WB001"), std::optional<CounterRow>(CounterRow{kItem, "NO.", 41, 2, 3, ""}));
    ASSERT_TRUE(store.applyRows(old));
    EXPECT_EQ(store.readCounter(kItem)->mode, CounterMode::ByOrder);

    setCounter(CounterMode::ByRow, 7);
    const QString file = home.path() + "/a.pdt";
    QString error;
    ASSERT_TRUE(TemplateFile::write(store, "MB001", file, &error)) << qPrintable(error);
    const auto contents = TemplateFile::read(file, &error);
    ASSERT_TRUE(contents) << qPrintable(error);
    ASSERT_TRUE(TemplateFile::import(store, *contents, "MB002", &error)) << qPrintable(error);
    const auto imported = store.readCounter("MB002WB001");
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->mode, CounterMode::ByRow);
    EXPECT_EQ(imported->start, 7);
    ASSERT_TRUE(store.deleteTemplate("MB002"));
    EXPECT_FALSE(store.readCounter("MB002WB001"));
}

// A child killed between the history record and the counter it moves on leaves both or
// neither: they are one transaction.
TEST_F(RowNumbersTest, AKillBetweenRecordAndCounterLeavesBothOrNeither) {
    store.close();
    const QStringList args = {
        "--home", home.path(),        "print", "MB001", "--pdf", pdf, "--data", csv, "--rows",
        "1-3",    "--advance-counter"};
    const auto state = [&] {
        TemplateStore s;
        EXPECT_TRUE(s.open(home.dbPath()));
        return std::make_pair(PrintHistory::newestFirst(s).size(), s.readCounter(kItem)->start);
    };
    QProcess killed;
    killed.start(PRINT_WORKER, QStringList{"kill-after-history"} + args);
    ASSERT_TRUE(killed.waitForFinished(60000));
    EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit) << "stopped at the point";
    EXPECT_EQ(state(), std::make_pair(qsizetype(0), qint64(1))) << "neither";

    QProcess whole;
    whole.start(PRINT_WORKER, QStringList{"run"} + args);
    ASSERT_TRUE(whole.waitForFinished(60000));
    EXPECT_EQ(whole.exitCode(), 0) << whole.readAllStandardError().constData();
    EXPECT_EQ(state(), std::make_pair(qsizetype(1), qint64(4))) << "both";
}

// The command line: `counter` shows and sets a counter; a print to a printer of numbers already
// on paper is refused with exit 1 (a PDF file is not); `history` lists the numbers.
TEST_F(RowNumbersTest, TheCommandLineShowsSetsAndRefusesNumbers) {
    printedEarlier("3", 3, 3);
    store.close();
    const auto printdesk = [&](const QStringList& args) {
        QProcess p;
        p.start(PRINTDESK_EXE, QStringList{"--home", home.path()} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_tuple(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                               QString::fromUtf8(p.readAllStandardError()));
    };
    auto [code, out, err] = printdesk({"counter", kItem});
    EXPECT_EQ(code, 0) << qPrintable(err);
    EXPECT_TRUE(out.contains("方式\t按数据行")) << qPrintable(out);
    EXPECT_TRUE(out.contains("已打印最大号\tZS2027-0003")) << qPrintable(out);

    std::tie(code, out, err) =
        printdesk({"print", "MB001", "--printer", "PDF", "--data", csv, "--rows", "2-3"});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains("证书编号 ZS2027-0003 已于 2027-01-01 打印过")) << qPrintable(err);
    EXPECT_FALSE(err.contains("0002")) << "row 2 was never printed";
    EXPECT_TRUE(err.contains("--allow-reissue"));
    std::tie(code, out, err) =
        printdesk({"print", "MB001", "--pdf", pdf, "--data", csv, "--rows", "2-3"});
    EXPECT_EQ(code, 0) << qPrintable(err);

    std::tie(code, out, err) = printdesk({"history"});
    EXPECT_TRUE(
        out.split(QChar(10)).filter("\t批量打印\t").value(0).endsWith("\t证书编号 ZS2027-0003"))
        << qPrintable(out);

    std::tie(code, out, err) = printdesk({"counter", kItem, "--mode", "order", "--start", "5"});
    EXPECT_EQ(code, 0) << qPrintable(err);
    std::tie(code, out, err) = printdesk({"counter", kItem, "--mode", "sideways"});
    EXPECT_EQ(code, 2);
    {
        TemplateStore s;
        ASSERT_TRUE(s.open(home.dbPath()));
        EXPECT_EQ(s.readCounter(kItem), (CounterRow{kItem, "ZS2027-", 5, 1, 4, ""}));
    }
    std::tie(code, out, err) = printdesk({"counter", kItem, "--none"});
    EXPECT_EQ(code, 0);
    TemplateStore s;
    ASSERT_TRUE(s.open(home.dbPath()));
    EXPECT_FALSE(s.readCounter(kItem));
}
