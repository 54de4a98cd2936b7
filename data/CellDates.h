#pragma once

#include <QDateTime>
#include <QList>
#include <optional>

// The dates (and date-times) that workbook cells hold beside the text they show: a number
// under a date format, an OpenDocument date value. Few cells hold one, so only those are
// kept, by position: 12 bytes a date cell and nothing for any other. A value is a wall-clock
// time to the second, without a zone, as the sheet stores it.
class CellDates {
public:
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }

    // The value of cell (row, column), 0-based; nothing when the cell holds none.
    std::optional<QDateTime> at(qsizetype row, qsizetype column) const;

    // Adds a cell's value (its date and time as they read, to the second); a position given
    // again keeps its last value. Cells may come in any order; sort() puts them in order
    // before they are looked up.
    void add(qint64 row, qint64 column, const QDateTime& value);
    void sort();
    // As TextRows::keepRows: row i becomes the old row keep[i] (keep ascending), and cells
    // from column `width` on are dropped.
    void keepRows(const QList<qsizetype>& keep, qsizetype width);

private:
    struct Entry {
        quint32 row;
        quint32 columnAndSecond; // the column (14 bits), then the second of the day
        qint32 julianDay;
        quint32 column() const { return columnAndSecond & kColumnMask; }
    };
    static constexpr quint32 kColumnBits = 14; // a sheet's 16,384 columns
    static constexpr quint32 kColumnMask = (1u << kColumnBits) - 1;
    // Positions compare as one number: row first, then column.
    static quint64 keyOf(quint32 row, quint32 column) { return quint64(row) << 32 | column; }
    static quint64 keyOf(const Entry& e) { return keyOf(e.row, e.column()); }

    QList<Entry> m_entries; // by row, then column, once sorted
    bool m_sorted = true;
};
