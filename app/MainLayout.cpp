/*
 * Places the main window's controls by computed rectangles: pure functions turn sizes into
 * rectangles keyed by object name, and the apply functions read those sizes from the widget tree
 * and set the results on it. PanelController drives them. A window resize places the columns first
 * and then the collapsible stack, because the stack needs the frame height set by the first pass.
 * A toggle's caption is the stored open state of its panel, and m_stackTop holds where the stack
 * begins. Scroll bar and wheel turn a position of 0 to 100 into that top and lay the stack out
 * again.
 */
#include "MainLayout.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace layout {

namespace {

// These must match the object names in the widget tree exactly. A name that matches nothing makes
// child() return null, and that control is then skipped without any message.
const QString LeftColumn = QStringLiteral("分组框1");
const QString PreviewColumn = QStringLiteral("分组框2");
const QString MenuFrame = QStringLiteral("外形框_模板列表菜单框");
const QString ListOuter = QStringLiteral("外形框_模板列表外框");
const QString TemplateList = QStringLiteral("列表框1");
const QString PropertyTitle = QStringLiteral("标签_属性列表标题");
const QString PropertyFrame = QStringLiteral("外形框_属性列表外框");
const QString ScrollBar = QStringLiteral("纵向滚动条_属性");
const QString ButtonArea = QStringLiteral("外形框_按钮区");
const QString Preview = QStringLiteral("图片框1");
const QString Hint = QStringLiteral("透明标签5");

const QString BasicToggle = QStringLiteral("超级按钮_基本属性开合");
const QString BasicTitle = QStringLiteral("外形框_基本属性标题");
const QString BasicFrame = QStringLiteral("外形框_基本属性");
const QString TextToggle = QStringLiteral("超级按钮_文字组开合");
const QString TextMenu = QStringLiteral("外形框_文字组菜单");
const QString TextGrid = QStringLiteral("高级表格_文字组列表");
const QString PictureToggle = QStringLiteral("超级按钮_图片组开合");
const QString PictureMenu = QStringLiteral("外形框_图片组菜单");
const QString PictureGrid = QStringLiteral("高级表格_图片组列表");
const QString CodeToggle = QStringLiteral("超级按钮_条码组开合");
const QString CodeMenu = QStringLiteral("外形框_条码组菜单");
const QString CodeGrid = QStringLiteral("高级表格_条码组列表");

const QString PaperType = QStringLiteral("组合框_证书纸型");
const QString PrintWidth = QStringLiteral("编辑框_打印宽度");
const QString PrintHeight = QStringLiteral("编辑框_打印高度");
const QString WidthUnit = QStringLiteral("透明标签1");
const QString HeightUnit = QStringLiteral("透明标签2");
const QString BackgroundPath = QStringLiteral("编辑框_参考背景");
const QString Orientation = QStringLiteral("组合框_纸张方向");
const QString AddBackground = QStringLiteral("超级按钮_加入背景图");
const QString BasicFields = QStringLiteral("基本属性字段");

// The captions double as state: readPanelState and togglePanel compare a button's text with
// ClosedCaption, so changing what a toggle shows also changes whether its panel counts as open.
const QString OpenCaption = QStringLiteral("-");
const QString ClosedCaption = QStringLiteral("+");

// Searches the whole tree below the window, not just its direct children. The result is null when
// nothing has the name, so callers test it.
QWidget* child(const QWidget* window, const QString& name) {
    return window->findChild<QWidget*>(name);
}

} // namespace

// Works downwards from the top of the left column and takes the button area from its bottom; the
// property frame gets what remains. With the default sizes and a window 640 high, the column is
// 575 high, the frame starts at 1+34+1+200+24 = 260 and is 575-152-260-2 = 161 high.
Geometry resizeLayout(QSize window, const Sizes& s) {
    Geometry g;
    auto& r = g.rects;
    const QRect left(6, 2, 312, window.height() - 65);
    r[LeftColumn] = left;
    const QRect menu(1, 1, left.width() - 2, s.menuFrameHeight);
    r[MenuFrame] = menu;
    const QRect listOuter(menu.left(), menu.top() + menu.height() + 1, menu.width(), 200);
    r[ListOuter] = listOuter;
    r[TemplateList] = QRect(2, 2, listOuter.width() - 4, listOuter.height() - 4);
    const QRect title(menu.left(), listOuter.top() + listOuter.height(), s.titleLabelWidth,
                      s.titleLabelHeight);
    r[PropertyTitle] = title;
    // Edges are added up as top plus height because QRect::bottom() and right() lie one pixel
    // short of the real edge.
    const int frameTop = title.top() + title.height();
    const QRect frame(menu.left(), frameTop, menu.width(),
                      left.height() - s.buttonAreaHeight - frameTop - 2);
    r[PropertyFrame] = frame;
    r[ScrollBar] = QRect(frame.width() - s.scrollBarWidth, 1, s.scrollBarWidth, frame.height() - 2);
    r[ButtonArea] =
        QRect(menu.left(), left.height() - s.buttonAreaHeight, menu.width(), s.buttonAreaHeight);
    const int previewLeft = left.left() + left.width() + 4;
    const QRect preview(previewLeft, left.top(), window.width() - previewLeft - 14, left.height());
    r[PreviewColumn] = preview;
    r[Preview] = QRect(0, 0, preview.width(), preview.height());
    r[Hint] = QRect(0, 0, preview.width(), s.hintLabelHeight);
    return g;
}

