#include "MainWindowFixture.h"
#include "PageDriver.h"
#include "editing/PageView.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUndoStack>

namespace {

using Kind = TemplateDocument::Kind;
using namespace page_driver;

class PageEditorTest : public MainWindowTest {
protected:
    MainWindow& shown() {
        MainWindow& w = window();
        w.resize(1100, 750);
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }
    PageView* view() { return find<PageView>("预览画面"); }
    QScrollArea* box() { return find<QScrollArea>("图片框1"); }
    QUndoStack* undo() { return window().document().undoStack(); }
    void zoomButton(const char* name) { find<QPushButton>(name)->click(); }
};

// Pixels of `image` inside `rect` that are near `colour`.
int pixelsNear(const QImage& image, const QRect& rect, const QColor& colour) {
    int n = 0;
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
    name.size = 48;
    name.color = 255; // red
    ASSERT_TRUE(store.updateTextItem(name));
    MainWindow& w = shown();
    zoomButton("按钮_适合窗口");
    click(view(), {320, 140});
    ASSERT_TRUE(view()->selection());
    zoomButton("按钮_缩放200");
    QApplication::processEvents();
    // Scrolled so the text's middle lies under the hint line and the top ruler.
    QWidget* vp = box()->viewport();
    const QPointF middle = view()->viewportFromCanvas({320, 150});
    box()->verticalScrollBar()->setValue(box()->verticalScrollBar()->value() + int(middle.y()) -
                                         view()->topInset() / 2);
    QApplication::processEvents();
    const QImage shot = w.grab().toImage();
    shot.save("/tmp/page_outside_viewport.png");
    // The page may show only below the hint line and the top ruler, inside the viewport.
    const QPoint vpTop = vp->mapTo(&w, QPoint(0, 0));
    const int pageTop = vpTop.y() + view()->topInset() + PageView::kRulerSize;
    const QRect above(0, 0, w.width(), pageTop);
    EXPECT_EQ(pixelsNear(shot, above, Qt::red), 0) << "the text shows above the page's area";
    const QRect inside(vpTop.x(), pageTop, vp->width(), vp->height() - pageTop + vpTop.y());
    EXPECT_GT(pixelsNear(shot, inside, Qt::red), 50) << "the text shows on the page";
}
