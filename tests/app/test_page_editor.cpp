/*
 * Drives the page editor through its real window: synthetic mouse, key, wheel and menu events go
 * in, and the results are read back from the page view, the panels and the database. A test fills
 * a template through the inherited store helpers, shows the window and acts on canvas points,
 * which at() turns into widget points for the current zoom and scroll. What counts as right is
 * mostly what was stored, how many commits it took and how far the undo stack moved. Dialogs are
 * answered through the prompter, so onExec must be set before the gesture that opens one.
 */
#include "MainWindowFixture.h"
#include "PageDriver.h"
#include "document/ItemClipboard.h"
#include "editing/PageView.h"

#include "editing/TextItemFields.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QUndoStack>

namespace {

using Kind = TemplateDocument::Kind;
using namespace page_driver;

// The widget helpers look their widget up by object name at each call and keep no pointer, so a
// test can close the window and go on with the widgets of the next one.
class PageEditorTest : public MainWindowTest {
protected:
    PageView* view() { return find<PageView>("预览画面"); }
    QScrollArea* box() { return find<QScrollArea>("图片框1"); }
    QUndoStack* undo() { return window().document().undoStack(); }
    void zoomButton(const char* name) { find<QPushButton>(name)->click(); }
    // ASSERT_TRUE returns from this helper and not from the test: a wrong action name is recorded
    // as a failure, and the test body then runs on without the action.
    void trigger(const char* action) {
        QAction* a = window().findChild<QAction*>(QString::fromUtf8(action));
        ASSERT_TRUE(a) << action;
        a->trigger();
    }
    // Three pictures and a text on a 238 x 170 mm page (900 x 643 canvas px).
    void fill() {
        // Rows count from 0 in the order added, ids from 001, so picture(0) is MB001TP001 and
        // text(0) is MB001WB001. No two of these items overlap, so a click on one can hit nothing
        // else.
        addTemplate("MB001", "证书");
        addText("MB001", "MB001WB001", "姓名", "HHHHHHHH", 60, 60);
        addPicture("MB001", "MB001TP001", solid(Qt::black), QRectF(200, 150, 60, 40));
        addPicture("MB001", "MB001TP002", solid(Qt::red), QRectF(330, 260, 40, 40));
        addPicture("MB001", "MB001TP003", solid(Qt::blue), QRectF(150, 400, 80, 30));
    }
    // Takes the number in the id, not the row: storedPicture(1) reads what picture(0) names. The
    // id is built with two fixed zeros, so n has to stay between 1 and 9. A row that is not there
    // gives a null rectangle, which fails a comparison instead of crashing.
    QRectF storedPicture(int n) {
        const auto p = store.readPictureItem(QString("MB001TP00%1").arg(n));
        return p ? QRectF(p->left, p->top, p->width, p->height) : QRectF();
    }
    // The text has to exist, since the result of the read is used unchecked.
    QPointF storedText() {
        const auto t = store.readTextItem("MB001WB001");
        return QPointF(t->left, t->top);
    }
};

PageItem picture(int row) {
    return PageItem{Kind::Picture, row};
}
PageItem text(int row) {
    return PageItem{Kind::Text, row};
}

// Pixels of `image` inside `rect` that are near `colour`.
int pixelsNear(const QImage& image, const QRect& rect, const QColor& colour) {
    // The three channel differences are added up and must stay under 60. Against pure red (255, 0,
    // 0), a pixel (230, 20, 10) differs by 25 + 20 + 10 = 55 and counts; (225, 20, 20) differs by
    // 70 and does not. That takes in the softer edges of glyphs.
    int n = 0;
    // Clipping to the image keeps pixelColor() within range. If nothing is left, bottom() and
    // right() lie before top() and left(), the loops do not run and the count is 0.
    const QRect r = rect & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                60)
                ++n;
        }
    return n;
}

} // namespace

