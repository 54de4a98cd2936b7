#include "document/RunningNumber.h"

#include "store/CodeTables.h"

#include <algorithm>
#include <optional>

namespace running_number {

namespace {

// start + k × step without overflow: nullopt when it leaves the 64-bit range (only a counter
// outside the bounds, read from an old database, can get there).
std::optional<qint64> numberAt(const CounterRow& counter, qint64 k) {
    qint64 offset = 0, value = 0;
    if (__builtin_mul_overflow(k, counter.step, &offset) ||
        __builtin_add_overflow(counter.start, offset, &value))
        return std::nullopt;
    return value;
}

} // namespace

QString padded(const CounterRow& counter, qint64 value) {
    const int digits = std::clamp(counter.digits, 0, CounterRow::kMaxDigits);
    // The magnitude as unsigned: the most negative number has no positive twin.
    const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    const QString text = QString::number(magnitude).rightJustified(digits, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + text : text;
}

QString text(const CounterRow& counter, qint64 k) {
    const auto n = numberAt(counter, k);
    return counter.prefix + (n ? padded(counter, *n) : QStringLiteral("?")) + counter.suffix;
}

QString shown(const CounterRow& counter, qint64 value) {
    return counter.prefix + padded(counter, value) + counter.suffix;
}

qint64 valueFor(const CounterRow& counter, int dataRow, int sheet) {
    if (counter.mode == CounterMode::ByRow)
        return counter.start + std::max(dataRow, 0) * counter.step;
    return counter.start + std::max(sheet, 0) * counter.step;
}

CounterRow advanced(const CounterRow& counter, qint64 printed) {
    CounterRow next = counter;
    next.start = numberAt(counter, printed).value_or(counter.start);
    return next;
}

QString check(const CounterRow& c) {
    return code_tables::counterFault(c);
}

QString checkBatch(const CounterRow& c, qint64 numbers, const QString& itemName) {
    if (const QString bad = check(c); !bad.isEmpty())
        return QStringLiteral("“%1”：%2未打印。").arg(itemName, bad);
    // Numbers run straight from the start to the one after the last: both ends inside means
    // every number is.
    const auto next = numberAt(c, std::max<qint64>(numbers, 0));
    if (!next || *next < -CounterRow::kMaxNumber || *next > CounterRow::kMaxNumber)
        return QStringLiteral("“%1”的计数器从 %2 起打印 %3 个号码会超出 %4 到 %5 的范围，"
                              "未打印。请改小起始值或步长，或分批打印。")
            .arg(itemName, padded(c, c.start))
            .arg(numbers)
            .arg(-CounterRow::kMaxNumber)
            .arg(CounterRow::kMaxNumber);
    return {};
}

} // namespace running_number
