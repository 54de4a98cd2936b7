/*
 * Runs the printdesk executable as a separate process against a temporary home and judges it by
 * exit code, output streams and the files it leaves. A test first fills the database through
 * TemplateStore, lets that store close, runs one or more commands, and then reads the PDF or
 * picture back with pdftotext, pdfinfo, the glyph and placement probes or the code reader. The
 * closing matters: a command that finds the database open elsewhere refuses to work. Tests that
 * print through CUPS skip themselves when the queue named PDF is not running.
 */
#include "CodeReader.h"
#include "PdfMeasure.h"
#include "PdfProbe.h"
#include "RowBuilders.h"
#include "TestHelpers.h"
#include "render/Calibration.h"
#include "render/PageBuilder.h"
#include "store/PrintHistory.h"
#include "store/TemplateStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// The code stays -1 for a process that crashed, which cannot be mistaken for the 0, 1 or 2 the
// tests expect from a run that ended by itself.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

// Blocks for up to a minute and then collects both streams whole. They are decoded as UTF-8, so
// the Chinese messages can be compared directly with the literals in this source.
Result printdesk(const QStringList& args) {
    QProcess p;
    p.start(PRINTDESK_EXE, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Hands back standard output only. A tool that cannot be started therefore yields empty text
// rather than an error, and checks on the result should look for words that must be there.
QString tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is local to SetUp, so it is closed before the test body starts its first
        // printdesk process.
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TemplateRow t = testing_helpers::templateRow("MB001", "荣誉证书");
        t.paperType.clear();
        ASSERT_TRUE(store.insertTemplate(t));
        // Item names double as column headings: a CSV with the columns name and 分数 fills these two
        // items without a --link option. Tests that use other headings have to link by item id.
        const TextItemRow name =
            testing_helpers::textRow("MB001", "MB001WB001", "name", "Placeholder", 100, 100, 20);
        ASSERT_TRUE(store.insertTextItem(name));
        // Copied from the first item, so left edge, font and size are the same; the top moves from
        // 100 to 300 to keep the two texts apart on the page.
        TextItemRow grade = name;
        grade.id = "MB001WB002";
        grade.name = "分数";
        grade.content = "0";
        grade.top = 300;
        ASSERT_TRUE(store.insertTextItem(grade));
    }
    testing_helpers::TempHome home;
};

} // namespace

// Uses no fixture, because SetUp would add MB001. A database without templates is a normal state:
// exit code 0 and silence on both streams.
TEST(CommandLine, ListOnTheDeliveredEmptyDatabasePrintsNothing) {
    testing_helpers::TempHome empty;
    const Result r = printdesk({"--home", empty.path(), "list"});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
}

