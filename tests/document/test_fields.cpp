/*
 * Checks the two layers that turn table cells into printed text. fields::format() writes one cell
 * by a format, or by several joined with |, and returns nothing when the cell cannot be read that
 * way. fields::fill() puts cells into a text through a lookup by column name, formats them, drops
 * lines left blank by empty fields and collects problems instead of failing. An optional second
 * lookup gives a cell's own date, which date formats prefer to the shown text.
 */
#include "document/Fields.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char* cell;
    const char* format;
    const char* expected; // nullptr: the cell cannot be written so
};

// GoogleTest finds this by the parameter's type and names a failing case by its cell and format
// rather than by raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.cell << " | " << c.format;
}

class FieldFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(FieldFormats, writeTheCellAsCertificatesNeedIt) {
    const FormatCase& c = GetParam();
    const auto got = fields::format(QString::fromUtf8(c.cell), QString::fromUtf8(c.format));
    if (!c.expected) {
        // Prints what was written in spite of the expected refusal.
        EXPECT_FALSE(got.has_value()) << got.value_or(QString()).toStdString();
        return;
    }
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->toStdString(), std::string(c.expected));
}

// Several rows mark a boundary. 2.675 must give 2.68, though the nearest double lies just below it
// and would round to 2.67. 999.995 carries into a new digit group, and -0.001 loses its sign once
// it rounds to zero. Amounts in capitals are not rounded: 1.005 is refused for its third decimal,
// while 1.500 passes because only a zero is dropped. The largest amount written is
// 9999999999999.99; 10000000000000 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldFormats,
    testing::Values(
        // Dates from every form a sheet shows them in.
        FormatCase{"2026-12-30", "yyyy年M月d日", "2026年12月30日"},
        FormatCase{"2026/1/5", "yyyy-MM-dd", "2026-01-05"},
        FormatCase{"2026.12.30", "yyyy.M.d", "2026.12.30"},
        FormatCase{"2026年2月3日", "yy/MM/dd", "26/02/03"},
        FormatCase{"2026-12-30 00:00:00", "yyyy年M月d日", "2026年12月30日"},
        FormatCase{"2026-12-30", "大写日期", "二〇二六年十二月三十日"},
        FormatCase{"2020-01-01", "大写日期", "二〇二〇年一月一日"},
        FormatCase{"2026-10-21", "大写日期", "二〇二六年十月二十一日"},
        FormatCase{"待定", "yyyy年M月d日", nullptr},
        FormatCase{"2026-02-30", "yyyy-MM-dd", nullptr},
        FormatCase{"待定", "大写日期", nullptr},
        // Number patterns; rounding is half away from zero on the decimal digits.
        FormatCase{"7", "0000", "0007"},
        FormatCase{"12345", "0000", "12345"},
        FormatCase{"1234567.891", "#,##0.00", "1,234,567.89"},
        FormatCase{"2.675", "#,##0.00", "2.68"},
        FormatCase{"-2.675", "#,##0.00", "-2.68"},
        FormatCase{"0.005", "#,##0.00", "0.01"},
        FormatCase{"0.004", "#,##0.00", "0.00"},
        FormatCase{"999.995", "#,##0.00", "1,000.00"},
        FormatCase{"0", "#,##0.00", "0.00"},
        FormatCase{"-0.001", "#,##0.00", "0.00"},
        FormatCase{"3.25", "0.0", "3.3"},
        FormatCase{"12,345.6", "0.0", "12345.6"},
        FormatCase{"¥12.5", "#,##0.00元", "12.50元"},
        FormatCase{"abc", "0000", nullptr},
        // Amounts in capitals as banks take them.
        FormatCase{"12345.60", "大写金额", "壹万贰仟叁佰肆拾伍元陆角"},
        FormatCase{"1005", "大写金额", "壹仟零伍元整"},
        FormatCase{"100000", "大写金额", "壹拾万元整"},
        FormatCase{"0.05", "大写金额", "伍分"},
        FormatCase{"0", "大写金额", "零元整"},
        FormatCase{"0.5", "大写金额", "伍角"},
        FormatCase{"10", "大写金额", "壹拾元整"},
        FormatCase{"100000000", "大写金额", "壹亿元整"},
        FormatCase{"10010.01", "大写金额", "壹万零壹拾元零壹分"},
        FormatCase{"-350.5", "大写金额", "负叁佰伍拾元伍角"},
        FormatCase{"1000000000000", "大写金额", "壹万亿元整"},
        FormatCase{"100000001", "大写金额", "壹亿零壹元整"},
        FormatCase{"9999999999999.99", "大写金额",
                   "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        FormatCase{"10000000000000", "大写金额", nullptr},
        FormatCase{"1.005", "大写金额", nullptr},
        FormatCase{"1.500", "大写金额", "壹元伍角"},
        FormatCase{"待定", "大写金额", nullptr},
        // Chinese numerals for ranks.
        FormatCase{"123", "中文数字", "一百二十三"},
        FormatCase{"0", "中文数字", "零"},
        FormatCase{"10", "中文数字", "十"},
        FormatCase{"15", "中文数字", "十五"},
        FormatCase{"105", "中文数字", "一百零五"},
        FormatCase{"110", "中文数字", "一百一十"},
        FormatCase{"100000", "中文数字", "十万"},
        FormatCase{"100000000", "中文数字", "一亿"},
        FormatCase{"10010", "中文数字", "一万零一十"},
        FormatCase{"0.5", "中文数字", "零点五"},
        FormatCase{"-3", "中文数字", "负三"},
        // Letters and spaces; formats follow one another.
        FormatCase{"Zhang San", "大写", "ZHANG SAN"},
        FormatCase{"ZHANG 张三", "小写", "zhang 张三"},
        FormatCase{"  张三　", "去空格", "张三"},
        FormatCase{" li ", "去空格|大写", "LI"},
        // An empty cell stays empty under any format; an unknown format reads nothing.
        FormatCase{"", "大写金额", ""},
        FormatCase{"张三", "宋体", nullptr}));

