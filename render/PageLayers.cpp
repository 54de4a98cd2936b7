#include "render/PageLayers.h"

#include "render/ItemShape.h"
#include "render/Renderer.h"

#include <QPainter>
#include <cmath>

void PageLayers::setPage(const Page& page) {
    m_page = page;
    m_lifted.reset();
    m_kept = QRect();
    m_full = m_below = m_above = m_liftedImage = QImage();
}

void PageLayers::setScale(double scale) {
    if (scale == m_scale)
        return;
    m_scale = scale;
    m_kept = QRect();
}

QSize PageLayers::size() const {
    const QSize canvas = m_page.canvasSize();
    return QSize(int(std::ceil(canvas.width() * m_scale)), int(std::ceil(canvas.height() * m_scale)));
}

void PageLayers::lift(DrawRef ref) {
    const qsizetype count = ref.layer == Layer::Text      ? m_page.texts.size()
                            : ref.layer == Layer::Picture ? m_page.pictures.size()
                                                          : m_page.codes.size();
    if (ref.index < 0 || ref.index >= count)
        return;
    m_lifted = ref;
    m_kept = QRect();
    m_full = QImage();
    if (ref.layer == Layer::Code) {
        m_liftedCode = m_page.codes[ref.index];
    } else if (ref.layer == Layer::Picture) {
        m_liftedPicture = m_page.pictures[ref.index];
        const PictureDraw& p = m_liftedPicture;
        const QSizeF device = p.rect.normalized().size() * m_scale;
        m_liftedImage = p.image && p.image->isValid()
                            ? p.image->imageFor(QSize(int(std::ceil(device.width())),
                                                      int(std::ceil(device.height()))))
                            : QImage();
    } else {
        m_liftedText = m_page.texts[ref.index];
    }
}

void PageLayers::setLiftedText(const TextDraw& text) {
    m_liftedText = text;
}

void PageLayers::setLiftedPicture(const PictureDraw& picture) {
    m_liftedPicture = picture;
}

void PageLayers::setLiftedCode(const CodeDraw& code) {
    m_liftedCode = code;
}

void PageLayers::drop() {
    if (!m_lifted && m_group.isEmpty())
        return;
    m_lifted.reset();
    m_group.clear();
    m_kept = QRect();
    m_below = m_above = m_liftedImage = m_groupImage = QImage();
    m_groupOffset = QPointF();
}

namespace {

// The page with only (or without) the given draws.
Page pick(const Page& page, const QList<PageLayers::DrawRef>& refs, bool keepThem) {
    using Layer = PageLayers::Layer;
    Page out = page;
    const auto filter = [&](auto Page::*draws, Layer layer) {
        auto& list = out.*draws;
        list.clear();
        const auto& all = page.*draws;
        for (int i = 0; i < all.size(); ++i)
            if (refs.contains(PageLayers::DrawRef{layer, i}) == keepThem)
                list << all[i];
    };
    filter(&Page::texts, Layer::Text);
    filter(&Page::pictures, Layer::Picture);
    filter(&Page::codes, Layer::Code);
    if (keepThem)
        out.drawBackground = false;
    return out;
}

} // namespace

void PageLayers::liftGroup(const QList<DrawRef>& refs) {
    drop();
    if (refs.isEmpty())
        return;
    m_group = refs;
    m_kept = QRect();
    m_full = QImage();
    const Page only = pick(m_page, refs, true);
    QRectF canvas;
    for (const TextDraw& t : only.texts)
        canvas |= item_shape::ofText(t).bounds().adjusted(-0.3 * t.size, -0.3 * t.size,
                                                          0.3 * t.size, 0.3 * t.size);
    for (const PictureDraw& p : only.pictures)
        canvas |= item_shape::ofPicture(p).bounds();
    for (const CodeDraw& c : only.codes)
        canvas |= item_shape::ofCode(c).bounds();
    m_groupRect = QRectF(canvas.topLeft() * m_scale, canvas.size() * m_scale)
                      .toAlignedRect()
                      .adjusted(-2, -2, 2, 2);
    m_groupImage = QImage(m_groupRect.size(), QImage::Format_ARGB32_Premultiplied);
    m_groupImage.fill(Qt::transparent);
    QPainter painter(&m_groupImage);
    painter.translate(-m_groupRect.topLeft());
    painter.scale(m_scale, m_scale);
    renderer::render(only, painter);
}

void PageLayers::setGroupOffset(const QPointF& canvasOffset) {
    m_groupOffset = canvasOffset;
}

