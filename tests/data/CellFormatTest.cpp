#include "DataFixtures.h"

#include "data/CellFormat.h"

#include <gtest/gtest.h>

using namespace cellformat;

namespace {

TEST(CellFormatTest, FormatCodes) {
    const struct {
        const char* code;
        Kind kind;
        int decimals;
    } cases[] = {
        {"yyyy-mm-dd", Kind::Date, 0},
        {"[$-804]yyyy\"年\"m\"月\"d\"日\"", Kind::Date, 0},
        {"mmm", Kind::Date, 0},
        {"yyyy/m/d h:mm", Kind::DateTime, 0},
        {"h:mm AM/PM", Kind::Time, 0},
        {"mm:ss", Kind::Time, 0},
        {"[h]:mm:ss", Kind::Duration, 0},
        {"0.00%", Kind::Percent, 2},
        {"0%", Kind::Percent, 0},
        {"General", Kind::General, 0},
        {"0.00E+00", Kind::General, 0},
        {"#,##0.00_);[Red](#,##0.00)", Kind::General, 0},
        // Letters in quotes, escaped or in brackets are not date parts.
        {"0 \"days\"", Kind::General, 0},
        {"0.0\\d", Kind::General, 0},
        {"[Red]0.0;[Blue]-0.0", Kind::General, 0},
        {"@", Kind::General, 0},
    };
    for (const auto& c : cases) {
        const Style style = classifyFormatCode(QString::fromUtf8(c.code));
        EXPECT_EQ(style.kind, c.kind) << c.code;
        EXPECT_EQ(style.decimals, c.decimals) << c.code;
    }
}

TEST(CellFormatTest, Numbers) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1, "1"},
        {-7, "-7"},
        {-0.0, "0"},
        {13800138000.0, "13800138000"},
        {123456789012345.0, "123456789012345"},
        {0.1 + 0.2, "0.3"},
        {2.5, "2.5"},
        {1.0 / 3, "0.333333333333333"},
        {1e20, "1e+20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberText(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(CellFormatTest, SerialDatesAndTimes) {
    const Style date{Kind::Date}, dateTime{Kind::DateTime}, time{Kind::Time};
    const struct {
        double value;
        Style style;
        bool date1904;
        const char* text;
    } cases[] = {
        {1, date, false, "1900-01-01"},
        // The 1900 system counts a 29 February 1900; days after it are one lower.
        {59, date, false, "1900-02-28"},
        {60, date, false, "1900-02-29"},
        {61, date, false, "1900-03-01"},
        {45000, date, false, "2023-03-15"},
        {45000, date, true, "2027-03-16"},
        {0, date, true, "1904-01-01"},
        {45000.75, date, false, "2023-03-15"},
        // Rounded to the second before the day is taken.
        {45000.999999999, dateTime, false, "2023-03-16 00:00:00"},
        {45000.5, dateTime, false, "2023-03-15 12:00:00"},
        {0.75, time, false, "18:00:00"},
        {1.5, Style{Kind::Duration}, false, "36:00:00"},
        {-1, date, false, "-1"},
        {0.125, Style{Kind::Percent, 0}, false, "13%"},
        {-0.00001, Style{Kind::Percent, 1}, false, "0.0%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(styledText(c.value, c.style, c.date1904), QString::fromLatin1(c.text)) << c.value;
}

TEST(CellFormatTest, IsoDates) {
    EXPECT_EQ(isoDateText(u"2024-03-05"), "2024-03-05");
    EXPECT_EQ(isoDateText(u"2024-03-05T00:00:00"), "2024-03-05");
    EXPECT_EQ(isoDateText(u"2024-03-05T08:30:00.000Z"), "2024-03-05 08:30:00");
    EXPECT_EQ(isoDateText(u"3/5/2024"), "");
}

} // namespace