// Stacks the groups from state.stackTop down, each placed from the bottom of the one before, so
// closing one pulls up those below it. A closed body keeps a height of 1 instead of being hidden.
// The top may be negative when the stack is scrolled; the heights do not depend on it, which
// scrollTo relies on.
Geometry panelLayout(const QRect& listFrame, const Sizes& s, const PanelState& state) {
    Geometry g;
    auto& r = g.rects;
    const QRect basicToggle(QPoint(1, state.stackTop), s.basicToggle);
    r[BasicToggle] = basicToggle;
    const int titleLeft = basicToggle.left() + basicToggle.width() + 1;
    const QRect title(titleLeft, basicToggle.top(),
                      listFrame.width() - titleLeft - s.scrollBarWidth - 1, s.basicTitleHeight);
    r[BasicTitle] = title;
    const QRect basic(title.left(), title.top() + title.height() + 1, title.width(),
                      state.basicOpen ? basicOpenHeight : closedHeight);
    r[BasicFrame] = basic;

    // The fields stretch with the panel; the unit labels and the picture button stay right-aligned.
    const int bw = basic.width();
    // The common field width is measured from the left edge of the paper type box, so the right
    // edges line up only for fields that start at that same left.
    const int comboWidth = bw - s.paperType.left() - 2;
    auto widened = [](QRect rect, int width) {
        rect.setWidth(width);
        return rect;
    };
    auto moved = [](QRect rect, int left) {
        rect.moveLeft(left);
        return rect;
    };
    r[PaperType] = widened(s.paperType, comboWidth);
    // Leaves exactly the unit label's width free. With a panel 270 wide, fields at 70 and a label
    // 20 wide, comboWidth is 198 and the field 178, so it ends at 248, which is also unitLeft
    // (270-20-2).
    r[PrintWidth] = widened(s.printWidth, comboWidth - s.widthUnit.width());
    r[PrintHeight] = widened(s.printHeight, comboWidth - s.heightUnit.width());
    const int unitLeft = bw - s.widthUnit.width() - 2;
    r[WidthUnit] = moved(s.widthUnit, unitLeft);
    r[HeightUnit] = moved(s.heightUnit, unitLeft);
    r[BackgroundPath] = widened(s.backgroundPath, comboWidth - s.addBackground.width());
    r[Orientation] = widened(s.orientation, comboWidth);
    r[AddBackground] = moved(s.addBackground, bw - s.addBackground.width() - 2);
    // The paper rows' own widget spans the panel, so the fields it holds can stretch.
    if (!s.basicFields.isNull())
        r[BasicFields] = widened(s.basicFields, bw);

    const QRect textToggle(QPoint(basicToggle.left(), basic.top() + basic.height() + 1),
                           s.textToggle);
    r[TextToggle] = textToggle;
    const QRect textMenu(title.left(), textToggle.top(), title.width(), s.textMenuHeight);
    r[TextMenu] = textMenu;
    const QRect textGrid(textMenu.left(), textMenu.top() + textMenu.height() + 1, textMenu.width(),
                         state.textOpen ? gridOpenHeight : closedHeight);
    r[TextGrid] = textGrid;

    const QRect pictureToggle(QPoint(basicToggle.left(), textGrid.top() + textGrid.height() + 1),
                              s.pictureToggle);
    r[PictureToggle] = pictureToggle;
    const QRect pictureMenu(title.left(), pictureToggle.top(), title.width(), s.pictureMenuHeight);
    r[PictureMenu] = pictureMenu;
    r[PictureGrid] = QRect(pictureMenu.left(), pictureMenu.top() + pictureMenu.height() + 1,
                           pictureMenu.width(), state.pictureOpen ? gridOpenHeight : closedHeight);

    // Counts the menus and bodies but not the toggles, which stand beside the menus. The 10 covers
    // the five one-pixel gaps between the parts and leaves 5 spare. With title and menus 24 high
    // and everything open this gives 24+120+24+200+24+200+10 = 602.
    g.stackHeight = title.height() + basic.height() + textMenu.height() + textGrid.height() +
                    pictureMenu.height() + r[PictureGrid].height() + 10;

    // A height of 0 means the form has no code group; its rectangles are then left out and the
    // stack ends with the picture grid.
    if (s.codeMenuHeight > 0) {
        // This reference is read only before the next insertion into r. Inserting can rehash a
        // QHash and invalidate references into it, so do not use it further down.
        const QRect& pictureGrid = r[PictureGrid];
        const QRect codeToggle(QPoint(basicToggle.left(), pictureGrid.top() + pictureGrid.height() + 1),
                               s.codeToggle);
        r[CodeToggle] = codeToggle;
        const QRect codeMenu(title.left(), codeToggle.top(), title.width(), s.codeMenuHeight);
        r[CodeMenu] = codeMenu;
        r[CodeGrid] = QRect(codeMenu.left(), codeMenu.top() + codeMenu.height() + 1,
                            codeMenu.width(), state.codeOpen ? gridOpenHeight : closedHeight);
        // The 2 is the gap above the code toggle plus the one between the code menu and its grid.
        g.stackHeight += codeMenu.height() + r[CodeGrid].height() + 2;
    }
    g.scrollEnabled = g.stackHeight > listFrame.height();
    return g;
}

