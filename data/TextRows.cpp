#include "data/TextRows.h"

#include <QHash>

#include <algorithm>
#include <limits>

TextRows::TextRows(std::initializer_list<QStringList> rows) {
    for (const QStringList& cells : rows)
        append(cells);
}

TextRows::TextRows(const QList<QStringList>& rows) {
    qsizetype cells = 0;
    for (const QStringList& row : rows)
        cells += row.size();
    reserve(rows.size(), cells);
    for (const QStringList& row : rows)
        append(row);
}

void TextRows::reserve(qsizetype rows, qsizetype cells, qsizetype chars) {
    m_rowEnds.reserve(rows);
    if (cells > 0)
        m_cells.reserve(cells);
    if (chars > 0)
        m_text.reserve(chars);
}

void TextRows::clear() {
    m_text = QString();
    m_cells = QList<Span>();
    m_rowEnds = QList<quint32>();
}

TextRows::Span TextRows::store(QStringView text) {
    if (text.isEmpty())
        return {};
    // Cells address the buffer with 32 bits: far beyond what the readers' limits let in.
    if (m_text.size() + text.size() > std::numeric_limits<quint32>::max())
        qFatal("TextRows: more than 4 Gi characters of cell text");
    const Span span{quint32(m_text.size()), quint32(text.size())};
    m_text.append(text);
    return span;
}

TextRows::Span TextRows::storeBelow(qsizetype above, qsizetype column, QStringView text) {
    if (text.isEmpty())
        return {};
    if (above >= 0 && above < size() && column < columnCount(above)) {
        const Span up = m_cells.at(cellBegin(above) + column);
        if (up.size == text.size() && textOf(up) == text)
            return up;
    }
    return store(text);
}

void TextRows::append(const QStringList& cells) {
    if (m_cells.size() + cells.size() > std::numeric_limits<quint32>::max())
        qFatal("TextRows: more than 4 Gi cells");
    const qsizetype above = size() - 1;
    for (qsizetype c = 0; c < cells.size(); ++c)
        m_cells.append(storeBelow(above, c, cells.at(c)));
    m_rowEnds.append(quint32(m_cells.size()));
}

QStringList TextRows::at(qsizetype row) const {
    Q_ASSERT(row >= 0 && row < size());
    QStringList cells;
    const qsizetype end = cellEnd(row);
    cells.reserve(end - cellBegin(row));
    for (qsizetype i = cellBegin(row); i < end; ++i) {
        const Span span = m_cells.at(i);
        // Empty cells are null strings, as a grid's padding always was.
        cells.append(span.size ? textOf(span).toString() : QString());
    }
    return cells;
}

QStringView TextRows::cellView(qsizetype row, qsizetype column) const {
    if (row < 0 || row >= size() || column < 0 || column >= columnCount(row))
        return {};
    return textOf(m_cells.at(cellBegin(row) + column));
}

QList<QStringList> TextRows::toList() const {
    // Cells that share text here share one string there, so the list costs about what the
    // rows hold: a long shared string shown in thousands of cells is copied once.
    constexpr quint32 kShareFrom = 32; // shorter texts are cheaper copied than looked up
    QHash<quint64, QString> shared;
    QList<QStringList> rows;
    rows.reserve(size());
    for (qsizetype r = 0; r < size(); ++r) {
        QStringList cells;
        const qsizetype end = cellEnd(r);
        cells.reserve(end - cellBegin(r));
        for (qsizetype i = cellBegin(r); i < end; ++i) {
            const Span span = m_cells.at(i);
            if (span.size < kShareFrom) {
                cells.append(span.size ? textOf(span).toString() : QString());
                continue;
            }
            QString& text = shared[quint64(span.start) << 32 | span.size];
            if (text.isNull())
                text = textOf(span).toString();
            cells.append(text);
        }
        rows.append(std::move(cells));
    }
    return rows;
}

void TextRows::keepRows(const QList<qsizetype>& keep, qsizetype width) {
    bool shortRow = false;
    for (qsizetype row : keep)
        shortRow = shortRow || columnCount(row) < width;
    QList<quint32> ends;
    ends.reserve(keep.size());
    if (shortRow) {
        // Padding makes rows longer than they were: build the cells anew.
        QList<Span> cells;
        cells.reserve(keep.size() * width);
        for (qsizetype row : keep) {
            const qsizetype begin = cellBegin(row);
            const qsizetype n = std::min(columnCount(row), width);
            const qsizetype to = cells.size();
            cells.resize(to + width);
            std::copy_n(m_cells.constData() + begin, n, cells.data() + to);
            ends.append(quint32(cells.size()));
        }
        m_cells = std::move(cells);
    } else {
        // Every row keeps a prefix of its cells and moves towards the front: in place.
        Span* cells = m_cells.data();
        qsizetype to = 0;
        for (qsizetype row : keep) {
            const qsizetype begin = cellBegin(row);
            std::copy(cells + begin, cells + begin + width, cells + to);
            to += width;
            ends.append(quint32(to));
        }
        m_cells.resize(to);
        if (m_cells.capacity() - to > to / 8)
            m_cells.squeeze();
    }
    m_rowEnds = std::move(ends);
}

bool TextRows::rowEquals(qsizetype row, const QStringList& cells) const {
    const qsizetype begin = cellBegin(row);
    if (cellEnd(row) - begin != cells.size())
        return false;
    for (qsizetype c = 0; c < cells.size(); ++c) {
        if (textOf(m_cells.at(begin + c)) != cells.at(c))
            return false;
    }
    return true;
}

bool operator==(const TextRows& a, const TextRows& b) {
    if (a.size() != b.size())
        return false;
    if (a.m_text.isSharedWith(b.m_text) && a.m_cells.isSharedWith(b.m_cells) &&
        a.m_rowEnds.isSharedWith(b.m_rowEnds))
        return true;
    for (qsizetype r = 0; r < a.size(); ++r) {
        const qsizetype begin = a.cellBegin(r), otherBegin = b.cellBegin(r);
        const qsizetype n = a.cellEnd(r) - begin;
        if (b.cellEnd(r) - otherBegin != n)
            return false;
        for (qsizetype c = 0; c < n; ++c) {
            if (a.textOf(a.m_cells.at(begin + c)) != b.textOf(b.m_cells.at(otherBegin + c)))
                return false;
        }
    }
    return true;
}

bool operator==(const TextRows& a, const QList<QStringList>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype r = 0; r < a.size(); ++r) {
        if (!a.rowEquals(r, b.at(r)))
            return false;
    }
    return true;
}
