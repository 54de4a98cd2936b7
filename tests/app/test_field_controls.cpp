/*
 * Drives the controls that put ${...} fields into a text item's content, and the checkbox behind
 * hideWhenFieldsEmpty, first on a bare TextItemFields and then through the main window's panel and
 * the new text's dialog. The helpers open the insert button's menu without showing it and find
 * entries by caption. The tests trigger those entries, then check the content line, what read()
 * returns, or the stored item after a save. Dialogs are answered by prompter.onExec, so the
 * callback has to be set before the command that opens the dialog is triggered.
 */
#include "MainWindowFixture.h"
#include "data/SpreadsheetReader.h"
#include "editing/TextItemFields.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QPushButton>
#include <QToolButton>

// 插入字段 and 字段为空时不打印此项 in the text panel and the text item window.
namespace {

// Emits aboutToShow rather than popping the menu up, so whatever is connected to opening it runs
// with no menu on screen. The tests call this again after the field names change, instead of
// reading a menu opened earlier.
QMenu* openFieldMenu(QWidget* fields) {
    auto* button = fields->findChild<QPushButton*>("按钮_插入字段");
    EXPECT_TRUE(button);
    if (!button)
        return nullptr;
    QMenu* menu = button->menu();
    emit menu->aboutToShow(); // what opening it does
    return menu;
}

QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    // ADD_FAILURE marks the test as failed without returning from here; an ASSERT macro cannot be
    // used in a function that returns a value.
    ADD_FAILURE() << "no entry " << qPrintable(text);
    return nullptr;
}