int stackTopForScroll(int listFrameHeight, int stackHeight, int scrollPosition) {
    // The bar runs over the part of the stack that does not fit, so its end shows the last
    // panel at the frame's bottom, whatever the window's size.
    const int overflow = std::max(0, initialStackTop + stackHeight - listFrameHeight);
    // With a frame 300 high and a stack of 602, overflow is 306: position 50 gives a top of 4-153
    // = -149, and position 100 gives -302, which puts the stack's bottom at 300, the frame's edge.
    // The product is taken in 64 bits so that it cannot overflow before the division.
    return initialStackTop - static_cast<int>(qint64(overflow) * scrollPosition / scrollMaximum);
}

// Only the sign of the delta counts, so a fast turn reported as one event still moves by one step,
// and a delta of 0 changes nothing.
int wheelStep(int position, int wheelDelta) {
    int next = position;
    if (wheelDelta > 0 && position >= 2)
        next = position - 2;
    else if (wheelDelta < 0 && position <= scrollMaximum)
        next = position + 2;
    // The backward branch may overshoot: from 99 or 100 it gives 101 or 102, and both end at 100
    // here.
    return std::clamp(next, 0, scrollMaximum);
}

QSize minimumWindowSize() {
    return QSize(1000, 640);
}

// Runs before every layout, so it also reads geometry that an earlier layout has set. That does
// not build up, because panelLayout replaces the widths it stretches and the lefts it moves, and
// takes from here only the parts it leaves alone. Keep this in mind before using another part of
// these rectangles.
Sizes readSizes(const QWidget* window) {
    Sizes s;
    // The three helpers write only when the control exists, so a missing one keeps the default
    // from Sizes.
    auto height = [window](const QString& name, int& out) {
        if (const QWidget* w = child(window, name))
            out = w->height();
    };
    auto size = [window](const QString& name, QSize& out) {
        if (const QWidget* w = child(window, name))
            out = w->size();
    };
    auto rect = [window](const QString& name, QRect& out) {
        if (const QWidget* w = child(window, name))
            out = w->geometry();
    };
    height(MenuFrame, s.menuFrameHeight);
    if (const QWidget* w = child(window, PropertyTitle)) {
        s.titleLabelWidth = w->width();
        s.titleLabelHeight = w->height();
    }
    height(ButtonArea, s.buttonAreaHeight);
    if (const QWidget* w = child(window, ScrollBar))
        s.scrollBarWidth = w->width();
    height(Hint, s.hintLabelHeight);
    size(BasicToggle, s.basicToggle);
    size(TextToggle, s.textToggle);
    size(PictureToggle, s.pictureToggle);
    size(CodeToggle, s.codeToggle);
    height(BasicTitle, s.basicTitleHeight);
    height(TextMenu, s.textMenuHeight);
    height(PictureMenu, s.pictureMenuHeight);
    height(CodeMenu, s.codeMenuHeight);
    rect(PaperType, s.paperType);
    rect(PrintWidth, s.printWidth);
    rect(PrintHeight, s.printHeight);
    rect(WidthUnit, s.widthUnit);
    rect(HeightUnit, s.heightUnit);
    rect(BackgroundPath, s.backgroundPath);
    rect(Orientation, s.orientation);
    rect(AddBackground, s.addBackground);
    rect(BasicFields, s.basicFields);
    return s;
}

