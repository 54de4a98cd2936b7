#include "data/SheetGrid.h"

#include <algorithm>

qint64 SheetGrid::heldWith(qint64 row, qint64 column) const {
    const qint64 held = m_rows.m_cells.size() + m_late.size();
    if (row >= m_rows.size())
        return held + column + 1; // a new last row, up to this cell
    const qint64 count = m_rows.columnCount(row);
    if (column < count)
        return held;
    return row == m_rows.size() - 1 ? held + column + 1 - count : held + 1;
}

bool SheetGrid::admit(qint64 row, qint64 column, qint64 chars) {
    if (m_overLimit)
        return false;
    // What is held is bounded, not the rectangle the cells span: rows are padded only when
    // they are taken, and the cells that padding makes are counted then.
    const qint64 width = std::max<qint64>(m_width, column + 1);
    if (row < 0 || column < 0 || row >= kMaxRows || column >= kMaxColumns ||
        heldWith(row, column) > kMaxCells || !countChars(chars)) {
        m_overLimit = true;
        return false;
    }
    m_width = width;
    return true;
}

bool SheetGrid::setCell(qint64 row, qint64 column, const QString& text) {
    if (m_overLimit)
        return false;
    if (text.isEmpty() || !wantsRow(row))
        return true;
    if (!admit(row, column, text.size()))
        return false;
    place(row, column, spanOf(row, column, text));
    return true;
}

bool SheetGrid::setSharedCell(qint64 row, qint64 column, qsizetype index, const QString& text) {
    // Each counted entry costs at least 16 characters: a larger index is none of a table
    // within the limits, and its text is counted as any other.
    constexpr qsizetype kMaxEntries = kMaxChars / 16;
    if (index < 0 || index >= kMaxEntries)
        return setCell(row, column, text);
    if (m_overLimit)
        return false;
    if (text.isEmpty() || !wantsRow(row))
        return true;
    if (!admit(row, column, 0))
        return false;
    if (m_shared.size() <= index)
        m_shared.resize(index + 1);
    Span& span = m_shared[index];
    if (span.size != text.size() || m_rows.textOf(span) != text)
        span = m_rows.store(text);
    place(row, column, span);
    return true;
}

bool SheetGrid::setCellDate(qint64 row, qint64 column, const QDateTime& value) {
    if (m_overLimit)
        return false;
    if (!wantsRow(row))
        return true;
    // A position given again replaces its date, so only a file repeating positions out of
    // order can make more dates than cells.
    if (m_dates.size() >= kMaxCells) {
        m_overLimit = true;
        return false;
    }
    m_dates.add(row, column, value);
    return true;
}

CellDates SheetGrid::takeDates() {
    CellDates dates = std::move(m_dates);
    m_dates = CellDates();
    dates.sort();
    return dates;
}

SheetGrid::Span SheetGrid::spanOf(qint64 row, qint64 column, const QString& text) {
    // A value repeated along the row (a run of equal cells) or down its column is kept once.
    if (m_lastSpan.size == text.size() && m_rows.textOf(m_lastSpan) == text)
        return m_lastSpan;
    m_lastSpan = m_rows.storeBelow(row - 1, column, text);
    return m_lastSpan;
}

void SheetGrid::place(qint64 row, qint64 column, Span span) {
    QList<Span>& cells = m_rows.m_cells;
    QList<quint32>& ends = m_rows.m_rowEnds;
    while (ends.size() <= row)
        ends.append(quint32(cells.size()));
    const qsizetype begin = m_rows.cellBegin(row);
    const qsizetype count = m_rows.cellEnd(row) - begin;
    if (column < count) {
        cells[begin + column] = span; // a repeated position replaces the earlier value
    } else if (row == ends.size() - 1) {
        cells.resize(begin + column); // empty cells up to this one
        cells.append(span);
        ends.last() = quint32(cells.size());
    } else {
        m_late.append({row, column, span});
    }
}

void SheetGrid::reserve(qint64 rows, qint64 cells, qint64 chars) {
    if (m_maxRows >= 0 || !m_rows.isEmpty())
        return;
    m_rows.reserve(std::clamp<qint64>(rows, 0, kMaxRows), std::clamp<qint64>(cells, 0, kMaxCells),
                   std::clamp<qint64>(chars, 0, kMaxChars));
}

bool SheetGrid::countChars(qint64 chars) {
    m_chars += chars;
    if (m_chars > kMaxChars)
        m_overLimit = true;
    return !m_overLimit;
}

bool SheetGrid::takeRows(TextRows* rows, bool padEmptyRows) {
    if (m_overLimit)
        return false;
    const qsizetype rowCount = m_rows.size();
    // Rows that hold a cell: only those with a late cell are not known from their own.
    QList<bool> hasLate;
    if (!m_late.isEmpty()) {
        hasLate.resize(rowCount);
        for (const LateCell& cell : m_late)
            hasLate[cell.row] = true;
    }
    auto padded = [&](qsizetype row) {
        return padEmptyRows || m_rows.columnCount(row) > 0 || (!hasLate.isEmpty() && hasLate[row]);
    };
    qint64 total = 0;
    for (qsizetype row = 0; row < rowCount; ++row)
        total += padded(row) ? m_width : 0;
    if (total > kMaxCells) {
        m_overLimit = true;
        return false;
    }
    QList<quint32> ends;
    ends.reserve(rowCount);
    for (qsizetype row = 0; row < rowCount; ++row)
        ends.append(quint32((row > 0 ? ends.last() : 0) + (padded(row) ? m_width : 0)));
    QList<Span>& cells = m_rows.m_cells;
    if (total > cells.capacity())
        cells.reserve(total); // at its final size, rather than grown: no slack is kept
    // Padded in place, from the last row back: each row moves towards the end.
    cells.resize(total);
    Span* data = cells.data();
    for (qsizetype row = rowCount - 1; row >= 0; --row) {
        const qsizetype from = m_rows.cellBegin(row), count = m_rows.columnCount(row);
        const qsizetype to = row > 0 ? ends.at(row - 1) : 0;
        std::copy_backward(data + from, data + from + count, data + to + count);
        std::fill(data + to + count, data + ends.at(row), Span());
    }
    if (cells.capacity() - total > total / 8)
        cells.squeeze(); // a reservation or growth far past the cells
    // In the order they came, so a repeated position keeps its last value.
    for (const LateCell& cell : m_late)
        cells[(cell.row > 0 ? ends.at(cell.row - 1) : 0) + cell.column] = cell.span;
    m_rows.m_rowEnds = std::move(ends);
    m_rows.m_text.squeeze();
    *rows = std::move(m_rows);
    m_rows = TextRows();
    m_late = {};
    m_shared = {};
    m_lastSpan = {};
    m_width = 0;
    return true;
}

bool SheetGrid::takeRows(QList<QStringList>* rows, bool padEmptyRows) {
    TextRows taken;
    if (!takeRows(&taken, padEmptyRows))
        return false;
    *rows = taken.toList();
    return true;
}
