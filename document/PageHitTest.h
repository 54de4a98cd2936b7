#pragma once

#include "document/TemplateDocument.h"
#include "render/ItemShape.h"
#include "render/Page.h"

#include <QList>
#include <QPointF>

// An item of the open template as the page draws it: its kind and its grid row. The document's
// page holds the texts, the pictures and the codes in grid order, so row i is the page's i-th
// draw of that kind.
struct PageItem {
    TemplateDocument::Kind kind = TemplateDocument::Kind::Text;
    int row = -1;
    bool operator==(const PageItem&) const = default;
};

namespace page_hit {

// The items whose drawn shape covers `canvasPoint`, topmost first: codes lie above pictures,
// pictures above texts, and a later draw above an earlier one. A text is hit on its turned box,
// a code on its box whatever way its symbol turns; hidden items, empty texts and pictures or
// codes under a pixel either way are never hit.
QList<PageItem> itemsAt(const Page& page, const QPointF& canvasPoint);

// Whether `item` can be pointed at on the page: it shows, and is not empty or under a pixel.
bool isPointable(const Page& page, const PageItem& item);

// The shape `item` has on the page; empty when the page has no such draw.
ItemShape shapeOf(const Page& page, const PageItem& item);

// The item after (or before) `from` in grid order: the text grid, the picture grid, then the
// code grid; `from` with row -1 starts before the first. Nothing past either end.
std::optional<PageItem> stepInGridOrder(const Page& page, const std::optional<PageItem>& from,
                                        bool forward);

} // namespace page_hit
