#pragma once

#include "data/CellDates.h"
#include "data/TextRows.h"

#include <QList>
#include <QString>
#include <QStringList>

// Collects the non-empty cells of one sheet by position and hands back the rows as the
// user sees them: gaps filled with empty text, trailing empty rows and columns dropped,
// every row padded to the same width. Limits keep memory bounded on hostile files.
// Cells are kept as TextRows while they arrive, so a sheet read whole costs about its text.
class SheetGrid {
public:
    static constexpr qint64 kMaxRows = 1048576;
    static constexpr qint64 kMaxColumns = 16384;
    // Cells held while reading (a row up to its last cell), and cells handed back once
    // padded: a sparse sheet is not a large one.
    static constexpr qint64 kMaxCells = 5000000;
    static constexpr qint64 kMaxChars = 64 * 1048576; // text kept, in UTF-16 units

    // maxRows < 0: no limit on the rows wanted.
    explicit SheetGrid(qint64 maxRows = -1) : m_maxRows(maxRows) {}

    // Whether rows from `row` (0-based) on are still wanted; readers stop when not.
    bool wantsRow(qint64 row) const { return m_maxRows < 0 || row < m_maxRows; }
    // Stores one cell (0-based); empty text is not stored. False once a limit is passed.
    bool setCell(qint64 row, qint64 column, const QString& text);
    // Stores a cell showing entry `index` of a shared string table as `text`: counted with
    // the table already (countChars), not again, and kept once however many cells show it.
    bool setSharedCell(qint64 row, qint64 column, qsizetype index, const QString& text);
    // Keeps the date a cell holds beside its text (a date-formatted number), for a cell whose
    // text was just set and was not empty. False once a limit is passed.
    bool setCellDate(qint64 row, qint64 column, const QDateTime& value);
    // Room for a sheet expected to hold about `rows` rows of `cells` cells in all, with
    // `chars` characters of text, so the cells need not be moved as they grow; within the
    // limits, and only when every row is wanted.
    void reserve(qint64 rows, qint64 cells, qint64 chars);
    // Adds to the count of text kept elsewhere (a shared string table) for the text limit.
    bool countChars(qint64 chars);
    bool overLimit() const { return m_overLimit; }

    // The rows, padded (rows without any cell too, unless padEmptyRows is false); false
    // when a limit was passed, the padded rows' cells included. The grid is empty afterwards.
    bool takeRows(TextRows* rows, bool padEmptyRows = true);
    bool takeRows(QList<QStringList>* rows, bool padEmptyRows = true);
    // The cells' dates, by the rows' positions before padding: take them with the rows.
    CellDates takeDates();

private:
    using Span = TextRows::Span;
    // A cell for a row already followed by others, past the cells that row holds: set in
    // place when the rows are taken.
    struct LateCell {
        qint64 row;
        qint64 column;
        Span span;
    };

    // Whether a cell may go at (row, column): within the limits, `chars` more counted.
    bool admit(qint64 row, qint64 column, qint64 chars);
    // The cells held once a cell is placed at (row, column).
    qint64 heldWith(qint64 row, qint64 column) const;
    Span spanOf(qint64 row, qint64 column, const QString& text);
    void place(qint64 row, qint64 column, Span span);

    TextRows m_rows; // the rows so far, each as long as its last cell
    QList<LateCell> m_late;
    CellDates m_dates;
    QList<Span> m_shared; // by shared string index, where its text went (size 0: not yet)
    Span m_lastSpan;      // the text stored last, for repeated values along a row
    qint64 m_maxRows;
    qint64 m_chars = 0;
    qint64 m_width = 0;
    bool m_overLimit = false;
};
