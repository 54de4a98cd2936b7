#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class SheetGrid;
class XmlScanner;
class ZipPackage;

// OpenDocument spreadsheets (.ods): the tables of content.xml. Repeated rows and cells are
// expanded only up to the last one holding a value, so the 1,048,576-row filler that
// writers put at the end of a table costs nothing.
class OdsReader {
public:
    explicit OdsReader(ZipPackage& zip) : m_zip(zip) {}

    // Whether the package says it is an OpenDocument spreadsheet.
    static bool isSpreadsheet(ZipPackage& zip);

    std::optional<QStringList> sheetNames(QString* error);
    // Fills `grid` with one table ("" = the first one).
    // `chosen` gets the name of the table read.
    bool readSheet(const QString& sheet, SheetGrid& grid, QString* chosen, QString* error);

private:
    struct CellValue {
        QByteArray type;
        QString value;
        QString dateValue;
        QString booleanValue;
        QString stringValue;
    };
    bool readTable(XmlScanner& xml, SheetGrid& grid);
    bool readRow(XmlScanner& xml, SheetGrid& grid);
    QString readCell(XmlScanner& xml, const CellValue& cell);
    QString readParagraph(XmlScanner& xml);

    ZipPackage& m_zip;
    qint64 m_row = 0;
    bool m_tooLarge = false;
    bool m_done = false; // enough rows read
};
