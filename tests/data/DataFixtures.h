#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <ostream>
#include <utility>

// Readable failure output for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace data_fixtures {

using Entry = std::pair<QString, QByteArray>;

// A committed fixture under tests/fixtures/data/.
QString fixturePath(const QString& name);

// A zip with the given entries, deflated.
bool writeZip(const QString& path, const QList<Entry>& entries);
// A zip with `others` and an entry `name` that is `prefix` followed by `count` copies of
// `fill`, written in chunks so the test never holds it in memory.
bool writeFilledZip(const QString& path, const QList<Entry>& others, const QString& name,
                    const QByteArray& prefix, char fill, qint64 count);

// An .xlsx package around hand-written sheet XML (the <sheetData> body of each sheet).
// `sharedStrings` and `styles` are whole parts, left out when empty.
QList<Entry> xlsxEntries(const QList<std::pair<QString, QByteArray>>& sheets,
                         const QByteArray& sharedStrings = {}, const QByteArray& styles = {},
                         const QByteArray& workbookPr = {});
// An .ods package around hand-written <table:table> elements.
QList<Entry> odsEntries(const QByteArray& tables);

// Workbook records and the compound file around them, for hand-made .xls files.
namespace biff {

QByteArray le16(quint16 v);
QByteArray le32(quint32 v);
QByteArray le64(double v);
QByteArray record(quint16 type, const QByteArray& data);
QByteArray utf16(const QString& text);
QByteArray cell(quint16 row, quint16 column, quint16 xf);
// A version 3 compound file whose only stream, `streamName`, is `workbook` (padded past the
// mini stream cutoff): sector 0 holds the FAT, sector 1 the directory, sectors 2 on the
// stream. `fatPatch` overwrites FAT entries to damage the chains.
QByteArray compoundFile(QByteArray workbook, const QList<std::pair<int, quint32>>& fatPatch = {},
                        const QString& streamName = QStringLiteral("Workbook"));
// The same with several streams, in the order given, each padded past the mini stream cutoff.
QByteArray compoundFileOf(QList<Entry> streams,
                          const QList<std::pair<int, quint32>>& fatPatch = {});

} // namespace biff

} // namespace data_fixtures
