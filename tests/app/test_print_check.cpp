#include "CheckFixture.h"
#include "MainWindowFixture.h"
#include "TestHelpers.h"
#include "document/PrintCheck.h"
#include "document/TemplateDocument.h"
#include "print/PrintRun.h"
#include "app/MainWindow.h"
#include "data/SpreadsheetReader.h"
#include "print/PrintableArea.h"
#include "store/SheetLayoutTable.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct Result {
    int code = -1;
    QString out;
    QString err;
};

class PrintCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            TemplateStore store;
            ASSERT_TRUE(store.open(home.dbPath()));
            check_fixture::fillTemplate(store);
        }
        fonts = check_fixture::writeUKaiOnlyFonts(home.path());
        faulty = check_fixture::writeFaultySheet(home.path());
        clean = check_fixture::writeCleanSheet(home.path());
        ppd = check_fixture::writeFiveMmPpd(home.path());
    }
    Result printdesk(const QString& verb, const QString& sheet, const QStringList& more = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FONTCONFIG_FILE", fonts);
        p.setProcessEnvironment(env);
        p.start(PRINTDESK_EXE, QStringList{"--home", home.path(), verb, check_fixture::kTemplate,
                                           "--data", sheet, "--encoding", "UTF-8", "--link",
                                           "MB001TP001=照片"} +
                                   more);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    testing_helpers::TempHome home;
    QString fonts, faulty, clean, ppd;
};

const QStringList kOneForEachRow = {"1 格式", "2 缺字", "3 超出", "4 空字段", "5 格式",
                                    "6 条码", "7 图片", "8 编号", "9 可疑编码"};

} // namespace

// Each row of the faulty sheet gives its one finding, named by its row and the sheet's own
// row, and nothing else; the clean sheet gives none.
TEST_F(PrintCheckTest, EachFaultyRowGivesExactlyItsFinding) {
    const Result r = printdesk("check", faulty);
    EXPECT_EQ(r.code, 1) << qPrintable(r.err);
    EXPECT_EQ(check_fixture::rowsAndKinds(r.out), kOneForEachRow) << qPrintable(r.out);
    for (const char* said :
         {"第 1 条（表格第 2 行） 奖项：格式：表格中没有“奖项”列",
          "第 2 条（表格第 3 行） 姓名：缺字：“𰻞”（U+30EDE），已试字体：AR PL UKai CN",
          "第 3 条（表格第 4 行） 标题：超出：缩到最小字号（12 号）仍放不下",
          "第 4 条（表格第 5 行） 单位：空字段：“单位”列为空",
          "第 5 条（表格第 6 行） 日期：格式：“日期”列的“待定”不能按“yyyy年M月d日”格式写出",
          "第 6 条（表格第 7 行） 条码：条码：", "第 7 条（表格第 8 行） 照片：图片：找不到图片文件：",
          "第 8 条（表格第 9 行） 证书编号：编号：ZS-0008 已于 2027-01-01 打印过",
          "第 9 条（表格第 10 行） 姓名：可疑编码：“姓名”列的“֣ʮһ”像是 GBK 文字按 UTF-8 读入（应为“郑十一”）",
          "打印前检查：9 条中发现 9 处问题"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(said))) << said << "\n" << qPrintable(r.out);
    EXPECT_FALSE(r.out.contains("附注")) << "an item set to leave out empty fields";

    const Result ok = printdesk("check", clean);
    EXPECT_EQ(ok.code, 0) << qPrintable(ok.out + ok.err);
    EXPECT_EQ(ok.out, "打印前检查：3 条均未发现问题。\n");
}

