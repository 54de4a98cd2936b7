#pragma once

#include "render/Page.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <optional>

class QPainter;

// The page drawn for the screen at a scale, kept for the part of it that shows, so that a repaint
// or a scroll within that part is a copy. While an item is dragged it is drawn on its own between
// two kept layers, the draws below it and the draws above it: a frame of the drag costs two
// copies and one item, whatever the page holds. The page is drawn at the scale, never a bitmap
// scaled up, so it is sharp at every zoom.
class PageLayers {
public:
    // One draw of the page, in drawing order: the texts, then the pictures, then the codes.
    enum class Layer { Text, Picture, Code };
    struct DrawRef {
        Layer layer = Layer::Text;
        int index = -1;
        bool operator==(const DrawRef&) const = default;
    };

    // Forgets what was kept and any lifted item.
    void setPage(const Page& page);
    const Page& page() const { return m_page; }
    // Device pixels per canvas pixel.
    void setScale(double scale);
    double scale() const { return m_scale; }
    // The whole page at the scale, in device pixels.
    QSize size() const;

    // Draws `area` (device pixels of the page at the scale) with the painter's origin at the
    // page's top-left corner. The kept layers cover `keep` (within the page); they are drawn
    // anew only when `area` reaches outside what they cover.
    void paint(QPainter& painter, const QRect& area, const QRect& keep);

    // Takes a draw out of the kept layers for a drag; it is drawn as the lifted draw says
    // until drop(), which brings back the page as it was set.
    void lift(DrawRef ref);
    void setLiftedText(const TextDraw& text);
    void setLiftedPicture(const PictureDraw& picture);
    void setLiftedCode(const CodeDraw& code);
    void drop();
    std::optional<DrawRef> lifted() const { return m_lifted; }
    // Device pixels the lifted draw covers now (with a pixel to spare for smoothing).
    QRect liftedArea() const;

    // Several draws lifted for a drag that moves them together: drawn once into an image of
    // their own, above the rest, and shown `offset` canvas pixels away until drop(). A frame
    // costs two copies whatever the draws are.
    void liftGroup(const QList<DrawRef>& refs);
    void setGroupOffset(const QPointF& canvasOffset);
    bool groupLifted() const { return !m_group.isEmpty(); }
    // Device pixels the lifted draws cover now.
    QRect groupArea() const;

    // The area kept now; empty before the first paint or after a change.
    QRect keptArea() const { return m_kept; }

private:
    void renderKept(const QRect& area);
    void paintLifted(QPainter& painter) const;

    Page m_page;
    double m_scale = 1;
    QRect m_kept;
    QImage m_full;  // the whole kept area, when nothing is lifted
    QImage m_below; // background and the draws under the lifted one
    QImage m_above; // the draws over it, on transparent
    std::optional<DrawRef> m_lifted;
    TextDraw m_liftedText;
    PictureDraw m_liftedPicture;
    CodeDraw m_liftedCode;
    QImage m_liftedImage; // the picture as decoded at lift, stretched while a resize runs
    QList<DrawRef> m_group;
    QRect m_groupRect;     // device pixels the group covers where it was lifted
    QImage m_groupImage;   // the group's draws on transparent, over m_groupRect
    QPointF m_groupOffset; // canvas pixels
};
