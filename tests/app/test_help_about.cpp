/*
 * Checks the help and about windows, the built-in icons, and the generated forms behind the
 * program's windows. The window tests construct the real classes, while the form tests apply
 * setupUi() to a plain widget, so they see the designed state before a window class changes it.
 * forms() is the shared table for three of the form tests: each builds every form anew through its
 * factory and then compares controls, names and places, or caption widths. Menus, hidden panels
 * and the paper lists have tests of their own.
 */
#include "TestHelpers.h"
#include "app/AboutWindow.h"
#include "app/HelpWindow.h"
#include "widgets/Icons.h"

#include "ui_AboutWindow.h"
#include "ui_BatchPrintDialog.h"
#include "ui_ExportSizeDialog.h"
#include "ui_HelpWindow.h"
#include "ui_ImportExcelDialog.h"
#include "ui_MainWindow.h"
#include "ui_PictureItemDialog.h"
#include "ui_PrintHistoryWindow.h"
#include "ui_TemplateInfoDialog.h"
#include "ui_TextBoxDialog.h"
#include "ui_TextItemDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using testing_helpers::writeFile;

namespace {

// Finds the text box by object name, so the tests need no access to the window's members; null
// comes back if the name is gone.
QPlainTextEdit* helpBox(QWidget& window) {
    return window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"));
}

// Writes the same text in five encodings and expects the same characters back each time, so the
// window has to work out the encoding from the bytes alone. The CR LF case must come back with
// plain newlines, because the result is compared with `text` and not with `crlf`.
TEST(HelpWindow, ShowsHelpFileInItsEncoding) {
    const QString text = QStringLiteral("蓝舟排印台 操作说明\n一、模板\n纸张宽度 238 mm，“横向”\n");
    QString crlf = text;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const QByteArray gbk = QStringEncoder("GB18030").encode(text);
    // Stops here if this Qt build has no converter for GB18030; otherwise the GBK cases would test
    // an empty file.
    ASSERT_FALSE(gbk.isEmpty());
    // The bytes FF FE are the byte order mark for little-endian UTF-16. After it each unit goes
    // out low byte first: 蓝 is U+84DD and becomes DD 84.
    QByteArray utf16le("\xFF\xFE");
    for (const QChar c : text) {
        utf16le.append(char(c.unicode() & 0xFF));
        utf16le.append(char(c.unicode() >> 8));
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + text.toUtf8()},
        {"GBK", gbk},
        {"GBK with CR LF", QStringEncoder("GB18030").encode(crlf)},
        {"UTF-16 LE with BOM", utf16le},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        // Every round overwrites the same file, so the path gives no clue to the encoding. The box
        // is read straight after construction, which means the constructor must already have
        // loaded the text.
        const QString path = dir.filePath(QStringLiteral("help.txt"));
        ASSERT_TRUE(writeFile(path, c.bytes));
        HelpWindow window(path);
        ASSERT_NE(helpBox(window), nullptr);
        EXPECT_EQ(helpBox(window)->toPlainText(), text) << c.name;
        EXPECT_TRUE(helpBox(window)->isReadOnly()) << c.name;
    }
}

// Covers four ways to have nothing to show: a file that does not exist, one with no bytes, a
// directory in place of a file, and no path at all. In each case the window must still open, with
// its box present and empty.
TEST(HelpWindow, MissingEmptyOrUnreadableFileGivesEmptyBox) {
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    ASSERT_TRUE(writeFile(empty, {}));
    for (const QString& path :
         {dir.filePath(QStringLiteral("missing.txt")), empty, dir.path(), QString()}) {
        HelpWindow window(path);
        EXPECT_TRUE(helpBox(window)->toPlainText().isEmpty()) << path.toStdString();
    }
}

TEST(HelpWindow, EditBoxStaysOnePixelInsideWhenResized) {
    // The braces matter: with QString() in their place this line would declare a function instead
    // of creating a window.
    HelpWindow window(QString{});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The sizes grow in one direction while shrinking in the other, so a layout that follows only
    // the width or only the height is caught.
    for (const QSize size : {QSize(625, 473), QSize(900, 320), QSize(301, 700)}) {
        window.resize(size);
        // A window system may apply a resize later than the call, so the test waits for the size
        // before it reads the geometry.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == size; }));
        QApplication::processEvents();
        // One pixel stays free on each side, hence two less in each direction: a window of 625 x
        // 473 gives a box at (1, 1) of 623 x 471.
        EXPECT_EQ(helpBox(window)->geometry(), QRect(1, 1, size.width() - 2, size.height() - 2))
            << size.width() << "x" << size.height();
    }
}

// Uses the real window class, since the form table checks only the places and the read-only state
// of these boxes, not their text.
TEST(AboutWindow, ShowsNameVersionAndPicture) {
    AboutWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("关于程序"));
    const auto line = [&](const char* name) {
        return window.findChild<QLineEdit*>(QString::fromUtf8(name))->text();
    };
    EXPECT_EQ(line("编辑框_软件名称"), QStringLiteral("程序名称：蓝舟排印台"));
    EXPECT_EQ(line("编辑框_软件版本"), QStringLiteral("程序版本：V2.0.1019"));
    const QLabel* picture = window.findChild<QLabel*>(QStringLiteral("图片框1"));
    ASSERT_NE(picture, nullptr);
    // The same size as the "product" picture in the icon test below.
    EXPECT_EQ(picture->pixmap().size(), QSize(88, 104));
}