PanelState readPanelState(const QWidget* window, int stackTop) {
    auto open = [window](const QString& name) {
        const auto* button = window->findChild<const QAbstractButton*>(name);
        // A missing toggle counts as open, and so does any caption other than "+".
        return !button || button->text() != ClosedCaption;
    };
    PanelState state;
    state.basicOpen = open(BasicToggle);
    state.textOpen = open(TextToggle);
    state.pictureOpen = open(PictureToggle);
    state.codeOpen = open(CodeToggle);
    state.stackTop = stackTop;
    return state;
}

// QHash has no fixed order, which does no harm here because each rectangle is relative to its
// control's own parent and not to a control placed earlier.
void applyGeometry(QWidget* window, const Geometry& geometry) {
    for (auto it = geometry.rects.cbegin(); it != geometry.rects.cend(); ++it) {
        if (QWidget* w = child(window, it.key()))
            w->setGeometry(it.value());
    }
}

Geometry applyResizeLayout(QWidget* window) {
    Geometry g = resizeLayout(window->size(), readSizes(window));
    applyGeometry(window, g);
    return g;
}

// Uses the frame's geometry as it stands, so after a window resize applyResizeLayout has to run
// first. Without the frame nothing is placed, and the empty result reports a stack height of 0
// with scrolling off.
Geometry applyPanelLayout(QWidget* window, const PanelState& state) {
    const QWidget* frame = child(window, PropertyFrame);
    if (!frame)
        return {};
    Geometry g = panelLayout(frame->geometry(), readSizes(window), state);
    applyGeometry(window, g);
    if (QWidget* bar = child(window, ScrollBar))
        bar->setEnabled(g.scrollEnabled);
    return g;
}

namespace {

// Sees every wheel event of the program before its widget does; true takes it.
class WheelHook : public QObject {
public:
    using Take = std::function<bool(QObject*, QWheelEvent*)>;
    WheelHook(Take take, QObject* parent) : QObject(parent), m_take(std::move(take)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The type test comes first: it spares other events the call and makes the cast valid.
        return event->type() == QEvent::Wheel && m_take(watched, static_cast<QWheelEvent*>(event));
    }

private:
    Take m_take;
};

} // namespace

bool togglePanel(QAbstractButton* button) {
    // This is the state after the click: a button showing "+" is closed now and is about to open.
    const bool open = button->text() == ClosedCaption;
    button->setText(open ? OpenCaption : ClosedCaption);
    return open;
}

// The toggles, scroll bar and frame are looked up here once, so they must exist before the
// controller is made; a toggle added later would not be connected. m_scrollBarObject is
// initialised from m_scrollBar, which therefore has to stay declared before it.
PanelController::PanelController(QWidget* window)
    : QObject(window), m_window(window), m_scrollBar(window->findChild<QScrollBar*>(ScrollBar)),
      m_scrollBarObject(m_scrollBar.data()) {
    window->installEventFilter(this);
    for (const QString& name : {BasicToggle, TextToggle, PictureToggle, CodeToggle}) {
        if (auto* button = window->findChild<QAbstractButton*>(name)) {
            connect(button, &QAbstractButton::clicked, this, [this, button] {
                // The caption has to flip before the layout, since layoutPanels reads the open
                // state back from it.
                togglePanel(button);
                layoutPanels();
            });
        }
    }
    if (m_scrollBar) {
        // The range is set before valueChanged is connected, so a value it clamps does not start a
        // layout during construction.
        m_scrollBar->setRange(0, scrollMaximum);
        m_scrollBar->installEventFilter(this);
        connect(m_scrollBar, &QScrollBar::valueChanged, this, &PanelController::scrollTo);
    }
    // The wheel anywhere over the column, whatever is under the mouse (the grids' link lists
    // are made later): seen before the widget under it takes it.
    m_frame = child(window, PropertyFrame);
    // The hook is a child of this controller and is deleted with it, and Qt drops a deleted filter
    // from the application by itself.
    if (m_frame && m_scrollBar)
        qApp->installEventFilter(new WheelHook(
            [this](QObject* watched, QWheelEvent* event) {
                // Both pointers are tested again for each event, because the widgets may be
                // destroyed while the hook is still installed.
                if (!m_frame || !m_scrollBar || !wheelOverColumn(watched, event))
                    return false;
                wheel(event);
                return true;
            },
            this));
}

