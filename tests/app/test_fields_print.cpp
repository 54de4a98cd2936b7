/*
 * Prints templates with fields through the real command line program and checks the PDF that comes
 * out. The fixture keeps a database in a temporary home; its helpers write texts there, then
 * print() or printData() starts the program on a data file and returns its exit code and error
 * output. Pages are then read back from the PDF, either as text from pdftotext or as measured
 * words and glyphs. Stored changes must be made before the print they are meant for, as the
 * program is a separate process that reads the same home.
 */
#include "PdfMeasure.h"
#include "PdfProbe.h"
#include "RowBuilders.h"
#include "TestHelpers.h"
#include "data/DataFixtures.h"
#include "editing/TextItemFields.h"
#include "store/TemplateFile.h"
#include "store/TemplateStore.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Fields inside texts, printed through the command line into real PDFs and measured there.
namespace {

// A code of -1 stands for a run that has no normal exit code, such as a crash, so it cannot be
// mistaken for the program's own 0 or 1.
struct CliResult {
    int code = -1;
    QString err;
};

class FieldPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TemplateRow t = testing_helpers::templateRow("MB001", "荣誉证书");
        t.paperType.clear();
        ASSERT_TRUE(store.insertTemplate(t));
    }

    // A text of the template; a box of `boxWidth` canvas pixels when given.
    void addText(const QString& id, const QString& content, double top, double boxWidth = 0,
                 int mode = TextBox::AsTyped) {
        // The store lives for this call alone, so the test holds no store of its own open when
        // print() starts the program on the same database.
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TextItemRow t = testing_helpers::textRow("MB001", id, id, content, 100, top, 20);
        t.font = "Noto Sans CJK SC";
        t.box.width = boxWidth;
        t.box.hAlign = TextBox::Center;
        // The width of 0 that addText uses by default gives a text without a box. The minimum size
        // of 8 is the floor that the shrinking test checks against.
        t.box.mode = mode;
        t.box.minSize = 8;
        ASSERT_TRUE(store.insertTextItem(t));
    }

    void setContent(const QString& id, const QString& content) {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        // The item must already exist, since the result is dereferenced unchecked. Everything but
        // the content is written back as it was read.
        TextItemRow t = *store.readTextItem(id);
        t.content = content;
        ASSERT_TRUE(store.updateTextItem(t));
    }

    CliResult print(const QString& csvText, QStringList extra = {}) {
        testing_helpers::writeFile(csv, csvText.toUtf8());
        return printData(csv, extra);
    }

    CliResult printData(const QString& data, QStringList extra = {}) {
        // Removing the last output first means a run that prints nothing cannot leave an older PDF
        // to be measured, and lets a test take a missing file as proof that nothing was printed.
        QFile::remove(pdf);
        QProcess p;
        p.start(PRINTDESK_EXE,
                QStringList{"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", data} +
                    extra);
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }

    // The words of each page, left to right.
    QMap<int, QList<pdf_measure::Word>> wordsByPage() const {
        // QMap iterates in key order, so looping over the result goes through the pages by number,
        // which is also the order of the data rows.
        QMap<int, QList<pdf_measure::Word>> out;
        for (const pdf_measure::Word& w : pdf_measure::words(pdf))
            out[w.page] << w;
        return out;
    }

    QStringList pagesText() const {
        QProcess p;
        p.start("pdftotext", {pdf, "-"});
        p.waitForFinished(60000);
        // pdftotext ends a page with a form feed, so index 0 is page 1 and an empty piece follows
        // the last page. That is why the tests ask for at least the number of pages, not exactly
        // that number.
        return QString::fromUtf8(p.readAllStandardOutput()).split('\f');
    }

    testing_helpers::TempHome home;
    // Both paths are built from home, so home must stay declared above them: members are
    // initialised in order of declaration.
    QString csv = home.path() + "/rows.csv";
    QString pdf = home.path() + "/out.pdf";
};

constexpr double kMmPerPx = pdf_measure::kMmPerPx;