// Reads each picture directly from the compiled-in resources and then again through loadIcon(). A
// picture missing from the resources gives a null image whose size is 0 x 0, so the size check
// also reports a missing file.
TEST(Icons, PicturesAreBuiltIn) {
    const struct {
        const char* name;
        QSize size;
    } pictures[] = {{"add", {20, 20}},          {"edit", {20, 20}},   {"delete", {20, 20}},
                    {"save", {20, 20}},         {"folder", {20, 20}}, {"panel-open", {20, 20}},
                    {"panel-closed", {20, 20}}, {"close", {20, 20}},  {"product", {88, 104}},
                    {"app", {64, 64}}};
    for (const auto& p : pictures) {
        const QImage image(QStringLiteral(":/icons/%1.png").arg(QLatin1String(p.name)));
        EXPECT_EQ(image.size(), p.size) << p.name;
        EXPECT_FALSE(loadIcon(QLatin1String(p.name)).isNull()) << p.name;
    }
}

// Applies the icons to the bare form and compares in both directions: a button outside `toggles`
// without an icon fails, and so does a toggle that has one. A new image button therefore needs a
// picture, and a new toggle needs an entry in the set.
TEST(Icons, EveryImageButtonOfTheMainWindowGetsAPicture) {
    QMainWindow window;
    Ui::MainWindow ui;
    ui.setupUi(&window);
    applyIcons(&window);
    const QSet<QString> toggles = {QStringLiteral("超级按钮_基本属性开合"),
                                   QStringLiteral("超级按钮_文字组开合"),
                                   QStringLiteral("超级按钮_图片组开合"),
                                   QStringLiteral("超级按钮_条码组开合")};
    for (const QToolButton* button : window.findChildren<QToolButton*>()) {
        // Qt gives its own helper widgets names that start with "qt_"; they are not part of the
        // form.
        if (button->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        // The toggles show their state as "-" or "+", never a picture.
        EXPECT_EQ(button->icon().isNull(), toggles.contains(button->objectName()))
            << button->objectName().toStdString();
    }
    EXPECT_FALSE(window.windowIcon().isNull());
}

// ---- Forms ----------------------------------------------------------------------------

struct Control {
    // A row describes what is expected of one control, found by its object name. Only name and
    // class are required; the other members are compared only when set, so the same control may
    // appear in several rows that each check something different.
    const char* name;
    // The exact class name from the meta object, not a base class: a promoted widget is listed as
    // "TextItemFields", never as the QWidget it derives from.
    const char* cls;
    const char* parent = nullptr;  // object name of the container; null: not checked
    QRect geometry = {};           // null: not checked
    // An empty string is not the same as null here: "" demands an empty caption, null skips the
    // check.
    const char* caption = nullptr; // text, title or current text; null: not checked
    const char* tip = nullptr;
    const char* besideLabel = nullptr; // a label with this text sits to the left on the same row
};

// One generated form with its factory and expectations. A default QSize is invalid, which marks
// the size as not checked. The string members are bare pointers, so they have to point to literals
// or other storage that outlives the table.
struct Form {
    const char* ui;
    std::function<std::unique_ptr<QWidget>()> make;
    const char* objectName;
    const char* title;
    QSize size;
    std::vector<Control> controls;
    std::vector<const char*> readOnly;
};

// Creates a plain W and lets the generated U fill it, so one template serves every form. The
// factory runs once per test and form, which keeps the tests from sharing any widget state.
template <class U, class W> std::unique_ptr<QWidget> build() {
    auto widget = std::make_unique<W>();
    // This object holds only pointers and may end with the function; the controls live on as
    // children of the widget, which the caller owns and deletes.
    U ui;
    ui.setupUi(widget.get());
    return widget;
}

// Gives the visible text of a control, whichever property holds it. The button branch covers push,
// tool, check and radio buttons at once. A class without a branch yields a null string, which
// compares equal to "", so add a branch here before giving a caption to a new kind of control.
QString captionOf(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->toPlainText();
    return {};
}

// Looks only among the field's direct siblings, because positions can be compared only within the
// same parent. A label with the right text in another container does not count.
bool labelBeside(const QWidget* field, const QString& text) {
    for (const QLabel* label :
         field->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Two pixels of difference in y still count as the same row. The label must end before the
        // field begins: one at x 8 with width 60 has its right edge at 67, so the field may start
        // at 68 or later.
        if (label->text() == text && qAbs(label->y() - field->y()) <= 2 &&
            label->geometry().right() < field->x())
            return true;
    }
    return false;
}

// Adjacent literals join into one string, and the form's label is compared with the whole of it,
// so any change of wording has to be made in both places.
const char* const kHint =
    "提示：在不同电脑上由于分辩率不一样，文字和图片左起位上起位等相关参数值可能也"
    "不一样，请据实调整，直到预览显示正常为止后保存。";

// `paper`: the container of the paper rows, `frame` that of the reference picture's row.
std::vector<Control> basicRows(const char* paper, const char* frame) {
    // These rows fit both the main window and the template dialog. Paper type, width and height
    // carry no caption because the dialog checks its default values in rows of its own. The two
    // containers are separate arguments since the main window puts the picture row outside the
    // widget that holds the paper rows.
    return {
        {"组合框_证书纸型", "QComboBox", paper, {}, nullptr, nullptr, "纸张类型"},
        {"编辑框_打印宽度", "QLineEdit", paper, {}, nullptr, nullptr, "纸张宽度"},
        {"编辑框_打印高度", "QLineEdit", paper, {}, nullptr, nullptr, "纸张高度"},
        {"透明标签1", "QLabel", paper, {}, "mm"},
        {"透明标签2", "QLabel", paper, {}, "mm"},
        {"组合框_纸张方向", "QComboBox", paper, {}, "横向", nullptr, "纸张方向"},
        {"编辑框_参考背景", "QLineEdit", frame, {}, "", nullptr, "参考背景"},
        {"超级按钮_加入背景图", "QToolButton", frame, {}, nullptr, "选择要作为背景参考图的图片"},
    };
}

// Shared by the main window's text panel and the text dialog, which show the same fields at
// different panel sizes; that is why no row gives a geometry. Starting values expected only in the
// dialog are listed there.
std::vector<Control> textRows(const char* frame) {
    std::vector<Control> rows = {
        {"编辑框_文本编号", "QLineEdit", frame, {}, nullptr, nullptr, "编号"},
        {"编辑框_文本名称", "QLineEdit", frame, {}, nullptr, nullptr, "名称"},
        {"编辑框_文本内容", "QLineEdit", frame, {}, nullptr, nullptr, "内容"},
        {"组合框_文本字体", "QComboBox", frame, {}, "宋体", nullptr, "字体"},
        {"编辑框_文本字号", "QLineEdit", frame, {}, nullptr, nullptr, "字号"},
        {"颜色选择器_文本字色", "QPushButton", frame, {}, nullptr, nullptr, "字色"},
        {"编辑框_文本角度", "QLineEdit", frame, {}, nullptr, nullptr, "角度"},
        {"编辑框_横位", "QLineEdit", frame, {}, nullptr, nullptr, "横位"},
        {"编辑框_竖位", "QLineEdit", frame, {}, nullptr, nullptr, "竖位"},
        {"选择框_文本加粗", "QCheckBox", frame, {}, "加粗"},
        {"选择框_文本倾斜", "QCheckBox", frame, {}, "倾斜"},
        {"选择框_文本下划线", "QCheckBox", frame, {}, "下划线"},
        {"选择框_文本删除线", "QCheckBox", frame, {}, "删除线"},
        {"选择框_是否显示", "QCheckBox", frame, {}, "文本是否显示"},
    };
    return rows;
}

// Joins the row groups in order without removing repeated names. Copying a row copies only its
// pointers, which is enough because they refer to string literals.
std::vector<Control> concat(std::vector<std::vector<Control>> parts) {
    std::vector<Control> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Builds only the table; no widget exists until a test calls `make`. A form added here is picked
// up by all three tests that loop over the table, so it also has to meet their rules on unique
// names, containment and caption width.
std::vector<Form> forms() {
    // The main window and the item dialogs use the same object names for these frames, so the
    // names are written once and used in several forms.
    const char* panel = "外形框_文本属性编辑";
    const char* picPanel = "外形框_图片属性编辑";
    const char* picFields = "图片属性字段";
    std::vector<Form> f;
    // The stacked panels follow from their heights with one pixel between them. The first title
    // starts at 4 and is 24 high, so its body starts at 29; that is 120 high, so the next title
    // starts at 150. Its table starts at 175 and is 200 high, which puts the third title at 376
    // and the last table at 401. Changing one height moves every number after it.
    f.push_back(
        {"MainWindow",
         build<Ui::MainWindow, QMainWindow>,
         "MainWindow",
         "蓝舟排印台2.0",
         {1099, 814},
         concat(
             {{
                  {"分组框1", "QGroupBox", "centralwidget", {8, 8, 328, 752}, ""},
                  {"分组框2", "QGroupBox", "centralwidget", {496, 32, 592, 712}, ""},
                  {"外形框_模板列表菜单框", "QFrame", "分组框1", {8, 14, 296, 34}},
                  {"标签1", "QLabel", "外形框_模板列表菜单框", {}, "模板列表"},
                  {"超级按钮_添加模板", "QToolButton", "外形框_模板列表菜单框", {170, 5, 24, 24}},
                  {"超级按钮_修改模板", "QToolButton", "外形框_模板列表菜单框", {210, 5, 24, 24}},
                  {"超级按钮_删除模板", "QToolButton", "外形框_模板列表菜单框", {250, 5, 24, 24}},
                  {"外形框_模板列表外框", "QFrame", "分组框1", {8, 48, 296, 168}},
                  {"列表框1", "QListWidget", "外形框_模板列表外框", {0, 8, 288, 152}},
                  {"标签_属性列表标题",
                   "QLabel",
                   "分组框1",
                   {8, 222, 296, 24},
                   " 模板属性（选中模板后再操作）"},
                  {"外形框_属性列表外框", "QFrame", "分组框1", {7, 246, 313, 328}},
                  // The panel stack as the panel layout places it with stack top 4.
                  {"超级按钮_基本属性开合",
                   "QToolButton",
                   "外形框_属性列表外框",
                   {1, 4, 20, 24},
                   "-"},
                  {"外形框_基本属性标题", "QFrame", "外形框_属性列表外框", {22, 4, 275, 24}},
                  {"标签3", "QLabel", "外形框_基本属性标题", {}, "基本属性"},
                  {"超级按钮_保存基本属性",
                   "QToolButton",
                   "外形框_基本属性标题",
                   {},
                   nullptr,
                   "保存基本属性值"},
                  {"外形框_基本属性", "QFrame", "外形框_属性列表外框", {22, 29, 275, 120}},
                  {"基本属性字段", "BasicPropertyFields", "外形框_基本属性", {0, 0, 275, 94}},
                  {"超级按钮_文字组开合",
                   "QToolButton",
                   "外形框_属性列表外框",
                   {1, 150, 20, 24},
                   "-"},
                  {"外形框_文字组菜单", "QFrame", "外形框_属性列表外框", {22, 150, 275, 24}},
                  {"标签2", "QLabel", "外形框_文字组菜单", {}, "文本组"},
                  {"超级按钮_添加文本",
                   "QToolButton",
                   "外形框_文字组菜单",
                   {},
                   nullptr,
                   "添加文字信息"},
                  {"超级按钮_打开文本属性面板",
                   "QToolButton",
                   "外形框_文字组菜单",
                   {},
                   nullptr,
                   "打开文本属性编辑面板"},
                  {"超级按钮_删除文本",
                   "QToolButton",
                   "外形框_文字组菜单",
                   {},
                   nullptr,
                   "删除文字信息"},
                  {"高级表格_文字组列表", "QTableView", "外形框_属性列表外框", {22, 175, 275, 200}},
                  {"超级按钮_图片组开合",
                   "QToolButton",
                   "外形框_属性列表外框",
                   {1, 376, 20, 24},
                   "-"},
                  {"外形框_图片组菜单", "QFrame", "外形框_属性列表外框", {22, 376, 275, 24}},
                  {"标签7", "QLabel", "外形框_图片组菜单", {}, "图片组"},
                  {"超级按钮_添加图片",
                   "QToolButton",
                   "外形框_图片组菜单",
                   {},
                   nullptr,
                   "添加图片信息"},
                  {"超级按钮_打开图片属性面板",
                   "QToolButton",
                   "外形框_图片组菜单",
                   {},
                   nullptr,
                   "打开图片属性编辑面板"},
                  {"超级按钮_删除图片",
                   "QToolButton",
                   "外形框_图片组菜单",
                   {},
                   nullptr,
                   "删除图片信息"},
                  {"高级表格_图片组列表", "QTableView", "外形框_属性列表外框", {22, 401, 275, 200}},
                  {"纵向滚动条_属性", "QScrollBar", "外形框_属性列表外框", {294, 0, 15, 322}},
                  {"外形框_按钮区", "QFrame", "分组框1", {8, 584, 312, 152}},
                  {"外形框_数据源", "QFrame", "外形框_按钮区", {8, 8, 296, 56}},
                  {"单选框_本地", "QRadioButton", "外形框_数据源", {}, "无数据源"},
                  {"单选框_外部", "QRadioButton", "外形框_数据源", {}, "外部数据"},
                  {"按钮_导入EXCLE", "QPushButton", "外形框_数据源", {}, "从EXCEL导入"},
                  {"按钮_上一条", "QPushButton", "外形框_数据源", {}, "上一条"},
                  {"按钮_下一条", "QPushButton", "外形框_数据源", {}, "下一条"},
                  {"标签_数据行", "QLabel", "外形框_数据源", {}, ""},
                  {"编辑框_转到条", "QSpinBox", "外形框_数据源"},
                  {"外形框2", "QFrame", "外形框_按钮区", {8, 72, 296, 72}},
                  {"选择框_背景打印", "QCheckBox", "外形框2", {}, "连背景参考图一同打印"},
                  {"按钮_预览", "QPushButton", "外形框2", {}, "预览"},
                  {"按钮_单个打印", "QPushButton", "外形框2", {}, "单个打印"},
                  {"按钮_批量打印", "QPushButton", "外形框2", {}, "批量打印"},
                  {"颜色选择器_预览背景色",
                   "QPushButton",
                   "外形框2",
                   {},
                   nullptr,
                   nullptr,
                   "预览背景色"},
                  {"图片框1", "QScrollArea", "分组框2", {8, 48, 528, 640}},
                  {"透明标签5", "QLabel", "分组框2", {}, kHint},
                  {"预览画面", "PageView"},
                  {panel, "QFrame", "centralwidget", {336, 42, 200, 368}},
                  {"文本属性字段", "TextItemFields", panel, {0, 32, 200, 335}},
                  {"超级按钮_保存文本属性", "QToolButton", nullptr, {}, nullptr, "保存文本属性值"},
                  {"超级按钮_关闭文本属性面板",
                   "QToolButton",
                   nullptr,
                   {},
                   nullptr,
                   "关闭文本属性编辑面板"},
                  {picPanel, "QFrame", "centralwidget", {337, 418, 200, 264}},
                  {"图片属性字段", "PictureItemFields", picPanel, {0, 32, 200, 200}},
                  {"超级按钮_保存图片属性", "QToolButton", nullptr, {}, nullptr, "保存图片属性值"},
                  {"超级按钮_关闭图片属性面板",
                   "QToolButton",
                   nullptr,
                   {},
                   nullptr,
                   "关闭图片属性编辑面板"},
                  {"编辑框_图片路径", "QLineEdit", picFields, {}, nullptr, nullptr, "路径"},
                  {"超级按钮_选择图片文件", "QToolButton", picFields, {}, nullptr, "选择图片文件"},
                  {"编辑框_图片横位", "QLineEdit", picFields, {}, nullptr, nullptr, "横位"},
                  {"编辑框_图片竖位", "QLineEdit", picFields, {}, nullptr, nullptr, "竖位"},
                  {"编辑框_图片宽度", "QLineEdit", picFields, {}, nullptr, nullptr, "宽度"},
                  {"编辑框_图片高度", "QLineEdit", picFields, {}, nullptr, nullptr, "高度"},
                  {"选择框_图片是否显示", "QCheckBox", picFields, {}, "图片是否显示"},
              },
              basicRows("基本属性字段", "外形框_基本属性"),
              textRows("文本属性字段")}),
         {}});
    // The paper type, width and height appear twice on purpose: once for the default, 238 x 170,
    // and once through basicRows() for container and label. Both arguments are the same frame
    // because this dialog has no separate widget for the paper rows.
    f.push_back(
        {"TemplateInfoDialog",
         build<Ui::TemplateInfoDialog, QDialog>,
         "模板信息编辑",
         "模板信息编辑",
         {272, 284},
         concat({{
                     {"编辑框_模板编号", "QLineEdit", "模板信息编辑", {}, "", nullptr, "模板编号"},
                     {"编辑框_模板名称", "QLineEdit", "模板信息编辑", {}, "", nullptr, "模板名称"},
                     {"外形框_基本属性", "QFrame", "模板信息编辑"},
                     {"组合框_证书纸型", "QComboBox", nullptr, {}, "大20开 238*170 mm"},
                     {"编辑框_打印宽度", "QLineEdit", nullptr, {}, "238"},
                     {"编辑框_打印高度", "QLineEdit", nullptr, {}, "170"},
                     {"按钮_保存模板信息", "QPushButton", "模板信息编辑", {}, "保存"},
                 },
                 basicRows("外形框_基本属性", "外形框_基本属性")}),
         {}});
    // The empty size leaves this dialog's dimensions unchecked. The captions fix its starting
    // values, among them a box of 0 by 0 and a smallest font size of 6.
    f.push_back({"TextBoxDialog",
                 build<Ui::TextBoxDialog, QDialog>,
                 "文本框设置",
                 "文本框设置",
                 {},
                 {
                     {"编辑框_框宽", "QLineEdit", "外形框_文本框", {}, "0", nullptr, "框宽"},
                     {"编辑框_框高", "QLineEdit", "外形框_文本框", {}, "0", nullptr, "框高"},
                     {"组合框_水平对齐", "QComboBox", "外形框_文本框", {}, "左", nullptr, "水平对齐"},
                     {"组合框_垂直对齐", "QComboBox", "外形框_文本框", {}, "上", nullptr, "垂直对齐"},
                     {"组合框_排版方式", "QComboBox", "外形框_文本框", {}, "按原样", nullptr,
                      "排版方式"},
                     {"编辑框_最小字号", "QLineEdit", "外形框_文本框", {}, "6", nullptr, "最小字号"},
                     {"编辑框_字间距", "QLineEdit", "外形框_文本框", {}, "0", nullptr, "字间距"},
                     {"编辑框_行间距", "QLineEdit", "外形框_文本框", {}, "0", nullptr, "行间距"},
                     {"选择框_竖排", "QCheckBox", "外形框_文本框"},
                     {"按钮_确定", "QPushButton", "文本框设置", {}, "确定"},
                     {"按钮_取消", "QPushButton", "文本框设置", {}, "取消"},
                 },
                 {}});
    // The field widget is 206 x 398 here but 200 x 335 in the main window, and it hangs directly
    // on the dialog, not on the frame above it. The short rows add the starting values, 12 for the
    // font size and 0 for angle and position, to what textRows() checks.
    f.push_back({"TextItemDialog",
                 build<Ui::TextItemDialog, QDialog>,
                 "文本属性编辑",
                 "文本属性编辑",
                 {222, 451},
                 concat({{
                             {panel, "QFrame", "文本属性编辑"},
                             {"编辑框_所属模板", "QLineEdit", panel, {}, "", nullptr, "所属模板"},
                             {"文本属性字段", "TextItemFields", "文本属性编辑", {8, 46, 206, 398}},
                             {"编辑框_文本字号", "QLineEdit", nullptr, {}, "12"},
                             {"编辑框_文本角度", "QLineEdit", nullptr, {}, "0"},
                             {"编辑框_横位", "QLineEdit", nullptr, {}, "0"},
                             {"编辑框_竖位", "QLineEdit", nullptr, {}, "0"},
                             {"按钮_保存文本属性", "QPushButton", "文本属性编辑", {}, "保存"},
                         },
                         textRows("文本属性字段")}),
                 {"编辑框_所属模板"}});
    // Rows with a null container are found anywhere in the dialog; only the field widget itself is
    // tied to its frame and place.
    f.push_back({"PictureItemDialog",
                 build<Ui::PictureItemDialog, QDialog>,
                 "图片属性编辑",
                 "图片属性编辑",
                 {},
                 {
                     {"编辑框_所属模板", "QLineEdit", nullptr, {}, "", nullptr, "所属模板"},
                     {"图片属性字段", "PictureItemFields", picPanel, {0, 38, 206, 206}},
                     {"编辑框_图片名称", "QLineEdit", nullptr, {}, "", nullptr, "名称"},
                     {"编辑框_图片路径", "QLineEdit", nullptr, {}, "", nullptr, "路径"},
                     {"超级按钮_选择图片文件", "QToolButton", nullptr, {}, nullptr, "选择图片文件"},
                     {"编辑框_图片宽度", "QLineEdit", nullptr, {}, nullptr, nullptr, "宽度"},
                     {"编辑框_图片高度", "QLineEdit", nullptr, {}, nullptr, nullptr, "高度"},
                     {"编辑框_图片横位", "QLineEdit", nullptr, {}, nullptr, nullptr, "横位"},
                     {"编辑框_图片竖位", "QLineEdit", nullptr, {}, nullptr, nullptr, "竖位"},
                     {"选择框_图片是否显示", "QCheckBox", nullptr, {}, "是否显示"},
                     {"按钮_保存图片属性", "QPushButton", "图片属性编辑", {}, "保存"},
                 },
                 {"编辑框_所属模板"}});
    // The path box must be read-only, so a path cannot be typed into it. The heading row starts at
    // 1, the first row of the sheet.
    f.push_back({"ImportExcelDialog",
                 build<Ui::ImportExcelDialog, QDialog>,
                 "导入EXCEL",
                 "导入EXCEL",
                 {},
                 {
                     {"编辑框_文件路径", "QLineEdit", "导入EXCEL", {}, ""},
                     {"按钮_选择文件", "QPushButton", "导入EXCEL", {}, "选择文件…"},
                     {"组合框_工作表", "QComboBox", "导入EXCEL", {}, nullptr, nullptr, "工作表"},
                     {"编辑框_行号", "QLineEdit", "导入EXCEL", {}, "1", nullptr, "标题行号"},
                     {"选择框_无标题行", "QCheckBox", "导入EXCEL", {}, "第一行是数据（无标题行）"},
                     {"高级表格_预览", "QTableWidget", "导入EXCEL"},
                     {"标签_导入说明", "QLabel", "导入EXCEL"},
                     {"按钮_导入", "QPushButton", "导入EXCEL", {}, "导入"},
                     {"按钮_取消", "QPushButton", "导入EXCEL", {}, "取消"},
                 },
                 {"编辑框_文件路径"}});
    // The spin boxes have no expected caption because captionOf() does not read a QSpinBox; their
    // class and container are still checked.
    f.push_back({"BatchPrintDialog",
                 build<Ui::BatchPrintDialog, QDialog>,
                 "批量打印",
                 "批量打印",
                 {},
                 {
                     {"单选框_当前行到最后", "QRadioButton", "分组框_打印范围"},
                     {"单选框_全部", "QRadioButton", "分组框_打印范围"},
                     {"单选框_从第到第", "QRadioButton", "分组框_打印范围", {}, "从第"},
                     {"编辑框_起始条", "QSpinBox", "分组框_打印范围"},
                     {"编辑框_结束条", "QSpinBox", "分组框_打印范围"},
                     {"单选框_勾选的行", "QRadioButton", "分组框_打印范围"},
                     {"高级表格_数据行", "QTableView", "批量打印"},
                     {"编辑框_份数", "QSpinBox", "分组框_份数", {}, nullptr, nullptr, "每张份数"},
                     {"选择框_逐份打印", "QCheckBox", "分组框_份数"},
                     {"按钮_确定", "QPushButton", "批量打印", {}, "打印…"},
                     {"按钮_取消", "QPushButton", "批量打印", {}, "取消"},
                 },
                 {}});
    // Lists only what the form itself contains; the table of records is checked for presence and
    // container, not for content.
    f.push_back({"PrintHistoryWindow",
                 build<Ui::PrintHistoryWindow, QDialog>,
                 "打印记录",
                 "打印记录",
                 {},
                 {
                     {"高级表格_打印记录", "QTableWidget", "打印记录"},
                     {"按钮_重新打印", "QPushButton", "打印记录", {}, "重新打印…"},
                     {"按钮_关闭", "QPushButton", "打印记录", {}, "关闭"},
                 },
                 {}});
    // Both labels are rows in their own right and also the expected neighbours of the edits, so a
    // label that moves away from its field is noticed.
    f.push_back({"ExportSizeDialog",
                 build<Ui::ExportSizeDialog, QDialog>,
                 "设置图像像素",
                 "设置图像像素",
                 {207, 164},
                 {
                     {"标签_宽度", "QLabel", "设置图像像素", {}, "宽度"},
                     {"编辑框_宽度", "QLineEdit", "设置图像像素", {}, "1150", nullptr, "宽度"},
                     {"标签_高度", "QLabel", "设置图像像素", {}, "高度"},
                     {"编辑框_高度", "QLineEdit", "设置图像像素", {}, "768", nullptr, "高度"},
                     {"按钮_确定", "QPushButton", "设置图像像素", {}, "确定"},
                 },
                 {}});
    // This is the box as designed, at (0, 8) and 616 x 360. The real HelpWindow places it one
    // pixel inside its edges instead, which the resize test above checks, so the two expectations
    // differ for the same window size.
    f.push_back({"HelpWindow",
                 build<Ui::HelpWindow, QDialog>,
                 "操作说明",
                 "操作说明",
                 {625, 473},
                 {{"编辑框1", "QPlainTextEdit", "操作说明", {0, 8, 616, 360}, ""}},
                 {"编辑框1"}});
    // No captions are expected here, since the test of the real window reads the name and version.
    // Every box that shows text must be read-only.
    f.push_back({"AboutWindow",
                 build<Ui::AboutWindow, QDialog>,
                 "关于程序",
                 "关于程序",
                 {369, 342},
                 {
                     {"图片框1", "QLabel", "关于程序", {0, 3, 88, 104}},
                     {"编辑框_软件名称", "QLineEdit", "关于程序", {96, 8, 254, 24}},
                     {"编辑框_软件版本", "QLineEdit", "关于程序", {96, 37, 254, 24}},
                     {"编辑框_软件版本1", "QLineEdit", "关于程序", {96, 66, 254, 24}},
                     {"编辑框_软件版本2", "QLineEdit", "关于程序", {96, 97, 254, 24}},
                     {"编辑框_软件版本3", "QLineEdit", "关于程序", {8, 128, 344, 24}},
                     {"编辑框2", "QPlainTextEdit", "关于程序", {8, 160, 344, 160}},
                 },
                 {"编辑框_软件名称", "编辑框_软件版本", "编辑框_软件版本1", "编辑框_软件版本2",
                  "编辑框_软件版本3", "编辑框2"}});
    return f;
}

// A null pointer falls through both casts and gives false, so a misspelled name in a form's
// read-only list fails the check instead of crashing the test.
bool isReadOnly(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->isReadOnly();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->isReadOnly();
    return false;
}

// Compares each form with its table entry. The two trace scopes put the form and the control into
// each failure message, which the bare comparisons would not show.
TEST(Forms, ControlsHaveTheirNamesClassesContainersCaptionsAndPlaces) {
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.ui);
        const std::unique_ptr<QWidget> root = form.make();
        EXPECT_EQ(root->objectName(), QString::fromUtf8(form.objectName));
        EXPECT_EQ(root->windowTitle(), QString::fromUtf8(form.title));
        // An invalid size is the table's sign for "not checked".
        if (form.size.isValid()) {
            EXPECT_EQ(root->size(), form.size);
        }
        for (const Control& c : form.controls) {
            SCOPED_TRACE(c.name);
            const QWidget* w = root->findChild<QWidget*>(QString::fromUtf8(c.name));
            // Has to be an ASSERT, as the lines below use the pointer. It ends the whole test, so
            // later controls and forms stay unchecked until the missing one is back.
            ASSERT_NE(w, nullptr);
            EXPECT_STREQ(w->metaObject()->className(), c.cls);
            if (c.parent) {
                EXPECT_EQ(w->parentWidget()->objectName(), QString::fromUtf8(c.parent));
            }
            // A rectangle counts as null when width and height are both 0, which is what a row
            // without a geometry holds.
            if (!c.geometry.isNull()) {
                EXPECT_EQ(w->geometry(), c.geometry);
            }
            if (c.caption) {
                EXPECT_EQ(captionOf(w), QString::fromUtf8(c.caption));
            }
            if (c.tip) {
                EXPECT_EQ(w->toolTip(), QString::fromUtf8(c.tip));
            }
            if (c.besideLabel) {
                EXPECT_TRUE(labelBeside(w, QString::fromUtf8(c.besideLabel)));
            }
        }
        for (const char* name : form.readOnly)
            EXPECT_TRUE(isReadOnly(root->findChild<QWidget*>(QString::fromUtf8(name)))) << name;
    }
}

