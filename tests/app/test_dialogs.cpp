/*
 * Drives the editing, import, calibration and print-history windows the way a user does: widgets
 * are looked up by object name, typed into or clicked, and the outcome is read back from the
 * widgets, the dialog result or the saved data. For the editing dialogs a fixture opens a database
 * in a temporary home, and the dialogs write through a document built on that same store, so a
 * saved row can be compared directly. File and colour choices, questions and nested dialogs go to
 * a scripted prompter, whose answers must be queued before the click that asks for them. A second
 * fixture does the same for printer calibration, with a recording callback as the printer and an
 * ini file as the storage. Object names and message texts are thus part of what is pinned down,
 * and renaming a widget makes its lookup fail.
 */
#include "RowBuilders.h"
#include "ScriptedPrompter.h"
#include "TestHelpers.h"
#include "app/ImportExcelDialog.h"
#include "app/PrintHistoryWindow.h"
#include "print/CalibrationSettings.h"
#include "editing/BasicPropertyFields.h"
#include "document/TemplateDocument.h"
#include "editing/ColorButton.h"
#include "editing/ExportSizeDialog.h"
#include "editing/PaperTypeControls.h"
#include "editing/PictureItemControls.h"
#include "editing/PictureItemDialog.h"
#include "editing/PictureItemFields.h"
#include "editing/PrinterCalibrationDialog.h"
#include "editing/TemplateInfoDialog.h"
#include "editing/TextBoxDialog.h"
#include "editing/TextItemControls.h"
#include "editing/TextItemDialog.h"
#include "editing/TextItemFields.h"
#include "print/CalibrationSheet.h"
#include "render/Page.h"
#include "render/PaperTypes.h"
#include "store/TemplateFile.h"
#include "store/TemplateStore.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <ostream>

using testing_helpers::TempHome;

// Readable failures; static so that other test files may have their own.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// googletest finds a PrintTo through argument-dependent lookup, so it has to stand in the
// namespace of the type it prints. QSize is a global type, hence the place outside the unnamed
// namespace below.
static void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << "x" << s.height();
}
// The text comes from calibration::describe, which shows offsets to 0.1 mm and scales to 0.01 %.
// Two values that differ by less than that fail a comparison yet print alike.
static void PrintTo(const Calibration& c, std::ostream* os) {
    *os << calibration::describe(c).toStdString();
}

namespace {

// Searches the whole tree under parent, so a box inside a nested panel is found from the dialog
// too. A missing or wrongly typed widget is a non-fatal failure and null is still returned, so a
// caller that wants the test to stop there has to check the result itself.
template <class T> T* child(const QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Tests type by calling setText on the result. That emits textChanged but not textEdited, so a
// panel must listen to the former for its reaction to show up here.
QLineEdit* edit(const QWidget* parent, const char* name) {
    return child<QLineEdit>(parent, name);
}

// Looks the widget up as QAbstractButton, so push buttons and tool buttons are both accepted. The
// click is delivered synchronously: when this returns, the slots have run, including a nested
// dialog executed by the prompter. The ASSERT ends only this helper, not the test that called it.
void click(const QWidget* parent, const char* name) {
    auto* button = child<QAbstractButton>(parent, name);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Picks an entry the way a user does: open the list and click the row.
void choose(QComboBox* combo, const QString& text) {
    // findText matches the exact text and gives -1 when there is no such row, which the next line
    // turns into a failure before the row is used.
    const int row = combo->findText(text);
    ASSERT_GE(row, 0) << text.toStdString();
    // The list has to be open before its geometry is asked for; until then the view need not be
    // laid out and visualRect may not point at the row.
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    const QRect rect = view->visualRect(combo->model()->index(row, 0));
    // A click on the row makes the combo emit activated even if that row is already current.
    // setCurrentIndex would not emit activated at all, so the handlers that react to a user's
    // choice would go untested.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    combo->hidePopup();
}

QStringList itemTexts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Leaves no doubt that a refused save kept the window open and unaccepted.
void expectStillOpen(const QDialog& dialog) {
    // Meaningful only after the test has called show(). The result check alone would not be
    // enough, because a dialog that was never closed and one that was rejected both report
    // something other than Accepted.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// googletest builds a new fixture for each test, so a test starts with an empty database and an
// empty prompter. Within one test both persist, and loops over cases have to allow for what
// earlier rounds left behind.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can take an open
        // store and existing picture files for granted.
        ASSERT_TRUE(store.open(home.dbPath())) << store.lastError().toStdString();
        widePng = home.path() + "/wide.png";
        tallPng = home.path() + "/tall.png";
        textFile = home.path() + "/notes.png"; // a picture's name, a text's content
        // The two pictures are deliberately far from square and differ in direction, 300×200
        // against 100×400, so a swapped width and height shows in the size checks.
        ASSERT_TRUE(makePicture(widePng, {300, 200}));
        ASSERT_TRUE(makePicture(tallPng, {100, 400}));
        ASSERT_TRUE(testing_helpers::writeFile(textFile, "just some text\n"));
    }

    // QImage::save picks the format from the file name's suffix and returns false if writing
    // fails, so callers assert on the result.
    static bool makePicture(const QString& path, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image.save(path);
    }

    void addTemplate(const QString& id, const QString& name = QStringLiteral("证书")) {
        TemplateRow row = testing_helpers::templateRow(id, name);
        // Replaces whatever paper the row builder chose with the default list entry, so that a
        // dialog opened on this template shows a listed paper.
        row.paperType = kDefaultPaperType;
        ASSERT_TRUE(store.insertTemplate(row)) << store.lastError().toStdString();
    }

    // The document the dialogs write through, open on template `id`.
    TemplateDocument& docOn(const QString& id) {
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. The
        // reference is to the fixture's single document, so dialogs made in one test share it.
        EXPECT_TRUE(doc.open(id)) << qPrintable(id);
        return doc;
    }

    // Declaration order matters. home comes first and is therefore destroyed last, after the store
    // that uses its database path, and doc is built from store, so it must follow it.
    TempHome home;
    TemplateStore store;
    TemplateDocument doc{store};
    // Holds both directions of the script: queued answers such as openFileAnswers and
    // colorAnswers, and records such as messages that the tests compare. It is declared here so
    // that it outlives the dialogs, which are locals of the tests.
    ScriptedPrompter prompter;
    QString widePng, tallPng, textFile;
};

} // namespace

// The offered number is one above the highest in use, padded to three digits, and gaps are not
// filled: with MB001 and MB009 stored the offer is MB010, not MB002.
TEST_F(DialogTest, AddOffersTheNextTemplateId) {
    struct Case {
        QStringList existing;
        const char* expected;
    };
    // The rows run against the same store and add up, so the one that expects an empty database
    // has to come first.
    const Case cases[] = {{{}, "MB001"}, {{"MB001", "MB009"}, "MB010"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        for (const QString& id : c.existing)
            addTemplate(id);
        TemplateInfoDialog dialog(doc, prompter, TemplateInfoDialog::Mode::Add);
        EXPECT_EQ(edit(&dialog, "编辑框_模板编号")->text(), QString(c.expected));
        EXPECT_EQ(child<QComboBox>(&dialog, "组合框_证书纸型")->currentText(), kDefaultPaperType);
        // 238 and 170 are the measures in the default paper's own entry, so a new template starts
        // with size boxes that agree with the paper shown.
        EXPECT_EQ(edit(&dialog, "编辑框_打印宽度")->text(), "238");
        EXPECT_EQ(edit(&dialog, "编辑框_打印高度")->text(), "170");
    }
}

TEST_F(DialogTest, AddRefusesAnEmptyNameOrAnUnusableIdAndKeepsWhatWasTyped) {
    addTemplate("MB001", "原有证书");
    struct Case {
        const char* name;
        const char* id;
        QString message;
    };
    // Each row breaks one rule and satisfies the others, so exactly one message is expected. A
    // name made of blanks counts as empty, and the taken id is the one stored before the loop.
    const Case cases[] = {
        {"", "MB002", "模板名称不能为空"},
        {"   ", "MB002", "模板名称不能为空"},
        {"新证书", "", "模板编号不能为空"},
        {"新证书", "MB001", "模板编号“MB001”已存在，请换一个编号。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The prompter lives across the rounds while the dialog does not; without this the exact
        // comparison below would also see the messages of earlier rows.
        prompter.messages.clear();
        TemplateInfoDialog dialog(doc, prompter, TemplateInfoDialog::Mode::Add);
        // The dialog is shown because expectStillOpen checks visibility, which would fail for a
        // window that was never opened.
        dialog.show();
        edit(&dialog, "编辑框_模板名称")->setText(c.name);
        edit(&dialog, "编辑框_模板编号")->setText(c.id);
        click(&dialog, "按钮_保存模板信息");
        EXPECT_EQ(prompter.messages, QStringList{c.message});
        expectStillOpen(dialog);
        EXPECT_EQ(edit(&dialog, "编辑框_模板名称")->text(), QString(c.name));
        EXPECT_EQ(edit(&dialog, "编辑框_模板编号")->text(), QString(c.id));
        // Count and name together rule out both ways a taken id could do harm: a second row added,
        // or the stored one overwritten.
        EXPECT_EQ(store.listTemplates().size(), 1);
        EXPECT_EQ(store.readTemplate("MB001")->name, "原有证书");
    }
}

TEST_F(DialogTest, AddStoresLeadingIntegersAndNoBackgroundUnlessOneIsChosen) {
    TemplateInfoDialog dialog(doc, prompter, TemplateInfoDialog::Mode::Add);
    dialog.show();
    edit(&dialog, "编辑框_模板名称")->setText("毕业证书");
    // The paper is chosen before the sizes are typed, because a choice in this list writes both
    // size boxes and would overwrite them.
    choose(child<QComboBox>(&dialog, "组合框_证书纸型"), "B5 257*182 mm");
    setComboText(child<QComboBox>(&dialog, "组合框_纸张方向"), "纵向");
    // Only the leading integer is stored and the rest is dropped without a message: "257 毫米" gives
    // 257, and "182.9mm" gives 182, where rounding would give 183.
    edit(&dialog, "编辑框_打印宽度")->setText("257 毫米");
    edit(&dialog, "编辑框_打印高度")->setText("182.9mm");
    click(&dialog, "按钮_保存模板信息");

    // The joined messages are printed on failure, so an unexpected refusal says why the save did
    // not go through.
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.savedTemplateId(), "MB001");
    // With no picture chosen the flag is false and the stored background is empty, which is how a
    // template without a reference picture looks.
    EXPECT_FALSE(dialog.backgroundChosen());
    const std::optional<TemplateRow> row = store.readTemplate("MB001");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, "毕业证书");
    EXPECT_EQ(row->paperType, "B5 257*182 mm");
    EXPECT_EQ(row->orientation, "纵向");
    EXPECT_EQ(row->width, 257);
    EXPECT_EQ(row->height, 182);
    EXPECT_TRUE(row->background.isEmpty());
}

TEST_F(DialogTest, APaperOfNoSizeIsRefusedAndTheWindowStaysOpen) {
    // Both sides must come out above zero: "0" fails directly, "abc" has no leading integer and
    // reads as 0, and "-5" is negative. The first entry spells out std::pair so that the braced
    // ones after it take their type from it.
    for (const auto& [width, height] : {std::pair{"0", "170"}, {"238", "abc"}, {"-5", "170"}}) {
        SCOPED_TRACE(width);
        prompter.messages.clear();
        TemplateInfoDialog dialog(doc, prompter, TemplateInfoDialog::Mode::Add);
        dialog.show();
        edit(&dialog, "编辑框_模板名称")->setText("空白");
        edit(&dialog, "编辑框_打印宽度")->setText(width);
        edit(&dialog, "编辑框_打印高度")->setText(height);
        click(&dialog, "按钮_保存模板信息");
        EXPECT_EQ(prompter.messages, QStringList{kZeroPaperMessage});
        expectStillOpen(dialog);
        EXPECT_TRUE(store.listTemplates().isEmpty());
    }
}

// Two dialogs run in turn on the same row. The first saves without touching anything and must
// change nothing; the second changes the name, paper and picture and must leave the orientation
// alone.
TEST_F(DialogTest, ModifyShowsEveryStoredFieldAndKeepsTheBackgroundUntilANewOneIsChosen) {
    TemplateRow stored;
    stored.id = "MB007";
    stored.name = "聘书";
    // The background bytes come from the tall picture, so that the wide one chosen later is
    // distinguishable from it in the store.
    stored.background = testing_helpers::readFile(tallPng);
    stored.paperType = "旧式 200*100 mm"; // written by an older version, not in the list
    stored.width = 200;
    stored.height = 100;
    stored.orientation = "纵向";
    ASSERT_TRUE(store.insertTemplate(stored));

    {
        TemplateInfoDialog dialog(docOn("MB007"), prompter, TemplateInfoDialog::Mode::Modify);
        dialog.show();
        EXPECT_EQ(edit(&dialog, "编辑框_模板编号")->text(), "MB007");
        EXPECT_EQ(edit(&dialog, "编辑框_模板名称")->text(), "聘书");
        EXPECT_EQ(child<QComboBox>(&dialog, "组合框_证书纸型")->currentText(), stored.paperType);
        EXPECT_EQ(edit(&dialog, "编辑框_打印宽度")->text(), "200");
        EXPECT_EQ(edit(&dialog, "编辑框_打印高度")->text(), "100");
        EXPECT_EQ(child<QComboBox>(&dialog, "组合框_纸张方向")->currentText(), "纵向");
        // The path box is empty although a background is stored. Empty here means keep what is
        // there, and the save below must not take it as a request to clear the picture.
        EXPECT_TRUE(edit(&dialog, "编辑框_参考背景")->text().isEmpty());
        click(&dialog, "按钮_保存模板信息");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.savedTemplateId(), "MB007");
        const std::optional<TemplateRow> row = store.readTemplate("MB007");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->name, stored.name);
        EXPECT_EQ(row->paperType, stored.paperType);
        EXPECT_EQ(row->width, 200);
        EXPECT_EQ(row->height, 100);
        EXPECT_EQ(row->orientation, stored.orientation);
        EXPECT_EQ(row->background, stored.background);
    }
    {
        TemplateInfoDialog dialog(docOn("MB007"), prompter, TemplateInfoDialog::Mode::Modify);
        dialog.show();
        edit(&dialog, "编辑框_模板名称")->setText("新聘书");
        // This choice also rewrites the size boxes, which is why 210 and 148 are expected in the
        // row though nobody types them.
        choose(child<QComboBox>(&dialog, "组合框_证书纸型"), "A5 210*148 mm");
        // Queued before the click, since the click opens the file chooser at once and takes the
        // next answer.
        prompter.openFileAnswers << widePng;
        click(&dialog, "超级按钮_加入背景图");
        EXPECT_EQ(edit(&dialog, "编辑框_参考背景")->text(), widePng);
        EXPECT_EQ(prompter.fileDialogFilters.last(), kPictureFileFilter);
        ASSERT_TRUE(dialog.backgroundChosen());
        // The dialog hands out the file's bytes unchanged, and the same bytes are expected in the
        // store after saving.
        EXPECT_EQ(dialog.chosenBackground(), testing_helpers::readFile(widePng));
        click(&dialog, "按钮_保存模板信息");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const std::optional<TemplateRow> row = store.readTemplate("MB007");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->name, "新聘书");
        EXPECT_EQ(row->paperType, "A5 210*148 mm");
        EXPECT_EQ(row->width, 210);
        EXPECT_EQ(row->height, 148);
        EXPECT_EQ(row->orientation, "纵向");
        EXPECT_EQ(row->background, testing_helpers::readFile(widePng));
    }
    // Covers both blocks, because the message list is not cleared between them.
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
}

