#include "editing/PageView.h"

#include "data/IniFile.h"
#include "document/ItemClipboard.h"
#include "document/Snap.h"
#include "editing/PageReadout.h"
#include "editing/PageRuler.h"

#include <QActionGroup>

#include <QContextMenuEvent>
#include <QMenu>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

using Kind = TemplateDocument::Kind;

// The zoom steps of Ctrl+wheel and Ctrl+= / Ctrl+-.
constexpr double kZoomSteps[] = {0.1, 0.25, 0.33, 0.5, 0.67, 0.75, 1.0,
                                 1.25, 1.5, 2.0, 3.0, 4.0};

const QColor kFrameColour(0, 120, 215);
const QColor kGuideColour(230, 0, 170);

bool addsToSelection(Qt::KeyboardModifiers mods) {
    return mods & (Qt::ShiftModifier | Qt::ControlModifier);
}

PageLayers::DrawRef drawRef(const PageItem& item) {
    using Layer = PageLayers::Layer;
    const Layer layer = item.kind == Kind::Text      ? Layer::Text
                        : item.kind == Kind::Picture ? Layer::Picture
                                                     : Layer::Code;
    return PageLayers::DrawRef{layer, item.row};
}

} // namespace

PageView::PageView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

PageView::~PageView() = default;

QWidget* PageView::viewport() const {
    return m_area ? m_area->viewport() : nullptr;
}

void PageView::attach(TemplateDocument& doc, QScrollArea* area) {
    m_doc = &doc;
    connect(m_doc, &TemplateDocument::pageChanged, this, &PageView::refresh);
    connect(m_doc, &TemplateDocument::opened, this, [this] {
        setSelection(std::nullopt);
        m_lastClick.reset();
    });
    connect(m_doc, &TemplateDocument::itemsReset, this, &PageView::documentReset);
    connect(m_doc, &TemplateDocument::currentChanged, this, &PageView::documentCurrentChanged);
    connect(m_doc, &TemplateDocument::placementChanged, this, [this] { emit viewChanged(); });
    m_area = area;
    if (m_area) {
        m_topRuler = new PageRuler(*this, Qt::Horizontal, m_area);
        m_leftRuler = new PageRuler(*this, Qt::Vertical, m_area);
        m_readout = new PageReadout(*this, m_area);
        m_area->installEventFilter(this);
        m_area->viewport()->installEventFilter(this);
        for (QScrollBar* bar : {m_area->horizontalScrollBar(), m_area->verticalScrollBar()})
            connect(bar, &QScrollBar::valueChanged, this, [this] { emit viewChanged(); });
        layoutOverlays();
    }
    refresh();
}

void PageView::setTopInset(int pixels) {
    if (pixels == m_topInset)
        return;
    m_topInset = pixels;
    layoutOverlays();
    updateSize();
    update();
}

void PageView::layoutOverlays() {
    if (!m_area)
        return;
    const QRect vp = stableViewport();
    const int top = vp.top() + m_topInset;
    const int leftHeight = std::max(0, vp.bottom() + 1 - kReadoutHeight - top - kRulerSize);
    const struct {
        QWidget* widget;
        QRect rect;
    } places[] = {
        {m_topRuler, QRect(vp.left(), top, vp.width(), kRulerSize)},
        {m_leftRuler, QRect(vp.left(), top + kRulerSize, kRulerSize, leftHeight)},
        {m_readout, QRect(vp.left(), vp.bottom() + 1 - kReadoutHeight, vp.width(), kReadoutHeight)},
    };
    for (const auto& place : places) {
        // A fixed size: a label changing its text inside never asks the scroll area to lay
        // itself out again (which repaints its scroll bars on every frame of a drag).
        place.widget->setFixedSize(place.rect.size());
        place.widget->move(place.rect.topLeft());
        if (place.widget->isHidden()) {
            place.widget->show();
            place.widget->raise();
        }
    }
}

int PageView::readoutLift() const {
    if (!m_area || m_area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        return 0;
    return m_area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_area);
}

QRect PageView::stableViewport() const {
    // As large as the viewport is with both scroll bars showing, so that the read-out line and
    // its buttons stay where they are whether the bars come or go.
    const QRect vp = m_area->viewport()->geometry();
    const QSize most = m_area->maximumViewportSize();
    const int bar = m_area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_area);
    const int w = m_area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? most.width()
                                                                              : most.width() - bar;
    const int h = m_area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                      ? most.height()
                      : most.height() - bar;
    return QRect(vp.topLeft(), QSize(std::max(w, 0), std::max(h, 0)));
}

bool PageView::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_area || (m_area && watched == m_area->viewport())) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        layoutOverlays();
    return QWidget::eventFilter(watched, event);
}

void PageView::refresh() {
    if (!m_doc)
        return;
    m_page = m_doc->page(true);
    m_page.markErrors = true; // a code that cannot be encoded shows crossed out, on screen only
    m_page.showTextBoxes = true; // the preview only: paper and exports never show the frames
    m_layers.setPage(m_page);
    // A page read anew while a drag runs keeps the dragged item lifted.
    if (m_press && m_press->dragging && !m_press->cancelled && m_press->group.isEmpty()) {
        m_layers.lift(drawRef(m_press->item));
        showLifted(m_press->now);
    } else if (m_press && m_press->dragging && !m_press->cancelled) {
        // The page read anew has the group at its live place already.
        m_groupBase = m_press->now.topLeft() - m_press->start.topLeft();
        liftGroup();
    }
    updateSize();
    update();
    emit viewChanged();
}

void PageView::updateSize() {
    const qreal dpr = devicePixelRatioF();
    m_layers.setScale(m_zoom * dpr);
    const QSize page = m_layers.size();
    const QSize logical(int(std::ceil(page.width() / dpr)), int(std::ceil(page.height() / dpr)));
    const QPoint o = origin().toPoint();
    // Below the page: room for the read-out line, which stays where the scroll bar would be.
    resize(o.x() + logical.width() + kGap + m_padAfter.width(),
           o.y() + logical.height() + kGap + kReadoutHeight + readoutLift() + m_padAfter.height());
}

QPointF PageView::origin() const {
    return QPointF(kRulerSize + kGap + m_padBefore.x(),
                   m_topInset + kRulerSize + kGap + m_padBefore.y());
}

QPointF PageView::canvasFromWidget(const QPointF& p) const {
    return (p - origin()) / m_zoom;
}

QPointF PageView::widgetFromCanvas(const QPointF& c) const {
    return origin() + c * m_zoom;
}

QPointF PageView::canvasFromViewport(const QPointF& p) const {
    return canvasFromWidget(p - QPointF(pos()));
}

QPointF PageView::viewportFromCanvas(const QPointF& c) const {
    return widgetFromCanvas(c) + QPointF(pos());
}

// Zoom

void PageView::setZoom(double zoom, std::optional<QPointF> viewportAnchor) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (std::abs(zoom - m_zoom) < 1e-9)
        return;
    QWidget* vp = viewport();
    const QPointF anchor = viewportAnchor
                               ? *viewportAnchor
                               : (vp ? QPointF(vp->width() / 2.0, vp->height() / 2.0)
                                     : QPointF(width() / 2.0, height() / 2.0));
    QPointF canvas = canvasFromViewport(anchor);
    // Turning the wheel on without moving the pointer keeps the very point, so whole-pixel
    // scrolling does not make it drift step by step.
    const QPoint scrolled = m_area ? QPoint(m_area->horizontalScrollBar()->value(),
                                            m_area->verticalScrollBar()->value())
                                   : QPoint();
    if (viewportAnchor && m_zoomAnchor && m_zoomAnchor->viewport == anchor &&
        m_zoomAnchor->scrolled == scrolled)
        canvas = m_zoomAnchor->canvas;
    m_zoomAnchor.reset();
    m_zoom = zoom;
    m_padBefore = QPoint();
    m_padAfter = QSize();
    updateSize();
    if (m_area) {
        QScrollBar* h = m_area->horizontalScrollBar();
        QScrollBar* v = m_area->verticalScrollBar();
        // The scroll area takes the new size at once when shown; a pending layout is run now.
        QCoreApplication::sendPostedEvents(m_area, QEvent::LayoutRequest);
        QPoint scroll = (widgetFromCanvas(canvas) - anchor).toPoint();
        if (viewportAnchor) {
            // Under the pointer the point stays, even where the page alone could not scroll
            // that far: room is made beside the page until the next zoom.
            m_padBefore = QPoint(std::max(0, -scroll.x()), std::max(0, -scroll.y()));
            // The bars reach as far as the view is larger than the viewport.
            m_padAfter = QSize(std::max(0, scroll.x() + vp->width() - width()),
                               std::max(0, scroll.y() + vp->height() - height()));
            if (!m_padBefore.isNull() || !m_padAfter.isNull()) {
                updateSize();
                QCoreApplication::sendPostedEvents(m_area, QEvent::LayoutRequest);
                scroll = (widgetFromCanvas(canvas) - anchor).toPoint();
            }
        }
        h->setValue(scroll.x());
        v->setValue(scroll.y());
        if (viewportAnchor)
            m_zoomAnchor = ZoomAnchor{anchor, canvas, QPoint(h->value(), v->value())};
        else if (!m_selected.isEmpty())
            showSelection();
    }
    update();
    emit viewChanged();
}

