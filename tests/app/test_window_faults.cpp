// Small faults of the main window, each as a user meets it: links by name, the reference
// picture's box, what a single print says, the text box window, the messages after a batch,
// the wheel, the captions' face, Qt's dialogs and the start-up message.
#include "MainWindowFixture.h"
#include "PdfMeasure.h"
#include "app/MainLayout.h"
#include "app/Startup.h"
#include "editing/CounterDialog.h"
#include "store/DatabaseMessages.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintDialog>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QWheelEvent>

namespace {

// Where the screenshots that were looked at go.
QString shotPath(const QString& name) {
    QDir().mkpath(QStringLiteral("/tmp/window-faults-shots"));
    return QStringLiteral("/tmp/window-faults-shots/%1.png").arg(name);
}

// Page `page` of a PDF in colour at 96 dpi, as poppler draws it.
QImage pdfPage(const QString& pdf, int page) {
    const QString prefix = pdf + QStringLiteral("-page");
    run("pdftoppm", {"-f", QString::number(page), "-l", QString::number(page), "-r", "96",
                     "-singlefile", "-png", pdf, prefix});
    return QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
}

void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

// A picture named like a column takes the file its cell names, as a text takes its cell; one
// named otherwise stays as it is.
TEST_F(MainWindowTest, APictureNamedLikeAColumnTakesTheFileItsCellNames) {
    addTemplate("MB001", "证书");
    store.insertPictureItem(testing_helpers::pictureRow("MB001", "MB001TP001",
                                                        pngBytes(solid(Qt::black)),
                                                        QRectF(100, 100, 50, 50), "照片"));
    store.insertPictureItem(testing_helpers::pictureRow("MB001", "MB001TP002",
                                                        pngBytes(solid(Qt::green)),
                                                        QRectF(300, 100, 50, 50), "印章"));
    MainWindow& w = window();
    ASSERT_TRUE(solid(Qt::blue).save(home.path() + "/a.png"));
    ASSERT_TRUE(solid(Qt::red).save(home.path() + "/b.png"));
    DataTable table;
    table.sourcePath = home.path() + "/list.csv";
    table.columns = {"姓名", "照片"};
    table.rows = {{"甲", "a.png"}, {"乙", "b.png"}};
    w.useData(table);

    auto* grid = find<QTableView>("高级表格_图片组列表");
    EXPECT_EQ(cellText(grid, 0, 3), "照片");
    EXPECT_EQ(cellText(grid, 1, 3), "");
    EXPECT_EQ(w.previewImage().pixelColor(125, 125), QColor(Qt::blue));
    EXPECT_EQ(w.previewImage().pixelColor(325, 125), QColor(Qt::green));
    find<QPushButton>("按钮_下一条")->click();
    EXPECT_EQ(w.previewImage().pixelColor(125, 125), QColor(Qt::red));

    // The batch prints each row's file.
    find<QPushButton>("按钮_上一条")->click();
    prompter.pdfPath = home.path() + "/photos.pdf";
    find<QPushButton>("按钮_批量打印")->click();
    ASSERT_EQ(pdfPages(prompter.pdfPath), 2);
    const QImage second = pdfPage(prompter.pdfPath, 2);
    EXPECT_GT(qRed(second.pixel(125, 125)), 200);
    EXPECT_LT(qBlue(second.pixel(125, 125)), 60);

    // A link taken away by hand stays away.
    linkCombo(grid, 0)->setCurrentText("");
    EXPECT_EQ(cellText(grid, 0, 3), "");
    EXPECT_EQ(w.previewImage().pixelColor(125, 125), QColor(Qt::black));
}

// The box names the scan a template was made with, for that template only; an empty box says
// when the template keeps a stored picture.
TEST_F(MainWindowTest, TheReferencePictureBoxNamesTheScanATemplateWasMadeWith) {
    const QString scan = home.path() + "/scan.png";
    ASSERT_TRUE(solid(Qt::blue, 60, 40).save(scan));
    window();
    auto* box = find<QLineEdit>("编辑框_参考背景");
    const auto makeTemplate = [&](const QString& name, const QString& picture) {
        if (!picture.isEmpty())
            prompter.openFileAnswers << picture;
        prompter.onExec = [name, picture](QDialog& d) {
            d.findChild<QLineEdit*>("编辑框_模板名称")->setText(name);
            if (!picture.isEmpty())
                d.findChild<QToolButton*>("超级按钮_加入背景图")->click();
            d.findChild<QPushButton*>("按钮_保存模板信息")->click();
            return d.result();
        };
        find<QToolButton>("超级按钮_添加模板")->click();
        prompter.onExec = nullptr;
    };

    makeTemplate("证书", scan); // the first template: it opens at once
    ASSERT_EQ(window().currentTemplateId(), "MB001");
    EXPECT_EQ(box->text(), scan);
    makeTemplate("聘书", QString());
    auto* list = find<QListWidget>("列表框1");
    list->setCurrentRow(1);
    ASSERT_EQ(window().currentTemplateId(), "MB002");
    EXPECT_EQ(box->text(), "") << "the other template's scan is not named here";
    EXPECT_EQ(box->placeholderText(), "") << "MB002 has no picture";
    list->setCurrentRow(0);
    EXPECT_EQ(box->text(), scan);

    // Saving the basic properties keeps the scan, with no message.
    find<QLineEdit>("编辑框_打印宽度")->setText("200");
    find<QToolButton>("超级按钮_保存基本属性")->click();
    EXPECT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
    EXPECT_EQ(store.readTemplate("MB001")->background, testing_helpers::readFile(scan));
    EXPECT_EQ(store.readTemplate("MB001")->width, 200);
    EXPECT_EQ(box->placeholderText(), "已有背景图");
    EXPECT_TRUE(prompter.messages.isEmpty());
}

namespace {

// Opens the real printer dialog the window asks for, looks at it, and prints to a PDF file
// or the named queue.
class DialogLookingPrompter : public PrintingPrompter {
public:
    QStringList titles;
    QStringList warningLines;
    QString shot;
    bool choosePrinterWarning(QWidget* parent, QPrinter& printer,
                              const QString& warning) override {
        const auto dialog = makePrintDialog(printer, parent, warning);
        dialog->show();
        settle();
        titles << dialog->windowTitle();
        const auto* line = dialog->findChild<QLabel*>("标签_打印提醒");
        warningLines << (line && line->isVisible() ? line->text() : QString());
        if (!shot.isEmpty())
            dialog->grab().save(shot);
        dialog->hide();
        return choosePrinter(parent, printer);
    }
};

} // namespace

// A single print says on the status line where it went and how many sheets; with the
// reference picture ticked, the dialog for a printer says the scan goes onto the paper.
class SinglePrintSaysTest : public MainWindowTest {};

TEST_F(SinglePrintSaysTest, TheStatusLineNamesThePrinterAndTheSheets) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF";
    DialogLookingPrompter looking;
    looking.printerName = "PDF";
    looking.shot = shotPath("print-dialog-background");
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "姓名", "王小明");
    store.close();
    ProgramHome h;
    h.dir = home.path();
    auto w = startup::createMainWindow(h, store, looking);
    ASSERT_TRUE(w);
    w->show();
    w->resize(layout::minimumWindowSize());
    settle();
    auto* status = w->findChild<QStatusBar*>("状态栏");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->currentMessage(), "");

    w->findChild<QCheckBox*>("选择框_背景打印")->setChecked(true);
    w->findChild<QPushButton*>("按钮_单个打印")->click();
    ASSERT_EQ(looking.titles.size(), 1);
    EXPECT_TRUE(looking.titles[0].contains("连背景参考图一同打印")) << qPrintable(looking.titles[0]);
    EXPECT_TRUE(looking.warningLines[0].contains("参考背景图会印到纸上"));
    EXPECT_EQ(status->currentMessage(), "已发送到打印机 PDF：1 张");
    settle();
    w->grab().save(shotPath("status-line"));
    EXPECT_TRUE(looking.messages.isEmpty()) << qPrintable(looking.messages.join('\n'));
}

