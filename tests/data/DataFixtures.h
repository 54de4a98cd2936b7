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

// A sheet 名单 whose column 日期 holds dates that only their cells' values tell: 2026-12-30
// shown as "30-Dec-26", 2027-01-05 as "星期二", 2026-02-03 as "2月3日" (no year), then the
// text "2025/6/7", which looks like a date but is text. Column 姓名 names the rows 张三, 李四,
// 王五, 赵六. As a workbook (in the 1904 date system when asked) and as an OpenDocument
// spreadsheet.
QList<Entry> dateCellsXlsx(bool date1904);
QList<Entry> dateCellsOds();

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
