#pragma once

#include "store/TemplateRows.h"

#include <QString>

// Running numbers: the k-th printed page (0-based) of a batch gets start + k × step.
namespace running_number {

// The number alone, zero-padded to the counter's digits: 151 with 4 digits is "0151".
QString padded(const CounterRow& counter, qint64 value);
// What the item shows on page k: prefix, padded number, suffix.
QString text(const CounterRow& counter, qint64 k);
// What the item shows for the number `value`.
QString shown(const CounterRow& counter, qint64 value);
// The number of a sheet: by its data row (0-based, -1 without data: the start) for a counter
// by data row, else by its place `sheet` (0-based) among the printed sheets.
qint64 valueFor(const CounterRow& counter, int dataRow, int sheet);
// The counter once `printed` pages have used it: the next batch starts past the last number.
CounterRow advanced(const CounterRow& counter, qint64 printed);

// Empty when the counter is inside CounterRow's bounds, else the message for the user.
QString check(const CounterRow& counter);
// Empty when a batch of `numbers` running numbers from this counter stays inside the bounds,
// its last number and the start after it included; else the message naming `itemName`.
QString checkBatch(const CounterRow& counter, qint64 numbers, const QString& itemName);

} // namespace running_number