TEST_F(PageEditorTest, ThePageNeverPaintsOutsideItsViewport) {
    addTemplate("MB001", "证书");
    // A large red text in the middle: at 200% what lies above it scrolls up under the hint line.
    TextItemRow name = addText("MB001", "MB001WB001", "姓名", "HHHHHHHHHHHH", 300, 120);
    // Size and colour are written to the store before shown(), so the window comes up with the
    // large red text.
    name.size = 48;
    name.color = 255; // red
    ASSERT_TRUE(store.updateTextItem(name));
    MainWindow& w = shown();
    zoomButton("按钮_适合窗口");
    // Selected while the whole page fits, when the point is sure to be in sight. The zoom that
    // follows keeps a selected item in view.
    click(view(), {320, 140});
    ASSERT_TRUE(view()->selection());
    zoomButton("按钮_缩放200");
    // Lets the new page size reach the layout and the scroll bars; their values and ranges are
    // read just below.
    QApplication::processEvents();
    // Scrolled so the text's middle lies under the hint line and the top ruler.
    QWidget* vp = box()->viewport();
    // The bar moves by the distance between where the point shows now and the middle of the top
    // inset. With the point at y 400 and an inset of 40, the bar goes 380 further and the point
    // ends at y 20, under the hint line.
    const QPointF middle = view()->viewportFromCanvas({320, 150});
    box()->verticalScrollBar()->setValue(box()->verticalScrollBar()->value() + int(middle.y()) -
                                         view()->topInset() / 2);
    QApplication::processEvents();
    // The whole window is grabbed, not the view alone, because the question is what shows around
    // the viewport.
    const QImage shot = w.grab().toImage();
    shot.save("/tmp/page_outside_viewport.png");
    // The page may show only below the hint line and the top ruler, inside the viewport.
    const QPoint vpTop = vp->mapTo(&w, QPoint(0, 0));
    // In window coordinates: the viewport's top, then the inset for the hint line, then the top
    // ruler. The page may start to show from here on.
    const int pageTop = vpTop.y() + view()->topInset() + PageView::kRulerSize;
    const QRect above(0, 0, w.width(), pageTop);
    EXPECT_EQ(pixelsNear(shot, above, Qt::red), 0) << "the text shows above the page's area";
    // The height runs from pageTop to the viewport's foot. With the viewport at y 100 and 500
    // high, and pageTop at 160, it is 500 - 160 + 100 = 440, ending at y 600.
    const QRect inside(vpTop.x(), pageTop, vp->width(), vp->height() - pageTop + vpTop.y());
    // Without this check the one above would also pass if the text were not painted at all.
    EXPECT_GT(pixelsNear(shot, inside, Qt::red), 50) << "the text shows on the page";
}