// uic quietly renames a duplicate name, which would break finding the control by its name.
TEST(Forms, ObjectNamesAreUniqueAndControlsStayInsideTheirContainers) {
    // Each form gets its own set of names, so two forms may use the same name but one form may not
    // use it twice.
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.ui);
        const std::unique_ptr<QWidget> root = form.make();
        root->show(); // lets the main window place its central widget
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        QSet<QString> seen;
        for (const QWidget* w : root->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            if (name.isEmpty() || name.startsWith(QStringLiteral("qt_")))
                continue;
            EXPECT_FALSE(seen.contains(name)) << name.toStdString();
            // Recorded before the exceptions below, so a widget that is excused from the
            // containment check still has to have a unique name.
            seen.insert(name);
            // A child's geometry is given in its parent's coordinates and can be compared directly
            // with the parent's rect(). Menus are popup windows placed on the screen, so that
            // comparison would mean nothing for them.
            const QWidget* parent = w->parentWidget();
            // The panel stack scrolls, so its lower panels lie below its frame by design.
            if (parent->objectName() == QStringLiteral("外形框_属性列表外框") ||
                parent->objectName().startsWith(QStringLiteral("qt_")) ||
                qobject_cast<const QMenu*>(w))
                continue;
            EXPECT_TRUE(parent->rect().contains(w->geometry()))
                << name.toStdString() << " leaves " << parent->objectName().toStdString();
        }
    }
}