TEST_F(FieldPrintTest, CentredSentenceStaysCentredAndExtractsFilled) {
    const double left = 100, width = 600;
    addText("MB001WB001", "兹证明 ${姓名} 同志于${日期|yyyy年M月d日}被评为优秀学员。", 100,
            width);
    const CliResult r = print("姓名,日期\n李四,2026-12-30\n欧阳司马诸葛,2026/1/5\n");
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const auto pages = wordsByPage();
    ASSERT_EQ(pages.size(), 2);
    QList<double> widths;
    for (const auto& words : pages) {
        // The sentence comes back as several words, so its extent runs from the smallest xMin to
        // the largest xMax. The box spans 100 to 700 canvas pixels, so the middle of that extent
        // must lie at pixel 400, converted to millimetres.
        double lo = 1e9, hi = -1e9;
        for (const pdf_measure::Word& w : words) {
            lo = std::min(lo, w.xMin);
            hi = std::max(hi, w.xMax);
        }
        EXPECT_NEAR((lo + hi) / 2, (left + width / 2) * kMmPerPx, 0.5);
        widths << hi - lo;
    }
    // The second name has six characters against two. Its date is two digits shorter, but four
    // more wide characters outweigh that. A sentence placed by the unfilled text could not stay
    // centred on both pages.
    EXPECT_GT(widths[1], widths[0] + 5) << "the long name makes the sentence longer";
    const QStringList text = pagesText();
    ASSERT_GE(text.size(), 2);
    EXPECT_TRUE(text[0].contains("李四 同志于2026年12月30日被评为优秀学员")) << qPrintable(text[0]);
    EXPECT_TRUE(text[1].contains("欧阳司马诸葛 同志于2026年1月5日")) << qPrintable(text[1]);
}

TEST_F(FieldPrintTest, ShrinkToFitMeasuresTheFilledText) {
    // Filled, the text has 6 characters on the first page and 14 on the second, in the same box of
    // 260 pixels. The first must keep size 20 and the second must shrink, without reaching the
    // minimum of 8.
    addText("MB001WB001", "优秀学员${姓名}", 100, 260, TextBox::ShrinkToFit);
    const CliResult r = print("姓名\n李四\n欧阳司马诸葛上官慕容\n");
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    QMap<int, double> size;
    for (const pdf_measure::Glyph& g : pdf_measure::glyphs(pdf))
        size[g.page] = std::max(size.value(g.page), g.size);
    ASSERT_EQ(size.size(), 2);
    EXPECT_NEAR(size[1], 20, 0.005);
    EXPECT_LT(size[2], 19);
    EXPECT_GT(size[2], 8);
}

