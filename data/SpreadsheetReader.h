#pragma once

#include "data/DataTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Reads .xlsx, .xls, .ods and .csv/.txt files for batch printing. The format is chosen by
// the file's content first and its extension second. Cell values come out as the user sees
// them: dates as yyyy-MM-dd, whole numbers without ".0", empty cells as empty text.
// On failure nothing is returned and `error` (when given) holds a message for the user.
class SpreadsheetReader {
public:
    // Sheet names in workbook order; CSV gives one entry (the file's base name).
    static std::optional<QStringList> sheetNames(const QString& path, QString* error);
    // All rows of a sheet as the user sees them (row 1 first), at most maxRows when >= 0.
    // An empty `sheet` means the first one; CSV ignores it. Trailing empty rows and columns
    // are dropped; every row is padded to the same width.
    // A CSV is read in `encoding` when one is given; `usedEncoding` gets the one it was.
    static std::optional<QList<QStringList>> readRows(const QString& path, const QString& sheet,
                                                      qint64 maxRows, QString* error,
                                                      const QString& encoding = {},
                                                      QString* usedEncoding = nullptr);
    // Header row number headerRow (1-based); data = rows below it, less the rows whose every
    // cell is empty (counted in skippedRows). headerRow 0: no header, every row is data and
    // the columns are named 第1列, 第2列, … Error when past the end or the sheet has no rows.
    // A CSV is read in `encoding` when one is given (textEncoding says which it was).
    static std::optional<DataTable> readTable(const QString& path, const QString& sheet,
                                              int headerRow, QString* error,
                                              const QString& encoding = {});
};