void PageView::showSelection() {
    if (!m_area || m_selected.isEmpty())
        return;
    QRectF canvas;
    for (const PageItem& item : m_selected)
        canvas |= itemBounds(item);
    const QRectF shown(viewportFromCanvas(canvas.topLeft()),
                       viewportFromCanvas(canvas.bottomRight()));
    QRect room = viewport()->rect();
    room.setTop(room.top() + m_topInset + kRulerSize);
    room.setLeft(room.left() + kRulerSize);
    room.setBottom(room.bottom() - kReadoutHeight);
    if (room.contains(shown.toAlignedRect()))
        return;
    // Scrolled so that the selection's centre is the room's centre.
    QScrollBar* h = m_area->horizontalScrollBar();
    QScrollBar* v = m_area->verticalScrollBar();
    const QPointF d = shown.center() - QRectF(room).center();
    h->setValue(h->value() + int(std::round(d.x())));
    v->setValue(v->value() + int(std::round(d.y())));
}

void PageView::zoomStep(bool in, std::optional<QPointF> viewportAnchor) {
    if (in) {
        for (double step : kZoomSteps)
            if (step > m_zoom + 1e-6) {
                setZoom(step, viewportAnchor);
                return;
            }
        return;
    }
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < m_zoom - 1e-6) {
            setZoom(*it, viewportAnchor);
            return;
        }
}

void PageView::zoomIn() {
    for (double step : kZoomSteps)
        if (step > m_zoom + 1e-6) {
            setZoom(step);
            return;
        }
}

void PageView::zoomOut() {
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < m_zoom - 1e-6) {
            setZoom(*it);
            return;
        }
}

void PageView::fitToWindow() {
    const QSize canvas = m_page.canvasSize();
    if (canvas.isEmpty() || !m_area)
        return;
    const QSize room = m_area->maximumViewportSize();
    const QPointF o = origin();
    const double w = room.width() - o.x() - kGap;
    const double h = room.height() - o.y() - kGap - kReadoutHeight - readoutLift();
    // A thousandth less, so that rounding up to whole pixels never calls for a scroll bar.
    const double fit = std::floor(std::min(w / canvas.width(), h / canvas.height()) * 1000) / 1000;
    setZoom(std::max(kMinZoom, fit));
}

// Selection

bool PageView::choose(const PageItem& item) {
    if (!m_doc)
        return false;
    if (m_doc->current(item.kind) != item.row) {
        if (chooseItem)
            chooseItem(item.kind, item.row);
        else
            m_doc->setCurrent(item.kind, item.row);
    }
    if (m_doc->current(item.kind) != item.row)
        return false;
    setSelection(item);
    return true;
}

void PageView::select(Kind kind, int row) {
    if (!m_doc || row < 0 || row >= m_doc->count(kind))
        setSelection(std::nullopt);
    else
        setSelection(PageItem{kind, row});
}

void PageView::clearSelection() {
    setSelection(std::nullopt);
}

void PageView::setSelection(std::optional<PageItem> item) {
    setSelected(item ? QList<PageItem>{*item} : QList<PageItem>(), item);
}

void PageView::setSelected(const QList<PageItem>& items, std::optional<PageItem> primary) {
    if (items == m_selected && primary == m_selection)
        return;
    const QRect before = selectionArea();
    m_selected = items;
    m_selection = primary;
    update(before | selectionArea());
    emit selectionChanged();
    emit viewChanged();
}

void PageView::toggleSelected(const PageItem& item) {
    QList<PageItem> items = m_selected;
    if (items.removeAll(item) == 0)
        items << item;
    if (items.isEmpty()) {
        setSelection(std::nullopt);
        return;
    }
    // The item chosen last opens in its panel; the grid asks about unsaved edits as usual.
    const PageItem primary = items.contains(item) ? item : items.last();
    m_keepSelected = true;
    if (m_doc->current(primary.kind) != primary.row) {
        if (chooseItem)
            chooseItem(primary.kind, primary.row);
        else
            m_doc->setCurrent(primary.kind, primary.row);
    }
    m_keepSelected = false;
    if (m_doc->current(primary.kind) != primary.row)
        return;
    setSelected(items, primary);
}

bool PageView::isLocked(const PageItem& item) const {
    return m_doc && m_doc->isLocked(item.kind, item.row);
}

QList<PageItem> PageView::unlocked(const QList<PageItem>& items) const {
    QList<PageItem> out;
    for (const PageItem& i : items)
        if (!isLocked(i))
            out << i;
    return out;
}

QList<PageItem> PageView::shownItems() const {
    QList<PageItem> out;
    for (auto at = page_hit::stepInGridOrder(m_page, std::nullopt, true); at;
         at = page_hit::stepInGridOrder(m_page, at, true))
        if (!page_hit::shapeOf(m_page, *at).isEmpty() && page_hit::isPointable(m_page, *at))
            out << *at;
    return out;
}

void PageView::selectAll() {
    const QList<PageItem> all = unlocked(shownItems());
    if (all.isEmpty())
        return;
    const PageItem primary = m_selection && all.contains(*m_selection) ? *m_selection : all.first();
    if (!m_selection || *m_selection != primary)
        if (!choose(primary))
            return;
    setSelected(all, primary);
}

// The selected kind's current row is the selected item: undo, redo and deletes move it.
void PageView::documentCurrentChanged(Kind kind) {
    if (m_keepSelected || !m_selection || m_selection->kind != kind)
        return;
    const int row = m_doc->current(kind);
    setSelection(row < 0 ? std::nullopt : std::optional<PageItem>(PageItem{kind, row}));
}

void PageView::documentReset() {
    if (m_keepSelected)
        return;
    if (m_selection && m_selection->row >= m_doc->count(m_selection->kind)) {
        setSelection(std::nullopt);
        return;
    }
    QList<PageItem> kept;
    for (const PageItem& i : m_selected)
        if (i.row < m_doc->count(i.kind))
            kept << i;
    if (kept != m_selected)
        setSelected(kept, m_selection);
}

QRectF PageView::storedPlace(const PageItem& item) const {
    if (item.kind == Kind::Text) {
        const TextItemRow row = m_doc->shownText(item.row);
        return QRectF(row.left, row.top, 0, 0);
    }
    if (item.kind == Kind::Code) {
        const CodeItemRow row = m_doc->shownCode(item.row);
        return QRectF(row.left, row.top, row.width, row.height);
    }
    const PictureItemRow row = m_doc->shownPicture(item.row);
    return QRectF(row.left, row.top, row.width, row.height);
}

