#include "document/BatchRows.h"

#include "document/MergeJob.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <limits>

QList<int> batchRows(const BatchChoice& choice, int current, int total) {
    switch (choice.range) {
    case BatchChoice::Range::FromCurrent:
        return rowRange(current, total - 1, total);
    case BatchChoice::Range::All:
        return rowRange(0, total - 1, total);
    case BatchChoice::Range::FromTo:
        return rowRange(choice.from - 1, choice.to - 1, total);
    case BatchChoice::Range::Checked: {
        QList<int> rows;
        for (int r : choice.checked)
            if (r >= 1 && r <= total)
                rows << r - 1;
        return rows;
    }
    }
    return {};
}

std::optional<QList<RowSpan>> parseRowSpans(const QString& text) {
    static const QRegularExpression part(QStringLiteral("^\\s*(\\d+)\\s*(?:-\\s*(\\d+)\\s*)?$"));
    QList<RowSpan> spans;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const auto m = part.match(piece);
        if (!m.hasMatch())
            return std::nullopt;
        bool ok1 = false, ok2 = true;
        const qint64 first = m.captured(1).toLongLong(&ok1);
        const qint64 last = m.captured(2).isEmpty() ? first : m.captured(2).toLongLong(&ok2);
        // A range the wrong way round, a row no sheet can have, or a range too long to be
        // rows of a sheet, is a typing slip; nothing is wrapped into a smaller row.
        if (!ok1 || !ok2 || first < 1 || last < first || last > std::numeric_limits<int>::max() ||
            last - first >= (1 << 24))
            return std::nullopt;
        spans << RowSpan{int(first), int(last)};
    }
    return spans;
}

qint64 rowCount(const QList<RowSpan>& spans) {
    qint64 n = 0;
    for (const RowSpan& s : spans)
        n += qint64(s.last) - s.first + 1;
    return n;
}

QList<int> expandRows(const QList<RowSpan>& spans) {
    QList<int> rows;
    rows.reserve(rowCount(spans));
    for (const RowSpan& s : spans)
        for (qint64 r = s.first; r <= s.last; ++r)
            rows << int(r);
    return rows;
}

std::optional<QList<int>> parseRowList(const QString& text) {
    const auto spans = parseRowSpans(text);
    if (!spans || rowCount(*spans) > kMaxListedRows)
        return std::nullopt;
    return expandRows(*spans);
}

int firstRowOutside(const QList<int>& rows, int total) {
    for (int r : rows)
        if (r < 1 || r > total)
            return r;
    return 0;
}

int firstRowOutside(const QList<RowSpan>& spans, int total) {
    for (const RowSpan& s : spans) {
        if (s.first < 1 || s.first > total)
            return s.first;
        if (s.last > total)
            return total + 1;
    }
    return 0;
}

QString formatRowList(const QList<int>& rows) {
    QStringList parts;
    for (int i = 0; i < rows.size();) {
        int j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        parts << (j == i ? QString::number(rows[i])
                         : QStringLiteral("%1-%2").arg(rows[i]).arg(rows[j]));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

BatchChoice choiceFor(const QList<int>& rows, int copies, bool collate) {
    BatchChoice c;
    c.copies = std::clamp(copies, 1, BatchChoice::kMaxCopies);
    c.collate = collate;
    bool runsOn = !rows.isEmpty();
    for (int i = 1; runsOn && i < rows.size(); ++i)
        runsOn = rows[i] == rows[i - 1] + 1;
    if (runsOn) {
        c.range = BatchChoice::Range::FromTo;
        c.from = rows.first();
        c.to = rows.last();
    } else {
        c.range = BatchChoice::Range::Checked;
        c.checked = rows;
        std::sort(c.checked.begin(), c.checked.end());
        c.checked.erase(std::unique(c.checked.begin(), c.checked.end()), c.checked.end());
    }
    return c;
}
