/*
 * Builds small spreadsheet files for tests, as zip packages (XLSX and ODS) or as OLE compound
 * files holding BIFF records. The zip side works in two steps: xlsxEntries and odsEntries wrap the
 * caller's row or table XML into a list of named entries, then writeZip or writeFilledZip writes
 * such a list to disk in list order. The biff helpers touch no disk: they return byte arrays, and
 * compoundFileOf lays streams out in 512-byte sectors behind a header, an allocation table and a
 * directory.
 */
#include "DataFixtures.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QtEndian>
#include <bit>
#include <numeric>

namespace data_fixtures {

QString fixturePath(const QString& name) {
    return QStringLiteral(TEST_FIXTURES_DIR "/data/") + name;
}

namespace {

// The content comes from a callback so that a large entry can be written in pieces. The entry is
// closed even after a failed write, and the error is read after closing because closing finishes
// the entry and can itself fail.
bool writeEntry(QuaZip& zip, const QString& name, const std::function<bool(QuaZipFile&)>& write) {
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
        return false;
    const bool ok = write(file);
    file.close();
    return ok && file.getZipError() == UNZ_OK;
}

// Stops at the first entry that fails; a short write counts as a failure. An empty list succeeds.
bool writeAll(QuaZip& zip, const QList<Entry>& entries) {
    for (const Entry& entry : entries) {
        if (!writeEntry(zip, entry.first, [&](QuaZipFile& f) {
                return f.write(entry.second) == entry.second.size();
            }))
            return false;
    }
    return true;
}

} // namespace

bool writeZip(const QString& path, const QList<Entry>& entries) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    const bool ok = writeAll(zip, entries);
    // Closing writes the archive's central directory, so the result is known only after it.
    zip.close();
    return ok && zip.getZipError() == UNZ_OK;
}

// Writes the other entries first, then one entry made of the prefix followed by count copies of
// fill. Only one 1 MiB chunk is held in memory, however large count is.
bool writeFilledZip(const QString& path, const QList<Entry>& others, const QString& name,
                    const QByteArray& prefix, char fill, qint64 count) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    bool ok = writeAll(zip, others) && writeEntry(zip, name, [&](QuaZipFile& f) {
                  if (f.write(prefix) != prefix.size())
                      return false;
                  const QByteArray chunk(1 << 20, fill);
                  // The last pass may take left below zero, which ends the loop. With count
                  // 1,500,000 it writes 1,048,576 bytes, then 451,424. A count of zero leaves just
                  // the prefix.
                  for (qint64 left = count; left > 0; left -= chunk.size()) {
                      const qint64 n = std::min<qint64>(left, chunk.size());
                      if (f.write(chunk.constData(), n) != n)
                          return false;
                  }
                  return true;
              });
    zip.close();
    return ok && zip.getZipError() == UNZ_OK;
}

// Sheet names and row XML are inserted as they are, so both must already be valid XML.
QList<Entry> xlsxEntries(const QList<std::pair<QString, QByteArray>>& sheets,
                         const QByteArray& sharedStrings, const QByteArray& styles,
                         const QByteArray& workbookPr) {
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QByteArray sheetList, rels;
    QList<Entry> parts;
    for (int i = 0; i < sheets.size(); ++i) {
        // One number ties a sheet together: the first gets sheetId 1, relationship rId1 and the
        // part sheet1.xml.
        const QByteArray n = QByteArray::number(i + 1);
        sheetList += "<sheet name=\"" + sheets[i].first.toUtf8() + "\" sheetId=\"" + n +
                     "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel +
                "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.append({"xl/worksheets/sheet" + n + ".xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                      "<sheetData>" +
                          sheets[i].second + "</sheetData></worksheet>"});
    }
    // An empty argument leaves out both the part and its relationship, so the workbook never
    // points at a part that is not in the package.
    if (!sharedStrings.isEmpty()) {
        rels += "<Relationship Id=\"rSst\" Type=\"" + rel +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.append({"xl/sharedStrings.xml", sharedStrings});
    }
    if (!styles.isEmpty()) {
        rels += "<Relationship Id=\"rSty\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/>";
        parts.append({"xl/styles.xml", styles});
    }
    // Each prepend goes in front of the last, so the final order is content types, package
    // relationships, workbook, workbook relationships, then the sheets. These parts come after the
    // loop because they need the complete sheetList and rels.
    parts.prepend({"xl/_rels/workbook.xml.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                   "relationships\">" +
                       rels + "</Relationships>"});
    parts.prepend({"xl/workbook.xml",
                   "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "xmlns:r=\"" +
                       rel + "\">" + workbookPr + "<sheets>" + sheetList + "</sheets></workbook>"});
    parts.prepend({"_rels/.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                   "relationships\"><Relationship Id=\"rId1\" Type=\"" +
                       rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    parts.prepend({"[Content_Types].xml",
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                   "content-types\"/>"});
    return parts;
}

// OpenDocument wants mimetype as the package's first entry, so keep it at the head of the list.
// The tables XML may use the four prefixes declared here.
QList<Entry> odsEntries(const QByteArray& tables) {
    return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
            {"content.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                            "<office:body><office:spreadsheet>" +
                                tables +
                                "</office:spreadsheet></office:body></office:document-content>"}};
}

