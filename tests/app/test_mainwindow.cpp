/*
 * Checks the main window by clicking and typing in its widgets, looked up by object name, then
 * comparing the grids, the preview image, the template store, the settings file and the printed
 * PDF with what is expected. A scripted prompter stands in for the user: answers, file paths and
 * the onExec handler for a dialog are set before the click that needs them, and the messages and
 * questions it collects are checked afterwards. Templates and items go into the store before the
 * window is used, so that it loads them. The StartUp tests work without the fixture and call the
 * startup functions directly.
 */
#include "MainWindowFixture.h"
#include "PdfMeasure.h"
#include "editing/PageView.h"
#include "app/MainLayout.h"
#include "render/PictureFile.h"
#include "app/Settings.h"
#include "data/IniFile.h"
#include "store/DatabaseMessages.h"
#include "widgets/Icons.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>


TEST_F(MainWindowTest, StartsOnAnEmptyDatabase) {
    MainWindow& w = window();
    EXPECT_EQ(w.windowTitle(), "蓝舟排印台V2.0.1019");
    EXPECT_EQ(find<QListWidget>("列表框1")->count(), 0);
    EXPECT_TRUE(w.currentTemplateId().isEmpty());
    EXPECT_TRUE(find<QRadioButton>("单选框_本地")->isChecked());
    EXPECT_TRUE(prompter.messages.isEmpty());
    // No template is loaded: the basic panel shows no paper.
    EXPECT_EQ(find<QComboBox>("组合框_证书纸型")->currentText(), "");
    EXPECT_EQ(find<QLineEdit>("编辑框_打印宽度")->text(), "");
    EXPECT_EQ(find<QLineEdit>("编辑框_打印高度")->text(), "");
}

TEST(StartUp, MissingDamagedAndLockedDatabasesStopBeforeTheWindow) {
    // Runs one start on the given home folder and expects no window. The whole message list is
    // compared, so an additional message fails the test just as a missing one does.
    const auto attempt = [](const QString& homeDir, const QStringList& expected) {
        ScriptedPrompter prompter;
        TemplateStore store;
        ProgramHome home;
        home.dir = homeDir;
        auto window = startup::createMainWindow(home, store, prompter);
        EXPECT_FALSE(window);
        EXPECT_EQ(prompter.messages, expected);
    };
    // The message, and where the database was looked for.
    const auto plain = [](const testing_helpers::TempHome& h) {
        return QStringList{database_messages::openFailedAt(h.dbPath())};
    };
    testing_helpers::TempHome missing;
    QFile::remove(missing.dbPath());
    attempt(missing.path(), plain(missing));
    EXPECT_FALSE(QFile::exists(missing.dbPath())) << "nothing is created";

    testing_helpers::TempHome damaged;
    // 4096 bytes of one repeated value lack the header that a SQLite file begins with, so the file
    // exists but cannot be opened as a database. The check after the attempt makes sure the failed
    // start left its bytes as they were.
    testing_helpers::writeFile(damaged.dbPath(), QByteArray(4096, '\x5a'));
    attempt(damaged.path(), plain(damaged));
    EXPECT_EQ(testing_helpers::readFile(damaged.dbPath()), QByteArray(4096, '\x5a'));

    testing_helpers::TempHome foreign;
    QFile::remove(foreign.dbPath());
    {
        // The inner scope destroys the QSqlDatabase handle before removeDatabase is called. Qt
        // warns that the connection is still in use if a handle outlives it. The file made here is
        // a sound SQLite database with one table of one column, which must be turned down like a
        // damaged one.
        auto db = QSqlDatabase::addDatabase("QSQLITE", "foreign-home");
        db.setDatabaseName(foreign.dbPath());
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("CREATE TABLE 模板主表 (编号 TEXT)");
        db.close();
    }
    QSqlDatabase::removeDatabase("foreign-home");
    attempt(foreign.path(), plain(foreign));

    // A second copy of the program is told so, not sent looking for a deleted file.
    testing_helpers::TempHome locked;
    TemplateStore firstCopy;
    // firstCopy stays open until the test ends, so its hold on the database is still in force
    // while the second start is attempted.
    ASSERT_TRUE(firstCopy.open(locked.dbPath()));
    attempt(locked.path(), {database_messages::kLocked});
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(),
                             QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));

    // An earlier version killed between removing the database and renaming the restored copy
    // into place: the copy is named, and kept.
    testing_helpers::TempHome stranded;
    const QString part = stranded.dbPath() + ".restore-part";
    // After the rename nothing is left at the database's own path, so the start fails as it does
    // for a missing file. The second message must then give the path of the copy, and the copy
    // must still be a usable template database afterwards.
    ASSERT_TRUE(QFile::rename(stranded.dbPath(), part));
    ScriptedPrompter prompter;
    TemplateStore store;
    ProgramHome home;
    home.dir = stranded.path();
    EXPECT_FALSE(startup::createMainWindow(home, store, prompter));
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_EQ(prompter.messages[0], database_messages::openFailedAt(stranded.dbPath()));
    EXPECT_TRUE(prompter.messages[1].contains(part)) << qPrintable(prompter.messages[1]);
    EXPECT_TRUE(TemplateStore::isTemplateDatabase(part));
}

TEST_F(MainWindowTest, BackgroundColourFromSettingsAfterStartAndResize) {
    // The colour is one number with red in the lowest byte, then green, then blue. White is 255 +
    // 255 * 256 + 255 * 65536 = 16777215. It is written before the window is created because the
    // window takes its colour from the file at the start.
    ASSERT_TRUE(writeBackgroundColour(home.path() + "/ini/sys.ini", 16777215));
    MainWindow& w = window();
    auto* box = find<QScrollArea>("图片框1");
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(Qt::white));
    // A resize runs the layout again, which must not put another colour in place of the one from
    // the settings.
    w.resize(1200, 860);
    QApplication::sendPostedEvents();
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(Qt::white));

    prompter.colorAnswers << QColor(0, 128, 255);
    find<QPushButton>("颜色选择器_预览背景色")->click();
    // Red 0, green 128 and blue 255 give 0 + 32768 + 16711680 = 16744448. Green and blue differ,
    // so a swapped byte order would show up here.
    EXPECT_EQ(readBackgroundColour(home.path() + "/ini/sys.ini"), 0 + 128 * 256 + 255 * 65536);
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(0, 128, 255));
    // The file is decoded as UTF-8 before the section name is looked for, so this also checks the
    // encoding in which the settings are written.
    const QString ini = QString::fromUtf8(testing_helpers::readFile(home.path() + "/ini/sys.ini"));
    EXPECT_TRUE(ini.contains("[程序配置]")) << qPrintable(ini);
}

