#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <initializer_list>
#include <iterator>

class SheetGrid;

// Rows of cell text kept compactly: the text of every cell in one buffer, and for each cell
// where its text lies. A table of 100,000 rows then costs a few large blocks instead of a
// string and a list block for every cell and row. Cells may share text (a value repeated
// down a column, or a workbook's shared string). Copies share the data, as Qt's own
// containers do.
//
// Rows come out as QStringList by value; cell() reads one cell without building its row.
class TextRows {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QStringList;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QStringList;

        const_iterator() = default;
        QStringList operator*() const { return m_rows->at(m_row); }
        const_iterator& operator++() {
            ++m_row;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_row;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_row == other.m_row; }
        bool operator!=(const const_iterator& other) const { return m_row != other.m_row; }

    private:
        friend class TextRows;
        const_iterator(const TextRows* rows, qsizetype row) : m_rows(rows), m_row(row) {}
        const TextRows* m_rows = nullptr;
        qsizetype m_row = 0;
    };
    using iterator = const_iterator;
    using value_type = QStringList;

    TextRows() = default;
    TextRows(std::initializer_list<QStringList> rows);
    TextRows(const QList<QStringList>& rows); // NOLINT: tests and readers hand lists over

    qsizetype size() const { return m_rowEnds.size(); }
    bool isEmpty() const { return m_rowEnds.isEmpty(); }
    // Room for `rows` rows of `cells` cells in all holding `chars` characters.
    void reserve(qsizetype rows, qsizetype cells = 0, qsizetype chars = 0);
    void clear();

    void append(const QStringList& cells);
    TextRows& operator<<(const QStringList& cells) {
        append(cells);
        return *this;
    }

    // Row `row` (0-based, in range), every cell of it.
    QStringList at(qsizetype row) const;
    QStringList operator[](qsizetype row) const { return at(row); }
    // The number of cells of row `row`.
    qsizetype columnCount(qsizetype row) const { return cellEnd(row) - cellBegin(row); }
    // One cell; empty when the row or column is out of range. The view lasts until the rows
    // are changed or destroyed.
    QStringView cellView(qsizetype row, qsizetype column) const;
    QString cell(qsizetype row, qsizetype column) const {
        const QStringView text = cellView(row, column);
        return text.isEmpty() ? QString() : text.toString();
    }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Every row as a list; cells that share text here share one string in the list.
    QList<QStringList> toList() const;
    // The characters the buffer holds: text that cells share once, replaced text too.
    qsizetype textSize() const { return m_text.size(); }

    // Rewrites the rows in place: row i becomes the old row keep[i] (keep ascending), cut or
    // padded with empty cells to `width` cells. Cells keep their text; no text is copied.
    void keepRows(const QList<qsizetype>& keep, qsizetype width);

    friend bool operator==(const TextRows& a, const TextRows& b);
    friend bool operator!=(const TextRows& a, const TextRows& b) { return !(a == b); }
    friend bool operator==(const TextRows& a, const QList<QStringList>& b);
    friend bool operator==(const QList<QStringList>& a, const TextRows& b) { return b == a; }
    friend bool operator!=(const TextRows& a, const QList<QStringList>& b) { return !(a == b); }
    friend bool operator!=(const QList<QStringList>& a, const TextRows& b) { return !(b == a); }

private:
    friend class SheetGrid;

    // Where one cell's text lies in m_text.
    struct Span {
        quint32 start = 0;
        quint32 size = 0;
    };

    qsizetype cellBegin(qsizetype row) const { return row > 0 ? m_rowEnds.at(row - 1) : 0; }
    qsizetype cellEnd(qsizetype row) const { return m_rowEnds.at(row); }
    QStringView textOf(Span span) const {
        return QStringView(m_text.constData() + span.start, span.size);
    }
    bool rowEquals(qsizetype row, const QStringList& cells) const;
    // Where `text` for cell `column` of the row after `above` is kept: the text of the cell
    // above when it is the same (columns often repeat a value), else appended to the buffer.
    Span storeBelow(qsizetype above, qsizetype column, QStringView text);
    // Appends text to the buffer and returns where it lies.
    Span store(QStringView text);

    QString m_text;           // every cell's text, one after the other
    QList<Span> m_cells;      // the cells of all rows, row after row
    QList<quint32> m_rowEnds; // for each row, the index in m_cells past its last cell
};