// Captions must not be cut off with the fonts of this machine.
TEST(Forms, CaptionsFitTheirControls) {
    // Compares the width each caption needs with the designed width of its control. The result
    // depends on the installed fonts, so a form can pass on one machine and fail on another.
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.ui);
        const std::unique_ptr<QWidget> root = form.make();
        for (const QWidget* w : root->findChildren<QWidget*>()) {
            // Stays 0 for controls that are not measured, tool buttons among them, and so passes
            // for any width.
            int needed = 0;
            // A label with word wrap is left out because its text can go on to another line. For
            // push buttons the text itself is measured, plus 8 pixels in all, instead of the size
            // hint with its style padding: a text 40 pixels wide needs a button of at least 48.
            if (auto* l = qobject_cast<const QLabel*>(w); l && !l->wordWrap())
                needed = l->sizeHint().width();
            else if (auto* b = qobject_cast<const QCheckBox*>(w))
                needed = b->sizeHint().width();
            else if (auto* r = qobject_cast<const QRadioButton*>(w))
                needed = r->sizeHint().width();
            else if (auto* p = qobject_cast<const QPushButton*>(w))
                needed = p->fontMetrics().horizontalAdvance(p->text()) + 8;
            EXPECT_LE(needed, w->width()) << w->objectName().toStdString();
        }
    }
}