QList<Entry> dateCellsXlsx(bool date1904) {
    // A cell's s attribute is a zero-based position in cellXfs, not a format number: s="2" picks
    // format 170, the weekday, and s="3" picks 171, month and day.
    const QByteArray styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts><numFmt numFmtId=\"170\" formatCode=\"[$-804]aaaa;@\"/>"
        "<numFmt numFmtId=\"171\" formatCode=\"m&quot;月&quot;d&quot;日&quot;\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"15\"/><xf numFmtId=\"170\"/>"
        "<xf numFmtId=\"171\"/></cellXfs></styleSheet>";
    // Cells with t="s" refer to these by position, so value 2 in the last row is a date kept as
    // plain text.
    const QByteArray sst =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>姓名</t></si><si><t>日期</t></si><si><t>2025/6/7</t></si></sst>";
    // The same days in either system: the 1904 one counts 1462 fewer.
    const int shift = date1904 ? 1462 : 0;
    // Takes the day count of the 1900 system: 46386 is 2026-12-30 and becomes 44924 with date1904
    // set.
    const auto serial = [shift](int days) { return QByteArray::number(days - shift); };
    const auto name = [](const char* text) {
        return "<c t=\"inlineStr\"><is><t>" + QByteArray(text) + "</t></is></c>";
    };
    // Only the heading cells carry a reference such as A1; in the rows below, a cell's column
    // follows from its place in the row.
    const QByteArray cells =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"2\">" +
        name("张三") + "<c s=\"1\"><v>" + serial(46386) +
        "</v></c></row>"
        "<row r=\"3\">" +
        name("李四") + "<c s=\"2\"><v>" + serial(46392) +
        "</v></c></row>"
        "<row r=\"4\">" +
        name("王五") + "<c s=\"3\"><v>" + serial(46056) +
        "</v></c></row>"
        "<row r=\"5\">" +
        name("赵六") + "<c t=\"s\"><v>2</v></c></row>";
    // The workbook flag has to agree with the shift above, or the serials would mean other days.
    return xlsxEntries({{"名单", cells}}, sst, styles,
                       date1904 ? "<workbookPr date1904=\"1\"/>" : QByteArray());
}

// The same names and days as dateCellsXlsx. A date cell holds the full date in its attribute and a
// shorter or different form as shown text; one value also carries a time part.
QList<Entry> dateCellsOds() {
    const auto text = [](const char* t) {
        return "<table:table-cell office:value-type=\"string\"><text:p>" + QByteArray(t) +
               "</text:p></table:table-cell>";
    };
    const auto date = [](const char* value, const char* shown) {
        return "<table:table-cell office:value-type=\"date\" office:date-value=\"" +
               QByteArray(value) + "\"><text:p>" + shown + "</text:p></table:table-cell>";
    };
    const auto row = [](const QByteArray& cells) {
        return "<table:table-row>" + cells + "</table:table-row>";
    };
    return odsEntries("<table:table table:name=\"名单\">" + row(text("姓名") + text("日期")) +
                      row(text("张三") + date("2026-12-30", "30-Dec-26")) +
                      row(text("李四") + date("2027-01-05T00:00:00", "星期二")) +
                      row(text("王五") + date("2026-02-03", "2月3日")) +
                      row(text("赵六") + text("2025/6/7")) + "</table:table>");
}

