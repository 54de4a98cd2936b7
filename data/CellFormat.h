#pragma once

#include <QString>
#include <QStringView>

// Turns stored cell values into the text a user sees in the spreadsheet program.
namespace cellformat {

enum class Kind { General, Date, DateTime, Time, Duration, Percent };

struct Style {
    Style() = default;
    Style(Kind k, int d = 0, QString c = {}) : kind(k), decimals(d), code(std::move(c)) {}

    Kind kind = Kind::General;
    int decimals = 0; // Percent only
    // The number format code the value is shown with; empty for General and for the
    // locale's short date (and date-time), which are shown as yyyy-MM-dd [HH:mm:ss].
    QString code;
};

// The style of a number format code such as "yyyy-mm-dd", "0.00%" or "[h]:mm".
Style classifyFormatCode(QStringView code);
// The style of a built-in format id (14-22 dates and times, 9/10 percent, and 27-36, 50-58
// with their zh-CN meanings).
Style builtinStyle(int id);

// Whole numbers without ".0" and without exponent up to 15 digits; others in the shortest
// text that shows 15 significant digits, large and tiny ones as "1.5E+21". -0 gives "0".
QString numberText(double value);
// A stored number under a style: with a format code as formatCodeText shows it, otherwise
// spreadsheet serial dates in the 1900 (or 1904) system as yyyy-MM-dd, with " HH:mm:ss"
// when the format has a time part.
QString styledText(double value, const Style& style, bool date1904);
// A number under a format code ("0.00", "#,##0", "yyyy\"年\"m\"月\"d\"日\"", "0.0E+00",
// "0.00;[Red]-0.00;\"零\"") the way spreadsheet programs display it. Dates before the
// epoch or past 9999 come out as numberText.
QString formatCodeText(double value, QStringView code, bool date1904);
// An ISO 8601 date or date-time ("2024-03-05", "2024-03-05T08:30:00.000Z") as yyyy-MM-dd,
// with " HH:mm:ss" when the time is not midnight. Empty when it does not parse.
QString isoDateText(QStringView iso);

} // namespace cellformat