TEST_F(MainWindowTest, MissingSettingsGiveBlackAndAGbkFileIsRead) {
    {
        MainWindow& w = window();
        EXPECT_EQ(find<QScrollArea>("图片框1")->palette().color(QPalette::Window),
                  QColor(Qt::black));
        (void)w;
    }
    QStringEncoder enc("GB18030");
    // The section name is the one part whose bytes differ between GB18030 and UTF-8, since the key
    // and the number are plain ASCII. Reading the file as UTF-8 would miss the section and the
    // value 255 with it.
    const QByteArray gbk = enc.encode(QStringLiteral("[程序配置]\r\nbgcolor=255\r\n"));
    testing_helpers::writeFile(home.path() + "/ini/sys.ini", gbk);
    EXPECT_EQ(readBackgroundColour(home.path() + "/ini/sys.ini"), 255);
}

TEST_F(MainWindowTest, TemplateListKeepsIdsWithTheirLinesAndLoadsTheSelection) {
    // MB100 is the beginning of MB1000, so taking an id from its list line by a prefix match could
    // pick the wrong template.
    addTemplate("MB100", "一百");
    addTemplate("MB1000", "一千", 210, 297);
    auto* list = find<QListWidget>("列表框1");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "MB1000*一千");
    list->setCurrentRow(1);
    EXPECT_EQ(window().currentTemplateId(), "MB1000");
    EXPECT_EQ(find<QLineEdit>("编辑框_打印宽度")->text(), "210");
    EXPECT_EQ(find<QLineEdit>("编辑框_打印高度")->text(), "297");
    // Paper sizes are in millimetres and the preview has 96 pixels to the inch: 210 / 25.4 * 96 =
    // 793.7 gives 794, and 297 / 25.4 * 96 = 1122.5 gives 1123.
    EXPECT_EQ(window().previewImage().size(), QSize(794, 1123));

    // Deleting the last line clamps the index to the new last line.
    prompter.confirmAnswers << true;
    find<QToolButton>("超级按钮_删除模板")->click();
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(window().templateListIndex(), 0);
    EXPECT_EQ(window().currentTemplateId(), "MB100");
}

TEST_F(MainWindowTest, DeleteTemplateAsksAndNeedsASelection) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "姓名", "王小明");
    window();
    // Nothing is selected by hand here: the window has already made the one template current when
    // it loaded. A refused question must leave the template in place, and the accepted one must
    // take its text items away with it.
    prompter.confirmAnswers << false;
    find<QToolButton>("超级按钮_删除模板")->click();
    EXPECT_TRUE(store.readTemplate("MB001"));
    prompter.confirmAnswers << true;
    find<QToolButton>("超级按钮_删除模板")->click();
    EXPECT_FALSE(store.readTemplate("MB001"));
    EXPECT_TRUE(store.textItems("MB001").isEmpty());
    EXPECT_TRUE(window().currentTemplateId().isEmpty());
    find<QToolButton>("超级按钮_删除模板")->click();
    find<QToolButton>("超级按钮_修改模板")->click();
    // These two messages are the whole list, so neither the refused nor the confirmed deletion
    // added one. Both come from the clicks made when no template was left to select.
    EXPECT_EQ(prompter.messages, (QStringList{"请选择要删除的模板！", "请选择要修改的模板！"}));
}

TEST_F(MainWindowTest, PreviewDrawsSavedItemsAndSkipsRowsThatAreGone) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "姓名", "HHHH", 100, 100);
    addText("MB001", "MB001WB002", "编号", "HHHH", 500, 400);
    addPicture("MB001", "MB001TP001", solid(Qt::black), QRectF(700, 50, 60, 60));
    MainWindow& w = window();
    const QImage image = w.previewImage();
    ASSERT_EQ(image.size(), QSize(900, 643));
    // The search area begins 10 pixels left of and above the item's position of 100, 100, which
    // leaves room for glyphs that do not start exactly there.
    EXPECT_FALSE(inkBox(image, QRect(90, 90, 200, 80)).isEmpty());
    EXPECT_FALSE(inkBox(image, QRect(490, 390, 200, 80)).isEmpty());
    // The picture covers 700 to 760 across and 50 to 110 down, so 730, 80 is its centre.
    EXPECT_EQ(image.pixelColor(730, 80), QColor(Qt::black)) << "drawn from stored bytes";
    EXPECT_FALSE(QFile::exists(home.path() + "/gone.png"));

    // A row deleted behind the window: its grid line draws nothing stale.
    ASSERT_TRUE(store.deleteTextItem("MB001WB002"));
    auto* grid = find<QTableView>("高级表格_文字组列表");
    setCurrentRow(grid, 0);
    find<QPushButton>("按钮_预览")->click();
    EXPECT_FALSE(inkBox(w.previewImage(), QRect(90, 90, 200, 80)).isEmpty());
}

TEST_F(MainWindowTest, TextPanelEditsShowBeforeSavingAndAreSaved) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "姓名", "HHHH", 100, 100);
    addText("MB001", "MB001WB002", "日期", "HHHH", 100, 400);
    MainWindow& w = window();
    EXPECT_EQ(w.currentTextId(), "MB001WB001");
    find<QToolButton>("超级按钮_打开文本属性面板")->click();
    // isVisible is false for a child as long as its window has not been shown, so the second test
    // asks whether the panel itself was hidden.
    EXPECT_TRUE(find<QWidget>("外形框_文本属性编辑")->isVisible() ||
                !find<QWidget>("外形框_文本属性编辑")->isHidden());
    EXPECT_EQ(find<QLineEdit>("编辑框_文本名称")->text(), "姓名");

    // The fraction is deliberate: the preview moves the text at once to about 600, the store still
    // holds 100, and saving cuts 600.7 down to 600 rather than rounding it to 601.
    find<QLineEdit>("编辑框_横位")->setText("600.7");
    EXPECT_TRUE(inkBox(w.previewImage(), QRect(90, 90, 150, 80)).isEmpty()) << "moved away";
    EXPECT_FALSE(inkBox(w.previewImage(), QRect(590, 90, 200, 80)).isEmpty()) << "unsaved edit";
    EXPECT_EQ(store.readTextItem("MB001WB001")->left, 100) << "not saved yet";

    // Ticking the box off and on must redraw the preview without a save. It is ticked again before
    // the save below so that the item is stored as shown.
    find<QCheckBox>("选择框_是否显示")->setChecked(false);
    EXPECT_TRUE(inkBox(w.previewImage(), QRect(590, 90, 200, 80)).isEmpty()) << "hidden";
    find<QCheckBox>("选择框_是否显示")->setChecked(true);
    find<QLineEdit>("编辑框_文本名称")->setText("姓名2");
    find<QToolButton>("超级按钮_保存文本属性")->click();
    const auto saved = store.readTextItem("MB001WB001");
    EXPECT_EQ(saved->left, 600) << "positions are whole numbers";
    EXPECT_EQ(saved->name, "姓名2");
    // In the text grid column 0 holds the id, column 1 the name and column 2 the content. The
    // saved name must reach the grid without loading the template again.
    EXPECT_EQ(cellText(find<QTableView>("高级表格_文字组列表"), 0, 1), "姓名2");

    find<QToolButton>("超级按钮_打开文本属性面板")->click();
    EXPECT_TRUE(find<QWidget>("外形框_文本属性编辑")->isHidden());
    // Its open button shows it closed again.
    EXPECT_EQ(find<QToolButton>("超级按钮_打开文本属性面板")->icon().pixmap(20).toImage(),
              loadIcon("panel-closed").pixmap(20).toImage());
}