// Baselines of a page's lines, top to bottom.
QList<double> baselines(const QString& pdf, int page) {
    QList<double> out;
    // Glyphs less than 0.5 apart in height count as one line, so a line gives a single baseline
    // however many glyphs it has.
    for (const pdf_measure::Glyph& g : pdf_measure::glyphs(pdf))
        if (g.page == page &&
            std::none_of(out.begin(), out.end(), [&](double y) { return std::abs(y - g.y) < 0.5; }))
            out << g.y;
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(FieldPrintTest, EmptyFieldLinesLeaveNoGapAndEscapesPrintLiterally) {
    // The second line holds two fields and a space. For 王五 both are empty, so the line goes
    // although the space remains. In the last line the doubled dollar sign escapes the field,
    // which prints as ${姓名} itself.
    addText("MB001WB001", "${姓名}\n${地址} ${楼}\n邮编 ${邮编}\n$${姓名}", 100);
    const CliResult r = print("姓名,地址,楼,邮编\n李四,杭州,3幢,310000\n王五,,,310001\n");
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const QList<double> full = baselines(pdf, 1), gapless = baselines(pdf, 2);
    ASSERT_EQ(full.size(), 4);
    ASSERT_EQ(gapless.size(), 3) << "the empty address line is left out";
    // The three lines left must sit on the first three baselines of the full page, which shows
    // that the lines below the gap moved up.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(gapless[i], full[i], 0.05) << "line " << i;
    const QStringList text = pagesText();
    ASSERT_GE(text.size(), 2);
    EXPECT_TRUE(text[1].contains("邮编 310001")) << qPrintable(text[1]);
    EXPECT_TRUE(text[1].contains("${姓名}")) << qPrintable(text[1]);
}

TEST_F(FieldPrintTest, FilledSentencePrintsAsTheSameSentenceTyped) {
    addText("MB001WB001", "兹证明 李四 同志", 100, 600);
    addText("MB001WB002", "第三名", 200);
    ASSERT_EQ(print("姓名,名次\n李四,3\n").code, 0);
    QFile typed(pdf);
    ASSERT_TRUE(typed.open(QIODevice::ReadOnly));
    // The creation date differs between runs and is taken out, so the rest of the two files can be
    // compared byte for byte.
    const QByteArray typedBytes = pdf_probe::withoutCreationDate(typed.readAll());
    typed.close();
    setContent("MB001WB001", "兹证明 ${姓名} 同志");
    // The cell 3 written as 中文数字 is 三, giving the 第三名 that was typed before. Both runs use the
    // same data, so the contents are all that changed.
    setContent("MB001WB002", "第${名次|中文数字}名");
    ASSERT_EQ(print("姓名,名次\n李四,3\n").code, 0);
    QFile filled(pdf);
    ASSERT_TRUE(filled.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf_probe::withoutCreationDate(filled.readAll()), typedBytes);
}

TEST_F(FieldPrintTest, MissingHeadingsAndUnreadableCellsStopThePrintUnlessAllowed) {
    addText("MB001WB001", "${姓名}获${奖项}", 100);
    addText("MB001WB002", "${日期|yyyy年M月d日}", 200);
    // Two separate problems: no 奖项 column for the first text, and 待定, which is no date, in the
    // second row for the second text.
    const QString rows = "姓名,日期\n李四,2026-12-30\n王五,待定\n";
    CliResult r = print(rows);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("缺“奖项”列")) << qPrintable(r.err);
    EXPECT_EQ(r.err.count("缺“奖项”列"), 1) << "a missing heading is named once";
    EXPECT_TRUE(r.err.contains("第 2 条 MB001WB002：“日期”列的“待定”无法按“yyyy年M月d日”写出"))
        << qPrintable(r.err);
    EXPECT_FALSE(QFile::exists(pdf)) << "nothing printed";

    // The same rows go through with the option: the missing field leaves nothing after 获, and the
    // run exits with 0.
    r = print(rows, {"--allow-missing-fields"});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    const QStringList text = pagesText();
    ASSERT_GE(text.size(), 2);
    EXPECT_TRUE(text[0].contains("李四获")) << qPrintable(text[0]);
    EXPECT_TRUE(text[1].contains("待定")) << "an unreadable cell prints as it is";

    // A sheet with every heading prints quietly.
    r = print("姓名,奖项,日期\n李四,一等奖,2026-12-30\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
}

// 字段为空时不打印此项 is kept in a table of its own, travels in a template file, and leaves the
// item out of a page whose fields are all empty; without it an empty item prints its text.
TEST_F(FieldPrintTest, ItemWhoseFieldsAreAllEmptyIsLeftOutWhenItSaysSo) {
    addText("MB001WB001", "${姓名}", 100);
    addText("MB001WB002", "奖项：${奖项}${等级}", 200);
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TextItemRow t = *store.readTextItem("MB001WB002");
        ASSERT_FALSE(t.hideWhenFieldsEmpty);
        t.hideWhenFieldsEmpty = true;
        ASSERT_TRUE(store.updateTextItem(t));
        EXPECT_TRUE(store.readTextItem("MB001WB002")->hideWhenFieldsEmpty);
        EXPECT_FALSE(store.readTextItem("MB001WB001")->hideWhenFieldsEmpty);
        EXPECT_TRUE(store.textItems("MB001").last().hideWhenFieldsEmpty);

        // Out to a file and back in under another id, the flag with it.
        QString error;
        const QString file = home.path() + "/t.pdt";
        ASSERT_TRUE(TemplateFile::write(store, "MB001", file, &error)) << qPrintable(error);
        const auto contents = TemplateFile::read(file, &error);
        ASSERT_TRUE(contents) << qPrintable(error);
        // Importing as MB009 renames the items with the template, so MB001WB002 is looked up as
        // MB009WB002.
        ASSERT_TRUE(TemplateFile::import(store, *contents, "MB009", &error)) << qPrintable(error);
        EXPECT_TRUE(store.readTextItem("MB009WB002")->hideWhenFieldsEmpty);
        EXPECT_FALSE(store.readTextItem("MB009WB001")->hideWhenFieldsEmpty);
    }
    // 李四 has 奖项 but no 等级, and one filled field is enough to keep the item. 王五 has neither, so the
    // whole item goes, its typed 奖项： included.
    const CliResult r = print("姓名,奖项,等级\n李四,一等奖,\n王五,,\n");
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const QStringList text = pagesText();
    ASSERT_GE(text.size(), 2);
    EXPECT_TRUE(text[0].contains("奖项：一等奖")) << qPrintable(text[0]);
    EXPECT_TRUE(text[1].contains("王五")) << qPrintable(text[1]);
    EXPECT_FALSE(text[1].contains("奖项")) << qPrintable(text[1]);

    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TextItemRow t = *store.readTextItem("MB001WB002");
        t.hideWhenFieldsEmpty = false;
        ASSERT_TRUE(store.updateTextItem(t));
    }
    ASSERT_EQ(print("姓名,奖项,等级\n王五,,\n").code, 0);
    EXPECT_TRUE(pagesText()[0].contains("奖项：")) << "the text alone still prints";
}

