#pragma once

#include <QString>

namespace ids {

// prefix + (n + 1), left-padded with zeros to `digits`; never cut when longer.
QString nextId(const QString& prefix, int digits, qint64 n);

// The whole number after `prefix` in `id`, 0 when `id` does not start with it or has no digits.
qint64 counterAfterPrefix(const QString& id, const QString& prefix);

// Leading decimal integer of a text: "12.7" gives 12, "abc" gives 0, "-5" gives -5.
qint64 leadingInteger(const QString& text);

} // namespace ids