TEST_F(MainWindowTest, AddAndDeleteTextItems) {
    addTemplate("MB001", "证书");
    window();
    // The handler runs in place of the dialog's own event loop: it fills the fields, presses save
    // and hands back the result that the dialog set. It stays in place for the later clicks too,
    // so the third addition near the end of the test uses it as well.
    prompter.onExec = [](QDialog& d) {
        d.findChild<QLineEdit*>("编辑框_文本名称")->setText("姓名");
        d.findChild<QLineEdit*>("编辑框_文本内容")->setText("王小明");
        d.findChild<QPushButton*>("按钮_保存文本属性")->click();
        return d.result();
    };
    find<QToolButton>("超级按钮_添加文本")->click();
    find<QToolButton>("超级按钮_添加文本")->click();
    auto* grid = find<QTableView>("高级表格_文字组列表");
    ASSERT_EQ(rowCount(grid), 2);
    EXPECT_EQ(cellText(grid, 0, 0), "MB001WB001");
    EXPECT_EQ(cellText(grid, 1, 0), "MB001WB002");
    EXPECT_EQ(window().currentTextId(), "MB001WB002");

    // Answers are taken in order: the first click on delete is refused and keeps both rows, the
    // second is accepted. The selection then falls back to the item that is left.
    prompter.confirmAnswers << false << true;
    find<QToolButton>("超级按钮_删除文本")->click();
    EXPECT_EQ(rowCount(grid), 2);
    find<QToolButton>("超级按钮_删除文本")->click();
    EXPECT_EQ(rowCount(grid), 1);
    EXPECT_FALSE(store.readTextItem("MB001WB002"));
    EXPECT_EQ(window().currentTextId(), "MB001WB001");
    // The next id follows the most recently added remaining item.
    find<QToolButton>("超级按钮_添加文本")->click();
    // New ids count on from the last remaining item: with MB001WB002 deleted, MB001WB001 is the
    // last, so the number 002 is given out again.
    EXPECT_EQ(cellText(grid, 1, 0), "MB001WB002");
}

TEST_F(MainWindowTest, DeletingWithNothingSelectedSaysSo) {
    addTemplate("MB001", "证书");
    window();
    find<QToolButton>("超级按钮_删除文本")->click();
    find<QToolButton>("超级按钮_删除图片")->click();
    EXPECT_EQ(prompter.messages,
              (QStringList{"没有选择可删除的文本数据！", "没有选择可删除的图片数据！"}));
    // The check for a selection has to come before the question, so the user is not asked to
    // confirm a deletion that has nothing to delete.
    EXPECT_TRUE(prompter.questions.isEmpty());
}

TEST_F(MainWindowTest, ARowWithAnEmptyIdClearsTheCurrentIdAndLeavesThePanel) {
    addTemplate("MB001", "证书");
    addText("MB001", "", "无编号", "x");
    addText("MB001", "MB001WB001", "姓名", "王小明");
    MainWindow& w = window();
    auto* grid = find<QTableView>("高级表格_文字组列表");
    // The row with an id is selected first so that the panel has something to keep. Moving to the
    // row without one must empty the current id, yet leave the fields of 姓名 showing.
    setCurrentRow(grid, 1);
    EXPECT_EQ(w.currentTextId(), "MB001WB001");
    setCurrentRow(grid, 0);
    EXPECT_TRUE(w.currentTextId().isEmpty());
    EXPECT_EQ(find<QLineEdit>("编辑框_文本名称")->text(), "姓名");
}

TEST_F(MainWindowTest, PictureItemsAddEditDelete) {
    addTemplate("MB001", "证书");
    const QString file = home.path() + "/seal.png";
    // At 200 by 100 pixels the picture is twice as wide as it is high, which is the ratio the
    // stored size is compared with further down.
    ASSERT_TRUE(solid(Qt::black, 200, 100).save(file));
    MainWindow& w = window();
    // This path is handed out when the handler below presses the button that chooses a picture
    // file inside the dialog.
    prompter.openFileAnswers << file;
    prompter.onExec = [](QDialog& d) {
        d.findChild<QLineEdit*>("编辑框_图片名称")->setText("公章");
        d.findChild<QToolButton*>("超级按钮_选择图片文件")->click();
        d.findChild<QLineEdit*>("编辑框_图片横位")->setText("300");
        d.findChild<QLineEdit*>("编辑框_图片竖位")->setText("200");
        d.findChild<QPushButton*>("按钮_保存图片属性")->click();
        return d.result();
    };
    find<QToolButton>("超级按钮_添加图片")->click();
    ASSERT_EQ(rowCount(find<QTableView>("高级表格_图片组列表")), 1);
    EXPECT_EQ(w.currentPictureId(), "MB001TP001");
    const auto stored = store.readPictureItem("MB001TP001");
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->width / stored->height, 2.0, 0.05) << "keeps its proportions";
    // With the file deleted, the next preview can succeed only from the bytes kept in the store.
    // The pixel at 310, 210 lies 10 pixels inside the corner set at 300, 200.
    QFile::remove(file);
    find<QPushButton>("按钮_预览")->click();
    EXPECT_EQ(w.previewImage().pixelColor(310, 210), QColor(Qt::black)) << "file gone, still drawn";

    // Panel edit: shown at once, then saved as a whole number.
    find<QLineEdit>("编辑框_图片横位")->setText("12.7");
    // With its left edge near 12 and its top still at 200, the picture covers the point 20, 210.
    // The same point is used again below to see that unticking the box hides the picture.
    EXPECT_EQ(w.previewImage().pixelColor(20, 210), QColor(Qt::black));
    find<QToolButton>("超级按钮_保存图片属性")->click();
    EXPECT_EQ(store.readPictureItem("MB001TP001")->left, 12);
    find<QCheckBox>("选择框_图片是否显示")->setChecked(false);
    EXPECT_NE(w.previewImage().pixelColor(20, 210), QColor(Qt::black));

    // One refusal and one acceptance: the picture must survive the first click and be gone, with
    // the current picture id emptied, after the second.
    prompter.confirmAnswers << false << true;
    find<QToolButton>("超级按钮_删除图片")->click();
    EXPECT_TRUE(store.readPictureItem("MB001TP001"));
    find<QToolButton>("超级按钮_删除图片")->click();
    EXPECT_FALSE(store.readPictureItem("MB001TP001"));
    EXPECT_TRUE(w.currentPictureId().isEmpty());
    EXPECT_EQ(prompter.questions.last(), "确定要删除当前选中的图片么？");
}

