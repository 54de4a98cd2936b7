#include "data/OdsReader.h"

#include "data/CellFormat.h"
#include "data/ReadMessages.h"
#include "data/SheetGrid.h"
#include "data/XmlUtil.h"
#include "data/ZipPackage.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <memory>

using xmlutil::attribute;

namespace {

const QString kContent = QStringLiteral("content.xml");
constexpr QStringView kTableNs = u"urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr QStringView kTextNs = u"urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr QStringView kOfficeNs = u"urn:oasis:names:tc:opendocument:xmlns:office:1.0";
// One cell's text; beyond this a file is hostile rather than a list of names.
constexpr qsizetype kMaxCellChars = 1048576;

// A repeat count: at least 1, at most `limit` (repeats past the grid's limits only matter
// for cells without values, which are never expanded).
qint64 repeatCount(const QXmlStreamAttributes& attributes, QStringView name, qint64 limit) {
    bool ok = false;
    const qint64 n = attribute(attributes, name).toLongLong(&ok);
    return ok && n > 1 ? std::min(n, limit) : 1;
}

bool isTable(const QXmlStreamReader& xml) {
    return xml.name() == u"table" && xml.namespaceUri() == kTableNs;
}

// Moves to the start of office:spreadsheet; false when the document has none.
bool findSpreadsheet(QXmlStreamReader& xml) {
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"spreadsheet" &&
            xml.namespaceUri() == kOfficeNs)
            return true;
    }
    return false;
}

QString streamMessage(const QIODevice* device) {
    return static_cast<const CappedEntryDevice*>(device)->overCap() ? readmsg::tooLarge()
                                                                     : readmsg::damaged();
}

QString statusMessage(ZipPackage::Status status) {
    return status == ZipPackage::Status::TooLarge ? readmsg::tooLarge() : readmsg::damaged();
}

} // namespace

bool OdsReader::isSpreadsheet(ZipPackage& zip) {
    ZipPackage::Status status;
    const std::optional<QByteArray> mimetype = zip.readEntry(QStringLiteral("mimetype"), &status, 4096);
    if (mimetype)
        return mimetype->trimmed().startsWith("application/vnd.oasis.opendocument.spreadsheet");
    return status == ZipPackage::Status::Missing && zip.contains(kContent);
}

std::optional<QStringList> OdsReader::sheetNames(QString* error) {
    ZipPackage::Status status;
    std::unique_ptr<QIODevice> device = m_zip.openEntry(kContent, &status);
    if (!device) {
        *error = status == ZipPackage::Status::Missing ? readmsg::notSpreadsheet()
                                                       : statusMessage(status);
        return std::nullopt;
    }
    QXmlStreamReader xml(device.get());
    if (!findSpreadsheet(xml)) {
        *error = xml.hasError() ? streamMessage(device.get()) : readmsg::notSpreadsheet();
        return std::nullopt;
    }
    QStringList names;
    while (xml.readNextStartElement()) {
        if (isTable(xml))
            names.append(attribute(xml.attributes(), u"name").toString());
        xml.skipCurrentElement();
    }
    if (xml.hasError()) {
        *error = streamMessage(device.get());
        return std::nullopt;
    }
    return names;
}

bool OdsReader::readSheet(const QString& sheet, SheetGrid& grid, QString* chosen,
                          QString* error) {
    ZipPackage::Status status;
    std::unique_ptr<QIODevice> device = m_zip.openEntry(kContent, &status);
    if (!device) {
        *error = status == ZipPackage::Status::Missing ? readmsg::notSpreadsheet()
                                                       : statusMessage(status);
        return false;
    }
    QXmlStreamReader xml(device.get());
    if (!findSpreadsheet(xml)) {
        *error = xml.hasError() ? streamMessage(device.get()) : readmsg::notSpreadsheet();
        return false;
    }
    bool found = false;
    bool anyTable = false;
    while (!found && xml.readNextStartElement()) {
        if (isTable(xml)) {
            anyTable = true;
            if (sheet.isEmpty() || attribute(xml.attributes(), u"name") == sheet) {
                found = true;
                *chosen = attribute(xml.attributes(), u"name").toString();
                m_row = 0;
                m_tooLarge = false;
                m_done = false;
                if (!readTable(xml, grid))
                    break;
                continue;
            }
        }
        xml.skipCurrentElement();
    }
    if (m_tooLarge || grid.overLimit()) {
        *error = readmsg::tooLarge();
        return false;
    }
    if (xml.hasError() && !m_done) {
        *error = streamMessage(device.get());
        return false;
    }
    if (!found) {
        *error = anyTable ? readmsg::noSuchSheet(sheet) : readmsg::noSheets();
        return false;
    }
    return true;
}

