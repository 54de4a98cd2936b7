#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class SheetGrid;

// One spreadsheet file opened for reading, whatever its format: the names of its sheets,
// and the cells of one of them. Messages are those of readmsg.
class SheetSource {
public:
    virtual ~SheetSource() = default;

    // Sheet names in workbook order.
    virtual std::optional<QStringList> sheetNames(QString* error) = 0;
    // Fills `grid` with sheet `index` of sheetNames().
    virtual bool readSheet(qsizetype index, SheetGrid& grid, QString* error) = 0;
    // False for plain text: its one sheet is named after the file, and any name picks it.
    virtual bool namesItsSheets() const { return true; }
    // The encoding plain text was read in, once read; empty for workbooks.
    virtual QString textEncoding() const { return {}; }
};