// Saving the panel's edits keeps the flag the panel was filled with.
TEST(FieldPanel, KeepsTheEmptyItemFlagThroughAnEdit) {
    // Both values are tried, so a panel that ignored the row and returned a fixed default would
    // fail one of them.
    for (bool flag : {true, false}) {
        TextItemFields panel;
        TextItemRow row = testing_helpers::textRow("MB001", "MB001WB001", "奖项", "${奖项}");
        row.hideWhenFieldsEmpty = flag;
        panel.fill(row);
        EXPECT_EQ(panel.read().hideWhenFieldsEmpty, flag);
    }
}

// Date cells of a workbook whose text no date format can read (30-Dec-26, 星期二, 2月3日) print
// from the date they hold, in either date system; a text cell that looks like a date reads
// as before.
TEST_F(FieldPrintTest, WorkbookDateCellsPrintFromTheirOwnDates) {
    addText("MB001WB001", "${姓名}：${日期|yyyy年M月d日}", 100);
    addText("MB001WB002", "${日期|大写日期}", 200);
    const QStringList expected[] = {
        {"张三：2026年12月30日", "二〇二六年十二月三十日"},
        {"李四：2027年1月5日", "二〇二七年一月五日"},
        {"王五：2026年2月3日", "二〇二六年二月三日"},
        {"赵六：2025年6月7日", "二〇二五年六月七日"},
    };
    // The same four dates are stored in three ways. Day numbers in the 1904 system are 1462 lower
    // than in the 1900 system, so 30 December 2026 read in the wrong one would print as 29
    // December 2022.
    const std::pair<QString, QList<data_fixtures::Entry>> books[] = {
        {"dates.xlsx", data_fixtures::dateCellsXlsx(false)},
        {"dates1904.xlsx", data_fixtures::dateCellsXlsx(true)},
        {"dates.ods", data_fixtures::dateCellsOds()},
    };
    for (const auto& [name, entries] : books) {
        const QString path = home.path() + "/" + name;
        ASSERT_TRUE(data_fixtures::writeZip(path, entries));
        const CliResult r = printData(path);
        ASSERT_EQ(r.code, 0) << qPrintable(name) << qPrintable(r.err);
        // An empty error output shows that no date cell was reported as unreadable, as 待定 is in
        // the test with missing headings.
        EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
        const QStringList pages = pagesText();
        ASSERT_GE(pages.size(), 4) << qPrintable(name);
        for (int i = 0; i < 4; ++i)
            for (const QString& line : expected[i])
                EXPECT_TRUE(pages[i].contains(line))
                    << qPrintable(name) << " page " << i + 1 << ": " << qPrintable(pages[i]);
    }
}

} // namespace