// Looks at the main window's form before any program code touches it. The sample template entry
// that the first-start tests trigger is therefore not among the expected actions.
TEST(Forms, MainWindowMenusAndHiddenPanels) {
    QMainWindow window;
    Ui::MainWindow ui;
    ui.setupUi(&window);
    // Without this every isVisible() below would be false, and the checks for hidden panels would
    // prove nothing.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The actions are listed in menu order, since they are compared by position and not looked up
    // by name.
    const struct {
        const char* menu;
        const char* title;
        std::vector<std::pair<const char*, const char*>> actions;
    } menus[] = {
        {"菜单_程序功能",
         "程序功能",
         {{"菜单_导出图片", "导出图片"},
          {"菜单_数据备份", "数据备份"},
          {"菜单_数据恢复", "数据恢复"},
          {"菜单_打印记录", "打印记录"},
          {"菜单_导出模板", "导出模板…"},
          {"菜单_导入模板", "导入模板…"},
          {"菜单_退出程序", "退出程序"}}},
        {"菜单_程序帮助",
         "程序帮助",
         {{"菜单_关于程序", "关于程序"}, {"菜单_操作说明", "操作说明"}}},
    };
    QStringList barTitles;
    for (const QAction* a : window.menuBar()->actions())
        barTitles << a->text();
    EXPECT_EQ(barTitles, (QStringList{QStringLiteral("程序功能"), QStringLiteral("程序帮助")}));
    for (const auto& m : menus) {
        const QMenu* menu = window.findChild<QMenu*>(QString::fromUtf8(m.menu));
        ASSERT_NE(menu, nullptr) << m.menu;
        EXPECT_EQ(menu->title(), QString::fromUtf8(m.title));
        // An ASSERT because the loop below indexes the menu's actions. A separator is an action
        // too, so adding one to the form changes the count.
        ASSERT_EQ(menu->actions().size(), qsizetype(m.actions.size())) << m.menu;
        for (size_t i = 0; i < m.actions.size(); ++i) {
            EXPECT_EQ(menu->actions()[i]->objectName(), QString::fromUtf8(m.actions[i].first));
            EXPECT_EQ(menu->actions()[i]->text(), QString::fromUtf8(m.actions[i].second));
        }
    }

    // Both panels start hidden in the form itself and have to be shown by code; the left group and
    // the preview area are visible from the start.
    EXPECT_FALSE(ui.外形框_文本属性编辑->isVisible());
    EXPECT_FALSE(ui.外形框_图片属性编辑->isVisible());
    EXPECT_TRUE(ui.分组框1->isVisible());
    EXPECT_TRUE(ui.图片框1->isVisible());
    // The hint lies over the preview, not under it.
    EXPECT_GT(ui.分组框2->children().indexOf(ui.透明标签5),
              ui.分组框2->children().indexOf(ui.图片框1));
    // Word wrap also takes this long hint out of the caption width test.
    EXPECT_TRUE(ui.透明标签5->wordWrap());

    // The page is the scroll area's own content. Since the area may not resize it, the page keeps
    // its size and is scrolled when it is larger than the view; a smaller page sits at the top
    // left.
    EXPECT_EQ(ui.图片框1->widget(), ui.预览画面);
    EXPECT_FALSE(ui.图片框1->widgetResizable());
    // The mask ignores other alignment flags, so only left and top have to be set.
    EXPECT_EQ(ui.图片框1->alignment() & (Qt::AlignLeft | Qt::AlignTop),
              Qt::AlignLeft | Qt::AlignTop);

    EXPECT_EQ(ui.纵向滚动条_属性->orientation(), Qt::Vertical);
    EXPECT_EQ(ui.纵向滚动条_属性->minimum(), 0);
    EXPECT_EQ(ui.纵向滚动条_属性->maximum(), 100);
    // Both item tables select whole rows and cannot be edited in place.
    for (const QTableView* grid : {ui.高级表格_文字组列表, ui.高级表格_图片组列表}) {
        EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    }
    // A font name can be typed freely, whereas the paper has to come from the list, which has its
    // own entry for custom sizes.
    EXPECT_TRUE(window.findChild<QComboBox*>(QStringLiteral("组合框_文本字体"))->isEditable());
    EXPECT_FALSE(window.findChild<QComboBox*>(QStringLiteral("组合框_证书纸型"))->isEditable());
}

