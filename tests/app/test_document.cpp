/*
 * Drives the main window through its named widgets and checks what reaches the template store, the
 * grid, the preview and the PDF. Tests seed the store first and then ask for window(). Answers to
 * questions and file choosers are queued in the prompter before the click that needs them, and its
 * onExec hook plays the user inside a modal dialog. For undo, dump() turns the store into text
 * lines, so a state before an action can be compared whole with the state after undo or redo. The
 * unsaved-edit test runs once for every pairing of a way to leave the panel with an answer to the
 * save question.
 */
#include "MainWindowFixture.h"
#include "PageDriver.h"
#include "document/TemplateDocument.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QUndoStack>
#include <functional>

namespace {

using SaveAnswer = Prompter::SaveAnswer;

// Every stored value of the three tables, IDs and picture bytes included, in a fixed order.
QStringList dump(TemplateStore& store) {
    // One line per row, fields joined with '|'. A template's line is followed by its texts,
    // pictures, codes and counters, so a row that comes back at another place in a list counts as
    // a difference too.
    QStringList out;
    for (const TemplateRow& listed : store.listTemplates()) {
        // The listing supplies just the ids and their order; the values compared come from
        // readTemplate().
        const auto t = store.readTemplate(listed.id);
        // The background goes in as a SHA-1 digest, which keeps binary data out of the joined line
        // while a changed image still changes the text.
        out << QStringList{t->id, t->name, t->paperType, QString::number(t->width),
                           QString::number(t->height), t->orientation,
                           QCryptographicHash::hash(t->background, QCryptographicHash::Sha1)
                               .toHex()}
                   .join('|');
        // The row number is part of the line, so an undo that inserted the same text under a fresh
        // number would not compare equal.
        for (const TextItemRow& r : store.textItems(t->id))
            out << QStringList{QString::number(r.rowId), r.templateId, r.id, r.name, r.content,
                               r.font, QString::number(r.size), QString::number(r.color),
                               QString::number(r.bold), QString::number(r.italic),
                               QString::number(r.strikeOut), QString::number(r.underline),
                               QString::number(r.angle), QString::number(r.left),
                               QString::number(r.top), QString::number(r.visible),
                               // its row of 文本排版表
                               QString::number(r.box.width), QString::number(r.box.height),
                               QString::number(r.box.hAlign), QString::number(r.box.vAlign),
                               QString::number(r.box.mode), QString::number(r.box.minSize),
                               QString::number(r.box.letterSpacing),
                               QString::number(r.box.lineSpacing),
                               QString::number(r.box.vertical)}
                       .join('|');
        // Path and content digest are both listed: a picture whose bytes changed under an
        // unchanged path still shows up.
        for (const PictureItemRow& p : store.pictureItems(t->id))
            out << QStringList{QString::number(p.rowId), p.templateId, p.id, p.name, p.path,
                               QCryptographicHash::hash(p.content, QCryptographicHash::Sha1)
                                   .toHex(),
                               QString::number(p.width), QString::number(p.height),
                               QString::number(p.left), QString::number(p.top),
                               QString::number(p.visible)}
                       .join('|');
        for (const CodeItemRow& c : store.codeItems(t->id))
            out << QStringList{QString::number(c.rowId), c.templateId, c.id, c.name, c.symbology,
                               c.content, c.errorLevel, QString::number(c.left),
                               QString::number(c.top), QString::number(c.width),
                               QString::number(c.height), QString::number(c.angle),
                               QString::number(c.color), QString::number(c.showText),
                               QString::number(c.visible)}
                       .join('|');
        // Counters are looked up by key, and the keys are sorted first so that the lines do not
        // depend on the iteration order of the container.
        const auto counters = store.counters(t->id);
        QStringList keys = counters.keys();
        keys.sort();
        for (const QString& k : keys) {
            const CounterRow& c = counters[k];
            out << QStringList{c.itemId, c.prefix, QString::number(c.start),
                               QString::number(c.step), QString::number(c.digits), c.suffix}
                       .join('|');
        }
    }
    return out;
}

// Makes find, prompter and window public because the lambdas in the case tables reach them through
// a DocumentTest reference, where protected access would be refused.
class DocumentTest : public MainWindowTest {
public:
    // The cases below act as the user through these.
    using MainWindowTest::find;
    using MainWindowTest::prompter;
    using MainWindowTest::window;

protected:
    // Writes template MB001 straight into the store, so it belongs before the first use of
    // window(). Tests rely on its numbers: 姓名 sits at 100,100, which is where the page click aims
    // and the left value a discarded edit must keep. ASSERT_TRUE needs a void function, and its
    // failure leaves fill() alone, not the calling test.
    void fill() {
        addTemplate("MB001", "证书");
        addText("MB001", "MB001WB001", "姓名", "王小明", 100, 100);
        addText("MB001", "MB001WB002", "日期", "二月", 100, 300);
        // A boxed item: deleting it and undoing must bring its box back too.
        TextItemRow date = *store.readTextItem("MB001WB002");
        date.box.width = 240;
        date.box.hAlign = TextBox::Center;
        date.box.mode = TextBox::ShrinkToFit;
        ASSERT_TRUE(store.updateTextItem(date));
        addPicture("MB001", "MB001TP001", solid(Qt::black), QRectF(500, 50, 60, 60));
    }
    // Looks an action up by object name; the literal is UTF-8, hence fromUtf8. ASSERT cannot be
    // used in a function that returns a value, so a missing name is reported here and null is
    // returned.
    QAction* action(const char* name) {
        QAction* a = window().findChild<QAction*>(QString::fromUtf8(name));
        EXPECT_TRUE(a) << name;
        return a;
    }
};

// Each control and gesture that changes the template reaches the document as one undo step
// that puts the stored rows back. The page's drags, resizes, copies and pastes are left to
// the document's own undo table, which compares whole rows, and to the page tests, which
// drive those gestures and undo them.
TEST_F(DocumentTest, UndoAndRedoOfEachActionPutTheRowsBackExactly) {
    fill();
    // The code item gets a counter so that deleting the code has something beside its own row to
    // bring back.
    addCode("MB001", "MB001TM001", "验证码", "QR", "https://example.cn/1", QRectF(300, 300, 90, 90));
    addCounter({"MB001TM001", "V", 1, 1, 3, ""});
    const QString seal = home.path() + "/seal.png";
    // Red and 80 by 40, unlike the black picture from fill(), so choosing this file changes the
    // stored bytes and their digest.
    ASSERT_TRUE(solid(Qt::red, 80, 40).save(seal));
    // One user action. It must change the stored rows and add exactly one undo step, because the
    // loop below undoes once and expects the earlier rows.
    struct Case {
        const char* name;
        std::function<void(DocumentTest&)> act;
    };
    // The cases run in this order on one window and one prompter. Each should use up the answers
    // it queues and clear its onExec, or a later case would meet them.
    const QList<Case> cases = {
        {"text panel save",
         [](DocumentTest& t) {
             // Two fields change under one save, so a single undo has to restore both the left
             // value and the name.
             t.find<QLineEdit>("编辑框_横位")->setText("333");
             t.find<QLineEdit>("编辑框_文本名称")->setText("新名");
             t.find<QToolButton>("超级按钮_保存文本属性")->click();
         }},
        {"text box from the panel",
         [](DocumentTest& t) {
             // The hook must be in place before the click, since the click opens the dialog and
             // returns when the dialog is done. Its return value stands for the result of exec().
             t.prompter.onExec = [](QDialog& d) {
                 d.findChild<QLineEdit*>("编辑框_框宽")->setText("300");
                 // The enum value is used as the combo index, so the entries must stay in the
                 // order of the TextBox modes.
                 d.findChild<QComboBox*>("组合框_排版方式")->setCurrentIndex(TextBox::ShrinkToFit);
                 d.findChild<QPushButton*>("按钮_确定")->click();
                 return d.result();
             };
             t.find<QPushButton>("按钮_文本框")->click();
             t.prompter.onExec = nullptr;
             // Confirming the dialog and saving the panel must together amount to one step; with
             // two, the single undo would stop halfway.
             t.find<QToolButton>("超级按钮_保存文本属性")->click();
         }},
        {"picture panel save with a new file",
         [seal](DocumentTest& t) {
             // The chooser takes its answer from this queue, so the path has to be there before
             // the button is clicked.
             t.prompter.openFileAnswers << seal;
             t.find<QToolButton>("超级按钮_选择图片文件")->click();
             t.find<QLineEdit>("编辑框_图片宽度")->setText("90");
             t.find<QToolButton>("超级按钮_保存图片属性")->click();
         }},
        {"text delete",
         [](DocumentTest& t) {
             t.prompter.confirmAnswers << true;
             t.find<QToolButton>("超级按钮_删除文本")->click();
         }},
        {"picture delete",
         [](DocumentTest& t) {
             t.prompter.confirmAnswers << true;
             t.find<QToolButton>("超级按钮_删除图片")->click();
         }},
        {"text add",
         [](DocumentTest& t) {
             t.prompter.onExec = [](QDialog& d) {
                 d.findChild<QLineEdit*>("编辑框_文本名称")->setText("备注");
                 d.findChild<QPushButton*>("按钮_保存文本属性")->click();
                 return d.result();
             };
             t.find<QToolButton>("超级按钮_添加文本")->click();
             t.prompter.onExec = nullptr;
         }},
        {"picture add",
         [seal](DocumentTest& t) {
             t.prompter.openFileAnswers << seal;
             // The file button inside the dialog takes the path queued above, so one answer serves
             // the whole add.
             t.prompter.onExec = [](QDialog& d) {
                 d.findChild<QLineEdit*>("编辑框_图片名称")->setText("章");
                 d.findChild<QToolButton*>("超级按钮_选择图片文件")->click();
                 d.findChild<QPushButton*>("按钮_保存图片属性")->click();
                 return d.result();
             };
             t.find<QToolButton>("超级按钮_添加图片")->click();
             t.prompter.onExec = nullptr;
         }},
        {"code panel save",
         [](DocumentTest& t) {
             t.find<QLineEdit>("编辑框_条码横位")->setText("123");
             auto* symbology = t.find<QComboBox>("组合框_码制");
             // Picks the entry by its data rather than by position or visible text. The seeded
             // code is QR, so DataMatrix is a real change.
             symbology->setCurrentIndex(symbology->findData("DataMatrix"));
             t.find<QToolButton>("超级按钮_保存条码属性")->click();
         }},
        {"code delete, its counter with it",
         [](DocumentTest& t) {
             t.prompter.confirmAnswers << true;
             t.find<QToolButton>("超级按钮_删除条码")->click();
         }},
        {"code add",
         [](DocumentTest& t) {
             t.prompter.onExec = [](QDialog& d) {
                 d.findChild<QLineEdit*>("编辑框_条码名称")->setText("商品码");
                 d.findChild<QPushButton*>("按钮_保存条码属性")->click();
                 return d.result();
             };
             t.find<QToolButton>("超级按钮_添加条码")->click();
             t.prompter.onExec = nullptr;
         }},
        {"text counter set",
         [](DocumentTest& t) {
             // None of the seeded texts has a counter, so undo must remove the new counter row
             // rather than restore older values.
             t.prompter.onExec = [](QDialog& d) {
                 d.findChild<QCheckBox*>("选择框_使用计数器")->setChecked(true);
                 d.findChild<QLineEdit*>("编辑框_计数起始")->setText("150");
                 d.findChild<QPushButton*>("按钮_保存计数器")->click();
                 return d.result();
             };
             t.find<QPushButton>("按钮_文本计数器")->click();
             t.prompter.onExec = nullptr;
         }},
        {"nudges on the page",
         [](DocumentTest& t) {
             auto* page = t.find<PageView>("预览画面");
             // The click aims at the text seeded at 100,100, and the key presses then move it. Two
             // presses are still expected to be one step: a single undo must return to the rows
             // from before both.
             page_driver::click(page, {110, 110});
             page_driver::key(page, Qt::Key_Right);
             page_driver::key(page, Qt::Key_Down, Qt::ShiftModifier);
         }},
        {"basic properties with a new background",
         [seal](DocumentTest& t) {
             t.prompter.openFileAnswers << seal;
             t.find<QToolButton>("超级按钮_加入背景图")->click();
             t.find<QLineEdit>("编辑框_打印宽度")->setText("200");
             t.find<QToolButton>("超级按钮_保存基本属性")->click();
         }},
    };
    // Opened before the first dump, so anything that opening does to the store is not counted as a
    // change made by the first case.
    window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = dump(store);
        c.act(*this);
        const QStringList after = dump(store);
        // Without a change the undo comparisons would pass while proving nothing, so the test
        // stops here.
        ASSERT_NE(after, before) << "the action changed nothing";
        ASSERT_TRUE(action("菜单_撤销")->isEnabled());
        action("菜单_撤销")->trigger();
        EXPECT_EQ(dump(store), before);
        ASSERT_TRUE(action("菜单_重做")->isEnabled());
        action("菜单_重做")->trigger();
        EXPECT_EQ(dump(store), after);
        // This second undo shows that a redone step can be taken back again, and it returns the
        // store to the seeded rows for the next case.
        action("菜单_撤销")->trigger();
        EXPECT_EQ(dump(store), before);
        // The message list is not cleared between cases, so one unexpected message also fails the
        // cases after it.
        EXPECT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
    }
}