TEST_F(CommandLineTest, ListsTemplates) {
    const Result r = printdesk({"--home", home.path(), "list"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "MB001\t荣誉证书\n");
}

TEST_F(CommandLineTest, BadArgumentsAndMissingDatabases) {
    // Exit code 2 stands for a command line that cannot be understood or is incomplete, 1 for a
    // well-formed command that fails while being carried out. So a missing output name gives 2,
    // while an unknown template, database or printer gives 1.
    const struct {
        QStringList args;
        int code;
        const char* stderrHas;
    } cases[] = {
        {{"frobnicate"}, 2, "usage"},
        {{"--home", home.path(), "export", "MB001"}, 2, "usage"},
        {{"--home", home.path(), "print", "MB001"}, 2, "--pdf"},
        {{"--home", home.path(), "print", "MB001", "--pdf", "a.pdf", "--sheet", "x"}, 2, "--data"},
        {{"--home", home.path(), "export", "MB404", "x.png"}, 1, "MB404"},
        {{"--home", home.path() + "/nowhere", "list"},
         1,
         "数据库连接失败！请确定数据库是否被误删！"},
        {{"--home", home.path(), "print", "MB001", "--printer", "no-such-printer"},
         1,
         "no-such-printer"},
    };
    for (const auto& c : cases) {
        const Result r = printdesk(c.args);
        EXPECT_EQ(r.code, c.code) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(r.err.contains(c.stderrHas)) << qPrintable(r.err);
    }
    // The window holds the database.
    TemplateStore window;
    // This store stays open until the test ends, so the command below meets a database that is in
    // use. The message is compared whole, with its line end, to show that nothing else is printed.
    ASSERT_TRUE(window.open(home.dbPath()));
    const Result r = printdesk({"--home", home.path(), "list"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "模板数据库正被另一个打开的蓝舟排印台使用，请先关闭它。\n");
}

TEST_F(CommandLineTest, ExportsThePreviewPicture) {
    const QString out = home.path() + "/page.png";
    // A size of 0 leaves that side at its natural length: 170 mm at 96 pixels per inch is 642.5,
    // rounded to 643, while the width is forced to 450. The proportions are not kept.
    Result r = printdesk({"--home", home.path(), "export", "MB001", out, "--size", "450x0"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(QImage(out).size(), QSize(450, 643));
    // Negative sizes are percentages with a floor of 10. The page is 899.5 by 642.5 pixels, so
    // -1x-1 is raised to 10 percent and gives 90 by 64.
    r = printdesk(
        {"--home", home.path(), "export", "MB001", home.path() + "/x.jpg", "--size", "-1x-1"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(QImage(home.path() + "/x.jpg").size(), QSize(90, 64)) << "at least 10 percent";

    // The picture format follows from the file name's ending; an unsupported one fails with the
    // usable formats named, before a file is created.
    r = printdesk({"--home", home.path(), "export", "MB001", home.path() + "/x.gif"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("JPG、PNG 或 BMP")) << qPrintable(r.err);
    EXPECT_FALSE(QFile::exists(home.path() + "/x.gif"));
}

TEST_F(CommandLineTest, ExportSizesOutOfRangeAreBadArguments) {
    const QString out = home.path() + "/size.png";
    // Three kinds of bad size: numbers too large even for 64 bits, numbers just past what is
    // accepted (30001 and -10001), and text that is not two whole numbers. They give exit code 2
    // because the argument itself is at fault.
    for (const char* size : {"-23232675155805481x100", "99999999999999999999x1", "30001x10",
                             "-10001x10", "10x", "abc", "1e3x10"}) {
        // The same output name serves each round, so a file left from an earlier one must not
        // decide the check below.
        QFile::remove(out);
        const Result r = printdesk({"--home", home.path(), "export", "MB001", out, "--size", size});
        EXPECT_EQ(r.code, 2) << size;
        EXPECT_TRUE(r.err.contains("usage")) << size << qPrintable(r.err);
        EXPECT_FALSE(QFile::exists(out)) << size;
    }
    // In range but too large a picture: refused as before, with its own message.
    const Result r =
        printdesk({"--home", home.path(), "export", "MB001", out, "--size", "30000x30000"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "图片尺寸无效，未生成图片。\n");
}

TEST_F(CommandLineTest, PicturesThatCannotBeDrawnAreNamedAndFailTheRun) {
    {
        // Scoped so that the database is released before the first command runs.
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TemplateRow t = testing_helpers::templateRow("MB002", "坏图模板", 100, 50);
        t.background = testing_helpers::damagedPng();
        ASSERT_TRUE(store.insertTemplate(t));
        // The one sound picture among the three. It must not turn up in the messages, which shows
        // that only what failed to draw is named.
        const QByteArray png = testing_helpers::solidPng(20, 20, Qt::blue);
        const QRectF rect(10, 10, 20, 20);
        // The other two fail in different ways: a JPEG made of 2000 repeated scans, and a PNG
        // whose header claims 60000 by 60000 pixels. Both have to be given up without taking the
        // rest of the page along.
        for (const PictureItemRow& p :
             {testing_helpers::pictureRow("MB002", "MB002TP001", png, rect, "标志"),
              testing_helpers::pictureRow("MB002", "MB002TP002",
                                          testing_helpers::jpegWithRepeatedScans(2000), rect,
                                          "公章"),
              testing_helpers::pictureRow("MB002", "MB002TP003",
                                          testing_helpers::pngHeaderClaiming(60000, 60000), rect,
                                          "照片")})
            ASSERT_TRUE(store.insertPictureItem(p));
    }
    const QString png = home.path() + "/bad.png";
    const QString pdf = home.path() + "/bad.pdf";
    // Each run lists what must be named, in order: the reference picture first if it belongs to
    // the output, then the pictures by id.
    const struct {
        QStringList args;
        QStringList named;
        QString written;
    } runs[] = {
        {{"export", "MB002", png}, {"参考图片", "公章（MB002TP002）", "照片（MB002TP003）"}, png},
        {{"print", "MB002", "--pdf", pdf, "--with-background"},
         {"参考图片", "公章（MB002TP002）", "照片（MB002TP003）"},
         pdf},
        // Without the background on paper, only the pictures are missing from it.
        {{"print", "MB002", "--pdf", pdf}, {"公章（MB002TP002）", "照片（MB002TP003）"}, pdf},
    };
    for (const auto& run : runs) {
        // Two of the runs write the same PDF, so a leftover would make the existence check at the
        // end of the loop meaningless.
        QFile::remove(run.written);
        const Result r = printdesk(QStringList{"--home", home.path()} + run.args);
        EXPECT_EQ(r.code, 1) << qPrintable(run.args.join(' '));
        // Our lines, after whatever the decoder library itself printed ("libpng error: ...").
        QStringList expected, ours;
        for (const QString& name : run.named)
            expected << "图片无法显示（已损坏、格式不支持或太大），未画出：" + name;
        for (const QString& line : r.err.split('\n', Qt::SkipEmptyParts))
            if (!line.startsWith("libpng"))
                ours << line;
        // Compares the full list, so a missing, extra, repeated or misplaced line fails. The exit
        // code is 1 although the file is written: a script learns that the output is incomplete.
        EXPECT_EQ(ours.join('\n').toStdString(), expected.join('\n').toStdString())
            << qPrintable(run.args.join(' '));
        EXPECT_TRUE(QFile::exists(run.written)) << "the rest is still written";
    }
}

TEST_F(CommandLineTest, PrintsOnePagePerDataRowInOneFile) {
    const QString csv = home.path() + "/names.csv";
    testing_helpers::writeFile(csv, "name,分数\nAlice,90\nBob,85\nCarol,77\n");
    const QString pdf = home.path() + "/batch.pdf";
    Result r = printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(tool("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+3\\b")));
    // pdftotext ends each page with a form feed, so three pages split into four pieces, the last
    // one empty. That is why the size is checked with at least three and pages are taken by index.
    const QStringList pages = tool("pdftotext", {pdf, "-"}).split('\f');
    ASSERT_GE(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains("Alice") && pages[0].contains("90"));
    EXPECT_TRUE(pages[2].contains("Carol") && pages[2].contains("77"));

    // One row, one page. The link also points the 分数 item at the name column, so Bob stands on the
    // page twice, in place of his 85.
    r = printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv, "--from",
                   "2", "--to", "2", "--link", "MB001WB002=name"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(tool("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+1\\b")));
    const QString text = tool("pdftotext", {pdf, "-"});
    EXPECT_EQ(text.count("Bob"), 2) << qPrintable(text);

    // A link to a column the sheet lacks is found only once the data is read, so it counts as a
    // failed run and not as bad usage.
    r = printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv, "--link",
                   "MB001WB002=nope"});
    EXPECT_EQ(r.code, 1);

    // Empty rows print no page; the count of them is said.
    testing_helpers::writeFile(csv, "name,分数\nAlice,90\n,\n\nBob,85\n");
    r = printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(tool("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+2\\b")));
    EXPECT_EQ(r.out, QStringLiteral("已跳过 2 个空行（整行单元格都为空），它们不打印。\n"));
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
}

// A linked name in a shrink-to-fit box is laid out on its own page: a long one shrinks there
// only, and one too long even at the least size is listed by its row; the pages still print.
TEST_F(CommandLineTest, BoxedNamesShrinkPerPageAndOverflowsAreListed) {
    {
        // Gives the first item a box 200 pixels wide in which text may shrink from 20 down to 12
        // points. The store closes at the end of the block, before the command needs the database.
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TextItemRow name = *store.readTextItem("MB001WB001");
        name.box.width = 200;
        name.box.hAlign = TextBox::Center;
        name.box.mode = TextBox::ShrinkToFit;
        name.box.minSize = 12;
        ASSERT_TRUE(store.updateTextItem(name));
    }
    const QString csv = home.path() + "/names.csv";
    // Worked with full-width glyphs at 96 pixels per inch: 20 points is 26.7 pixels, so three
    // characters take 80 and fit. Eight take 213 and must shrink to below 19 points. Fourteen
    // still need 224 pixels at 12 points, so that row runs over.
    testing_helpers::writeFile(csv, "name,分数\n王小明,90\n欧阳司马诸葛上官,85\n"
                                    "欧阳司马诸葛上官慕容东方令狐,77\n李四,60\n");
    const QString pdf = home.path() + "/boxed.pdf";
    const Result r =
        printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv});
    // An overflow is a warning and not a failure: the exit code stays 0 and the pages are printed.
    // In the message below, data row 3 is sheet row 4 because the headings take the first row.
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    // Said before the job, by data row and sheet row, with what does not fit; said once.
    EXPECT_TRUE(r.err.contains("第 3 条（表格第 4 行） name：超出：缩到最小字号（12 号）仍放不下"))
        << qPrintable(r.err);
    EXPECT_EQ(r.err.count("name：超出"), 1) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("第 2 条")) << qPrintable(r.err);
    EXPECT_TRUE(tool("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+4\\b")));
    // The name's size as each page prints it (the 分数 item is 20 pt throughout).
    QMap<int, double> smallest;
    // Keeps the least glyph size on each page; 1e9 stands in for a page not met before. The 分数
    // item holds the minimum at 20 or under, so a page shows less than 20 only if its name shrank.
    for (const pdf_measure::Glyph& g : pdf_measure::glyphs(pdf))
        smallest[g.page] = std::min(smallest.value(g.page, 1e9), g.size);
    ASSERT_EQ(smallest.size(), 4);
    // Pages 1 and 4 stay at full size although the pages between them shrank, which shows that the
    // size found for one row is not carried over to the next.
    EXPECT_NEAR(smallest[1], 20, 0.005);
    EXPECT_LT(smallest[2], 20);
    EXPECT_GT(smallest[2], 12);
    EXPECT_NEAR(smallest[3], 12, 0.005) << "the least size";
    EXPECT_NEAR(smallest[4], 20, 0.005);
    const QStringList pages = tool("pdftotext", {pdf, "-"}).split('\f');
    ASSERT_GE(pages.size(), 4);
    EXPECT_TRUE(pages[1].contains("欧阳司马诸葛上官"));
}

namespace {

// Adds to the inherited home and MB001 template what the calibration tests share: the ini path, a
// runner that supplies --home, and a template whose parts can be found again in a printed PDF.
class CalibrationCommandTest : public CommandLineTest {
protected:
    QString ini() const { return home.path() + "/ini/sys.ini"; }
    Result run(QStringList args) {
        // Prepending the path first and the option second gives "--home", path, then the caller's
        // arguments.
        args.prepend(home.path());
        args.prepend("--home");
        return printdesk(args);
    }
    // A template of ASCII markers (the queue's converter keeps those) and two pictures.
    void addTemplate(const QString& id, double w, double h, const QString& orientation) {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TemplateRow t = testing_helpers::templateRow(id, id, w, h);
        t.orientation = orientation;
        ASSERT_TRUE(store.insertTemplate(t));
        // Numbers are padded to three digits, so texts become WB001 to WB003 and pictures TP001
        // and TP002. Other tests rely on this order: WB001 is "ALPHA MARKER", and the first
        // picture is the one at 500, 150.
        int n = 0;
        for (const auto& [text, left, top] :
             {std::tuple{"ALPHA MARKER", 100, 120}, {"BRAVO", 600, 500}, {"CHARLIE", 380, 40}}) {
            TextItemRow item =
                testing_helpers::textRow(id, QString("%1WB%2").arg(id).arg(++n, 3, 10, QChar('0')),
                                         text, text, left, top, 20);
            item.font = "Noto Sans CJK SC";
            ASSERT_TRUE(store.insertTextItem(item));
        }
        const QByteArray png = testing_helpers::solidPng(64, 48, QColor(200, 30, 30));
        // Pictures are counted by themselves, so the numbering starts again.
        n = 0;
        for (const QRectF r : {QRectF(500, 150, 150, 100), QRectF(60, 420, 90, 60)})
            ASSERT_TRUE(store.insertPictureItem(testing_helpers::pictureRow(
                id, QString("%1TP%2").arg(id).arg(++n, 3, 10, QChar('0')), png, r)));
    }
};

} // namespace