// The item 2.1 mm from the edge: inside the cups-pdf queue's imageable area, outside a
// driver's that keeps 5 mm; a calibration that moves the page 3 mm left takes it off the paper.
TEST_F(PrintCheckTest, AnItemNearTheEdgeAgainstEachPrintersArea) {
    const Result withPpd = printdesk("check", clean, {"--ppd", ppd});
    EXPECT_EQ(withPpd.code, 1);
    EXPECT_EQ(check_fixture::rowsAndKinds(withPpd.out), QStringList{"1 可打印区"})
        << qPrintable(withPpd.out);
    EXPECT_TRUE(withPpd.out.contains("专用章：可打印区：距纸边 2.1 mm，在打印机“margins5”的可打印区"
                                     "之外（页边 5.0 mm）"))
        << qPrintable(withPpd.out);

    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no PDF queue";
    const Result queue = printdesk("check", clean, {"--printer", "PDF"});
    EXPECT_EQ(queue.code, 0) << qPrintable(queue.out + queue.err);
    {
        QProcess p;
        p.start(PRINTDESK_EXE, {"--home", home.path(), "calibration", "PDF", "--offset", "-3,0"});
        p.waitForFinished(60000);
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    }
    const Result moved = printdesk("check", clean, {"--printer", "PDF"});
    EXPECT_EQ(moved.code, 1);
    EXPECT_EQ(check_fixture::rowsAndKinds(moved.out), QStringList{"1 可打印区"})
        << qPrintable(moved.out);
    EXPECT_TRUE(moved.out.contains("专用章：可打印区：超出纸张")) << qPrintable(moved.out);
}