TEST_F(DocumentTest, AnUndoneDeleteComesBackWithItsIdsAndTheHistoryBelongsToTheTemplate) {
    fill();
    addTemplate("MB002", "另一个");
    MainWindow& w = window();
    EXPECT_FALSE(action("菜单_撤销")->isEnabled()) << "nothing to undo at start";
    // Kept from before the delete, to compare the row number once the item is back.
    const auto stored = store.readTextItem("MB001WB001");
    prompter.confirmAnswers << true;
    find<QToolButton>("超级按钮_删除文本")->click();
    EXPECT_FALSE(store.readTextItem("MB001WB001"));
    action("菜单_撤销")->trigger();
    const auto back = store.readTextItem("MB001WB001");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rowId, stored->rowId);
    // Undo also selects the restored item again, and the grid shows its content in column 2.
    EXPECT_EQ(w.currentTextId(), "MB001WB001");
    EXPECT_EQ(cellText(find<QTableView>("高级表格_文字组列表"), 0, 2), "王小明");
    // The rectangle spans x 90 to 290 and y 90 to 170, around the text at 100,100 and clear of the
    // other text at y 300.
    EXPECT_FALSE(inkBox(w.previewImage(), QRect(90, 90, 200, 80)).isEmpty()) << "drawn again";

    // Another template, then back: the history is gone with the template it belonged to.
    action("菜单_重做")->trigger();
    // The redo has deleted the text again and undo is available, so the disabled state checked
    // next must come from the switch of template.
    ASSERT_TRUE(action("菜单_撤销")->isEnabled());
    find<QListWidget>("列表框1")->setCurrentRow(1);
    EXPECT_FALSE(action("菜单_撤销")->isEnabled());
    find<QListWidget>("列表框1")->setCurrentRow(0);
    EXPECT_FALSE(action("菜单_撤销")->isEnabled());
    EXPECT_EQ(action("菜单_撤销")->shortcut(), QKeySequence::fromString("Ctrl+Z"));
    EXPECT_TRUE(action("菜单_重做")->shortcuts().contains(QKeySequence::fromString("Ctrl+Y")));
    EXPECT_TRUE(
        action("菜单_重做")->shortcuts().contains(QKeySequence::fromString("Ctrl+Shift+Z")));
}

