#pragma once

#include "store/TemplateRows.h"

#include <QString>

// Where an item may stand: every position and size a finite number, and the item outside the
// paper by no more than the paper's own size (its longer side, either way round). Anything
// else is a slip or a damaged file, and drawing it would write a malformed page.
namespace item_bounds {

// paperWidthMm × paperHeightMm is the template's paper; a paper not yet sized bounds nothing
// but the finite numbers.
bool fits(double paperWidthMm, double paperHeightMm, double left, double top, double width,
          double height);
bool fits(double paperWidthMm, double paperHeightMm, const TextItemRow& row);
bool fits(double paperWidthMm, double paperHeightMm, const PictureItemRow& row);
bool fits(double paperWidthMm, double paperHeightMm, const CodeItemRow& row);

// The message for an item that does not fit, by its id.
QString refused(const QString& itemId);

} // namespace item_bounds