// print runs the same check: faults the sheets would carry refuse it unless --force; the rest
// are listed on stderr before the job, which prints.
TEST_F(PrintCheckTest, PrintRefusesUnlessForcedAndListsTheRest) {
    const QString pdf = home.path() + "/out.pdf";
    const Result refused = printdesk("print", faulty, {"--pdf", pdf, "--allow-missing-fields"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_FALSE(QFile::exists(pdf)) << "nothing printed";

    // Without the code row, the check itself refuses: the missing face and the missing photo.
    const Result noCode =
        printdesk("print", faulty, {"--pdf", pdf, "--allow-missing-fields", "--rows", "1-5,7-9"});
    EXPECT_EQ(noCode.code, 1);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(noCode.err.contains("第 2 条（表格第 3 行） 姓名：缺字")) << qPrintable(noCode.err);
    EXPECT_TRUE(noCode.err.contains("--force")) << qPrintable(noCode.err);

    const Result forced =
        printdesk("print", faulty, {"--pdf", pdf, "--allow-missing-fields", "--force"});
    EXPECT_EQ(pdfPages(pdf), 9) << qPrintable(forced.err);
    EXPECT_EQ(forced.code, 1) << "a photo is missing from a sheet";
    EXPECT_TRUE(forced.err.contains("第 6 条（表格第 7 行） 条码：条码：")) << qPrintable(forced.err);

    // Only what prints as it is: listed before the job, printed, exit 0 as before.
    QFile::remove(pdf);
    const Result listed = printdesk("print", faulty, {"--pdf", pdf, "--rows", "3,4", "--allow-missing-fields"});
    EXPECT_EQ(listed.code, 0) << qPrintable(listed.err);
    EXPECT_EQ(pdfPages(pdf), 2);
    EXPECT_EQ(check_fixture::rowsAndKinds(listed.err), (QStringList{"3 超出", "3 格式", "4 空字段"}))
        << qPrintable(listed.err);
}

// The sample certificate with a date it cannot read and a column it lacks: the check names
// every field that cannot be written, the code's too, and a print that takes them as they are
// says each once.
TEST(PrintCheckFields, EachFieldProblemIsNamedOnceTheCodesToo) {
    testing_helpers::TempHome home;
    const auto cli = [&](const QStringList& args) {
        QProcess p;
        p.start(PRINTDESK_EXE, QStringList{"--home", home.path()} + args);
        p.waitForFinished(120000);
        return Result{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                      QString::fromUtf8(p.readAllStandardError())};
    };
    ASSERT_EQ(cli({"add-sample", "--data", home.path() + "/sample.csv"}).code, 0);
    const QString sheet = home.path() + "/bad.csv";
    testing_helpers::writeFile(sheet, "姓名,活动,奖项,日期\n张三,竞赛,一等奖,2026-13-45\n");
    const QString pdf = home.path() + "/out.pdf";

    const Result check = cli({"check", "MB001", "--data", sheet, "--pdf", pdf});
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(check.out.count("格式："), 4) << qPrintable(check.out);
    EXPECT_TRUE(check.out.contains("查验码：格式：“日期”列的“2026-13-45”不能按“yyyy-MM-dd”格式写出"))
        << qPrintable(check.out);

    const Result printed =
        cli({"print", "MB001", "--data", sheet, "--pdf", pdf, "--allow-missing-fields"});
    EXPECT_EQ(printed.code, 0) << qPrintable(printed.err);
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_EQ(printed.err.count("2026-13-45"), 3) << qPrintable(printed.err);
    EXPECT_EQ(printed.err.count("“奖金”列"), 1) << qPrintable(printed.err);
}

// A card laid out on a sheet is checked where its cell sits on the sheet: a name 2 mm from
// the card's corner is clear of a 5 mm margin on a card sheet with 15 mm margins, and not
// in the corner cell of a sheet without margins, unless the print starts at another cell.
TEST(PrintCheckLayout, TheCellsPlaceOnTheSheetAgainstThePrintersArea) {
    testing_helpers::TempHome home;
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        ASSERT_TRUE(store.insertTemplate(testing_helpers::templateRow("NC", "名片", 90, 54)));
        ASSERT_TRUE(store.insertTextItem(
            testing_helpers::textRow("NC", "NCWB001", "name", "ALPHA", 8, 8, 12)));
    }
    const QString ppd = check_fixture::writeFiveMmPpd(home.path());
    const auto layOut = [&](double w, double h, int columns, int rows, double left, double top) {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        SheetLayoutRow l;
        l.templateId = "NC";
        l.widthMm = w;
        l.heightMm = h;
        l.columns = columns;
        l.rows = rows;
        l.leftMm = left;
        l.topMm = top;
        l.pitchXMm = 90;
        l.pitchYMm = 54;
        QString error;
        ASSERT_TRUE(SheetLayoutTable::write(store, l, &error)) << qPrintable(error);
    };
    const auto check = [&](const QStringList& more = {}) {
        QProcess p;
        p.start(PRINTDESK_EXE,
                QStringList{"--home", home.path(), "check", "NC", "--ppd", ppd} + more);
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    const QString atTheEdge = check();
    EXPECT_TRUE(atTheEdge.contains("name：可打印区：距纸边 2.1 mm")) << qPrintable(atTheEdge);

    layOut(210, 297, 2, 5, 15, 13.5);
    EXPECT_EQ(check(), "打印前检查：1 条均未发现问题。");
    layOut(180, 108, 2, 2, 0, 0);
    EXPECT_TRUE(check().contains("name：可打印区：距纸边 2.1 mm")) << qPrintable(check());
    EXPECT_EQ(check({"--start-cell", "4"}), "打印前检查：1 条均未发现问题。");
}

// A driver's imageable area: the page size that is the paper's, either way round, else the
// margins its custom sizes get.
TEST(PrintableArea, FromAPpd) {
    const QByteArray ppd = "*PaperDimension A4/A4: \"595 842\"\n"
                           "*ImageableArea A4/A4: \"18 36 577 806\"\n"
                           "*HWMargins: 14.17 28.35 14.17 14.17\n";
    const auto near = [](const QRectF& a, const QRectF& b) {
        return std::abs(a.left() - b.left()) < 0.1 && std::abs(a.top() - b.top()) < 0.1 &&
               std::abs(a.right() - b.right()) < 0.1 && std::abs(a.bottom() - b.bottom()) < 0.1;
    };
    const double pt = 25.4 / 72;
    const struct {
        double w, h;
        QRectF area;
    } cases[] = {
        {210, 297, QRectF(QPointF(18 * pt, (842 - 806) * pt), QPointF(577 * pt, (842 - 36) * pt))},
        // Landscape A4: the page's left edge is the paper's bottom.
        {297, 210, QRectF(QPointF(36 * pt, 18 * pt), QPointF(297 - 36 * pt, 210 - (595 - 577) * pt))},
        {238, 170, QRectF(QPointF(5, 5), QPointF(233, 160))},
    };
    for (const auto& c : cases) {
        const auto area = printable_area::fromPpd(ppd, c.w, c.h);
        ASSERT_TRUE(area);
        EXPECT_TRUE(near(*area, c.area)) << c.w << "x" << c.h;
    }
    EXPECT_FALSE(printable_area::fromPpd("*PPD-Adobe: \"4.3\"\n", 100, 100));
}

// Text decoded in the wrong encoding is named; right text, Latin names among it, is not.
TEST(PrintCheck, SuspectEncodings) {
    QStringDecoder latin1(QStringDecoder::Latin1), gbk("GB18030");
    QStringEncoder toGbk("GB18030");
    const QString name = QStringLiteral("张三丰");
    const struct {
        QString cell;
        bool suspect;
    } cases[] = {
        {QString::fromUtf8(QByteArray(toGbk(name))), true}, // GBK read as UTF-8
        {latin1(QByteArray(toGbk(name))), true},            // GBK read as Latin-1
        {latin1(name.toUtf8()), true},                      // UTF-8 read as Latin-1
        {gbk(QStringLiteral("你好世界").toUtf8()), true},   // UTF-8 read as GBK
        {name, false},
        {QStringLiteral("Müller"), false},
        {QStringLiteral("café au lait"), false},
        {QStringLiteral("北京市海淀区"), false},
        {QStringLiteral("Zoë 王"), false},
        {QStringLiteral("Renée Françoise"), false},
        {QString::fromUtf8(QByteArray(toGbk(QStringLiteral("郑十一")))), true}, // no U+FFFD
    };
    for (const auto& c : cases)
        EXPECT_EQ(!print_check::suspectEncoding(c.cell).isEmpty(), c.suspect) << qPrintable(c.cell);
}

namespace {

// Pictures of the windows to look at, when PRINTDESK_SHOTS names a folder.
void shoot(QWidget& w, const char* name) {
    if (const QString dir = qEnvironmentVariable("PRINTDESK_SHOTS"); !dir.isEmpty())
        w.grab().save(dir + "/" + name);
}

class PrintCheckWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        check_fixture::fillTemplate(store);
    }
    void load(const QString& csv) {
        QString error;
        const auto table = SpreadsheetReader::readTable(csv, QString(), 1, &error, "UTF-8");
        ASSERT_TRUE(table) << qPrintable(error);
        MainWindow& w = window();
        w.useData(*table);
        auto* combo = linkCombo(find<QTableView>("高级表格_图片组列表"), 0);
        ASSERT_TRUE(combo);
        combo->setCurrentText("照片");
    }
    // The batch window accepted as it opens, after reading its check line.
    void acceptBatch(QString* line) {
        prompter.onBatch = [line](QDialog& d) {
            *line = d.findChild<QLabel*>("标签_打印前检查")->text();
            shoot(d, "batch_check_line.png");
            d.findChild<QPushButton*>("按钮_确定")->click();
            return d.result();
        };
    }
};

} // namespace