// One way to walk off from an edited text panel. leave performs the gesture, and left reports
// whether it went through, which a Cancel must prevent.
struct Way {
    const char* name;
    std::function<void(DocumentTest&)> leave;
    std::function<bool(DocumentTest&)> left; // whether the item was left
};

// LeaveTest picks entries by index, so a new entry also needs the range in
// INSTANTIATE_TEST_SUITE_P raised.
const Way kWays[] = {
    {"another row",
     [](DocumentTest& t) { setCurrentRow(t.find<QTableView>("高级表格_文字组列表"), 1); },
     [](DocumentTest& t) { return t.window().currentTextId() == "MB001WB002"; }},
    {"another template", [](DocumentTest& t) { t.find<QListWidget>("列表框1")->setCurrentRow(1); },
     [](DocumentTest& t) { return t.window().currentTemplateId() == "MB002"; }},
    {"closing the panel",
     [](DocumentTest& t) { t.find<QToolButton>("超级按钮_关闭文本属性面板")->click(); },
     [](DocumentTest& t) { return t.find<QWidget>("外形框_文本属性编辑")->isHidden(); }},
    {"closing the program", [](DocumentTest& t) { t.window().close(); },
     [](DocumentTest& t) { return !t.window().isVisible(); }},
};

// The parameter pairs an index into kWays with the answer given to the save question.
class LeaveTest : public DocumentTest,
                  public ::testing::WithParamInterface<std::tuple<int, SaveAnswer>> {};