TEST_F(SinglePrintSaysTest, APdfFileIsNamedAndThePlainDialogWarnsOfNothing) {
    DialogLookingPrompter looking;
    looking.pdfPath = home.path() + "/one.pdf";
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "姓名", "王小明");
    store.close();
    ProgramHome h;
    h.dir = home.path();
    auto w = startup::createMainWindow(h, store, looking);
    ASSERT_TRUE(w);
    auto* status = w->findChild<QStatusBar*>("状态栏");
    ASSERT_TRUE(status);
    // Unticked: the dialog is the plain one.
    w->findChild<QPushButton*>("按钮_单个打印")->click();
    ASSERT_EQ(looking.titles.size(), 1);
    EXPECT_FALSE(looking.titles[0].contains("背景")) << qPrintable(looking.titles[0]);
    EXPECT_EQ(looking.warningLines[0], "");
    EXPECT_EQ(pdfPages(looking.pdfPath), 1);
    EXPECT_EQ(status->currentMessage(), "已保存到 PDF 文件 one.pdf：1 张");

    // A dialog that is cancelled says nothing new.
    status->clearMessage();
    looking.pdfPath.clear();
    looking.dialogCopies = 0;
    w->findChild<QPushButton*>("按钮_批量打印")->click(); // no data: a message, no print
    EXPECT_EQ(status->currentMessage(), "");
}

