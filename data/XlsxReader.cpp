#include "data/XlsxReader.h"

#include "data/ReadMessages.h"
#include "data/SheetGrid.h"
#include "data/XmlScanner.h"
#include "data/XmlUtil.h"
#include "data/ZipPackage.h"

#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <optional>

using xmlutil::attribute;

namespace {

struct Relationship {
    QString type;
    QString target; // resolved part name
};

QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

QString relsPartOf(const QString& part) {
    const QString folder = folderOf(part);
    const QString file = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + file +
           QStringLiteral(".rels");
}

QString statusMessage(ZipPackage::Status status) {
    switch (status) {
    case ZipPackage::Status::TooLarge:
        return readmsg::tooLarge();
    case ZipPackage::Status::Missing:
    case ZipPackage::Status::Damaged:
    case ZipPackage::Status::Ok:
        break;
    }
    return readmsg::damaged();
}

// Relationships of `part`, keyed by id; external targets are left out.
std::optional<QHash<QString, Relationship>> readRelationships(ZipPackage& zip, const QString& part,
                                                              ZipPackage::Status* status) {
    const std::optional<QByteArray> bytes = zip.readEntry(relsPartOf(part), status);
    if (!bytes)
        return std::nullopt;
    QHash<QString, Relationship> rels;
    QXmlStreamReader xml(*bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (attribute(a, u"TargetMode") == u"External")
            continue;
        rels.insert(attribute(a, u"Id").toString(),
                    {attribute(a, u"Type").toString(),
                     xmlutil::resolvePart(folderOf(part), attribute(a, u"Target").toString())});
    }
    if (xml.hasError()) {
        *status = ZipPackage::Status::Damaged;
        return std::nullopt;
    }
    return rels;
}

std::optional<QString> mainPart(ZipPackage& zip) {
    ZipPackage::Status status;
    const auto rels = readRelationships(zip, QString(), &status);
    if (!rels)
        return std::nullopt;
    for (const Relationship& rel : *rels) {
        if (rel.type.endsWith(u"/officeDocument"))
            return rel.target;
    }
    return std::nullopt;
}

// Text escaped as _xHHHH_ (Excel writes carriage returns as _x000D_). Line breaks come
// out as a bare "\n", as they do from the other formats.
QString unescapeText(QString text) {
    if (!text.contains(u"_x"))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const ushort code = QStringView(text).mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out.append(QChar(code));
                i += 6;
                continue;
            }
        }
        out.append(text[i]);
    }
    return out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The text of a string item (<si> or <is>): plain <t>, or the <t> of each rich-text run.
