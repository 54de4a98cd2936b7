/*
 * Checks how SpreadsheetReader turns .xlsx cells into the text a user sees. One group of tests
 * reads workbooks produced by libxlsxwriter, each in two modes that store strings differently but
 * must read alike. The other builds the XML parts by hand through xlsxEntries and writeZip, for
 * content that library does not produce, and compares the grid with literal rows. Both follow the
 * same path: write a file into a temporary directory, read it back through the public functions,
 * and show the reader's error text if the read fails.
 */
#include "DataFixtures.h"
#include "XlsxWriterLib.h"

#include "data/SpreadsheetReader.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

using data_fixtures::xlsxEntries;

namespace {

using Rows = QList<QStringList>;

// A two-sheet workbook with the kinds of cells users import: shared (or, in constant
// memory mode, inline) strings, rich text, dates under custom and built-in formats,
// times, numbers, percentages, booleans, a string formula result and gaps.
void writeWorkbook(const QString& path, bool constantMemory) {
    // ASSERT macros return from the function they stand in, so this helper has to return void.
    // Called from SetUp, a failure here is fatal there too, and gtest then skips the test body.
    const XlsxWriterLib& x = XlsxWriterLib::get();
    ASSERT_TRUE(x.loaded);
    lxw_workbook_options options = {};
    // In constant memory mode libxlsxwriter writes a row out once a later one begins. The cells
    // below therefore go in row by row, and a cell added to an earlier row after that point would
    // be lost.
    options.constant_memory = constantMemory;
    const QByteArray file = path.toUtf8();
    lxw_workbook* wb = x.workbook_new_opt(file.constData(), &options);
    lxw_worksheet* ws = x.workbook_add_worksheet(wb, "名单");
    // The workbook owns the formats made here and frees them when it is closed, so they are not
    // released separately.
    auto numFormat = [&x, wb](const char* code) {
        lxw_format* f = x.workbook_add_format(wb);
        x.format_set_num_format(f, code);
        return f;
    };
    auto builtin = [&x, wb](uint8_t id) {
        lxw_format* f = x.workbook_add_format(wb);
        x.format_set_num_format_index(f, id);
        return f;
    };
    lxw_format* iso = numFormat("yyyy-mm-dd");
    lxw_format* chinese = numFormat("yyyy\"年\"m\"月\"d\"日\"");
    lxw_format* stamp = numFormat("yyyy/m/d h:mm:ss");
    lxw_format* clock = numFormat("hh:mm");
    // Brackets around h let the hours run past a day: the 1.5 written under this format reads as
    // 36:00:00, not 12:00:00.
    lxw_format* elapsed = numFormat("[h]:mm:ss");
    lxw_format* percent = numFormat("0.0%");
    // A built-in format is stored as a number without a format code, so the reader has to supply
    // the code itself: 14 is expected as 1999-12-31, and 10 turns 0.5 into 50.00%.
    lxw_format* builtinDate = builtin(14);
    lxw_format* builtinPercent = builtin(10);
    lxw_format* bold = x.workbook_add_format(wb);
    x.format_set_bold(bold);

    const char* head[] = {"姓名", "编号", "日期", "时间", "金额", "比例", "电话", "备注", "通过"};
    for (int c = 0; c < 9; ++c)
        x.worksheet_write_string(ws, 0, c, head[c], nullptr);

    lxw_datetime d1 = {2001, 3, 5, 0, 0, 0};
    lxw_datetime t1 = {2024, 1, 2, 8, 30, 15};
    x.worksheet_write_string(ws, 1, 0, "张三", nullptr);
    x.worksheet_write_number(ws, 1, 1, 1, nullptr);
    x.worksheet_write_datetime(ws, 1, 2, &d1, iso);
    x.worksheet_write_datetime(ws, 1, 3, &t1, stamp);
    x.worksheet_write_number(ws, 1, 4, 95.5, nullptr);
    x.worksheet_write_number(ws, 1, 5, 0.125, percent);
    // Eleven digits must come out whole, without an exponent or a decimal point, as a phone number
    // would be typed.
    x.worksheet_write_number(ws, 1, 6, 13800138000.0, nullptr);
    // The tuple's string field is a plain char pointer, hence the const_cast. The null pointer at
    // the end of runs marks where the list stops.
    lxw_rich_string_tuple red = {bold, const_cast<char*>("红色")};
    lxw_rich_string_tuple rest = {nullptr, const_cast<char*>("与黑色")};
    lxw_rich_string_tuple* runs[] = {&red, &rest, nullptr};
    x.worksheet_write_rich_string(ws, 1, 7, runs, nullptr);
    x.worksheet_write_boolean(ws, 1, 8, 1, nullptr);

    lxw_datetime d2 = {1999, 12, 31, 0, 0, 0};
    x.worksheet_write_string(ws, 2, 0, "李四", nullptr);
    x.worksheet_write_number(ws, 2, 1, 2, nullptr);
    x.worksheet_write_datetime(ws, 2, 2, &d2, builtinDate);
    x.worksheet_write_number(ws, 2, 3, 0.75, clock);
    // The sum is 0.30000000000000004 as a double and is expected as 0.3, so the text is rounded as
    // a General cell shows it, not printed at full precision.
    x.worksheet_write_number(ws, 2, 4, 0.1 + 0.2, nullptr);
    x.worksheet_write_number(ws, 2, 5, 0.5, builtinPercent);
    // libxlsxwriter does not calculate formulas, so the result is passed in beside the formula,
    // and that stored text is what the reader returns.
    x.worksheet_write_formula_str(ws, 2, 6, "=A3&\"!\"", nullptr, "李四!");
    // Column 7 is skipped in this row and must read as an empty string, so that the boolean stays
    // in column 8.
    x.worksheet_write_boolean(ws, 2, 8, 0, nullptr);

    // Row 4 stays empty; row 5 has gaps.
    lxw_datetime d3 = {2024, 2, 29, 0, 0, 0};
    x.worksheet_write_string(ws, 4, 0, "王五", nullptr);
    x.worksheet_write_datetime(ws, 4, 2, &d3, chinese);
    x.worksheet_write_number(ws, 4, 3, 1.5, elapsed);
    // One third has no end in decimal and is expected as -0.333333333, cut to nine places.
    x.worksheet_write_number(ws, 4, 4, -1.0 / 3, nullptr);

    // Rows and columns count from 0 here, so (2, 2) is C3 and (3, 1) is B4. Nothing is written in
    // rows 1 and 2 or in column A, which makes the leading gaps for a later test.
    lxw_worksheet* second = x.workbook_add_worksheet(wb, "第二页");
    x.worksheet_write_string(second, 2, 2, "C3", nullptr);
    x.worksheet_write_string(second, 3, 1, "B4", nullptr);
    // Closing writes the file and frees the workbook with its sheets and formats, so none of those
    // pointers may be used after it.
    ASSERT_EQ(x.workbook_close(wb), LXW_NO_ERROR);
}

// Runs each test below on a freshly written workbook, once per storage mode. The parameter is
// passed on as constantMemory, and since the expected values do not depend on it, a difference
// between inline and shared strings shows up as a failure in one mode only.
class XlsxWrittenTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The file name is Chinese on purpose of the path handling: writer and reader must both
        // cope with characters outside ASCII.
        m_path = m_dir.filePath(QStringLiteral("名单.xlsx"));
        writeWorkbook(m_path, GetParam());
    }
    // The directory is deleted with the fixture object, so the workbook exists just as long as the
    // test that reads it.
    QTemporaryDir m_dir;
    QString m_path;
};