TEST_P(LeaveTest, AnEditedPanelAsksAndTheAnswerDoesWhatItSays) {
    const auto [wayIndex, answer] = GetParam();
    const Way& way = kWays[wayIndex];
    SCOPED_TRACE(way.name);
    fill();
    addTemplate("MB002", "另一个");
    MainWindow& w = window();
    // Closing the program is judged by isVisible(). A window never shown would count as left even
    // after Cancel.
    w.show();
    find<QToolButton>("超级按钮_打开文本属性面板")->click();
    // Changes the left value from 100 to 444 in the panel without saving, which makes the edit
    // pending.
    find<QLineEdit>("编辑框_横位")->setText("444");
    prompter.saveAnswers << answer;
    way.leave(*this);
    // Exactly one question is expected, and it names the item being edited, not the one the user
    // is moving to.
    ASSERT_EQ(prompter.questions, QStringList{"是否保存对“姓名”的修改？"});
    const double stored = store.readTextItem("MB001WB001")->left;
    switch (answer) {
    case SaveAnswer::Save:
        EXPECT_TRUE(way.left(*this));
        EXPECT_EQ(stored, 444);
        break;
    case SaveAnswer::Discard:
        EXPECT_TRUE(way.left(*this));
        EXPECT_EQ(stored, 100);
        break;
    case SaveAnswer::Cancel:
        EXPECT_FALSE(way.left(*this));
        EXPECT_EQ(stored, 100);
        EXPECT_EQ(w.currentTextId(), "MB001WB001");
        EXPECT_EQ(find<QLineEdit>("编辑框_横位")->text(), "444") << "the edit is kept";
        EXPECT_FALSE(inkBox(w.previewImage(), QRect(434, 90, 150, 80)).isEmpty());
        break;
    }
    // Once saved or dropped, leaving again asks nothing.
    prompter.questions.clear();
    // After Cancel the edit is still pending and closing asks once more; this answer lets the
    // window close. After Save or Discard the question count must stay at 0.
    prompter.saveAnswers << SaveAnswer::Discard;
    w.close();
    EXPECT_EQ(prompter.questions.size(), answer == SaveAnswer::Cancel ? 1 : 0);
}