// Rows may sit in header-row, row-group and rows wrappers, nested.
bool OdsReader::readTable(QXmlStreamReader& xml, SheetGrid& grid) {
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == u"table-row") {
            if (!readRow(xml, grid))
                return false;
        } else if (name == u"table-header-rows" || name == u"table-rows" ||
                   name == u"table-row-group") {
            if (!readTable(xml, grid))
                return false;
        } else {
            xml.skipCurrentElement();
        }
    }
    return !xml.hasError();
}

bool OdsReader::readRow(QXmlStreamReader& xml, SheetGrid& grid) {
    if (!grid.wantsRow(m_row)) {
        m_done = true;
        return false;
    }
    const qint64 rowRepeat =
        repeatCount(xml.attributes(), u"number-rows-repeated", SheetGrid::kMaxRows + 1);
    struct Run {
        qint64 column;
        qint64 repeat;
        QString text;
    };
    QList<Run> runs;
    qint64 column = 0;
    while (xml.readNextStartElement()) {
        if (xml.name() != u"table-cell" && xml.name() != u"covered-table-cell") {
            xml.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes attributes = xml.attributes();
        const qint64 repeat =
            repeatCount(attributes, u"number-columns-repeated", SheetGrid::kMaxColumns + 1);
        QString text = readCell(xml, attributes);
        if (m_tooLarge)
            return false;
        if (!text.isEmpty())
            runs.append({column, repeat, std::move(text)});
        column += repeat;
    }
    if (xml.hasError())
        return false;
    for (qint64 k = 0; k < rowRepeat && !runs.isEmpty(); ++k) {
        if (!grid.wantsRow(m_row + k))
            break;
        for (const Run& run : runs) {
            for (qint64 j = 0; j < run.repeat; ++j) {
                if (!grid.setCell(m_row + k, run.column + j, run.text))
                    return false;
            }
        }
    }
    m_row += rowRepeat;
    return true;
}

QString OdsReader::readCell(QXmlStreamReader& xml, const QXmlStreamAttributes& attributes) {
    QStringList paragraphs;
    while (xml.readNextStartElement()) {
        if ((xml.name() == u"p" || xml.name() == u"h") && xml.namespaceUri() == kTextNs)
            paragraphs.append(readParagraph(xml));
        else
            xml.skipCurrentElement(); // comments, drawings
        if (m_tooLarge)
            return {};
    }
    const QString shown = paragraphs.join(u'\n');
    const QStringView type = attribute(attributes, u"value-type");
    if (type == u"float") {
        bool ok = false;
        const double value = attribute(attributes, u"value").toDouble(&ok);
        return ok ? cellformat::numberText(value) : shown;
    }
    if (type == u"percentage") {
        bool ok = false;
        const double value = attribute(attributes, u"value").toDouble(&ok);
        return !shown.isEmpty() || !ok ? shown : cellformat::numberText(value * 100) + u'%';
    }
    if (type == u"date") {
        const QString date = cellformat::isoDateText(attribute(attributes, u"date-value"));
        return date.isEmpty() ? shown : date;
    }
    if (type == u"boolean") {
        const QStringView value = attribute(attributes, u"boolean-value");
        return value == u"true" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    if (type == u"string") {
        const QStringView value = attribute(attributes, u"string-value");
        if (!value.isNull())
            return value.toString();
    }
    return shown; // string, currency, time: the text as displayed
}

// The text of a text:p, with white space collapsed as the format asks and the space,
// tab and line-break elements turned back into characters.
QString OdsReader::readParagraph(QXmlStreamReader& xml) {
    QString text;
    bool lastWasSpace = true; // leading white space is dropped
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Characters) {
            for (QChar c : xml.text()) {
                if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
                    if (!lastWasSpace)
                        text.append(u' ');
                    lastWasSpace = true;
                } else {
                    text.append(c);
                    lastWasSpace = false;
                }
            }
        } else if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == u"s") {
                bool ok = false;
                const qint64 n = attribute(xml.attributes(), u"c").toLongLong(&ok);
                const qint64 count = ok && n > 1 ? n : 1;
                if (text.size() + count > kMaxCellChars) {
                    m_tooLarge = true;
                    break;
                }
                text.append(QString(count, u' '));
                lastWasSpace = false;
                xml.skipCurrentElement();
            } else if (name == u"tab") {
                text.append(u'\t');
                xml.skipCurrentElement();
            } else if (name == u"line-break") {
                text.append(u'\n');
                xml.skipCurrentElement();
            } else if (name == u"note" || name == u"annotation" || name == u"ruby-text") {
                xml.skipCurrentElement();
            } else {
                ++depth; // spans, links and the like: their text counts
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 0)
                break;
            --depth;
        }
        if (text.size() > kMaxCellChars) {
            m_tooLarge = true;
            break;
        }
    }
    return text;
}
