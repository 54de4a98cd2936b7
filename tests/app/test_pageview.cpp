/*
 * Tests the page view in two layers. Plain functions for hit-testing, item shapes, panel placement
 * and ruler steps are checked from tables of values without a window. The PageTest fixture then
 * drives the real window with mouse, keys and wheel, and compares the store, the panels, the undo
 * stack and grabbed pixels with what the gesture should give. The fixture replaces the document's
 * clock, so whether nudges merge depends on pause() and not on how fast the test runs. Tables of
 * cases that share one window undo each change before the next case.
 */
#include "MainWindowFixture.h"
#include "PageDriver.h"
#include "document/ItemClipboard.h"
#include "document/PlacementCommand.h"
#include "editing/PageReadout.h"
#include "editing/PageRuler.h"
#include "editing/PanelPlacement.h"
#include "render/Renderer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>

namespace {

using Kind = TemplateDocument::Kind;
using namespace page_driver;

PageItem text(int row) {
    return PageItem{Kind::Text, row};
}
PageItem picture(int row) {
    return PageItem{Kind::Picture, row};
}
PageItem code(int row) {
    return PageItem{Kind::Code, row};
}

// The position is the text's corner, and the angle turns the text about it; at 90 degrees it runs
// upwards from there.
TextDraw textDraw(const QString& s, QPointF pos, double angle = 0, bool visible = true) {
    TextDraw t;
    t.text = s;
    t.font = "Noto Sans CJK SC";
    t.size = 24;
    t.pos = pos;
    t.angle = angle;
    t.visible = visible;
    return t;
}

// Hit-testing takes a code's box alone; the symbol is not needed.
CodeDraw codeDraw(QRectF rect, bool visible = true) {
    CodeDraw c;
    c.rect = rect;
    c.visible = visible;
    return c;
}

PictureDraw pictureDraw(QRectF rect, bool visible = true) {
    PictureDraw p;
    // Hit-testing goes by the rectangle and the visible flag, so one small black image serves for
    // every picture.
    p.image = ImageSource::fromBytes(pngBytes(solid(Qt::black)), ImageSource::Mode::Opaque);
    p.rect = rect;
    p.visible = visible;
    return p;
}

// How far apart two rectangles that do not meet lie, along the axis they are apart on.
int gapBetween(const QRect& a, const QRect& b) {
    // On an axis where the two overlap the difference is not positive, so the larger one belongs
    // to the axis they are apart on. QRect's right() and bottom() name the last pixel: from a
    // right edge at x 9 to a left edge at x 20 gives 11, though 10 pixels lie between.
    const int dx = std::max(a.left() - b.right(), b.left() - a.right());
    const int dy = std::max(a.top() - b.bottom(), b.top() - a.bottom());
    return std::max(dx, dy);
}

std::string describe(const QList<PageItem>& items) {
    // Writes a hit list as, say, "P1 P0 T0", so a failed comparison can be read at once. The order
    // is part of the string, and therefore of what is compared; an empty list gives an empty
    // string.
    QStringList out;
    for (const PageItem& i : items)
        out << QString("%1%2")
                   .arg(i.kind == Kind::Text      ? "T"
                        : i.kind == Kind::Picture ? "P"
                                                  : "C")
                   .arg(i.row);
    return out.join(' ').toStdString();
}

} // namespace