QRectF PageView::itemBounds(const PageItem& item) const {
    if (m_press && m_press->dragging && !m_press->cancelled) {
        const int g = int(m_press->group.indexOf(item));
        if (g >= 0 && g < m_press->groupBounds.size()) {
            const QPointF d = m_press->now.topLeft() - m_press->start.topLeft();
            return m_press->groupBounds[g].translated(d);
        }
    }
    if (m_press && m_press->dragging && !m_press->cancelled && m_press->item == item) {
        if (item.kind != Kind::Text) // a picture's or code's box is its place
            return m_press->now;
        TextDraw t = m_page.texts.value(item.row);
        t.pos = m_press->now.topLeft();
        if (m_press->handle) {
            t.box.width = m_press->now.width();
            t.box.height = m_press->now.height();
        }
        return item_shape::ofText(t).bounds();
    }
    return page_hit::shapeOf(m_page, item).bounds();
}

QRectF PageView::itemPlace(const PageItem& item) const {
    const bool live = m_press && m_press->dragging && !m_press->cancelled && m_press->item == item;
    // The others of a group drag are at their live places in the document already.
    QRectF place = live ? m_press->now : storedPlace(item);
    if (item.kind != Kind::Text)
        return place;
    if (live && m_press->handle)
        return place;
    return QRectF(place.topLeft(), page_hit::shapeOf(m_page, item).box.size());
}

QRect PageView::visibleItemRect(const PageItem& item, const QWidget* target) const {
    QWidget* vp = viewport();
    if (!vp || !target)
        return QRect();
    const QRectF canvas = itemBounds(item);
    const QRectF inViewport(viewportFromCanvas(canvas.topLeft()),
                            viewportFromCanvas(canvas.bottomRight()));
    const QRect shown = inViewport.toAlignedRect() & vp->rect();
    if (shown.isEmpty())
        return QRect();
    return QRect(vp->mapTo(target->window(), shown.topLeft()),
                 vp->mapTo(target->window(), shown.bottomRight()))
        .translated(-target->mapTo(target->window(), QPoint(0, 0)));
}

QList<QRectF> PageView::handleRects() const {
    if (!m_selection || m_selected.size() > 1)
        return {};
    // A text that lies level has handles on its box (or its extent, to give it a box).
    if (m_selection->kind == Kind::Text && m_page.texts.value(m_selection->row).angle != 0)
        return {};
    const QRectF c =
        m_selection->kind == Kind::Text ? itemPlace(*m_selection) : itemBounds(*m_selection);
    const QRectF r(widgetFromCanvas(c.topLeft()), widgetFromCanvas(c.bottomRight()));
    const QPointF points[] = {r.topLeft(),     QPointF(r.center().x(), r.top()),
                              r.topRight(),    QPointF(r.right(), r.center().y()),
                              r.bottomRight(), QPointF(r.center().x(), r.bottom()),
                              r.bottomLeft(),  QPointF(r.left(), r.center().y())};
    QList<QRectF> out;
    const double h = kHandleSize;
    for (const QPointF& p : points)
        out << QRectF(p.x() - h / 2, p.y() - h / 2, h, h);
    // A text without a box has the one handle that gives it one; its corner still drags it.
    if (m_selection->kind == Kind::Text && !m_doc->shownText(m_selection->row).box.hasBox())
        for (int i = 0; i < out.size(); ++i)
            if (i != BottomRight)
                out[i] = QRectF();
    return out;
}

std::optional<PageView::Handle> PageView::handleAt(const QPointF& p) const {
    const QList<QRectF> rects = handleRects();
    for (int i = 0; i < rects.size(); ++i)
        if (!rects[i].isEmpty() && rects[i].adjusted(-2, -2, 2, 2).contains(p))
            return Handle(i);
    return std::nullopt;
}

QRect PageView::selectionArea() const {
    QRect out;
    const int spare = kHandleSize + 4;
    for (const PageItem& item : m_selected) {
        QRectF c = itemBounds(item);
        if (item.kind == Kind::Text)
            c |= itemPlace(item);
        const QRectF r(widgetFromCanvas(c.topLeft()), widgetFromCanvas(c.bottomRight()));
        out |= r.toAlignedRect().adjusted(-spare, -spare, spare, spare);
    }
    return out;
}

// Painting

QRect PageView::keepArea() const {
    // What shows, and a margin for short scrolls, in device pixels of the page.
    const qreal dpr = devicePixelRatioF();
    const QRect shown = visibleRegion().boundingRect().adjusted(-256, -256, 256, 256);
    const QRectF device((QPointF(shown.topLeft()) - origin()) * dpr, QSizeF(shown.size()) * dpr);
    return device.toAlignedRect();
}

void PageView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Only what shows below the hint line in the viewport: the hint is transparent, so the page
    // must not reach under it.
    if (QWidget* vp = viewport()) {
        QRect shown = vp->rect().translated(-pos());
        shown.setTop(shown.top() + m_topInset);
        if (m_readout)
            shown.setBottom(std::min(shown.bottom(), m_readout->geometry().top() -
                                                         vp->geometry().top() - pos().y() - 1));
        painter.setClipRect(shown);
    }
    const qreal dpr = devicePixelRatioF();
    const QPointF o = origin();
    const QRect keep = keepArea();
    painter.save();
    painter.translate(o);
    painter.scale(1 / dpr, 1 / dpr);
    for (const QRect& r : event->region()) {
        const QRectF device((QPointF(r.topLeft()) - o) * dpr, QSizeF(r.size()) * dpr);
        m_layers.paint(painter, device.toAlignedRect(), keep);
    }
    painter.restore();
    // Only a drawn picture is known to be whole; the window says which ones could not be.
    if (!m_page.undrawablePictures().isEmpty())
        QMetaObject::invokeMethod(this, &PageView::pageHasUndrawablePictures, Qt::QueuedConnection);

    painter.setRenderHint(QPainter::Antialiasing, false);
    paintGrid(painter, event->rect());
    QPen pen(kFrameColour);
    pen.setCosmetic(true);
    if (m_guideX || m_guideY) {
        QPen guide(kGuideColour);
        guide.setCosmetic(true);
        guide.setStyle(Qt::DashLine);
        painter.setPen(guide);
        const QSize canvas = m_page.canvasSize();
        if (m_guideX)
            painter.drawLine(widgetFromCanvas({*m_guideX, 0}),
                             widgetFromCanvas({*m_guideX, double(canvas.height())}));
        if (m_guideY)
            painter.drawLine(widgetFromCanvas({0, *m_guideY}),
                             widgetFromCanvas({double(canvas.width()), *m_guideY}));
    }
    if (m_press && m_press->band) {
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(QColor(0, 120, 215, 40));
        painter.drawRect(bandRect());
        pen.setStyle(Qt::SolidLine);
    }
    if (m_selected.isEmpty())
        return;
    // The frame lies just outside the item, so the item's own edge pixels stay visible.
    painter.setPen(pen);
    for (const PageItem& sel : m_selected) {
        painter.setBrush(Qt::NoBrush);
        if (sel.kind != Kind::Text) {
            const QRectF c = itemBounds(sel);
            const QRectF r(widgetFromCanvas(c.topLeft()), widgetFromCanvas(c.bottomRight()));
            painter.drawRect(r.adjusted(-1, -1, 0, 0));
            continue;
        }
        TextDraw t = m_page.texts.value(sel.row);
        const QRectF place = itemPlace(sel);
        t.pos = place.topLeft();
        const bool resizing = m_press && m_press->dragging && !m_press->cancelled &&
                              m_press->item == sel && m_press->handle;
        if (resizing) {
            t.box.width = place.width();
            t.box.height = place.height();
        }
        const ItemShape shape = item_shape::ofText(t);
        QPolygonF outline;
        const QRectF box = shape.box.isEmpty() ? QRectF(0, 0, 1, t.size * 96 / 72) : shape.box;
        for (const QPointF& corner : shape.toCanvas.map(QPolygonF(box)))
            outline << widgetFromCanvas(corner);
        painter.drawPolygon(outline);
    }
    painter.setBrush(Qt::white);
    for (const QRectF& h : handleRects())
        if (!h.isEmpty())
            painter.drawRect(h);
}

