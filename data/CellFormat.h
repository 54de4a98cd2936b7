#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

// Turns stored cell values into the text a user sees in the spreadsheet program.
namespace cellformat {

enum class Kind { General, Date, DateTime, Time, Duration, Percent };

// A number format code split into its sections, parsed once and shared by every cell
// (and every style record) that uses it.
struct ParsedCode;

struct Style {
    Style() = default;
    Style(Kind k, int d = 0, QString c = {}) : kind(k), decimals(d), code(std::move(c)) {}

    Kind kind = Kind::General;
    int decimals = 0; // Percent only
    // The number format code the value is shown with; empty for General and for the
    // locale's short date (and date-time), which are shown as yyyy-MM-dd [HH:mm:ss].
    QString code;
    std::shared_ptr<const ParsedCode> parsed; // `code`, parsed; set by classifyFormatCode
};

// Whether a number under `style` shows a calendar date (with or without its time): what
// the reader keeps as the cell's date beside its text. Times of day and durations do not.
bool showsDate(const Style& style);
// The wall-clock date-time of a serial in the 1900 (or 1904) system, to the second as cells
// show it; nothing for negative serials, serials past 9999 and the 1900 system's day 0 and
// 29 February 1900, which are no days of the calendar.
std::optional<QDateTime> serialDateTime(double serial, bool date1904);
// An ISO 8601 date or date-time ("2024-03-05", "2024-03-05T08:30:00.000Z") as its wall
// clock, a zone ignored; nothing when it does not parse.
std::optional<QDateTime> isoDateTime(QStringView iso);

// The style of a number format code such as "yyyy-mm-dd", "0.00%" or "[h]:mm".
Style classifyFormatCode(QStringView code);
// The style of a built-in format id. Ids 27-36 and 50-58 mean different dates and times in
// each edition of the spreadsheet program: their zh-CN meanings in a Chinese workbook,
// otherwise the system's short date.
Style builtinStyle(int id, bool chineseWorkbook);

// As the General format shows a number in a cell 11 characters wide (the sign not counted):
// whole numbers of up to 15 digits in full, others rounded to what fits, and in scientific
// notation ("1.23457E-05", "1E+21") only when the fixed form does not fit. -0 gives "0".
QString numberText(double value);
// A stored number under a style: with a format code as formatCodeText shows it, otherwise
// spreadsheet serial dates in the 1900 (or 1904) system as yyyy-MM-dd, with " HH:mm:ss"
// when the format has a time part.
QString styledText(double value, const Style& style, bool date1904);
// A number under a format code ("0.00", "#,##0", "yyyy\"年\"m\"月\"d\"日\"", "0.0E+00",
// "0.00;[Red]-0.00;\"零\"") the way spreadsheet programs display it. Dates before the
// epoch or past 9999 come out as numberText.
QString formatCodeText(double value, QStringView code, bool date1904);
// A text cell under a style: the code's text section applied ("\"前缀\"@", ";;;" hides it);
// the text unchanged when the code has none.
QString styledText(const QString& text, const Style& style);
// An ISO 8601 date or date-time ("2024-03-05", "2024-03-05T08:30:00.000Z") as yyyy-MM-dd,
// with " HH:mm:ss" when the time is not midnight. Empty when it does not parse.
QString isoDateText(QStringView iso);
// The same date as a serial in the 1900 (or 1904) system, so that a cell holding an ISO
// date is shown under its number format as a stored serial would be.
std::optional<double> isoDateSerial(QStringView iso, bool date1904);

} // namespace cellformat