TEST(PageHitTest, TopmostFirstOnTurnedBoxesNeverHiddenEdgesHalfOpen) {
    Page page;
    page.widthMm = 238;
    page.heightMm = 170;
    page.texts = {
        textDraw("HHHHHHHH", {100, 100}),         // T0, under the pictures
        textDraw("HHHHHH", {400, 300}, 90),        // T1, runs upwards from its corner
        textDraw("HHHH", {100, 100}, 0, false),    // T2, hidden
        textDraw("", {500, 500}),                  // T3, nothing to hit
    };
    page.pictures = {
        pictureDraw({100, 100, 60, 40}),           // P0
        pictureDraw({130, 110, 60, 40}),           // P1, over P0
        pictureDraw({100, 100, 300, 300}, false),  // P2, hidden, over everything
        pictureDraw({600, 100, 0, 40}),            // P3, no width
    };
    page.codes = {
        codeDraw({165, 112, 20, 15}),          // C0, over P1 and the text
        codeDraw({100, 100, 300, 300}, false), // C1, hidden, over everything
        codeDraw({700, 100, 40, 0.5}),         // C2, under a pixel high
    };
    // The expected lists run from the topmost item down, the order in which repeated clicks go
    // through a stack.
    const struct {
        const char* name;
        QPointF point;
        QList<PageItem> hits;
    } cases[] = {
        {"left of everything", {99.5, 120}, {}},
        {"first pixel of P0, text beneath, hidden P2 skipped",
         {100.5, 100.5},
         {picture(0), text(0)}},
        {"P1 over P0 over the text", {150, 130}, {picture(1), picture(0), text(0)}},
        {"last pixel column of P0", {159.5, 105}, {picture(0), text(0)}},
        {"first column past P0", {160.5, 105}, {text(0)}},
        {"last pixel row of P0", {120, 139.5}, {picture(0), text(0)}},
        {"first row past P0", {120, 140.5}, {text(0)}},
        {"turned text along its turned box", {420, 250}, {text(1)}},
        {"where the turned text would lie unturned", {450, 320}, {}},
        {"the turned box's corner pixel", {400.5, 299.5}, {text(1)}},
        {"left of the turned corner", {399.5, 299.5}, {}},
        {"below the turned corner", {400.5, 300.5}, {}},
        {"an empty text", {500.5, 500.5}, {}},
        {"a picture of no width", {600, 120}, {}},
        {"only the hidden picture and code", {350, 350}, {}},
        {"a code over a picture over the text", {170, 120}, {code(0), picture(1), text(0)}},
        {"last pixel column of C0", {184.5, 126.5}, {code(0), picture(1), text(0)}},
        {"first column past C0", {185.5, 120}, {picture(1), text(0)}},
        {"first row past C0", {170, 127.5}, {picture(1), text(0)}},
        {"a code under a pixel high", {720, 100.2}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(page_hit::itemsAt(page, c.point)), describe(c.hits)) << c.name;

    // Tab order: the text grid, the picture grid, then the code grid, nothing past either end.
    EXPECT_EQ(page_hit::stepInGridOrder(page, std::nullopt, true), text(0));
    EXPECT_EQ(page_hit::stepInGridOrder(page, text(3), true), picture(0));
    EXPECT_EQ(page_hit::stepInGridOrder(page, picture(0), false), text(3));
    EXPECT_EQ(page_hit::stepInGridOrder(page, picture(3), true), code(0));
    EXPECT_EQ(page_hit::stepInGridOrder(page, code(0), false), picture(3));
    EXPECT_EQ(page_hit::stepInGridOrder(page, std::nullopt, false), code(2));
    // Past the last code, and before the first text below, the result is empty; the order does not
    // wrap round.
    EXPECT_FALSE(page_hit::stepInGridOrder(page, code(2), true));
    EXPECT_FALSE(page_hit::stepInGridOrder(page, text(0), false));
    // A code's shape is its box, however its symbol turns.
    page.codes[0].angle = 90;
    EXPECT_EQ(page_hit::shapeOf(page, code(0)).bounds(), QRectF(165, 112, 20, 15));
    // The page has three codes, so row 3 does not exist and gives an empty shape.
    EXPECT_TRUE(page_hit::shapeOf(page, code(3)).isEmpty());
}

// The box that selection and hit-testing use holds the ink the renderer draws.
TEST(PageHitTest, ATextsShapeHoldsItsInk) {
    // The cases cover what makes ink and box differ: bold and slanted glyphs, descenders,
    // shrinking, vertical setting, several lines and turned text.
    TextDraw bold = textDraw("王小明 Wang", {200, 200});
    bold.bold = true;
    TextDraw italic = textDraw("Italic gjpq", {200, 200});
    italic.italic = true;
    // A name centred and shrunk in its box: the shape follows the text, not the corner.
    TextDraw boxed = textDraw("欧阳司马诸葛亮上官婉儿", {200, 200});
    // Eleven full-width characters at size 24 do not fit in 160, so they have to be shrunk, and
    // the centring moves the ink away from the corner.
    boxed.box.width = 160;
    boxed.box.hAlign = TextBox::Center;
    boxed.box.mode = TextBox::ShrinkToFit;
    TextDraw vertical = textDraw("荣誉证书", {400, 100});
    vertical.box.vertical = true;
    const TextDraw cases[] = {
        textDraw("王小明 Wang", {200, 200}),     bold, italic, boxed, vertical,
        textDraw("HHHHHH", {300, 400}, 90),      textDraw("证书编号 NO.123", {200, 300}, 30),
        textDraw("第一行\n第二行较长", {200, 200}), textDraw("NO.2024", {300, 300}, -45),
    };
    for (const TextDraw& t : cases) {
        Page page;
        page.widthMm = 238;
        page.heightMm = 170;
        // Without the background, the text is all the ink that inkBox() can find. The image has
        // the canvas's size, so its pixels compare directly with the shape's coordinates.
        page.drawBackground = false;
        page.texts = {t};
        const QImage image = renderer::renderToImage(page, page.canvasSize());
        const QRect ink = inkBox(image);
        const QRectF bounds = item_shape::ofText(t).bounds();
        ASSERT_FALSE(ink.isEmpty()) << qPrintable(t.text);
        // Three pixels of slack on each side, for soft edges and strokes that reach slightly out
        // of the laid-out box.
        EXPECT_TRUE(bounds.adjusted(-3, -3, 3, 3).contains(QRectF(ink)))
            << qPrintable(t.text) << " angle " << t.angle;
        // Keeps the first check honest, as a huge box would hold any ink. It is asked of unturned
        // texts, because the bounds of a slanted one take in empty corners.
        if (t.angle == 0) {
            EXPECT_GT(ink.width(), 0.8 * bounds.width()) << qPrintable(t.text) << " box too wide";
        }
    }
}

// The panel goes to the right of the item if there is room, else to the left, and is moved up when
// it would pass the bottom.
TEST(PanelPlacement, BesideTheItemWithinTheBounds) {
    const QRect bounds(0, 0, 1000, 700);
    const QSize panel(200, 368);
    // The gap is 12 px: 100 + 50 + 12 = 162 on the right, 850 - 12 - 200 = 638 on the left. The
    // lowest top that fits is 700 - 368 = 332. In the last case, the panel at y 332 covers 18 rows
    // of the item, which ends at 350; at y 0 it would cover all 50.
    const struct {
        const char* name;
        QRect item;
        QPoint topLeft;
    } cases[] = {
        {"room on the right", {100, 100, 50, 30}, {162, 100}},
        {"near the right edge: left of it", {850, 100, 50, 30}, {638, 100}},
        {"near the bottom: raised to fit", {100, 650, 50, 30}, {162, 332}},
        {"item across the whole width: the side that covers least", {0, 300, 1000, 50}, {0, 332}},
    };
    for (const auto& c : cases) {
        const QRect placed = panel_placement::beside(c.item, panel, bounds);
        EXPECT_EQ(placed.topLeft(), c.topLeft) << c.name;
        EXPECT_EQ(placed.size(), panel) << c.name;
        EXPECT_TRUE(bounds.contains(placed)) << c.name;
    }
    // Moved, not cut: the right edge comes in to 1000, so x is 800, the top comes down to 0, and
    // the size stays.
    EXPECT_EQ(panel_placement::within(QRect(900, -20, 200, 100), bounds), QRect(800, 0, 200, 100));
}

// The steps are in millimetres and grow as the page shrinks, so that the distance on the screen
// stays about the same.
TEST(PageRuler, MarksAndLabelsStayReadableAtEveryZoom) {
    // A canvas pixel is 1/96 inch, so a millimetre is about 3.78 px at 100%.
    const double pxPerMm = 96 / 25.4;
    const struct {
        double zoom;
        // At zoom 1, labels every 20 mm are 75.6 px apart; at 0.5 that would be 37.8 px, so the
        // step becomes 50 mm, or 94.5 px. Marks come at a tenth of the label step, except at zoom
        // 4, where they stay at 1 mm.
        int label, mark;
    } cases[] = {{0.1, 200, 20}, {0.5, 50, 5}, {1, 20, 2}, {2, 10, 1}, {4, 5, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(PageRuler::labelStepMm(pxPerMm * c.zoom), c.label) << c.zoom;
        EXPECT_EQ(PageRuler::markStepMm(pxPerMm * c.zoom), c.mark) << c.zoom;
    }
}

class PageTest : public MainWindowTest {
protected:
    void fill() {
        // The two pictures overlap between (230, 160) and (260, 190), with the red one on top,
        // which the tests of stacked items rely on. The second text runs upwards from (400, 500),
        // so its box lies above that corner.
        addTemplate("MB001", "证书");
        addText("MB001", "MB001WB001", "姓名", "HHHHHHHH", 60, 60);
        TextItemRow turned = addText("MB001", "MB001WB002", "日期", "HHHHHH", 400, 500);
        turned.angle = 90;
        ASSERT_TRUE(store.updateTextItem(turned));
        addPicture("MB001", "MB001TP001", solid(Qt::black), QRectF(200, 150, 60, 40));
        addPicture("MB001", "MB001TP002", solid(Qt::red), QRectF(230, 160, 60, 40));
    }
    // Hides the fixture's own shown(). The clock has to be in place before the first nudge, since
    // two nudges merge or not by the times it gives.
    MainWindow& shown() {
        // Nudges read this clock: it stands still, and pause() steps it past the merge window.
        window().document().setClock([this] { return m_clockMs; });
        return MainWindowTest::shown();
    }
    // One millisecond more than the window, so the result does not hang on whether its last
    // millisecond still merges.
    void pause() { m_clockMs += PlacementCommand::kMergeMs + 1; }
    PageView* view() { return find<PageView>("预览画面"); }
    QScrollArea* box() { return find<QScrollArea>("图片框1"); }
    QUndoStack* undo() { return window().document().undoStack(); }
    void zoomButton(const char* name) { find<QPushButton>(name)->click(); }
    // Read from the tooltip, which holds the whole line even when the label has less room.
    QString readout() { return find<QLabel>("标签_项目读数")->toolTip(); }
    QString field(const char* name) { return find<QLineEdit>(name)->text(); }
    // Where the stored item is: a text's corner, a picture's or code's place and size.
    QRectF stored(const PageItem& item) {
        if (item.kind == Kind::Text) {
            const auto row = store.readTextItem(item.row == 0 ? "MB001WB001" : "MB001WB002");
            return QRectF(row->left, row->top, 0, 0);
        }
        if (item.kind == Kind::Code) {
            const auto row =
                store.readCodeItem(QString("MB001TM%1").arg(item.row + 1, 3, 10, QChar('0')));
            return row ? QRectF(row->left, row->top, row->width, row->height) : QRectF();
        }
        const auto row = store.readPictureItem(item.row == 0 ? "MB001TP001" : "MB001TP002");
        return QRectF(row->left, row->top, row->width, row->height);
    }

private:
    // Milliseconds as the document sees them. They move on in pause() and nowhere else.
    qint64 m_clockMs = 0;
};

// The same drag for each kind of item at two zooms: shown live in the panel, written once at the
// drop, taken back by one undo.
TEST_F(PageTest, ADragMovesByScreenPixelsOverTheZoomWithOneWriteAndOneStep) {
    fill();
    addCode("MB001", "MB001TM001", "网址", "QR", "https://example.cn/c/1",
            QRectF(500, 300, 80, 80));
    MainWindow& w = shown();
    const struct {
        const char* button;
        double zoom;
        PageItem item;
        QPointF grab; // a canvas point on the item
        const char* leftField;
        const char* topField;
    } cases[] = {
        {"按钮_缩放100", 1, text(0), {80, 80}, "编辑框_横位", "编辑框_竖位"},
        {"按钮_缩放200", 2, text(0), {80, 80}, "编辑框_横位", "编辑框_竖位"},
        {"按钮_缩放100", 1, picture(1), {280, 195}, "编辑框_图片横位", "编辑框_图片竖位"},
        {"按钮_缩放200", 2, picture(1), {280, 195}, "编辑框_图片横位", "编辑框_图片竖位"},
        {"按钮_缩放100", 1, code(0), {540, 340}, "编辑框_条码横位", "编辑框_条码竖位"},
        {"按钮_缩放200", 2, code(0), {540, 340}, "编辑框_条码横位", "编辑框_条码竖位"},
    };
    // Even in both directions, so at 200% it still gives whole canvas pixels, (20, -12), and the
    // fields can be compared as plain numbers.
    const QPoint delta(40, -24);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        SCOPED_TRACE(describe({c.item}));
        zoomButton(c.button);
        ASSERT_EQ(view()->zoom(), c.zoom);
        const QRectF before = stored(c.item);
        const int steps = undo()->index();
        CommitCounter commits(home.dbPath());
        ASSERT_TRUE(commits.attached());

        drag(view(), c.grab, delta, false);
        const QPointF moved = before.topLeft() + QPointF(delta) / c.zoom;
        EXPECT_EQ(view()->selection(), c.item);
        EXPECT_EQ(stored(c.item), before) << "nothing written while the drag runs";
        EXPECT_EQ(commits.count, 0);
        // The panel's fields already show the new place while the store still has the old one.
        EXPECT_EQ(field(c.leftField), QString::number(moved.x())) << "the panel follows";
        EXPECT_EQ(field(c.topField), QString::number(moved.y()));

        QTest::mouseRelease(view(), Qt::LeftButton, {}, at(view(), c.grab) + delta);
        EXPECT_EQ(stored(c.item), QRectF(moved, before.size()));
        EXPECT_EQ(commits.count, 1) << "one write for the drop";
        EXPECT_EQ(undo()->index(), steps + 1);
        EXPECT_EQ(undo()->text(undo()->index() - 1), "移动");
        if (c.item.kind == Kind::Picture) {
            // 5 px inside the picture at its new place. At 200% that is (255, 153), which is over
            // the black picture too, so red there also shows that the order of the two was kept.
            EXPECT_EQ(w.previewImage().pixelColor((moved + QPointF(5, 5)).toPoint()),
                      QColor(Qt::red));
        }
        // The next case reads its starting place from the store and expects the grab point to be
        // on the item again.
        w.findChild<QAction*>("菜单_撤销")->trigger();
        EXPECT_EQ(stored(c.item), before);
    }
    EXPECT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
}

TEST_F(PageTest, ShiftKeepsADragStraightAndEscPutsTheItemBack) {
    fill();
    shown();
    // Shift held: the move keeps to the axis the pointer went further along.
    const QPoint from = at(view(), {80, 80});
    QTest::mousePress(view(), Qt::LeftButton, {}, from);
    // QTest::mouseMove() has no modifiers to pass, so Shift reaches the view as a key press, and
    // has to be let go the same way.
    QTest::keyPress(view(), Qt::Key_Shift);
    QTest::mouseMove(view(), from + QPoint(10, 3));
    QTest::mouseMove(view(), from + QPoint(30, 8));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, from + QPoint(30, 8));
    QTest::keyRelease(view(), Qt::Key_Shift);
    // The pointer went 30 across and 8 down: the larger one counts, so x goes from 60 to 90 and y
    // stays at 60.
    EXPECT_EQ(stored(text(0)), QRectF(90, 60, 0, 0));
    // Shift let go before the button: the move is free again.
    QTest::mousePress(view(), Qt::LeftButton, {}, from + QPoint(30, 8));
    QTest::keyPress(view(), Qt::Key_Shift);
    QTest::mouseMove(view(), from + QPoint(50, 12));
    // Releasing the key has to work out the move again by itself, as the pointer does not move
    // after it: (90, 60) + (20, 4) is (110, 64).
    QTest::keyRelease(view(), Qt::Key_Shift);
    QTest::mouseRelease(view(), Qt::LeftButton, {}, from + QPoint(50, 12));
    EXPECT_EQ(stored(text(0)), QRectF(110, 64, 0, 0));
    ASSERT_TRUE(window().findChild<QAction*>("菜单_撤销")->isEnabled());
    // Takes back the second drag and leaves the first, so the text is at (90, 60) for what
    // follows.
    window().findChild<QAction*>("菜单_撤销")->trigger();

    // Esc during a drag: nothing written, no step, the panel back where it was.
    const int steps = undo()->index();
    CommitCounter commits(home.dbPath());
    // Left in the middle of the drag, with the panel at 90 + 50 = 140.
    drag(view(), {100, 80}, QPoint(50, 50), false);
    EXPECT_EQ(field("编辑框_横位"), "140");
    QTest::keyClick(view(), Qt::Key_Escape);
    EXPECT_EQ(field("编辑框_横位"), "90");
    // The button is still down after Esc. Neither this move nor the release may take the drag up
    // again or write anything.
    QTest::mouseMove(view(), at(view(), {100, 80}) + QPoint(80, 80));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, at(view(), {100, 80}) + QPoint(80, 80));
    EXPECT_EQ(stored(text(0)), QRectF(90, 60, 0, 0));
    EXPECT_EQ(undo()->index(), steps);
    EXPECT_EQ(commits.count, 0);
    EXPECT_EQ(view()->selection(), text(0)) << "still selected";

    // A press that does not move far enough is a click, not a move.
    drag(view(), {100, 80}, QPoint(1, 1));
    EXPECT_EQ(undo()->index(), steps);
}

