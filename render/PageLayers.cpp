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
    if (!m_lifted)
        return;
    m_lifted.reset();
    m_kept = QRect();
    m_below = m_above = m_liftedImage = QImage();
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
