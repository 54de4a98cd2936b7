#pragma once

#include <QString>
#include <optional>

// Millimetres beside canvas pixels (96 a 25.4 mm): what the user reads and types, while the
// rows keep whole canvas pixels.
namespace units {

double mmFromPx(double px);
// The nearest whole canvas pixel to a length in millimetres.
qint64 pxFromMm(double mm);
// One decimal, as the panels show millimetres: 238 px gives "63.0".
QString mmText(double px);

// A length as typed into a pixel box: "238" (or "238px") is pixels, "63mm" or "63.0 mm" is
// millimetres, turned into the nearest whole pixel. Nothing when the text holds no number.
std::optional<qint64> pxFromTyped(const QString& text);
// Whether the text says millimetres.
bool typedInMm(const QString& text);

} // namespace units
