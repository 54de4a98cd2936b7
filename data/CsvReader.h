#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

class SheetGrid;

// Comma-separated text (RFC 4180): quoted fields with doubled quotes and line breaks,
// `,` `;` or tab as separator, CRLF or LF line ends.
namespace csv {

// Far above any list worth printing; the text is held twice (bytes, then UTF-16).
constexpr qint64 kMaxFileBytes = 64 * 1048576;

// UTF-8 (with or without BOM), UTF-16 LE/BE with BOM, otherwise GB18030.
QString decodeText(QByteArrayView bytes);
// The separator that occurs most often in the first record outside quotes (`,` when none;
// on a tie tab, then `;`).
QChar detectSeparator(QStringView text);
// Fills `grid`; false when it passes a limit or the text ends inside quotes.
bool parse(QStringView text, SheetGrid& grid);
// Reads and parses a file; false with a message for the user.
bool readFile(const QString& path, SheetGrid& grid, QString* error);

} // namespace csv
