#include "data/SpreadsheetReader.h"

#include "data/CsvReader.h"
#include "data/OdsReader.h"
#include "data/OleCompoundFile.h"
#include "data/OoxmlDecryption.h"
#include "data/ReadMessages.h"
#include "data/SheetGrid.h"
#include "data/XlsReader.h"
#include "data/XlsxReader.h"
#include "data/ZipPackage.h"
#include "data/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <memory>

namespace {

// Directory entries of a compound file are 128 bytes each and start on 128-byte
// boundaries after the 512-byte header; an encrypted Office Open XML file keeps its
// workbook in a stream named "EncryptedPackage".
bool holdsEncryptedPackage(const QString& path) {
    static const QByteArray name = [] {
        QByteArray utf16;
        for (char c : QByteArrayLiteral("EncryptedPackage"))
            utf16.append(c).append('\0');
        return utf16.append('\0').append('\0');
    }();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 20; // a multiple of 128
    for (qint64 offset = 0;; offset += kChunk) {
        const QByteArray chunk = file.read(kChunk);
        for (qsizetype at = offset == 0 ? 512 : 0; at + 128 <= chunk.size(); at += 128) {
            const char* entry = chunk.constData() + at;
            const int nameBytes =
                static_cast<unsigned char>(entry[64]) | static_cast<unsigned char>(entry[65]) << 8;
            if (nameBytes == name.size() && entry[66] == 2 && // a stream
                std::memcmp(entry, name.constData(), name.size()) == 0)
                return true;
        }
        if (chunk.size() < kChunk)
            return false;
    }
}

// A workbook or an OpenDocument spreadsheet in a zip package.
std::unique_ptr<SheetSource> openPackage(std::unique_ptr<ZipPackage> zip, QString* error) {
    if (!zip->open()) {
        *error = readmsg::damaged();
        return nullptr;
    }
    if (XlsxReader::isWorkbook(*zip))
        return std::make_unique<XlsxReader>(std::move(zip));
    if (OdsReader::isSpreadsheet(*zip))
        return std::make_unique<OdsReader>(std::move(zip));
    *error = readmsg::notSpreadsheet();
    return nullptr;
}

// A workbook whose package is encrypted inside a compound file, opened when the built-in
// password unlocks it.
std::unique_ptr<SheetSource> openEncryptedPackage(const QString& path, QString* error) {
    using Status = OleCompoundFile::Status;
    OleCompoundFile file(path);
    QByteArray info, package, plain;
    Status status = file.open();
    if (status == Status::Ok)
        status = file.readStream({QStringLiteral("EncryptionInfo")}, &info);
    if (status == Status::Ok)
        status = file.readStream({QStringLiteral("EncryptedPackage")}, &package);
    if (status != Status::Ok) {
        *error = status == Status::TooLarge  ? readmsg::tooLarge()
                 : status == Status::Missing ? readmsg::encrypted() // in a way we cannot tell
                                             : readmsg::damaged();
        return nullptr;
    }
    switch (OoxmlDecryption::decrypt(info, package, &plain)) {
    case OoxmlDecryption::Result::Ok:
        break;
    case OoxmlDecryption::Result::NeedsPassword:
        *error = readmsg::needsPassword();
        return nullptr;
    case OoxmlDecryption::Result::Unsupported:
        *error = readmsg::encrypted();
        return nullptr;
    case OoxmlDecryption::Result::Damaged:
        *error = readmsg::damaged();
        return nullptr;
    }
    package = QByteArray();
    return openPackage(std::make_unique<ZipPackage>(std::move(plain)), error);
}

// Excel 2.x-4.0 files are one record stream beginning with their BOF record (0x0009,
// 0x0209, 0x0409), without the compound file of later versions.
bool isOldExcel(const QByteArray& head) {
    if (head.size() < 8 || head[0] != '\x09' ||
        (head[1] != '\x00' && head[1] != '\x02' && head[1] != '\x04'))
        return false;
    const int length = quint8(head[2]) | quint8(head[3]) << 8;
    return length >= 4 && length <= 16 && head[3] == '\0';
}

// Binary data, not text: NUL characters even once decoded (UTF-16 and UTF-32 have none).
bool looksBinary(const QByteArray& head) {
    return head.contains('\0') && decodeLocalText(head).contains(QChar(u'\0'));
}

// The one place that tells formats apart: by content first (zip, compound file, old
// Excel), then by extension.
std::unique_ptr<SheetSource> openSource(const QString& path, QString* error,
                                        const QString& encoding = {}) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = readmsg::cannotOpen();
        return nullptr;
    }
    const QByteArray head = file.read(65536);
    file.close();
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return openPackage(std::make_unique<ZipPackage>(path), error);
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        if (holdsEncryptedPackage(path))
            return openEncryptedPackage(path, error);
        return std::make_unique<XlsReader>(path);
    }
    if (isOldExcel(head)) {
        *error = readmsg::oldExcel();
        return nullptr;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool spreadsheetSuffix =
        suffix == u"xlsx" || suffix == u"xlsm" || suffix == u"xls" || suffix == u"ods";
    // Some programs export tab-separated text under a spreadsheet name; markup (HTML,
    // XML) and binary data are not tables we can read.
    if (looksBinary(head) ||
        (spreadsheetSuffix && (head.trimmed().isEmpty() || head.trimmed().startsWith('<')))) {
        *error = readmsg::notSpreadsheet();
        return nullptr;
    }
    return std::make_unique<CsvReader>(path, encoding);
}

