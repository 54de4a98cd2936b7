/*
 * Finds items on a drawn page by point, by grid order or by shape. The functions keep no state and
 * read only the page they are given, where an item is a kind and an index into that kind's draws.
 * An index kept from another page may no longer fit, so shapeOf and isPointable check it before
 * reading a draw. Stepping uses the counts alone and can land on a hidden item; isPointable tells
 * whether such an item can be pointed at.
 */
#include "document/PageHitTest.h"

namespace page_hit {

using Kind = TemplateDocument::Kind;

namespace {

// Pictures and codes of less than a pixel either way cannot be pointed at.
bool pointable(const QRectF& rect) {
    // A rect with a negative width or height is turned the right way round first, so -5 wide
    // counts as 5 and not as under a pixel.
    const QRectF r = rect.normalized();
    return r.width() >= 1 && r.height() >= 1;
}

} // namespace

ItemShape shapeOf(const Page& page, const PageItem& item) {
    // The checks below test only the upper end, so a negative row must stop here.
    if (item.row < 0)
        return ItemShape();
    switch (item.kind) {
    case Kind::Text:
        return item.row < page.texts.size() ? item_shape::ofText(page.texts[item.row])
                                            : ItemShape();
    case Kind::Picture:
        return item.row < page.pictures.size() ? item_shape::ofPicture(page.pictures[item.row])
                                               : ItemShape();
    case Kind::Code:
        return item.row < page.codes.size() ? item_shape::ofCode(page.codes[item.row])
                                            : ItemShape();
    }
    return ItemShape();
}

bool isPointable(const Page& page, const PageItem& item) {
    if (item.row < 0)
        return false;
    switch (item.kind) {
    case Kind::Text:
        // A text is judged by its shape being empty, not by the one-pixel rule for pictures and
        // codes.
        return item.row < page.texts.size() && page.texts[item.row].visible &&
               !item_shape::ofText(page.texts[item.row]).isEmpty();
    case Kind::Picture:
        return item.row < page.pictures.size() && page.pictures[item.row].visible &&
               pointable(page.pictures[item.row].rect);
    case Kind::Code:
        return item.row < page.codes.size() && page.codes[item.row].visible &&
               pointable(page.codes[item.row].rect);
    }
    return false;
}

QList<PageItem> itemsAt(const Page& page, const QPointF& canvasPoint) {
    QList<PageItem> hits;
    // Counting down meets later draws first, which keeps the list topmost first; an empty list
    // starts at -1 and is skipped.
    for (int r = int(page.codes.size()) - 1; r >= 0; --r) {
        const CodeDraw& c = page.codes[r];
        if (c.visible && pointable(c.rect) && item_shape::ofCode(c).contains(canvasPoint))
            hits << PageItem{Kind::Code, r};
    }
    for (int r = int(page.pictures.size()) - 1; r >= 0; --r) {
        const PictureDraw& p = page.pictures[r];
        if (p.visible && pointable(p.rect) && item_shape::ofPicture(p).contains(canvasPoint))
            hits << PageItem{Kind::Picture, r};
    }
    for (int r = int(page.texts.size()) - 1; r >= 0; --r) {
        const TextDraw& t = page.texts[r];
        if (t.visible && item_shape::ofText(t).contains(canvasPoint))
            hits << PageItem{Kind::Text, r};
    }
    return hits;
}

std::optional<PageItem> stepInGridOrder(const Page& page, const std::optional<PageItem>& from,
                                        bool forward) {
    const int texts = int(page.texts.size());
    const int pictures = int(page.pictures.size());
    const int total = texts + pictures + int(page.codes.size());
    // With 3 texts, 2 pictures and 1 code, picture row 1 is position 3 + 1 = 4; a step forward
    // gives 5, which is code row 5 - 3 - 2 = 0. Stepping back from no item starts at 6, so it also
    // gives that code.
    int at = -1; // position in the joined order
    if (from && from->row >= 0)
        at = from->kind == Kind::Text      ? from->row
             : from->kind == Kind::Picture ? texts + from->row
                                           : texts + pictures + from->row;
    else if (!forward)
        at = total;
    const int next = at + (forward ? 1 : -1);
    if (next < 0 || next >= total)
        return std::nullopt;
    if (next < texts)
        return PageItem{Kind::Text, next};
    if (next < texts + pictures)
        return PageItem{Kind::Picture, next - texts};
    return PageItem{Kind::Code, next - texts - pictures};
}

} // namespace page_hit