TEST_P(XlsxWrittenTest, SheetNamesInWorkbookOrder) {
    QString error;
    const auto names = SpreadsheetReader::sheetNames(m_path, &error);
    ASSERT_TRUE(names) << error.toStdString();
    EXPECT_EQ(*names, (QStringList{"名单", "第二页"}));
}

TEST_P(XlsxWrittenTest, ValuesComeOutAsTheUserSeesThem) {
    QString error;
    const auto rows = SpreadsheetReader::readRows(m_path, "名单", -1, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    // readRows keeps the grid as it stands: the empty row 4 appears as nine empty strings, and
    // short rows are filled to the width of the widest one.
    const Rows expected = {
        {"姓名", "编号", "日期", "时间", "金额", "比例", "电话", "备注", "通过"},
        {"张三", "1", "2001-03-05", "2024/1/2 8:30:15", "95.5", "12.5%", "13800138000",
         "红色与黑色", "TRUE"},
        {"李四", "2", "1999-12-31", "18:00", "0.3", "50.00%", "李四!", "", "FALSE"},
        {"", "", "", "", "", "", "", "", ""},
        {"王五", "", "2024年2月29日", "36:00:00", "-0.333333333", "", "", "", ""},
    };
    EXPECT_EQ(*rows, expected);
}

TEST_P(XlsxWrittenTest, LeadingGapsAreKeptAndFirstSheetIsTheDefault) {
    QString error;
    const auto second = SpreadsheetReader::readRows(m_path, "第二页", -1, &error);
    ASSERT_TRUE(second) << error.toStdString();
    // The grid starts at A1 and not at the first used cell. C3 and B4 thus give four rows of three
    // columns, the first two of them blank.
    EXPECT_EQ(*second, (Rows{{"", "", ""}, {"", "", ""}, {"", "", "C3"}, {"", "B4", ""}}));

    // An empty sheet name selects the first sheet, and 1 makes row 1 the header. Of the four rows
    // below it, readTable drops the blank one and counts it in skippedRows, where readRows would
    // keep it.
    const auto first = SpreadsheetReader::readTable(m_path, "", 1, &error);
    ASSERT_TRUE(first) << error.toStdString();
    EXPECT_EQ(first->sheet, "名单");
    EXPECT_EQ(first->sourcePath, m_path);
    EXPECT_EQ(first->columns.size(), 9);
    ASSERT_EQ(first->rows.size(), 3); // row 4 is empty: no data row
    EXPECT_EQ(first->skippedRows, 1);
    EXPECT_EQ(first->rows[0][0], "张三");
    EXPECT_EQ(first->rows[2][0], "王五");
}

TEST_P(XlsxWrittenTest, MaxRowsStopsEarly) {
    QString error;
    const auto rows = SpreadsheetReader::readRows(m_path, "名单", 2, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    // The limit counts rows of the sheet, header included, so 2 gives the header and 张三. The rows
    // still have the full nine columns.
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ(rows->at(1).at(0), "张三");
    EXPECT_EQ(rows->at(1).size(), 9);
}

// gtest appends the returned text to the test name, which allows only letters, digits and
// underscores. With names in place of 0 and 1, a failure tells which mode broke.
INSTANTIATE_TEST_SUITE_P(Modes, XlsxWrittenTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "ConstantMemory" : "SharedStrings";
});

// Parts that libxlsxwriter never writes: the 1904 date system, ISO date cells, cells and
// rows without references, escaped characters, phonetic guides, absolute targets.
TEST(XlsxHandMadeTest, PartsFromOtherWriters) {
    QTemporaryDir dir;
    const QString path = dir.filePath("other.xlsx");
    // In the first string _x000D_ is the escape for a carriage return; together with the line feed
    // after it, it must end up as a single line break. In the second, the runs join to 東 京 with
    // the preserved space, and the phonetic text in rPh must stay out.
    const QByteArray sst =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>行一_x000D_\n行二</t></si>"
        "<si><r><t>東</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> 京</t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>トウキョウ</t></rPh></si>"
        "</sst>";
    // The s attribute of a cell counts entries of cellXfs alone. The xf in cellStyleXfs is there
    // to catch a reader that counts it too: s="1" would then land on format 0 instead of 170.
    const QByteArray styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts><numFmt numFmtId=\"14\" formatCode=\"0.00\"/>"
        "<numFmt numFmtId=\"170\" formatCode=\"[$-804]yyyy&quot;年&quot;m&quot;月&quot;\"/>"
        "</numFmts>"
        "<cellStyleXfs><xf numFmtId=\"170\"/></cellStyleXfs>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/><xf numFmtId=\"14\"/>"
        "<xf numFmtId=\"22\"/></cellXfs></styleSheet>";
    // A cell without a reference follows the one before it, so the one after B3 is C3, and the
    // first row without a number is row 1. Row 2 and D3 are gaps to be filled, and h3 checks that
    // lower-case references work. I3 has a formula but no stored value, and it does not widen the
    // grid: the rows end at H, with eight columns.
    const QByteArray cells =
        "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c s=\"1\"><v>0</v></c></row>"
        "<row r=\"3\"><c r=\"B3\" s=\"1\"><v>45000</v></c><c s=\"2\"><v>45000</v></c>"
        "<c r=\"E3\" t=\"d\"><v>2024-03-05T00:00:00</v></c>"
        "<c r=\"F3\" t=\"inlineStr\"><is><t>内联</t></is></c>"
        "<c r=\"G3\" t=\"e\"><v>#N/A</v></c><c r=\"h3\" s=\"3\"><v>45000.5</v></c>"
        "<c r=\"I3\"><f>1/0</f></c></row>";
    auto parts = xlsxEntries({{"数据", cells}}, sst, styles, "<workbookPr date1904=\"1\"/>");
    // Relationships may name their target from the package root.
    for (auto& part : parts) {
        // A leading slash makes the target count from the package root instead of from the xl
        // folder, so both forms have to lead to the same part.
        if (part.first == "xl/_rels/workbook.xml.rels")
            part.second.replace("Target=\"worksheets/", "Target=\"/xl/worksheets/");
    }
    ASSERT_TRUE(data_fixtures::writeZip(path, parts));

    QString error;
    const auto rows = SpreadsheetReader::readRows(path, "数据", -1, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    // Serial 0 is 1904-01-01 under this workbook's date system, so C1 reads 1904年1月. Under the
    // same system the 45000.5 in H3 is noon on 2027-03-16.
    const Rows expected = {
        {"行一\n行二", "東 京", "1904年1月", "", "", "", "", ""},
        {"", "", "", "", "", "", "", ""},
        // A redefined built-in id follows its own code; 45000 days after 1904-01-01.
        {"", "2027年3月", "45000.00", "", "2024-03-05", "内联", "#N/A", "2027-03-16 12:00:00"},
    };
    EXPECT_EQ(*rows, expected);
}

// What the workbook says about itself: the 1904 flag of the main namespace only (an x15
// extension element shares the name), Chinese built-in dates only under a GB2312 default
// font, and text cells under their format's text section.
TEST(XlsxHandMadeTest, WorkbookFlagsLocaleAndTextSections) {
    // The fonts element stays open at the end of this piece. Each case puts its own font in first
    // place, which makes it the default font, and styleTail adds a second font and closes the
    // element.
    const QByteArray styleHead =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts><numFmt numFmtId=\"170\" formatCode=\";;;\"/>"
        "<numFmt numFmtId=\"171\" formatCode=\"&quot;第&quot;@&quot;号&quot;\"/>"
        "<numFmt numFmtId=\"172\" formatCode=\"_ * #,##0_ ;_ * -#,##0_ ;_ * &quot;-&quot;_ ;_ @_ "
        "\"/>"
        "</numFmts><fonts count=\"2\">";
    // The second font carries charset 134 in all three cases. The western case still expects
    // 1904-01-01, so only the first font may decide the locale.
    const QByteArray styleTail =
        "<font><name val=\"Arial\"/><charset val=\"134\"/></font></fonts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"31\"/>"
        "<xf numFmtId=\"170\"/><xf numFmtId=\"171\"/><xf numFmtId=\"172\"/>"
        "</cellXfs></styleSheet>";
    const QByteArray chineseFont = "<font><name val=\"宋体\"/><charset val=\"134\"/></font>";
    const QByteArray westernFont = "<font><name val=\"Calibri\"/><family val=\"2\"/></font>";
    const QByteArray sst =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>隐藏</t></si><si><t>A12</t></si><si><t>Accounting</t></si></sst>";
    // Format 170 has an empty text section and hides its string. Format 171 wraps text as 第A12号,
    // for a formula's string result too. In format 172 each underscore reserves the width of the
    // space after it, which gives Accounting a space on either side.
    const QByteArray cells =
        "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" t=\"s\" s=\"2\"><v>0</v></c>"
        "<c r=\"C1\" t=\"s\" s=\"3\"><v>1</v></c><c r=\"D1\" t=\"s\" s=\"4\"><v>2</v></c>"
        "<c r=\"E1\" t=\"str\" s=\"3\"><f>\"B\"&amp;7</f><v>B7</v></c></row>";
    // The extension element comes after the real workbookPr and has no date1904 attribute. A
    // reader that matched the local name alone could let it clear the flag, and A1 would then read
    // as a 1900 date.
    const QByteArray extension =
        "<workbookPr date1904=\"1\"/><extLst><ext uri=\"{x}\" "
        "xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\">"
        "<x15:workbookPr chartTrackingRefBase=\"1\"/></ext></extLst>";
    // The first two cases differ only in the default font, the first and third only in the date
    // system. Without the 1904 flag serial 0 reads 1900年1月0日, the day zero that Excel shows before
    // 1 January 1900.
    const struct {
        QByteArray font;
        QByteArray workbookPr;
        QStringList row;
    } cases[] = {
        {chineseFont, extension, {"1904年1月1日", "", "第A12号", " Accounting ", "第B7号"}},
        {westernFont, extension, {"1904-01-01", "", "第A12号", " Accounting ", "第B7号"}},
        {chineseFont, "", {"1900年1月0日", "", "第A12号", " Accounting ", "第B7号"}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.filePath("flags.xlsx");
        // The cases share one path, so the previous workbook is removed before the next is
        // written.
        QFile::remove(path);
        ASSERT_TRUE(data_fixtures::writeZip(
            path, xlsxEntries({{"表", cells}}, sst, styleHead + c.font + styleTail, c.workbookPr)));
        QString error;
        const auto rows = SpreadsheetReader::readRows(path, "", -1, &error);
        ASSERT_TRUE(rows) << error.toStdString();
        EXPECT_EQ(*rows, (Rows{c.row}));
    }
}

// Cells that hold an ISO date (t="d") are shown under their number format, as Excel shows
// them (Chinese numerals under [DBNum] too); without one as yyyy-MM-dd.
TEST(XlsxHandMadeTest, IsoDateCellsUseTheirFormat) {
    const QByteArray styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts><numFmt numFmtId=\"170\" "
        "formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
        "<numFmt numFmtId=\"171\" formatCode=\"d-mmm-yy h:mm AM/PM\"/>"
        "<numFmt numFmtId=\"172\" "
        "formatCode=\"[DBNum1][$-804]yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
        "<numFmt numFmtId=\"173\" formatCode=\"[DBNum2][$-804]General&quot;元&quot;\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/><xf numFmtId=\"171\"/>"
        "<xf numFmtId=\"14\"/><xf numFmtId=\"172\"/><xf numFmtId=\"173\"/></cellXfs></styleSheet>";
    // B1 ends in Z, yet the time is shown as written, 3:30 PM, without a shift to local time. C1
    // lies before March 1900, where Excel's serials are a day off from the real calendar because
    // they count a 29 February 1900. D1 has no style and keeps its time of day, and E1 is no date,
    // so its text passes through unchanged.
    const QByteArray cells =
        "<row r=\"1\"><c r=\"A1\" t=\"d\" s=\"1\"><v>2026-12-30</v></c>"
        "<c r=\"B1\" t=\"d\" s=\"2\"><v>2024-03-05T15:30:00.000Z</v></c>"
        "<c r=\"C1\" t=\"d\" s=\"3\"><v>1900-02-28</v></c>"
        "<c r=\"D1\" t=\"d\"><v>2024-03-05T08:30:00</v></c>"
        "<c r=\"E1\" t=\"d\" s=\"1\"><v>not a date</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"d\" s=\"4\"><v>2026-12-30</v></c>"
        "<c r=\"B2\" s=\"4\"><v>46386</v></c><c r=\"C2\" s=\"5\"><v>12323</v></c></row>";
    QTemporaryDir dir;
    const QString path = dir.filePath("dates.xlsx");
    ASSERT_TRUE(data_fixtures::writeZip(path, xlsxEntries({{"表", cells}}, {}, styles)));
    QString error;
    const auto rows = SpreadsheetReader::readRows(path, "", -1, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    // B2 holds the serial 46386, the same day as the ISO date in A2, so both must give the same
    // Chinese numerals. The second row is filled to the five columns of the first.
    EXPECT_EQ(*rows, (Rows{{"2026年12月30日", "5-Mar-24 3:30 PM", "1900-02-28",
                            "2024-03-05 08:30:00", "not a date"},
                           {"二〇二六年十二月三十日", "二〇二六年十二月三十日",
                            "壹万贰仟叁佰贰拾叁元", "", ""}}));
}

// A thousand cells showing one long shared string: every public read keeps it once, the
// full-grid list too, rather than a copy per cell.
TEST(XlsxHandMadeTest, SharedStringStaysShared) {
    // A copy per cell would take 1000 times 100000 two-byte characters, about 200 MB, where
    // sharing needs 200 KB.
    const QString longText = QString(100000, u'长');
    const QByteArray sst =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>" +
        longText.toUtf8() + "</t></si></sst>";
    QByteArray cells;
    for (int row = 1; row <= 1000; ++row)
        cells += "<row r=\"" + QByteArray::number(row) + "\"><c t=\"s\"><v>0</v></c></row>";
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.xlsx");
    ASSERT_TRUE(data_fixtures::writeZip(path, xlsxEntries({{"表", cells}}, sst)));
    QString error;
    const auto rows = SpreadsheetReader::readRows(path, "", -1, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    ASSERT_EQ(rows->size(), 1000);
    EXPECT_EQ(rows->first().first(), longText);
    // Comparing the addresses rather than the text is the point: equal pointers mean that both
    // cells use one QString buffer. Reading through constData leaves the buffer shared, where a
    // non-const access could detach it.
    EXPECT_EQ(rows->last().first().constData(), rows->first().first().constData());
    const auto table = SpreadsheetReader::readTable(path, "", 1, &error);
    ASSERT_TRUE(table) << error.toStdString();
    EXPECT_EQ(table->rows.size(), 999);
    // Row 1 became the header, which leaves 999 data rows. textSize must still equal the length of
    // one string, so repeated text is counted once.
    EXPECT_EQ(table->rows.textSize(), longText.size());
}

TEST(XlsxHandMadeTest, ChartSheetsAreNotListed) {
    QTemporaryDir dir;
    const QString path = dir.filePath("chart.xlsx");
    auto parts =
        xlsxEntries({{"表一", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}, {"图表", ""}});
    for (auto& part : parts) {
        // Only the relationship type of the second sheet changes. Including the target in the
        // search text keeps the first sheet a worksheet, and the workbook part stays as it was, so
        // the type is what must keep 图表 off the list.
        if (part.first == "xl/_rels/workbook.xml.rels")
            part.second.replace("/worksheet\" Target=\"worksheets/sheet2",
                                "/chartsheet\" Target=\"worksheets/sheet2");
    }
    ASSERT_TRUE(data_fixtures::writeZip(path, parts));
    QString error;
    const auto names = SpreadsheetReader::sheetNames(path, &error);
    ASSERT_TRUE(names) << error.toStdString();
    EXPECT_EQ(*names, QStringList{"表一"});
}

// Workbooks with many styles have a styles part far larger than one read buffer (16 KiB);
// reading one must go on past the buffer, and leave stderr clean.
TEST(XlsxWrittenManyStylesTest, LargeStylesPartIsRead) {
    const XlsxWriterLib& x = XlsxWriterLib::get();
    ASSERT_TRUE(x.loaded);
    QTemporaryDir dir;
    const QString path = dir.filePath("styles.xlsx");
    const QByteArray file = path.toUtf8();
    lxw_workbook_options options = {};
    lxw_workbook* wb = x.workbook_new_opt(file.constData(), &options);
    lxw_worksheet* ws = x.workbook_add_worksheet(wb, "表");
    constexpr int kFormats = 600;
    // The number in the quoted text makes the 600 format codes different from one another, so they
    // cannot be merged into one entry and the styles part grows with each.
    for (int i = 0; i < kFormats; ++i) {
        lxw_format* f = x.workbook_add_format(wb);
        const QByteArray code = "0.00\\ \"第" + QByteArray::number(i) + "号\"";
        x.format_set_num_format(f, code.constData());
        x.worksheet_write_number(ws, i, 0, 1.5, f);
    }
    ASSERT_EQ(x.workbook_close(wb), LXW_NO_ERROR);
    {
        // Confirms that the styles part really exceeds 64 KiB unpacked, without which the test
        // would prove nothing about reading past a buffer. The braces close the archive before the
        // reader opens the same file.
        QuaZip zip(path);
        ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
        ASSERT_TRUE(zip.setCurrentFile("xl/styles.xml"));
        QuaZipFile styles(&zip);
        ASSERT_TRUE(styles.open(QIODevice::ReadOnly));
        ASSERT_GT(styles.usize(), 4 * 16384);
    }

    // A Qt message handler is a plain function pointer, so the lambda cannot capture and the list
    // has to be static. It outlives the test and is cleared first in case the test runs again in
    // the same process.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    QString error;
    const auto rows = SpreadsheetReader::readRows(path, "", -1, &error);
    // The earlier handler goes back before the assertions, since a failing ASSERT returns at once
    // and would leave the collecting handler in place for later tests.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(rows) << error.toStdString();
    ASSERT_EQ(rows->size(), kFormats);
    EXPECT_EQ(rows->first().first(), "1.50 第0号");
    EXPECT_EQ(rows->last().first(), "1.50 第599号");
    EXPECT_EQ(warnings, QStringList());
}

} // namespace