TEST_F(CalibrationCommandTest, CalibrationIsShownSetAndRefused) {
    // A setting unrelated to calibration is put in first, so that the comparison of the saved file
    // also shows it being left alone.
    ASSERT_TRUE(testing_helpers::writeFile(ini(), "[程序配置]\nbgcolor=8421504\n"));
    // Nothing is stored for this printer yet; the command reports the neutral values, and that is
    // not an error.
    Result r = run({"calibration", "PDF"});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, "offset 0.0,0.0\nscale 100.00,100.00\n");
    // Only one half is given. The other is taken from what is stored: the scale stays at 100 here,
    // and the next command sets the scale while the offset remains 2.0,-1.5.
    r = run({"calibration", "PDF", "--offset", "2.0,-1.5"});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, "offset 2.0,-1.5\nscale 100.00,100.00\n");
    r = run({"calibration", "PDF", "--scale", "100.5,99.5"});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, "offset 2.0,-1.5\nscale 100.50,99.50\n");
    // Taken as the reference state: after the refused commands below, the file must still match it
    // byte for byte.
    const QByteArray saved = testing_helpers::readFile(ini());
    EXPECT_EQ(QString::fromUtf8(saved),
              "[程序配置]\nbgcolor=8421504\n\n[打印机校准:PDF]\noffsetX=2.0\n"
              "offsetY=-1.5\nscaleX=100.50\nscaleY=99.50\n");

    // Values that read as numbers but break a rule give 1: past a limit, as 94.99 is under 95.00,
    // or finer than the step, as 2.05 is no multiple of 0.1. Values that do not have the X,Y form
    // give 2, as unknown options do.
    const struct {
        QStringList args;
        int code;
        const char* said;
    } refused[] = {
        {{"--offset", "30.1,0"}, 1, "X方向偏移须在 -30.0 … +30.0 mm 之间"},
        {{"--offset", "0,-31"}, 1, "Y方向偏移须在"},
        {{"--offset", "2.05,0"}, 1, "X方向偏移以 0.1 mm 为单位"},
        {{"--scale", "100,94.99"}, 1, "Y方向缩放须在 95.00 … 105.00 % 之间"},
        {{"--scale", "105.5,100"}, 1, "X方向缩放须在"},
        {{"--offset", "2"}, 2, "--offset takes X,Y"},
        {{"--scale", "a,b"}, 2, "--scale takes SX,SY"},
        {{"--offset"}, 2, "--offset needs a value"},
        {{"--shift", "1,1"}, 2, "unknown option --shift"},
    };
    for (const auto& c : refused) {
        r = run(QStringList{"calibration", "PDF"} + c.args);
        EXPECT_EQ(r.code, c.code) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << qPrintable(r.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(run({"calibration"}).code, 2);
    // Must stand before the next command, which adds a section for another printer and so changes
    // the file for good reason.
    EXPECT_EQ(testing_helpers::readFile(ini()), saved);

    // Each printer on its own; a name no printer has is kept, with a word of warning.
    r = run({"calibration", "printdesk-no-such-printer", "--offset", "1,1"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.contains("本机没有名为“printdesk-no-such-printer”的打印机"))
        << qPrintable(r.err);
    EXPECT_EQ(run({"calibration", "PDF"}).out, "offset 2.0,-1.5\nscale 100.50,99.50\n");

    // A hand-edited value that does not read is refused until both parts are set anew.
    ASSERT_TRUE(testing_helpers::writeFile(ini(), "[打印机校准:PDF]\noffsetX=2,0\n"));
    // Setting the offset alone fails too, since the scale to go with it would have to come from
    // the damaged section. The calibration page and a real print refuse as well, so no job goes
    // out with a guessed value.
    for (const QStringList& args : {QStringList{"calibration", "PDF"},
                                    {"calibration", "PDF", "--offset", "1,1"},
                                    {"calibrate", "PDF"},
                                    {"print", "MB001", "--printer", "PDF"}}) {
        r = run(args);
        EXPECT_EQ(r.code, 1) << qPrintable(args.join(' '));
        // Without a queue, print stops at the missing printer before it reads the value.
        if (args[0] != "print" || testing_helpers::pdfQueueRunning()) {
            EXPECT_TRUE(r.err.contains("offsetX=2,0 不是数值")) << qPrintable(r.err);
        }
    }
    // With both halves on the command line nothing is needed from the old section, so this is the
    // way out of the damaged state.
    r = run({"calibration", "PDF", "--offset", "1,1", "--scale", "100,100"});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, "offset 1.0,1.0\nscale 100.00,100.00\n");
}

// A PDF file is the template's truth: whatever the printers' calibrations, the same bytes.
TEST_F(CalibrationCommandTest, PdfOutputIsTheSameWhateverTheCalibration) {
    // The template has texts and pictures, so a calibration that leaked into the PDF would change
    // positions and therefore bytes.
    addTemplate("PDFCHECK", 238, 170, "横向");
    const QString before = home.path() + "/before.pdf", after = home.path() + "/after.pdf";
    Result r = run({"print", "PDFCHECK", "--pdf", before});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    for (const QString& printer : {QString("PDF"), QString()})
        ASSERT_EQ(
            run({"calibration", printer, "--offset", "2.0,-1.5", "--scale", "100.5,99.5"}).code, 0);
    r = run({"print", "PDFCHECK", "--pdf", after});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const QByteArray a = testing_helpers::readFile(before), b = testing_helpers::readFile(after);
    // Without this, two files that could not be read would compare as equal.
    ASSERT_FALSE(a.isEmpty());
    // The creation time differs between two runs, so it is taken out before the byte comparison.
    EXPECT_EQ(pdf_probe::withoutCreationDate(a), pdf_probe::withoutCreationDate(b));
    // The option has no meaning for a PDF file, which is never calibrated; it is refused as bad
    // usage instead of being ignored.
    r = run({"print", "PDFCHECK", "--pdf", after, "--no-calibration"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("--no-calibration needs --printer"));
}

TEST_F(CalibrationCommandTest, CalibrateRefusesWhatItCannotPrint) {
    // At 90 by 54 mm this sheet is below the 120 by 120 mm that the calibration page needs on both
    // sides.
    addTemplate("BADGE", 90, 54, "横向");
    const struct {
        QStringList args;
        int code;
        const char* said;
    } cases[] = {
        {{"calibrate"}, 2, "usage"},
        {{"calibrate", "PDF", "--paper", "MB404"}, 1, "没有编号为“MB404”的模板"},
        {{"calibrate", "PDF", "--paper", "BADGE"},
         1,
         "纸张太小（90×54 mm），校准页至少需要 120×120 mm"},
        {{"calibrate", "printdesk-no-such-printer"}, 1, "找不到打印机“printdesk-no-such-printer”"},
    };
    // Each case ends before a job could be sent, so this test runs without the queue and has no
    // skip.
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << qPrintable(r.err);
    }
}

// The whole path a user's print takes: the values saved by the command line, read by print,
// applied by the job, through CUPS and cups-pdf. Each text's origin and each picture's box in
// the queue's PDF, calibrated, against the same template printed with --no-calibration.
TEST_F(CalibrationCommandTest, CalibratedPrintMovesThroughTheQueue) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF (scripts/cups-queue.sh start)";
    // Must hold the same numbers as the command below: the command stores them for the print, and
    // this object is used to work out where things should have landed.
    const Calibration c{2.0, -1.5, 100.5, 99.5};
    ASSERT_EQ(run({"calibration", "PDF", "--offset", "2.0,-1.5", "--scale", "100.5,99.5"}).code, 0);
    // The queue's output folder is shared, so the process id goes into the template id and thereby
    // into the job name. Outputs of another test process are then not picked up by mistake.
    const QString tag = QString::number(QCoreApplication::applicationPid());
    const struct {
        const char* orientation;
        double w, h;
    } papers[] = {{"横向", 238, 170}, {"纵向", 210, 297}};
    for (const auto& paper : papers) {
        SCOPED_TRACE(paper.orientation);
        const QString id = QString("CALQ%1%2").arg(tag).arg(paper.w);
        // A separate template for each paper, with its width in the id: for example CALQ, the
        // process id, then 238 or 210.
        addTemplate(id, paper.w, paper.h, QString::fromUtf8(paper.orientation));
        QList<pdf_probe::PagePlacements> prints[2];
        // The loop value is also the index: prints[1] is the calibrated print and prints[0] the
        // plain one.
        for (int calibrated : {1, 0}) {
            QStringList args{"print", id, "--printer", "PDF"};
            if (!calibrated)
                args << "--no-calibration";
            const Result r = run(args);
            ASSERT_EQ(r.code, 0) << qPrintable(r.err);
            // The queue works on its own after the command has returned, so the file has to be
            // waited for.
            const QStringList files = testing_helpers::waitForQueueOutputs("printdesk-" + id, 1);
            ASSERT_EQ(files.size(), 1) << "no queue output for " << qPrintable(id);
            const QString text = testing_helpers::toolOutput("pdftotext", {files[0], "-"});
            EXPECT_TRUE(text.contains("ALPHA") && text.contains("BRAVO")) << qPrintable(text);
            prints[calibrated] = pdf_probe::placements(files[0]);
            // The second print has the same job name. Were this file left in place, the next wait
            // could be satisfied by it, and the print would be compared with itself.
            QFile::remove(files[0]);
        }
        const auto& plain = prints[0];
        const auto& moved = prints[1];
        ASSERT_EQ(plain.size(), 1);
        ASSERT_EQ(moved.size(), 1);
        // Calibration moves and scales what is on the sheet; the sheet itself must keep its size.
        EXPECT_EQ(plain[0].mediaPt, moved[0].mediaPt);
        EXPECT_EQ(plain[0].rotate, 0);
        // The queue turns a landscape sheet onto portrait media.
        const QSizeF media = plain[0].mediaPt;
        // For 238 by 170 mm the media comes out taller than wide, so turned is true and positions
        // have to be turned back before they are measured. The 210 by 297 mm sheet gives false.
        const bool turned = paper.w > paper.h && media.width() < media.height();
        EXPECT_EQ(turned, paper.w > paper.h);
        ASSERT_GE(plain[0].texts.size(), 3);
        ASSERT_EQ(plain[0].images.size(), 2);
        // The queue centres the page on whole points (about 0.18 mm); that shift is in both
        // prints and meets the scale only as 0.18 mm × 0.5 %, under a thousandth of a mm.
        QString why;
        // Works out from the plain print where each text and picture should stand under the
        // calibration, and gives the largest distance in mm. An empty result means the pages could
        // not be matched, with the reason in why.
        const auto worst = pdf_probe::largestCalibrationError(plain[0], moved[0], c, turned, &why);
        ASSERT_TRUE(worst) << why.toStdString();
        EXPECT_LT(*worst, 0.05);
        // Where the items stand, against the template: picture 1 at 500, 150 canvas pixels.
        const QRectF seal = pdf_probe::sheetMm(plain[0].images[0], media, turned);
        EXPECT_NEAR(seal.left(), 500 * 25.4 / 96, 0.3);
        EXPECT_NEAR(seal.top(), 150 * 25.4 / 96, 0.3);
        std::printf("[ queue ] %s: %lld texts, 2 pictures, largest difference from the expected "
                    "position %.4f mm\n",
                    paper.orientation, qint64(plain[0].texts.size()), *worst);
    }
}