// Phonetic runs (<rPh>) are guides, not part of the text.
QString readStringItem(XmlScanner& xml) {
    QString text;
    while (xml.readNextStartElement()) {
        if (xml.nameIs("t")) {
            text += xml.readElementText();
        } else if (xml.nameIs("r")) {
            while (xml.readNextStartElement()) {
                if (xml.nameIs("t"))
                    text += xml.readElementText();
                else
                    xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    return unescapeText(std::move(text));
}

// Column of a reference such as "C5" (0-based), -1 when it has no letters.
qint64 columnOf(QByteArrayView ref) {
    qint64 column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && i < 4; ++i) {
        const char c = ref[i];
        if (c >= 'A' && c <= 'Z')
            column = column * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            column = column * 26 + (c - 'a' + 1);
        else
            break;
    }
    return i == 0 ? -1 : column - 1;
}

// The transitional and the strict namespace of workbook parts.
bool isMainNamespace(QStringView uri) {
    return uri == u"http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
           uri == u"http://purl.oclc.org/ooxml/spreadsheetml/main";
}

bool isTrue(QStringView value) {
    return value == u"1" || value == u"true";
}

// A whole number from raw attribute bytes; `fallback` when there is none.
qint64 rawNumber(QByteArrayView bytes, qint64 fallback) {
    qint64 n = 0;
    if (bytes.isEmpty() || bytes.size() > 12)
        return fallback;
    for (char c : bytes) {
        if (c < '0' || c > '9')
            return fallback;
        n = n * 10 + (c - '0');
    }
    return n;
}

// XML errors after the stream was cut by its cap are a size problem, not damage.
QString streamMessage(const QIODevice* device) {
    const auto* capped = static_cast<const CappedEntryDevice*>(device);
    return capped->overCap() ? readmsg::tooLarge() : readmsg::damaged();
}

} // namespace

bool XlsxReader::isWorkbook(ZipPackage& zip) {
    // Whether the main part really is a workbook is seen when open() reads it.
    const std::optional<QString> part = mainPart(zip);
    return part && zip.contains(*part);
}

bool XlsxReader::open(QString* error) {
    if (m_opened)
        return true;
    const std::optional<QString> workbook = mainPart(*m_zip);
    ZipPackage::Status status = ZipPackage::Status::Missing;
    const std::optional<QByteArray> bytes =
        workbook ? m_zip->readEntry(*workbook, &status) : std::nullopt;
    if (!bytes) {
        *error = status == ZipPackage::Status::Missing ? readmsg::notSpreadsheet()
                                                       : statusMessage(status);
        return false;
    }

    // Sheets name their parts through relationship ids.
    QList<std::pair<QString, QString>> sheets; // name, id
    QXmlStreamReader xml(*bytes);
    // Anything else as the main part (a document, a binary workbook) is not ours to read.
    if (!xml.readNextStartElement() || xml.name() != u"workbook") {
        *error = readmsg::notSpreadsheet();
        return false;
    }
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Only the main namespace's workbookPr: extensions (x15:workbookPr) share its name.
        if (xml.name() == u"workbookPr" && isMainNamespace(xml.namespaceUri())) {
            m_date1904 = isTrue(attribute(xml.attributes(), u"date1904"));
        } else if (xml.name() == u"sheet") {
            const QXmlStreamAttributes a = xml.attributes();
            QString id;
            for (const QXmlStreamAttribute& attr : a) {
                if (attr.name() == u"id" && !attr.namespaceUri().isEmpty())
                    id = attr.value().toString();
            }
            sheets.append({attribute(a, u"name").toString(), id});
        }
    }
    if (xml.hasError()) {
        *error = readmsg::damaged();
        return false;
    }

    const auto rels = readRelationships(*m_zip, *workbook, &status);
    if (!rels) {
        *error = statusMessage(status);
        return false;
    }
    for (const Relationship& rel : *rels) {
        if (rel.type.endsWith(u"/sharedStrings"))
            m_sharedStringsPart = rel.target;
        else if (rel.type.endsWith(u"/styles"))
            m_stylesPart = rel.target;
    }
    for (const auto& [name, id] : sheets) {
        const auto rel = rels->constFind(id);
        // Chart sheets and the like hold no cells.
        if (rel != rels->constEnd() && rel->type.endsWith(u"/worksheet"))
            m_sheets.append({name, rel->target});
    }
    m_opened = true;
    return true;
}

std::optional<QStringList> XlsxReader::sheetNames(QString* error) {
    if (!open(error))
        return std::nullopt;
    QStringList names;
    for (const Sheet& sheet : m_sheets)
        names.append(sheet.name);
    return names;
}

bool XlsxReader::readSheet(qsizetype index, SheetGrid& grid, QString* error) {
    if (!open(error))
        return false;
    return readStyles(error) && readSharedStrings(grid, error) &&
           readCells(m_sheets.at(index).part, grid, error);
}