// One gesture on several items has to be one commit and one undo step, whatever the zoom.
TEST_F(PageEditorTest, SeveralItemsSelectedByClicksBandAndKeysMoveAsOneStep) {
    fill();
    MainWindow& w = shown();
    for (const double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        view()->setZoom(zoom);
        // A change of zoom can leave the page scrolled. From 0 the points used below are in view,
        // and the small drag stays clear of the edges where the page would scroll by itself.
        box()->horizontalScrollBar()->setValue(0);
        box()->verticalScrollBar()->setValue(0);
        click(view(), {215, 165});
        click(view(), {345, 275}, Qt::ControlModifier);
        // Shift+click adds to the selection just as Ctrl+click does. They part only on an item
        // already selected, which Ctrl takes out, as tested further down.
        click(view(), {80, 80}, Qt::ShiftModifier);
        ASSERT_EQ(view()->selectedItems(), (QList<PageItem>{picture(0), picture(1), text(0)}));
        EXPECT_EQ(view()->selection(), text(0)) << "the one chosen last opens in its panel";

        const int steps = undo()->index();
        CommitCounter commits(home.dbPath());
        // Without a working hook the count would stay 0, and "nothing written" would pass for the
        // wrong reason.
        ASSERT_TRUE(commits.attached());
        const QPoint delta(-40, -20);
        // The last argument keeps the button down, so the state in the middle of the drag can be
        // checked before the release.
        drag(view(), {345, 275}, delta, false);
        EXPECT_EQ(commits.count, 0) << "nothing written while the drag runs";
        // The pointer moves in screen pixels, the item in canvas pixels. At zoom 2 the delta (-40,
        // -20) is (-20, -10) on the canvas, so the first picture shows at (180, 140).
        EXPECT_EQ(view()->itemPlace(picture(0)).topLeft(), QPointF(200, 150) + delta / zoom);
        QTest::mouseRelease(view(), Qt::LeftButton, {}, at(view(), {345, 275}) + delta);
        const QPointF d = QPointF(delta) / zoom;
        EXPECT_EQ(storedPicture(1), QRectF(200, 150, 60, 40).translated(d));
        EXPECT_EQ(storedPicture(2), QRectF(330, 260, 40, 40).translated(d));
        EXPECT_EQ(storedText(), QPointF(60, 60) + d);
        EXPECT_EQ(storedPicture(3), QRectF(150, 400, 80, 30)) << "not selected, not moved";
        EXPECT_EQ(commits.count, 1) << "one transaction";
        EXPECT_EQ(undo()->index(), steps + 1) << "one step";
        // Takes all three items back with one undo, and gives the next zoom the same starting
        // places.
        w.findChild<QAction*>("菜单_撤销")->trigger();
        EXPECT_EQ(storedPicture(1), QRectF(200, 150, 60, 40));
        EXPECT_EQ(storedText(), QPointF(60, 60));
    }
    view()->setZoom(1);
    box()->horizontalScrollBar()->setValue(0);
    box()->verticalScrollBar()->setValue(0);

    // Ctrl+click takes a selected item out again.
    click(view(), {215, 165});
    click(view(), {345, 275}, Qt::ControlModifier);
    click(view(), {215, 165}, Qt::ControlModifier);
    EXPECT_EQ(view()->selectedItems(), QList<PageItem>{picture(1)});

    // A rubber band from empty paper selects what it touches; Shift adds to what was.
    const QPoint from = at(view(), {140, 140});
    // The band spans (140, 140) to (210, 405). It overlaps the first picture by 10 px in x and the
    // third by 5 px in y, which is enough to select them. The second begins at x 330 and the text
    // ends above y 140, so both stay out.
    QTest::mousePress(view(), Qt::LeftButton, {}, from);
    // The first move takes the pointer past the distance that turns a press into a drag; the next
    // one sets the band's far corner.
    QTest::mouseMove(view(), from + QPoint(40, 40));
    QTest::mouseMove(view(), at(view(), {210, 405}));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, at(view(), {210, 405}));
    EXPECT_EQ(view()->selectedItems(), (QList<PageItem>{picture(0), picture(2)}));

    // Ctrl+A: everything; arrows nudge all of it as one step; Delete takes all away in one.
    key(view(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view()->selectedItems().size(), 4);
    const int steps = undo()->index();
    key(view(), Qt::Key_Right);
    EXPECT_EQ(storedPicture(3).left(), 151);
    EXPECT_EQ(storedText().x(), 61);
    EXPECT_EQ(undo()->index(), steps + 1);
    // Three pictures and the text are copied, so the template goes from 3 to 6 pictures. The
    // copies become the selection, so the Delete below removes them and leaves the three
    // originals.
    key(view(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(store.pictureItems("MB001").size(), 6) << "duplicated, all of them";
    EXPECT_EQ(view()->selectedItems().size(), 4) << "the copies are selected";
    EXPECT_EQ(undo()->index(), steps + 2);
    key(view(), Qt::Key_Delete);
    EXPECT_EQ(store.pictureItems("MB001").size(), 3);
    EXPECT_EQ(undo()->index(), steps + 3);
    EXPECT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
}

// Each command works on the selection as it stands, and each check builds on the places the
// command before it left.
TEST_F(PageEditorTest, AlignAndDistributeFromTheMenusInOneWriteEach) {
    fill();
    shown();
    click(view(), {215, 165});
    click(view(), {345, 275}, Qt::ControlModifier);
    click(view(), {170, 410}, Qt::ControlModifier);
    CommitCounter commits(home.dbPath());
    // The left edges are 200, 330 and 150. All three end on the leftmost, so the third picture
    // does not move.
    trigger("菜单_左对齐");
    EXPECT_EQ(storedPicture(1).left(), 150);
    EXPECT_EQ(storedPicture(2).left(), 150);
    EXPECT_EQ(storedPicture(3).left(), 150);
    EXPECT_EQ(commits.count, 1);
    // The outer two stay. From 150 to 430 there are 280 px, the pictures take 40 + 40 + 30 = 110,
    // and the remaining 170 is shared by two gaps. The middle one starts at 150 + 40 + 85 = 275.
    trigger("菜单_垂直分布");
    // 150..190, 260..300, 400..430: gaps 70 and 100 become 85 each.
    EXPECT_EQ(storedPicture(1).top(), 150);
    EXPECT_EQ(storedPicture(2).top(), 275);
    EXPECT_EQ(storedPicture(3).top(), 400);
    // The first picture was clicked first and is 60 wide, so the second grows from 40 and the
    // third shrinks from 80.
    trigger("菜单_等宽");
    EXPECT_EQ(storedPicture(2).width(), 60) << "the first one chosen gives the width";
    EXPECT_EQ(storedPicture(3).width(), 60);

    // One item: on the paper.
    click(view(), {170, 410});
    // With one item selected the paper is the reference. The picture is 60 wide by now, so on a
    // page 900 wide its left edge goes to 450 - 30 = 420.
    trigger("菜单_水平居中");
    EXPECT_EQ(storedPicture(3).left(), 420);
    // Align, distribute, equal width and centre: four commands, four commits, however many items
    // each one changed.
    EXPECT_EQ(commits.count, 4);

    // The page's right-click menu holds the same, and cut, copy, paste, duplicate, delete.
    QMenu* menu = view()->contextMenu(view());
    QStringList names;
    // findChildren() goes down into submenus, so an entry may sit at any depth. It finds actions
    // by ownership: one that the menu shows but another object owns would not be listed.
    for (QAction* a : menu->findChildren<QAction*>())
        names << a->objectName();
    for (const char* name : {"菜单_剪切", "菜单_复制", "菜单_粘贴", "菜单_复制一份", "菜单_删除",
                             "菜单_左对齐", "菜单_水平分布", "菜单_锁定"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
    delete menu;
}

TEST_F(PageEditorTest, SnapsToThePaperCentreAtEveryZoomAndShowsTheGuide) {
    fill();
    shown();
    trigger("菜单_吸附对齐");
    ASSERT_TRUE(view()->snapping());
    // P1 (330, 260, 40 x 40): its centre dragged to 3 screen px short of the paper's centre
    // line (x 450) holds on it, at 100% and at 200%.
    for (const double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        view()->setZoom(zoom);
        // P1 near the viewport's left, the paper's centre line in view.
        box()->horizontalScrollBar()->setValue(int(view()->widgetFromCanvas({300, 0}).x()) - 60);
        box()->verticalScrollBar()->setValue(0);
        click(view(), {345, 275});
        const double centre = 350;
        // 97 px at 100% and 197 px at 200%. The shortfall is 3 screen pixels each time, which is 3
        // and 1.5 canvas pixels, so the reach of the snap is tested in screen pixels.
        const QPoint delta(int(std::round((450 - centre) * zoom)) - 3, 0);
        drag(view(), {345, 275}, delta, false);
        ASSERT_TRUE(view()->guideX());
        EXPECT_EQ(*view()->guideX(), 450);
        QTest::mouseRelease(view(), Qt::LeftButton, {}, at(view(), {345, 275}) + delta);
        // The picture is 40 wide: centred on 450, its left edge is 430. Without the snap it would
        // be 427 at 100% and 428.5 at 200%.
        EXPECT_EQ(storedPicture(2).left(), 430);
        EXPECT_FALSE(view()->guideX()) << "the guide goes with the drag";
        // The picture has to be back at 330, since the next zoom works out its delta from there.
        window().findChild<QAction*>("菜单_撤销")->trigger();
    }
    // Alt held lets go: the move is the pointer's.
    view()->setZoom(1);
    box()->horizontalScrollBar()->setValue(0);
    box()->verticalScrollBar()->setValue(0);
    click(view(), {345, 275});
    const QPoint from = at(view(), {345, 275});
    QTest::mousePress(view(), Qt::LeftButton, {}, from);
    // This move starts the drag; it ends too far from the centre line to snap.
    QTest::mouseMove(view(), from + QPoint(48, 0));
    // QTest::mouseMove() takes no modifiers, so the move with Alt held is built by hand, with the
    // left button given as still down.
    QMouseEvent alt(QEvent::MouseMove, QPointF(from + QPoint(97, 0)),
                    view()->mapToGlobal(QPointF(from + QPoint(97, 0))), Qt::NoButton,
                    Qt::LeftButton, Qt::AltModifier);
    QApplication::sendEvent(view(), &alt);
    EXPECT_FALSE(view()->guideX());
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::AltModifier, from + QPoint(97, 0));
    // 330 + 97 = 427, where the same distance without Alt ended on 430.
    EXPECT_EQ(storedPicture(2).left(), 427);

    // The choice is kept: a 5 mm grid, snapping on.
    trigger("菜单_网格5");
    closeWindow();
    // The store is opened again after the close and view() looks the widget up afresh, so the
    // values below are those that outlived the first window.
    ASSERT_TRUE(store.open(home.dbPath()));
    EXPECT_TRUE(view()->snapping());
    EXPECT_EQ(view()->gridMm(), 5);
}

TEST_F(PageEditorTest, ATextsHandleGivesItABoxAndABoxDrawnMakesTheItem) {
    fill();
    shown();
    click(view(), {80, 80});
    ASSERT_EQ(view()->selection(), text(0));
    // Taken before the text has a box: this is the size of the laid-out text, and the new box is
    // reckoned from it.
    const QRectF place = view()->itemPlace(text(0));
    // Without a box, one handle at the bottom right; its corner still moves it.
    const QPoint handle = at(view(), place.bottomRight());
    const int steps = undo()->index();
    CommitCounter commits(home.dbPath());
    QTest::mousePress(view(), Qt::LeftButton, {}, handle);
    QTest::mouseMove(view(), handle + QPoint(20, 5));
    QTest::mouseMove(view(), handle + QPoint(40, 10));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, handle + QPoint(40, 10));
    const auto row = store.readTextItem("MB001WB001");
    // At 100% a screen pixel is a canvas pixel. The laid-out size is rounded to whole pixels and
    // the drag of (40, 10) added, while the corner stays at (60, 60).
    EXPECT_EQ(row->box.width, std::round(place.width()) + 40);
    EXPECT_EQ(row->box.height, std::round(place.height()) + 10);
    EXPECT_EQ(QPointF(row->left, row->top), QPointF(60, 60));
    EXPECT_EQ(commits.count, 1);
    EXPECT_EQ(undo()->index(), steps + 1);
    // With its box, eight handles: the left one moves the corner and keeps the right edge.
    const QRectF boxed = view()->itemPlace(text(0));
    EXPECT_EQ(boxed.size(), QSizeF(row->box.width, row->box.height));
    // The handle in the middle of the left edge. Dragged 10 px inwards, it takes left from 60 to
    // 70 and 10 px off the width, so left + width is the same as before.
    const QPoint left = at(view(), {boxed.left(), boxed.center().y()});
    QTest::mousePress(view(), Qt::LeftButton, {}, left);
    QTest::mouseMove(view(), left + QPoint(5, 0));
    QTest::mouseMove(view(), left + QPoint(10, 0));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, left + QPoint(10, 0));
    EXPECT_EQ(store.readTextItem("MB001WB001")->left, 70);
    EXPECT_EQ(store.readTextItem("MB001WB001")->box.width, row->box.width - 10);

    // A box drawn with 画图片框 chosen: the picture dialog starts with it.
    const QString file = home.path() + "/stamp.png";
    ASSERT_TRUE(solid(Qt::green).save(file));
    // Plays the user when the dialog is run: checks the place filled in from the drawn box, fills
    // in the rest, saves and hands back the dialog's result. It runs during the release below, so
    // the row is in the store when that returns.
    prompter.onExec = [&](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit*>("编辑框_图片横位")->text(), "500");
        dialog.findChild<QLineEdit*>("编辑框_图片名称")->setText("印章");
        dialog.findChild<QLineEdit*>("编辑框_图片路径")->setText(file);
        dialog.findChild<QPushButton*>("按钮_保存图片属性")->click();
        return int(dialog.result());
    };
    trigger("菜单_画图片框");
    // From (500, 300) to (620, 380): a box of 120 x 80, which the stored picture must have to the
    // pixel.
    const QPoint a = at(view(), {500, 300}), b = at(view(), {620, 380});
    QTest::mousePress(view(), Qt::LeftButton, {}, a);
    QTest::mouseMove(view(), a + QPoint(30, 30));
    QTest::mouseMove(view(), b);
    QTest::mouseRelease(view(), Qt::LeftButton, {}, b);
    // The template holds three pictures, so the new one gets number 004 and sits in row 3.
    const auto drawn = store.readPictureItem("MB001TP004");
    ASSERT_TRUE(drawn);
    EXPECT_EQ(QRectF(drawn->left, drawn->top, drawn->width, drawn->height),
              QRectF(500, 300, 120, 80));
    EXPECT_EQ(view()->selection(), picture(3)) << "the new item is selected";

    // A text box drawn: the text gets the box as 框宽/框高.
    prompter.onExec = [&](QDialog& dialog) {
        auto* fields = dialog.findChild<TextItemFields*>();
        EXPECT_TRUE(fields);
        dialog.findChild<QLineEdit*>("编辑框_文本名称")->setText("备注");
        dialog.findChild<QPushButton*>("按钮_保存文本属性")->click();
        return int(dialog.result());
    };
    trigger("菜单_画文本框");
    const QPoint c = at(view(), {100, 500}), e = at(view(), {300, 540});
    QTest::mousePress(view(), Qt::LeftButton, {}, c);
    QTest::mouseMove(view(), c + QPoint(30, 30));
    QTest::mouseMove(view(), e);
    QTest::mouseRelease(view(), Qt::LeftButton, {}, e);
    const auto note = store.readTextItem("MB001WB002");
    ASSERT_TRUE(note);
    EXPECT_EQ(QPointF(note->left, note->top), QPointF(100, 500));
    EXPECT_EQ(note->box.width, 200);
    EXPECT_EQ(note->box.height, 40);
    EXPECT_EQ(view()->selection(), text(1));
}