// 打印记录 keeps how each print went out: the calibration applied, whether the reference
// picture went with the pages, and the pages whose texts ran over their boxes; a print with
// none of them leaves no row in 打印记录详情表.
TEST_F(CalibrationCommandTest, TheHistoryKeepsCalibrationBackgroundAndOverflows) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF (scripts/cups-queue.sh start)";
    const QString id = QString("HIST%1").arg(QCoreApplication::applicationPid());
    addTemplate(id, 238, 170, "横向");
    const QString boxed = id + "WB001"; // "ALPHA MARKER" in a box it cannot fit
    // Stores the item's box and the template's background anew. ASSERT macros return from the
    // function they stand in without a value, which works because the lambda returns nothing. Its
    // store closes on return, before the next print.
    const auto setBox = [&](double width) {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TemplateRow t = *store.readTemplate(id);
        t.background = testing_helpers::solidPng(64, 48, QColor(230, 230, 200));
        ASSERT_TRUE(store.updateTemplate(id, t, false));
        TextItemRow item = *store.readTextItem(boxed);
        item.box.width = width;
        item.box.mode = TextBox::ShrinkToFit;
        item.box.minSize = 14;
        ASSERT_TRUE(store.updateTextItem(item));
    };
    setBox(40);
    const Calibration c{2.0, -1.5, 100.5, 99.5};
    // Saved once for the whole test. The cases with an empty calibration below therefore show that
    // it was left out on purpose, and not that none existed.
    ASSERT_EQ(run({"calibration", "PDF", "--offset", "2.0,-1.5", "--scale", "100.5,99.5"}).code, 0);
    const QString pdf = home.path() + "/history.pdf";
    // The four cases vary how the pages go out, and with it calibration, background and overflow.
    // The third writes a PDF with background: the calibration stays empty even though the printer
    // has one.
    const struct {
        QStringList args;
        double boxWidth; // 0: no box, nothing runs over
        QString calibration;
        bool background;
    } cases[] = {
        {{"--printer", "PDF", "--with-background"}, 40, calibration::describe(c), true},
        {{"--printer", "PDF", "--no-calibration"}, 40, "", false},
        {{"--pdf", pdf, "--with-background"}, 40, "", true},
        {{"--pdf", pdf}, 0, "", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args.join(' ').toStdString());
        setBox(k.boxWidth);
        // Outputs already present are noted, so that the wait below takes only a file this print
        // produced. Prints to a PDF file leave nothing in the queue and skip the wait.
        const QStringList before = testing_helpers::queueOutputs("printdesk-" + id);
        const Result r = run(QStringList{"print", id} + k.args);
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        if (k.args[0] == "--printer")
            for (const QString& f :
                 testing_helpers::waitForQueueOutputs("printdesk-" + id, 1, before))
                QFile::remove(f);
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        // A limit of 1 gives the record of the print just made. The store opened for it closes at
        // the end of the round, which the next command depends on.
        const QList<PrintRecord> newest = PrintHistory::newestFirst(store, 1);
        ASSERT_EQ(newest.size(), 1);
        EXPECT_EQ(newest[0].calibration, k.calibration);
        EXPECT_EQ(newest[0].background, k.background);
        if (k.boxWidth > 0) {
            EXPECT_TRUE(newest[0].overflows.contains("ALPHA MARKER"))
                << qPrintable(newest[0].overflows);
        } else {
            EXPECT_EQ(newest[0].overflows, QString());
        }
    }
    // As other tools read them: a row for each of the first three prints, none for the last.
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    // Reads the tables directly and not through PrintHistory, to fix the layout itself. The left
    // join keeps prints without a details row: their columns are NULL and read as empty text,
    // which gives "PDF文件|||" for the last one.
    QSqlQuery q(store.database());
    ASSERT_TRUE(q.exec("SELECT r.输出方式, d.校准, d.打印背景, d.超出提示 <> '' FROM 打印记录表 r "
                       "LEFT JOIN 打印记录详情表 d ON d.记录编号 = r.ID ORDER BY r.ID"));
    QStringList rows;
    while (q.next())
        rows << QString("%1|%2|%3|%4")
                    .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                         q.value(3).toString());
    EXPECT_EQ(rows, (QStringList{"打印机|" + calibration::describe(c) + "|1|1", "打印机||0|1",
                                 "PDF文件||1|1", "PDF文件|||"}));
}

