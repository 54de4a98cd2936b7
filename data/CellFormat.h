#pragma once

#include <QString>
#include <QStringView>

// Turns stored cell values into the text a user sees in the spreadsheet program.
namespace cellformat {

enum class Kind { General, Date, DateTime, Time, Duration, Percent };

struct Style {
    Kind kind = Kind::General;
    int decimals = 0; // Percent only
};

// The style of a number format code such as "yyyy-mm-dd", "0.00%" or "[h]:mm".
Style classifyFormatCode(QStringView code);
// The style of a built-in format id (14-22 dates and times, 9/10 percent, the Chinese ids).
Style builtinStyle(int id);

// Whole numbers without ".0" and without exponent up to 15 digits; others in the shortest
// text that shows 15 significant digits. -0 gives "0".
QString numberText(double value);
// A stored number under a style: spreadsheet serial dates in the 1900 (or 1904) system
// as yyyy-MM-dd, with " HH:mm:ss" when the format has a time part.
QString styledText(double value, Style style, bool date1904);
// An ISO 8601 date or date-time ("2024-03-05", "2024-03-05T08:30:00.000Z") as yyyy-MM-dd,
// with " HH:mm:ss" when the time is not midnight. Empty when it does not parse.
QString isoDateText(QStringView iso);

} // namespace cellformat
