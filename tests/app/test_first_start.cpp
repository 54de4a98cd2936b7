/*
 * Drives the main window from an empty store through its first steps: the state with no template,
 * a paper change waiting to be previewed or saved, the hint over an empty list, and the sample
 * template. Each test acts through object names, as clicks, edits and triggered actions, and then
 * compares the controls with the document, the store and the preview image. Dialogs are answered
 * by the fixture's prompter, so an answer or handler must be in place before the click that opens
 * the dialog.
 */
#include "MainWindowFixture.h"
#include "app/TemplateListController.h"
#include "data/SpreadsheetReader.h"
#include "document/SampleTemplate.h"
#include "editing/PageView.h"
#include "widgets/EmptyListHint.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

// A first start on an empty database, the paper that waits for 预览, and the sample template.
namespace {

class FirstStartTest : public MainWindowTest {
protected:
    // gtest's ASSERT macros need a void function, so a missing action is only reported here and
    // null still goes back to the caller.
    QAction* action(const char* name) {
        QAction* a = window().findChild<QAction*>(QString::fromUtf8(name));
        EXPECT_TRUE(a) << name;
        return a;
    }
    // Picks an entry as the user does, through the open list.
    void choose(QComboBox* combo, const QString& text) {
        const int row = combo->findText(text);
        ASSERT_GE(row, 0) << qPrintable(text);
        // Picking in the open list is what makes a combo box emit activated(); setCurrentIndex()
        // alone would not. The list must be open first, so that its rows have places to click.
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(combo->model()->index(row, 0)).center());
        combo->hidePopup();
    }
    // Every control of 基本属性 as it shows, in a fixed order.
    QStringList basicControls() {
        return {find<QComboBox>("组合框_证书纸型")->currentText(),
                find<QLineEdit>("编辑框_打印宽度")->text(),
                find<QLineEdit>("编辑框_打印高度")->text(),
                find<QComboBox>("组合框_纸张方向")->currentText(),
                find<QLineEdit>("编辑框_参考背景")->text()};
    }
    // Pixels of the list's viewport below its lines that are not its background.
    int inkBelowLines() {
        auto* list = find<QListWidget>("列表框1");
        list->viewport()->repaint();
        const QImage image = list->viewport()->grab().toImage();
        // Measuring starts two pixels under the last line, so that its own edge does not count as
        // ink; with no lines the whole viewport is measured.
        const int top = list->count() ? list->visualItemRect(list->item(list->count() - 1))
                                                .bottom() + 2
                                      : 0;
        // The background colour is sampled near the bottom right corner, so nothing may be drawn
        // at that spot.
        const QRgb base = image.pixel(image.width() - 2, image.height() - 2);
        int ink = 0;
        for (int y = top; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixel(x, y) != base;
        return ink;
    }
};

// One empty string for each entry of basicControls(); the two must change together.
const QStringList kEmptyBasic(5, QString());

TEST_F(FirstStartTest, NoTemplateLoadedLeavesTheBasicPanelEmptyAndTheTemplateWindowAtItsPaper) {
    MainWindow& w = window();
    EXPECT_TRUE(w.currentTemplateId().isEmpty());
    EXPECT_EQ(basicControls(), kEmptyBasic);
    // Index -1 means that no entry is selected, while the count below shows that the list itself
    // is filled.
    EXPECT_EQ(find<QComboBox>("组合框_证书纸型")->currentIndex(), -1);
    EXPECT_EQ(find<QComboBox>("组合框_证书纸型")->count(), 16) << "the list is there to choose";
    EXPECT_TRUE(w.previewImage().isNull());

    // A new template's window still starts at the default paper.
    QStringList shown;
    // The handler plays the user: it notes the paper the dialog starts with, enters a name and
    // presses save. It holds a reference to the local `shown`, so it is removed once the dialog is
    // done.
    prompter.onExec = [&shown](QDialog& d) {
        shown << d.findChild<QComboBox*>("组合框_证书纸型")->currentText()
              << d.findChild<QLineEdit*>("编辑框_打印宽度")->text()
              << d.findChild<QLineEdit*>("编辑框_打印高度")->text();
        d.findChild<QLineEdit*>("编辑框_模板名称")->setText("证书");
        d.findChild<QPushButton*>("按钮_保存模板信息")->click();
        return d.result();
    };
    find<QToolButton>("超级按钮_添加模板")->click();
    prompter.onExec = nullptr;
    EXPECT_EQ(shown, (QStringList{"大20开 238*170 mm", "238", "170"}));
    ASSERT_EQ(w.currentTemplateId(), "MB001");
    EXPECT_EQ(basicControls().mid(0, 3), (QStringList{"大20开 238*170 mm", "238", "170"}));

    // Deleting the last template empties the panel again.
    prompter.confirmAnswers << true;
    find<QToolButton>("超级按钮_删除模板")->click();
    EXPECT_TRUE(w.currentTemplateId().isEmpty());
    EXPECT_EQ(basicControls(), kEmptyBasic);
}

TEST_F(FirstStartTest, PaperChosenWaitsForPreviewOrSaveWhileTextEditsShowAtOnce) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "姓名", "王小明", 100, 100);
    MainWindow& w = window();
    auto* page = find<PageView>("预览画面");
    QSignalSpy redraws(&w.document(), &TemplateDocument::pageChanged);
    const QImage before = w.previewImage();
    ASSERT_EQ(page->paperSizeMm(), QSizeF(238, 170));

    choose(find<QComboBox>("组合框_证书纸型"), "A4纵向 210*297 mm");
    EXPECT_EQ(find<QLineEdit>("编辑框_打印宽度")->text(), "210");
    find<QLineEdit>("编辑框_打印高度")->setText("280");
    find<QComboBox>("组合框_纸张方向")->setCurrentIndex(1);
    // Gives a queued redraw the chance to run, so that a count of zero means none was asked for,
    // not that one is still pending.
    QApplication::processEvents();
    EXPECT_EQ(redraws.count(), 0);
    EXPECT_EQ(page->paperSizeMm(), QSizeF(238, 170));
    EXPECT_EQ(page->page().canvasSize(), before.size());

    find<QPushButton>("按钮_预览")->click();
    EXPECT_EQ(page->paperSizeMm(), QSizeF(210, 280));
    // The size matches 96 pixels per inch: 210 / 25.4 * 96 = 793.7 gives 794, and 280 / 25.4 * 96
    // = 1058.3 gives 1058.
    EXPECT_EQ(w.previewImage().size(), QSize(794, 1058));
    EXPECT_EQ(store.readTemplate("MB001")->width, 238) << "nothing is saved by a choice";

    // After a save the page shows the saved paper.
    choose(find<QComboBox>("组合框_证书纸型"), "A5 210*148 mm");
    // The choice of A5 alone leaves the last previewed paper on the page. Both papers are 210
    // wide, so only the height, 280 against 148, tells them apart.
    EXPECT_EQ(page->paperSizeMm(), QSizeF(210, 280));
    find<QToolButton>("超级按钮_保存基本属性")->click();
    EXPECT_EQ(page->paperSizeMm(), QSizeF(210, 148));
    EXPECT_EQ(store.readTemplate("MB001")->width, 210);

    // An open text panel still draws as it is typed.
    find<QToolButton>("超级按钮_打开文本属性面板")->click();
    // Counted after the panel has opened, so that a redraw caused by opening it cannot pass for
    // one caused by typing.
    const int count = redraws.count();
    find<QLineEdit>("编辑框_文本内容")->setText("李四");
    EXPECT_GT(redraws.count(), count);
}