QStringList entries(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

TEST(FieldControls, InsertAHeadingWithItsFormatOrATypedNameAtTheCursor) {
    ScriptedPrompter prompter;
    TextItemFields panel;
    panel.setPrompter(prompter);
    panel.setFieldNames([] { return QStringList{"姓名", "日期"}; });
    panel.fill(testing_helpers::textRow("MB001", "MB001WB001", "正文", "兹证明同志"));
    auto* content = panel.findChild<QLineEdit*>("编辑框_文本内容");
    QSignalSpy edited(&panel, &TextItemFields::edited);

    // Position 3 is just after 兹证明, so the field has to land before 同志 and not at the end.
    content->setCursorPosition(3);
    QMenu* menu = openFieldMenu(&panel);
    ASSERT_TRUE(menu);
    EXPECT_EQ(entries(menu), (QStringList{"姓名", "日期", "输入列名…"}));
    QMenu* formats = entry(menu, "姓名")->menu();
    ASSERT_TRUE(formats);
    EXPECT_EQ(entries(formats).first(), "不加格式");
    EXPECT_TRUE(entries(formats).contains("大写金额"));
    entry(formats, "不加格式")->trigger();
    EXPECT_EQ(content->text(), "兹证明${姓名}同志");
    EXPECT_GE(edited.count(), 1);

    // The cursor is put at the end explicitly, as the first field went into the middle. The chosen
    // format follows the name after a bar.
    content->setCursorPosition(content->text().size());
    entry(entry(openFieldMenu(&panel), "日期")->menu(), "yyyy年M月d日")->trigger();
    EXPECT_EQ(panel.read().content, "兹证明${姓名}同志${日期|yyyy年M月d日}");

    // A name typed, with a format chosen; cancelled inserts nothing.
    prompter.onExec = [](QDialog& d) {
        d.findChild<QLineEdit*>("编辑框_字段列名")->setText("奖金");
        d.findChild<QComboBox*>("组合框_字段格式")->setCurrentText("大写金额");
        d.accept();
        return d.result();
    };
    content->setCursorPosition(0);
    entry(openFieldMenu(&panel), "输入列名…")->trigger();
    EXPECT_EQ(content->text(), "${奖金|大写金额}兹证明${姓名}同志${日期|yyyy年M月d日}");
    prompter.onExec = nullptr;
    // With no callback set the dialog runs but counts as cancelled: the content must stay as it
    // was, while executed still lists both runs.
    const QString before = content->text();
    entry(openFieldMenu(&panel), "输入列名…")->trigger();
    EXPECT_EQ(content->text(), before);
    EXPECT_EQ(prompter.executed, (QStringList{"插入字段", "插入字段"}));

    // Without a sheet only the typed name is offered; a fixed content takes no field.
    panel.setFieldNames({});
    EXPECT_EQ(entries(openFieldMenu(&panel)), QStringList{"输入列名…"});
    panel.setContentFixed(true, "内容取自计数器");
    EXPECT_FALSE(panel.findChild<QPushButton*>("按钮_插入字段")->isEnabled());
}

TEST(FieldControls, TheEmptyItemFlagShowsAndIsAnEditInBothLooks) {
    for (auto look : {TextItemFields::Look::Panel, TextItemFields::Look::Dialog}) {
        TextItemFields fields(nullptr, look);
        auto* flag = fields.findChild<QCheckBox*>("选择框_字段为空不打印");
        ASSERT_TRUE(flag);
        auto* visible = fields.findChild<QCheckBox*>("选择框_是否显示");
        EXPECT_FALSE(flag->geometry().intersects(visible->geometry()));
        auto* content = fields.findChild<QLineEdit*>("编辑框_文本内容");
        EXPECT_FALSE(fields.findChild<QPushButton*>("按钮_插入字段")
                         ->geometry()
                         .intersects(content->geometry()));
        TextItemRow row = testing_helpers::textRow("MB001", "MB001WB001", "奖项", "${奖项}");
        row.hideWhenFieldsEmpty = true;
        fields.fill(row);
        EXPECT_TRUE(flag->isChecked());
        // The spy is created after fill(), so the one signal it counts comes from the click.
        QSignalSpy edited(&fields, &TextItemFields::edited);
        flag->click();
        EXPECT_EQ(edited.count(), 1);
        EXPECT_FALSE(fields.read().hideWhenFieldsEmpty);
    }
}

TEST_F(MainWindowTest, FieldsInsertedAndTheFlagSetAreSavedFromThePanelAndTheWindow) {
    addTemplate("MB001", "证书");
    // The content already uses 等级, a heading the CSV below does not have, which is why the menu
    // later offers it after 姓名 and 奖项.
    addText("MB001", "MB001WB001", "正文", "兹证明${等级}");
    const QString csv = home.path() + "/名单.csv";
    testing_helpers::writeFile(csv, QString("姓名,奖项\n张三,一等奖\n").toUtf8());
    MainWindow& w = window();
    QString error;
    const auto table = SpreadsheetReader::readTable(csv, QString(), 1, &error);
    ASSERT_TRUE(table) << qPrintable(error);
    w.useData(*table);
    prompter.messages.clear(); // the missing 等级 is said on loading

    // The sheet's headings, then the one the template already uses.
    find<QToolButton>("超级按钮_打开文本属性面板")->click();
    auto* panel = find<TextItemFields>("文本属性字段");
    QMenu* menu = openFieldMenu(panel);
    ASSERT_TRUE(menu);
    EXPECT_EQ(entries(menu), (QStringList{"姓名", "奖项", "等级", "输入列名…"}));
    auto* content = panel->findChild<QLineEdit*>("编辑框_文本内容");
    // Position 3 lies between 兹证明 and ${等级}, so the new field goes in front of the existing one
    // and leaves its braces whole.
    content->setCursorPosition(3);
    entry(entry(menu, "姓名")->menu(), "去空格")->trigger();
    panel->findChild<QCheckBox*>("选择框_字段为空不打印")->click();
    find<QToolButton>("超级按钮_保存文本属性")->click();
    const auto saved = store.readTextItem("MB001WB001");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->content, "兹证明${姓名|去空格}${等级}");
    EXPECT_TRUE(saved->hideWhenFieldsEmpty);

    // The new text's window has the same controls.
    prompter.onExec = [](QDialog& d) {
        // Runs while the new text's dialog is open. The fields are looked up inside the dialog,
        // because the main window's panel has a TextItemFields of the same object name.
        auto* fields = d.findChild<TextItemFields*>("文本属性字段");
        d.findChild<QLineEdit*>("编辑框_文本名称")->setText("奖项行");
        entry(entry(openFieldMenu(fields), "奖项")->menu(), "不加格式")->trigger();
        d.findChild<QCheckBox*>("选择框_字段为空不打印")->click();
        d.findChild<QPushButton*>("按钮_保存文本属性")->click();
        return d.result();
    };
    find<QToolButton>("超级按钮_添加文本")->click();
    prompter.onExec = nullptr;
    // MB001WB001 exists, so the added text gets the next number. No cursor position was set, so
    // the check asks just for the field at the end, whatever content the dialog began with.
    const auto added = store.readTextItem("MB001WB002");
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->content.endsWith("${奖项}")) << qPrintable(added->content);
    EXPECT_TRUE(added->hideWhenFieldsEmpty);
}

} // namespace