// The batch window says in one line what the chosen rows hold; once the printer is chosen,
// 打印前检查 lists each finding with its sheet drawn small and the item framed; a double click
// shows that row in the main preview, 取消 prints nothing. A clean sheet opens no such window.
TEST_F(PrintCheckWindowTest, FindingsAreListedBeforePaperAndACleanCheckIsOneLine) {
    load(check_fixture::writeFaultySheet(home.path()));
    prompter.pdfPath = home.path() + "/batch.pdf";
    prompter.confirmAnswers << true; // the codes that cannot be encoded: print without them
    QString line;
    acceptBatch(&line);
    QStringList shown;
    int framed = 0;
    int rowShown = -1;
    prompter.onCheck = [&](QDialog& d) {
        d.show();
        QCoreApplication::processEvents();
        auto* list = d.findChild<QListWidget*>("列表框_检查结果");
        for (int i = 0; i < list->count(); ++i) {
            shown << list->item(i)->text();
            const QImage icon = list->item(i)->icon().pixmap(150, 150).toImage();
            // The flagged item's red frame on the small page.
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x)
                    if (icon.pixelColor(x, y).red() > 180 && icon.pixelColor(x, y).green() < 90) {
                        ++framed;
                        y = icon.height();
                        break;
                    }
        }
        QCoreApplication::processEvents();
        shoot(d, "print_check_findings.png");
        list->scrollToItem(list->item(2));
        const QRect third = list->visualItemRect(list->item(2));
        // A double click's first press, then the double click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, third.center());
        rowShown = window().currentDataRow();
        d.findChild<QPushButton*>("按钮_取消")->click();
        return d.result();
    };
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_TRUE(line.startsWith("打印前检查：9 条中发现")) << qPrintable(line);
    // A PDF file uses up no number; this machine's faces draw 𰻞.
    EXPECT_EQ(check_fixture::rowsAndKinds(shown.join('\n')),
              (QStringList{"1 格式", "3 超出", "4 空字段", "5 格式", "6 条码", "7 图片", "9 可疑编码"}))
        << qPrintable(shown.join('\n'));
    EXPECT_EQ(framed, shown.size()) << "each line's sheet with its item framed";
    EXPECT_EQ(rowShown, 3) << "the third line is row 4's";
    EXPECT_EQ(pdfPages(prompter.pdfPath), -1) << "取消 prints nothing";

    load(check_fixture::writeCleanSheet(home.path()));
    prompter.onCheck = [](QDialog&) -> int {
        ADD_FAILURE() << "a clean check opens no window";
        return QDialog::Rejected;
    };
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_EQ(line, "打印前检查：3 条均未发现问题。");
    EXPECT_EQ(pdfPages(prompter.pdfPath), 3);
}