TEST_F(MainWindowTest, ExportPictureSizesCancelAndFailures) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "姓名", "HHHH");
    MainWindow& w = window();
    QAction* exportAction = w.findChild<QAction*>("菜单_导出图片");
    ASSERT_TRUE(exportAction);
    const QString out = home.path() + "/out.png";

    prompter.onExec = [](QDialog& d) {
        // A negative size is taken as a percentage and 0 keeps the page's own size. The page is
        // 900 by 643 pixels, so -50 gives a width of 450 and 0 leaves the height at 643.
        d.findChild<QLineEdit*>("编辑框_宽度")->setText("-50");
        d.findChild<QLineEdit*>("编辑框_高度")->setText("0");
        d.findChild<QPushButton*>("按钮_确定")->click();
        return d.result();
    };
    exportAction->trigger(); // the save dialog is cancelled
    EXPECT_FALSE(QFile::exists(out));

    prompter.saveFileAnswers << out;
    exportAction->trigger();
    EXPECT_EQ(QImage(out).size(), QSize(450, 643));

    prompter.onExec = [](QDialog& d) {
        // Text that cannot be read as a number counts like 0, so the picture comes out at the
        // page's own 900 by 643.
        d.findChild<QLineEdit*>("编辑框_宽度")->setText("abc");
        d.findChild<QLineEdit*>("编辑框_高度")->setText("abc");
        d.findChild<QPushButton*>("按钮_确定")->click();
        return d.result();
    };
    prompter.saveFileAnswers << home.path() + "/own.jpg";
    exportAction->trigger();
    EXPECT_EQ(QImage(home.path() + "/own.jpg").size(), QSize(900, 643))
        << "text that is not a number";

    // The handler set for the previous case still answers the size dialog, so what decides here is
    // the file name alone: an unsupported ending must give a message and leave no file.
    prompter.saveFileAnswers << home.path() + "/page.gif";
    exportAction->trigger();
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_TRUE(prompter.messages.last().contains("JPG、PNG 或 BMP"));
    EXPECT_FALSE(QFile::exists(home.path() + "/page.gif"));

    // The folder does not exist, so the ending is accepted but writing fails, and that failure
    // must be reported rather than passed over.
    prompter.saveFileAnswers << home.path() + "/no/such/folder/x.jpg";
    exportAction->trigger();
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_TRUE(prompter.messages.last().contains("无法写入"))
        << qPrintable(prompter.messages.last());
}

TEST_F(MainWindowTest, DataRowsFillLinkedItemsAndStepWithinBounds) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "姓名", "原文");
    addText("MB001", "MB001WB002", "备注", "固定");
    MainWindow& w = window();
    DataTable table;
    // 姓名 is both a column and the name of the first item, so that item is linked by itself. No
    // column is called 备注, so the second item keeps its own text until it is linked by hand.
    table.columns = {"姓名", "成绩"};
    table.rows = {{"王小明", "90"}, {"李雷", "85"}, {"韩梅梅", "99"}};
    // Loading data adds the link column as the fourth in the grid and moves to the external
    // source, with the first data row current. The open text panel must follow with the value from
    // that row.
    w.useData(table);
    auto* grid = find<QTableView>("高级表格_文字组列表");
    ASSERT_EQ(columnCount(grid), 4);
    EXPECT_EQ(headerText(grid, 3), "EXCEL列");
    EXPECT_TRUE(find<QRadioButton>("单选框_外部")->isChecked());
    EXPECT_EQ(cellText(grid, 0, 2), "王小明") << "linked by name at once";
    EXPECT_EQ(cellText(grid, 1, 2), "固定");
    EXPECT_EQ(find<QLineEdit>("编辑框_文本内容")->text(), "王小明");
    EXPECT_EQ(find<QLabel>("标签_数据行")->text(), "第 1 / 3 条");

    // Data rows are counted from 0, so a step back from the first row must stay there. Further
    // down, two steps forward from row 1 of three must stop at 2 and not run past the end.
    find<QPushButton>("按钮_上一条")->click();
    EXPECT_EQ(w.currentDataRow(), 0);
    find<QPushButton>("按钮_下一条")->click();
    EXPECT_EQ(cellText(grid, 0, 2), "李雷");
    // Linking another item takes the value of the current data row, not the first.
    auto* combo = linkCombo(grid, 1);
    ASSERT_TRUE(combo);
    combo->setCurrentText("成绩");
    EXPECT_EQ(cellText(grid, 1, 2), "85");
    find<QPushButton>("按钮_下一条")->click();
    find<QPushButton>("按钮_下一条")->click();
    EXPECT_EQ(w.currentDataRow(), 2);
    EXPECT_EQ(find<QLabel>("标签_数据行")->text(), "第 3 / 3 条");

    // A second sheet without the linked column: the item shows its own text again.
    DataTable other;
    // Column names have to be distinct to serve as link targets. A repeated name gets a number, so
    // the second 成绩 becomes 成绩(2), and an empty one is named after its position, here 第3列. The
    // item linked to 成绩 stays with the first column of that name and shows 1.
    other.columns = {"成绩", "成绩", ""};
    other.rows = {{"1", "2", "3"}};
    w.useData(other);
    EXPECT_EQ(w.data().columns, (QStringList{"成绩", "成绩(2)", "第3列"}));
    EXPECT_EQ(cellText(grid, 0, 2), "原文");
    EXPECT_EQ(cellText(grid, 1, 2), "1");

    // Going back to the local source drops the data and the link column. Both items must show
    // their saved text again, which proves that the values shown from the rows were not written
    // over it.
    find<QRadioButton>("单选框_本地")->click();
    EXPECT_EQ(columnCount(grid), 3);
    EXPECT_EQ(cellText(grid, 0, 2), "原文");
    EXPECT_EQ(cellText(grid, 1, 2), "固定");
    EXPECT_FALSE(w.dataImported());
}

TEST_F(MainWindowTest, BatchPrintsOneJobFromTheCurrentRowAndCanBeCancelled) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "name", "x", 100, 100);
    MainWindow& w = window();
    // With no data loaded a batch has no rows to go through, so the click must end in a message.
    find<QPushButton>("按钮_批量打印")->click();
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith("批量打印前需先导入EXCEL"));

    DataTable table;
    table.columns = {"name"};
    table.rows = {{"Alice"}, {"Bob"}, {"Carol"}, {"Dave"}};
    w.useData(table);
    // This makes the second row current, so the batch covers Bob, Carol and Dave and leaves Alice
    // out.
    find<QPushButton>("按钮_下一条")->click();
    // An edit in the open panel must not cut the item off from its column.
    find<QLineEdit>("编辑框_横位")->setText("101");
    prompter.pdfPath = home.path() + "/batch.pdf";
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_EQ(prompter.printerDialogs, 1);
    EXPECT_EQ(pdfPages(prompter.pdfPath), 3) << "from the current row to the last";
    // The progress names each row as the sheet numbers it (a header row above the data).
    EXPECT_EQ(prompter.progressLabels, (QStringList{"已打印 1 / 3 页：第 2 条（表格第 3 行）",
                                                    "已打印 2 / 3 页：第 3 条（表格第 4 行）",
                                                    "已打印 3 / 3 页：第 4 条（表格第 5 行）"}));
    const QString text = run("pdftotext", {"-layout", prompter.pdfPath, "-"});
    // pdftotext ends a page with a form feed, so three pages split into three texts and an empty
    // rest. That is why the check asks for at least three parts.
    const QStringList pages = text.split('\f');
    ASSERT_GE(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains("Bob"));
    EXPECT_TRUE(pages[2].contains("Dave"));
    EXPECT_FALSE(text.contains("Alice"));

    // Cancelling after the second page must still close the PDF properly, so it can be opened and
    // holds exactly the two pages already printed.
    prompter.cancelAfter = 2;
    prompter.pdfPath = home.path() + "/cancelled.pdf";
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_EQ(pdfPages(prompter.pdfPath), 2) << "ends cleanly after the page in hand";
    EXPECT_TRUE(prompter.messages.last().contains("已取消"));
}

