#pragma once

#include "document/Arrange.h"
#include "document/ItemClipboard.h"
#include "document/PageHitTest.h"
#include "document/TemplateDocument.h"
#include "render/PageLayers.h"

#include <QWidget>
#include <functional>
#include <optional>

class PageReadout;
class PageRuler;
class QMenu;
class QPainter;
class QScrollArea;

// The page of the open template inside the preview's scroll area, drawn at the zoom: items are
// selected with the mouse or Tab, dragged, resized by a picture's or code's handles and nudged
// with the arrow keys; each of those is one undo step of the document. The selection frame and
// handles are drawn over the page and never reach paper or exports. Rulers in mm along the top and
// left and a read-out line at the bottom lie over the scroll area's viewport.
//
// Coordinates: widget (this view), viewport (the scroll area's viewport: widget + pos()) and
// canvas (the page's pixels, 96 per inch). A widget point p is the canvas point
// (p - origin()) / zoom().
class PageView : public QWidget {
    Q_OBJECT
public:
    using Kind = TemplateDocument::Kind;

    static constexpr double kMinZoom = 0.1;
    static constexpr double kMaxZoom = 4.0;
    static constexpr int kRulerSize = 20;
    static constexpr int kReadoutHeight = 24;
    static constexpr int kGap = 8;          // paper to rulers and edges
    static constexpr int kHandleSize = 7;   // screen pixels, at every zoom
    static constexpr int kDragStart = 3;    // screen pixels before a press becomes a drag
    static constexpr int kDuplicateOffset = 5;

    explicit PageView(QWidget* parent = nullptr);
    ~PageView() override;

    // Shows `doc`'s page and follows it. `area` is the scroll area this view is the widget of;
    // the rulers and the read-out line go over its viewport.
    void attach(TemplateDocument& doc, QScrollArea* area);
    // The height the hint line takes over the top of the viewport.
    void setTopInset(int pixels);
    int topInset() const { return m_topInset; }
    // Reads the page from the document again.
    void refresh();

    double zoom() const { return m_zoom; }
    // Keeps the canvas point under `viewportAnchor` (the viewport's centre when not given)
    // where it is.
    void setZoom(double zoom, std::optional<QPointF> viewportAnchor = std::nullopt);
    void zoomIn();
    // One zoom step in or out, about `viewportAnchor` when given.
    void zoomStep(bool in, std::optional<QPointF> viewportAnchor);
    // Scrolls the selection into the part of the viewport the rulers leave, when it is not.
    void showSelection();
    void zoomOut();
    void fitToWindow();

    // The item open in its panel; with several selected, the one chosen last.
    std::optional<PageItem> selection() const { return m_selection; }
    // Every selected item; drags, nudges, deletes, duplicates and the 排列 actions act on all.
    const QList<PageItem>& selectedItems() const { return m_selected; }
    // Selects an item on the page without asking anything (the grid already chose it).
    void select(Kind kind, int row);
    void clearSelection();
    // Every item that shows (Ctrl+A).
    void selectAll();
    // Each is one undo step named `step` (the menu gives its command's caption; 对齐, 分布,
    // 等宽 or 等高 when empty).
    // 对齐: several items on the selection's edge or centre, one item on the paper's.
    void alignSelection(arrange::Align how, const QString& step = {});
    // 分布: equal gaps between the selected items.
    void distributeSelection(arrange::Spread how, const QString& step = {});
    // 等宽 / 等高: the selected pictures and codes take the size of the one chosen first.
    void sameSizeSelection(Qt::Orientation which, const QString& step = {});
    void deleteSelection();

