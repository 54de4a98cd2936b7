/*
 * Makes and reads ids built from a prefix and a padded number: with prefix A and three digits, n =
 * 7 gives A008, and counterAfterPrefix turns A008 back into 8.
 */
#include "store/Identifiers.h"

namespace ids {

QString nextId(const QString& prefix, int digits, qint64 n) {
    return prefix + QString::number(n + 1).rightJustified(digits, QLatin1Char('0'));
}

qint64 counterAfterPrefix(const QString& id, const QString& prefix) {
    if (!id.startsWith(prefix))
        return 0;
    return leadingInteger(id.mid(prefix.size()));
}

qint64 leadingInteger(const QString& text) {
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i) {
        // Breaks off before value * 10 + 9 could pass INT64_MAX; the digits left are ignored.
        if (value > (INT64_MAX - 9) / 10)
            break;
        value = value * 10 + (t[i].unicode() - '0');
    }
    return negative ? -value : value;
}

} // namespace ids