// Locking takes an item from the mouse and from Ctrl+A on the page, but the grid still reaches it;
// otherwise nothing could unlock it.
TEST_F(PageEditorTest, ALockedItemIsNotHitButTheGridStillEditsIt) {
    fill();
    shown();
    // P0 (200, 150) lies over nothing; the text lies under nothing.
    click(view(), {215, 165});
    trigger("菜单_锁定");
    EXPECT_FALSE(view()->selection()) << "a locked item leaves the page's selection";
    click(view(), {215, 165});
    EXPECT_FALSE(view()->selection()) << "a locked item is not hit";
    // Nothing else lies under the pointer here, so a drag has no item to move and the stored place
    // must stay.
    drag(view(), {215, 165}, QPoint(30, 30));
    EXPECT_EQ(storedPicture(1), QRectF(200, 150, 60, 40)) << "nor moved";
    key(view(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(view()->selectedItems().contains(picture(0))) << "nor selected with Ctrl+A";
    // The grid shows the lock and still chooses the item.
    auto* grid = find<QTableView>("高级表格_图片组列表");
    const QModelIndex first = grid->model()->index(0, 0);
    // The lock shows as a decoration in the row's first column. The second row is checked as well,
    // since an icon on every row would say nothing.
    EXPECT_FALSE(grid->model()->data(first, Qt::DecorationRole).isNull());
    EXPECT_TRUE(grid->model()->data(grid->model()->index(1, 0), Qt::DecorationRole).isNull());
    // Kept in the database, and taken away again.
    closeWindow();
    ASSERT_TRUE(store.open(home.dbPath()));
    shown();
    click(view(), {215, 165});
    EXPECT_FALSE(view()->selection());
    // The grid found earlier belonged to the window that was closed, so it has to be looked up
    // again before use.
    grid = find<QTableView>("高级表格_图片组列表");
    // The page refuses the locked item, so it is made current through its grid row, and the unlock
    // command acts on that.
    grid->setCurrentIndex(grid->model()->index(0, 1));
    trigger("菜单_解除锁定");
    click(view(), {215, 165});
    EXPECT_EQ(view()->selection(), picture(0));
}

// The readout must fit without being cut, and a scroll bar that comes with the zoom must not push
// the zoom buttons away from the pointer.
TEST_F(PageEditorTest, TheReadoutShowsInFullAndTheZoomButtonsStayStill) {
    fill();
    MainWindow& w = window();
    w.resize(1099, 814); // the window's own size
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* button = find<QPushButton>("按钮_缩放100");
    zoomButton("按钮_适合窗口");
    QApplication::processEvents();
    // The fitted page needs no horizontal bar and the 200% page does. Both are asserted, because
    // the comparison of the button's place means something only if a bar appeared in between.
    ASSERT_FALSE(box()->horizontalScrollBar()->isVisible());
    const QPoint fitted = button->mapTo(&w, QPoint(0, 0));
    click(view(), {215, 165});
    const QString shown = find<QLabel>("标签_项目读数")->text();
    // 0x2026 is the ellipsis character, which a shortened text would end in.
    EXPECT_FALSE(shown.contains(QChar(0x2026))) << qPrintable(shown);
    // At 96 px to the inch, 60 px are 60 x 25.4 / 96 = 15.875 mm and 40 px are 10.58 mm, shown
    // with one decimal.
    EXPECT_TRUE(shown.contains("15.9 × 10.6 mm")) << qPrintable(shown);
    EXPECT_TRUE(shown.contains("60 × 40 px")) << qPrintable(shown);
    zoomButton("按钮_缩放200");
    QApplication::processEvents();
    ASSERT_TRUE(box()->horizontalScrollBar()->isVisible());
    EXPECT_EQ(button->mapTo(&w, QPoint(0, 0)), fitted) << "the buttons stay under the pointer";
    // 200% keeps the selected item in view.
    EXPECT_FALSE(view()->visibleItemRect(picture(0), view()).isEmpty());
}

TEST_F(PageEditorTest, ShiftWheelScrollsSidewaysAndADragPastTheEdgeScrolls) {
    fill();
    shown();
    view()->setZoom(2);
    box()->horizontalScrollBar()->setValue(0);
    box()->verticalScrollBar()->setValue(0);
    QWidget* vp = box()->viewport();
    const QPoint middle(vp->width() / 2, vp->height() / 2);
    // An ordinary vertical notch of -120 with Shift held. The horizontal bar has to take it and
    // the vertical one stay at 0.
    QWheelEvent wheel(QPointF(view()->mapFrom(vp, middle)), vp->mapToGlobal(QPointF(middle)),
                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(view(), &wheel);
    EXPECT_GT(box()->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(box()->verticalScrollBar()->value(), 0);

    box()->horizontalScrollBar()->setValue(0);
    click(view(), {215, 165});
    ASSERT_EQ(view()->selection(), picture(0));
    const QPoint from = at(view(), {215, 165});
    // Past the viewport's foot: the page scrolls up under the pointer.
    const QPoint below = view()->mapFrom(vp, QPoint(from.x(), vp->height() + 20));
    QTest::mousePress(view(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view(), from + QPoint(0, 10));
    QTest::mouseMove(view(), below);
    EXPECT_GT(box()->verticalScrollBar()->value(), 0);
    // The point is mapped again because the page has scrolled since: the same place on the screen
    // is now further down in the view.
    QTest::mouseRelease(view(), Qt::LeftButton, {},
                        view()->mapFrom(vp, QPoint(from.x(), vp->height() + 20)));
    // Without scrolling, the drag would move the item by the pointer's way over the zoom of 2. It
    // has to go further, since the scrolled distance adds to it.
    EXPECT_GT(storedPicture(1).top(), 150 + (below.y() - from.y()) / 2.0)
        << "it went as far as the page scrolled";
}

// Millimetres are another way to read and type the same value; what is kept is whole pixels.
TEST_F(PageEditorTest, PanelsShowAndTakeMillimetresBesideThePixels) {
    fill();
    MainWindow& w = shown();
    click(view(), {215, 165});
    auto* left = find<QLineEdit>("编辑框_图片横位");
    auto* reading = left->findChild<QLabel*>("编辑框_图片横位_毫米");
    ASSERT_TRUE(reading);
    EXPECT_EQ(left->text(), "200");
    // 200 x 25.4 / 96 = 52.92 mm. In the other direction, 63.5 mm x 96 / 25.4 is exactly 240 px.
    EXPECT_EQ(reading->text(), "52.9 mm");
    left->selectAll();
    // Typed key by key as a user would, since setText() does not send QLineEdit's textEdited
    // signal.
    QTest::keyClicks(left, "63.5mm");
    EXPECT_EQ(left->text(), "240") << "the nearest whole pixel";
    EXPECT_EQ(reading->text(), "63.5 mm");
    EXPECT_TRUE(left->toolTip().contains("240 px")) << qPrintable(left->toolTip());
    // The page shows the panel's edit at once, and saving stores whole pixels.
    EXPECT_EQ(view()->itemPlace(picture(0)).left(), 240);
    find<QAbstractButton>("超级按钮_保存图片属性")->click();
    EXPECT_EQ(storedPicture(1).left(), 240);
    EXPECT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
    w.grab().save("/tmp/page_editor_mm.png");
}

TEST_F(PageEditorTest, SeveralItemsCopiedTogetherPasteAsOneStep) {
    fill();
    shown();
    click(view(), {215, 165});
    click(view(), {80, 80}, Qt::ControlModifier);
    key(view(), Qt::Key_C, Qt::ControlModifier);
    // Both items have to be on the clipboard already; otherwise the paste below could not tell a
    // fault in copying from one in pasting.
    const QList<ItemClip> clips = item_clipboard::pasteAll();
    ASSERT_EQ(clips.size(), 2);
    const int steps = undo()->index();
    key(view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(undo()->index(), steps + 1);
    // QUndoStack's index is that of the next command to redo, so the step just done is at index -
    // 1.
    EXPECT_EQ(undo()->text(undo()->index() - 1), "粘贴");
    // Pasted into the template they came from, both copies shift by (5, 5): the picture from (200,
    // 150) to (205, 155), the text from (60, 60) to (65, 65).
    EXPECT_EQ(storedPicture(4), QRectF(205, 155, 60, 40)) << "5 px further, a new id";
    const auto copy = store.readTextItem("MB001WB002");
    ASSERT_TRUE(copy);
    EXPECT_EQ(QPointF(copy->left, copy->top), QPointF(65, 65));
    EXPECT_EQ(view()->selectedItems(), (QList<PageItem>{picture(3), text(1)}));
}

TEST_F(PageEditorTest, ARightClickSelectsTheItemAndItsMenuActsOnIt) {
    fill();
    shown();
    const QPoint on = at(view(), {345, 275});
    // A context menu event is sent directly, at a point inside the second picture, while nothing
    // is selected yet.
    QContextMenuEvent right(QContextMenuEvent::Mouse, on, view()->mapToGlobal(on));
    QApplication::sendEvent(view(), &right);
    EXPECT_EQ(view()->selection(), picture(1));
    // The menu is still open when the event returns, so the test can find it as the active popup
    // and trigger an entry itself.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), "菜单_页面");
    menu->findChild<QAction*>("菜单_水平居中")->trigger();
    // Closed before the next event, so that the popup found then is the newly opened one.
    menu->close();
    EXPECT_EQ(storedPicture(2).left(), 430) << "one item: centred on the paper";
    // The menu key opens it on the selection without changing it.
    QContextMenuEvent keyed(QContextMenuEvent::Keyboard, QPoint(0, 0));
    QApplication::sendEvent(view(), &keyed);
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(view()->selection(), picture(1));
    menu->findChild<QAction*>("菜单_复制一份")->trigger();
    menu->close();
    EXPECT_EQ(store.pictureItems("MB001").size(), 4);
}