bool XlsxReader::readSharedStrings(SheetGrid& grid, QString* error) {
    m_sharedStrings.clear();
    if (m_sharedStringsPart.isEmpty())
        return true;
    ZipPackage::Status status;
    std::unique_ptr<QIODevice> device = m_zip->openEntry(m_sharedStringsPart, &status);
    if (!device) {
        if (status == ZipPackage::Status::Missing)
            return true;
        *error = statusMessage(status);
        return false;
    }
    XmlScanner xml(device.get());
    while (!xml.atEnd()) {
        if (xml.readNext() != XmlScanner::StartElement || !xml.nameIs("si"))
            continue;
        m_sharedStrings.append(readStringItem(xml));
        // Counted once here; cells that use a string share its data. Each entry also costs
        // its list slot and string header, about 16 characters' worth, so a table of millions
        // of empty items is bounded too.
        if (!grid.countChars(m_sharedStrings.last().size() + 16)) {
            *error = readmsg::tooLarge();
            return false;
        }
    }
    if (xml.hasError()) {
        *error = streamMessage(device.get());
        return false;
    }
    return true;
}

bool XlsxReader::readStyles(QString* error) {
    m_cellStyles.clear();
    if (m_stylesPart.isEmpty())
        return true;
    ZipPackage::Status status;
    std::unique_ptr<QIODevice> device = m_zip->openEntry(m_stylesPart, &status);
    if (!device) {
        if (status == ZipPackage::Status::Missing)
            return true;
        *error = statusMessage(status);
        return false;
    }
    QHash<int, QString> customFormats;
    QList<int> xfFormats;
    bool inCellXfs = false;
    bool inFonts = false;
    int fonts = 0;
    bool chinese = false; // the default font (the first) has the GB2312 character set
    QXmlStreamReader xml(device.get());
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs")
            inCellXfs = false;
        if (token == QXmlStreamReader::EndElement && xml.name() == u"fonts")
            inFonts = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"numFmt") {
            const QXmlStreamAttributes a = xml.attributes();
            customFormats.insert(attribute(a, u"numFmtId").toInt(),
                                 attribute(a, u"formatCode").toString());
        } else if (xml.name() == u"fonts") {
            inFonts = true;
        } else if (inFonts && xml.name() == u"font") {
            ++fonts;
        } else if (inFonts && fonts == 1 && xml.name() == u"charset") {
            chinese = attribute(xml.attributes(), u"val") == u"134";
        } else if (xml.name() == u"cellXfs") {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == u"xf") {
            xfFormats.append(attribute(xml.attributes(), u"numFmtId").toInt());
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError()) {
        *error = streamMessage(device.get());
        return false;
    }
    // Styles share their format: each distinct one is parsed once.
    QHash<int, cellformat::Style> byFormat;
    m_cellStyles.reserve(xfFormats.size());
    for (int id : xfFormats) {
        auto style = byFormat.constFind(id);
        if (style == byFormat.constEnd()) {
            const auto custom = customFormats.constFind(id);
            style = byFormat.insert(id, custom != customFormats.constEnd()
                                            ? cellformat::classifyFormatCode(*custom)
                                            : cellformat::builtinStyle(id, chinese));
        }
        m_cellStyles.append(*style);
    }
    return true;
}

