#pragma once

#include "data/CellDates.h"
#include "data/TextRows.h"

#include <QList>
#include <QString>
#include <QStringList>

// One sheet read as a table: a header row naming the columns, then the data rows.
struct DataTable {
    QString sourcePath;      // the file read
    QString sheet;           // the sheet read ("" for CSV)
    QString textEncoding;    // the encoding a CSV was read in ("" for workbooks)
    int headerRow = 1;       // the sheet's row that named the columns (1-based); 0: none
    QStringList columns;     // the header row's cells, in column order
    TextRows rows;           // the data rows below the header, each padded to columns.size()
    // The sheet's own number (1-based) of each data row, as the user finds it in the sheet;
    // empty when the table was not read from a sheet.
    QList<int> sheetRows;
    // The date (or date-time) that workbook cells of `rows` hold beside the text they show,
    // where the file keeps one; none for CSV and databases. Only date formats read it.
    CellDates dates;

    // The date value of cell (row, column) of the data rows (0-based), when it holds one.
    std::optional<QDateTime> dateAt(qsizetype row, qsizetype column) const {
        return dates.at(row, column);
    }

    // The sheet's number of data row `row` (0-based).
    int sheetRowOf(int row) const {
        return row >= 0 && row < sheetRows.size() ? sheetRows[row] : headerRow + 1 + row;
    }

    // Rows below the header left out because every cell of them was empty: they are not
    // data, and printing one page each would waste the paper.
    qsizetype skippedRows = 0;
};
