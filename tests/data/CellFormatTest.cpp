#include "DataFixtures.h"

#include "data/CellFormat.h"

#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>
#include <numeric>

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

// General, as a cell 11 characters wide shows it (the sign not counted); whole numbers of
// up to 15 digits are kept whole.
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
        {1.0 / 3, "0.333333333"},
        {-1.0 / 3, "-0.333333333"},
        {260.0 / 3, "86.66666667"},
        {0.0001234567891, "0.000123457"},
        {0.99999999999, "1"},
        {12345678901.5, "12345678902"},
        {123456789012.5, "1.23457E+11"},
        {0.00001, "0.00001"},
        {-0.00001, "-0.00001"},
        {1.5e-7, "0.00000015"},
        {0.000000001, "0.000000001"},
        {1e-10, "1E-10"},
        {0.0000123456789, "1.23457E-05"},
        {9.999999e-5, "1E-04"},
        {1e20, "1E+20"},
        {1e21, "1E+21"},
        {1.5e21, "1.5E+21"},
        {1.234567e150, "1.2346E+150"},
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

// What a spreadsheet program shows for a number under a format code (checked against
// LibreOffice where its en-US reading of the code is the same).
TEST(CellFormatTest, FormatCodeText) {
    const struct {
        double value;
        const char* code;
        const char* text;
    } cases[] = {
        {1.0 / 3, "0.00", "0.33"},
        // Rounded on the 15 digits the spreadsheet keeps, not on the binary 2.67499999...
        {2.675, "0.00", "2.68"},
        {-2.675, "0.00", "-2.68"},
        {89.6, "0", "90"},
        {0.5, "0", "1"},
        {-0.001, "0.00", "0.00"},
        {1234.5, "#,##0.00", "1,234.50"},
        {1234567, "#,##0", "1,234,567"},
        {999.999, "#,##0.00", "1,000.00"},
        {1234567, "#,##0,", "1,235"},
        {1234567, "0.0,,\\M", "1.2M"},
        {0.5, "#.##", ".5"},
        {1, "#.##", "1"},
        {7, "00#", "007"},
        {13800138000.0, "000-0000-0000", "138-0013-8000"},
        {3, "\"第\"0\"名\"", "第3名"},
        {5, "0.0\\d", "5.0d"},
        {2.5, "[$¥-804]#,##0.00", "¥2.50"},
        {0.125, "0.0%", "12.5%"},
        {12345, "0.0E+00", "1.2E+04"},
        {0.000123, "0.00E+00", "1.23E-04"},
        {9.96, "0.0E+00", "1.0E+01"},
        {12345, "##0.0E+0", "12.3E+3"},
        {1e21, "General", "1E+21"},
        {5, "@", "5"},
        {5, "0.00;[Red]-0.00;\"零\"", "5.00"},
        {-5, "0.00;[Red]-0.00;\"零\"", "-5.00"},
        {0, "0.00;[Red]-0.00;\"零\"", "零"},
        {-5, "0.00;0.00", "5.00"},
        {12, "[>=10]\"big\"0;[<0]\"neg\"0;\"small\"0", "big12"},
        {-3, "[>=10]\"big\"0;[<0]\"neg\"0;\"small\"0", "neg3"},
        {3, "[>=10]\"big\"0;[<0]\"neg\"0;\"small\"0", "small3"},
        // Padding is one space; a fill repeats across the cell and takes no room in text.
        {1234.5, "#,##0.00_);[Red](#,##0.00)", "1,234.50 "},
        {-1234.5, "#,##0.00_);[Red](#,##0.00)", "(1,234.50)"},
        {1234.5, "* #,##0", "1,235"},
        {1234, "_ * #,##0_ ;_ * -#,##0_ ;_ * \"-\"_ ;_ @_ ", " 1,234 "},
        {-1234, "_ * #,##0_ ;_ * -#,##0_ ;_ * \"-\"_ ;_ @_ ", " -1,234 "},
        {0, "_ * #,##0_ ;_ * -#,##0_ ;_ * \"-\"_ ;_ @_ ", " - "},
        // A text section as the last of two keeps the one number section for negatives.
        {-5, "0.00;@", "-5.00"},
        {-5, "0.00;-0.00;@", "-5.00"},
        // A condition that is not for negatives only keeps the sign.
        {-12346, "[<=9999999]###-####;(###) ###-####", "-1-2346"},
        {5551234, "[<=9999999]###-####;(###) ###-####", "555-1234"},
        {13800138000.0, "[<=9999999]###-####;(###) ###-####", "(1380) 013-8000"},
        {-3, "[<=-1]0;0", "3"},
        {1.5, "# ?/?", "1 1/2"},
        {-3.14159, "# ?\?/?\?", "-3 14/99"},
        {0.75, "?/4", "3/4"},
        // Fixed denominators with zeros in them.
        {-1.05, "# ?\?/100", "-1 5/100"},
        {-1.3, "# ?/10", "-1 3/10"},
        {0.25, "?/100", "25/100"},
        {3.14159265358979, "# \?\?\?\?/\?\?\?\?", "3 16/113"},
        {0.333333333333, "# \?\?\?\?/\?\?\?\?", "1/3"},
        {2, "# ?/?", "2"},
        {1.5, "?/?", "3/2"},
        {45356, "[$-804]yyyy\"年\"m\"月\"d\"日\"", "2024年3月5日"},
        {45356, "yyyy/m/d", "2024/3/5"},
        {45356, "yy-mm-dd", "24-03-05"},
        {45356, "d-mmm-yy", "5-Mar-24"},
        {45356, "mmm mmmm mmmmm", "Mar March M"},
        {45356, "ddd dddd", "Tue Tuesday"},
        {45356, "aaaa", "星期二"},
        {45356, "aaa", "二"},
        // The system's long date and time: the zh-CN forms, whatever follows the tag.
        {45356, "[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", "2024年3月5日"},
        {45356.336805555555, "[$-F400]h:mm:ss\\ AM/PM", "8:05:00"},
        {45356, "[$-x-sysdate]dddd, mmmm dd, yyyy", "2024年3月5日"},
        {0.5, "h:mm", "12:00"},
        {45356.75, "h:mm AM/PM", "6:00 PM"},
        {45356.25, "hh:mm am/pm", "06:00 am"},
        {45356.75, "上午/下午h\"时\"mm\"分\"", "下午6时00分"},
        {45356.99999, "yyyy-mm-dd hh:mm:ss", "2024-03-05 23:59:59"},
        {45356.123456, "hh:mm:ss.000", "02:57:46.598"},
        {1.5, "[h]:mm:ss", "36:00:00"},
        {1.5, "[mm]:ss", "2160:00"},
        {-1, "yyyy-mm-dd", "-1"},
    };
    for (const auto& c : cases) {
        const QString code = QString::fromUtf8(c.code);
        EXPECT_EQ(formatCodeText(c.value, code, false), QString::fromUtf8(c.text))
            << c.value << " " << c.code;
    }
}