    // Snapping while dragging or resizing: to the paper's edges and centre lines, the other
    // items' edges and centres, and a grid of `gridMm()` mm (0: none). Alt held while dragging
    // lets go.
    void setSnapping(bool on) { m_snapping = on; }
    bool snapping() const { return m_snapping; }
    void setGridMm(int mm) {
        m_gridMm = mm;
        update();
    }
    int gridMm() const { return m_gridMm; }
    // sys.ini, where the snapping choice and the grid are kept ([页面编辑]); read at once.
    void setSettingsFile(const QString& iniPath);
    // The 排列 menu (align, distribute, same size, lock, snapping, grid): its actions act on the
    // page's selection and keep their keys while the page has the focus.
    QMenu* arrangeMenu(QWidget* parent);
    // The page's right-click menu at `widgetPoint`, shown by the caller.
    QMenu* contextMenu(QWidget* parent);
    // Drawing a new item: the next drag on the page draws its box, a click gives its corner;
    // either ends with boxDrawn. Esc or another choice ends it without one.
    void startDrawing(Kind kind);
    std::optional<Kind> drawing() const { return m_drawing; }
    // The middle of the part of the paper that shows, canvas pixels: where a new item goes.
    QPointF visibleCentre() const;
    // Locks (or unlocks) the selected items on the page.
    void lockSelection(bool locked);
    // The guide lines holding the drag now, canvas pixels.
    std::optional<double> guideX() const { return m_guideX; }
    std::optional<double> guideY() const { return m_guideY; }

    QPointF origin() const;
    QPointF canvasFromWidget(const QPointF& widgetPoint) const;
    QPointF widgetFromCanvas(const QPointF& canvasPoint) const;
    QPointF canvasFromViewport(const QPointF& viewportPoint) const;
    QPointF viewportFromCanvas(const QPointF& canvasPoint) const;
    // The item's extent on the page now (its live place while a drag runs), canvas pixels.
    QRectF itemBounds(const PageItem& item) const;
    // The item's 横位 / 竖位 and size, canvas pixels: a text's corner and the size of its box, a
    // picture's or code's place and size; its live place while a drag runs.
    QRectF itemPlace(const PageItem& item) const;
    // The part of the item's extent that shows in the viewport, in `target`'s coordinates;
    // empty when it is scrolled out of sight.
    QRect visibleItemRect(const PageItem& item, const QWidget* target) const;
    QSizeF paperSizeMm() const { return QSizeF(m_page.widthMm, m_page.heightMm); }
    // The pointer's place on the paper, canvas pixels; nothing when it is off the paper.
    std::optional<QPointF> pointer() const { return m_pointer; }

    // Makes `row` the current item of its grid, asking about unsaved panel edits as the grid
    // does (the user may choose to stay). Set by the window; without it the row is made
    // current at once.
    std::function<void(Kind kind, int row)> chooseItem;

    // The page as last drawn, for what it could not draw.
    const Page& page() const { return m_page; }

signals:
    void pageHasUndrawablePictures();
    void deleteRequested(Kind kind); // Delete: the window asks as the grid's delete button does
    void message(const QString& text);
    // A new item's box drawn on the page (canvas pixels; no size for a click).
    void boxDrawn(Kind kind, const QRectF& box);
    void selectionChanged();
    // Zoom, scroll, selection, pointer or a live place changed: the rulers and read-out follow.
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The eight handles of a picture or code, clockwise from the top-left corner.
    enum Handle { TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };
    struct Press {
        QPointF at;                  // widget point of the press
        PageItem item;
        QRectF start;                // the item's place when pressed (a text: its corner)
        std::optional<Handle> handle;
        bool cycle = false;          // a click on the selected item's spot steps down the stack
        bool dragging = false;
        bool cancelled = false;
        QRectF now;                  // where the drag has put it
        QList<PageItem> group;       // the other selected items, moved along
        QList<QRectF> groupStart;    // their places when pressed
        QList<QRectF> groupBounds;   // their extents when the drag began
        QRectF startExtent;          // of everything moving, when the drag began
        bool band = false;           // a rubber band drawn on empty paper
        bool adding = false;         // Shift or Ctrl held: the band adds to the selection
    };