TEST_F(DialogTest, BackgroundChoiceRefusesNonPicturesAndIgnoresCancel) {
    addTemplate("MB001");
    const QByteArray before = store.readTemplate("MB001")->background;
    TemplateInfoDialog dialog(docOn("MB001"), prompter, TemplateInfoDialog::Mode::Modify);
    dialog.show();
    // Two answers for two clicks: first a text file with a picture's name, then an empty path,
    // which is what a cancelled chooser returns.
    prompter.openFileAnswers << textFile << QString();
    click(&dialog, "超级按钮_加入背景图");
    EXPECT_EQ(prompter.messages, QStringList{kNotAPictureMessage});
    click(&dialog, "超级按钮_加入背景图"); // cancelled
    // Still one message: cancelling is silent, and it leaves the path box as it was.
    EXPECT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(edit(&dialog, "编辑框_参考背景")->text().isEmpty());
    EXPECT_FALSE(dialog.backgroundChosen());

    // A path typed by hand is checked the same way when saving.
    edit(&dialog, "编辑框_参考背景")->setText(textFile);
    click(&dialog, "按钮_保存模板信息");
    // The count goes from one to two, so the save raised its own message instead of storing the
    // bytes or dropping the path quietly.
    EXPECT_EQ(prompter.messages.size(), 2);
    expectStillOpen(dialog);
    EXPECT_EQ(store.readTemplate("MB001")->background, before);
}

TEST(PaperTypeControls, FillsAnEmptyListInDisplayOrderLikeTheForm) {
    QStringList expected;
    for (const PaperType& p : paperTypes())
        expected << p.text;
    // Guards the comparisons below: if the paper table were empty, an empty combo would match it
    // and the test would prove nothing.
    ASSERT_EQ(expected.size(), 16);

    QComboBox combo;
    QLineEdit width, height;
    // Takes the combo together with both size boxes, because a later choice in the list writes
    // into them.
    setupPaperTypeCombo(&combo, &width, &height);
    EXPECT_EQ(itemTexts(&combo), expected);
    EXPECT_EQ(combo.currentText(), kDefaultPaperType);

    // The same list is checked in the real dialog, whose combo comes from its form and not from a
    // bare QComboBox.
    ScriptedPrompter prompter;
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    TemplateDocument doc(store);
    TemplateInfoDialog dialog(doc, prompter, TemplateInfoDialog::Mode::Add);
    EXPECT_EQ(itemTexts(child<QComboBox>(&dialog, "组合框_证书纸型")), expected);
}