// The one place that picks a sheet: "" is the first; a name that is not there is an error.
// Plain text has one sheet, which any name picks.
std::optional<qsizetype> pickSheet(const QStringList& names, const QString& wanted, bool named,
                                   QString* error) {
    if (names.isEmpty()) {
        *error = readmsg::noSheets();
        return std::nullopt;
    }
    const qsizetype index = wanted.isEmpty() || !named ? 0 : names.indexOf(wanted);
    if (index < 0) {
        *error = readmsg::noSuchSheet(wanted);
        return std::nullopt;
    }
    return index;
}

// Reads one sheet into `rows`; `chosen` gets the sheet's name ("" for text files),
// `usedEncoding` (when given) the encoding of a text file, and `dates` (when given) the
// date values of the cells that hold one.
bool readGrid(const QString& path, const QString& sheet, qint64 maxRows, TextRows* rows,
              QString* chosen, QString* error, bool padEmptyRows = true,
              const QString& encoding = {}, QString* usedEncoding = nullptr,
              CellDates* dates = nullptr) {
    const std::unique_ptr<SheetSource> source = openSource(path, error, encoding);
    if (!source)
        return false;
    const std::optional<QStringList> names = source->sheetNames(error);
    if (!names)
        return false;
    const std::optional<qsizetype> index =
        pickSheet(*names, sheet, source->namesItsSheets(), error);
    if (!index)
        return false;
    *chosen = source->namesItsSheets() ? names->at(*index) : QString();
    SheetGrid grid(maxRows);
    if (!source->readSheet(*index, grid, error))
        return false;
    if (usedEncoding)
        *usedEncoding = source->textEncoding();
    if (!grid.takeRows(rows, padEmptyRows)) {
        *error = readmsg::tooLarge();
        return false;
    }
    if (dates)
        *dates = grid.takeDates();
    return true;
}

// The width up to the last column that holds a value in the header or any row from
// `firstRow` on.
qsizetype usedWidth(const QStringList& header, const TextRows& rows, qsizetype firstRow) {
    qsizetype width = 0;
    const auto widen = [&width](qsizetype count, const auto& cellAt) {
        for (qsizetype i = count; i > width; --i) {
            if (!cellAt(i - 1).isEmpty()) {
                width = i;
                break;
            }
        }
    };
    widen(header.size(), [&](qsizetype c) { return QStringView(header.at(c)); });
    for (qsizetype row = firstRow; row < rows.size(); ++row)
        widen(rows.columnCount(row), [&](qsizetype c) { return rows.cellView(row, c); });
    return width;
}

} // namespace

std::optional<QStringList> SpreadsheetReader::sheetNames(const QString& path, QString* error) {
    QString message;
    std::optional<QStringList> names;
    if (const std::unique_ptr<SheetSource> source = openSource(path, &message))
        names = source->sheetNames(&message);
    if (names && names->isEmpty()) {
        message = readmsg::noSheets();
        names.reset();
    }
    if (!names && error)
        *error = message;
    return names;
}

std::optional<QList<QStringList>> SpreadsheetReader::readRows(const QString& path,
                                                              const QString& sheet, qint64 maxRows,
                                                              QString* error,
                                                              const QString& encoding,
                                                              QString* usedEncoding) {
    TextRows rows;
    QString chosen;
    QString message;
    if (!readGrid(path, sheet, maxRows, &rows, &chosen, &message, true, encoding,
                  usedEncoding)) {
        if (error)
            *error = message;
        return std::nullopt;
    }
    return rows.toList();
}

std::optional<DataTable> SpreadsheetReader::readTable(const QString& path, const QString& sheet,
                                                      int headerRow, QString* error,
                                                      const QString& encoding) {
    TextRows rows;
    DataTable table;
    QString message;
    // Rows without any cell stay unpadded: a sheet reaching row 1,048,576 with a single
    // cell there holds a million of them.
    if (!readGrid(path, sheet, -1, &rows, &table.sheet, &message, false, encoding,
                  &table.textEncoding, &table.dates)) {
        if (error)
            *error = message;
        return std::nullopt;
    }
    if (rows.isEmpty() || headerRow < 0 || headerRow > rows.size()) {
        if (error)
            *error = rows.isEmpty() ? readmsg::noRows() : readmsg::headerPastEnd();
        return std::nullopt;
    }
    table.sourcePath = path;
    table.headerRow = headerRow;
    // Without a header row every row is data and the columns are named by position.
    if (headerRow > 0)
        table.columns = rows.at(headerRow - 1);
    // Rows above the header may be wider (a title across the page); the table is only as
    // wide as its header and data.
    const qsizetype width = usedWidth(table.columns, rows, headerRow);
    table.columns.resize(width);
    QList<qsizetype> kept;
    kept.reserve(rows.size() - headerRow);
    table.sheetRows.reserve(rows.size() - headerRow);
    for (qsizetype row = headerRow; row < rows.size(); ++row) {
        bool empty = true;
        for (qsizetype c = 0; c < rows.columnCount(row) && empty; ++c)
            empty = rows.cellView(row, c).isEmpty();
        if (empty) {
            ++table.skippedRows;
            continue;
        }
        kept.append(row);
        // The sheet's own number, skipped rows counted, so the row can be found in the sheet.
        table.sheetRows << int(row) + 1;
    }
    rows.keepRows(kept, width);
    table.rows = std::move(rows);
    table.dates.keepRows(kept, width);
    if (headerRow == 0)
        for (qsizetype c = 0; c < width; ++c)
            table.columns[c] = QStringLiteral("第%1列").arg(c + 1);
    return table;
}