TEST_F(MainWindowTest, SinglePrintAsksForThePrinterOnlyTheFirstTime) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "name", "Marker", 100, 100);
    window();
    prompter.pdfPath = home.path() + "/one.pdf";
    find<QPushButton>("按钮_单个打印")->click();
    EXPECT_EQ(pdfPages(prompter.pdfPath), 1);
    // The first PDF is removed so that the page count after the second click can only come from a
    // new print.
    QFile::remove(prompter.pdfPath);
    find<QPushButton>("按钮_单个打印")->click();
    EXPECT_EQ(prompter.printerDialogs, 1);
    EXPECT_EQ(pdfPages(prompter.pdfPath), 1) << "printed again to the printer chosen first";

    QFile::remove(prompter.pdfPath);
    // A width that is not a number is refused like a width of 0, before anything is sent to the
    // printer, so no file appears.
    find<QLineEdit>("编辑框_打印宽度")->setText("abc");
    find<QPushButton>("按钮_单个打印")->click();
    EXPECT_FALSE(QFile::exists(prompter.pdfPath));
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_TRUE(prompter.messages.last().contains("纸张宽度和高度必须大于 0"));
}

TEST_F(MainWindowTest, BackupAndRestoreThroughTheMenu) {
    addTemplate("MB001", "毕业证书");
    MainWindow& w = window();
    const QString backup = home.path() + "/backup.db";
    // The backup is taken while the template still exists. The deletion that follows makes sure
    // that the template seen at the end came from the restored file.
    prompter.saveFileAnswers << backup;
    w.findChild<QAction*>("菜单_数据备份")->trigger();
    EXPECT_TRUE(TemplateStore::isTemplateDatabase(backup));

    prompter.confirmAnswers << true;
    find<QToolButton>("超级按钮_删除模板")->click();
    EXPECT_EQ(find<QListWidget>("列表框1")->count(), 0);

    testing_helpers::writeFile(home.path() + "/junk.db", "junk");
    // The file is checked before it replaces anything: no confirm answer is queued for it, and the
    // click must end in the message. The good backup below is confirmed and then appears in the
    // list without a new start.
    prompter.openFileAnswers << home.path() + "/junk.db";
    w.findChild<QAction*>("菜单_数据恢复")->trigger();
    EXPECT_TRUE(prompter.messages.last().contains("不是有效的模板数据库"));

    prompter.openFileAnswers << backup;
    prompter.confirmAnswers << true;
    w.findChild<QAction*>("菜单_数据恢复")->trigger();
    ASSERT_EQ(find<QListWidget>("列表框1")->count(), 1);
    EXPECT_EQ(w.currentTemplateId(), "MB001");
}

TEST_F(MainWindowTest, ResizingTheWindowRunsTheLayout) {
    MainWindow& w = window();
    // Qt holds back the resize event of a window that is not visible, so the window is shown first
    // and the posted events are sent after each change of size. The first size makes the second a
    // real change.
    w.show();
    w.resize(1099, 814);
    QApplication::sendPostedEvents();
    w.resize(1300, 900);
    QApplication::sendPostedEvents();
    EXPECT_EQ(find<QWidget>("分组框1")->geometry(), QRect(6, 2, 312, 900 - 65));
    const QRect right = find<QWidget>("分组框2")->geometry();
    EXPECT_EQ(right.left(), 6 + 312 + 4);
    // The left group ends at 6 + 312 = 318, and after a gap of 4 the right one begins at 322. With
    // a margin of 14 it is 1300 - 322 - 14 = 964 wide.
    EXPECT_EQ(right.width(), 1300 - right.left() - 14);
    EXPECT_EQ(find<QWidget>("图片框1")->size(), right.size());
    w.findChild<QAction*>("菜单_退出程序")->trigger();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowTest, ImportWindowReadsASheetAndBadFilesKeepTheLoadedData) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "姓名", "原文");
    MainWindow& w = window();
    const QString csv = home.path() + "/名单.csv";
    testing_helpers::writeFile(csv, "班级名单\n姓名,照片\n王小明,a.png\n李雷,b.png\n");
    const QString junk = home.path() + "/junk.xlsx";
    testing_helpers::writeFile(junk, QByteArray(2000, '\x01'));

    prompter.openFileAnswers << csv;
    prompter.onExec = [](QDialog& d) {
        d.findChild<QPushButton*>("按钮_选择文件")->click();
        auto* preview = d.findChild<QTableWidget*>("高级表格_预览");
        EXPECT_EQ(preview->rowCount(), 4);
        EXPECT_EQ(d.findChild<QLineEdit*>("编辑框_行号")->text(), "1");
        d.findChild<QLineEdit*>("编辑框_行号")->setText("2");
        d.findChild<QPushButton*>("按钮_导入")->click();
        return d.result();
    };
    find<QPushButton>("按钮_导入EXCLE")->click();
    ASSERT_TRUE(w.dataImported());
    EXPECT_EQ(w.data().columns, (QStringList{"姓名", "照片"}));
    EXPECT_EQ(w.data().rows.size(), 2);
    EXPECT_EQ(cellText(find<QTableView>("高级表格_文字组列表"), 0, 2), "王小明");

    for (const QString& row : {QString("9"), QString("0")}) {
        prompter.openFileAnswers << csv;
        prompter.onExec = [row](QDialog& d) {
            d.findChild<QPushButton*>("按钮_选择文件")->click();
            d.findChild<QLineEdit*>("编辑框_行号")->setText(row);
            d.findChild<QPushButton*>("按钮_导入")->click();
            return d.result();
        };
        find<QPushButton>("按钮_导入EXCLE")->click();
    }
    prompter.openFileAnswers << junk;
    prompter.onExec = [](QDialog& d) {
        d.findChild<QPushButton*>("按钮_选择文件")->click();
        d.findChild<QPushButton*>("按钮_导入")->click();
        return d.result();
    };
    find<QPushButton>("按钮_导入EXCLE")->click();
    EXPECT_EQ(prompter.messages.size(), 3) << qPrintable(prompter.messages.join('\n'));
    EXPECT_EQ(w.data().rows.size(), 2) << "the data loaded before stays";
    EXPECT_TRUE(w.dataImported());
}

