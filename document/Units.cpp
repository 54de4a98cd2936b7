#include "document/Units.h"

#include <QRegularExpression>
#include <cmath>

namespace units {

namespace {

constexpr double kPxPerMm = 96.0 / 25.4;

const QRegularExpression& lengthPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(-?\\d+(?:\\.\\d*)?|-?\\.\\d+)\\s*(mm|毫米|px)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

double mmFromPx(double px) {
    return px / kPxPerMm;
}

qint64 pxFromMm(double mm) {
    return qint64(std::llround(mm * kPxPerMm));
}

QString mmText(double px) {
    return QString::number(mmFromPx(px), 'f', 1);
}

bool typedInMm(const QString& text) {
    const auto m = lengthPattern().match(text);
    return m.hasMatch() && !m.captured(2).isEmpty() &&
           m.captured(2).compare(QLatin1String("px"), Qt::CaseInsensitive) != 0;
}

std::optional<qint64> pxFromTyped(const QString& text) {
    const auto m = lengthPattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const double value = m.captured(1).toDouble();
    return typedInMm(text) ? pxFromMm(value) : qint64(std::trunc(value));
}

} // namespace units