// Range excludes its end, so the indexes are 0 to 3; with three answers that makes 12 tests.
INSTANTIATE_TEST_SUITE_P(EveryWayAndAnswer, LeaveTest,
                         ::testing::Combine(::testing::Range(0, 4),
                                            ::testing::Values(SaveAnswer::Save,
                                                              SaveAnswer::Discard,
                                                              SaveAnswer::Cancel)));

TEST_F(DocumentTest, HandLinksSurviveSwitchingTemplatesWhileTheDataIsLoaded) {
    fill();
    addTemplate("MB002", "另一个");
    addText("MB002", "MB002WB001", "x", "y");
    MainWindow& w = window();
    DataTable table;
    table.columns = {"姓名", "成绩"};
    table.rows = {{"李雷", "90"}};
    // Loading the data links a text to the column of the same name, so 姓名 starts out linked and
    // 日期, with no such column, does not.
    w.useData(table);
    auto* grid = find<QTableView>("高级表格_文字组列表");
    ASSERT_TRUE(linkCombo(grid, 1));
    // In the grid, column 2 holds the content shown and column 3 the link. Linked to 成绩, row 1
    // shows 90 from the data row; row 0, once unlinked, falls back to its stored 王小明.
    linkCombo(grid, 1)->setCurrentText("成绩");
    linkCombo(grid, 0)->setCurrentText(""); // a link by name taken away by hand
    EXPECT_EQ(cellText(grid, 1, 2), "90");
    EXPECT_EQ(cellText(grid, 0, 2), "王小明");

    // The grid now lists the items of MB002. Its text x matches no column, so a link seen here
    // would have leaked over from MB001.
    find<QListWidget>("列表框1")->setCurrentRow(1);
    EXPECT_EQ(cellText(grid, 0, 3), "");
    find<QListWidget>("列表框1")->setCurrentRow(0);
    EXPECT_EQ(cellText(grid, 1, 3), "成绩");
    EXPECT_EQ(linkCombo(grid, 1)->currentText(), "成绩");
    EXPECT_EQ(cellText(grid, 1, 2), "90");
    // Matching by name afresh on the way back would link 姓名 again; the empty cell shows that the
    // removal by hand was remembered.
    EXPECT_EQ(cellText(grid, 0, 3), "") << "unlinked stays unlinked";
}

