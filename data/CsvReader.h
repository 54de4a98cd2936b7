#pragma once

#include "data/SheetSource.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

// Comma-separated text (RFC 4180): quoted fields with doubled quotes and line breaks,
// `,` `;` or tab as separator, CRLF or LF line ends.
namespace csv {

// Far above any list worth printing; the text is held twice (bytes, then UTF-16).
constexpr qint64 kMaxFileBytes = 64 * 1048576;

// The separator that occurs most often in the first record outside quotes (`,` when none;
// on a tie tab, then `;`).
QChar detectSeparator(QStringView text);
// Fills `grid`; false when it passes a limit or the text ends inside quotes.
bool parse(QStringView text, SheetGrid& grid);
// Reads and parses a file; false with a message for the user. The text is in `encoding`
// (a name Qt's codecs know) when one is given, otherwise in the one decodeTextGuessing
// finds; `chosen` (when given) gets the name it was read in.
bool readFile(const QString& path, SheetGrid& grid, QString* error, const QString& encoding = {},
              QString* chosen = nullptr);
// The same for a file's bytes.
bool readBytes(QByteArray bytes, SheetGrid& grid, QString* error, const QString& encoding = {},
               QString* chosen = nullptr);

} // namespace csv

// A text file as a workbook of one sheet, named after the file.
class CsvReader : public SheetSource {
public:
    explicit CsvReader(const QString& path, const QString& encoding = {})
        : m_path(path), m_encoding(encoding) {}

    std::optional<QStringList> sheetNames(QString* error) override;
    bool readSheet(qsizetype index, SheetGrid& grid, QString* error) override;
    bool namesItsSheets() const override { return false; }
    QString textEncoding() const override { return m_chosen; }

private:
    QString m_path;
    QString m_encoding; // asked for; empty: guessed
    QString m_chosen;   // read in
};
