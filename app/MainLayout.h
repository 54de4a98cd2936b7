#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QAbstractButton;
class QScrollBar;
class QWheelEvent;
class QWidget;

// Placement of the main window's controls. The pure functions compute rectangles from sizes;
// the apply functions read those sizes from a widget tree found by object name and set the result.
namespace layout {

constexpr int basicOpenHeight = 120; // 外形框_基本属性
constexpr int gridOpenHeight = 200;  // 高级表格_文字组列表, 高级表格_图片组列表
constexpr int closedHeight = 1;
constexpr int initialStackTop = 4;
constexpr int scrollMaximum = 100;

// Sizes the layout keeps: it moves and stretches controls but takes these from the form.
// Defaults are the form's values, used when a control is missing.
struct Sizes {
    int menuFrameHeight = 34;   // 外形框_模板列表菜单框
    int titleLabelWidth = 296;  // 标签_属性列表标题
    int titleLabelHeight = 24;  // 标签_属性列表标题
    int buttonAreaHeight = 152; // 外形框_按钮区
    int scrollBarWidth = 15;    // 纵向滚动条_属性
    int hintLabelHeight = 0;    // 透明标签5
    QSize basicToggle{0, 0}, textToggle{0, 0}, pictureToggle{0, 0}; // the three 开合 buttons
    QSize codeToggle{0, 0};                                         // 超级按钮_条码组开合
    int basicTitleHeight = 0;                                       // 外形框_基本属性标题
    int textMenuHeight = 0;                                         // 外形框_文字组菜单
    int pictureMenuHeight = 0;                                      // 外形框_图片组菜单
    int codeMenuHeight = 0; // 外形框_条码组菜单; 0 when the form has no code group
    // Inside 外形框_基本属性 only widths and some lefts change; tops and heights stay the form's.
    QRect paperType;      // 组合框_证书纸型
    QRect printWidth;     // 编辑框_打印宽度
    QRect printHeight;    // 编辑框_打印高度
    QRect widthUnit;      // 透明标签1
    QRect heightUnit;     // 透明标签2
    QRect backgroundPath; // 编辑框_参考背景
    QRect orientation;    // 组合框_纸张方向
    QRect addBackground;  // 超级按钮_加入背景图
    QRect basicFields;    // 基本属性字段, which holds the paper rows; null when the form has none
};

struct PanelState {
    bool basicOpen = true;
    bool textOpen = true;
    bool pictureOpen = true;
    int stackTop = initialStackTop;
    bool codeOpen = true;
};

// Rectangles by object name, relative to each control's parent.
struct Geometry {
    QHash<QString, QRect> rects;
    int stackHeight = 0;        // panel layout only
    bool scrollEnabled = false; // panel layout only
};

// Left column, property area and preview for a window of the given size.
Geometry resizeLayout(QSize window, const Sizes& sizes);
// The collapsible panels (basic, text, picture and, when the form has it, code) stacked inside 外形框_属性列表外框 (listFrame).
Geometry panelLayout(const QRect& listFrame, const Sizes& sizes, const PanelState& state);
// First panel's top for a scroll position of 0..100.
int stackTopForScroll(int listFrameHeight, int stackHeight, int scrollPosition);
// Scroll position after one wheel event: forward (delta > 0) lowers it by 2, backward raises it.
int wheelStep(int position, int wheelDelta);
// Keeps the left column and the preview usable and fits a 1366 x 768 screen.
QSize minimumWindowSize();

Sizes readSizes(const QWidget* window);
// A panel is closed when its toggle's caption is "+".
PanelState readPanelState(const QWidget* window, int stackTop);
// Sets each rectangle on the child of that name; names not found are skipped.
void applyGeometry(QWidget* window, const Geometry& geometry);
Geometry applyResizeLayout(QWidget* window);
// Also sets the panel heights from the state and enables or disables 纵向滚动条_属性.
Geometry applyPanelLayout(QWidget* window, const PanelState& state);
// Flips the caption between "-" (open) and "+" (closed); returns true when now open.
bool togglePanel(QAbstractButton* button);

// Runs the layouts on the window's events: resize, the three toggles, the scroll bar and the
// wheel over it. Owned by the window. Call relayout() once the form is set up.
class PanelController : public QObject {
    Q_OBJECT
public:
    explicit PanelController(QWidget* window);

    // Resize layout, then afterResizeLayout, then panel layout.
    void relayout();
    void layoutPanels();
    int stackTop() const { return m_stackTop; }
    int stackHeight() const { return m_stackHeight; }

    // Runs between the two layouts, e.g. to apply the preview background colour.
    std::function<void()> afterResizeLayout;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollTo(int position);
    // One wheel step of the column, as the scroll bar takes it.
    void wheel(const QWheelEvent* event);
    // A wheel event over the column that the column takes: all but those a grid that can
    // scroll or a drop-down the user is in takes itself.
    bool wheelOverColumn(QObject* watched, const QWheelEvent* event) const;

    QWidget* m_window;
    QPointer<QScrollBar> m_scrollBar;
    QPointer<QWidget> m_frame; // 外形框_属性列表外框
    const QObject* m_scrollBarObject; // compared with, never used
    int m_stackTop = initialStackTop;
    int m_stackHeight = 0;
};

} // namespace layout
