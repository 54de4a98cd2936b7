#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class SheetGrid;

// Excel 97-2003 workbooks (.xls): BIFF8 records in a compound file, with formulas'
// stored results and numbers shown under their cell formats.
class XlsReader {
public:
    explicit XlsReader(const QString& path) : m_path(path) {}

    std::optional<QStringList> sheetNames(QString* error) const;
    // Fills `grid` with one sheet ("" = the first one).
    // `chosen` gets the name of the sheet read.
    bool readSheet(const QString& sheet, SheetGrid& grid, QString* chosen, QString* error) const;

private:
    QString m_path;
};