TEST_F(DialogTest, ChoosingAPaperTypeOverwritesTheSizeOnlyAndWritesNothing) {
    struct Case {
        const char* entry;
        const char* width;
        const char* height;
    };
    // "自定义" names no size in its text and still fills in 240 and 170. The last row needs a genuine
    // click, since the current index does not change when the entry already shown is picked again.
    const Case cases[] = {
        {"A4横向 297*210 mm", "297", "210"},
        {"自定义", "240", "170"},
        {"大20开 238*170 mm", "238", "170"}, // the entry already shown, picked again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        TemplateInfoDialog dialog(doc, prompter, TemplateInfoDialog::Mode::Add);
        dialog.show();
        auto* orientation = child<QComboBox>(&dialog, "组合框_纸张方向");
        // Set to 纵向 before a landscape entry is picked, so that a choice which also adjusted the
        // orientation would be caught.
        setComboText(orientation, "纵向");
        // 111 and 222 belong to none of the three entries, so finding an entry's own size
        // afterwards proves that the choice wrote it, even when the same entry was picked again.
        edit(&dialog, "编辑框_打印宽度")->setText("111");
        edit(&dialog, "编辑框_打印高度")->setText("222");
        choose(child<QComboBox>(&dialog, "组合框_证书纸型"), QString::fromUtf8(c.entry));
        EXPECT_EQ(edit(&dialog, "编辑框_打印宽度")->text(), c.width);
        EXPECT_EQ(edit(&dialog, "编辑框_打印高度")->text(), c.height);
        EXPECT_EQ(orientation->currentText(), "纵向");
    }
    // The dialogs were destroyed without a click on save, so choosing a paper must not have
    // written anything through the document.
    EXPECT_TRUE(store.listTemplates().isEmpty());
}

TEST(PaperTypeControls, AStoredTextOutsideTheListShowsWithoutTouchingTheSize) {
    QComboBox combo;
    QLineEdit width, height;
    setupPaperTypeCombo(&combo, &width, &height);
    // Typed after the setup and matching no paper, so that anything writing the sizes later on is
    // noticed at the end.
    width.setText("123");
    height.setText("45");

    // An unlisted text has to be displayable, or opening a template with such a paper would lose
    // it. setComboText shows it by way of an extra entry, which the count further down expects to
    // vanish once a listed text is set.
    setComboText(&combo, "旧式 200*100 mm");
    EXPECT_EQ(combo.currentText(), "旧式 200*100 mm");
    choose(&combo, "旧式 200*100 mm"); // matches no entry: nothing changes
    // This entry has a size of 210×297, yet the boxes must keep 123 and 45: setting the text from
    // code is not a user's choice.
    setComboText(&combo, "A4纵向 210*297 mm");
    EXPECT_EQ(combo.currentText(), "A4纵向 210*297 mm");
    EXPECT_EQ(combo.count(), 16); // the extra text is gone again
    setComboText(&combo, "");
    EXPECT_TRUE(combo.currentText().isEmpty());
    EXPECT_EQ(width.text(), "123");
    EXPECT_EQ(height.text(), "45");
}

TEST_F(DialogTest, TextItemDialogSavesEveryFieldAndOffersTheNextId) {
    addTemplate("MB001", "毕业证书");
    {
        TextItemDialog dialog(docOn("MB001"), prompter);
        dialog.show();
        EXPECT_EQ(edit(&dialog, "编辑框_所属模板")->text(), "毕业证书");
        // An item id is the template's id, then WB and a three-digit number. After this one is
        // saved the next dialog offers MB001WB002.
        EXPECT_EQ(edit(&dialog, "编辑框_文本编号")->text(), "MB001WB001");
        EXPECT_EQ(child<QComboBox>(&dialog, "组合框_文本字体")->currentText(), "宋体");
        edit(&dialog, "编辑框_文本名称")->setText("姓名");
        edit(&dialog, "编辑框_文本内容")->setText("张三");
        // Typed as text instead of picked from the list, so the test does not depend on that font
        // being installed.
        child<QComboBox>(&dialog, "组合框_文本字体")->setEditText("黑体");
        // The number boxes keep the leading integer: 16.5 becomes 16, 12.7 becomes 12, -5 stays
        // negative because positions may lie off the paper, and "abc" becomes 0 without a message.
        edit(&dialog, "编辑框_文本字号")->setText("16.5");
        edit(&dialog, "编辑框_文本角度")->setText("abc");
        edit(&dialog, "编辑框_横位")->setText("12.7");
        edit(&dialog, "编辑框_竖位")->setText("-5");
        prompter.colorAnswers << QColor(1, 2, 3);
        click(&dialog, "颜色选择器_文本字色");
        // Two styles are switched on and two left off, and visibility is switched off, so a mix-up
        // between the check boxes shows in the row.
        child<QCheckBox>(&dialog, "选择框_文本加粗")->setChecked(true);
        child<QCheckBox>(&dialog, "选择框_文本下划线")->setChecked(true);
        child<QCheckBox>(&dialog, "选择框_是否显示")->setChecked(false);
        click(&dialog, "按钮_保存文本属性");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.savedItemId(), "MB001WB001");
    }
    const std::optional<TextItemRow> row = store.readTextItem("MB001WB001");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->templateId, "MB001");
    EXPECT_EQ(row->name, "姓名");
    EXPECT_EQ(row->content, "张三");
    EXPECT_EQ(row->font, "黑体");
    EXPECT_EQ(row->size, 16);
    EXPECT_EQ(row->angle, 0);
    EXPECT_EQ(row->left, 12);
    EXPECT_EQ(row->top, -5);
    // Colours are stored with red in the lowest byte: QColor(1, 2, 3) gives 1 + 512 + 196608 =
    // 197121. Reading the channels in the opposite order would give 66051.
    EXPECT_EQ(row->color, 1 + 2 * 256 + 3 * 65536);
    EXPECT_TRUE(row->bold);
    EXPECT_FALSE(row->italic);
    EXPECT_TRUE(row->underline);
    EXPECT_FALSE(row->strikeOut);
    EXPECT_FALSE(row->visible);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();

    // Built after the first dialog has saved and gone, so its id offer is worked out from the
    // stored row.
    TextItemDialog next(docOn("MB001"), prompter);
    EXPECT_EQ(edit(&next, "编辑框_文本编号")->text(), "MB001WB002");
}

