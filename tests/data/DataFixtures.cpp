#include "DataFixtures.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace data_fixtures {

QString fixturePath(const QString& name) {
    return QStringLiteral(TEST_FIXTURES_DIR "/data/") + name;
}

namespace {

bool writeEntry(QuaZip& zip, const QString& name, const std::function<bool(QuaZipFile&)>& write) {
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
        return false;
    const bool ok = write(file);
    file.close();
    return ok && file.getZipError() == UNZ_OK;
}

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
    zip.close();
    return ok && zip.getZipError() == UNZ_OK;
}

bool writeFilledZip(const QString& path, const QList<Entry>& others, const QString& name,
                    const QByteArray& prefix, char fill, qint64 count) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    bool ok = writeAll(zip, others) && writeEntry(zip, name, [&](QuaZipFile& f) {
                  if (f.write(prefix) != prefix.size())
                      return false;
                  const QByteArray chunk(1 << 20, fill);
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

QList<Entry> xlsxEntries(const QList<std::pair<QString, QByteArray>>& sheets,
                         const QByteArray& sharedStrings, const QByteArray& styles,
                         const QByteArray& workbookPr) {
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QByteArray sheetList, rels;
    QList<Entry> parts;
    for (int i = 0; i < sheets.size(); ++i) {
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
    if (!sharedStrings.isEmpty()) {
        rels += "<Relationship Id=\"rSst\" Type=\"" + rel +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.append({"xl/sharedStrings.xml", sharedStrings});
    }
    if (!styles.isEmpty()) {
        rels += "<Relationship Id=\"rSty\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/>";
        parts.append({"xl/styles.xml", styles});
    }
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

} // namespace data_fixtures
