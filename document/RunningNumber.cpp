#include "document/RunningNumber.h"

#include <algorithm>

namespace running_number {

QString padded(const CounterRow& counter, qint64 value) {
    const int digits = std::clamp(counter.digits, 0, 18);
    const QString magnitude =
        QString::number(value < 0 ? -value : value).rightJustified(digits, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + magnitude : magnitude;
}

QString text(const CounterRow& counter, qint64 k) {
    return counter.prefix + padded(counter, counter.start + k * counter.step) + counter.suffix;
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
    next.start = counter.start + printed * counter.step;
    return next;
}

} // namespace running_number
