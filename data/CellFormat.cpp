#include "data/CellFormat.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace cellformat {

namespace {

// 9999-12-31 in the 1900 system: larger serials are not dates.
constexpr double kMaxSerial = 2958465.0;

QString timeText(qint64 secondsOfDay) {
    return QStringLiteral("%1:%2:%3")
        .arg(secondsOfDay / 3600, 2, 10, QLatin1Char('0'))
        .arg(secondsOfDay / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(secondsOfDay % 60, 2, 10, QLatin1Char('0'));
}

QString dayText(qint64 days, bool date1904) {
    if (date1904)
        return QDate(1904, 1, 1).addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    // The 1900 system counts a 29 February 1900 that never was (serial 60) and a day 0.
    if (days == 0)
        return QStringLiteral("1900-01-00");
    if (days == 60)
        return QStringLiteral("1900-02-29");
    const QDate base = days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    return base.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

Style classifyFormatCode(QStringView code) {
    bool y = false, d = false, m = false, h = false, s = false, percent = false;
    bool elapsed = false, afterPoint = false;
    int decimals = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u';')
            break; // the first section decides
        if (c == u'"') {
            i = code.indexOf(u'"', i + 1);
            if (i < 0)
                break;
            continue;
        }
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // escaped or padding character
            continue;
        }
        if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            const QString inner = code.mid(i + 1, end - i - 1).toString().toLower();
            if (!inner.isEmpty() &&
                (inner.count(u'h') == inner.size() || inner.count(u'm') == inner.size() ||
                 inner.count(u's') == inner.size()))
                elapsed = true;
            i = end; // colour, locale or condition otherwise
            continue;
        }
        if (code.mid(i, 7).compare(u"General", Qt::CaseInsensitive) == 0) {
            i += 6;
            continue;
        }
        switch (c.toLower().unicode()) {
        case u'y':
            y = true;
            break;
        case u'd':
            d = true;
            break;
        case u'm':
            m = true;
            break;
        case u'h':
            h = true;
            break;
        case u's':
            s = true;
            break;
        case u'%':
            percent = true;
            break;
        case u'.':
            afterPoint = true;
            break;
        case u'0':
        case u'#':
            if (afterPoint)
                ++decimals;
            break;
        default:
            break;
        }
    }
    if (elapsed)
        return {Kind::Duration, 0};
    const bool hasTime = h || s;
    if (y || d || (m && !hasTime))
        return {hasTime ? Kind::DateTime : Kind::Date, 0};
    if (hasTime)
        return {Kind::Time, 0};
    if (percent)
        return {Kind::Percent, decimals};
    return {};
}

Style builtinStyle(int id) {
    // 27-36 and 50-58 are the dates and times of the Chinese, Japanese and Korean editions.
    static constexpr int dates[] = {14, 15, 16, 17, 27, 28, 29, 30, 31,
                                    36, 50, 51, 52, 53, 54, 57, 58};
    static constexpr int times[] = {18, 19, 20, 21, 32, 33, 34, 35, 45, 47, 55, 56};
    if (id == 9 || id == 10)
        return {Kind::Percent, id == 10 ? 2 : 0};
    if (id == 22)
        return {Kind::DateTime, 0};
    if (id == 46)
        return {Kind::Duration, 0};
    if (std::find(std::begin(dates), std::end(dates), id) != std::end(dates))
        return {Kind::Date, 0};
    if (std::find(std::begin(times), std::end(times), id) != std::end(times))
        return {Kind::Time, 0};
    return {};
}

QString numberText(double value) {
    if (value == 0)
        return QStringLiteral("0");
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

QString styledText(double value, Style style, bool date1904) {
    switch (style.kind) {
    case Kind::General:
        return numberText(value);
    case Kind::Percent: {
        // Half away from zero, as spreadsheets round for display.
        const double scale = std::pow(10.0, style.decimals);
        const double shown = std::round(value * 100 * scale) / scale;
        return QString::number(shown == 0 ? 0.0 : shown, 'f', style.decimals) + QLatin1Char('%');
    }
    case Kind::Duration: {
        if (!(std::fabs(value) <= kMaxSerial))
            return numberText(value);
        const qint64 total = std::llround(std::fabs(value) * 86400);
        const QString text = QStringLiteral("%1:%2:%3")
                                 .arg(total / 3600)
                                 .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(total % 60, 2, 10, QLatin1Char('0'));
        return value < 0 ? QLatin1Char('-') + text : text;
    }
    case Kind::Date:
    case Kind::DateTime:
    case Kind::Time:
        break;
    }
    // Negative or huge serials are shown as numbers rather than as made-up dates.
    if (!(value >= 0 && value <= kMaxSerial))
        return numberText(value);
    const qint64 total = std::llround(value * 86400);
    const qint64 days = total / 86400;
    const qint64 seconds = total % 86400;
    if (style.kind == Kind::Time)
        return timeText(seconds);
    if (style.kind == Kind::Date)
        return dayText(days, date1904);
    return dayText(days, date1904) + QLatin1Char(' ') + timeText(seconds);
}

QString isoDateText(QStringView iso) {
    const QStringView datePart = iso.left(10);
    const QDate date = QDate::fromString(datePart.toString(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return {};
    const QString dateText = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (iso.size() <= 11 || iso[10] != u'T')
        return dateText;
    const QStringView timePart = iso.mid(11, 8);
    const QTime time = QTime::fromString(timePart.toString(), QStringLiteral("HH:mm:ss"));
    if (!time.isValid() || time == QTime(0, 0))
        return dateText;
    return dateText + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace cellformat