// Links are not among the values in dump(), so this test reads them from the grid and the panel.
TEST_F(DocumentTest, ALinkChangeIsAnUndoStepOfItsOwn) {
    fill();
    MainWindow& w = window();
    DataTable table;
    table.columns = {"姓名"};
    table.rows = {{"李雷"}};
    w.useData(table);
    auto* grid = find<QTableView>("高级表格_文字组列表");
    linkCombo(grid, 0)->setCurrentText("");
    EXPECT_EQ(cellText(grid, 0, 2), "王小明");
    // Undo must restore the link in the model and in the combo, and the data value 李雷 must
    // reappear in both the grid and the content field.
    action("菜单_撤销")->trigger();
    EXPECT_EQ(cellText(grid, 0, 3), "姓名");
    EXPECT_EQ(linkCombo(grid, 0)->currentText(), "姓名");
    EXPECT_EQ(cellText(grid, 0, 2), "李雷");
    EXPECT_EQ(find<QLineEdit>("编辑框_文本内容")->text(), "李雷");
    action("菜单_重做")->trigger();
    EXPECT_EQ(cellText(grid, 0, 2), "王小明");
}

TEST_F(DocumentTest, TheWindowAndTheCommandLinePrintTheSamePages) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "name", "x", 100, 100);
    addText("MB001", "MB001WB002", "note", "fixed", 100, 300);
    // The three texts cover three sources: name is linked by its column name, note stays fixed,
    // and other is linked by hand to score.
    addText("MB001", "MB001WB003", "other", "o", 400, 300);
    const QString csv = home.path() + "/list.csv";
    testing_helpers::writeFile(csv, "name,score\nAlice,90\nBob,85\nCarol,77\n");
    MainWindow& w = window();
    prompter.openFileAnswers << csv;
    prompter.onExec = [](QDialog& d) {
        d.findChild<QPushButton*>("按钮_选择文件")->click();
        d.findChild<QPushButton*>("按钮_导入")->click();
        return d.result();
    };
    find<QPushButton>("按钮_导入EXCLE")->click();
    ASSERT_TRUE(w.dataImported());
    linkCombo(find<QTableView>("高级表格_文字组列表"), 2)->setCurrentText("score");
    // Set before the click, as printing takes its output path from the prompter.
    prompter.pdfPath = home.path() + "/window.pdf";
    find<QPushButton>("按钮_批量打印")->click();
    // Closed before the second process starts on the same home directory, so the two do not have
    // it open together.
    closeWindow();

    const QString cli = home.path() + "/cli.pdf";
    QProcess p;
    // The --link argument repeats the choice made by hand in row 2 of the grid. The name column
    // needs none, because it matches by name here as well.
    p.start(PRINTDESK_EXE, {"--home", home.path(), "print", "MB001", "--pdf", cli, "--data", csv,
                            "--link", "MB001WB003=score"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    // One page per data row: Alice, Bob and Carol make three. Stopping on any other count also
    // guards the page index used below.
    ASSERT_EQ(pdfPages(prompter.pdfPath), 3);
    ASSERT_EQ(pdfPages(cli), 3);
    const QString windowText = run("pdftotext", {"-layout", prompter.pdfPath, "-"});
    EXPECT_EQ(windowText, run("pdftotext", {"-layout", cli, "-"}));
    // pdftotext ends a page with a form feed, so index 1 is the second page, the one for Bob with
    // 85.
    EXPECT_TRUE(windowText.split('\f')[1].contains("Bob"));
    EXPECT_TRUE(windowText.split('\f')[1].contains("85"));
    // Same drawing, not only the same words.
    const QString a = home.path() + "/a", b = home.path() + "/b";
    run("pdftoppm", {"-r", "50", "-png", prompter.pdfPath, a});
    run("pdftoppm", {"-r", "50", "-png", cli, b});
    // pdftoppm appends the page number to the prefix, as in a-1.png. It pads the number to the
    // width of the page count, so ten or more pages would need a different file name here.
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(QImage(QString("%1-%2.png").arg(a).arg(page)),
                  QImage(QString("%1-%2.png").arg(b).arg(page)))
            << "page " << page;
}

TEST_F(DocumentTest, TheTemplateWindowWritesThroughTheDocumentAndOnlyAnEditIsAStep) {
    fill();
    window();
    const QStringList before = dump(store);
    // Builds the hook that fills in the template dialog and saves it. A null width leaves that
    // field as the dialog offers it.
    const auto typeInto = [](const char* name, const char* width) {
        return [name, width](QDialog& d) {
            d.findChild<QLineEdit*>("编辑框_模板名称")->setText(QString::fromUtf8(name));
            if (width)
                d.findChild<QLineEdit*>("编辑框_打印宽度")->setText(width);
            d.findChild<QPushButton*>("按钮_保存模板信息")->click();
            return d.result();
        };
    };
    auto* list = find<QListWidget>("列表框1");

    prompter.onExec = typeInto("新证书", "200");
    find<QToolButton>("超级按钮_修改模板")->click();
    const QStringList edited = dump(store);
    ASSERT_NE(edited, before);
    EXPECT_EQ(list->item(0)->text(), "MB001*新证书");
    EXPECT_EQ(find<QLineEdit>("编辑框_打印宽度")->text(), "200");
    // One undo must bring back the name and the width together, in the store, the list entry and
    // the panel.
    action("菜单_撤销")->trigger();
    EXPECT_EQ(dump(store), before);
    EXPECT_EQ(list->item(0)->text(), "MB001*证书");
    EXPECT_EQ(find<QLineEdit>("编辑框_打印宽度")->text(), "238");
    action("菜单_重做")->trigger();
    EXPECT_EQ(dump(store), edited);

    // A new template is no step: the open template stays, and undo still takes back the edit.
    prompter.onExec = typeInto("聘书", nullptr);
    find<QToolButton>("超级按钮_添加模板")->click();
    prompter.onExec = nullptr;
    ASSERT_EQ(list->count(), 2);
    ASSERT_TRUE(store.readTemplate("MB002"));
    // The new template is stored as MB002 but not opened. Switching to it would have dropped the
    // history that the next undo needs.
    EXPECT_EQ(window().currentTemplateId(), "MB001");
    action("菜单_撤销")->trigger();
    EXPECT_EQ(store.readTemplate("MB001")->name, "证书");
    // Undo took back the rename of MB001 and left the added template alone.
    EXPECT_TRUE(store.readTemplate("MB002"));

    // Deleting one takes its items with it and leaves nothing to undo.
    prompter.confirmAnswers << true;
    find<QToolButton>("超级按钮_删除模板")->click();
    EXPECT_FALSE(store.readTemplate("MB001"));
    EXPECT_TRUE(store.textItems("MB001").isEmpty());
    EXPECT_TRUE(store.pictureItems("MB001").isEmpty());
    // With the open template gone, the remaining one is opened, and its history starts empty.
    EXPECT_EQ(window().currentTemplateId(), "MB002");
    EXPECT_FALSE(action("菜单_撤销")->isEnabled());
    EXPECT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
}

} // namespace