void PageView::paintGrid(QPainter& painter, const QRect& area) const {
    // The snapping grid, on screen only, where its lines lie far enough apart to be told apart.
    if (m_gridMm <= 0)
        return;
    const double step = m_gridMm * 96.0 / 25.4;
    if (step * m_zoom < 6)
        return;
    const QSize canvas = m_page.canvasSize();
    const QRectF page(widgetFromCanvas({0, 0}),
                      widgetFromCanvas(QPointF(canvas.width(), canvas.height())));
    const QRectF shown = page & QRectF(area);
    if (shown.isEmpty())
        return;
    QPen pen(QColor(0, 120, 215, 60));
    pen.setCosmetic(true);
    painter.setPen(pen);
    const QPointF from = canvasFromWidget(shown.topLeft());
    const QPointF to = canvasFromWidget(shown.bottomRight());
    for (double x = std::ceil(from.x() / step) * step; x <= to.x(); x += step) {
        const double wx = widgetFromCanvas({x, 0}).x();
        painter.drawLine(QPointF(wx, shown.top()), QPointF(wx, shown.bottom()));
    }
    for (double y = std::ceil(from.y() / step) * step; y <= to.y(); y += step) {
        const double wy = widgetFromCanvas({0, y}).y();
        painter.drawLine(QPointF(shown.left(), wy), QPointF(shown.right(), wy));
    }
}

QRect PageView::bandRect() const {
    if (!m_press || !m_press->band)
        return QRect();
    return QRectF(m_press->at, m_bandEnd).normalized().toAlignedRect();
}

// Mouse

void PageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_doc) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_press.reset();
    m_lastMouse = event->position();
    m_shiftHeld = event->modifiers() & Qt::ShiftModifier;
    m_moveShift = false;
    const QPointF at = event->position();
    const bool adding = addsToSelection(event->modifiers());
    if (m_drawing) {
        m_press = Press{at, PageItem{}, QRectF(), std::nullopt, false, false, false, {}};
        m_press->band = true;
        m_bandEnd = at;
        return;
    }
    if (const auto handle = handleAt(at)) {
        const QRectF start =
            m_selection->kind == Kind::Text ? itemPlace(*m_selection) : storedPlace(*m_selection);
        m_press = Press{at, *m_selection, start, handle, false, false, false, {}};
        return;
    }
    const QList<PageItem> hits = unlocked(page_hit::itemsAt(m_page, canvasFromWidget(at)));
    if (hits.isEmpty()) {
        // Empty paper: a rubber band selects what it touches.
        if (!adding)
            setSelection(std::nullopt);
        m_lastClick = at;
        m_press = Press{at, PageItem{}, QRectF(), std::nullopt, false, false, false, {}};
        m_press->band = true;
        m_press->adding = adding;
        m_bandEnd = at;
        return;
    }
    if (adding && !(event->modifiers() & Qt::AltModifier)) {
        toggleSelected(hits.first());
        m_lastClick.reset();
        return;
    }
    // A press on one of several selected items drags them all.
    if (m_selected.size() > 1) {
        for (const PageItem& hit : hits)
            if (m_selected.contains(hit)) {
                m_press = Press{at, hit, storedPlace(hit), std::nullopt, false, false, false, {}};
                for (const PageItem& other : m_selected)
                    if (other != hit) {
                        m_press->group << other;
                        m_press->groupStart << storedPlace(other);
                    }
                return;
            }
    }
    const int selected = m_selection ? int(hits.indexOf(*m_selection)) : -1;
    int pick = 0;
    if (event->modifiers() & Qt::AltModifier)
        pick = selected < 0 ? 0 : (selected + 1) % int(hits.size());
    else if (selected >= 0)
        pick = selected; // an item under another stays selected, so it can be dragged
    const PageItem item = hits[pick];
    const bool sameSpot = m_lastClick && QLineF(*m_lastClick, at).length() <= kDragStart;
    const bool cycle = !(event->modifiers() & Qt::AltModifier) && selected >= 0 && sameSpot &&
                       hits.size() > 1;
    if (!choose(item))
        return;
    m_press = Press{at, item, storedPlace(item), std::nullopt, cycle, false, false, {}};
}

