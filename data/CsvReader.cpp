#include "data/CsvReader.h"

#include "data/TextCodec.h"

#include "data/ReadMessages.h"
#include "data/SheetGrid.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cstring>

namespace csv {

QChar detectSeparator(QStringView text) {
    // On a tie the rarer separator wins: a tab- or semicolon-separated line is more likely
    // to hold a comma (an address, "1,5") than the other way round.
    const QChar candidates[] = {u'\t', u';', u','};
    int counts[3] = {0, 0, 0};
    bool inQuotes = false;
    for (QChar c : text) {
        if (c == u'"')
            inQuotes = !inQuotes; // a doubled quote toggles twice
        else if (!inQuotes && (c == u'\n' || c == u'\r'))
            break;
        else if (!inQuotes) {
            for (int i = 0; i < 3; ++i)
                counts[i] += c == candidates[i];
        }
    }
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (counts[i] > counts[best])
            best = i;
    }
    return counts[best] > 0 ? candidates[best] : QChar(u',');
}

namespace {

enum class ParseResult { Ok, TooLarge, OpenQuote };

// Reserves the grid for the records and fields the text holds. Grown by doubling instead, the
// cells and their text would move again and again, and the heap keeps the blocks they leave
// (the program holds on to its heap for printing). Separators and line ends inside quotes
// count too: the grid gives back what a reservation leaves unused.
void reserveFor(QStringView text, QChar separator, SheetGrid& grid) {
    const qint64 lines = text.count(u'\n') + 1;
    const qint64 fields = text.count(separator) + lines;
    grid.reserve(lines, fields, text.size() - (fields - 1));
}

ParseResult parseText(QStringView text, SheetGrid& grid) {
    const QChar separator = detectSeparator(text);
    reserveFor(text, separator, grid);
    qint64 row = 0;
    qint64 column = 0;
    QString field; // emptied, not freed, between fields: the grid copies the text it is given
    bool inQuotes = false;
    bool quoted = false; // the current field began with a quote
    bool rowStarted = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!rowStarted) {
            if (!grid.wantsRow(row))
                return ParseResult::Ok;
            rowStarted = true;
        }
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
                field.append(u'\n');
                ++i;
            } else {
                field.append(c);
            }
        } else if (c == u'"' && field.isEmpty() && !quoted) {
            inQuotes = quoted = true;
        } else if (c == separator) {
            if (!grid.setCell(row, column, field))
                return ParseResult::TooLarge;
            field.truncate(0);
            quoted = false;
            ++column;
        } else if (c == u'\n' || c == u'\r') {
            if (!grid.setCell(row, column, field))
                return ParseResult::TooLarge;
            field.truncate(0);
            quoted = false;
            column = 0;
            ++row;
            rowStarted = false;
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else {
            field.append(c); // a quote inside an unquoted field is literal
        }
    }
    // A quote left open swallows everything after it: the file was cut short or damaged.
    if (inQuotes)
        return ParseResult::OpenQuote;
    return !rowStarted || grid.setCell(row, column, field) ? ParseResult::Ok
                                                           : ParseResult::TooLarge;
}

} // namespace

bool parse(QStringView text, SheetGrid& grid) {
    return parseText(text, grid) == ParseResult::Ok;
}

bool readFile(const QString& path, SheetGrid& grid, QString* error, const QString& encoding,
              QString* chosen) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = readmsg::cannotOpen();
        return false;
    }
    if (file.size() > kMaxFileBytes) {
        *error = readmsg::tooLarge();
        return false;
    }
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        *error = readmsg::tooLarge();
        return false;
    }
    return readBytes(std::move(bytes), grid, error, encoding, chosen);
}

bool readBytes(QByteArray bytes, SheetGrid& grid, QString* error, const QString& encoding,
               QString* chosen) {
    if (bytes.size() > kMaxFileBytes) {
        *error = readmsg::tooLarge();
        return false;
    }
    std::optional<DecodedText> decoded =
        encoding.isEmpty() ? decodeTextGuessing(bytes) : decodeTextAs(bytes, encoding);
    if (!decoded) {
        *error = readmsg::unknownEncoding(encoding);
        return false;
    }
    bytes = QByteArray(); // only the decoded text is needed from here on
    const QString text = std::move(decoded->text);
    if (chosen)
        *chosen = decoded->encoding;
    // NUL characters mean binary data, not text: UTF-16 and UTF-32 have been decoded.
    if (text.contains(QChar(u'\0'))) {
        *error = readmsg::notSpreadsheet();
        return false;
    }
    switch (parseText(text, grid)) {
    case ParseResult::Ok:
        return true;
    case ParseResult::TooLarge:
        *error = readmsg::tooLarge();
        return false;
    case ParseResult::OpenQuote:
        *error = readmsg::damaged();
        return false;
    }
    return false;
}

} // namespace csv

std::optional<QStringList> CsvReader::sheetNames(QString*) {
    return QStringList{QFileInfo(m_path).completeBaseName()};
}

bool CsvReader::readSheet(qsizetype, SheetGrid& grid, QString* error) {
    return csv::readFile(m_path, grid, error, m_encoding, &m_chosen);
}