TEST_F(DialogTest, TextItemDialogRefusesAnEmptyNameOrATakenIdAndKeepsWhatWasTyped) {
    addTemplate("MB001");
    TextItemRow existing;
    existing.templateId = "MB001";
    existing.id = "MB001WB001";
    existing.name = "原有";
    ASSERT_TRUE(store.insertTextItem(existing));
    struct Case {
        const char* name;
        const char* id;
        QString message;
    };
    // The first row has a free id but no name, the other two a valid name and an unusable id, so
    // each message can come only from the rule being tested.
    const Case cases[] = {
        {"", "MB001WB002", "为便于识别，请输入文本名称"},
        {"日期", "MB001WB001", "文本编号“MB001WB001”已存在，请换一个编号。"},
        {"日期", "", "文本编号不能为空"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        prompter.messages.clear();
        TextItemDialog dialog(docOn("MB001"), prompter);
        dialog.show();
        edit(&dialog, "编辑框_文本名称")->setText(c.name);
        edit(&dialog, "编辑框_文本编号")->setText(c.id);
        edit(&dialog, "编辑框_文本内容")->setText("2024年");
        click(&dialog, "按钮_保存文本属性");
        EXPECT_EQ(prompter.messages, QStringList{c.message});
        expectStillOpen(dialog);
        // The content box is valid in all three rows; it is checked because a refusal must not
        // cost the user what was typed elsewhere in the window.
        EXPECT_EQ(edit(&dialog, "编辑框_文本内容")->text(), "2024年");
        EXPECT_EQ(store.textItems("MB001").size(), 1);
        EXPECT_EQ(store.readTextItem("MB001WB001")->name, "原有");
    }
}

TEST_F(DialogTest, TextControlsShowAStoredRowAndReadItBackUnchanged) {
    addTemplate("MB001");
    TextItemDialog dialog(docOn("MB001"), prompter);
    // The panel is taken out of the dialog by its object name, so this tests the controls as the
    // dialog set them up, without saving anything.
    auto* panel = child<TextItemFields>(&dialog, "文本属性字段");
    ASSERT_NE(panel, nullptr);
    // Italic and strike-out are set while bold and underline keep their defaults, and left and top
    // differ, so crossed wiring between neighbouring controls cannot pass unnoticed.
    TextItemRow row;
    row.id = "MB001WB003";
    row.name = "编号";
    row.content = "No. 0042";
    row.font = "楷体";
    row.size = 28;
    row.color = 0x0088FF;
    row.italic = true;
    row.strikeOut = true;
    row.angle = 90;
    row.left = 310;
    row.top = 47;
    row.visible = false;
    panel->fill(row);
    EXPECT_EQ(edit(panel, "编辑框_文本字号")->text(), "28");
    EXPECT_EQ(edit(panel, "编辑框_横位")->text(), "310");

    const TextItemRow read = panel->read();
    EXPECT_EQ(read.id, row.id);
    EXPECT_EQ(read.name, row.name);
    EXPECT_EQ(read.content, row.content);
    EXPECT_EQ(read.font, row.font);
    EXPECT_EQ(read.size, row.size);
    EXPECT_EQ(read.color, row.color);
    EXPECT_EQ(read.bold, row.bold);
    EXPECT_EQ(read.italic, row.italic);
    EXPECT_EQ(read.underline, row.underline);
    EXPECT_EQ(read.strikeOut, row.strikeOut);
    EXPECT_EQ(read.angle, row.angle);
    EXPECT_EQ(read.left, row.left);
    EXPECT_EQ(read.top, row.top);
    EXPECT_EQ(read.visible, row.visible);
}

// 文本框设置 from 文本属性编辑: what is typed there reaches 文本排版表 with the item; cancelling
// keeps the box as it was; a stored box shows again and reads back unchanged.
TEST_F(DialogTest, TextItemDialogSavesTheTextBox) {
    addTemplate("MB001");
    // Fills in the box window for the first script. Sizes keep their fraction here, 320.5 and 8.5,
    // unlike the item's own position. The indexes stand for Center, End and ShrinkToFit in the
    // expected box, and "abc" as line spacing has to leave the default value.
    const auto typeBox = [](QDialog& box) {
        EXPECT_EQ(box.objectName(), "文本框设置");
        edit(&box, "编辑框_框宽")->setText("320.5");
        edit(&box, "编辑框_框高")->setText("60");
        child<QComboBox>(&box, "组合框_水平对齐")->setCurrentIndex(1);
        child<QComboBox>(&box, "组合框_垂直对齐")->setCurrentIndex(2);
        child<QComboBox>(&box, "组合框_排版方式")->setCurrentIndex(2);
        edit(&box, "编辑框_最小字号")->setText("8.5");
        edit(&box, "编辑框_字间距")->setText("12");
        edit(&box, "编辑框_行间距")->setText("abc");
        child<QCheckBox>(&box, "选择框_竖排")->setChecked(true);
    };
    {
        TextItemDialog dialog(docOn("MB001"), prompter);
        dialog.show();
        edit(&dialog, "编辑框_文本名称")->setText("姓名");
        // Runs in place of the nested window's event loop, while the click on 文本框 is still being
        // handled. It has to close the window itself and return its result, from which the caller
        // learns whether the box was accepted.
        prompter.onExec = [&](QDialog& box) {
            typeBox(box);
            click(&box, "按钮_确定");
            return box.result();
        };
        click(&dialog, "按钮_文本框");
        // The tick tells the user that the item has a box without opening the window.
        EXPECT_EQ(child<QPushButton>(&dialog, "按钮_文本框")->text(), "文本框 ✓");
        // Replaces the first script. Width 10 is typed and then cancelled, so a 10 in the stored
        // row would mean that the nested window writes to the item before it is confirmed.
        prompter.onExec = [&](QDialog& box) {
            edit(&box, "编辑框_框宽")->setText("10");
            click(&box, "按钮_取消");
            return box.result();
        };
        click(&dialog, "按钮_文本框");
        click(&dialog, "按钮_保存文本属性");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Cancelled windows are recorded as well, hence two entries. The extra parentheses keep the
    // macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(prompter.executed, (QStringList{"文本框设置", "文本框设置"}));
    TextBox expected;
    expected.width = 320.5;
    expected.height = 60;
    expected.hAlign = TextBox::Center;
    expected.vAlign = TextBox::End;
    expected.mode = TextBox::ShrinkToFit;
    expected.minSize = 8.5;
    expected.letterSpacing = 12;
    expected.vertical = true;
    const auto row = store.readTextItem("MB001WB001");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->box, expected);

    TextItemDialog again(docOn("MB001"), prompter);
    auto* fields = child<TextItemFields>(&again, "文本属性字段");
    // Read before fill, to show that the box compared below comes from the stored row and not from
    // a leftover of the first dialog.
    EXPECT_EQ(fields->read().box, TextBox()) << "a new item has no box";
    fields->fill(*row);
    EXPECT_EQ(fields->read().box, expected);
    // Only looks at the controls and returns Rejected, so the box held by the panel stays as
    // filled.
    prompter.onExec = [&](QDialog& box) {
        EXPECT_EQ(edit(&box, "编辑框_框宽")->text(), "320.5");
        EXPECT_EQ(child<QComboBox>(&box, "组合框_排版方式")->currentText(), "缩小适应");
        EXPECT_TRUE(child<QCheckBox>(&box, "选择框_竖排")->isChecked());
        return int(QDialog::Rejected);
    };
    click(&again, "按钮_文本框");

    // The face that prints a name this machine lacks shows below the controls.
    child<QComboBox>(&again, "组合框_文本字体")->setEditText("宋体");
    // The expected text depends on the machine: 宋体 must be absent and Noto Serif CJK SC must be
    // the face that stands in for it. On a system with other fonts this line fails although the
    // dialog works.
    EXPECT_EQ(child<QLabel>(&again, "标签_实际字体")->text(), "宋体 → Noto Serif CJK SC");
    child<QComboBox>(&again, "组合框_文本字体")->setEditText("Noto Sans CJK SC");
    // For a family that prints as itself the label goes blank.
    EXPECT_EQ(child<QLabel>(&again, "标签_实际字体")->text(), "");
}

// What the program shows is no edit, in either look; each change a user makes is one, and
// what read() gives back is what the controls and the box hold.
TEST(TextItemFields, FillingIsQuietAndEachUserEditSaysEditedOnce) {
    for (const auto look : {TextItemFields::Look::Panel, TextItemFields::Look::Dialog}) {
        SCOPED_TRACE(look == TextItemFields::Look::Panel ? "panel" : "dialog");
        ScriptedPrompter prompter;
        TextItemFields fields(nullptr, look);
        // The panel needs its prompter before the colour and box buttons are clicked, as both ask
        // through it.
        fields.setPrompter(prompter);
        // The spy is attached before the first fill; attached later it could not show that filling
        // is quiet.
        QSignalSpy edited(&fields, &TextItemFields::edited);
        // The left position 120.9 is there to check that the panel shows 120, the integer part.
        TextItemRow row =
            testing_helpers::textRow("MB001", "MB001WB001", "姓名", "王小明", 120.9, 80, 24);
        row.bold = true;
        row.color = 255;
        row.box.width = 200;
        fields.fill(row);
        EXPECT_EQ(edited.count(), 0);
        EXPECT_EQ(edit(&fields, "编辑框_横位")->text(), "120");
        EXPECT_EQ(child<QPushButton>(&fields, "按钮_文本框")->text(), "文本框 ✓");

        // Five edits on five kinds of control, run one after another on the same panel. Each must
        // change the current value: setText with the text already there emits nothing and would
        // break the count.
        const std::vector<std::function<void()>> edits = {
            [&] { edit(&fields, "编辑框_横位")->setText("130"); },
            [&] { child<QCheckBox>(&fields, "选择框_文本倾斜")->setChecked(true); },
            [&] { child<QComboBox>(&fields, "组合框_文本字体")->setEditText("黑体"); },
            [&] {
                // Blue, while the row was filled with 255, which is red; it is read back as 255 *
                // 65536.
                prompter.colorAnswers << QColor(0, 0, 255);
                click(&fields, "颜色选择器_文本字色");
            },
            [&] {
                prompter.onExec = [](QDialog& box) {
                    edit(&box, "编辑框_框宽")->setText("300");
                    click(&box, "按钮_确定");
                    return box.result();
                };
                click(&fields, "按钮_文本框");
            },
        };
        for (size_t i = 0; i < edits.size(); ++i) {
            edits[i]();
            // The count is cumulative, so an edit that reports nothing or reports twice fails at
            // its own index and not just in a total at the end.
            EXPECT_EQ(edited.count(), int(i + 1)) << "edit " << i;
        }
        // Name, size and bold were not edited and must come back as filled, next to the five
        // values that were.
        const TextItemRow read = fields.read();
        EXPECT_EQ(read.name, "姓名");
        EXPECT_EQ(read.left, 130);
        EXPECT_EQ(read.size, 24);
        EXPECT_TRUE(read.bold);
        EXPECT_TRUE(read.italic);
        EXPECT_EQ(read.font, "黑体");
        EXPECT_EQ(read.color, 255 * 65536);
        EXPECT_EQ(read.box.width, 300);

        // Filling again drops the user's changes and is as quiet as the first time, although it
        // now changes several controls.
        fields.fill(row);
        EXPECT_EQ(edited.count(), int(edits.size()));
        EXPECT_EQ(fields.read().box, row.box);
        EXPECT_FALSE(fields.read().italic);
    }
}

// A chosen file's bytes go with its path, and only while the path box still names it.
TEST(PictureItemFields, TheChosenFileIsReadWhileThePathNamesIt) {
    for (const auto look : {PictureItemFields::Look::Panel, PictureItemFields::Look::Dialog}) {
        SCOPED_TRACE(look == PictureItemFields::Look::Panel ? "panel" : "dialog");
        PictureItemFields fields(nullptr, look);
        QSignalSpy edited(&fields, &PictureItemFields::edited);
        // The width 30.6 is read back as 30. The row also carries content bytes, which the panel
        // must not hand back as if a file had been chosen.
        PictureItemRow row = testing_helpers::pictureRow("MB001", "MB001TP001", "stored",
                                                         QRectF(10, 20, 30.6, 40), "校徽");
        row.path = "/old.png";
        fields.fill(row);
        EXPECT_EQ(edited.count(), 0);
        EXPECT_EQ(fields.read().name, look == PictureItemFields::Look::Dialog ? "校徽" : "")
            << "the panel has no name box";
        EXPECT_EQ(fields.read().width, 30);
        EXPECT_TRUE(fields.read().content.isEmpty()) << "a stored row's bytes stay in the store";

        // Sets the path and remembers the bytes in one step, and counts as a single edit. No file
        // is read, so the paths here need not exist.
        fields.setChosenFile("/new.png", "new bytes");
        EXPECT_EQ(edited.count(), 1);
        EXPECT_EQ(fields.read().path, "/new.png");
        EXPECT_EQ(fields.read().content, "new bytes");
        // As soon as the path names something else the remembered bytes no longer belong to it,
        // and read() must return none; otherwise one file's name would be stored with another
        // file's picture.
        edit(&fields, "编辑框_图片路径")->setText("/typed.png");
        EXPECT_TRUE(fields.read().content.isEmpty());
        // The bytes were held back, not discarded: typing the chosen path again brings them into
        // use.
        edit(&fields, "编辑框_图片路径")->setText("/new.png");
        EXPECT_EQ(fields.read().content, "new bytes");
        fields.setSize({5, 6});
        EXPECT_EQ(fields.read().width, 5);
        EXPECT_EQ(fields.read().height, 6);
        // One edit for the chosen file, two for the typed paths and two for setSize, which changes
        // width and height separately: 1 + 2 + 2 = 5.
        EXPECT_EQ(edited.count(), 5);

        fields.fill(row);
        EXPECT_EQ(edited.count(), 5);
        // A fill also ends the claim of an earlier chosen file, so its bytes cannot slip into the
        // next row.
        EXPECT_TRUE(fields.read().content.isEmpty());
    }
}

// read() replaces the paper fields only; a choice in the list writes its size and is an edit.
TEST(BasicPropertyFields, FillingIsQuietAndReadKeepsTheRestOfTheRow) {
    BasicPropertyFields fields;
    QSignalSpy edited(&fields, &BasicPropertyFields::edited);
    // The row has an unlisted paper and a fractional width, so this one fill checks that the text
    // survives and that 200.7 is cut to 200.
    TemplateRow stored = testing_helpers::templateRow("MB001", "证书", 200.7, 100);
    stored.paperType = "旧式 200*100 mm";
    stored.orientation = "纵向";
    stored.background = "picture";
    fields.fill(stored);
    EXPECT_EQ(edited.count(), 0);
    // The stored row is passed in as the base. Id, name and background have no box in this panel
    // and come from it, so a caller that passed an empty row would lose them.
    TemplateRow read = fields.read(stored);
    EXPECT_EQ(read.id, "MB001");
    EXPECT_EQ(read.background, "picture");
    EXPECT_EQ(read.paperType, "旧式 200*100 mm");
    EXPECT_EQ(read.width, 200);
    EXPECT_EQ(read.orientation, "纵向");

    choose(child<QComboBox>(&fields, "组合框_证书纸型"), "B5 257*182 mm");
    // At least one and not an exact count, because one choice changes the paper text and both size
    // boxes, and each of them may report.
    EXPECT_GE(edited.count(), 1);
    read = fields.read(stored);
    EXPECT_EQ(read.paperType, "B5 257*182 mm");
    EXPECT_EQ(read.width, 257);
    EXPECT_EQ(read.height, 182);
    EXPECT_EQ(read.name, "证书");
}

TEST(ColorButton, ClickStoresTheChosenColourAndCancelKeepsIt) {
    ScriptedPrompter prompter;
    QPushButton button;
    QList<int> reported;
    // The callback is told of user choices only; the setColorValue call below must not reach it.
    setupColorButton(&button, prompter, [&](int value) { reported << value; });
    EXPECT_EQ(colorValue(&button), 0);
    setColorValue(&button, 0x123456);
    // The first click takes the colour, the second takes nullopt, which stands for a cancelled
    // chooser.
    prompter.colorAnswers << QColor(255, 0, 128) << std::nullopt;
    QTest::mouseClick(&button, Qt::LeftButton);
    // Red 255 sits in the low byte and blue 128 in the third: 255 + 8388608 = 8388863.
    EXPECT_EQ(colorValue(&button), 255 + 128 * 65536);
    QTest::mouseClick(&button, Qt::LeftButton); // cancelled
    EXPECT_EQ(colorValue(&button), 255 + 128 * 65536);
    // One entry: neither the value set from code nor the cancelled click was reported.
    EXPECT_EQ(reported, QList<int>{255 + 128 * 65536});
}

TEST(FontCombo, DropDownAddsTheInstalledFamiliesOnceAndKeepsTheText) {
    const QStringList families = QFontDatabase::families();
    // Without installed fonts the list stays empty however often it is opened, so there would be
    // nothing to tell apart.
    if (families.isEmpty())
        GTEST_SKIP() << "no fonts installed";
    QComboBox combo;
    combo.setEditable(true);
    // The text is set while the list is still empty; filling the list later must not replace it
    // with the first family.
    combo.setEditText("宋体");
    setupFontCombo(&combo);
    combo.show();
    EXPECT_EQ(combo.count(), 0); // nothing until the list opens

    // The first opening fills the list. The key and click that follow reach the combo again and
    // must not add the families a second time.
    QTest::keyClick(&combo, Qt::Key_F4);
    combo.hidePopup();
    const int filled = combo.count();
    QTest::keyClick(&combo, Qt::Key_Down, Qt::AltModifier);
    combo.hidePopup();
    QTest::mouseClick(&combo, Qt::LeftButton);
    combo.hidePopup();

    const QStringList texts = itemTexts(&combo);
    EXPECT_EQ(texts.size(), filled);
    // A set drops repeated texts, so equal sizes mean that no family is listed twice.
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), texts.size());
    for (const QString& family : families)
        EXPECT_TRUE(texts.contains(family)) << family.toStdString();
    EXPECT_EQ(combo.currentText(), "宋体");
}