QRectF PageView::dragged(const QPointF& widgetPoint) const {
    const Press& p = *m_press;
    QPointF d = (widgetPoint - p.at) / m_zoom;
    const bool shift = m_shiftHeld || m_moveShift;
    const QRectF s = p.start;
    if (!p.handle) {
        if (shift) {
            // Along the axis the pointer has moved further on.
            if (std::abs(d.x()) >= std::abs(d.y()))
                d.setY(0);
            else
                d.setX(0);
        }
        return QRectF(s.left() + d.x(), s.top() + d.y(), s.width(), s.height());
    }
    const Handle h = *p.handle;
    const bool movesLeft = h == TopLeft || h == BottomLeft || h == Left;
    const bool movesRight = h == TopRight || h == BottomRight || h == Right;
    const bool movesTop = h == TopLeft || h == TopRight || h == Top;
    const bool movesBottom = h == BottomLeft || h == BottomRight || h == Bottom;
    double left = s.left(), right = s.right(), top = s.top(), bottom = s.bottom();
    if (movesLeft)
        left = std::min(std::round(s.left() + d.x()), right - 1);
    if (movesRight)
        right = std::max(std::round(s.right() + d.x()), left + 1);
    if (movesTop)
        top = std::min(std::round(s.top() + d.y()), bottom - 1);
    if (movesBottom)
        bottom = std::max(std::round(s.bottom() + d.y()), top + 1);
    if (shift && s.width() > 0 && s.height() > 0) {
        // The picture keeps its proportions, by the side the pointer changed more.
        const double aspect = s.width() / s.height();
        double w = right - left, h2 = bottom - top;
        const bool corner = (movesLeft || movesRight) && (movesTop || movesBottom);
        if (corner) {
            const double scale = std::abs(w / s.width() - 1) >= std::abs(h2 / s.height() - 1)
                                     ? w / s.width()
                                     : h2 / s.height();
            w = std::max(1.0, std::round(s.width() * scale));
            h2 = std::max(1.0, std::round(s.height() * scale));
            left = movesLeft ? right - w : left;
            right = left + w;
            top = movesTop ? bottom - h2 : top;
            bottom = top + h2;
        } else if (movesLeft || movesRight) {
            h2 = std::max(1.0, std::round(w / aspect));
            top = std::round(s.center().y() - h2 / 2);
            bottom = top + h2;
        } else {
            w = std::max(1.0, std::round(h2 * aspect));
            left = std::round(s.center().x() - w / 2);
            right = left + w;
        }
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void PageView::showLifted(const QRectF& place) {
    const PageItem& item = m_press->item;
    if (item.kind == Kind::Text) {
        TextDraw t = m_page.texts.value(item.row);
        t.pos = place.topLeft();
        if (m_press->handle) {
            t.box.width = place.width();
            t.box.height = place.height();
        }
        m_layers.setLiftedText(t);
    } else if (item.kind == Kind::Code) {
        CodeDraw c = m_page.codes.value(item.row);
        c.rect = place; // the symbol is fitted into the box anew as it is drawn
        m_layers.setLiftedCode(c);
    } else {
        PictureDraw p = m_page.pictures.value(item.row);
        p.rect = place;
        m_layers.setLiftedPicture(p);
    }
}

QRectF PageView::snapped(const QRectF& place, const QPointF& widgetPoint, bool altHeld) {
    Q_UNUSED(widgetPoint);
    const Press& p = *m_press;
    m_guideX.reset();
    m_guideY.reset();
    const auto whole = [](const QRectF& r) {
        return QRectF(std::round(r.left()), std::round(r.top()), std::round(r.width()),
                      std::round(r.height()));
    };
    if (!m_snapping || altHeld)
        return p.handle ? place : whole(place);
    QList<PageItem> moving = p.group;
    moving << p.item;
    QList<QRectF> others;
    for (const PageItem& item : shownItems())
        if (!moving.contains(item))
            others << page_hit::shapeOf(m_page, item).bounds();
    const snap::Lines lines = snap::linesFor(QSizeF(m_page.canvasSize()), others, m_gridMm);
    if (p.handle) {
        const Handle h = *p.handle;
        const snap::Hold hold =
            snap::edges(place, h == TopLeft || h == BottomLeft || h == Left,
                        h == TopRight || h == BottomRight || h == Right,
                        h == TopLeft || h == TopRight || h == Top,
                        h == BottomLeft || h == BottomRight || h == Bottom, lines, m_zoom);
        QRectF out = place;
        if (hold.x) {
            if (std::abs(out.left() - (*hold.x - hold.shift.x())) < 1e-9 &&
                (h == TopLeft || h == BottomLeft || h == Left))
                out.setLeft(std::round(*hold.x));
            else
                out.setRight(std::round(*hold.x));
        }
        if (hold.y) {
            if (std::abs(out.top() - (*hold.y - hold.shift.y())) < 1e-9 &&
                (h == TopLeft || h == TopRight || h == Top))
                out.setTop(std::round(*hold.y));
            else
                out.setBottom(std::round(*hold.y));
        }
        m_guideX = hold.x;
        m_guideY = hold.y;
        return out;
    }
    // A move: the extent of everything moving, shifted as the place is.
    const QPointF d = place.topLeft() - p.start.topLeft();
    const snap::Hold hold = snap::move(p.startExtent.translated(d), lines, m_zoom);
    m_guideX = hold.x;
    m_guideY = hold.y;
    return whole(place.translated(hold.shift));
}

void PageView::dragTo(const QPointF& widgetPoint) {
    if (!m_press || m_press->cancelled)
        return;
    if (m_press->band) {
        const QRect before = bandRect();
        m_bandEnd = widgetPoint;
        update((before | bandRect()).adjusted(-2, -2, 2, 2));
        return;
    }
    if (!m_press->dragging) {
        if ((widgetPoint - m_press->at).manhattanLength() < kDragStart)
            return;
        m_press->dragging = true;
        m_press->cycle = false;
        m_press->now = m_press->start;
        // Extents as the drag found them: a page read anew during it has them moved.
        m_press->startExtent = page_hit::shapeOf(m_page, m_press->item).bounds();
        m_press->groupBounds.clear();
        for (const PageItem& item : m_press->group) {
            m_press->groupBounds << page_hit::shapeOf(m_page, item).bounds();
            m_press->startExtent |= m_press->groupBounds.last();
        }
        if (m_press->group.isEmpty()) {
            m_layers.lift(drawRef(m_press->item));
        } else {
            m_groupBase = QPointF();
            liftGroup();
        }
    }
    const QRect guidesBefore = guideArea();
    const QRectF place = snapped(dragged(widgetPoint), widgetPoint, m_moveAlt);
    if (place == m_press->now) {
        update(guidesBefore | guideArea());
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const auto widgetArea = [&] {
        const QRect d = m_layers.groupLifted() ? m_layers.groupArea() : m_layers.liftedArea();
        const QRectF w(origin() + QPointF(d.topLeft()) / dpr, QSizeF(d.size()) / dpr);
        return w.toAlignedRect() | selectionArea();
    };
    const QRect before = widgetArea();
    m_press->now = place;
    if (m_press->group.isEmpty()) {
        showLifted(place);
    } else {
        m_layers.setGroupOffset(place.topLeft() - m_press->start.topLeft() - m_groupBase);
    }
    update(before | widgetArea() | guidesBefore | guideArea());
    if (m_press->group.isEmpty()) {
        m_doc->setLivePlacements(
            {TemplateDocument::ItemPlace{m_press->item.kind, m_press->item.row, place}},
            m_press->handle ? TemplateDocument::Placement::Resize
                            : TemplateDocument::Placement::Move);
        return;
    }
    const QPointF d = place.topLeft() - m_press->start.topLeft();
    QList<TemplateDocument::ItemPlace> places{{m_press->item.kind, m_press->item.row, place}};
    for (int i = 0; i < m_press->group.size(); ++i)
        places << TemplateDocument::ItemPlace{m_press->group[i].kind, m_press->group[i].row,
                                              m_press->groupStart[i].translated(d)};
    m_doc->setLivePlacements(places);
}

void PageView::liftGroup() {
    QList<PageLayers::DrawRef> refs{drawRef(m_press->item)};
    for (const PageItem& item : m_press->group)
        refs << drawRef(item);
    m_layers.liftGroup(refs);
}

QRect PageView::guideArea() const {
    QRect out;
    const QSize canvas = m_page.canvasSize();
    if (m_guideX)
        out |= QRectF(widgetFromCanvas({*m_guideX, 0}),
                      widgetFromCanvas({*m_guideX, double(canvas.height())}))
                   .toAlignedRect()
                   .adjusted(-2, -2, 2, 2);
    if (m_guideY)
        out |= QRectF(widgetFromCanvas({0, *m_guideY}),
                      widgetFromCanvas({double(canvas.width()), *m_guideY}))
                   .toAlignedRect()
                   .adjusted(-2, -2, 2, 2);
    return out;
}

void PageView::cancelDrag() {
    if (!m_press || !m_press->dragging || m_press->cancelled)
        return;
    m_press->cancelled = true;
    m_guideX.reset();
    m_guideY.reset();
    m_layers.drop();
    m_doc->endLivePlacement();
    update();
}

void PageView::finishDrag() {
    Press press = *m_press;
    m_press.reset();
    m_layers.drop();
    m_guideX.reset();
    m_guideY.reset();
    if (press.now == press.start) {
        m_doc->endLivePlacement();
        update();
        return;
    }
    QString error;
    const auto how = press.handle ? TemplateDocument::Placement::Resize
                                  : TemplateDocument::Placement::Move;
    const QPointF d = press.now.topLeft() - press.start.topLeft();
    QList<TemplateDocument::ItemPlace> places{{press.item.kind, press.item.row, press.now}};
    for (int i = 0; i < press.group.size(); ++i)
        places << TemplateDocument::ItemPlace{press.group[i].kind, press.group[i].row,
                                              press.groupStart[i].translated(d)};
    if (!m_doc->placeAll(places, how, &error))
        emit message(error);
    update();
}

void PageView::finishBand() {
    const Press press = *m_press;
    const QRect band = bandRect();
    m_press.reset();
    update(band.adjusted(-2, -2, 2, 2));
    if (m_drawing) {
        const Kind kind = *m_drawing;
        m_drawing.reset();
        unsetCursor();
        const QPointF from = canvasFromWidget(press.at);
        const QPointF to = canvasFromWidget(m_bandEnd);
        const bool drawn = std::abs(m_bandEnd.x() - press.at.x()) >= kDragStart &&
                           std::abs(m_bandEnd.y() - press.at.y()) >= kDragStart;
        const QRectF box = drawn ? QRectF(from, to).normalized() : QRectF(from, QSizeF());
        emit boxDrawn(kind, QRectF(std::round(box.left()), std::round(box.top()),
                                   std::round(box.width()), std::round(box.height())));
        return;
    }
    if (band.width() < kDragStart && band.height() < kDragStart)
        return;
    const QRectF canvas(canvasFromWidget(band.topLeft()), canvasFromWidget(band.bottomRight()));
    QList<PageItem> items = press.adding ? m_selected : QList<PageItem>();
    for (const PageItem& item : shownItems())
        if (!items.contains(item) && !isLocked(item) &&
            page_hit::shapeOf(m_page, item).bounds().intersects(canvas))
            items << item;
    if (items.isEmpty())
        return;
    const PageItem primary =
        m_selection && items.contains(*m_selection) ? *m_selection : items.first();
    m_keepSelected = true;
    const bool chosen = (m_selection && *m_selection == primary) || choose(primary);
    m_keepSelected = false;
    if (chosen)
        setSelected(items, primary);
}

QPointF PageView::scrollPastEdge(const QPointF& widgetPoint) {
    // Only a drag that runs (or a band being drawn) scrolls, by how far the pointer is past.
    if (!m_area || !m_press || m_press->cancelled || (!m_press->dragging && !m_press->band))
        return QPointF();
    const QRect room = m_area->viewport()->rect();
    const QPointF p = widgetPoint + QPointF(pos());
    const auto past = [](double v, int lo, int hi) {
        constexpr double kMost = 40; // screen pixels a move, so that it stays in hand
        return v < lo ? std::max(-kMost, v - lo) : v > hi ? std::min(kMost, v - hi) : 0.0;
    };
    const QPoint want(int(std::round(past(p.x(), room.left(), room.right()))),
                      int(std::round(past(p.y(), room.top(), room.bottom()))));
    if (want.isNull())
        return QPointF();
    QScrollBar* h = m_area->horizontalScrollBar();
    QScrollBar* v = m_area->verticalScrollBar();
    const QPoint was(h->value(), v->value());
    h->setValue(was.x() + want.x());
    v->setValue(was.y() + want.y());
    // The widget moved under the pointer: the same spot on the screen is further on the page.
    return QPointF(h->value() - was.x(), v->value() - was.y());
}

void PageView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    m_lastMouse = at;
    updatePointer(at);
    if (!m_press) {
        updateCursor(at);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        // The button went up elsewhere (a question was asked on the press).
        if (m_press->dragging && !m_press->cancelled)
            cancelDrag();
        m_press.reset();
        return;
    }
    m_moveShift = event->modifiers() & Qt::ShiftModifier;
    m_moveAlt = event->modifiers() & Qt::AltModifier;
    dragTo(at + scrollPastEdge(at));
}

void PageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_press) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (m_press->band) {
        finishBand();
        return;
    }
    if (m_press->dragging) {
        if (m_press->cancelled)
            m_press.reset();
        else
            finishDrag();
        m_lastClick.reset();
        return;
    }
    const Press press = *m_press;
    m_press.reset();
    m_lastClick = press.at;
    // A click without a drag on one of several selected items keeps that one alone.
    if (!press.group.isEmpty()) {
        setSelection(press.item);
        return;
    }
    if (!press.cycle)
        return;
    // Clicked again on the same spot: the next item down the stack there.
    const QList<PageItem> hits = unlocked(page_hit::itemsAt(m_page, canvasFromWidget(press.at)));
    const int at = int(hits.indexOf(press.item));
    if (hits.size() > 1 && at >= 0)
        choose(hits[(at + 1) % int(hits.size())]);
}