    bool choose(const PageItem& item);
    void setSelection(std::optional<PageItem> item);
    void setSelected(const QList<PageItem>& items, std::optional<PageItem> primary);
    void toggleSelected(const PageItem& item);
    QList<PageItem> shownItems() const; // every item that can be pointed at
    QRect bandRect() const;             // widget pixels of the rubber band
    void paintGrid(QPainter& painter, const QRect& area) const;
    // Snaps a dragged place (or a resize's moved edges) and keeps the guide lines.
    QRectF snapped(const QRectF& place, const QPointF& widgetPoint, bool altHeld);
    void placeSelection(const QList<QRectF>& extents, TemplateDocument::Placement how,
                        const QString& step);
    QRect guideArea() const; // widget pixels the guide lines cover
    QList<QRectF> selectedExtents() const;
    void finishBand();
    void liftGroup(); // the pressed item and the rest of the selection, for a drag
    // A locked item cannot be selected or moved on the page.
    bool isLocked(const PageItem& item) const;
    QList<PageItem> unlocked(const QList<PageItem>& items) const;
    void documentCurrentChanged(Kind kind);
    void documentReset();
    void updateSize();
    void updateCursor(const QPointF& widgetPoint);
    void updatePointer(const QPointF& widgetPoint);
    std::optional<Handle> handleAt(const QPointF& widgetPoint) const;
    QList<QRectF> handleRects() const; // widget coordinates, for the selected picture or code
    QRectF storedPlace(const PageItem& item) const;
    QRectF dragged(const QPointF& widgetPoint) const;
    void dragTo(const QPointF& widgetPoint);
    void showLifted(const QRectF& place);
    void cancelDrag();
    void finishDrag();
    void nudge(int dx, int dy);
    ItemClip clipOfSelection() const;
    // Adds `clip`'s item moved by `offset` px down and right, as the step named `step`, and
    // selects it.
    void addCopy(ItemClip clip, int offset, const QString& step);
    void copySelection();
    AnyItemRow rowOf(const PageItem& item) const;
    // Adds copies of several rows moved by `offset` px as one step, and selects them.
    void addCopies(QList<AnyItemRow> rows, int offset, const QString& step);
    void paste();
    void duplicateSelection();
    QRect selectionArea() const; // widget pixels the frame and handles cover
    QRect keepArea() const;      // device pixels of the page worth keeping drawn
    QScrollArea* area() const { return m_area; }
    QWidget* viewport() const;
    void layoutOverlays();
    QRect stableViewport() const; // in the scroll area's coordinates
    int readoutLift() const;
    // Scrolls while a drag runs past the viewport's edge; what the pointer's widget point moved.
    QPointF scrollPastEdge(
        const QPointF& widgetPoint); // how far the read-out line lies above a bare viewport's foot

    TemplateDocument* m_doc = nullptr;
    QScrollArea* m_area = nullptr; // holds this view, so it outlives it
    PageRuler* m_topRuler = nullptr;
    PageRuler* m_leftRuler = nullptr;
    PageReadout* m_readout = nullptr;
    Page m_page;
    PageLayers m_layers;
    double m_zoom = 1;
    double m_wheelSteps = 0;
    // Room beside the page that Ctrl+wheel made so the point under the pointer could stay.
    QPoint m_padBefore;
    QSize m_padAfter;
    struct ZoomAnchor {
        QPointF viewport;
        QPointF canvas;
        QPoint scrolled;
    };
    std::optional<ZoomAnchor> m_zoomAnchor; // the last Ctrl+wheel's point
    int m_topInset = 0;
    std::optional<PageItem> m_selection;
    QList<PageItem> m_selected;
    bool m_keepSelected = false; // while the page itself makes an item current
    QPointF m_bandEnd;
    // Where the page last read had the dragged group, from where the drag began (canvas px).
    QPointF m_groupBase;
    bool m_snapping = false;
    int m_gridMm = 0;
    std::optional<double> m_guideX, m_guideY;
    QString m_iniPath;
    std::optional<Kind> m_drawing;
    void keepSettings() const;
    void addArrangeActions(QMenu* menu);
    void addDrawActions(QMenu* menu);
    std::optional<Press> m_press;
    std::optional<QPointF> m_lastClick; // widget point of the last click without a drag
    std::optional<QPointF> m_pointer;
    QPointF m_lastMouse;
    // Shift as the press and the key events tell it, and as the last move carried it.
    bool m_shiftHeld = false;
    bool m_moveShift = false;
    bool m_moveAlt = false;
    int m_pastes = 0;         // pastes into the template copied from, each 5 px further
};