// Codes cut short or numbers out of a code's range: shown, never a crash or a made-up
// number.
TEST(CellFormatTest, CodesAndNumbersAtTheEdges) {
    const struct {
        double value;
        const char* code;
        const char* text;
    } cases[] = {
        {5, "0\\", "5"},          {5, "0_", "5"},
        {5, "0*", "5"},           {-5, "0;0\\", "5"},
        {5, "\\", "5"},           {1e21, "# ?/?", "1E+21"},
        {-1e21, "?/?", "-1E+21"}, {1e300, "# ?/?", "1E+300"},
    };
    for (const auto& c : cases) {
        const QString code = QString::fromUtf8(c.code);
        EXPECT_EQ(formatCodeText(c.value, code, false), QString::fromUtf8(c.text))
            << c.value << " " << c.code;
    }
}

// The zh-CN meanings of the built-in ids that depend on the edition; 14 and 22 (the
// system's short date) keep the one form.
TEST(CellFormatTest, BuiltinFormats) {
    const struct {
        int id;
        double value;
        const char* text;
    } cases[] = {
        {0, 89.6, "89.6"},
        {1, 89.6, "90"},
        {4, 1234.5, "1,234.50"},
        {10, 0.5, "50.00%"},
        {11, 12345, "1.23E+04"},
        {14, 45356, "2024-03-05"},
        {22, 45356.5, "2024-03-05 12:00:00"},
        {20, 45356.5, "12:00"},
        {27, 45356, "2024年3月"},
        {28, 45356, "3月5日"},
        {31, 45356, "2024年3月5日"},
        {32, 45356.5, "12时00分"},
        {33, 45356.5123, "12时17分43秒"},
        {34, 45356.3, "上午7时12分"},
        {35, 45356.7, "下午4时48分00秒"},
        {46, 1.5, "36:00:00"},
        {49, 5, "5"},
        {57, 45356, "2024年3月"},
        {58, 45356, "3月5日"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(styledText(c.value, builtinStyle(c.id, true), false), QString::fromUtf8(c.text))
            << c.id;
}

// Elsewhere the edition's dates are the system's short date; the others mean the same.
TEST(CellFormatTest, BuiltinFormatsOutsideChineseWorkbooks) {
    const struct {
        int id;
        double value;
        const char* text;
    } cases[] = {
        {27, 45356, "2024-03-05"}, {31, 45356, "2024-03-05"}, {32, 45356.5, "2024-03-05"},
        {36, 45356, "2024-03-05"}, {50, 45356, "2024-03-05"}, {58, 45356, "2024-03-05"},
        {14, 45356, "2024-03-05"}, {20, 45356.5, "12:00"},    {46, 1.5, "36:00:00"},
        {4, 1234.5, "1,234.50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(styledText(c.value, builtinStyle(c.id, false), false), QString::fromUtf8(c.text))
            << c.id;
}

// Text cells take the code's text section: the fourth, or the last of fewer that holds @.
TEST(CellFormatTest, TextSections) {
    const struct {
        const char* code;
        const char* text;
    } cases[] = {
        {";;;", ""},
        {"\"前缀\"@", "前缀张三"},
        {"_ * #,##0_ ;_ * -#,##0_ ;_ * \"-\"_ ;_ @_ ", " 张三 "},
        {"0;-0;0;[Red]@\"!\"", "张三!"},
        {"0;@\"号\"", "张三号"},
        {"@", "张三"},
        {"0.00", "张三"},
        {"yyyy-mm-dd", "张三"},
        {"General", "张三"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(styledText(QStringLiteral("张三"), classifyFormatCode(QString::fromUtf8(c.code))),
                  QString::fromUtf8(c.text))
            << c.code;
}

// The nearest fraction within the code's denominator digits, the smaller denominator on a
// tie, as trying every denominator finds it.
TEST(CellFormatTest, FractionsAreTheNearest) {
    QRandomGenerator random(7);
    for (int digits = 1; digits <= 4; ++digits) {
        const QString code = QStringLiteral("?/") + QString(digits, u'?');
        const qint64 maxDenominator = qint64(std::pow(10, digits)) - 1;
        for (int k = 0; k < 300; ++k) {
            const double x = k < 50 ? double(k % 7) / double(1 + k % 13) / 3.0 + 0.001 * k
                                    : random.generateDouble();
            const QString text = formatCodeText(x, code, false);
            const QStringList parts = text.split(u'/');
            ASSERT_EQ(parts.size(), 2) << x << " " << text.toStdString();
            const qint64 n = parts[0].toLongLong(), d = parts[1].toLongLong();
            double best = 2;
            qint64 bestDenominator = 0;
            for (qint64 q = 1; q <= maxDenominator; ++q) {
                const double error = std::fabs(x - double(std::llround(x * q)) / double(q));
                if (error < best - 1e-12) {
                    best = error;
                    bestDenominator = q;
                }
            }
            EXPECT_LE(std::fabs(x - double(n) / double(d)), best + 1e-12)
                << x << " " << text.toStdString();
            EXPECT_EQ(d / std::gcd(n, d),
                      bestDenominator /
                          std::gcd(std::llround(x * bestDenominator), bestDenominator))
                << x << " " << text.toStdString();
        }
    }
}

TEST(CellFormatTest, IsoDates) {
    EXPECT_EQ(isoDateText(u"2024-03-05"), "2024-03-05");
    EXPECT_EQ(isoDateText(u"2024-03-05T00:00:00"), "2024-03-05");
    EXPECT_EQ(isoDateText(u"2024-03-05T08:30:00.000Z"), "2024-03-05 08:30:00");
    EXPECT_EQ(isoDateText(u"3/5/2024"), "");
    // Serials as Excel counts them, its 29 February 1900 included.
    EXPECT_EQ(isoDateSerial(u"1900-02-28", false), 59);
    EXPECT_EQ(isoDateSerial(u"1900-03-01", false), 61);
    EXPECT_EQ(isoDateSerial(u"2024-03-05T18:00:00+08:00", false), 45356.75);
    EXPECT_EQ(isoDateSerial(u"1904-01-02", true), 1);
    EXPECT_EQ(isoDateSerial(u"1899-12-29", false), std::nullopt);
}

// [DBNum1] to [DBNum3] as Excel shows them for zh-CN: numbers with their units, years
// digit by digit, decimals digit by digit.
TEST(CellFormatTest, ChineseNumerals) {
    const double day = *isoDateSerial(u"2026-12-30", false);
    const struct {
        double value;
        const char16_t* code;
        const char16_t* shown;
    } cases[] = {
        {12323, u"[DBNum1][$-804]General", u"一万二千三百二十三"},
        {12323, u"[DBNum2][$-804]General", u"壹万贰仟叁佰贰拾叁"},
        {12323, u"[DBNum3][$-804]General", u"１万２千３百２十３"},
        {10203, u"[DBNum1]General", u"一万零二百零三"},
        {12, u"[DBNum1]0", u"十二"},
        {12, u"[DBNum2]0", u"壹拾贰"},
        {110, u"[DBNum1]0", u"一百一十"},
        {100000, u"[DBNum1]0", u"十万"},
        {100000001, u"[DBNum1]0", u"一亿零一"},
        {0, u"[DBNum1]0", u"〇"},
        {-5, u"[DBNum1]General", u"-五"},
        {123.45, u"[DBNum1]0.00", u"一百二十三.四五"},
        {1.05, u"[DBNum2]0.00\"元\"", u"壹.零伍元"},
        {day, u"[DBNum1]yyyy\"年\"m\"月\"d\"日\"", u"二〇二六年十二月三十日"},
        {day, u"[DBNum2]yyyy\"年\"m\"月\"d\"日\"", u"贰零贰陆年壹拾贰月叁拾日"},
        {day, u"[DBNum3]yyyy\"年\"m\"月\"d\"日\"", u"２０２６年１十２月３十日"},
        {day + 0.5, u"[DBNum1]h\"时\"mm\"分\"", u"十二时〇分"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.code).toStdString());
        EXPECT_EQ(formatCodeText(c.value, c.code, false), QString::fromUtf16(c.shown));
    }
}

// Eras and calendars from the locale tag, and native digits, as Excel shows them; calendars
// it counts in ways we do not (Hijri) show the Gregorian date, never the code's letters.
TEST(CellFormatTest, ErasCalendarsAndNativeDigits) {
    const double reiwa3 = *isoDateSerial(u"2021-01-01", false);
    const double heisei31 = *isoDateSerial(u"2019-04-30", false);
    const double reiwa1 = *isoDateSerial(u"2019-05-01", false);
    const double showa64 = *isoDateSerial(u"1989-01-07", false);
    const double day = *isoDateSerial(u"2020-02-11", false);
    const struct {
        double value;
        const char16_t* code;
        const char16_t* shown;
    } cases[] = {
        {reiwa3, u"[$-411]ggge\"年\"m\"月\"d\"日\"", u"令和3年1月1日"},
        {heisei31, u"[$-411]ggge\"年\"m\"月\"d\"日\"", u"平成31年4月30日"},
        {reiwa1, u"[$-411]gge\"年\"", u"令1年"},
        {reiwa1, u"[$-ja-JP-x-gannen]ggge\"年\"m\"月\"d\"日\"", u"令和元年5月1日"},
        {showa64, u"[$-411]ge.m.d", u"S64.1.7"},
        {day, u"[$-1030411]dd\\-mm\\-ee", u"11-02-02"},
        {day, u"[$-1B030411]dd\\-mm\\-ee", u"十一-二-二"},
        {day, u"[$-1040404]ggge\"年\"m\"月\"d\"日\"", u"民國109年2月11日"},
        {day, u"[$-107041E]dd\\-mm\\-yyyy", u"11-02-2563"},
        {day, u"[$-D07041E]dd\\-mm\\-yyyy", u"๑๑-๐๒-๒๕๖๓"},
        {day, u"[$-1050412]yyyy/mm/dd", u"4353/02/11"},
        {day, u"bbbb/m/d", u"2563/2/11"},
        {60, u"[$-107041E]yyyy-mm-dd", u"2443-02-29"},
        // No era in the calendar: the year, and no letters left over.
        {reiwa3, u"ggge\"年\"m\"月\"d\"日\"", u"2021年1月1日"},
        {reiwa3, u"[$-804]ggge\"年\"m\"月\"d\"日\"", u"2021年1月1日"},
        {day, u"[$-1060401]yyyy/mm/dd", u"2020/02/11"},
        // Arabic-Indic digits for the number; the code's own digits stay.
        {1234.5, u"[$-2000401]#,##0.00", u"١,٢٣٤.٥٠"},
        {-12, u"0;[$-3000429]\"V2 \"0\\7", u"V2 ۱۲7"},
        {day, u"[$-2010401]d/m/yyyy", u"١١/٢/٢٠٢٠"},
        {1234.5, u"[$-th-TH,D00]#,##0.00", u"๑,๒๓๔.๕๐"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.code).toStdString());
        EXPECT_EQ(formatCodeText(c.value, c.code, false), QString::fromUtf16(c.shown));
    }
    EXPECT_EQ(classifyFormatCode(u"[$-411]ggge\"年\"m\"月\"").kind, Kind::Date);
    EXPECT_EQ(classifyFormatCode(u"0.00E+00").kind, Kind::General);
    EXPECT_EQ(styledText(QStringLiteral("甲1"), classifyFormatCode(u"0;0;0;[$-2000401]\"第1\"@")),
              QStringLiteral("第1甲1"));
}

} // namespace