TEST_F(MainWindowTest, LinkedPicturesDrawTheFileTheCellNamesAndMissingOnesAreListed) {
    addTemplate("MB001", "证书");
    addPicture("MB001", "MB001TP001", solid(Qt::black), QRectF(100, 100, 50, 50));
    MainWindow& w = window();
    QDir(home.path()).mkpath("photos");
    ASSERT_TRUE(solid(Qt::blue).save(home.path() + "/photos/a.png"));
    DataTable table;
    // A relative path in a cell is resolved against the folder of the data file, so photos/a.png
    // is looked for beside list.csv. The list itself does not have to exist for that.
    table.sourcePath = home.path() + "/list.csv";
    table.columns = {"照片"};
    table.rows = {{"photos/a.png"}, {"photos/missing.png"}, {"/dev/zero"}};
    w.useData(table);
    auto* grid = find<QTableView>("高级表格_图片组列表");
    auto* combo = linkCombo(grid, 0);
    ASSERT_TRUE(combo);
    combo->setCurrentText("照片");
    EXPECT_EQ(w.previewImage().pixelColor(125, 125), QColor(Qt::blue));
    find<QPushButton>("按钮_下一条")->click();
    // Blue would be the picture of the row before and black the one stored in the template. A
    // missing file must leave the place without either, so that a wrong picture is not mistaken
    // for the right one.
    EXPECT_NE(w.previewImage().pixelColor(125, 125), QColor(Qt::blue));
    EXPECT_NE(w.previewImage().pixelColor(125, 125), QColor(Qt::black));

    // The batch starts at the current row, so stepping back to the first makes it cover all three.
    // Pictures that cannot be read are listed at the end but do not stop their pages from being
    // printed.
    find<QPushButton>("按钮_上一条")->click();
    prompter.pdfPath = home.path() + "/photos.pdf";
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_EQ(pdfPages(prompter.pdfPath), 3);
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_TRUE(prompter.messages.last().contains("photos/missing.png"));
    EXPECT_TRUE(prompter.messages.last().contains("/dev/zero")) << "not a file: not read";
}

TEST_F(MainWindowTest, AnotherTemplateStartsAtItsFirstItem) {
    addTemplate("MB001", "甲");
    addTemplate("MB002", "乙");
    for (const char* id : {"MB001WB001", "MB001WB002", "MB001WB003"})
        addText("MB001", id, "a", "x");
    for (const char* id : {"MB002WB001", "MB002WB002", "MB002WB003"})
        addText("MB002", id, "b", "y");
    MainWindow& w = window();
    // Both templates have three items, so a row number carried over from the first would still be
    // valid in the second and would select MB002WB003 unnoticed.
    setCurrentRow(find<QTableView>("高级表格_文字组列表"), 2);
    EXPECT_EQ(w.currentTextId(), "MB001WB003");
    find<QListWidget>("列表框1")->setCurrentRow(1);
    EXPECT_EQ(w.currentTextId(), "MB002WB001");
}

TEST_F(MainWindowTest, ABatchWithNothingLinkedAsksFirst) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "name", "same", 100, 100);
    MainWindow& w = window();
    DataTable table;
    // No item bears the name of this column, so nothing is linked and both sheets would be the
    // same. The refusal must come into effect before the printer dialog opens and before a file is
    // created.
    table.columns = {"other"};
    table.rows = {{"a"}, {"b"}};
    w.useData(table);
    prompter.pdfPath = home.path() + "/same.pdf";
    prompter.confirmAnswers << false;
    find<QPushButton>("按钮_批量打印")->click();
    ASSERT_EQ(prompter.questions.size(), 1);
    EXPECT_TRUE(prompter.questions[0].contains("完全相同"));
    EXPECT_FALSE(QFile::exists(prompter.pdfPath));
    EXPECT_EQ(prompter.printerDialogs, 0);
}

TEST_F(MainWindowTest, PanelsScrolledAwayComeBackWhenEverythingFits) {
    MainWindow& w = window();
    w.show();
    w.resize(1024, 700);
    QApplication::sendPostedEvents();
    auto* bar = find<QScrollBar>("纵向滚动条_属性");
    ASSERT_TRUE(bar->isEnabled());
    // Scrolling by 100 moves the top of the stack out of view. If the offset were kept when the
    // bar is switched off, the user would have no means of bringing the upper panels back.
    bar->setValue(100);
    EXPECT_LT(find<QWidget>("超级按钮_基本属性开合")->y(), 0);
    w.resize(1024, 1000);
    QApplication::sendPostedEvents();
    // Together with the taller window, these two clicks make the whole stack fit. The bar must
    // then return to 0 and the first button to its place 4 pixels from the top.
    find<QToolButton>("超级按钮_图片组开合")->click();
    find<QToolButton>("超级按钮_条码组开合")->click();
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(find<QWidget>("超级按钮_基本属性开合")->y(), 4);
}

TEST_F(MainWindowTest, ABatchOfMoreThanAThousandPagesAsksFirst) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "name", "x", 100, 100);
    MainWindow& w = window();
    DataTable table;
    table.columns = {"name"};
    // 1001 rows are one page above the limit for asking. Starting at the second row brings the
    // same table down to exactly 1000, which must go through without a question.
    for (int i = 0; i < 1001; ++i)
        table.rows << QStringList{QString::number(i)};
    w.useData(table);
    prompter.pdfPath = home.path() + "/many.pdf";
    prompter.confirmAnswers << false;
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_EQ(prompter.questions, QStringList{"将打印 1001 页，确定么？"});
    EXPECT_EQ(prompter.printerDialogs, 0);

    find<QPushButton>("按钮_下一条")->click(); // 1,000 pages from the second row: no question
    prompter.questions.clear();
    // Stopping after one page keeps the test short. What matters is that the printing began
    // without asking.
    prompter.cancelAfter = 1;
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_EQ(pdfPages(prompter.pdfPath), 1);
}