// Each key press is written at once, but the undo stack joins presses that follow each other
// quickly into one step.
TEST_F(PageTest, NudgesAreStepsThatMergeWithinHalfASecond) {
    fill();
    MainWindow& w = shown();
    click(view(), {210, 155});
    ASSERT_EQ(view()->selection(), picture(0));
    const int steps = undo()->index();
    CommitCounter commits(home.dbPath());
    key(view(), Qt::Key_Right);
    key(view(), Qt::Key_Right);
    // An arrow key moves by 1 px, with Shift by 10: two to the right and ten down from (200, 150)
    // is (202, 160).
    key(view(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(stored(picture(0)), QRectF(202, 160, 60, 40));
    EXPECT_EQ(commits.count, 3) << "each press is written";
    EXPECT_EQ(undo()->index(), steps + 1) << "presses in quick succession are one step";
    EXPECT_EQ(field("编辑框_图片横位"), "202");

    // Without the pause, the Up press would join the step before it.
    pause();
    key(view(), Qt::Key_Up);
    EXPECT_EQ(undo()->index(), steps + 2) << "after a pause, a step of its own";
    EXPECT_EQ(stored(picture(0)), QRectF(202, 159, 60, 40));
    w.findChild<QAction*>("菜单_撤销")->trigger();
    EXPECT_EQ(stored(picture(0)), QRectF(202, 160, 60, 40));
    // One undo takes back all three of the first presses, as they were merged.
    w.findChild<QAction*>("菜单_撤销")->trigger();
    EXPECT_EQ(stored(picture(0)), QRectF(200, 150, 60, 40));

    // There and back again: no step is left.
    pause();
    const int now = undo()->index();
    key(view(), Qt::Key_Left, Qt::ShiftModifier);
    key(view(), Qt::Key_Right, Qt::ShiftModifier);
    // The pair adds up to no movement, so the merged step is dropped and the index is back where
    // it was.
    EXPECT_EQ(undo()->index(), now);
    EXPECT_EQ(stored(picture(0)), QRectF(200, 150, 60, 40));

    // Without a selection the arrow keys scroll the page.
    zoomButton("按钮_缩放200");
    click(view(), {700, 600});
    ASSERT_FALSE(view()->selection());
    QScrollBar* bar = box()->verticalScrollBar();
    bar->setValue(0);
    key(view(), Qt::Key_Down);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(stored(picture(0)), QRectF(200, 150, 60, 40));
}

// One handle and one drag per case, always from the same 60 x 40 picture; the undo at the end of
// each case restores it.
TEST_F(PageTest, HandlesResizeAPictureAndShiftKeepsItsProportions) {
    fill();
    MainWindow& w = shown();
    const struct {
        const char* name;
        QPointF handle; // canvas point of the handle of P0 (200, 150, 60 x 40)
        QPoint delta;
        bool shift;
        QRectF result;
    } cases[] = {
        {"bottom-right corner", {260, 190}, {30, 10}, false, {200, 150, 90, 50}},
        {"bottom-right corner, Shift", {260, 190}, {30, 10}, true, {200, 150, 90, 60}},
        {"top-left corner", {200, 150}, {-20, 10}, false, {180, 160, 80, 30}},
        {"top edge", {230, 150}, {7, -20}, false, {200, 130, 60, 60}},
        {"top edge, Shift: about its middle", {230, 150}, {0, -20}, true, {185, 130, 90, 60}},
        {"left edge past the right one stops at 1 px", {200, 170}, {100, 0}, false,
         {259, 150, 1, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Handles belong to the selected item, so it has to be selected again before one can be
        // grabbed.
        click(view(), {215, 165});
        ASSERT_EQ(view()->selection(), picture(0));
        const int steps = undo()->index();
        CommitCounter commits(home.dbPath());
        const QPoint from = at(view(), c.handle);
        QTest::mousePress(view(), Qt::LeftButton, {}, from);
        if (c.shift)
            QTest::keyPress(view(), Qt::Key_Shift);
        // Two moves, as a real drag has: the first starts the resize, the second gives its final
        // size.
        QTest::mouseMove(view(), from + c.delta / 2);
        QTest::mouseMove(view(), from + c.delta);
        EXPECT_EQ(field("编辑框_图片宽度"), QString::number(c.result.width()));
        QTest::mouseRelease(view(), Qt::LeftButton, {}, from + c.delta);
        if (c.shift)
            QTest::keyRelease(view(), Qt::Key_Shift);
        EXPECT_EQ(stored(picture(0)), c.result);
        EXPECT_EQ(commits.count, 1);
        EXPECT_EQ(undo()->index(), steps + 1);
        EXPECT_EQ(undo()->text(undo()->index() - 1), "调整大小");
        w.findChild<QAction*>("菜单_撤销")->trigger();
        ASSERT_EQ(stored(picture(0)), QRectF(200, 150, 60, 40));
    }
    // A text has no handles: its corner drags it.
    click(view(), {80, 80});
    // The very first pixel of the text, at its top-left corner, where a picture would have a
    // handle. Here it moves the text.
    drag(view(), {60.5, 60.5}, QPoint(10, 10));
    EXPECT_EQ(stored(text(0)), QRectF(70, 70, 0, 0));
}

TEST_F(PageTest, CopyPasteAndDuplicateGiveNewIdsAndTheSameValues) {
    fill();
    addTemplate("MB002", "另一个");
    MainWindow& w = shown();
    // Both rows come by value, so the ids can be evened out in the copy without touching the
    // caller's; the fields after that have to agree one by one.
    const auto same = [](TextItemRow a, TextItemRow b) {
        a.rowId = b.rowId;
        a.id = b.id;
        a.templateId = b.templateId;
        return a.name == b.name && a.content == b.content && a.font == b.font &&
               a.size == b.size && a.color == b.color && a.bold == b.bold &&
               a.italic == b.italic && a.underline == b.underline && a.strikeOut == b.strikeOut &&
               a.angle == b.angle && a.left == b.left && a.top == b.top && a.visible == b.visible;
    };

    // Ctrl+D: 5 px down and right, a new id, one step, and it is selected.
    click(view(), {410, 450});
    ASSERT_EQ(view()->selection(), text(1));
    const int steps = undo()->index();
    key(view(), Qt::Key_D, Qt::ControlModifier);
    // The original is read after the copy was made and then shifted in memory, so the comparison
    // also covers the offset of 5 px.
    TextItemRow original = *store.readTextItem("MB001WB002");
    const auto copy = store.readTextItem("MB001WB003");
    ASSERT_TRUE(copy);
    original.left += 5;
    original.top += 5;
    EXPECT_TRUE(same(*copy, original));
    EXPECT_EQ(undo()->index(), steps + 1);
    EXPECT_EQ(w.currentTextId(), "MB001WB003");
    EXPECT_EQ(view()->selection(), text(2));

    // Ctrl+C, another template, Ctrl+V: the picture in its place, bytes and all.
    click(view(), {280, 195});
    ASSERT_EQ(view()->selection(), picture(1));
    key(view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(item_clipboard::kMimeType));
    // Picks the second template in the list. That leaves the page without the keyboard, so it gets
    // the focus back before Ctrl+V.
    find<QListWidget>("列表框1")->setCurrentRow(1);
    ASSERT_EQ(w.currentTemplateId(), "MB002");
    view()->setFocus();
    key(view(), Qt::Key_V, Qt::ControlModifier);
    // Ids count within their template, so the first picture of MB002 is number 001, though the
    // source was number 002.
    const auto pasted = store.readPictureItem("MB002TP001");
    const auto source = store.readPictureItem("MB001TP002");
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->templateId, "MB002");
    EXPECT_EQ(pasted->content, source->content);
    // In another template nothing lies in the way, so the picture keeps its exact place.
    EXPECT_EQ(QRectF(pasted->left, pasted->top, pasted->width, pasted->height),
              QRectF(source->left, source->top, source->width, source->height));
    EXPECT_EQ(std::tie(pasted->name, pasted->path, pasted->visible),
              std::tie(source->name, source->path, source->visible));
    EXPECT_EQ(view()->selection(), picture(0));
    // A point inside the source's rectangle, (230, 160) to (290, 200): the pasted picture is drawn
    // as well as stored.
    EXPECT_EQ(w.previewImage().pixelColor(250, 180), QColor(Qt::red));
    w.findChild<QAction*>("菜单_撤销")->trigger();
    EXPECT_FALSE(store.readPictureItem("MB002TP001")) << "a paste is one step";

    // Back in the template it came from, a paste does not hide under the original.
    find<QListWidget>("列表框1")->setCurrentRow(0);
    view()->setFocus();
    key(view(), Qt::Key_V, Qt::ControlModifier);
    const auto again = store.readPictureItem("MB001TP003");
    ASSERT_TRUE(again);
    // In its own template the copy would cover the original exactly, so it is shifted by 5 px both
    // ways.
    EXPECT_EQ(QPointF(again->left, again->top), QPointF(source->left + 5, source->top + 5));
    EXPECT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
}

// Codes lie above the pictures: they are hit first, and a drag of either keeps that order on
// the screen. Handles, nudges, Ctrl+D, Ctrl+C and Ctrl+V work on a code as on a picture.
TEST_F(PageTest, ACodeIsPlacedLikeAPictureAndStaysAboveThePictures) {
    fill();
    addTemplate("MB002", "另一个");
    addCode("MB001", "MB001TM001", "网址", "QR", "https://example.cn/c/1",
            QRectF(260, 180, 80, 80));
    MainWindow& w = shown();
    // Both the code and the red picture hold this point, and the code has to win.
    click(view(), {270, 190}); // over the red picture
    ASSERT_EQ(view()->selection(), code(0));
    EXPECT_EQ(w.currentCodeId(), "MB001TM001");
    EXPECT_EQ(field("编辑框_条码名称"), "网址") << "the code panel follows";

    // The screen in the middle of a drag is the page as it will be: the lifted code above
    // the red picture and gone from where it was, and a lifted picture under the code.
    struct Shown {
        int differing = 0;
        int dark = 0; // on the page as rendered
    };
    // Compares what the view shows with a fresh render of the current page. At 100% one canvas
    // pixel is one pixel of the view, so the two line up with only the region's corner as offset.
    const auto compared = [&](const QRectF& canvas) {
        const QRect region(at(view(), canvas.topLeft()), at(view(), canvas.bottomRight()));
        // A grab of the view includes the selection's frame and handles, which the render does not
        // have, so the regions have to keep clear of them.
        const QImage drawn = view()->grab(region).toImage().convertToFormat(QImage::Format_RGB32);
        const Page page = w.currentPage(true);
        const QImage want = renderer::renderToImage(page, page.canvasSize());
        Shown out;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y);
                const QRgb b = want.pixel(int(canvas.left()) + x, int(canvas.top()) + y);
                // The comparison yields 0 or 1 and is added to the count. A summed difference of
                // up to 24 over the three channels passes as the same colour.
                out.differing += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                     std::abs(qBlue(a) - qBlue(b)) >
                                 24;
                // Counted in the render alone. Together with no differing pixels, it tells how
                // much dark there is on the screen too.
                out.dark += qGray(b) < 60;
            }
        return out;
    };
    // Regions clear of the selection's frame and handles.
    const QRectF onPicture(246, 162, 22, 13); // the moved code over the red picture
    // Inside the code's old place, (260, 180) to (340, 260), but to the right of the moved code
    // and below the red picture. Once the code has left, it is bare paper.
    const QRectF left(287, 204, 40, 44);      // where only the code's modules were
    drag(view(), {300, 220}, QPoint(-60, -40), false);
    EXPECT_EQ(field("编辑框_条码横位"), "200") << "the panel follows the drag";
    Shown s = compared(onPicture);
    EXPECT_EQ(s.differing, 0);
    EXPECT_GT(s.dark, 20) << "modules over the picture";
    s = compared(left);
    EXPECT_EQ(s.differing, 0);
    EXPECT_EQ(s.dark, 0) << "nothing left behind";
    QTest::mouseRelease(view(), Qt::LeftButton, {}, at(view(), {240, 180}));
    EXPECT_EQ(stored(code(0)), QRectF(200, 140, 80, 80));
    EXPECT_EQ(undo()->text(undo()->index() - 1), "移动");
    w.findChild<QAction*>("菜单_撤销")->trigger();
    EXPECT_GT(compared(left).dark, 200) << "back where it was";
    // The code goes from (260, 180) to (240, 170), which leaves a 10 px strip of the red picture
    // showing above it.
    drag(view(), {300, 220}, QPoint(-20, -10));
    ASSERT_EQ(stored(code(0)), QRectF(240, 170, 80, 80));
    click(view(), {250, 165}); // the red picture, uncovered there
    ASSERT_EQ(view()->selection(), picture(1));
    drag(view(), {250, 165}, QPoint(6, 4), false);
    EXPECT_EQ(view()->itemBounds(picture(1)), QRectF(236, 164, 60, 40));
    // The lifted picture covers (236, 164) to (296, 204) and the code (240, 170) to (320, 250);
    // this region is in both. Dark modules here show that the code is painted after the lifted
    // picture.
    s = compared(QRectF(248, 176, 40, 22)); // the lifted picture under the code
    EXPECT_EQ(s.differing, 0) << "the code over the lifted picture";
    EXPECT_GT(s.dark, 50);
    QTest::mouseRelease(view(), Qt::LeftButton, {}, at(view(), {256, 169}));
    w.findChild<QAction*>("菜单_撤销")->trigger();
    ASSERT_EQ(stored(picture(1)), QRectF(230, 160, 60, 40));

    // The bottom-right handle resizes; Shift keeps the proportions.
    click(view(), {300, 240});
    ASSERT_EQ(view()->selection(), code(0));
    int steps = undo()->index();
    CommitCounter commits(home.dbPath());
    // The code's bottom-right corner: (240, 170) plus 80 each way.
    const QPoint corner = at(view(), {320, 250});
    QTest::mousePress(view(), Qt::LeftButton, {}, corner);
    QTest::keyPress(view(), Qt::Key_Shift);
    QTest::mouseMove(view(), corner + QPoint(20, 5));
    QTest::mouseMove(view(), corner + QPoint(40, 10));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, corner + QPoint(40, 10));
    QTest::keyRelease(view(), Qt::Key_Shift);
    // The pointer asks for 120 x 90, factors of 1.5 and 1.125. The larger one counts for both
    // sides, so the code stays square at 120.
    EXPECT_EQ(stored(code(0)), QRectF(240, 170, 120, 120));
    EXPECT_EQ(field("编辑框_条码宽度"), "120");
    EXPECT_EQ(commits.count, 1);
    EXPECT_EQ(undo()->index(), steps + 1);
    EXPECT_EQ(undo()->text(undo()->index() - 1), "调整大小");

    // Nudges: one step for presses in quick succession, none for there and back.
    steps = undo()->index();
    key(view(), Qt::Key_Right);
    key(view(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(stored(code(0)), QRectF(241, 180, 120, 120));
    EXPECT_EQ(undo()->index(), steps + 1);
    // Parts the next two presses from the step above. Left and right then cancel out, and the
    // index stays where it was.
    pause();
    key(view(), Qt::Key_Left);
    key(view(), Qt::Key_Right);
    EXPECT_EQ(undo()->index(), steps + 1);

    // Ctrl+D: a new id, every value, 5 px further; Ctrl+C and Ctrl+V into another template.
    const CodeItemRow original = *store.readCodeItem("MB001TM001");
    // Checks the place inside and returns whether the other values agree. std::tie() holds
    // references, which is fine as both rows live until the comparison is done.
    const auto sameButPlace = [&](CodeItemRow c, QPointF offset) {
        EXPECT_EQ(QRectF(c.left, c.top, c.width, c.height),
                  QRectF(original.left, original.top, original.width, original.height)
                      .translated(offset));
        return std::tie(c.name, c.symbology, c.content, c.errorLevel, c.angle, c.color, c.showText,
                        c.visible) == std::tie(original.name, original.symbology, original.content,
                                               original.errorLevel, original.angle, original.color,
                                               original.showText, original.visible);
    };
    key(view(), Qt::Key_D, Qt::ControlModifier);
    const auto copy = store.readCodeItem("MB001TM002");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(sameButPlace(*copy, {5, 5}));
    EXPECT_EQ(view()->selection(), code(1));
    EXPECT_EQ(undo()->text(undo()->index() - 1), "复制一份");
    // The copy is selected and covers this point as the original does, so Alt+click steps from it
    // down to the original.
    click(view(), {270, 195}, Qt::AltModifier);
    ASSERT_EQ(view()->selection(), code(0)) << "the copy lies over its original";
    key(view(), Qt::Key_C, Qt::ControlModifier);
    // The code's content also goes to the clipboard as plain text, for use in other programs.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->text(), original.content);
    find<QListWidget>("列表框1")->setCurrentRow(1);
    ASSERT_EQ(w.currentTemplateId(), "MB002");
    view()->setFocus();
    key(view(), Qt::Key_V, Qt::ControlModifier);
    const auto pasted = store.readCodeItem("MB002TM001");
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->templateId, "MB002");
    // No offset in another template, unlike Ctrl+D above.
    EXPECT_TRUE(sameButPlace(*pasted, {0, 0}));
    EXPECT_EQ(view()->selection(), code(0));
    w.findChild<QAction*>("菜单_撤销")->trigger();
    EXPECT_FALSE(store.readCodeItem("MB002TM001")) << "a paste is one step";
    EXPECT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
}

TEST_F(PageTest, ScreenAndCanvasMapAtEveryZoomAndScroll) {
    fill();
    shown();
    QWidget* vp = box()->viewport();
    // Left of x 230, where the red picture begins. At zoom 0.5 it is (105, 78), still whole, so
    // the mapping can be compared exactly.
    const QPointF inside(210, 156); // on the black picture only; whole pixels at every zoom
    int seen = 0;
    for (double zoom : {0.5, 1.0, 2.0, 4.0}) {
        view()->setZoom(zoom);
        ASSERT_EQ(view()->zoom(), zoom);
        // Three places at four zooms make 12 cases, of which at least 9 have to reach the checks
        // at the end.
        for (const QPoint want : {QPoint(120, 150), QPoint(300, 320), QPoint(500, 200)}) {
            SCOPED_TRACE(QString("zoom %1 at %2,%3").arg(zoom).arg(want.x()).arg(want.y()).toStdString());
            // Scrolled so that the point would show at `want`, as far as the bars go.
            const QPointF w = view()->widgetFromCanvas(inside);
            // Each bar is set to the point's place in the view less the place wanted in the
            // viewport. A bar stops at its ends, so the point may show elsewhere; shownAt
            // therefore asks the view where it is.
            box()->horizontalScrollBar()->setValue(int(w.x()) - want.x());
            box()->verticalScrollBar()->setValue(int(w.y()) - want.y());
            click(view(), {700, 600}); // nothing selected: no frame over the page
            const QPointF shownAt = view()->viewportFromCanvas(inside);
            EXPECT_EQ(view()->canvasFromViewport(shownAt), inside);
            // Two ways to the same viewport point, through the widget's coordinates and directly;
            // they have to agree.
            EXPECT_EQ(QPointF(view()->mapTo(vp, view()->widgetFromCanvas(inside).toPoint())),
                      shownAt);
            const QImage shot = vp->grab().toImage();
            const QPoint p = shownAt.toPoint();
            // The margin leaves out the edges of the viewport, more of it at the top, where the
            // hint line and the ruler lie.
            if (!shot.rect().adjusted(30, 80, -30, -30).contains(p))
                continue; // scrolled out of sight at this zoom
            EXPECT_EQ(shot.pixelColor(p), QColor(Qt::black));
            // The picture's left edge lands on the pixel the mapping gives.
            const QPoint edge = view()->viewportFromCanvas({200, 156}).toPoint();
            // The pixel at the mapped edge is already black and the one before it is not, so the
            // mapping is right to the pixel at each zoom.
            EXPECT_EQ(shot.pixelColor(edge), QColor(Qt::black));
            EXPECT_NE(shot.pixelColor(edge - QPoint(1, 0)), QColor(Qt::black));
            // And a click there reaches it.
            QTest::mouseClick(view(), Qt::LeftButton, {}, view()->mapFrom(vp, p));
            EXPECT_EQ(view()->selection(), picture(0));
            ++seen;
        }
    }
    EXPECT_GE(seen, 9) << "most places were in sight";

    // Ctrl+wheel keeps the point under the pointer where it is, near the page's edges too,
    // in and out again.
    const auto wheel = [&](QPointF at, int steps) {
        QWheelEvent e(view()->mapFrom(vp, at.toPoint()), vp->mapToGlobal(at.toPoint()), QPoint(),
                      QPoint(0, 120 * steps), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view(), &e);
    };
    const struct {
        double from;
        int steps;
        QPointF pointer; // in the viewport
        double to;
    } turns[] = {
        {1.0, 1, {300, 250}, 1.25},  {1.0, 3, {650, 560}, 2.0}, {2.0, -3, {650, 560}, 1.0},
        {0.5, 4, {100, 120}, 1.25},  {4.0, -5, {80, 600}, 1.0},
    };
    for (const auto& t : turns) {
        SCOPED_TRACE(t.steps);
        view()->setZoom(t.from);
        // Both bars in the middle, so the page can move either way to hold the point.
        box()->horizontalScrollBar()->setValue(box()->horizontalScrollBar()->maximum() / 2);
        box()->verticalScrollBar()->setValue(box()->verticalScrollBar()->maximum() / 2);
        const QPointF canvas = view()->canvasFromViewport(t.pointer);
        wheel(t.pointer, t.steps);
        EXPECT_EQ(view()->zoom(), t.to);
        const QPointF after = view()->canvasFromViewport(t.pointer);
        // The bars move by whole pixels, so up to one screen pixel may be lost. In canvas units
        // that is 1 / zoom: half a pixel at 200%.
        EXPECT_NEAR(after.x(), canvas.x(), 1 / t.to);
        EXPECT_NEAR(after.y(), canvas.y(), 1 / t.to);
    }
    view()->setZoom(1.25);
    box()->verticalScrollBar()->setValue(0);
    const QPointF pointer(300, 250);
    // Without Ctrl the view leaves the wheel to the scroll area, which scrolls as before.
    QWheelEvent scroll(view()->mapFrom(vp, pointer.toPoint()), vp->mapToGlobal(pointer.toPoint()),
                       QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                       false);
    const int top = box()->verticalScrollBar()->value();
    // Set beforehand, so that finding it cleared shows that the view turned the event down.
    scroll.setAccepted(true);
    QApplication::sendEvent(view(), &scroll);
    EXPECT_FALSE(scroll.isAccepted());
    EXPECT_EQ(view()->zoom(), 1.25);
    // The same notch given to the scroll area's viewport, to show that it scrolls there as usual.
    QWheelEvent passed(pointer, vp->mapToGlobal(pointer), QPoint(), QPoint(0, -120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &passed);
    EXPECT_GT(box()->verticalScrollBar()->value(), top);
}

TEST_F(PageTest, ZoomKeysButtonsAndFitShowThePageSharpAndLeaveThePreviewAlone) {
    fill();
    MainWindow& w = shown();
    const QImage oneX = w.previewImage();
    // 238 x 170 mm at 96 px to the inch is 899.5 x 642.5, rounded to whole pixels.
    ASSERT_EQ(oneX.size(), QSize(900, 643));
    EXPECT_EQ(view()->zoom(), 1.0) << "the page opens at 100%";
    key(view(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(view()->zoom(), 1.25);
    key(view(), Qt::Key_Minus, Qt::ControlModifier);
    // Two steps down from 1.25 pass through 1.0 to 0.75.
    key(view(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(view()->zoom(), 0.75);
    EXPECT_EQ(find<QLabel>("标签_缩放比例")->text(), "75%");

    zoomButton("按钮_适合窗口");
    // The viewport's size if no scroll bar were shown, which is the room a fitted page has.
    const QSize room = box()->maximumViewportSize();
    EXPECT_LE(view()->width(), room.width());
    EXPECT_LE(view()->height(), room.height());
    // A page keeps its proportions, so as a rule one side alone fills the room; 2 px are allowed
    // for rounding.
    EXPECT_TRUE(view()->width() >= room.width() - 2 || view()->height() >= room.height() - 2)
        << "as large as fits";

    // At 200% the page is drawn at 200%, not the 1x picture stretched: it matches a 2x render.
    zoomButton("按钮_缩放200");
    // Clears the selection, so that no frame lies over the pixels compared below.
    click(view(), {700, 600});
    box()->horizontalScrollBar()->setValue(0);
    box()->verticalScrollBar()->setValue(0);
    const QPoint corner = view()->widgetFromCanvas({0, 0}).toPoint();
    // Counted from where the page's corner is in the view. 80 px at 200% is canvas (40, 40), so
    // the text at (60, 60) lies inside.
    const QRect region(corner + QPoint(80, 80), QSize(300, 200)); // the text and pictures
    const QImage drawn = view()->grab(region).toImage().convertToFormat(QImage::Format_RGB32);
    const Page page = w.currentPage(true);
    const QImage sharp = renderer::renderToImage(page, page.canvasSize() * 2);
    const QImage stretched = oneX.scaled(oneX.size() * 2, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
    // Counts the pixels of the grab that differ clearly from a reference at twice the page's size.
    // The reference is read 80 px in, as the region was.
    const auto differing = [&](const QImage& reference) {
        int n = 0;
        for (int y = 0; y < region.height(); ++y)
            for (int x = 0; x < region.width(); ++x) {
                const QRgb a = drawn.pixel(x, y);
                const QRgb b = reference.pixel(x + 80, y + 80);
                if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                        std::abs(qBlue(a) - qBlue(b)) > 24)
                    ++n;
            }
        return n;
    };
    // One pixel in a thousand of 300 x 200, so fewer than 60 may differ.
    EXPECT_LT(differing(sharp), region.width() * region.height() / 1000);
    // The stretched picture has to be clearly worse. The added 50 keeps the test meaningful when
    // the sharp render matches exactly and the first term is 0.
    EXPECT_GT(differing(stretched), 5 * differing(sharp) + 50);

    // The selection frame and the zoom never reach the 1x page, so never paper or a picture.
    click(view(), {210, 155});
    ASSERT_TRUE(view()->selection());
    // Compared pixel by pixel with the picture taken at the start, so any trace of the frame or
    // the zoom in it would fail.
    EXPECT_EQ(w.previewImage(), oneX);
}

TEST_F(PageTest, SelectionFollowsTheGridsTabAltAndRepeatedClicks) {
    fill();
    MainWindow& w = shown();
    auto* texts = find<QTableView>("高级表格_文字组列表");
    auto* pictures = find<QTableView>("高级表格_图片组列表");

    // The second text stands upright above its corner at (400, 500), so the point hits it 50 px up
    // from there.
    click(view(), {410, 450}); // the turned text, on its turned box
    EXPECT_EQ(view()->selection(), text(1));
    EXPECT_EQ(texts->currentIndex().row(), 1);
    EXPECT_EQ(field("编辑框_文本名称"), "日期") << "the panel follows";
    setCurrentRow(pictures, 1);
    EXPECT_EQ(view()->selection(), picture(1)) << "a row chosen in the grid selects its item";
    click(view(), {700, 600});
    EXPECT_FALSE(view()->selection()) << "empty paper clears it";
    EXPECT_EQ(w.currentPictureId(), "MB001TP002") << "the grid keeps its row";

    // Stacked items: the topmost first; Alt+click or clicking the same spot again steps down.
    const QPointF stack(240, 170);
    click(view(), stack);
    EXPECT_EQ(view()->selection(), picture(1));
    click(view(), stack, Qt::AltModifier);
    EXPECT_EQ(view()->selection(), picture(0));
    // From the lowest item Alt+click goes round to the topmost again.
    click(view(), stack, Qt::AltModifier);
    EXPECT_EQ(view()->selection(), picture(1));
    // A plain click on the spot just clicked steps down like Alt+click; it does not simply choose
    // the topmost again.
    click(view(), stack);
    EXPECT_EQ(view()->selection(), picture(0));
    click(view(), stack);
    EXPECT_EQ(view()->selection(), picture(1));
    // The item beneath, once selected, can be dragged from under the other.
    click(view(), stack, Qt::AltModifier);
    // A press on the selected item takes hold of it even with another one above. The red picture
    // must stay where it is.
    drag(view(), stack, QPoint(0, 30));
    EXPECT_EQ(stored(picture(0)), QRectF(200, 180, 60, 40));
    EXPECT_EQ(stored(picture(1)), QRectF(230, 160, 60, 40));

    // Tab and Shift+Tab: the texts, then the pictures, in grid order.
    click(view(), {80, 80});
    EXPECT_EQ(view()->selection(), text(0));
    key(view(), Qt::Key_Tab);
    EXPECT_EQ(view()->selection(), text(1));
    key(view(), Qt::Key_Tab);
    EXPECT_EQ(view()->selection(), picture(0));
    EXPECT_EQ(pictures->currentIndex().row(), 0);
    // Back over the border between the grids: from the first picture to the last text.
    key(view(), Qt::Key_Backtab);
    EXPECT_EQ(view()->selection(), text(1));

    // Delete asks as the grid's button does.
    prompter.confirmAnswers << false;
    key(view(), Qt::Key_Delete);
    EXPECT_EQ(prompter.questions.last(), "确定要删除当前选中的文本么？");
    EXPECT_TRUE(store.readTextItem("MB001WB002"));
    prompter.confirmAnswers << true;
    key(view(), Qt::Key_Delete);
    EXPECT_FALSE(store.readTextItem("MB001WB002"));
}

// Visibility counts for clicks on the page and not for the grid, which is how a hidden item can be
// reached to show it again.
TEST_F(PageTest, AHiddenItemCannotBeClickedButTheGridStillSelectsIt) {
    fill();
    auto hidden = *store.readPictureItem("MB001TP002");
    hidden.visible = false;
    // Written before the window is shown, so the page comes up with the picture already hidden.
    ASSERT_TRUE(store.updatePictureItem(hidden));
    shown();
    click(view(), {280, 195}); // only the hidden picture lies there
    EXPECT_FALSE(view()->selection());
    // Both pictures hold this point. The hidden one is above, and the click has to go through it
    // to the black one.
    click(view(), {240, 170});
    EXPECT_EQ(view()->selection(), picture(0));
    setCurrentRow(find<QTableView>("高级表格_图片组列表"), 1);
    EXPECT_EQ(view()->selection(), picture(1));
}

TEST_F(PageTest, ReadoutShowsPlaceAndSizeInMillimetresAndPixelsAndThePointer) {
    fill();
    shown();
    click(view(), {215, 165});
    // Millimetres are px x 25.4 / 96 with one decimal: 200 px are 52.9, 150 are 39.7, 60 x 40 are
    // 15.9 x 10.6.
    EXPECT_EQ(readout(), "横位 52.9 mm (200 px)   竖位 39.7 mm (150 px)   "
                         "尺寸 15.9 × 10.6 mm (60 × 40 px)");
    // 38 px to the right makes 238 px, or 62.97 mm, shown as 63.0.
    drag(view(), {215, 165}, QPoint(38, 0), false);
    EXPECT_EQ(readout(), "横位 63.0 mm (238 px)   竖位 39.7 mm (150 px)   "
                         "尺寸 15.9 × 10.6 mm (60 × 40 px)")
        << "live while the drag runs";
    // Esc comes before the release, so the picture is back at its place and nothing is written.
    QTest::keyClick(view(), Qt::Key_Escape);
    QTest::mouseRelease(view(), Qt::LeftButton, {}, at(view(), {215, 165}));

    // A move without any button. 378 px and 189 px are 100.01 mm and 50.01 mm, so the pointer's
    // readout is easy to recognise.
    QMouseEvent hover(QEvent::MouseMove, QPointF(at(view(), {378, 189})),
                      view()->mapToGlobal(QPointF(at(view(), {378, 189}))), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view(), &hover);
    EXPECT_EQ(find<QLabel>("标签_指针读数")->text(), "指针 100.0, 50.0 mm");
    click(view(), {700, 600});
    EXPECT_EQ(readout(), "");

    // A black preview background leaves the line readable.
    prompter.colorAnswers << QColor(Qt::black);
    find<QPushButton>("颜色选择器_预览背景色")->click();
    ASSERT_EQ(box()->palette().color(QPalette::Window), QColor(Qt::black));
    const QPalette line = find<QWidget>("外形框_页面读数")->palette();
    // The line has to keep its own palette: text and background differ, and the black chosen for
    // the page's surroundings does not reach it.
    EXPECT_NE(line.color(QPalette::Window), line.color(QPalette::WindowText));
    EXPECT_NE(line.color(QPalette::Window), QColor(Qt::black));

    // A text: its corner and the size of its box.
    click(view(), {80, 80});
    // Only the start is compared, since the size after it depends on how the font measures the
    // text.
    EXPECT_TRUE(readout().startsWith("横位 15.9 mm (60 px)   竖位 15.9 mm (60 px)   尺寸 "))
        << qPrintable(readout());
}

TEST_F(PageTest, FloatingPanelsOpenBesideTheItemAndStayOnTheScreen) {
    fill();
    addCode("MB001", "MB001TM001", "网址", "QR", "https://example.cn/c/1",
            QRectF(300, 250, 60, 60));
    MainWindow& w = shown();
    // The panels' geometry is in this widget's coordinates, so the item rectangles are asked for
    // in the same ones.
    QWidget* area = find<QWidget>("centralwidget");
    auto* panel = find<QWidget>("外形框_文本属性编辑");
    click(view(), {80, 80});
    find<QToolButton>("超级按钮_打开文本属性面板")->click();
    ASSERT_FALSE(panel->isHidden());
    const QRect item = view()->visibleItemRect(text(0), area);
    ASSERT_FALSE(item.isEmpty());
    EXPECT_FALSE(panel->geometry().intersects(item)) << "not over the item";
    // A little more than the 12 px that the placement leaves, so the panel has to be next to the
    // item and not just anywhere clear of it.
    EXPECT_LE(gapBetween(panel->geometry(), item), 20) << "beside it";
    EXPECT_TRUE(area->rect().contains(panel->geometry()));
    const QRect screen = w.screen()->availableGeometry();
    const QRect onScreen(area->mapToGlobal(panel->geometry().topLeft()), panel->size());
    // Asked only if the central widget's own corner is on the screen; when the window itself hangs
    // off it, the panel cannot be held to that.
    EXPECT_TRUE(screen.contains(onScreen) || !screen.contains(area->mapToGlobal(QPoint())))
        << "within the screen";

    // Another item chosen under the open panel: the panel steps aside.
    const QRect turned = view()->visibleItemRect(text(1), area);
    ASSERT_FALSE(turned.isEmpty());
    // Laid right on the text to be chosen next, so the panel has to move. The click goes to the
    // view directly, and the panel above it does not catch it.
    panel->move(turned.topLeft());
    click(view(), {410, 450});
    EXPECT_EQ(view()->selection(), text(1));
    EXPECT_FALSE(panel->geometry().intersects(view()->visibleItemRect(text(1), area)));
    EXPECT_TRUE(area->rect().contains(panel->geometry()));

    // The code panel, floating beside the others, opens beside its code.
    click(view(), {330, 280});
    ASSERT_EQ(view()->selection(), (PageItem{Kind::Code, 0}));
    auto* codePanel = find<QWidget>("外形框_条码属性编辑");
    // Put over the code while still closed, so the check fails if opening leaves the panel at its
    // last place.
    codePanel->move(view()->visibleItemRect(PageItem{Kind::Code, 0}, area).topLeft());
    find<QToolButton>("超级按钮_打开条码属性面板")->click();
    ASSERT_FALSE(codePanel->isHidden());
    const QRect code = view()->visibleItemRect(PageItem{Kind::Code, 0}, area);
    ASSERT_FALSE(code.isEmpty());
    EXPECT_FALSE(codePanel->geometry().intersects(code)) << "not over the code";
    EXPECT_LE(gapBetween(codePanel->geometry(), code), 20) << "beside it";
    EXPECT_TRUE(area->rect().contains(codePanel->geometry()));

    // The picture panel opens beside the picture at 200% too.
    zoomButton("按钮_缩放200");
    // The zoom keeps the selected code in view and so may scroll the page; back at 0, the picture
    // near the top left is in sight.
    box()->horizontalScrollBar()->setValue(0);
    box()->verticalScrollBar()->setValue(0);
    click(view(), {215, 165});
    auto* picturePanel = find<QWidget>("外形框_图片属性编辑");
    find<QToolButton>("超级按钮_打开图片属性面板")->click();
    const QRect picture = view()->visibleItemRect(PageItem{Kind::Picture, 0}, area);
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_FALSE(picturePanel->geometry().intersects(picture));
    EXPECT_TRUE(area->rect().contains(picturePanel->geometry()));
}

TEST_F(PageTest, ADragKeepsThePanelsUnsavedEditsAndGivesThemTheNewPlace) {
    fill();
    MainWindow& w = shown();
    // Changes the field without saving, which makes the panel hold a draft for the selected text.
    find<QLineEdit>("编辑框_文本名称")->setText("新名字");
    ASSERT_TRUE(w.document().hasDraft(Kind::Text));
    drag(view(), {80, 80}, QPoint(20, 10));
    const auto row = store.readTextItem("MB001WB001");
    // The drop writes the place alone: from (60, 60) by (20, 10) to (80, 70), with the old name
    // still in the row.
    EXPECT_EQ(QPointF(row->left, row->top), QPointF(80, 70)) << "the place is written";
    EXPECT_EQ(row->name, "姓名") << "the unsaved name is not";
    EXPECT_TRUE(w.document().hasDraft(Kind::Text));
    EXPECT_EQ(field("编辑框_文本名称"), "新名字");
    // The draft takes on the new place. If it kept the old one, the save below would put the text
    // back at (60, 60).
    EXPECT_EQ(field("编辑框_横位"), "80");
    // Saving now writes the name at the new place.
    find<QToolButton>("超级按钮_保存文本属性")->click();
    const auto saved = store.readTextItem("MB001WB001");
    EXPECT_EQ(saved->name, "新名字");
    EXPECT_EQ(QPointF(saved->left, saved->top), QPointF(80, 70));
}
