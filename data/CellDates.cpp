#include "data/CellDates.h"

#include <algorithm>

std::optional<QDateTime> CellDates::at(qsizetype row, qsizetype column) const {
    if (row < 0 || column < 0 || m_entries.isEmpty())
        return std::nullopt;
    const quint64 key = keyOf(quint32(row), quint32(column));
    const auto it = std::lower_bound(m_entries.cbegin(), m_entries.cend(), key,
                                     [](const Entry& e, quint64 k) { return keyOf(e) < k; });
    if (it == m_entries.cend() || keyOf(*it) != key)
        return std::nullopt;
    // UTC only to carry the wall clock: no zone, no daylight-saving gap to fall into.
    return QDateTime(QDate::fromJulianDay(it->julianDay),
                     QTime(0, 0).addSecs(int(it->columnAndSecond >> kColumnBits)), Qt::UTC);
}

void CellDates::add(qint64 row, qint64 column, const QDateTime& value) {
    if (row < 0 || row > 0xFFFFFFFF || column < 0 || column > kColumnMask || !value.isValid())
        return; // past any sheet
    const quint32 second = quint32(value.time().msecsSinceStartOfDay() / 1000);
    const Entry entry{quint32(row), quint32(column) | second << kColumnBits,
                      qint32(value.date().toJulianDay())};
    if (!m_entries.isEmpty()) {
        const quint64 lastKey = keyOf(m_entries.constLast()), key = keyOf(entry);
        if (key == lastKey) {
            m_entries.last() = entry;
            return;
        }
        m_sorted = m_sorted && key > lastKey;
    }
    m_entries.append(entry);
}

void CellDates::sort() {
    if (!m_sorted) {
        // Stable, so that of a position given twice the later value comes last and stays.
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const Entry& a, const Entry& b) { return keyOf(a) < keyOf(b); });
        qsizetype to = 0;
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (to > 0 && keyOf(m_entries[to - 1]) == keyOf(m_entries[i]))
                --to;
            m_entries[to++] = m_entries[i];
        }
        m_entries.resize(to);
        m_sorted = true;
    }
    if (m_entries.capacity() - m_entries.size() > m_entries.size() / 8)
        m_entries.squeeze();
}

void CellDates::keepRows(const QList<qsizetype>& keep, qsizetype width) {
    sort();
    // Both lists ascend: one pass, in place, each kept row's cells moving towards the front.
    qsizetype to = 0;
    qsizetype k = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry e = m_entries.at(i);
        while (k < keep.size() && keep[k] < qsizetype(e.row))
            ++k;
        if (k == keep.size())
            break;
        if (keep[k] != qsizetype(e.row) || qsizetype(e.column()) >= width)
            continue;
        m_entries[to++] = {quint32(k), e.columnAndSecond, e.julianDay};
    }
    m_entries.resize(to);
    if (m_entries.capacity() - to > to / 8)
        m_entries.squeeze();
}
