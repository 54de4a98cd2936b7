#include "MainWindowFixture.h"
#include "PageDriver.h"
#include "editing/PageView.h"
#include "store/PrintHistory.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QUndoStack>

// Where the sample template, the arrange commands, the print history and the background
// picture met the undo history and the preview.
namespace {

using Kind = TemplateDocument::Kind;
using namespace page_driver;

class EditorMendsTest : public MainWindowTest {
protected:
    PageView* view() { return find<PageView>("预览画面"); }
    QUndoStack* undo() { return window().document().undoStack(); }
    QAction* action(const char* name) {
        QAction* a = window().findChild<QAction*>(QString::fromUtf8(name));
        EXPECT_TRUE(a) << name;
        return a;
    }
    // 撤销 or 重做 from the 编辑 menu, and what the list does after it.
    void undoOrRedo(const char* name) {
        action(name)->trigger();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    QStringList listLines() {
        QStringList lines;
        auto* list = find<QListWidget>("列表框1");
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }
    QString currentLine() {
        QListWidgetItem* line = find<QListWidget>("列表框1")->currentItem();
        return line ? line->text() : QString();
    }
    void undoAndRedoTheSample(bool templateBefore);
};

// Undoing 添加示例模板 goes back to the template that was open, its own steps still there, and
// 重做 brings the sample back, as many times as the user goes back and forth.
void EditorMendsTest::undoAndRedoTheSample(bool templateBefore) {
    if (templateBefore) {
        addTemplate("MB001", "证书");
        addText("MB001", "MB001WB001", "姓名", "王小明", 100, 100);
    }
    MainWindow& w = shown();
    const QString first = templateBefore ? "MB001*证书" : "";
    if (templateBefore) {
        find<QLineEdit>("编辑框_打印宽度")->setText("200");
        find<QToolButton>("超级按钮_保存基本属性")->click();
        ASSERT_EQ(store.readTemplate("MB001")->width, 200);
    }
    const int stepsBefore = undo()->count();
    const QString sample = templateBefore ? "MB002" : "MB001";
    prompter.saveFileAnswers << home.path() + "/示例名单.csv";
    action("菜单_添加示例模板")->trigger();
    ASSERT_EQ(w.currentTemplateId(), sample);
    EXPECT_EQ(undo()->count(), stepsBefore + 1) << "the steps before stay below it";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        undoOrRedo("菜单_撤销");
        EXPECT_EQ(w.currentTemplateId(), templateBefore ? "MB001" : "");
        EXPECT_EQ(currentLine(), first);
        EXPECT_EQ(listLines(), templateBefore ? QStringList{first} : QStringList{});
        EXPECT_FALSE(store.readTemplate(sample));
        ASSERT_TRUE(action("菜单_重做")->isEnabled()) << "the sample can be added again";
        EXPECT_EQ(undo()->redoText(), "添加示例模板");
        EXPECT_EQ(action("菜单_撤销")->isEnabled(), templateBefore);
        if (round == 0 && templateBefore) {
            QMenu* edit = w.findChild<QMenu*>("菜单_编辑");
            edit->popup(w.mapToGlobal(QPoint(40, 30)));
            QApplication::processEvents();
            edit->grab().save("/tmp/editor_mends_sample_undone_menu.png");
            edit->hide();
            w.grab().save("/tmp/editor_mends_sample_undone.png");
        }

        undoOrRedo("菜单_重做");
        ASSERT_EQ(w.currentTemplateId(), sample);
        EXPECT_EQ(currentLine(), sample + "*示例：荣誉证书");
        EXPECT_EQ(w.document().count(Kind::Text), 5);
        EXPECT_EQ(w.document().count(Kind::Code), 1);
        ASSERT_TRUE(store.readTemplate(sample));
        EXPECT_EQ(store.readTemplate(sample)->name, "示例：荣誉证书");
        EXPECT_EQ(undo()->undoText(), "添加示例模板");
        EXPECT_FALSE(action("菜单_重做")->isEnabled());
    }
    if (templateBefore) {
        w.grab().save("/tmp/editor_mends_sample_redone.png");
        // Below the sample, the template's own step is still undone on that template.
        undoOrRedo("菜单_撤销");
        undoOrRedo("菜单_撤销");
        EXPECT_EQ(w.currentTemplateId(), "MB001");
        EXPECT_EQ(store.readTemplate("MB001")->width, 238);
    }
    EXPECT_TRUE(prompter.messages.filter("失败").isEmpty())
        << qPrintable(prompter.messages.join('\n'));
}

TEST_F(EditorMendsTest, TheSampleIsUndoneAndRedoneOnAnEmptyDatabase) {
    undoAndRedoTheSample(false);
}

TEST_F(EditorMendsTest, TheSampleIsUndoneBackToTheTemplateOpenBeforeAndRedone) {
    undoAndRedoTheSample(true);
}

// Each arrange command is one undo step named by its own caption, from the 排列 menu and from
// the page's right-click menu.
TEST_F(EditorMendsTest, ArrangeStepsAreNamedByTheirCommands) {
    addTemplate("MB001", "证书");
    // Placed so that every command below moves one of them at least.
    const QList<QRectF> before = {QRectF(100, 150, 60, 40), QRectF(330, 260, 40, 40),
                                  QRectF(200, 400, 80, 30)};
    addPicture("MB001", "MB001TP001", solid(Qt::black), before[0]);
    addPicture("MB001", "MB001TP002", solid(Qt::red), before[1]);
    addPicture("MB001", "MB001TP003", solid(Qt::blue), before[2]);
    MainWindow& w = shown();
    click(view(), {115, 165});
    click(view(), {345, 275}, Qt::ControlModifier);
    click(view(), {220, 410}, Qt::ControlModifier);
    ASSERT_EQ(view()->selectedItems().size(), 3);
    const auto stored = [&] {
        QList<QRectF> places;
        for (int n = 1; n <= 3; ++n) {
            const auto p = store.readPictureItem(QString("MB001TP00%1").arg(n));
            places << QRectF(p->left, p->top, p->width, p->height);
        }
        return places;
    };
    const struct {
        const char* action;
        const char* step;
    } commands[] = {
        {"菜单_左对齐", "左对齐"},         {"菜单_水平居中", "水平居中"},
        {"菜单_右对齐", "右对齐"},         {"菜单_顶端对齐", "顶端对齐"},
        {"菜单_垂直居中", "垂直居中"},     {"菜单_底端对齐", "底端对齐"},
        {"菜单_水平分布", "水平等距分布"}, {"菜单_垂直分布", "垂直等距分布"},
        {"菜单_等宽", "等宽"},             {"菜单_等高", "等高"},
    };
    QMenu* arrange = w.findChild<QMenu*>("菜单_排列");
    ASSERT_TRUE(arrange);
    for (const auto& c : commands) {
        SCOPED_TRACE(c.action);
        // Undo leaves the item it put back selected: all three again.
        key(view(), Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(view()->selectedItems().size(), 3);
        const int steps = undo()->index();
        arrange->findChild<QAction*>(QString::fromUtf8(c.action))->trigger();
        ASSERT_EQ(undo()->index(), steps + 1);
        EXPECT_NE(stored(), before) << "the command moved something";
        EXPECT_EQ(undo()->undoText(), QString::fromUtf8(c.step));
        undoOrRedo("菜单_撤销");
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(undo()->redoText(), QString::fromUtf8(c.step));
    }
    // The right-click menu's 对齐 holds the same commands, named the same.
    key(view(), Qt::Key_A, Qt::ControlModifier);
    std::unique_ptr<QMenu> menu(view()->contextMenu(view()));
    menu->findChild<QAction*>("菜单_右对齐")->trigger();
    EXPECT_EQ(undo()->undoText(), "右对齐");
    EXPECT_EQ(stored()[1].right(), 370);
    // A drag is still a 移动.
    drag(view(), {345, 275}, QPoint(0, 30));
    EXPECT_EQ(undo()->undoText(), "移动");
    view()->grab().save("/tmp/editor_mends_aligned.png");
}

// 打印记录 shows in 格位 the cells each sheet of a laid-out print used, and on hover the cell
// each record went into; a print without a layout shows "—".
TEST_F(EditorMendsTest, PrintHistoryShowsTheCellsOfALaidOutPrint) {
    addTemplate("MB001", "名片");
    PrintRecord base;
    base.time = QDateTime(QDate(2027, 1, 2), QTime(9, 0));
    base.source = "批量打印";
    base.templateId = "MB001";
    base.templateName = "名片";
    base.dataFile = home.path() + "/names.csv";
    base.output = "PDF文件";
    base.target = home.path() + "/cards.pdf";
    const struct {
        const char* name;
        QString rows;
        int copies;
        int perSheet;
        QString cells;
        int pages;
        QString shown;
        QStringList hover; // lines the tool tip holds, in order
    } prints[] = {
        {"over two sheets", "1-5", 1, 10, "9-13", 2, "第 1 张 9-10；第 2 张 1-3",
         {"每张 10 格", "第 1 条：第 1 张第 9 格", "第 2 条：第 1 张第 10 格",
          "第 3 条：第 2 张第 1 格", "第 5 条：第 2 张第 3 格"}},
        {"copies take the following cells", "3,7", 2, 8, "1-4", 1, "第 1 张 1-4",
         {"第 3 条：第 1 张第 1 格", "第 3 条：第 1 张第 2 格", "第 7 条：第 1 张第 3 格",
          "第 7 条：第 1 张第 4 格"}},
        {"a reprint into the cells they had", "4,6", 1, 10, "14,16", 1, "第 2 张 4,6",
         {"第 4 条：第 2 张第 4 格", "第 6 条：第 2 张第 6 格"}},
        {"no layout", "1-3", 1, 0, "", 3, "—", {}},
    };
    for (const auto& p : prints) {
        PrintRecord r = base;
        r.rows = p.rows;
        r.copies = p.copies;
        r.collate = false;
        r.cellsPerSheet = p.perSheet;
        r.cells = p.cells;
        r.pages = p.pages;
        QString error;
        ASSERT_TRUE(PrintHistory::append(store, r, &error)) << qPrintable(error);
    }
    MainWindow& w = shown();
    QList<std::pair<QString, QString>> cells; // text and tool tip, newest first
    int resultColumn = -1;
    prompter.onExec = [&](QDialog& d) {
        if (d.objectName() != "打印记录")
            return d.result();
        auto* grid = d.findChild<QTableWidget*>("高级表格_打印记录");
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QString heading = grid->horizontalHeaderItem(c)->text();
            if (heading == "结果")
                resultColumn = c;
            if (heading != "格位")
                continue;
            for (int r = 0; r < grid->rowCount(); ++r)
                cells.append({grid->item(r, c)->text(), grid->item(r, c)->toolTip()});
        }
        d.resize(1300, 300);
        d.show();
        QApplication::processEvents();
        d.grab().save("/tmp/editor_mends_history.png");
        return d.result();
    };
    w.findChild<QAction*>("菜单_打印记录")->trigger();
    prompter.onExec = nullptr;
    EXPECT_EQ(resultColumn, 8) << "the columns before stay where they were";
    ASSERT_EQ(cells.size(), std::size(prints));
    for (size_t i = 0; i < std::size(prints); ++i) {
        const auto& p = prints[i];
        SCOPED_TRACE(p.name);
        const auto& [text, tip] = cells[cells.size() - 1 - i];
        EXPECT_EQ(text, p.shown);
        qsizetype from = 0;
        for (const QString& line : p.hover) {
            const qsizetype at = tip.indexOf(line, from);
            EXPECT_GE(at, from) << qPrintable(line) << " in " << qPrintable(tip);
            from = std::max(from, at);
        }
    }
}

// A background picture chosen in 基本属性 waits for 预览 or 保存 as the paper chosen there does,
// so the page never shows one unsaved edit of the panel without the other.
TEST_F(EditorMendsTest, ChosenBackgroundWaitsForPreviewAsThePaperDoes) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "姓名", "王小明", 100, 100);
    QImage picture = solid(QColor(255, 180, 180), 476, 340);
    const QString file = home.path() + "/pink.png";
    ASSERT_TRUE(picture.save(file));
    MainWindow& w = shown();
    QSignalSpy redraws(&w.document(), &TemplateDocument::pageChanged);
    const auto shownAt = [&](QPointF canvas) {
        QApplication::processEvents();
        return view()->grab().toImage().pixelColor(at(view(), canvas));
    };
    const QPointF middle(600, 400);
    const QColor paper = shownAt(middle);
    ASSERT_EQ(view()->paperSizeMm(), QSizeF(238, 170));

    find<QLineEdit>("编辑框_打印宽度")->setText("200");
    prompter.openFileAnswers << file;
    find<QToolButton>("超级按钮_加入背景图")->click();
    EXPECT_TRUE(prompter.executed.isEmpty()) << "a plain picture needs no 校正";
    EXPECT_EQ(find<QLineEdit>("编辑框_参考背景")->text(), file);
    EXPECT_EQ(redraws.count(), 0);
    EXPECT_EQ(view()->paperSizeMm(), QSizeF(238, 170)) << "the unsaved paper does not show";
    EXPECT_EQ(shownAt(middle), paper) << "nor the unsaved picture";
    EXPECT_TRUE(store.readTemplate("MB001")->background.isEmpty());
    view()->grab().save("/tmp/editor_mends_background_chosen.png");

    // 预览 shows both, as they will print.
    find<QPushButton>("按钮_预览")->click();
    EXPECT_EQ(view()->paperSizeMm(), QSizeF(200, 170));
    EXPECT_EQ(shownAt(middle), QColor(255, 180, 180));
    view()->grab().save("/tmp/editor_mends_background_previewed.png");
    EXPECT_TRUE(store.readTemplate("MB001")->background.isEmpty()) << "nothing saved yet";

    // 保存 writes both, and the page shows what was saved.
    find<QLineEdit>("编辑框_打印宽度")->setText("238");
    find<QToolButton>("超级按钮_保存基本属性")->click();
    EXPECT_EQ(view()->paperSizeMm(), QSizeF(238, 170));
    EXPECT_EQ(shownAt(middle), QColor(255, 180, 180));
    EXPECT_FALSE(store.readTemplate("MB001")->background.isEmpty());
    EXPECT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
}

} // namespace
