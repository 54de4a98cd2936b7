#pragma once

#include "data/CellFormat.h"

#include <QList>
#include <QString>
#include <QStringList>

class SheetGrid;
class ZipPackage;

// Office Open XML workbooks (.xlsx, .xlsm): sheet names and paths from workbook.xml and its
// relationships, shared and inline strings, number formats from styles.xml for dates.
class XlsxReader {
public:
    explicit XlsxReader(ZipPackage& zip) : m_zip(zip) {}

    // Whether the package's main part is a workbook.
    static bool isWorkbook(ZipPackage& zip);

    // Reads the workbook part and its relationships.
    bool open(QString* error);
    QStringList sheetNames() const;
    // Fills `grid` with one sheet ("" = the first one).
    // `chosen` gets the name of the sheet read.
    bool readSheet(const QString& sheet, SheetGrid& grid, QString* chosen, QString* error);

private:
    struct Sheet {
        QString name;
        QString part;
    };
    bool readSharedStrings(SheetGrid& grid, QString* error);
    bool readStyles(QString* error);
    bool readCells(const QString& part, SheetGrid& grid, QString* error);

    ZipPackage& m_zip;
    QList<Sheet> m_sheets;
    QString m_sharedStringsPart;
    QString m_stylesPart;
    bool m_date1904 = false;
    QStringList m_sharedStrings;
    QList<cellformat::Style> m_cellStyles; // by cellXfs index
};