// Opening 文本框… and closing it with nothing changed leaves the panel unedited: the next
// row is taken at once, with no save question.
TEST_F(MainWindowTest, ATextBoxWindowClosedUnchangedLeavesThePanelUnedited) {
    addTemplate("MB001", "证书");
    TextItemRow boxed = addText("MB001", "MB001WB001", "姓名", "王小明");
    // A box as the page's handles leave it: widths that are no whole number.
    boxed.box.width = 123.456789012345;
    boxed.box.height = 40.1;
    boxed.box.mode = TextBox::Wrap;
    boxed.box.minSize = 7.25;
    boxed.box.letterSpacing = 0.333333333333;
    ASSERT_TRUE(store.updateTextItem(boxed));
    addText("MB001", "MB001WB002", "奖项", "一等奖");
    MainWindow& w = window();
    auto* grid = find<QTableView>("高级表格_文字组列表");
    find<QToolButton>("超级按钮_打开文本属性面板")->click();
    setCurrentRow(grid, 0);
    ASSERT_EQ(w.currentTextId(), "MB001WB001");

    for (const char* button : {"按钮_确定", "按钮_取消"}) {
        SCOPED_TRACE(button);
        prompter.onExec = [button](QDialog& d) {
            d.findChild<QPushButton*>(button)->click();
            return d.result();
        };
        find<QPushButton>("按钮_文本框")->click();
        prompter.onExec = nullptr;
        EXPECT_FALSE(w.document().hasDraft(MainWindow::Kind::Text));
    }
    setCurrentRow(grid, 1);
    EXPECT_EQ(w.currentTextId(), "MB001WB002") << "the click was not swallowed";
    EXPECT_TRUE(prompter.questions.isEmpty()) << qPrintable(prompter.questions.join('\n'));
    EXPECT_EQ(store.textItems("MB001").first().box, boxed.box) << "nothing written";

    // A change made there is an edit, and is asked about.
    setCurrentRow(grid, 0);
    prompter.onExec = [](QDialog& d) {
        d.findChild<QLineEdit*>("编辑框_框宽")->setText("200");
        d.findChild<QPushButton*>("按钮_确定")->click();
        return d.result();
    };
    find<QPushButton>("按钮_文本框")->click();
    prompter.onExec = nullptr;
    EXPECT_TRUE(w.document().hasDraft(MainWindow::Kind::Text));
    prompter.saveAnswers << Prompter::SaveAnswer::Save;
    setCurrentRow(grid, 1);
    ASSERT_EQ(prompter.questions.size(), 1);
    const TextBox saved = store.textItems("MB001").first().box;
    EXPECT_EQ(saved.width, 200);
    EXPECT_EQ(saved.height, boxed.box.height) << "the fields left alone keep their values";
    EXPECT_EQ(saved.letterSpacing, boxed.box.letterSpacing);
}