// Keeps a missing column (nullopt) apart from an empty cell (an empty string): fill() reports the
// first as a problem and accepts the second silently.
std::optional<QString> fromRow(const QHash<QString, QString>& row, const QString& column) {
    const auto it = row.constFind(column);
    return it == row.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

struct FillCase {
    const char* text;
    const char* expected;
    // True when the text has fields and all of them came out empty, even if fixed text remains:
    // ${市}号 gives 号 and still counts.
    bool allEmpty;
};

TEST(FieldFill, fillsFieldsInPlaceAndLeavesNoGapForEmptyLines) {
    // 市 and 空 are empty and 区 holds one space. A line made of 市 and 区 is therefore blank though
    // not zero characters long, and must go all the same.
    const QHash<QString, QString> row{{"姓名", "张三"},   {"日期", "2026-12-30"},
                                      {"省", "浙江省"},   {"市", ""},
                                      {"区", " "},        {"名次", "3"},
                                      {"空", ""}};
    const auto lookup = [&](const QString& c) { return fromRow(row, c); };
    const FillCase cases[] = {
        {"兹证明 ${姓名} 同志于${日期|yyyy年M月d日}被评为优秀学员。",
         "兹证明 张三 同志于2026年12月30日被评为优秀学员。", false},
        {"第${名次|中文数字}名", "第三名", false},
        // Any number of fields, fixed text between them, and the escape.
        {"${姓名}${姓名}", "张三张三", false},
        {"$${姓名} = ${姓名}", "${姓名} = 张三", false},
        {"$${", "${", false},
        {"${姓名", "${姓名", false},
        {"${}", "${}", false},
        // A line of empty fields and spaces goes; one with other text stays.
        {"${姓名}\n${市} ${区}\n${省}", "张三\n浙江省", false},
        {"${姓名}\n市：${市}\n${省}", "张三\n市：\n浙江省", false},
        {"${市}\n${空}", "", true},
        {"${市}号", "号", true},
    };
    for (const FillCase& c : cases) {
        const fields::Filled f = fields::fill(QString::fromUtf8(c.text), lookup);
        EXPECT_EQ(f.text.toStdString(), std::string(c.expected)) << c.text;
        EXPECT_EQ(f.allEmpty, c.allEmpty) << c.text;
        // An unclosed ${姓名 and an empty ${} are plain text, not faulty fields, so they raise no
        // problem either.
        EXPECT_TRUE(f.problems.isEmpty()) << c.text;
    }
}

TEST(FieldFill, textWithoutFieldsIsUntouched) {
    // The blank line and the outer spaces must survive: only lines that hold fields are dropped
    // when blank.
    const QString text = QStringLiteral("  没有字段 $ {x} }\n\n末行 ");
    // This lookup answers x for every column, so a field wrongly recognised in the text would show
    // up as a change.
    const fields::Filled f = fields::fill(text, [](const QString&) { return QString("x"); });
    EXPECT_EQ(f.text, text);
    EXPECT_FALSE(f.anyField);
    // A text without fields does not count as empty.
    EXPECT_FALSE(f.allEmpty);
}

TEST(FieldFill, missingHeadingsAndUnreadableCellsAreReported) {
    const QHash<QString, QString> row{{"日期", "待定"}};
    // 奖项 is not in the row and prints as nothing. 日期 exists but 待定 is no date, so the cell is
    // written as it stands instead of leaving a hole.
    const fields::Filled f =
        fields::fill(QStringLiteral("${奖项}：${日期|yyyy年M月d日}，${奖项}"),
                     [&](const QString& c) { return fromRow(row, c); });
    EXPECT_EQ(f.text, QStringLiteral("：待定，"));
    // 奖项 occurs twice in the text but is reported once.
    EXPECT_EQ(fields::problemLines(f.problems),
              QStringList({QStringLiteral("缺“奖项”列"),
                           QStringLiteral("“日期”列的“待定”无法按“yyyy年M月d日”写出")}));
    // Columns come in order of first use without repeats, and the escaped $${x} names none.
    EXPECT_EQ(fields::columnsOf(QStringLiteral("${奖项}${日期|大写日期}$${x}${奖项}")),
              QStringList({QStringLiteral("奖项"), QStringLiteral("日期")}));
}

// A workbook's date cell shows what its number format makes of it (30-Dec-26, 星期三, 12月30日):
// the date formats read its own date before that text, and text of a cell without one as
// before. The value stands for the cell only while no step has changed its text.
TEST(FieldFormats, dateFormatsReadTheCellsOwnDateFirst) {
    const QDate date(2026, 12, 30);
    // 大写 turns 30-Dec-26 into 30-DEC-26, so the date no longer stands for the cell and the format
    // after it is refused. 去空格 finds nothing to strip in 12月30日, the text stays the same and the
    // date still applies.
    const struct {
        const char* cell;
        const char* format;
        std::optional<QDate> date;
        const char* expected; // nullptr: not formattable
    } cases[] = {
        {"30-Dec-26", "yyyy年M月d日", date, "2026年12月30日"},
        {"星期三", "大写日期", date, "二〇二六年十二月三十日"},
        {"12月30日", "yyyy-MM-dd", date, "2026-12-30"},
        {"12月30日", "yyyy-MM-dd", std::nullopt, nullptr},
        {"2026-12-30", "yyyy.M.d", std::nullopt, "2026.12.30"},
        // The value wins over a text that reads as another date.
        {"2020-01-01", "yyyy.M.d", date, "2026.12.30"},
        {" 12月30日 ", "去空格|yy/MM/dd", std::nullopt, nullptr},
        {"12月30日", "去空格|yy/MM/dd", date, "26/12/30"},
        {"30-Dec-26", "大写|yyyy年M月d日", date, nullptr},
        // Formats that are not dates keep reading the text.
        {"星期三", "大写金额", date, nullptr},
    };
    for (const auto& c : cases) {
        const auto got =
            fields::format(QString::fromUtf8(c.cell), QString::fromUtf8(c.format), c.date);
        // A wrongly refused cell is compared as "-", so the loop can go on to the remaining cases
        // without reading an empty optional.
        if (!c.expected)
            EXPECT_FALSE(got.has_value()) << c.cell << " | " << c.format;
        else
            EXPECT_EQ(got.value_or("-").toStdString(), std::string(c.expected))
                << c.cell << " | " << c.format;
    }

    const QHash<QString, QString> row{{"日期", "星期三"}, {"签发", "星期四"}};
    // The third argument gives a date for 日期 alone. 签发 has only its text 星期四, which is no date, so
    // it is printed unchanged and reported.
    const fields::Filled f = fields::fill(
        QStringLiteral("${日期|yyyy年M月d日}，${签发|大写日期}"),
        [&](const QString& c) { return fromRow(row, c); },
        [&](const QString& c) { return c == u"日期" ? std::optional<QDate>(date) : std::nullopt; });
    EXPECT_EQ(f.text, QStringLiteral("2026年12月30日，星期四"));
    EXPECT_EQ(fields::problemLines(f.problems),
              QStringList({QStringLiteral("“签发”列的“星期四”无法按“大写日期”写出")}));
}

} // namespace