void PageView::leaveEvent(QEvent* event) {
    if (m_pointer) {
        m_pointer.reset();
        emit viewChanged();
    }
    QWidget::leaveEvent(event);
}

void PageView::updatePointer(const QPointF& widgetPoint) {
    const QPointF c = canvasFromWidget(widgetPoint);
    const QSize canvas = m_page.canvasSize();
    std::optional<QPointF> now;
    if (c.x() >= 0 && c.y() >= 0 && c.x() < canvas.width() && c.y() < canvas.height())
        now = c;
    if (now == m_pointer)
        return;
    m_pointer = now;
    emit viewChanged();
}

void PageView::startDrawing(Kind kind) {
    if (!m_doc || !m_doc->isOpen())
        return;
    m_drawing = kind;
    setCursor(Qt::CrossCursor);
    setFocus(Qt::OtherFocusReason);
}

QPointF PageView::visibleCentre() const {
    const QSize canvas = m_page.canvasSize();
    QWidget* vp = viewport();
    if (!vp)
        return QPointF(canvas.width() / 2.0, canvas.height() / 2.0);
    QRect room = vp->rect();
    room.setTop(room.top() + m_topInset + kRulerSize);
    room.setLeft(room.left() + kRulerSize);
    room.setBottom(room.bottom() - kReadoutHeight);
    const QRectF shown =
        QRectF(canvasFromViewport(room.topLeft()), canvasFromViewport(room.bottomRight()))
            .intersected(QRectF(QPointF(), QSizeF(canvas)));
    const QPointF c =
        shown.isEmpty() ? QPointF(canvas.width() / 2.0, canvas.height() / 2.0) : shown.center();
    return QPointF(std::round(c.x()), std::round(c.y()));
}

void PageView::updateCursor(const QPointF& widgetPoint) {
    if (m_drawing) {
        setCursor(Qt::CrossCursor);
        return;
    }
    if (const auto h = handleAt(widgetPoint)) {
        static const Qt::CursorShape shapes[] = {
            Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
            Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
        setCursor(shapes[*h]);
        return;
    }
    if (!unlocked(page_hit::itemsAt(m_page, canvasFromWidget(widgetPoint))).isEmpty())
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
}

void PageView::wheelEvent(QWheelEvent* event) {
    if (m_area && (event->modifiers() & Qt::ShiftModifier) &&
        !(event->modifiers() & Qt::ControlModifier)) {
        // Shift+wheel scrolls sideways.
        QScrollBar* h = m_area->horizontalScrollBar();
        const int delta =
            event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
        h->setValue(h->value() - delta * h->singleStep() * 3 / 120);
        event->accept();
        return;
    }
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore(); // the scroll area scrolls
        return;
    }
    event->accept();
    m_wheelSteps += event->angleDelta().y() / 120.0;
    const QPointF anchor = event->position() + QPointF(pos());
    while (m_wheelSteps >= 1 || m_wheelSteps <= -1) {
        const bool in = m_wheelSteps > 0;
        m_wheelSteps += in ? -1 : 1;
        double next = m_zoom;
        if (in) {
            for (double step : kZoomSteps)
                if (step > m_zoom + 1e-6) {
                    next = step;
                    break;
                }
        } else {
            for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
                if (*it < m_zoom - 1e-6) {
                    next = *it;
                    break;
                }
        }
        setZoom(next, anchor);
    }
}

// Keys

void PageView::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    if (key == Qt::Key_Shift) {
        m_shiftHeld = true;
        if (m_press && m_press->dragging)
            dragTo(m_lastMouse);
        QWidget::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Escape && m_press && m_press->dragging) {
        cancelDrag();
        return;
    }
    if (key == Qt::Key_Escape && m_drawing) {
        m_drawing.reset();
        m_press.reset();
        unsetCursor();
        update();
        return;
    }
    // The zoom keys keep the selection in view, or without one the point under the pointer.
    const std::optional<QPointF> pointerAnchor =
        m_selected.isEmpty() && m_pointer ? std::optional<QPointF>(viewportFromCanvas(*m_pointer))
                                          : std::nullopt;
    if (ctrl && (key == Qt::Key_Equal || key == Qt::Key_Plus)) {
        zoomStep(true, pointerAnchor);
        return;
    }
    if (ctrl && key == Qt::Key_Minus) {
        zoomStep(false, pointerAnchor);
        return;
    }
    if (ctrl && key == Qt::Key_0) {
        setZoom(1.0);
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (!m_selection || (m_press && m_press->dragging)) {
        QWidget::keyPressEvent(event); // the scroll area scrolls with the arrow keys
        return;
    }
    const int step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    switch (key) {
    case Qt::Key_Left:
        nudge(-step, 0);
        return;
    case Qt::Key_Right:
        nudge(step, 0);
        return;
    case Qt::Key_Up:
        nudge(0, -step);
        return;
    case Qt::Key_Down:
        nudge(0, step);
        return;
    case Qt::Key_Delete:
        if (m_selected.size() > 1)
            deleteSelection();
        else
            emit deleteRequested(m_selection->kind);
        return;
    case Qt::Key_Escape:
        clearSelection();
        return;
    default:
        break;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        copySelection();
        deleteSelection();
        return;
    }
    if (ctrl && key == Qt::Key_D) {
        duplicateSelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PageView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Shift) {
        m_shiftHeld = m_moveShift = false;
        if (m_press && m_press->dragging)
            dragTo(m_lastMouse);
    }
    QWidget::keyReleaseEvent(event);
}

bool PageView::focusNextPrevChild(bool next) {
    if (!m_doc || !hasFocus())
        return QWidget::focusNextPrevChild(next);
    auto to = page_hit::stepInGridOrder(m_page, m_selection, next);
    while (to && isLocked(*to))
        to = page_hit::stepInGridOrder(m_page, to, next);
    // Past the last item (or before the first) Tab leaves the page.
    if (!to)
        return QWidget::focusNextPrevChild(next);
    choose(*to);
    return true;
}