TEST_F(CalibrationCommandTest, CalibrationSheetReachesTheQueue) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF (scripts/cups-queue.sh start)";
    ASSERT_EQ(run({"calibration", "PDF", "--offset", "2.0,-1.5", "--scale", "100.5,99.5"}).code, 0);
    // The job name holds no process id here, unlike in the tests above. The hold is therefore
    // taken before the existing outputs are noted, and it is kept in a variable until the test
    // ends.
    const auto sheet = testing_helpers::holdQueueDocument("printdesk-calibration-PDF-");
    const QStringList before = testing_helpers::queueOutputs("printdesk-calibration-PDF-");
    // MB001 lends only its paper: 238 by 170 mm, landscape. The stored calibration appears in the
    // message, so the person at the printer can see which values the page was printed with.
    const Result r = run({"calibrate", "PDF", "--paper", "MB001"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, "校准页已送往打印机“PDF”：238×170 mm，横向；偏移 X +2.0 mm，Y -1.5 mm；"
                     "缩放 X 100.50 %，Y 99.50 %\n");
    const QStringList files =
        testing_helpers::waitForQueueOutputs("printdesk-calibration-PDF-", 1, before);
    ASSERT_EQ(files.size(), 1);
    const QString info = testing_helpers::toolOutput("pdfinfo", {files[0]});
    EXPECT_TRUE(info.contains(QRegularExpression(R"(Pages:\s+1\n)"))) << qPrintable(info);
    // 170 mm is 481.9 points and 238 mm is 674.6, so the landscape sheet arrives on portrait
    // media, short side first.
    EXPECT_TRUE(info.contains(QRegularExpression(R"(Page size:\s+481(\.\d+)? x 674)")))
        << qPrintable(info);
    QFile::remove(files[0]);
}

// A script must not get pages without their codes: the rows that cannot be encoded are listed
// and nothing is printed.
TEST_F(CommandLineTest, RefusesRowsWhoseCodesCannotBeEncoded) {
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        // The code is named 条码 like the CSV column and has no content of its own, so each row
        // supplies its digits.
        ASSERT_TRUE(store.insertCodeItem(testing_helpers::codeRow(
            "MB001", "MB001TM001", "EAN13", "", QRectF(600, 400, 240, 100), 0, "条码")));
    }
    const QString csv = home.path() + "/codes.csv";
    // Twelve digits are enough, since the thirteenth of an EAN-13 is a check digit worked out from
    // them; rows 1 and 3 are therefore good. Row 2 holds a letter and row 4 has two digits.
    testing_helpers::writeFile(csv, "name,条码\nAlice,690123456789\nBob,6901A3456789\n"
                                    "Carol,690123456780\nDan,12\n");
    const QString pdf = home.path() + "/codes.pdf";
    Result r = printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("第 2 条 条码：EAN-13")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("第 4 条")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("第 3 条")) << qPrintable(r.err);
    // The rows are checked before the output is opened, so the two good rows leave no partial file
    // behind.
    EXPECT_FALSE(QFile::exists(pdf));
    // The history keeps the refusal as a print that failed at the first such row.
    const QStringList record =
        printdesk({"--home", home.path(), "history", "--last", "1"}).out.trimmed().split('\t');
    // A history line has eleven fields separated by tabs; index 9 is the number of pages and index
    // 10 the outcome. A refused print is recorded as well, with 0 pages.
    ASSERT_EQ(record.size(), 11);
    EXPECT_EQ(record[9], "0") << "no page";
    EXPECT_TRUE(
        record[10].startsWith("失败（第 2 条）：条码无法编码，未打印：第 2 条 条码：EAN-13"))
        << qPrintable(record[10]);
    EXPECT_TRUE(record[10].contains("；第 4 条 条码")) << qPrintable(record[10]);

    // The good rows alone print; a hand link gives the code another column.
    r = printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv, "--to",
                   "1"});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    r = printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv, "--link",
                   "MB001TM001=name"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("第 1 条")) << "names are no EAN-13";
}

// Running numbers count the printed pages from the start, whatever row the batch begins at;
// --advance-counter then stores the start past the last number printed.
TEST_F(CommandLineTest, RunningNumbersAndAdvancingTheCounter) {
    // Opens the database for a moment, between commands, to read the saved start. It returns a
    // value, so it has to use EXPECT_TRUE; ASSERT_TRUE works only in functions that return void.
    const auto storedStart = [this] {
        TemplateStore store;
        EXPECT_TRUE(store.open(home.dbPath()));
        return store.readCounter("MB001WB002").value_or(CounterRow()).start;
    };
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        // The counter reads as prefix "NO.", start 41, step 2, three digits and no suffix, which
        // makes the numbers NO.041, NO.043, NO.045.
        RowChange c;
        c.counters << std::make_pair(QString("MB001WB002"), std::optional<CounterRow>(CounterRow{
                                                                "MB001WB002", "NO.", 41, 2, 3, ""}));
        ASSERT_TRUE(store.applyRows(c));
    }
    const QString csv = home.path() + "/names.csv";
    testing_helpers::writeFile(csv, "name,分数\nAlice,90\nBob,85\nCarol,77\nDan,60\n");
    const QString pdf = home.path() + "/numbers.pdf";
    // Starting at row 2 prints Bob, Carol and Dan. Bob gets 041, the stored start, and not 043 as
    // he would if the number followed the row.
    Result r = printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv,
                          "--from", "2"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    QStringList pages = tool("pdftotext", {pdf, "-"}).split('\f');
    ASSERT_GE(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains("Bob") && pages[0].contains("NO.041")) << qPrintable(pages[0]);
    EXPECT_TRUE(pages[1].contains("NO.043")) << qPrintable(pages[1]);
    EXPECT_TRUE(pages[2].contains("Dan") && pages[2].contains("NO.045")) << qPrintable(pages[2]);
    EXPECT_FALSE(pages.join(' ').contains("85")) << "the numbered item's column is not printed";
    EXPECT_EQ(storedStart(), 41) << "unchanged without --advance-counter";

    // Two pages, 041 and 043, so the stored start becomes 45. The earlier print took the same
    // numbers but was run without the option and left the start at 41.
    r = printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv,
                   "--from", "3", "--advance-counter"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(storedStart(), 45);
    r = printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--advance-counter"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(tool("pdftotext", {pdf, "-"}).contains("NO.045")) << "a single print takes the start";
    EXPECT_EQ(storedStart(), 47);

    // Copies share their sheet's number; the counter moves on by the sheets.
    r = printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv, "--rows",
                   "4,2", "--copies", "2", "--advance-counter"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    pages = tool("pdftotext", {pdf, "-"}).split('\f');
    ASSERT_GE(pages.size(), 4);
    const QStringList want[] = {
        {"Dan", "NO.047"}, {"Bob", "NO.049"}, {"Dan", "NO.047"}, {"Bob", "NO.049"}};
    for (int k = 0; k < 4; ++k)
        for (const QString& w : want[k])
            EXPECT_TRUE(pages[k].contains(w)) << k << qPrintable(pages[k]);
    EXPECT_EQ(storedStart(), 51);

    // A counter near its bound, or past it in an old database, prints nothing and stays.
    const auto setStart = [this](qint64 start) {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        QSqlQuery q(store.database());
        ASSERT_TRUE(q.exec(QString("UPDATE 计数表 SET 起始 = %1").arg(start)));
    };
    // With a step of 2 the first start passes the bound at the second row. The other is the
    // largest 64-bit value, where adding the step would overflow. In both cases the run fails
    // before a PDF is written or the counter is touched.
    for (const qint64 start : {CounterRow::kMaxNumber - 1, qint64(INT64_MAX)}) {
        setStart(start);
        QFile::remove(pdf);
        r = printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv,
                       "--advance-counter"});
        EXPECT_EQ(r.code, 1) << start;
        EXPECT_TRUE(r.err.contains("计数器")) << qPrintable(r.err);
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_EQ(storedStart(), start);
    }
}