// Guards the order of the entries as well as their text, and keeps the two forms that offer them
// in step.
TEST(Forms, PaperAndOrientationListsInOrder) {
    // Sixteen entries, the number the first-start test expects in the window. The last one names
    // no size, so code that takes a width and height from the text cannot count on finding them.
    const QStringList paper = {
        "A5 210*148 mm",     "16开 250*180 mm",   "16开长 225*180 mm", "大16开 308*215 mm",
        "20开 220*152 mm",   "大20开 238*170 mm", "B5 257*182 mm",     "A4横向 297*210 mm",
        "A4纵向 210*297 mm", "10开 289*210 mm",   "8开 345*240 mm",    "32开 180*130 mm",
        "长32开 190*120 mm", "小方形 205*195 mm", "大方形 235*225 mm", "自定义"};
    const auto items = [](const QComboBox* box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    };
    QMainWindow main;
    Ui::MainWindow mainUi;
    mainUi.setupUi(&main);
    QDialog dialog;
    Ui::TemplateInfoDialog dialogUi;
    dialogUi.setupUi(&dialog);
    // In the main window these boxes sit inside the promoted field widget and are not members of
    // the generated class, so they are looked up by name; the dialog offers them directly.
    const auto combo = [&main](const char* name) {
        return main.findChild<QComboBox*>(QString::fromUtf8(name));
    };
    // Both pairs must have the same type for the braced list to compile, which holds because each
    // element is a pair of QComboBox pointers.
    for (const auto& [paperBox, orientationBox] :
         {std::pair{combo("组合框_证书纸型"), combo("组合框_纸张方向")},
          std::pair{dialogUi.组合框_证书纸型, dialogUi.组合框_纸张方向}}) {
        EXPECT_EQ(items(paperBox), paper);
        EXPECT_EQ(items(orientationBox), (QStringList{"横向", "纵向"}));
    }
}

} // namespace