TEST_F(FirstStartTest, AnEmptyListSaysWhatToDoAndAFilledOneDoesNot) {
    window();
    auto* list = find<QListWidget>("列表框1");
    auto* hint = list->findChild<EmptyListHint*>();
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(),
              "还没有模板：点 ＋ 新建模板，或用 程序功能 › 导入模板… / 添加示例模板");
    EXPECT_EQ(list->count(), 0) << "drawn, not a line of the list";
    EXPECT_TRUE(hint->showing());
    // A loose bound, since the number of inked pixels depends on the font; the filled list below
    // must give exactly zero.
    EXPECT_GT(inkBelowLines(), 50);

    addTemplate("MB001", "证书");
    window().loadTemplateList();
    ASSERT_EQ(list->count(), 1);
    EXPECT_FALSE(hint->showing());
    EXPECT_EQ(inkBelowLines(), 0);
}

TEST_F(FirstStartTest, SampleTemplateIsAddedWhenAskedPreviewsFilledAndUndoesInOneStep) {
    MainWindow& w = window();
    const QString csv = home.path() + "/示例名单.csv";

    // Cancelling the sheet's dialog adds nothing.
    action("菜单_添加示例模板")->trigger();
    EXPECT_EQ(find<QListWidget>("列表框1")->count(), 0);
    EXPECT_TRUE(store.listTemplates().isEmpty());

    prompter.saveFileAnswers << csv;
    action("菜单_添加示例模板")->trigger();
    ASSERT_EQ(w.currentTemplateId(), "MB001");
    EXPECT_EQ(find<QListWidget>("列表框1")->count(), 1);
    EXPECT_EQ(find<QListWidget>("列表框1")->currentItem()->text(), "MB001*示例：荣誉证书");
    EXPECT_TRUE(prompter.messages.last().contains(csv)) << qPrintable(prompter.messages.last());
    TemplateDocument& doc = w.document();
    EXPECT_EQ(doc.count(TemplateDocument::Kind::Text), 5);
    EXPECT_EQ(doc.count(TemplateDocument::Kind::Code), 1);
    EXPECT_EQ(doc.counters().size(), 1);
    EXPECT_TRUE(std::any_of(doc.texts().begin(), doc.texts().end(),
                            [](const TextItemRow& t) { return t.box.hasBox(); }));
    EXPECT_EQ(basicControls().mid(0, 4),
              (QStringList{"A4横向 297*210 mm", "297", "210", "横向"}));

    // Without data the fields show as typed; the program's certificate is the background.
    const QImage empty = w.previewImage();
    ASSERT_EQ(empty.size(), QSize(1123, 794));
    // At 96 pixels per inch this point lies about 8 mm from the left and top edges.
    EXPECT_NE(empty.pixel(30, 30), QColor(Qt::white).rgb()) << "the drawn border";

    QString error;
    const auto table = SpreadsheetReader::readTable(csv, QString(), 1, &error);
    ASSERT_TRUE(table) << qPrintable(error);
    EXPECT_EQ(table->columns, sample_template::headings());
    EXPECT_EQ(table->rows.size(), 10);
    w.useData(*table);
    EXPECT_TRUE(doc.fieldProblemLines().isEmpty()) << qPrintable(doc.fieldProblemLines().join('\n'));
    EXPECT_NE(w.previewImage(), empty);

    // One step takes it all away.
    QUndoStack* undo = doc.undoStack();
    // The template, its items and its counter must share one undo command, or a single undo would
    // leave some of them behind.
    ASSERT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->undoText(), "添加示例模板");
    action("菜单_撤销")->trigger();
    // Lets queued updates run before the window is read.
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_TRUE(w.currentTemplateId().isEmpty());
    EXPECT_EQ(find<QListWidget>("列表框1")->count(), 0);
    EXPECT_TRUE(store.listTemplates().isEmpty());
    // The text row is checked separately, because a missing template does not prove that its items
    // are gone too.
    EXPECT_FALSE(store.readTextItem("MB001WB001"));
    EXPECT_EQ(basicControls(), kEmptyBasic);
}

} // namespace