TEST_F(DialogTest, LoadingAPictureFileChecksTheContent) {
    struct Case {
        QString path;
        bool ok;
        QSize size;
        QString error;
    };
    const QString missing = home.path() + "/gone.jpg";
    const QString empty = home.path() + "/empty.jpg";
    ASSERT_TRUE(testing_helpers::writeFile(empty, {}));
    const QString huge = home.path() + "/huge.png";
    // The header claims 13000×12000, which is 156 million pixels. Such a file is refused for its
    // size with a message of its own, and not as a broken picture.
    ASSERT_TRUE(testing_helpers::writeFile(huge, testing_helpers::pngHeaderClaiming(13000, 12000)));
    const QString endless = home.path() + "/endless-scans.jpg";
    // A JPEG with 2000 scans would keep a decoder busy out of all proportion to its size. It must
    // be refused like any file that is not a picture.
    ASSERT_TRUE(testing_helpers::writeFile(endless, testing_helpers::jpegWithRepeatedScans(2000)));
    // What counts is the content and not the suffix: the text file is called notes.png and is
    // still refused. A path that cannot be read as a file is reported by name, a readable one that
    // holds no picture gets the general message.
    const Case cases[] = {
        {widePng, true, {300, 200}, {}},
        {textFile, false, {}, kNotAPictureMessage},
        {empty, false, {}, kNotAPictureMessage},
        {missing, false, {}, "无法读取图片文件：" + missing},
        {home.path(), false, {}, "无法读取图片文件：" + home.path()}, // a folder
        {"/dev/zero", false, {}, "无法读取图片文件：/dev/zero"},      // never read
        {huge, false, {}, "图片像素过多（13000×12000），请缩小后再用。"},
        {endless, false, {}, kNotAPictureMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QSize size;
        QString error;
        const std::optional<QByteArray> bytes = readPictureFile(c.path, &size, &error);
        EXPECT_EQ(bytes.has_value(), c.ok);
        if (c.ok) {
            // The bytes returned are those of the file itself, not a picture decoded and encoded
            // again.
            EXPECT_EQ(*bytes, testing_helpers::readFile(c.path));
            EXPECT_EQ(size, c.size);
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(PictureItemControls, DefaultSizeKeepsThePictureProportions) {
    struct Case {
        QSize picture;
        QSize expected;
    };
    // The longer side becomes 150 and the other follows. 100×400 gives 100 * 150 / 400 = 37.5,
    // rounded to 38. 64×64 is enlarged to 150×150. 3000×1 would round to 0 and is held at 1. An
    // unset size has no proportions and gives the full square.
    const Case cases[] = {
        {{300, 200}, {150, 100}}, {{100, 400}, {38, 150}}, {{64, 64}, {150, 150}},
        {{3000, 1}, {150, 1}},    {{}, {150, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
        EXPECT_EQ(defaultPictureSize(c.picture), c.expected);
    }
}

TEST_F(DialogTest, PictureItemDialogRefusesWhatItCannotSave) {
    addTemplate("MB001");
    struct Case {
        const char* name;
        QString path;
        QString message;
    };
    // The first row has a good file and no name, the others a name and an unusable path. The path
    // is typed and not browsed for, so these checks happen at save time.
    const Case cases[] = {
        {"", widePng, "为便于识别，请输入图片名称"},
        {"校徽", "", "请选择图片文件"},
        {"校徽", textFile, kNotAPictureMessage},
        {"校徽", home.path() + "/gone.png", "无法读取图片文件：" + home.path() + "/gone.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        prompter.messages.clear();
        PictureItemDialog dialog(docOn("MB001"), prompter);
        dialog.show();
        edit(&dialog, "编辑框_图片名称")->setText(c.name);
        edit(&dialog, "编辑框_图片路径")->setText(c.path);
        click(&dialog, "按钮_保存图片属性");
        EXPECT_EQ(prompter.messages, QStringList{c.message});
        expectStillOpen(dialog);
        // Nothing was stored in any round, which also keeps the rounds independent of each other.
        EXPECT_TRUE(store.pictureItems("MB001").isEmpty());
    }

    // Browsing to a non-picture is refused at once and leaves the path alone.
    PictureItemDialog dialog(docOn("MB001"), prompter);
    prompter.messages.clear();
    prompter.openFileAnswers << textFile;
    click(&dialog, "超级按钮_选择图片文件");
    EXPECT_EQ(prompter.messages, QStringList{kNotAPictureMessage});
    EXPECT_TRUE(edit(&dialog, "编辑框_图片路径")->text().isEmpty());
}

TEST_F(DialogTest, PictureItemDialogStoresTheFileBytesAtTheirProportions) {
    addTemplate("MB001", "毕业证书");
    PictureItemDialog dialog(docOn("MB001"), prompter);
    dialog.show();
    EXPECT_EQ(edit(&dialog, "编辑框_所属模板")->text(), "毕业证书");
    edit(&dialog, "编辑框_图片名称")->setText("照片");
    // Both answers are queued up front; the first click takes the tall picture, the second the
    // wide one.
    prompter.openFileAnswers << tallPng << widePng;
    click(&dialog, "超级按钮_选择图片文件");
    EXPECT_EQ(prompter.fileDialogTitles.last(), "选择图片");
    EXPECT_EQ(prompter.fileDialogFilters.last(), kPictureFileFilter);
    // The 100×400 picture scaled so that its longer side is 150: the width 37.5 is rounded to 38.
    EXPECT_EQ(edit(&dialog, "编辑框_图片宽度")->text(), "38");
    EXPECT_EQ(edit(&dialog, "编辑框_图片高度")->text(), "150");
    // A second choice replaces the size this dialog filled in, not one the user typed.
    click(&dialog, "超级按钮_选择图片文件");
    EXPECT_EQ(edit(&dialog, "编辑框_图片路径")->text(), widePng);
    EXPECT_EQ(edit(&dialog, "编辑框_图片宽度")->text(), "150");
    EXPECT_EQ(edit(&dialog, "编辑框_图片高度")->text(), "100");
    edit(&dialog, "编辑框_图片横位")->setText("20.9");
    edit(&dialog, "编辑框_图片竖位")->setText("30");
    click(&dialog, "按钮_保存图片属性");
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.savedItemId(), "MB001TP001");

    const std::optional<PictureItemRow> row = store.readPictureItem("MB001TP001");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->templateId, "MB001");
    EXPECT_EQ(row->name, "照片");
    EXPECT_EQ(row->path, widePng);
    // The row holds the bytes of the second file, matching its path; bytes kept from the first
    // choice would show here.
    EXPECT_EQ(row->content, testing_helpers::readFile(widePng));
    EXPECT_EQ(row->width, 150);
    EXPECT_EQ(row->height, 100);
    EXPECT_EQ(row->left, 20);
    EXPECT_EQ(row->top, 30);
    EXPECT_TRUE(row->visible);

    PictureItemDialog next(docOn("MB001"), prompter);
    // Typed before a picture is chosen, which marks the size as the user's own: the tall picture
    // would otherwise turn it into 38×150.
    edit(&next, "编辑框_图片宽度")->setText("80");
    edit(&next, "编辑框_图片高度")->setText("60");
    prompter.openFileAnswers << tallPng;
    click(&next, "超级按钮_选择图片文件");
    EXPECT_EQ(edit(&next, "编辑框_图片宽度")->text(), "80");
    EXPECT_EQ(edit(&next, "编辑框_图片高度")->text(), "60");
    // The id moves on because the first dialog saved MB001TP001; pictures are numbered under TP,
    // apart from the texts under WB.
    EXPECT_EQ(next.itemId(), "MB001TP002");
}

TEST(ExportSizeDialog, StartsAtTheSurfaceSizeAndStoresTheLeadingIntegers) {
    struct Case {
        const char* width;
        const char* height;
        qint64 expectedWidth;
        qint64 expectedHeight;
    };
    // The dialog confirms whatever integer it reads, even one that is no usable size: -50 and 0
    // come through as they are, and "abc" gives 0. Checking the range is therefore left to the
    // code that uses the numbers.
    const Case cases[] = {
        {"1014", "718", 1014, 718}, // unchanged
        {"-50", "0", -50, 0},
        {"800.9px", "abc", 800, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ScriptedPrompter prompter;
        ExportSizeDialog dialog(QSize(1014, 718));
        EXPECT_EQ(edit(&dialog, "编辑框_宽度")->text(), "1014");
        EXPECT_EQ(edit(&dialog, "编辑框_高度")->text(), "718");
        // Runs when prompter.exec is called below. OK is clicked inside, so the returned result is
        // already Accepted.
        prompter.onExec = [&](QDialog& d) {
            edit(&d, "编辑框_宽度")->setText(c.width);
            edit(&d, "编辑框_高度")->setText(c.height);
            click(&d, "按钮_确定");
            return d.result();
        };
        EXPECT_EQ(prompter.exec(dialog), QDialog::Accepted);
        EXPECT_EQ(prompter.executed, QStringList{"设置图像像素"});
        EXPECT_TRUE(dialog.confirmed());
        EXPECT_EQ(dialog.exportWidth(), c.expectedWidth);
        EXPECT_EQ(dialog.exportHeight(), c.expectedHeight);
    }

    // Closing the window also ends the dialog, so confirmed() is what tells a caller that the
    // typed size was agreed to.
    ExportSizeDialog closed(QSize(1014, 718));
    closed.show();
    edit(&closed, "编辑框_宽度")->setText("10");
    closed.close(); // the title bar's close box
    EXPECT_FALSE(closed.confirmed());
    EXPECT_EQ(closed.result(), QDialog::Rejected);
}

TEST_F(DialogTest, TextItemDialogOpensWithTheNameToType) {
    addTemplate("MB001");
    TextItemDialog dialog(docOn("MB001"), prompter);
    dialog.show();
    // Lets the events posted by show() be delivered before the focus is looked at.
    QApplication::processEvents();
    // The dialog's own focusWidget is asked, which does not need the window to be active; a check
    // through hasFocus would depend on the window system.
    EXPECT_EQ(dialog.focusWidget(), edit(&dialog, "编辑框_文本名称"));
}

// Rows whose every cell is empty are left out of the import, and the window says how many.
TEST(ImportExcelDialog, SaysHowManyEmptyRowsWereSkipped) {
    QTemporaryDir dir;
    const QString csv = dir.filePath("名单.csv");
    // The two empty rows are the line with a lone comma and the blank line. The first line
    // supplies the headings and is not among the imported rows.
    ASSERT_TRUE(testing_helpers::writeFile(csv, "姓名,编号\n张三,1\n,\n\n李四,2\n"));
    ScriptedPrompter prompter;
    ImportExcelDialog dialog(prompter);
    ASSERT_TRUE(dialog.openFile(csv));
    dialog.findChild<QPushButton*>("按钮_导入")->click();
    ASSERT_TRUE(dialog.table());
    EXPECT_EQ(dialog.table()->rows, (QList<QStringList>{{"张三", "1"}, {"李四", "2"}}));
    EXPECT_EQ(prompter.messages,
              QStringList{QStringLiteral("已跳过 2 个空行（整行单元格都为空），它们不打印。")});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A CSV's encoding shows beside the preview, found by itself; choosing another reads the file
// again in it, and the import uses the one chosen. Workbooks show none.
TEST(ImportExcelDialog, ShowsTheTextEncodingAndTakesAnother) {
    QTemporaryDir dir;
    const QString csv = dir.filePath("liste.csv");
    // The accented letters are single Windows-1252 bytes, which do not form valid UTF-8. The
    // letter after \xe9 is written as \x61 because a plain a would be read as a further hex digit
    // of the escape.
    ASSERT_TRUE(testing_helpers::writeFile(csv, "nom,ville\npremi\xe8re,Orl\xe9\x61ns\n"));
    ScriptedPrompter prompter;
    ImportExcelDialog dialog(prompter);
    ASSERT_TRUE(dialog.openFile(csv));
    auto* encoding = dialog.findChild<QComboBox*>("组合框_编码");
    auto* preview = dialog.findChild<QTableWidget*>("高级表格_预览");
    ASSERT_TRUE(encoding && preview);
    EXPECT_FALSE(encoding->isHidden());
    EXPECT_EQ(encoding->currentText(), QStringLiteral("自动识别（Windows-1252）"));
    // Row 0 of the preview holds the heading line, so the first data row is row 1.
    EXPECT_EQ(preview->item(1, 0)->text(), QStringLiteral("première"));
    encoding->setCurrentIndex(encoding->findText("GB18030"));
    // setCurrentIndex does not emit activated, the signal for a user's choice, so it is sent by
    // hand to make the dialog read the file again.
    emit encoding->activated(encoding->currentIndex());
    // The same bytes read as GB18030 give other characters. The test asks only for a difference,
    // as the exact garbled text does not matter.
    EXPECT_NE(preview->item(1, 0)->text(), QStringLiteral("première"));
    dialog.findChild<QPushButton*>("按钮_导入")->click();
    ASSERT_TRUE(dialog.table());
    // The table carries the encoding that was chosen, without the 自动识别 wording used for a detected
    // one.
    EXPECT_EQ(dialog.table()->textEncoding, "GB18030");

    // The counterpart: Chinese text saved as UTF-8 is detected as such, and neither import raises
    // a message.
    const QString utf8 = dir.filePath("名单.csv");
    ASSERT_TRUE(testing_helpers::writeFile(utf8, "姓名\n张三\n"));
    ImportExcelDialog again(prompter);
    ASSERT_TRUE(again.openFile(utf8));
    EXPECT_EQ(again.findChild<QComboBox*>("组合框_编码")->currentText(),
              QStringLiteral("自动识别（UTF-8）"));
    EXPECT_TRUE(prompter.messages.isEmpty());
}

namespace {

// The printers the window would list, a sheet printer that records instead of printing.
class CalibrationDialogTest : public ::testing::Test {
protected:
    // What one test sheet was printed with, copied out of the sheet inside the callback so that it
    // can be checked after the sheet is gone.
    struct Printed {
        QString printer;
        Calibration with;
        QSizeF paperMm;
        bool portrait;
    };

    // Opens a shown dialog on the given paper. Office-2 is passed as the printer to start on,
    // which is why it is selected although PDF comes first in the list. The dialogs refer to the
    // fixture's members, so they must not outlive the test.
    std::unique_ptr<PrinterCalibrationDialog>
    open(const Page& paper, const QStringList& printers = {"PDF", "Office-2"}) {
        auto dialog = std::make_unique<PrinterCalibrationDialog>(printers, paper, iniPath(),
                                                                 prompter, nullptr, "Office-2");
        dialog->setSheetPrinter(
            [this](const QString& printer, const CalibrationSheet& sheet, QString* error) {
                // A non-empty failPrinting makes the sheet fail with that text and leaves printed
                // untouched, so the tests can count successful sheets only.
                if (!failPrinting.isEmpty()) {
                    *error = failPrinting;
                    return false;
                }
                printed.append({printer, sheet.printedWith(), sheet.paperMm(), sheet.portrait()});
                return true;
            });
        dialog->show();
        return dialog;
    }
    // Only size and orientation are set. A default Page has no size, which the dialog treats as
    // having no template paper.
    static Page paper(double w, double h, bool portrait) {
        Page p;
        p.widthMm = w;
        p.heightMm = h;
        p.portrait = portrait;
        return p;
    }
    QString iniPath() const { return home.path() + "/ini/sys.ini"; }
    // Reads the ini file and not the dialog, so it proves what was written. A printer without an
    // entry, or a file that does not exist yet, is no error and gives the neutral calibration.
    Calibration saved(const QString& printer) const {
        QString error;
        const auto c = calibration_settings::read(iniPath(), printer, &error);
        EXPECT_TRUE(c) << error.toStdString();
        return c.value_or(Calibration());
    }
    // The four boxes as text, in the order X offset, Y offset, X scale, Y scale. Comparing text
    // also fixes the number of decimals shown.
    static QStringList shown(const QWidget* d) {
        QStringList values;
        for (const char* name : {"编辑框_偏移X", "编辑框_偏移Y", "编辑框_缩放X", "编辑框_缩放Y"})
            values << edit(d, name)->text();
        return values;
    }
    // Takes exactly four values: the cross's distance from the left and from the top, then the
    // lengths of the horizontal and the vertical bar. A perfect sheet measures 20, 20, 100 and
    // 100.
    static void measure(const QWidget* d, const QStringList& values) {
        const char* names[] = {"编辑框_十字左距", "编辑框_十字上距", "编辑框_横条长度",
                               "编辑框_竖条长度"};
        for (int i = 0; i < 4; ++i)
            edit(d, names[i])->setText(values[i]);
    }

    TempHome home;
    ScriptedPrompter prompter;
    QList<Printed> printed;
    QString failPrinting;
};

} // namespace

TEST_F(CalibrationDialogTest, MeasureComputeSavePrintAndConfirm) {
    // One dialog goes through the whole course, and the steps build on each other: the second
    // sheet only makes sense after the first correction has been saved.
    const auto d = open(paper(238, 170, false));
    EXPECT_EQ(d->windowTitle(), "打印机校准");
    auto* printers = child<QComboBox>(d.get(), "组合框_打印机");
    EXPECT_EQ(itemTexts(printers), (QStringList{"PDF", "Office-2"}));
    EXPECT_EQ(printers->currentText(), "Office-2");
    choose(printers, "PDF");
    EXPECT_TRUE(child<QLabel>(d.get(), "标签_纸张")->text().contains("238×170 mm，横向"));
    EXPECT_EQ(shown(d.get()), (QStringList{"0.0", "0.0", "100.00", "100.00"}));

    // The first sheet: 1.5 mm to the right and 0.8 mm high, bars 99.5 and 100.5 mm.
    click(d.get(), "按钮_打印校准页");
    // An ASSERT because the next lines index the list.
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].printer, "PDF");
    EXPECT_EQ(printed[0].with, Calibration());
    measure(d.get(), {"21.5", "19.2", "99.5", "100.5"});
    click(d.get(), "按钮_计算");
    EXPECT_EQ(prompter.messages, QStringList());
    // 20 - 21.5 / 0.995 = -1.608, 20 - 19.2 / 1.005 = 0.896; 100 / 0.995, 100 / 1.005.
    EXPECT_EQ(shown(d.get()), (QStringList{"-1.6", "0.9", "100.50", "99.50"}));
    EXPECT_EQ(saved("PDF"), Calibration()) << "nothing is saved before 保存";

    // Printing again before saving asks; cancelled, nothing prints and nothing is saved.
    click(d.get(), "按钮_打印校准页");
    // No confirm answer has been queued at this point, and the prompter then declines. That is
    // what cancels the printing.
    ASSERT_EQ(prompter.questions.size(), 1);
    EXPECT_TRUE(prompter.questions[0].contains("尚未保存"));
    EXPECT_EQ(printed.size(), 1);
    EXPECT_EQ(saved("PDF"), Calibration());
    // Agreed, the values are saved and the confirming sheet carries them.
    prompter.confirmAnswers = {true};
    click(d.get(), "按钮_打印校准页");
    // The order is X offset, Y offset, X scale, Y scale. These are the rounded values from the
    // boxes, so the sheet is printed with what the user saw.
    const Calibration expected{-1.6, 0.9, 100.5, 99.5};
    EXPECT_EQ(saved("PDF"), expected);
    ASSERT_EQ(printed.size(), 2);
    EXPECT_EQ(printed[1].with, expected);
    EXPECT_TRUE(child<QLabel>(d.get(), "标签_已保存")->text().contains("X -1.6 mm"));

    // The confirming sheet measures true: the values stay.
    measure(d.get(), {"20", "20", "100", "100"});
    click(d.get(), "按钮_计算");
    // A measurement corrects the values the sheet was printed with. A true sheet adds nothing to
    // them; worked out from zero, it would have reset them to 0 and 100.
    EXPECT_EQ(shown(d.get()), (QStringList{"-1.6", "0.9", "100.50", "99.50"}));

    // Each printer keeps its own.
    choose(printers, "Office-2");
    // Nothing was saved for this printer, so it shows the neutral values and not those left in the
    // boxes from PDF.
    EXPECT_EQ(shown(d.get()), (QStringList{"0.0", "0.0", "100.00", "100.00"}));
    choose(printers, "PDF");
    EXPECT_EQ(shown(d.get()), (QStringList{"-1.6", "0.9", "100.50", "99.50"}));
    EXPECT_EQ(saved("Office-2"), Calibration());
    click(d.get(), "按钮_关闭");
    // With everything saved, closing asks nothing and ends the dialog at once.
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

TEST_F(CalibrationDialogTest, ValuesOutOfRangeAreRefusedAndNothingIsSaved) {
    const auto d = open(paper(210, 297, true));
    // The limits are ±30 mm and 95 to 105 %. A bar of 90 mm needs 100 / 0.9 = 111.11 %, and a
    // cross at 55 mm needs 20 - 55 = -35 mm, so both are refused. The measured rows must stay
    // before the typed ones, because they expect the boxes still at 0 and 100 and typed values
    // stay in them.
    const struct {
        QStringList measured; // empty: the four values typed directly
        QStringList typed;
        const char* said;
    } cases[] = {
        {{"20", "20", "90", "100"}, {}, "X方向缩放为 111.11 %"},
        {{"20", "55", "100", "100"}, {}, "Y方向偏移为 -35.0 mm"},
        {{"0", "20", "100", "100"}, {}, "测量值必须大于 0"},
        {{"20", "20", "abc", "100"}, {}, "请在“横条的长度”中填写数值"},
        {{}, {"31", "0", "100", "100"}, "X方向偏移须在 -30.0 … +30.0 mm 之间"},
        {{}, {"0", "0", "100", "94.5"}, "Y方向缩放须在 95.00 … 105.00 % 之间"},
        {{}, {"0.25", "0", "100", "100"}, "X方向偏移以 0.1 mm 为单位"},
        {{}, {"", "0", "100", "100"}, "请在“X 偏移”中填写数值"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        prompter.messages.clear();
        if (!c.measured.isEmpty()) {
            measure(d.get(), c.measured);
            click(d.get(), "按钮_计算");
            // A refused calculation must not fill in even the values that would have been in
            // range.
            EXPECT_EQ(shown(d.get()), (QStringList{"0.0", "0.0", "100.00", "100.00"}));
        } else {
            const char* names[] = {"编辑框_偏移X", "编辑框_偏移Y", "编辑框_缩放X", "编辑框_缩放Y"};
            for (int i = 0; i < 4; ++i)
                edit(d.get(), names[i])->setText(c.typed[i]);
            // Typed values are checked when saving; 0.25 is refused and not rounded, since offsets
            // go in steps of 0.1 mm.
            click(d.get(), "按钮_保存");
        }
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_TRUE(prompter.messages[0].contains(QString::fromUtf8(c.said)))
            << prompter.messages[0].toStdString();
        EXPECT_EQ(saved("Office-2"), Calibration());
    }
    // Stronger than reading neutral values back: a refused save does not even create the file.
    EXPECT_FALSE(QFile::exists(iniPath()));
    // Closing with the refused values still typed asks first.
    click(d.get(), "按钮_关闭");
    // Again no answer is queued, so the question is declined and the window has to stay open.
    EXPECT_EQ(prompter.questions.size(), 1);
    expectStillOpen(*d);
}

TEST_F(CalibrationDialogTest, SheetGoesOnTheTemplatesPaperOrA4) {
    struct Case {
        Page paper;
        const char* label;
        QSizeF sheet;
        bool portrait;
    };
    // The first entry names Case so that the braced list has a type. Page() has no size, and the
    // sheet then falls back to portrait A4.
    for (const Case& c :
         {Case{paper(238, 170, false), "238×170 mm，横向（当前模板的纸张）", {238, 170}, false},
          Case{paper(170, 238, true), "170×238 mm，纵向（当前模板的纸张）", {170, 238}, true},
          Case{Page(), "A4 210×297 mm，纵向（没有选中有纸张大小的模板）", {210, 297}, true}}) {
        SCOPED_TRACE(c.label);
        printed.clear();
        const auto d = open(c.paper);
        EXPECT_TRUE(
            child<QLabel>(d.get(), "标签_纸张")->text().contains(QString::fromUtf8(c.label)));
        // Typed values are saved and then printed with.
        edit(d.get(), "编辑框_偏移X")->setText("2");
        edit(d.get(), "编辑框_缩放Y")->setText("99.5");
        // Saved before printing, so the print goes ahead without the question about unsaved
        // values; the empty question list below depends on this order.
        click(d.get(), "按钮_保存");
        click(d.get(), "按钮_打印校准页");
        ASSERT_EQ(printed.size(), 1);
        EXPECT_EQ(printed[0].printer, "Office-2");
        EXPECT_EQ(printed[0].paperMm, c.sheet);
        EXPECT_EQ(printed[0].portrait, c.portrait);
        // The two boxes that were not typed in keep 0 and 100.
        EXPECT_EQ(printed[0].with, (Calibration{2.0, 0, 100, 99.5}));
        EXPECT_EQ(prompter.questions, QStringList());
    }
    // A paper too small for the sheet, a failing printer, no printer at all: messages only.
    printed.clear();
    {
        // 90×54 mm is below the 120×120 mm the sheet needs. The refusal names the limit, and the
        // count at the end shows that no sheet was printed.
        const auto d = open(paper(90, 54, false));
        click(d.get(), "按钮_打印校准页");
        EXPECT_TRUE(prompter.messages.last().contains("校准页至少需要 120×120 mm 的纸张"));
    }
    // Stays set for the rest of the test, so the block after the next one runs with it as well.
    failPrinting = "找不到打印机“Office-2”，不能打印！";
    {
        const auto d = open(paper(238, 170, false));
        click(d.get(), "按钮_打印校准页");
        ASSERT_FALSE(prompter.messages.isEmpty());
        EXPECT_TRUE(prompter.messages.last().contains("校准页未能打印：找不到打印机"));
    }
    {
        // The braces pass an empty printer list instead of the default two names. The message is
        // then about the missing printers and not the failPrinting text, and the window can still
        // be closed.
        const auto d = open(paper(238, 170, false), {});
        click(d.get(), "按钮_打印校准页");
        EXPECT_TRUE(prompter.messages.last().contains("本机没有打印机"));
        click(d.get(), "按钮_关闭");
        EXPECT_EQ(d->result(), QDialog::Accepted);
    }
    EXPECT_EQ(printed.size(), 0);
}

// 排版方式 换行并缩小 is offered after the three that were, and is kept by the store and by a
// template file.
TEST_F(DialogTest, TextBoxDialogOffersWrapAndShrinkAndItIsKept) {
    addTemplate("MB001");
    TextBox chosen;
    {
        // Braces are needed: with round brackets this line would declare a function instead of a
        // dialog.
        TextBoxDialog d{TextBox()};
        auto* modes = child<QComboBox>(&d, "组合框_排版方式");
        QStringList offered;
        for (int i = 0; i < modes->count(); ++i)
            offered << modes->itemText(i);
        EXPECT_EQ(offered, (QStringList{"按原样", "自动换行", "缩小适应", "换行并缩小"}));
        edit(&d, "编辑框_框宽")->setText("300");
        edit(&d, "编辑框_框高")->setText("90");
        // Index 3 is the fourth entry and must map to WrapAndShrink. The three before it keep the
        // indexes the other tests use, where 2 is 缩小适应.
        modes->setCurrentIndex(3);
        // The box is read from the controls directly, without confirming or even showing the
        // window.
        chosen = d.box();
    }
    EXPECT_EQ(chosen.mode, TextBox::WrapAndShrink);
    TextItemRow row = testing_helpers::textRow("MB001", "MB001WB001");
    row.box = chosen;
    ASSERT_TRUE(store.insertTextItem(row));
    EXPECT_EQ(store.readTextItem("MB001WB001")->box, chosen);

    const QString file = home.path() + "/box.pdt";
    QString error;
    ASSERT_TRUE(TemplateFile::write(store, "MB001", file, &error)) << qPrintable(error);
    // A second home with its own empty database, so an item found there can only have come through
    // the file.
    TempHome other;
    TemplateStore into;
    ASSERT_TRUE(into.open(other.dbPath()));
    const auto contents = TemplateFile::read(file, &error);
    ASSERT_TRUE(contents) << qPrintable(error);
    ASSERT_TRUE(TemplateFile::import(into, *contents, QString(), &error)) << qPrintable(error);
    const auto imported = into.readTextItem("MB001WB001");
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->box, chosen);
    // Closes the circle: the imported value must also select the right entry when the window is
    // opened on it.
    TextBoxDialog shown(imported->box);
    EXPECT_EQ(child<QComboBox>(&shown, "组合框_排版方式")->currentText(), "换行并缩小");
}

// 打印记录 shows how each print went out: the calibration, whether the reference picture was
// printed, and the pages whose texts ran over their boxes (the whole message on hover).
TEST_F(DialogTest, PrintHistoryShowsCalibrationBackgroundAndOverflows) {
    PrintRecord calibrated;
    calibrated.time = QDateTime(QDate(2027, 1, 2), QTime(9, 0));
    calibrated.source = "批量打印";
    calibrated.templateId = "MB001";
    calibrated.output = "打印机";
    calibrated.target = "PDF";
    // Stored as finished text and not as four numbers, so the window shows the calibration as it
    // was described at the time of printing.
    calibrated.calibration = calibration::describe(Calibration{2.0, -1.5, 100.5, 99.5});
    calibrated.background = true;
    // A heading line followed by one line for each page; the grid cell leaves out the heading
    // while the tooltip keeps it.
    calibrated.overflows =
        "以下文字缩到最小字号仍超出文本框，请检查这些页：\n第 5 行：评语\n第 9 行：评语";
    // A copy that differs only in the three fields under test, so the two rows show each column in
    // its filled and its empty form.
    PrintRecord plain = calibrated;
    plain.calibration.clear();
    plain.background = false;
    plain.overflows.clear();
    PrintHistoryWindow w(prompter, {calibrated, plain});
    auto* grid = w.findChild<QTableWidget*>("高级表格_打印记录");
    ASSERT_TRUE(grid);
    // Finds the column by its heading, so the checks do not depend on column order. Null comes
    // back for an unknown heading or a cell without an item, which the ASSERT in the loop catches
    // before the text is read.
    const auto cell = [&](int row, const QString& heading) -> QTableWidgetItem* {
        for (int c = 0; c < grid->columnCount(); ++c)
            if (grid->horizontalHeaderItem(c)->text() == heading)
                return grid->item(row, c);
        ADD_FAILURE() << "no column " << qPrintable(heading);
        return nullptr;
    };
    const struct {
        const char* heading;
        QString first, second;
    } shown[] = {
        {"校准", "偏移 X +2.0 mm，Y -1.5 mm；缩放 X 100.50 %，Y 99.50 %", "无"},
        {"连背景打印", "是", "否"},
        {"超出文本框", "第 5 行：评语；第 9 行：评语", "—"},
    };
    for (const auto& s : shown) {
        SCOPED_TRACE(s.heading);
        ASSERT_TRUE(cell(0, s.heading) && cell(1, s.heading));
        EXPECT_EQ(cell(0, s.heading)->text(), s.first);
        EXPECT_EQ(cell(1, s.heading)->text(), s.second);
    }
    EXPECT_EQ(cell(0, "超出文本框")->toolTip(), calibrated.overflows);
    // Here the column is addressed by number on purpose: a new column inserted before it would
    // shift it and fail this check.
    EXPECT_EQ(grid->item(0, 8)->text(), "完成") << "the columns before stay where they were";
}
