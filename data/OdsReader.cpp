#include "data/OdsReader.h"

#include "data/CellFormat.h"
#include "data/ReadMessages.h"
#include "data/SheetGrid.h"
#include "data/XmlScanner.h"
#include "data/ZipPackage.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString kContent = QStringLiteral("content.xml");
// One cell's text; beyond this a file is hostile rather than a list of names.
constexpr qsizetype kMaxCellChars = 1048576;

// A repeat count: at least 1, at most `limit` (repeats past the grid's limits only matter
// for cells without values, which are never expanded).
qint64 repeatCount(QByteArrayView raw, qint64 limit) {
    qint64 n = 0;
    for (char c : raw) {
        if (c < '0' || c > '9')
            return 1;
        n = std::min(n * 10 + (c - '0'), limit);
    }
    return std::max<qint64>(n, 1);
}

// Moves to the start of office:spreadsheet; false when the document has none.
bool findSpreadsheet(XmlScanner& xml) {
    while (!xml.atEnd()) {
        if (xml.readNext() == XmlScanner::StartElement && xml.nameIs("spreadsheet"))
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

// A document saved with a password lists the encryption of its parts in the manifest;
// their bytes are not XML.
bool passwordProtected(ZipPackage& zip) {
    ZipPackage::Status status;
    const std::optional<QByteArray> manifest =
        zip.readEntry(QStringLiteral("META-INF/manifest.xml"), &status, 4 * 1048576);
    return manifest && manifest->contains("encryption-data");
}

std::unique_ptr<QIODevice> openContent(ZipPackage& zip, QString* error) {
    if (passwordProtected(zip)) {
        *error = readmsg::needsPassword();
        return nullptr;
    }
    ZipPackage::Status status;
    std::unique_ptr<QIODevice> device = zip.openEntry(kContent, &status);
    if (!device)
        *error = status == ZipPackage::Status::Missing ? readmsg::notSpreadsheet()
                                                       : statusMessage(status);
    return device;
}

// An ISO 8601 duration as ODS writes time values ("PT08H30M00S") as HH:mm:ss; empty when
// it is something else.
QString durationText(const QString& iso) {
    static const QRegularExpression pattern(
        QStringLiteral("^PT(\\d+)H(\\d+)M(\\d+(?:\\.\\d+)?)S$"));
    const QRegularExpressionMatch match = pattern.match(iso);
    if (!match.hasMatch())
        return {};
    const qint64 seconds = match.captured(1).toLongLong() * 3600 +
                           match.captured(2).toLongLong() * 60 +
                           std::llround(match.captured(3).toDouble());
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

bool OdsReader::isSpreadsheet(ZipPackage& zip) {
    ZipPackage::Status status;
    const std::optional<QByteArray> mimetype =
        zip.readEntry(QStringLiteral("mimetype"), &status, 4096);
    if (mimetype)
        return mimetype->trimmed().startsWith("application/vnd.oasis.opendocument.spreadsheet");
    return status == ZipPackage::Status::Missing && zip.contains(kContent);
}

std::optional<QStringList> OdsReader::sheetNames(QString* error) {
    std::unique_ptr<QIODevice> device = openContent(*m_zip, error);
    if (!device)
        return std::nullopt;
    XmlScanner xml(device.get());
    if (!findSpreadsheet(xml)) {
        *error = xml.hasError() ? streamMessage(device.get()) : readmsg::notSpreadsheet();
        return std::nullopt;
    }
    QStringList names;
    while (xml.readNextStartElement()) {
        if (xml.nameIs("table"))
            names.append(xml.attribute("name"));
        xml.skipCurrentElement();
    }
    if (xml.hasError()) {
        *error = streamMessage(device.get());
        return std::nullopt;
    }
    return names;
}

bool OdsReader::readSheet(qsizetype index, SheetGrid& grid, QString* error) {
    std::unique_ptr<QIODevice> device = openContent(*m_zip, error);
    if (!device)
        return false;
    XmlScanner xml(device.get());
    if (!findSpreadsheet(xml)) {
        *error = xml.hasError() ? streamMessage(device.get()) : readmsg::notSpreadsheet();
        return false;
    }
    bool found = false;
    qsizetype tables = 0;
    while (!found && xml.readNextStartElement()) {
        if (xml.nameIs("table") && tables++ == index) {
            found = true;
            m_row = 0;
            m_tooLarge = false;
            m_done = false;
            if (!readTable(xml, grid))
                break;
            continue;
        }
        xml.skipCurrentElement();
    }
    if (m_tooLarge || grid.overLimit()) {
        *error = readmsg::tooLarge();
        return false;
    }
    if ((xml.hasError() && !m_done) || !found ||
        !static_cast<CappedEntryDevice*>(device.get())->readToEndIntact()) {
        *error = streamMessage(device.get());
        return false;
    }
    return true;
}

// Rows may sit in header-row, row-group and rows wrappers, nested to any depth: counted
// here rather than recursed into, so a file nesting them by the hundred thousand cannot
// overflow the stack.
bool OdsReader::readTable(XmlScanner& xml, SheetGrid& grid) {
    qint64 depth = 0; // open wrappers inside the table
    for (;;) {
        if (!xml.readNextStartElement()) {
            if (xml.hasError() || depth == 0)
                break;
            --depth; // the end of a wrapper
            continue;
        }
        if (xml.nameIs("table-row")) {
            if (!readRow(xml, grid))
                return false;
        } else if (xml.nameIs("table-header-rows") || xml.nameIs("table-rows") ||
                   xml.nameIs("table-row-group")) {
            ++depth;
        } else {
            xml.skipCurrentElement();
        }
    }
    return !xml.hasError();
}

bool OdsReader::readRow(XmlScanner& xml, SheetGrid& grid) {
    if (!grid.wantsRow(m_row)) {
        m_done = true;
        return false;
    }
    const qint64 rowRepeat =
        repeatCount(xml.rawAttribute("number-rows-repeated"), SheetGrid::kMaxRows + 1);
    struct Run {
        qint64 column;
        qint64 repeat;
        QString text;
        std::optional<QDateTime> date; // a date cell's value, beside the text it shows
    };
    QList<Run> runs;
    qint64 column = 0;
    CellValue cell;
    while (xml.readNextStartElement()) {
        if (!xml.nameIs("table-cell") && !xml.nameIs("covered-table-cell")) {
            xml.skipCurrentElement();
            continue;
        }
        const qint64 repeat =
            repeatCount(xml.rawAttribute("number-columns-repeated"), SheetGrid::kMaxColumns + 1);
        if (xml.nameIs("covered-table-cell")) {
            // Hidden under a merged cell: the spreadsheet does not show what it holds.
            xml.skipCurrentElement();
            column += repeat;
            continue;
        }
        cell.type = xml.rawAttribute("value-type").toByteArray();
        cell.value = xml.attribute("value");
        // A time cell keeps its time-value in the same place.
        cell.dateValue = xml.attribute(cell.type == "time" ? "time-value" : "date-value");
        cell.booleanValue = xml.attribute("boolean-value");
        cell.stringValue = xml.attribute("string-value");
        QString text = readCell(xml, cell);
        if (m_tooLarge)
            return false;
        if (!text.isEmpty())
            runs.append(
                {column, repeat, std::move(text),
                 cell.type == "date" ? cellformat::isoDateTime(cell.dateValue) : std::nullopt});
        column += repeat;
    }
    if (xml.hasError())
        return false;
    for (qint64 k = 0; k < rowRepeat && !runs.isEmpty(); ++k) {
        if (!grid.wantsRow(m_row + k))
            break;
        for (const Run& run : runs) {
            for (qint64 j = 0; j < run.repeat; ++j) {
                if (!grid.setCell(m_row + k, run.column + j, run.text) ||
                    (run.date && !grid.setCellDate(m_row + k, run.column + j, *run.date)))
                    return false;
            }
        }
    }
    m_row += rowRepeat;
    return true;
}

QString OdsReader::readCell(XmlScanner& xml, const CellValue& cell) {
    QStringList paragraphs;
    while (xml.readNextStartElement()) {
        if (xml.nameIs("p") || xml.nameIs("h"))
            paragraphs.append(readParagraph(xml));
        else
            xml.skipCurrentElement(); // comments, drawings
        if (m_tooLarge)
            return {};
    }
    const QString shown = paragraphs.join(u'\n');
    if (cell.type == "boolean")
        return cell.booleanValue == u"true" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (cell.type == "string" && !cell.stringValue.isNull())
        return cell.stringValue;
    // Numbers, dates and times come with the text the spreadsheet shows for them (its
    // decimals, date order, currency); the value stands in only when that is missing.
    if (!shown.isEmpty() || cell.type.isEmpty() || cell.type == "string")
        return shown;
    if (cell.type == "float" || cell.type == "currency" || cell.type == "percentage") {
        bool ok = false;
        const double value = cell.value.toDouble(&ok);
        if (!ok)
            return shown;
        return cell.type == "percentage" ? cellformat::numberText(value * 100) + u'%'
                                         : cellformat::numberText(value);
    }
    if (cell.type == "date")
        return cellformat::isoDateText(cell.dateValue);
    if (cell.type == "time")
        return durationText(cell.dateValue);
    return shown;
}

// The text of a text:p, with white space collapsed as the format asks and the space,
// tab and line-break elements turned back into characters.
QString OdsReader::readParagraph(XmlScanner& xml) {
    QString text;
    bool lastWasSpace = true; // leading white space is dropped
    int depth = 0;
    while (!xml.atEnd()) {
        const XmlScanner::Token token = xml.readNext();
        if (token == XmlScanner::Characters) {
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
        } else if (token == XmlScanner::StartElement) {
            if (xml.nameIs("s")) {
                const qint64 count = repeatCount(xml.rawAttribute("c"), kMaxCellChars + 1);
                if (text.size() + count > kMaxCellChars) {
                    m_tooLarge = true;
                    break;
                }
                text.append(QString(count, u' '));
                lastWasSpace = false;
                xml.skipCurrentElement();
            } else if (xml.nameIs("tab")) {
                text.append(u'\t');
                xml.skipCurrentElement();
            } else if (xml.nameIs("line-break")) {
                text.append(u'\n');
                xml.skipCurrentElement();
            } else if (xml.nameIs("note") || xml.nameIs("annotation") || xml.nameIs("ruby-text")) {
                xml.skipCurrentElement();
            } else {
                ++depth; // spans, links and the like: their text counts
            }
        } else if (token == XmlScanner::EndElement) {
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