namespace {

// The run's questions, in order, with the check's answer scripted.
class CheckDecisions : public PrintDecisions {
public:
    bool printAnyway = false;
    QStringList asked;
    QList<print_check::Finding> seen;
    bool printWithoutCodes(const QList<MergeJob::CodeFailure>&) override {
        asked << "codes";
        return true;
    }
    bool chooseTarget(MergeJob&, bool) override {
        asked << "printer";
        return true;
    }
    bool printDespite(MergeJob&, const QList<print_check::Finding>& findings) override {
        asked << "check";
        seen = findings;
        return printAnyway;
    }
    PageProgress progress(const MergeJob&, int) override {
        asked << "progress";
        return {};
    }
    bool advanceCounters(const QList<std::pair<QString, QString>>&) override { return false; }
    void tell(const QString&) override {}
};

} // namespace

// In the one print run the check comes once the printer is chosen and before any page: a
// print the user stops there sends nothing and records nothing; one printed anyway prints
// every sheet.
TEST_F(PrintCheckTest, TheRunChecksAfterThePrinterAndBeforeThePages) {
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    TemplateDocument doc(store);
    ASSERT_TRUE(doc.open(check_fixture::kTemplate));
    QString error;
    const auto table = SpreadsheetReader::readTable(faulty, QString(), 1, &error, "UTF-8");
    ASSERT_TRUE(table) << qPrintable(error);
    doc.setData(*table);
    doc.applyLink(TemplateDocument::Kind::Picture, "MB001TP001", "照片", false);
    const QString pdf = home.path() + "/run.pdf";
    for (const bool anyway : {false, true}) {
        SCOPED_TRACE(anyway);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        CheckDecisions decisions;
        decisions.printAnyway = anyway;
        const qsizetype recorded = PrintHistory::newestFirst(store).size();
        MergeJob job = doc.mergeJob(false, rowRange(0, 8, 9));
        const PrintRun::Outcome out =
            PrintRun(store, doc, home.path() + "/ini/sys.ini", print_policy::kBatchPrint,
                     decisions)
                .run(job, {printer});
        EXPECT_EQ(decisions.asked, anyway ? QStringList({"codes", "printer", "check", "progress"})
                                          : QStringList({"codes", "printer", "check"}));
        EXPECT_EQ(out.findings.size(), decisions.seen.size());
        EXPECT_GE(decisions.seen.size(), 7);
        EXPECT_EQ(pdfPages(pdf), anyway ? 9 : -1);
        EXPECT_EQ(PrintHistory::newestFirst(store).size(), recorded + (anyway ? 1 : 0));
    }
}