QRect PageLayers::groupArea() const {
    if (m_group.isEmpty())
        return QRect();
    const QPointF d = m_groupOffset * m_scale;
    return QRectF(QPointF(m_groupRect.topLeft()) + d, QSizeF(m_groupRect.size()))
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

QRect PageLayers::liftedArea() const {
    if (!m_lifted)
        return QRect();
    const Layer layer = m_lifted->layer;
    const QRectF canvas = layer == Layer::Text ? item_shape::ofText(m_liftedText).bounds()
                          : layer == Layer::Picture
                              ? item_shape::ofPicture(m_liftedPicture).bounds()
                              : item_shape::ofCode(m_liftedCode).bounds();
    const QRectF device(canvas.topLeft() * m_scale, canvas.size() * m_scale);
    // Italic overhang, underline and antialiasing reach a little past the measured box.
    const double em = layer == Layer::Text ? m_liftedText.size * 96.0 / 72.0 * m_scale : 0;
    const int spare = 2 + int(std::ceil((m_liftedText.italic ? 0.3 : 0.1) * em));
    return device.toAlignedRect().adjusted(-spare, -spare, spare, spare);
}

void PageLayers::renderKept(const QRect& area) {
    m_kept = area;
    const auto layer = [&](const Page& part, QImage::Format format, const QColor& fill) {
        QImage image(area.size(), format);
        image.fill(fill);
        QPainter painter(&image);
        painter.translate(-area.topLeft());
        painter.scale(m_scale, m_scale);
        renderer::render(part, painter);
        return image;
    };
    if (!m_group.isEmpty()) {
        m_below = layer(pick(m_page, m_group, false), QImage::Format_RGB32, Qt::white);
        return;
    }
    if (!m_lifted) {
        m_full = layer(m_page, QImage::Format_RGB32, Qt::white);
        return;
    }
    Page below = m_page;
    Page above = m_page;
    above.drawBackground = false;
    // Layers drawn before the lifted draw's go below it, later ones above; its own layer splits
    // at the lifted draw.
    const auto split = [&](auto Page::*draws, Layer layer) {
        const int i = m_lifted->index;
        if (layer < m_lifted->layer) {
            (above.*draws).clear();
        } else if (layer > m_lifted->layer) {
            (below.*draws).clear();
        } else {
            below.*draws = (m_page.*draws).mid(0, i);
            above.*draws = (m_page.*draws).mid(i + 1);
        }
    };
    split(&Page::texts, Layer::Text);
    split(&Page::pictures, Layer::Picture);
    split(&Page::codes, Layer::Code);
    m_below = layer(below, QImage::Format_RGB32, Qt::white);
    m_above = layer(above, QImage::Format_ARGB32_Premultiplied, Qt::transparent);
}

void PageLayers::paintLifted(QPainter& painter) const {
    if (m_lifted->layer == Layer::Picture) {
        const PictureDraw& p = m_liftedPicture;
        const QRectF rect = p.rect.normalized();
        if (!p.visible || m_liftedImage.isNull() || rect.width() < 1 || rect.height() < 1)
            return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect.topLeft() * m_scale, rect.size() * m_scale), m_liftedImage);
        return;
    }
    Page one;
    one.widthMm = m_page.widthMm;
    one.heightMm = m_page.heightMm;
    one.drawBackground = false;
    one.markErrors = m_page.markErrors;
    if (m_lifted->layer == Layer::Code)
        one.codes = {m_liftedCode};
    else
        one.texts = {m_liftedText};
    painter.scale(m_scale, m_scale);
    renderer::render(one, painter);
}

void PageLayers::paint(QPainter& painter, const QRect& area, const QRect& keep) {
    const QRect page(QPoint(0, 0), size());
    const QRect wanted = area & page;
    if (wanted.isEmpty())
        return;
    if (m_kept.isEmpty() || !m_kept.contains(wanted))
        renderKept((keep | wanted) & page);
    const QRect source = wanted.translated(-m_kept.topLeft());
    if (!m_group.isEmpty()) {
        painter.drawImage(wanted.topLeft(), m_below, source);
        painter.save();
        painter.setClipRect(wanted, Qt::IntersectClip);
        painter.drawImage(QPointF(m_groupRect.topLeft()) + m_groupOffset * m_scale, m_groupImage);
        painter.restore();
        return;
    }
    if (!m_lifted) {
        painter.drawImage(wanted.topLeft(), m_full, source);
        return;
    }
    painter.drawImage(wanted.topLeft(), m_below, source);
    painter.save();
    painter.setClipRect(wanted, Qt::IntersectClip);
    paintLifted(painter);
    painter.restore();
    painter.drawImage(wanted.topLeft(), m_above, source);
}