void PageView::nudge(int dx, int dy) {
    QList<TemplateDocument::ItemPlace> places;
    for (const PageItem& item : unlocked(m_selected))
        places << TemplateDocument::ItemPlace{item.kind, item.row,
                                              storedPlace(item).translated(dx, dy)};
    if (places.isEmpty())
        return;
    QString error;
    if (!m_doc->placeAll(places, TemplateDocument::Placement::Nudge, &error))
        emit message(error);
}

void PageView::placeSelection(const QList<QRectF>& extents, TemplateDocument::Placement how,
                              const QString& step) {
    // Each item moves by what its extent moved; pictures and codes take the new size too.
    QList<TemplateDocument::ItemPlace> places;
    for (int i = 0; i < m_selected.size() && i < extents.size(); ++i) {
        const PageItem& item = m_selected[i];
        const QRectF was = page_hit::shapeOf(m_page, item).bounds();
        QRectF place = storedPlace(item).translated(extents[i].topLeft() - was.topLeft());
        if (item.kind != Kind::Text && how == TemplateDocument::Placement::Resize)
            place.setSize(extents[i].size());
        if (place != storedPlace(item))
            places << TemplateDocument::ItemPlace{item.kind, item.row, place};
    }
    if (places.isEmpty())
        return;
    QString error;
    if (!m_doc->placeAll(places, how, &error, step))
        emit message(error);
}

QList<QRectF> PageView::selectedExtents() const {
    QList<QRectF> out;
    for (const PageItem& item : m_selected)
        out << page_hit::shapeOf(m_page, item).bounds();
    return out;
}

void PageView::alignSelection(arrange::Align how, const QString& step) {
    if (!m_doc || m_selected.isEmpty())
        return;
    placeSelection(arrange::align(selectedExtents(), how, QRectF(QPointF(), m_page.canvasSize())),
                   TemplateDocument::Placement::Move,
                   step.isEmpty() ? QStringLiteral("对齐") : step);
}

void PageView::distributeSelection(arrange::Spread how, const QString& step) {
    if (!m_doc || m_selected.size() < 3)
        return;
    placeSelection(arrange::distribute(selectedExtents(), how), TemplateDocument::Placement::Move,
                   step.isEmpty() ? QStringLiteral("分布") : step);
}

void PageView::sameSizeSelection(Qt::Orientation which, const QString& step) {
    if (!m_doc || m_selected.size() < 2)
        return;
    // Pictures and codes only, measured from the one chosen first; texts stay.
    const QList<PageItem> all = m_selected;
    QList<PageItem> sized;
    for (const PageItem& item : all)
        if (item.kind != Kind::Text)
            sized << item;
    if (sized.size() < 2)
        return;
    QList<QRectF> extents;
    for (const PageItem& item : sized)
        extents << storedPlace(item);
    const QList<QRectF> out = arrange::sameSize(extents, which);
    QList<TemplateDocument::ItemPlace> places;
    for (int i = 0; i < sized.size(); ++i)
        places << TemplateDocument::ItemPlace{sized[i].kind, sized[i].row, out[i]};
    const QString named = !step.isEmpty()           ? step
                          : which == Qt::Horizontal ? QStringLiteral("等宽")
                                                    : QStringLiteral("等高");
    QString error;
    if (!m_doc->placeAll(places, TemplateDocument::Placement::Resize, &error, named))
        emit message(error);
}

void PageView::deleteSelection() {
    if (!m_doc || m_selected.isEmpty())
        return;
    if (m_selected.size() == 1) {
        emit deleteRequested(m_selected.first().kind);
        return;
    }
    QList<std::pair<Kind, int>> items;
    for (const PageItem& item : m_selected)
        items << std::make_pair(item.kind, item.row);
    QString error;
    setSelection(std::nullopt);
    if (!m_doc->deleteItems(items, &error) && !error.isEmpty())
        emit message(error);
}

// Copy and paste

ItemClip PageView::clipOfSelection() const {
    ItemClip clip;
    clip.fromTemplate = m_doc->templateId();
    switch (m_selection->kind) {
    case Kind::Text:
        clip.row = m_doc->texts()[m_selection->row];
        break;
    case Kind::Picture:
        clip.row = m_doc->pictures()[m_selection->row];
        break;
    case Kind::Code:
        clip.row = m_doc->codes()[m_selection->row];
        break;
    }
    return clip;
}

void PageView::addCopy(ItemClip clip, int offset, const QString& step) {
    QString error;
    const Kind kind = std::holds_alternative<TextItemRow>(clip.row)   ? Kind::Text
                      : std::holds_alternative<CodeItemRow>(clip.row) ? Kind::Code
                                                                      : Kind::Picture;
    const bool added = std::visit(
        [&](auto& row) {
            row.left += offset;
            row.top += offset;
            return m_doc->addCopy(row, step, &error);
        },
        clip.row);
    if (!added) {
        if (!error.isEmpty())
            emit message(error);
        return;
    }
    setSelection(PageItem{kind, m_doc->current(kind)});
}

void PageView::copySelection() {
    if (m_selected.size() <= 1) {
        item_clipboard::copy(clipOfSelection());
    } else {
        QList<ItemClip> clips;
        for (const PageItem& item : m_selected)
            clips << ItemClip{rowOf(item), m_doc->templateId()};
        item_clipboard::copyAll(clips);
    }
    m_pastes = 0;
}

AnyItemRow PageView::rowOf(const PageItem& item) const {
    if (item.kind == Kind::Text)
        return m_doc->texts()[item.row];
    if (item.kind == Kind::Code)
        return m_doc->codes()[item.row];
    return m_doc->pictures()[item.row];
}

void PageView::paste() {
    if (!m_doc || !m_doc->isOpen())
        return;
    const QList<ItemClip> clips = item_clipboard::pasteAll();
    if (clips.isEmpty())
        return;
    // Into the template it came from, each paste lands 5 px further; elsewhere, in its place.
    const int offset =
        clips.first().fromTemplate == m_doc->templateId() ? kDuplicateOffset * ++m_pastes : 0;
    if (clips.size() == 1) {
        addCopy(clips.first(), offset, QStringLiteral("粘贴"));
        return;
    }
    QList<AnyItemRow> rows;
    for (const ItemClip& clip : clips)
        rows << clip.row;
    addCopies(rows, offset, QStringLiteral("粘贴"));
}

void PageView::duplicateSelection() {
    if (m_selected.size() <= 1) {
        addCopy(clipOfSelection(), kDuplicateOffset, QStringLiteral("复制一份"));
        return;
    }
    QList<AnyItemRow> rows;
    for (const PageItem& item : m_selected)
        rows << rowOf(item);
    addCopies(rows, kDuplicateOffset, QStringLiteral("复制一份"));
}

void PageView::addCopies(QList<AnyItemRow> rows, int offset, const QString& step) {
    for (AnyItemRow& row : rows)
        std::visit(
            [offset](auto& r) {
                r.left += offset;
                r.top += offset;
            },
            row);
    QString error;
    QList<std::pair<Kind, int>> added;
    m_keepSelected = true;
    const bool done = m_doc->addCopies(rows, step, &error, &added);
    m_keepSelected = false;
    if (!done) {
        if (!error.isEmpty())
            emit message(error);
        return;
    }
    QList<PageItem> items;
    for (const auto& [kind, row] : added)
        items << PageItem{kind, row};
    setSelected(items, items.last());
}

// Settings

void PageView::setSettingsFile(const QString& iniPath) {
    m_iniPath = iniPath;
    const IniFile ini(iniPath);
    const QString snapping = ini.value(QStringLiteral("页面编辑"), QStringLiteral("snap"));
    // Off until chosen: a drag then moves by exactly what the pointer moved.
    m_snapping = snapping == QLatin1String("1");
    const int grid = ini.value(QStringLiteral("页面编辑"), QStringLiteral("grid")).toInt();
    m_gridMm = std::find(std::begin(snap::kGridSteps), std::end(snap::kGridSteps), grid) !=
                       std::end(snap::kGridSteps)
                   ? grid
                   : 0;
}