TEST_F(MainWindowTest, EveryPanelCanBeReachedAtTheSmallestSizeAndNothingBlankIsLeft) {
    MainWindow& w = window();
    w.show();
    w.resize(layout::minimumWindowSize());
    QApplication::sendPostedEvents();
    auto* frame = find<QWidget>("外形框_属性列表外框");
    auto* bar = find<QScrollBar>("纵向滚动条_属性");
    // The code grid is the last panel of the stack.
    auto* pictures = find<QWidget>("高级表格_条码组列表");
    auto* pictureMenu = find<QWidget>("外形框_图片组菜单");
    auto* codeMenu = find<QWidget>("外形框_条码组菜单");
    ASSERT_TRUE(bar->isEnabled());
    bool menuShown = false, codeMenuShown = false;
    // The bar is moved through its whole range, and each menu has to lie completely inside the
    // frame at one position or more. The loop ends at the maximum, which the two checks on the
    // last grid's bottom edge rely on.
    for (int v = 0; v <= bar->maximum(); ++v) {
        bar->setValue(v);
        menuShown |= pictureMenu->y() >= 0 && pictureMenu->geometry().bottom() < frame->height();
        codeMenuShown |= codeMenu->y() >= 0 && codeMenu->geometry().bottom() < frame->height();
    }
    EXPECT_TRUE(menuShown) << "图片组 comes into view on the way down";
    EXPECT_TRUE(codeMenuShown) << "条码组 comes into view on the way down";
    EXPECT_LE(pictures->geometry().bottom(), frame->height()) << "the last grid's end shows";
    EXPECT_GT(pictures->geometry().bottom(), frame->height() - 12) << "no blank below it";

    // The scroll position carries over from one size to the next, so it has to be brought back
    // into the new range each time. Otherwise a taller frame would show an empty strip below the
    // last grid.
    for (const QSize size : {QSize(1600, 1000), QSize(1000, 800)}) {
        w.resize(size);
        QApplication::sendPostedEvents();
        SCOPED_TRACE(size.height());
        EXPECT_LE(pictures->geometry().bottom(), frame->height());
        // Either everything fits from the top, or the stack still ends at the frame's bottom.
        const bool fromTop = find<QWidget>("超级按钮_基本属性开合")->y() == 4;
        EXPECT_TRUE(fromTop || pictures->geometry().bottom() > frame->height() - 12);
    }
}

TEST_F(MainWindowTest, SavingBasicPropertiesReadsATypedPathAndRefusesAZeroPaper) {
    addTemplate("MB001", "证书");
    window();
    const QString picture = home.path() + "/scan.png";
    ASSERT_TRUE(solid(Qt::blue, 60, 40).save(picture));
    testing_helpers::writeFile(home.path() + "/notes.txt", "not a picture");
    auto* box = find<QLineEdit>("编辑框_参考背景");
    auto* save = find<QToolButton>("超级按钮_保存基本属性");

    struct Case {
        QString typed;
        QString width;
        QString message;   // empty: saved
        bool newPicture;   // the typed file is now the template's picture
    };
    // The order matters: the rejected cases compare the stored width with 238, and the last case
    // saves 200. The third one pairs a readable picture with a width of 0, so neither the picture
    // nor the width may be saved.
    const Case cases[] = {
        {home.path() + "/missing.png", "238", "无法读取图片文件：" + home.path() + "/missing.png",
         false},
        {home.path() + "/notes.txt", "238", kNotAPictureMessage, false},
        {picture, "0", "纸张宽度和高度必须大于 0！", false},
        {picture, "200", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        prompter.messages.clear();
        box->setText(c.typed);
        find<QLineEdit>("编辑框_打印宽度")->setText(c.width);
        save->click();
        const auto stored = store.readTemplate("MB001");
        if (c.message.isEmpty()) {
            EXPECT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
            EXPECT_EQ(stored->width, 200);
            // After a save the typed path has been turned into stored picture bytes, so the box is
            // emptied. After a refusal it keeps its text for the user to correct.
            EXPECT_TRUE(box->text().isEmpty());
        } else {
            EXPECT_EQ(prompter.messages, QStringList{c.message});
            EXPECT_EQ(stored->width, 238) << "nothing saved";
            EXPECT_EQ(box->text(), c.typed) << "the box keeps what was typed";
        }
        EXPECT_EQ(stored->background == testing_helpers::readFile(picture), c.newPicture);
    }
}

TEST(StartUp, QtsOwnDialogsSpeakChinese) {
    ASSERT_TRUE(startup::installQtTranslations());
    // Two translation contexts are tried, one for the standard buttons and one for Qt's own file
    // dialog.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "取消");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "查找范围：");
}

TEST_F(MainWindowTest, TheGridsShowNameContentAndTheLinkColumnAtTheirWidth) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "姓名", "王小明");
    addPicture("MB001", "MB001TP001", solid(Qt::black), QRectF(0, 0, 10, 10));
    MainWindow& w = window();
    w.show();
    DataTable table;
    table.columns = {"姓名"};
    table.rows = {{"李雷"}};
    // The first pass looks at the grids without data and the second with the link column added,
    // since the additional column has to find room in the same width.
    for (bool withData : {false, true}) {
        if (withData)
            w.useData(table);
        QApplication::processEvents();
        for (const char* name : {"高级表格_文字组列表", "高级表格_图片组列表"}) {
            SCOPED_TRACE(std::string(name) + (withData ? " with data" : ""));
            auto* grid = find<QTableView>(name);
            const int shown = grid->viewport()->width();
            // Column 0 is left out of the width checks, so the id may be cut short on screen. Its
            // full text has to be available as the tooltip of that cell, as checked after this
            // loop.
            for (int c = 1; c < columnCount(grid); ++c) {
                const int left = grid->horizontalHeader()->sectionViewportPosition(c);
                const int width = grid->columnWidth(c);
                EXPECT_GE(width, 40) << headerText(grid, c).toStdString();
                EXPECT_LE(left + width, shown) << headerText(grid, c).toStdString();
            }
            EXPECT_EQ(grid->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
                      cellText(grid, 0, 0));
        }
    }
}

TEST_F(MainWindowTest, TheHintLineKeepsClearOfTheScrollBarAndShowsWhole) {
    addTemplate("MB001", "证书");
    MainWindow& w = window();
    w.show();
    auto* hint = find<QLabel>("透明标签5");
    auto* box = find<QScrollArea>("图片框1");
    for (const QSize size : {layout::minimumWindowSize(), QSize(1600, 1000), QSize(1000, 640)}) {
        SCOPED_TRACE(size.width());
        w.resize(size);
        QApplication::sendPostedEvents();
        // The hint lies over the preview area, so its right edge has to leave the width of a
        // vertical scroll bar free whether or not a bar is showing.
        EXPECT_LE(hint->geometry().right(),
                  box->width() - box->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << "every line shows";
        auto* page = find<PageView>("预览画面");
        // A wrapped label grows taller as it gets narrower, so the space kept free above the page
        // must follow the hint's height at each size. The canvas origin is mapped into the scroll
        // area to see where the page really begins.
        EXPECT_EQ(page->topInset(), hint->height());
        EXPECT_GE(page->mapTo(box, page->widgetFromCanvas({0, 0}).toPoint()).y(), hint->height())
            << "the page starts below it";
    }
}

TEST_F(MainWindowTest, PrintingOnAPrinterTakesItsCalibration) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "name", "x", 100, 100);
    MainWindow& w = window();
    QAction* menu = w.findChild<QAction*>("菜单_打印机校准");
    ASSERT_TRUE(menu);
    menu->trigger();
    EXPECT_EQ(prompter.executed.last(), "打印机校准");
    // The real print needs a system printer of this name. Opening the calibration dialog from the
    // menu has been checked by now, so that part runs on any machine.
    if (!QPrinterInfo::availablePrinterNames().contains("PDF"))
        GTEST_SKIP() << "no CUPS queue named PDF";
    // A damaged saved value must stop the print rather than put every sheet off.
    IniFile(home.path() + "/ini/sys.ini").setValue("打印机校准:PDF", "offsetX", "abc");
    // The name has to match the part after the colon in the settings section, as the calibration
    // is kept separately for each printer.
    prompter.printerName = "PDF";
    find<QPushButton>("按钮_单个打印")->click();
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_TRUE(prompter.messages.last().startsWith("打印失败")) << qPrintable(prompter.messages.last());
}