bool XlsxReader::readCells(const QString& part, SheetGrid& grid, QString* error) {
    ZipPackage::Status status;
    std::unique_ptr<QIODevice> device = m_zip->openEntry(part, &status);
    if (!device) {
        *error = statusMessage(status);
        return false;
    }
    XmlScanner xml(device.get());
    qint64 row = -1;
    qint64 column = -1;
    bool inSheetData = false;
    QByteArray value; // reused: most cells are numbers and need no QString
    while (!xml.atEnd()) {
        const XmlScanner::Token token = xml.readNext();
        if (token == XmlScanner::EndElement && xml.nameIs("sheetData"))
            break; // the rest (merged ranges, print settings) holds no values
        if (token != XmlScanner::StartElement)
            continue;
        if (xml.nameIs("sheetData")) {
            inSheetData = true;
        } else if (inSheetData && xml.nameIs("row")) {
            // A row without its number follows the one before; numbers are 1-based.
            row = std::max<qint64>(rawNumber(xml.rawAttribute("r"), row + 2) - 1, 0);
            column = -1;
            if (!grid.wantsRow(row))
                return true;
        } else if (inSheetData && xml.nameIs("c")) {
            const qint64 refColumn = columnOf(xml.rawAttribute("r"));
            column = refColumn >= 0 ? refColumn : column + 1;
            row = std::max<qint64>(row, 0);
            const QByteArray type = xml.rawAttribute("t").toByteArray();
            const qint64 styleIndex = rawNumber(xml.rawAttribute("s"), 0);
            value.resize(0);
            QString inlineText;
            bool hasInline = false;
            while (xml.readNextStartElement()) {
                if (xml.nameIs("v")) {
                    xml.readElementBytes(&value);
                } else if (xml.nameIs("is")) {
                    inlineText = readStringItem(xml);
                    hasInline = true;
                } else {
                    xml.skipCurrentElement(); // formulas, extensions
                }
            }
            if (xml.hasError())
                break;
            QString text;
            qint64 sharedIndex = -1; // the shared string the cell shows unchanged
            std::optional<QDateTime> date; // the value of a date cell, beside its text
            static const cellformat::Style general;
            const cellformat::Style& style =
                styleIndex < m_cellStyles.size() ? m_cellStyles.at(styleIndex) : general;
            if (type.isEmpty() || type == "n") {
                double number = 0;
                const char* end = value.constData() + value.size();
                const auto parsed = std::from_chars(value.constData(), end, number);
                if (parsed.ec == std::errc() && parsed.ptr == end) {
                    text = cellformat::styledText(number, style, m_date1904);
                    if (cellformat::showsDate(style))
                        date = cellformat::serialDateTime(number, m_date1904);
                } else {
                    text = QString::fromUtf8(value);
                }
            } else if (type == "s") {
                const qint64 index = rawNumber(value, -1);
                if (index >= 0 && index < m_sharedStrings.size()) {
                    text = cellformat::styledText(m_sharedStrings.at(index), style);
                    if (text.isSharedWith(m_sharedStrings.at(index)))
                        sharedIndex = index;
                }
            } else if (type == "inlineStr") {
                text = cellformat::styledText(hasInline ? inlineText : QString::fromUtf8(value),
                                              style);
            } else if (type == "b") {
                text = value.isEmpty()                   ? QString()
                       : value == "1" || value == "true" ? QStringLiteral("TRUE")
                                                         : QStringLiteral("FALSE");
            } else if (type == "d") {
                // Shown under the cell's format as the serial of that date would be; a cell
                // without one as yyyy-MM-dd.
                const QString iso = QString::fromUtf8(value);
                date = cellformat::isoDateTime(iso);
                const std::optional<double> serial = cellformat::isoDateSerial(iso, m_date1904);
                if (serial && (!style.code.isEmpty() || style.kind != cellformat::Kind::General))
                    text = cellformat::styledText(*serial, style, m_date1904);
                else
                    text = cellformat::isoDateText(iso);
                if (text.isEmpty())
                    text = iso;
            } else if (type == "str") { // a formula's text result
                text = cellformat::styledText(unescapeText(QString::fromUtf8(value)), style);
            } else {
                text = unescapeText(QString::fromUtf8(value)); // "e" and unknown types
            }
            if (!(sharedIndex >= 0 ? grid.setSharedCell(row, column, sharedIndex, text)
                                   : grid.setCell(row, column, text)) ||
                (date && !text.isEmpty() && !grid.setCellDate(row, column, *date))) {
                *error = readmsg::tooLarge();
                return false;
            }
        }
    }
    // The scanner ends at the root's end; a sheet without <sheetData> has no values.
    if (xml.hasError() || !static_cast<CappedEntryDevice*>(device.get())->readToEndIntact()) {
        *error = streamMessage(device.get());
        return false;
    }
    return true;
}