void PageView::keepSettings() const {
    if (m_iniPath.isEmpty())
        return;
    IniFile ini(m_iniPath);
    ini.setValue(QStringLiteral("页面编辑"), QStringLiteral("snap"), m_snapping ? "1" : "0");
    ini.setValue(QStringLiteral("页面编辑"), QStringLiteral("grid"), QString::number(m_gridMm));
}

// Menus

void PageView::lockSelection(bool locked) {
    if (!m_doc || m_selected.isEmpty())
        return;
    QList<std::pair<Kind, int>> items;
    for (const PageItem& item : m_selected)
        items << std::make_pair(item.kind, item.row);
    QString error;
    if (!m_doc->setLocked(items, locked, &error))
        emit message(error);
    else if (locked)
        setSelection(std::nullopt);
}

void PageView::addArrangeActions(QMenu* menu) {
    // Each command's undo step is named by its caption, as 粘贴 and 复制一份 are.
    using Step = const QString&;
    const struct {
        const char* name;
        const char* text;
        QKeySequence keys;
        std::function<void(Step)> act;
    } aligns[] = {
        {"菜单_左对齐", "左对齐", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
         [this](Step s) { alignSelection(arrange::Align::Left, s); }},
        {"菜单_水平居中", "水平居中", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
         [this](Step s) { alignSelection(arrange::Align::Centre, s); }},
        {"菜单_右对齐", "右对齐", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
         [this](Step s) { alignSelection(arrange::Align::Right, s); }},
        {"菜单_顶端对齐", "顶端对齐", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
         [this](Step s) { alignSelection(arrange::Align::Top, s); }},
        {"菜单_垂直居中", "垂直居中", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M),
         [this](Step s) { alignSelection(arrange::Align::Middle, s); }},
        {"菜单_底端对齐", "底端对齐", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B),
         [this](Step s) { alignSelection(arrange::Align::Bottom, s); }},
        {nullptr, nullptr, {}, {}},
        {"菜单_水平分布", "水平等距分布", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
         [this](Step s) { distributeSelection(arrange::Spread::Across, s); }},
        {"菜单_垂直分布", "垂直等距分布", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
         [this](Step s) { distributeSelection(arrange::Spread::Down, s); }},
        {"菜单_等宽", "等宽", QKeySequence(),
         [this](Step s) { sameSizeSelection(Qt::Horizontal, s); }},
        {"菜单_等高", "等高", QKeySequence(),
         [this](Step s) { sameSizeSelection(Qt::Vertical, s); }},
    };
    for (const auto& a : aligns) {
        if (!a.name) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(a.text));
        action->setObjectName(QString::fromUtf8(a.name));
        if (!a.keys.isEmpty()) {
            action->setShortcut(a.keys);
            // The keys work on the page, wherever the menu is.
            action->setShortcutContext(Qt::WidgetShortcut);
            addAction(action);
        }
        connect(action, &QAction::triggered, this,
                [act = a.act, step = QString::fromUtf8(a.text)] { act(step); });
    }
}

void PageView::addDrawActions(QMenu* menu) {
    const struct {
        const char* name;
        const char* text;
        Kind kind;
    } draws[] = {
        {"菜单_画文本框", "画文本框", Kind::Text},
        {"菜单_画图片框", "画图片框", Kind::Picture},
        {"菜单_画条码框", "画条码框", Kind::Code},
    };
    for (const auto& d : draws) {
        QAction* action = menu->addAction(QString::fromUtf8(d.text));
        action->setObjectName(QString::fromUtf8(d.name));
        const Kind kind = d.kind;
        connect(action, &QAction::triggered, this, [this, kind] { startDrawing(kind); });
    }
}

QMenu* PageView::arrangeMenu(QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("排列"), parent);
    menu->setObjectName(QStringLiteral("菜单_排列"));
    addArrangeActions(menu);
    menu->addSeparator();
    QAction* lock = menu->addAction(QStringLiteral("锁定"));
    lock->setObjectName(QStringLiteral("菜单_锁定"));
    connect(lock, &QAction::triggered, this, [this] { lockSelection(true); });
    QAction* unlock = menu->addAction(QStringLiteral("解除锁定"));
    unlock->setObjectName(QStringLiteral("菜单_解除锁定"));
    connect(unlock, &QAction::triggered, this, [this] {
        // Locked items cannot be chosen on the page: the grid's current ones are unlocked.
        QList<std::pair<Kind, int>> items;
        for (Kind kind : kItemKinds)
            if (m_doc && m_doc->current(kind) >= 0 && m_doc->isLocked(kind, m_doc->current(kind)))
                items << std::make_pair(kind, m_doc->current(kind));
        QString error;
        if (!items.isEmpty() && !m_doc->setLocked(items, false, &error))
            emit message(error);
    });
    menu->addSeparator();
    addDrawActions(menu);
    menu->addSeparator();
    QAction* snapping = menu->addAction(QStringLiteral("吸附对齐"));
    snapping->setObjectName(QStringLiteral("菜单_吸附对齐"));
    snapping->setCheckable(true);
    snapping->setChecked(m_snapping);
    connect(snapping, &QAction::toggled, this, [this](bool on) {
        m_snapping = on;
        keepSettings();
    });
    QMenu* grid = menu->addMenu(QStringLiteral("网格"));
    grid->setObjectName(QStringLiteral("菜单_网格"));
    auto* steps = new QActionGroup(grid);
    for (int mm : snap::kGridSteps) {
        QAction* step =
            grid->addAction(mm == 0 ? QStringLiteral("无网格") : QStringLiteral("%1 mm").arg(mm));
        step->setObjectName(QStringLiteral("菜单_网格%1").arg(mm));
        step->setCheckable(true);
        step->setChecked(mm == m_gridMm);
        steps->addAction(step);
        connect(step, &QAction::triggered, this, [this, mm] {
            setGridMm(mm);
            keepSettings();
        });
    }
    return menu;
}

QMenu* PageView::contextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("菜单_页面"));
    const bool any = !m_selected.isEmpty();
    const struct {
        const char* name;
        const char* text;
        bool enabled;
        std::function<void()> act;
    } edits[] = {
        {"菜单_剪切", "剪切", any,
         [this] {
             copySelection();
             deleteSelection();
         }},
        {"菜单_复制", "复制", any, [this] { copySelection(); }},
        {"菜单_粘贴", "粘贴", m_doc && m_doc->isOpen(), [this] { paste(); }},
        {"菜单_复制一份", "复制一份", any, [this] { duplicateSelection(); }},
        {"菜单_删除", "删除", any, [this] { deleteSelection(); }},
    };
    for (const auto& e : edits) {
        QAction* action = menu->addAction(QString::fromUtf8(e.text));
        action->setObjectName(QString::fromUtf8(e.name));
        action->setEnabled(e.enabled);
        connect(action, &QAction::triggered, this, e.act);
    }
    menu->addSeparator();
    QMenu* align = menu->addMenu(QStringLiteral("对齐"));
    align->setObjectName(QStringLiteral("菜单_对齐"));
    align->setEnabled(any);
    // The same actions as the 排列 menu, without taking its keys a second time.
    addArrangeActions(align);
    for (QAction* a : align->actions()) {
        removeAction(a);
        a->setShortcut(QKeySequence());
    }
    QAction* lock = menu->addAction(QStringLiteral("锁定"));
    lock->setObjectName(QStringLiteral("菜单_锁定"));
    lock->setEnabled(any);
    connect(lock, &QAction::triggered, this, [this] { lockSelection(true); });
    menu->addSeparator();
    addDrawActions(menu);
    return menu;
}

void PageView::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_doc)
        return;
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The menu key: the menu opens on the selection, which stays as it is.
        if (!m_selected.isEmpty()) {
            const QRectF c = itemBounds(m_selected.first());
            at = mapToGlobal(widgetFromCanvas(c.center()).toPoint());
        }
    } else {
        // A right click on an item outside the selection selects it first.
        const QList<PageItem> hits =
            unlocked(page_hit::itemsAt(m_page, canvasFromWidget(QPointF(event->pos()))));
        if (!hits.isEmpty() && !m_selected.contains(hits.first()))
            choose(hits.first());
    }
    QMenu* menu = contextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}