// A boxed name: the preview shows its box, paper does not, and a batch names the rows whose
// text ran over the box even at its least size.
TEST_F(MainWindowTest, TextBoxesShowOnThePreviewAndBatchOverflowsAreListed) {
    addTemplate("MB001", "证书");
    // The box is added to the row that addText returns and written back before the window is used,
    // so the window loads the item with its box. At 160 by 40 from 100, 100 it reaches down to y =
    // 140.
    TextItemRow name = addText("MB001", "MB001WB001", "name", "x", 100, 100);
    name.size = 20;
    name.box.width = 160;
    name.box.height = 40;
    name.box.hAlign = TextBox::Center;
    name.box.mode = TextBox::ShrinkToFit;
    name.box.minSize = 14;
    ASSERT_TRUE(store.updateTextItem(name));
    MainWindow& w = window();
    // The frame's left edge runs down x = 100 between y = 100 and 140.
    const auto framed = [](const QImage& image) {
        int n = 0;
        // Counts the bluish or dark pixels among the 30 from y = 105 to 134, keeping 5 pixels away
        // from the corners so that the horizontal edges do not count. A dashed line leaves gaps,
        // which is why more than 10 are asked for and not all 30.
        for (int y = 105; y < 135; ++y)
            n += qBlue(image.pixel(100, y)) > qRed(image.pixel(100, y)) + 20 ||
                 qGray(image.pixel(100, y)) < 200;
        return n;
    };
    EXPECT_GT(framed(w.previewImage()), 10) << "a bluish dashed line";

    DataTable table;
    table.columns = {"name"};
    // The second name has fourteen full-width characters. Even at the least size of 14 they need
    // at least 14 * 14 = 196 in width, more than the box's 160, while the names of three and two
    // characters fit.
    table.rows = {{"王小明"}, {"欧阳司马诸葛上官慕容东方令狐"}, {"李四"}};
    w.useData(table);
    prompter.pdfPath = home.path() + "/batch.pdf";
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_EQ(pdfPages(prompter.pdfPath), 3);
    // The check before paper lists the overflowing row (and only it); nothing is said after.
    ASSERT_EQ(prompter.checkLines.size(), 1) << qPrintable(prompter.checkLines.join('\n'));
    EXPECT_TRUE(prompter.checkLines[0].startsWith("第 2 条（表格第 3 行） name：超出"))
        << qPrintable(prompter.checkLines[0]);
    EXPECT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
    // At 96 dots per inch the printed page has the same pixel grid as the preview, so the same
    // column and rows can be examined for a frame.
    EXPECT_EQ(framed(pdf_measure::rasterise(prompter.pdfPath, 96).convertToFormat(
                  QImage::Format_RGB32)),
              0)
        << "paper has no frame";
}

TEST_F(MainWindowTest, APageRangeChosenForABatchDoesNotCarryOverToASinglePrint) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "name", "x", 100, 100);
    MainWindow& w = window();
    DataTable table;
    table.columns = {"name"};
    table.rows = {{"Alice"}, {"Bob"}, {"Carol"}};
    w.useData(table);
    prompter.pdfPath = home.path() + "/range.pdf";
    // Pages 2 to 3 of a batch of three leave two sheets. If this range stayed with the remembered
    // printer, the single print below would have no page within it and nothing would come out.
    prompter.fromPage = 2;
    prompter.toPage = 3;
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_EQ(pdfPages(prompter.pdfPath), 2) << "pages 2 to 3 of the batch";
    // Zero for both stands for no range. The dialog count is noted next, since the single print
    // must reuse the printer chosen for the batch without asking.
    prompter.fromPage = prompter.toPage = 0;
    QFile::remove(prompter.pdfPath);
    const int dialogs = prompter.printerDialogs;
    find<QPushButton>("按钮_单个打印")->click();
    EXPECT_EQ(prompter.printerDialogs, dialogs) << "the printer chosen before";
    EXPECT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
    EXPECT_EQ(pdfPages(prompter.pdfPath), 1);
    // The batch has not moved the current data row, so the single sheet still carries the first
    // name.
    EXPECT_TRUE(run("pdftotext", {prompter.pdfPath, "-"}).contains("Alice")) << "the sheet printed";
}

TEST_F(MainWindowTest, PicturesThatCannotBeDrawnAreNamedOncePerTemplateAndAfterAPrint) {
    TemplateRow damaged = testing_helpers::templateRow("MB001", "证书");
    // Only the template's background is damaged. The picture item is sound, so the message must
    // speak of the reference picture and be the only one.
    damaged.background = testing_helpers::damagedPng();
    ASSERT_TRUE(store.insertTemplate(damaged));
    addPicture("MB001", "MB001TP001", solid(Qt::red), QRectF(10, 10, 40, 40));
    addTemplate("MB002", "另一个");
    MainWindow& w = window();
    // The page is drawn, then what it could not draw is said: two turns of the event loop.
    const auto settle = [] {
        QApplication::processEvents();
        QApplication::processEvents();
    };
    w.show();
    settle();
    ASSERT_EQ(prompter.messages.size(), 1) << qPrintable(prompter.messages.join('\n'));
    EXPECT_TRUE(prompter.messages[0].contains("参考图片")) << qPrintable(prompter.messages[0]);

    find<QPushButton>("按钮_预览")->click(); // drawn again: not said again
    settle();
    EXPECT_EQ(prompter.messages.size(), 1);

    // The second template has nothing to complain about, so going there and back adds one message,
    // not two. Leaving the damaged template and opening it again is what allows it to be reported
    // anew.
    find<QListWidget>("列表框1")->setCurrentRow(1);
    settle();
    find<QListWidget>("列表框1")->setCurrentRow(0); // opened again: said again
    settle();
    EXPECT_EQ(prompter.messages.size(), 2);

    // With this box ticked the background belongs to the printed sheet, so the damaged picture is
    // reported after the print as well. That makes three messages, and the sheet still comes out.
    find<QCheckBox>("选择框_背景打印")->setChecked(true);
    prompter.pdfPath = home.path() + "/bad.pdf";
    find<QPushButton>("按钮_单个打印")->click();
    ASSERT_EQ(prompter.messages.size(), 3);
    EXPECT_TRUE(prompter.messages.last().contains("参考图片"));
    EXPECT_EQ(pdfPages(prompter.pdfPath), 1) << "the sheet still printed";
}
