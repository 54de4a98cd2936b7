/*
 * Decides whether an item's position and size are acceptable, with the paper given in millimetres
 * and the item in canvas pixels.
 */
#include "store/ItemBounds.h"

#include <algorithm>
#include <cmath>

namespace item_bounds {

bool fits(double paperWidthMm, double paperHeightMm, double left, double top, double width,
          double height) {
    for (double v : {left, top, width, height})
        if (!std::isfinite(v))
            return false;
    // Canvas pixels: 96 to the inch.
    const double side = std::max(paperWidthMm, paperHeightMm) * 96.0 / 25.4;
    // Negated so that NaN is caught along with zero and negative sizes.
    if (!(side > 0) || !std::isfinite(side))
        return true;
    // For 210 × 297 mm paper side is about 1122.5, so both corners must lie between -1122.5 and
    // 2245 in each direction.
    const auto inside = [side](double v) { return v >= -side && v <= 2 * side; };
    return inside(left) && inside(top) && inside(left + width) && inside(top + height);
}

bool fits(double w, double h, const TextItemRow& row) {
    // Size and angle play no part in the range test; here they need only be finite.
    return std::isfinite(row.size) && std::isfinite(row.angle) &&
           fits(w, h, row.left, row.top, row.box.width, row.box.height);
}

bool fits(double w, double h, const PictureItemRow& row) {
    return fits(w, h, row.left, row.top, row.width, row.height);
}

bool fits(double w, double h, const CodeItemRow& row) {
    return fits(w, h, row.left, row.top, row.width, row.height);
}

QString refused(const QString& itemId) {
    return QStringLiteral("项目“%1”的位置或大小超出纸张范围（离开纸张不能超过纸张本身的"
                          "大小，且须是有限的数值），未保存。")
        .arg(itemId);
}

} // namespace item_bounds