namespace {

// Drops the empty piece after the last form feed, so that the list is as long as the PDF has
// pages. Only one piece is taken off, so a last page that is itself blank still counts.
QStringList pageTexts(const QString& pdf) {
    QStringList pages = tool("pdftotext", {pdf, "-"}).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The first of `names` each page shows.
QStringList namesOn(const QString& pdf, const QStringList& names) {
    // Gives one entry a page, in page order. A page with none of the names becomes "?", so an
    // unexpected blank or wrong page shows up in the comparison instead of shortening the list.
    QStringList out;
    for (const QString& page : pageTexts(pdf)) {
        QString found = "?";
        for (const QString& n : names)
            if (page.contains(n)) {
                found = n;
                break;
            }
        out << found;
    }
    return out;
}

} // namespace

TEST_F(CommandLineTest, RowsCopiesAndSheetsWithoutHeadings) {
    const QString csv = home.path() + "/names.csv";
    // A sheet without headings: four people, the first of them in row 1.
    testing_helpers::writeFile(csv, "Alice,90\nBob,85\nCarol,77\nDave,66\n");
    const QStringList names = {"Alice", "Bob", "Carol", "Dave"};
    const QString pdf = home.path() + "/rows.pdf";
    const QStringList base = {"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv};
    // By default row 1 is taken as headings, so the column is called Alice and data row 2 is
    // Carol. With --header-row 0 columns go by position, as 第1列, and data row 2 is Bob. Rows print
    // in the order asked for: 4,1-2 gives Dave, Alice, Bob.
    const struct {
        QStringList more;
        QStringList pages;
    } cases[] = {
        // With a header row the first person names the columns and is never printed.
        {{"--link", "MB001WB001=Alice"}, {"Bob", "Carol", "Dave"}},
        {{"--header-row", "0", "--link", "MB001WB001=第1列"}, {"Alice", "Bob", "Carol", "Dave"}},
        {{"--header-row", "0", "--link", "MB001WB001=第1列", "--rows", "4,1-2", "--copies", "2"},
         {"Dave", "Alice", "Bob", "Dave", "Alice", "Bob"}},
        {{"--link", "MB001WB001=Alice", "--rows", "2", "--copies", "3"},
         {"Carol", "Carol", "Carol"}},
    };
    for (const auto& c : cases) {
        const Result r = printdesk(base + c.more);
        ASSERT_EQ(r.code, 0) << qPrintable(c.more.join(' ') + r.err);
        EXPECT_EQ(namesOn(pdf, names), c.pages) << qPrintable(c.more.join(' '));
    }
    // The base command leaves row 1 as headings, so there are three data rows and row 4 is out of
    // range; that is known only from the data and gives 1. The other refusals but the last can be
    // told from the options and give 2. As an example of wrapping, 4294967298 is 2 to the power 32
    // plus 2 and would become row 2.
    const struct {
        QStringList more;
        int code;
        const char* says;
    } refused[] = {
        {{"--rows", "4"}, 1, "第 4 条超出了数据行数（共 3 条）"},
        {{"--rows", "3-1"}, 2, "--rows"},
        {{"--rows", "1", "--from", "1"}, 2, "--rows"},
        {{"--copies", "0"}, 2, "--copies"},
        {{"--copies", "100"}, 2, "--copies"},
        {{"--header-row", "-1"}, 2, "--header-row"},
        {{"--sheet", "三班"}, 2, "--sheet 只用于工作簿"},
        // Numbers past the int range are refused, never wrapped into a smaller row.
        {{"--rows", "4294967298"}, 2, "--rows"},
        {{"--rows", "1,2147483648-2147483649"}, 2, "--rows"},
        {{"--from", "4294967298"}, 2, "--from"},
        {{"--to", "99999999999999999999"}, 2, "--to"},
        {{"--header-row", "4294967297"}, 2, "--header-row"},
        {{"--copies", "4294967297"}, 2, "--copies"},
        // Ranges past the data are refused while still ranges: 200 of 2^24 rows each.
        {{"--rows", QStringList(200, "1-16777216").join(',')}, 1, "第 4 条超出了数据行数"},
    };
    for (const auto& c : refused) {
        const Result r = printdesk(base + c.more);
        EXPECT_EQ(r.code, c.code) << qPrintable(c.more.join(' '));
        EXPECT_TRUE(r.err.contains(c.says)) << qPrintable(r.err);
    }
    // Row numbers mean nothing without a data file, so this is bad usage.
    const Result noData =
        printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--rows", "1"});
    EXPECT_EQ(noData.code, 2);
}

// --copies in whole sets (--collate, the default) or each sheet's copies together
// (--no-collate), read from the PDF's page order; the history keeps which.
TEST_F(CommandLineTest, CollateChoosesThePageOrderOfCopies) {
    const QString csv = home.path() + "/names.csv";
    testing_helpers::writeFile(csv, "Alice,90\nBob,85\nCarol,77\n");
    const QStringList names = {"Alice", "Bob", "Carol"};
    const QString pdf = home.path() + "/copies.pdf";
    // Rows 3 and 1 in that order, two copies each. The order differs from the sheet's, so the
    // expected pages show both the row order and the copy order.
    const QStringList base = {"--home",       home.path(), "print",    "MB001",
                              "--pdf",        pdf,         "--data",   csv,
                              "--header-row", "0",         "--link",   "MB001WB001=第1列",
                              "--rows",       "3,1",       "--copies", "2"};
    // Whole sets repeat Carol, Alice; sheet by sheet gives Carol, Carol, Alice, Alice. The first
    // two cases must agree, as collating is the default.
    const struct {
        QStringList more;
        QStringList pages;
        const char* copiesShown; // the history's 份数
    } cases[] = {
        {{}, {"Carol", "Alice", "Carol", "Alice"}, "2"},
        {{"--collate"}, {"Carol", "Alice", "Carol", "Alice"}, "2"},
        {{"--no-collate"}, {"Carol", "Carol", "Alice", "Alice"}, "2（不逐份）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.more.join(' ').toStdString());
        const Result r = printdesk(base + c.more);
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        EXPECT_EQ(namesOn(pdf, names), c.pages);
        // Field 7 of the newest history line is the number of copies, with a remark only if they
        // were not collated.
        const Result h = printdesk({"--home", home.path(), "history", "--last", "1"});
        EXPECT_EQ(h.out.split('\t').value(7), c.copiesShown) << qPrintable(h.out);
    }
    // The two options contradict each other; neither wins by standing last, the command is
    // refused.
    const Result both = printdesk(base + QStringList{"--collate", "--no-collate"});
    EXPECT_EQ(both.code, 2);
    EXPECT_TRUE(both.err.contains("--no-collate")) << qPrintable(both.err);
}

TEST_F(CommandLineTest, HistoryListsEveryPrintNewestFirst) {
    Result r = printdesk({"--home", home.path(), "history"});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.isEmpty()) << "no print yet";
    const QString csv = home.path() + "/names.csv";
    testing_helpers::writeFile(csv, "name\nAlice\nBob\n");
    const QString pdf = home.path() + "/h.pdf";
    // Three prints follow, each leaving one history line: a single page without data, two rows in
    // two copies, and one whose folder does not exist. The failed print is made last, so it must
    // head the list.
    ASSERT_EQ(printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf}).code, 0);
    ASSERT_EQ(printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv,
                         "--copies", "2"})
                  .code,
              0);
    EXPECT_EQ(printdesk({"--home", home.path(), "print", "MB001", "--pdf",
                         home.path() + "/no/such/dir/x.pdf", "--data", csv, "--rows", "2"})
                  .code,
              1);
    r = printdesk({"--home", home.path(), "history"});
    ASSERT_EQ(r.code, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << qPrintable(r.out);
    // Fields 1 to 3 are where the print was started, template id and template name; 4 is the data
    // file, 6 the rows, 7 the copies, 8 the target, 9 the pages and 10 the outcome.
    const QStringList failed = lines[0].split('\t');
    ASSERT_EQ(failed.size(), 11);
    EXPECT_EQ(failed.mid(1, 3), (QStringList{"命令行", "MB001", "荣誉证书"}));
    // The data file is recorded with its absolute path, whatever the current folder was.
    EXPECT_EQ(failed[4], QFileInfo(csv).absoluteFilePath());
    EXPECT_EQ(failed[6], "2");
    EXPECT_EQ(failed[9], "0");
    // The failure names row 2, the only one asked for, and not the first row of the sheet.
    EXPECT_TRUE(failed[10].startsWith("失败（第 2 条）：无法创建PDF文件"))
        << qPrintable(failed[10]);
    const QStringList batch = lines[1].split('\t');
    EXPECT_EQ(batch[6], "1-2");
    EXPECT_EQ(batch[7], "2");
    EXPECT_EQ(batch[8], "PDF文件 " + pdf);
    // Two rows in two copies make four pages.
    EXPECT_EQ(batch[9], "4");
    EXPECT_EQ(batch[10], "完成");
    EXPECT_TRUE(lines[2].split('\t')[4].isEmpty()) << "a print without data";

    r = printdesk({"--home", home.path(), "history", "--last", "1"});
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts), QStringList{lines[0]});
    EXPECT_EQ(printdesk({"--home", home.path(), "history", "--last", "0"}).code, 2);
    // The number is 2 to the power 32 plus 1; cut to 32 bits it would pass as 1, so it has to be
    // refused like the 0 before it.
    EXPECT_EQ(printdesk({"--home", home.path(), "history", "--last", "4294967297"}).code, 2);
}

