#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Fields inside a text: `${列名}` stands for that column's cell in the current row,
// `${列名|格式}` formats it, `$${` writes a literal `${`. A text without `${` is never touched.
namespace fields {

// Whether `text` holds anything the field syntax reads (a field or an escaped `${`).
bool hasFields(const QString& text);

// The columns the fields of `text` name, each once, in order of first use.
QStringList columnsOf(const QString& text);

// What a lookup gives for a column: its cell, or nothing when the sheet lacks the heading.
using Lookup = std::function<std::optional<QString>(const QString& column)>;
// The date a column's cell holds beside its text (a workbook's date cell, whatever it
// shows: 30-Dec-26, 星期三, 12月30日), or nothing: date formats read it before the text.
using DateLookup = std::function<std::optional<QDate>(const QString& column)>;

// A field that could not be filled: its column missing (`format` empty and `missingColumn`
// set), or its cell not readable by its format.
struct Problem {
    QString column;
    QString format;
    QString cell;
    bool missingColumn = false;
    bool operator==(const Problem&) const = default;
};

struct Filled {
    QString text;
    bool anyField = false;  // the text holds at least one field
    bool allEmpty = false;  // it holds fields and every one of them came out empty
    QList<Problem> problems;
};

// Fills every field of `text` through `lookup`. A line whose fields are all empty and which
// holds nothing else but fields and spaces is left out, so an address block keeps no gap.
// A missing column prints nothing; a cell its format cannot read prints as it is.
// `dates`, when given, gives the date values of the cells.
Filled fill(const QString& text, const Lookup& lookup, const DateLookup& dates = {});

// `cell` written in `format` (one of the names below, a date pattern of yyyy/yy/M/MM/d/dd, or
// a number pattern of 0 # , .); several formats may follow one another, split by `|`.
// Nothing when the cell cannot be read so. An empty cell stays empty. A date format reads
// `date`, the cell's own date value, when given and the text is still the cell's; the text
// otherwise.
std::optional<QString> format(const QString& cell, const QString& format,
                              const std::optional<QDate>& date = std::nullopt);

// The formats offered by name, for the insert list.
QStringList namedFormats();

// The pieces, for the tests and the insert list.
std::optional<QString> amountInWords(const QString& cell);  // 大写金额
std::optional<QString> chineseNumber(const QString& cell);  // 中文数字
std::optional<QString> dateInWords(const QString& cell);    // 大写日期
QString dateInWords(const QDate& date);

// A message naming the problems of a sheet or a page, one a line: 缺“奖项”列, and the cells
// a format could not read.
QStringList problemLines(const QList<Problem>& problems);

} // namespace fields