namespace biff {

QByteArray le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
// Takes the double's bits unchanged, with no numeric conversion, and stores them low byte first.
QByteArray le64(double v) {
    QByteArray b(8, '\0');
    qToLittleEndian(std::bit_cast<quint64>(v), b.data());
    return b;
}
// The length field has 16 bits, so data must stay within 65535 bytes.
QByteArray record(quint16 type, const QByteArray& data) {
    return le16(type) + le16(quint16(data.size())) + data;
}
// Adds no byte order mark or terminator. A character outside the basic plane takes four bytes, as
// size() counts UTF-16 units.
QByteArray utf16(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}
QByteArray cell(quint16 row, quint16 column, quint16 xf) {
    return le16(row) + le16(column) + le16(xf);
}

QByteArray compoundFile(QByteArray workbook, const QList<std::pair<int, quint32>>& fatPatch,
                        const QString& streamName) {
    return compoundFileOf({{streamName, std::move(workbook)}}, fatPatch);
}

// Sector n starts at byte 512 * (n + 1), after the header. The single directory sector has room
// for four 128-byte entries and the root takes one, so pass at most three streams. They are taken
// by value because they get padded.
QByteArray compoundFileOf(QList<Entry> streams, const QList<std::pair<int, quint32>>& fatPatch) {
    constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF;
    QList<int> streamSectors;
    QList<quint32> sizes;
    for (auto& [name, bytes] : streams) {
        // Streams under 4096 bytes would belong in a mini stream, which is not built here, so
        // short ones are padded up to that size. The recorded size includes this padding but not
        // the filling of the last sector: 100 bytes become 4096 in 8 sectors, while 5000 stay 5000
        // in 10 sectors.
        bytes.append(QByteArray(std::max<qsizetype>(4096 - bytes.size(), 0), '\0'));
        sizes.append(quint32(bytes.size()));
        bytes.append(QByteArray((512 - bytes.size() % 512) % 512, '\0'));
        streamSectors.append(int(bytes.size() / 512));
    }
    const int allStreamSectors = std::accumulate(streamSectors.begin(), streamSectors.end(), 0);
    // As many FAT sectors as the file needs (up to the 109 the header lists), then the
    // directory, then the streams one after the other.
    int fatSectors = 1;
    // A FAT sector holds 128 entries and the table must also cover itself and the directory. With
    // 127 stream sectors, 129 entries are needed, hence two FAT sectors.
    while (fatSectors * 128 < fatSectors + 1 + allStreamSectors)
        ++fatSectors;
    const int dirSector = fatSectors;
    QByteArray header(512, '\0'), fat, dir(512, '\0');
    auto put16 = [](QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); };
    auto put32 = [](QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    header.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    put16(header, 24, 0x3E);
    put16(header, 26, 3);
    put16(header, 28, 0xFFFE);
    // A power of two: 2^9 gives the 512-byte sectors used throughout.
    put16(header, 30, 9);
    put16(header, 32, 6);
    put32(header, 44, quint32(fatSectors));
    put32(header, 48, quint32(dirSector));
    put32(header, 56, 4096);
    put32(header, 60, kEnd);
    put32(header, 68, kEnd);
    // With no further list of FAT sectors, these 109 slots cap the file at 109 * 128 = 13952
    // sectors.
    for (int i = 0; i < 109; ++i)
        put32(header, 76 + 4 * i, i < fatSectors ? quint32(i) : kFree);
    QList<quint32> entries(128 * fatSectors, kFree);
    for (int i = 0; i < fatSectors; ++i)
        entries[i] = 0xFFFFFFFD;
    entries[dirSector] = kEnd;
    QList<int> firsts;
    int first = dirSector + 1;
    for (int count : streamSectors) {
        firsts.append(first);
        // Each sector names the next and the last ends the chain. With one FAT sector, an 8-sector
        // first stream runs from 2 to 9.
        for (int s = 0; s < count; ++s)
            entries[first + s] = s + 1 == count ? kEnd : quint32(first + s + 1);
        first += count;
    }
    // Applied last so that a patch overrides the regular chains. The index is a sector number and
    // must be below 128 * fatSectors.
    for (const auto& [index, value] : fatPatch)
        entries[index] = value;
    for (quint32 e : entries)
        fat.append(le32(e));
    auto entry = [&](int index, const QString& name, quint8 type, quint32 child, quint32 right,
                     quint32 start, quint32 size) {
        const int at = 128 * index;
        dir.replace(at, name.size() * 2, utf16(name));
        // The length is in bytes and counts the closing NUL: "Root Entry" gives 22. The field is
        // 64 bytes, so a name can have at most 31 units.
        put16(dir, at + 64, quint16((name.size() + 1) * 2));
        dir[at + 66] = char(type);
        dir[at + 67] = 1;
        put32(dir, at + 68, kFree);
        put32(dir, at + 72, right);
        put32(dir, at + 76, child);
        put32(dir, at + 116, start);
        put32(dir, at + 120, size);
    };
    // The root's child is entry 1, the first stream; its own start is an end mark because there is
    // no mini stream.
    entry(0, "Root Entry", 5, 1, kFree, kEnd, 0);
    QByteArray data;
    for (qsizetype i = 0; i < streams.size(); ++i) {
        const bool last = i + 1 == streams.size();
        // Streams are linked through their right siblings: with two, entry 1 points to 2 and entry
        // 2 to none.
        entry(int(i) + 1, streams[i].first, 2, kFree, last ? kFree : quint32(i + 2),
              quint32(firsts[i]), sizes[i]);
        data += streams[i].second;
    }
    // This order must match the sector numbers given out above.
    return header + fat + dir + data;
}

} // namespace biff

} // namespace data_fixtures