// Walks from the widget under the mouse up to the frame, since the wheel usually arrives at an
// inner widget such as a grid's viewport. A receiver that is no widget, a purely horizontal wheel
// and a widget outside the frame are left alone.
bool PanelController::wheelOverColumn(QObject* watched, const QWheelEvent* event) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    const int delta = event->angleDelta().y();
    if (!widget || delta == 0 || (widget != m_frame && !m_frame->isAncestorOf(widget)))
        return false;
    for (QWidget* w = widget; w && w != m_frame; w = w->parentWidget()) {
        // A drop-down the user is in changes its choice; one the mouse passes over does not.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return !combo->hasFocus();
        // A grid with rows still to bring into view scrolls itself.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            const QScrollBar* bar = area->verticalScrollBar();
            // A grid already at its end in the wheel's direction does not stop the walk: at value
            // 0 with minimum 0, a forward turn goes to the column instead.
            if (delta > 0 ? bar->value() > bar->minimum() : bar->value() < bar->maximum())
                return false;
        }
    }
    return true;
}

void PanelController::wheel(const QWheelEvent* event) {
    // When the bar is disabled the step does nothing, yet the hook still reports the event as
    // taken, so the widget under the mouse does not react either.
    if (!m_scrollBar->isEnabled())
        return;
    // Our own step replaces the scroll bar's; the layout runs even when the position stays.
    const int position = m_scrollBar->value();
    const int next = wheelStep(position, event->angleDelta().y());
    if (next != position)
        m_scrollBar->setValue(next); // valueChanged runs scrollTo
    else
        scrollTo(position);
}

// The order matters: the resize layout sets the frame height from which scrollTo works out the new
// top.
void PanelController::relayout() {
    applyResizeLayout(m_window);
    if (afterResizeLayout)
        afterResizeLayout();
    // The frame's height changed: the same scroll position means a different top.
    if (m_scrollBar)
        scrollTo(m_scrollBar->value());
    else
        layoutPanels();
}

// Keeps m_stackTop as it stands, so a toggle leaves the panels above it in place; the top goes
// back to its start only when nothing needs scrolling any more.
void PanelController::layoutPanels() {
    const Geometry g = applyPanelLayout(m_window, readPanelState(m_window, m_stackTop));
    m_stackHeight = g.stackHeight;
    // Once everything fits, a disabled bar could never bring back panels scrolled out of view.
    if (!g.scrollEnabled && m_stackTop != initialStackTop) {
        if (m_scrollBar) {
            // Without the blocker, setValue would emit valueChanged and re-enter this method
            // through scrollTo before m_stackTop is reset.
            const QSignalBlocker block(m_scrollBar);
            m_scrollBar->setValue(0);
        }
        m_stackTop = initialStackTop;
        // The first pass placed the panels at the old top, so they are laid out a second time from
        // the initial one.
        m_stackHeight =
            applyPanelLayout(m_window, readPanelState(m_window, m_stackTop)).stackHeight;
    }
}

// The top depends on the stack's height, so the height is first computed with the pure
// panelLayout, which moves no widget. Only then is the top stored and applied.
void PanelController::scrollTo(int position) {
    const QWidget* frame = child(m_window, PropertyFrame);
    const int frameHeight = frame ? frame->height() : 0;
    // The stack's height depends only on which panels are open, not on where it stands.
    const int stackHeight =
        panelLayout(QRect(0, 0, frame ? frame->width() : 0, frameHeight), readSizes(m_window),
                    readPanelState(m_window, initialStackTop))
            .stackHeight;
    m_stackTop = stackTopForScroll(frameHeight, stackHeight, position);
    layoutPanels();
}

bool PanelController::eventFilter(QObject* watched, QEvent* event) {
    // The event type first, and the scroll bar by identity only: while the window's children
    // are destroyed, events still reach this filter and the scroll bar is no QScrollBar any
    // more, so converting the QPointer would be a bad downcast.
    if (event->type() == QEvent::Resize && watched == m_window) {
        // The window already has its new size when this event arrives, and applyResizeLayout reads
        // it from there. The event is passed on afterwards, so the window still handles its own
        // resize.
        relayout();
    } else if (event->type() == QEvent::Wheel && watched == m_scrollBarObject && m_scrollBar &&
               m_scrollBar->isEnabled()) {
        // Application filters run before an object's own, so for a bar inside the frame this gets
        // what the hook lets through, such as a horizontal wheel. Returning true keeps the bar
        // from adding its own step.
        wheel(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace layout