TEST_F(CommandLineTest, TemplatesExportAndImportAndDamagedFilesAreRefused) {
    testing_helpers::TempHome other;
    const QString file = home.path() + "/t.pdt";
    Result r = printdesk({"--home", home.path(), "export-template", "MB001", file});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    // Aims at the file just exported. The failed export must leave that file usable, since the
    // imports below read it.
    r = printdesk({"--home", home.path(), "export-template", "MB404", file});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("MB404")) << qPrintable(r.err);

    r = printdesk({"--home", other.path(), "import-template", file});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, "MB001\n");
    // Taken: refused, with the way out named; then under a new id.
    r = printdesk({"--home", home.path(), "import-template", file});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("--as MB002")) << qPrintable(r.err);
    r = printdesk({"--home", home.path(), "import-template", file, "--as", "MB009"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(printdesk({"--home", home.path(), "list"}).out, "MB001\t荣誉证书\nMB009\t荣誉证书\n");
    // The imported template prints the same page as the original.
    const QString a = home.path() + "/a.pdf", b = home.path() + "/b.pdf";
    ASSERT_EQ(printdesk({"--home", home.path(), "print", "MB001", "--pdf", a}).code, 0);
    ASSERT_EQ(printdesk({"--home", home.path(), "print", "MB009", "--pdf", b}).code, 0);
    EXPECT_EQ(tool("pdftotext", {a, "-"}), tool("pdftotext", {b, "-"}));

    QByteArray bytes = testing_helpers::readFile(file);
    // Flips some bits of the byte in the middle. An exclusive or with a nonzero value changes the
    // byte whatever it was, so the file is certain to differ.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    testing_helpers::writeFile(home.path() + "/bad.pdt", bytes);
    testing_helpers::writeFile(home.path() + "/foreign.pdt", "PK\x03\x04 not ours");
    for (const char* name : {"/bad.pdt", "/foreign.pdt"}) {
        r = printdesk(
            {"--home", home.path(), "import-template", home.path() + name, "--as", "MB010"});
        EXPECT_EQ(r.code, 1) << name;
        EXPECT_TRUE(r.err.contains("未导入任何内容")) << qPrintable(r.err);
    }
    // The list is the same as before the two bad files, so not even an empty MB010 was left
    // behind.
    EXPECT_EQ(printdesk({"--home", home.path(), "list"}).out, "MB001\t荣誉证书\nMB009\t荣誉证书\n");
    EXPECT_EQ(printdesk({"--home", home.path(), "import-template"}).code, 2);
}

// A template's codes and running numbers go with it in a .pdt file: into another database that
// never had a code, and under another id beside the original; both print as the original does.
TEST_F(CommandLineTest, CodesAndCountersTravelInTemplateFiles) {
    CodeItemRow qr;
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        // Angle, error level and colour are set to particular values, so that a field lost on the
        // way through the file shows up as a difference.
        qr = testing_helpers::codeRow("MB001", "MB001TM001", "QR", "typed",
                                      QRectF(500, 300, 150, 150), 90, "证书码");
        qr.errorLevel = "H";
        qr.color = 0x402010;
        ASSERT_TRUE(store.insertCodeItem(qr));
        RowChange c;
        // One counter numbers a text and the other the code itself. The second gives prefix V-,
        // start 5 in three digits and suffix 号, so the code must read V-005号 and not the stored
        // content "typed".
        for (const CounterRow& counter : {CounterRow{"MB001WB002", "NO.", 41, 2, 3, ""},
                                          CounterRow{"MB001TM001", "V-", 5, 1, 3, "号"}})
            c.counters << std::make_pair(counter.itemId, std::optional<CounterRow>(counter));
        ASSERT_TRUE(store.applyRows(c));
    }
    const QString file = home.path() + "/codes.pdt";
    ASSERT_EQ(printdesk({"--home", home.path(), "export-template", "MB001", file}).code, 0);
    testing_helpers::TempHome other;
    Result r = printdesk({"--home", other.path(), "import-template", file});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    r = printdesk({"--home", home.path(), "import-template", file, "--as", "MB007"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);

    // The two places an import can end up: another database under the original id, and the same
    // database under a new one.
    const struct {
        const testing_helpers::TempHome* home;
        QString id;
    } copies[] = {{&other, "MB001"}, {&home, "MB007"}};
    for (const auto& c : copies) {
        SCOPED_TRACE(c.id.toStdString());
        {
            TemplateStore store;
            ASSERT_TRUE(store.open(c.home->dbPath()));
            const QList<CodeItemRow> codes = store.codeItems(c.id);
            ASSERT_EQ(codes.size(), 1);
            // The expected row is the original with its template id and item id changed:
            // MB001TM001 becomes MB007TM001. The row id is taken from the stored row, because the
            // database gives it out and it may differ between copies.
            CodeItemRow want = qr;
            want.templateId = c.id;
            want.id = c.id + "TM001";
            want.rowId = codes[0].rowId;
            EXPECT_EQ(std::tie(codes[0].templateId, codes[0].id, codes[0].name, codes[0].symbology,
                               codes[0].content, codes[0].errorLevel, codes[0].left, codes[0].top,
                               codes[0].width, codes[0].height, codes[0].angle, codes[0].color,
                               codes[0].showText, codes[0].visible),
                      std::tie(want.templateId, want.id, want.name, want.symbology, want.content,
                               want.errorLevel, want.left, want.top, want.width, want.height,
                               want.angle, want.color, want.showText, want.visible));
            // Counters are found by item id, so the import has to rename them together with their
            // items.
            const auto counters = store.counters(c.id);
            EXPECT_EQ(counters.value(c.id + "WB002"),
                      (CounterRow{c.id + "WB002", "NO.", 41, 2, 3, ""}));
            EXPECT_EQ(counters.value(c.id + "TM001"),
                      (CounterRow{c.id + "TM001", "V-", 5, 1, 3, "号"}));
        }
        const QString pdf = c.home->path() + "/" + c.id + ".pdf";
        // Still inside the loop but after the store's own block has closed it. Advancing lets the
        // check below see the imported counter go from 5 to 6.
        r = printdesk({"--home", c.home->path(), "print", c.id, "--pdf", pdf, "--advance-counter"});
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        EXPECT_TRUE(tool("pdftotext", {pdf, "-"}).contains("NO.041"));
        const auto decoded = code_reader::decodePdf(pdf, 1);
        ASSERT_EQ(decoded.size(), 1);
        EXPECT_EQ(decoded[0], (QList<code_reader::Decoded>{{"QRCode", "V-005号", true}}));
        TemplateStore store;
        ASSERT_TRUE(store.open(c.home->dbPath()));
        EXPECT_EQ(store.readCounter(c.id + "TM001")->start, 6) << "the imported counter moves on";
    }
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    // MB007 was advanced in this same database, so a counter shared by the two templates would
    // show 6 here.
    EXPECT_EQ(store.readCounter("MB001TM001")->start, 5) << "the original's is its own";
}

// Items far off the paper, or at no number at all, are refused when stored; one that an old
// database holds is named and never drawn, and nothing is written.
TEST_F(CommandLineTest, ItemsFarOffThePaperAreRefusedAndNeverDrawn) {
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    // The paper is 238 × 170 mm: its longer side is 899.5 canvas pixels.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Twice the longer side is about 1799 pixels, and an item starting at 1800 lies beyond it. The
    // two accepted ones stay within: -899 plus 2600 ends at 1701, and 1700 plus 50 at 1750. Huge,
    // infinite and undefined numbers are refused as well.
    const struct {
        QRectF rect;
        bool stored;
    } cases[] = {
        {{-1e308, 10, 50, 50}, false},
        {{10, 10, 1e308, 50}, false},
        {{nan, 10, 50, 50}, false},
        {{10, 10, 50, std::numeric_limits<double>::infinity()}, false},
        {{1800, 10, 50, 50}, false},
        {{-899, -899, 2600, 2600}, true},
        {{-10, 1700, 50, 50}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString id = QString("MB001TM%1").arg(++n, 3, 10, QChar('0'));
        EXPECT_EQ(store.insertCodeItem(testing_helpers::codeRow("MB001", id, "QR", "x", c.rect)),
                  c.stored)
            << c.rect.left() << ' ' << c.rect.width();
        if (!c.stored)
            EXPECT_TRUE(store.lastError().contains("超出纸张范围")) << qPrintable(store.lastError());
        // Takes the item out again, so that the next case and the commands below start without it;
        // for a refused one there is nothing to remove.
        store.deleteItem<CodeItemRow>(id);
    }
    TextItemRow moved = *store.readTextItem("MB001WB001");
    // Changing an item is held to the same limit as adding one, and a refused change leaves the
    // stored left edge at 100.
    moved.left = 1e308;
    EXPECT_FALSE(store.updateItem(moved));
    EXPECT_EQ(store.readTextItem("MB001WB001")->left, 100);

    // The preview and every page leave such an item out.
    PageBuilder builder;
    moved.box.width = 50;
    const Page page = builder.build(testing_helpers::templateRow("MB001"),
                                    {moved, *store.readTextItem("MB001WB002")}, {}, false);
    EXPECT_EQ(page.texts.size(), 1);

    // As an old database holds it.
    QSqlQuery q(store.database());
    // Plain SQL gets round the store's check, which would refuse this value.
    ASSERT_TRUE(q.exec("UPDATE 文本内容表 SET 文本左起 = -1e308 WHERE 文本编号 = 'MB001WB002'"));
    // The store has been open since the start of the test and has to be closed before the commands
    // run.
    store.close();
    const QString pdf = home.path() + "/far.pdf";
    for (const QStringList& args : {QStringList{"print", "MB001", "--pdf", pdf},
                                    QStringList{"export", "MB001", home.path() + "/far.png"}}) {
        const Result r = printdesk(QStringList{"--home", home.path()} + args);
        EXPECT_EQ(r.code, 1) << qPrintable(args.join(' '));
        EXPECT_TRUE(r.err.contains("MB001WB002") && r.err.contains("超出纸张范围"))
            << qPrintable(r.err);
    }
    // Unlike a picture that cannot be decoded, an item out of range stops the whole output:
    // neither the PDF nor the picture is written.
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_FALSE(QFile::exists(home.path() + "/far.png"));
}

// A stored picture of 0 bytes is named like every other broken picture.
TEST_F(CommandLineTest, AnEmptyPictureIsNamedToo) {
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        ASSERT_TRUE(store.insertTemplate(testing_helpers::templateRow("MB003", "空图", 100, 50)));
        // The picture has no data but a path, and the path is added to the message after the id,
        // so the user can tell which file to look for.
        PictureItemRow p =
            testing_helpers::pictureRow("MB003", "MB003TP001", {}, QRectF(10, 10, 20, 20), "印章");
        p.path = "/图片/empty.png";
        ASSERT_TRUE(store.insertPictureItem(p));
    }
    const QString pdf = home.path() + "/empty.pdf";
    for (const QStringList& args : {QStringList{"export", "MB003", home.path() + "/empty.png"},
                                    QStringList{"print", "MB003", "--pdf", pdf}}) {
        const Result r = printdesk(QStringList{"--home", home.path()} + args);
        EXPECT_EQ(r.code, 1) << qPrintable(args.join(' '));
        EXPECT_TRUE(r.err.contains(
            "图片无法显示（已损坏、格式不支持或太大），未画出：印章（MB003TP001）：/图片/empty.png"))
            << qPrintable(r.err);
    }
}

namespace {

// The sample template of a first start, added and printed from its own sheet.
TEST(SampleOnTheCommandLine, PrintsOneSheetARowWithFilledFieldsNumbersAndAReadableCode) {
    // Starts from an empty home and not from the fixture, since the sample has to get the first
    // free id, MB001.
    testing_helpers::TempHome home;
    const QString csv = home.path() + "/名单.csv";
    const QString pdf = home.path() + "/证书.pdf";
    // With --data the command writes the matching sheet to that path as well as adding the
    // template; only the new id goes to standard output.
    Result r = printdesk({"--home", home.path(), "add-sample", "--data", csv});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, "MB001\n");
    EXPECT_EQ(printdesk({"--home", home.path(), "add-sample"}).out, "MB002\n")
        << "the next free id, without a sheet";
    EXPECT_EQ(printdesk({"--home", home.path(), "list"}).out,
              "MB001\t示例：荣誉证书\nMB002\t示例：荣誉证书\n");

    r = printdesk({"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", csv});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(tool("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+10\n")));
    const QStringList pages = tool("pdftotext", {pdf, "-"}).split('\f');
    ASSERT_GE(pages.size(), 10);
    // pdftotext may break a sentence over lines and put spaces between characters, so white space
    // is removed before longer phrases are looked for.
    const auto flat = [&pages](int i) { return QString(pages[i]).remove(QRegularExpression("\\s")); };
    // The first row shows the ways a field can be filled: plain text and a date within a sentence,
    // an amount in formal Chinese numerals, a date in Chinese characters, and a running number
    // that starts at 001.
    EXPECT_TRUE(flat(0).contains("兹证明张三同志于2026年12月30日在2026年度职业技能竞赛中"))
        << qPrintable(pages[0]);
    EXPECT_TRUE(flat(0).contains("人民币壹仟元整")) << qPrintable(pages[0]);
    EXPECT_TRUE(flat(0).contains("二〇二六年十二月三十日")) << qPrintable(pages[0]);
    EXPECT_TRUE(flat(0).contains("ZS2027-001")) << qPrintable(pages[0]);
    // Ten pages with a step of one lead from 001 to 010.
    EXPECT_TRUE(flat(9).contains("ZS2027-010")) << qPrintable(pages[9]);
    EXPECT_TRUE(flat(3).contains("赵六")) << qPrintable(pages[3]);
    EXPECT_FALSE(flat(3).contains("奖金")) << "an empty amount leaves the line out";
    // An amount with an inner zero and a fraction: 10010.01 written out in words.
    EXPECT_TRUE(flat(7).contains("壹万零壹拾元零壹分")) << qPrintable(pages[7]);
    // Unfilled fields would remain visible by their opening mark.
    EXPECT_FALSE(pages[0].contains("${")) << qPrintable(pages[0]);

    // The code is drawn and not written as text, so page 1 is turned into a picture and decoded as
    // a scanner would do it. Its content joins three fields of the row with bars.
    const QList<QImage> first = code_reader::rasterise(pdf, 1, 1);
    ASSERT_EQ(first.size(), 1);
    const QList<code_reader::Decoded> codes = code_reader::decode(first[0]);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].format, "QRCode");
    EXPECT_EQ(codes[0].text, "张三|一等奖|2026-12-30");

    EXPECT_EQ(printdesk({"--home", home.path(), "add-sample", "extra"}).code, 2);
}

} // namespace
