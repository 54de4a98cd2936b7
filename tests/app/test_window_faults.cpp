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

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QRadioButton>
#include <QRawFont>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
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

// Runs the test's windows in the program's caption face, and puts the test's font back.
class UiFontScope {
public:
    UiFontScope() : m_before(QApplication::font()) { QApplication::setFont(startup::uiFont()); }
    ~UiFontScope() { QApplication::setFont(m_before); }

private:
    QFont m_before;
};

void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

// A picture named like a column takes the file its cell names, as a text takes its cell; one
// named otherwise stays as it is.
TEST_F(MainWindowTest, APictureNamedLikeAColumnTakesTheFileItsCellNames) {
    addTemplate("MB001", "证书");
    EXPECT_TRUE(store.insertPictureItem(testing_helpers::pictureRow(
        "MB001", "MB001TP001", pngBytes(solid(Qt::black)), QRectF(100, 100, 50, 50), "照片")));
    EXPECT_TRUE(store.insertPictureItem(testing_helpers::pictureRow(
        "MB001", "MB001TP002", pngBytes(solid(Qt::green)), QRectF(300, 100, 50, 50), "印章")));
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
    bool choosePrinterWarning(QWidget* parent, QPrinter& printer, const QString& warning) override {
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
    const UiFontScope face;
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
    EXPECT_TRUE(looking.titles[0].contains("连背景参考图一同打印"))
        << qPrintable(looking.titles[0]);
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

    // The next print goes where the first did, with no dialog, and says so again.
    status->clearMessage();
    w->findChild<QPushButton*>("按钮_单个打印")->click();
    EXPECT_EQ(looking.titles.size(), 1);
    EXPECT_EQ(status->currentMessage(), "已保存到 PDF 文件 one.pdf：1 张");

    // Ticked, with the printer pointing at a PDF file: no stationery, no warning.
    DataTable table;
    table.columns = {"姓名"};
    table.rows = {{"李雷"}};
    w->useData(table);
    w->findChild<QCheckBox*>("选择框_背景打印")->setChecked(true);
    w->findChild<QPushButton*>("按钮_批量打印")->click();
    ASSERT_EQ(looking.titles.size(), 2);
    EXPECT_EQ(looking.warningLines[1], "");
}

TEST_F(SinglePrintSaysTest, ACancelledDialogSaysNothing) {
    addTemplate("MB001", "证书");
    window();
    auto* status = find<QStatusBar>("状态栏");
    find<QPushButton>("按钮_单个打印")->click(); // the dialog is closed: nothing printed
    EXPECT_EQ(prompter.printerDialogs, 1);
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

namespace {

// The window's own message boxes, answered as a user would: each box that comes up is read and
// closed, a question with 确定 unless it starts with one of `declined`. It notes how many
// were up at once.
class DeskUser : public QObject {
public:
    QStringList read; // the text of each box, in the order they came up
    int mostAtOnce = 0;
    QStringList declined;

    DeskUser() {
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start(5);
    }

private:
    void look() {
        QList<QMessageBox*> up;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                up << box;
        mostAtOnce = std::max(mostAtOnce, int(up.size()));
        auto* top = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!top || !top->isVisible())
            return;
        // A user takes a moment to read the box, and the window goes on meanwhile.
        if (top != m_reading) {
            m_reading = top;
            m_since.start();
        }
        if (m_since.elapsed() < 150)
            return;
        m_reading = nullptr;
        const QString text = top->text();
        read << text;
        const bool decline = std::any_of(declined.begin(), declined.end(),
                                         [&](const QString& d) { return text.startsWith(d); });
        QAbstractButton* cancel = top->button(QMessageBox::Cancel);
        (decline && cancel ? cancel : top->button(QMessageBox::Ok))->click();
    }
    QTimer m_timer;
    QPointer<QMessageBox> m_reading;
    QElapsedTimer m_since;
};

// The real message boxes; the printer is the named queue or a PDF file, the batch window is
// accepted as it opens.
class DeskPrompter : public WidgetPrompter {
public:
    QString printerName;
    QString pdfPath;
    bool choosePrinter(QWidget*, QPrinter& printer) override {
        if (!printerName.isEmpty())
            return PrintJob::selectPrinter(printer, printerName);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
        return true;
    }
    bool choosePrinterWarning(QWidget* parent, QPrinter& printer, const QString&) override {
        return choosePrinter(parent, printer);
    }
    QStringList checkLines; // the check before paper's findings, printed anyway
    int exec(QDialog& dialog) override {
        if (dialog.objectName() == QStringLiteral("打印前检查")) {
            for (const QListWidget* list : dialog.findChildren<QListWidget*>())
                for (int i = 0; i < list->count(); ++i)
                    checkLines << list->item(i)->text();
            return QDialog::Accepted;
        }
        if (dialog.objectName() != QStringLiteral("批量打印"))
            return dialog.exec();
        dialog.findChild<QPushButton*>(QStringLiteral("按钮_确定"))->click();
        return dialog.result();
    }
};

} // namespace

// One message or question at a time, in the order the window gives them: what a redraw has
// to say waits until the question that is up is answered, and after a batch on paper the
// overflow message closes before "下次从 … 开始？" comes up.
class OneBoxAtATimeTest : public MainWindowTest {
protected:
    std::unique_ptr<MainWindow> start(Prompter& p) {
        store.close();
        ProgramHome h;
        h.dir = home.path();
        return startup::createMainWindow(h, store, p);
    }
};

TEST_F(OneBoxAtATimeTest, ARedrawsMessageWaitsForTheQuestionThatIsUp) {
    addTemplate("MB001", "证书");
    TemplateRow damaged = testing_helpers::templateRow("MB002", "聘书");
    damaged.background = testing_helpers::damagedPng();
    ASSERT_TRUE(store.insertTemplate(damaged));
    DeskPrompter desk;
    auto w = start(desk);
    ASSERT_TRUE(w);
    w->show();
    settle();
    DeskUser user;
    user.declined << "确定要删除";
    // The damaged picture is said once the page is drawn; the user meanwhile asks to delete.
    w->findChild<QListWidget*>("列表框1")->setCurrentRow(1);
    w->findChild<QToolButton*>("超级按钮_删除模板")->click();
    settle();
    ASSERT_EQ(user.read.size(), 2) << qPrintable(user.read.join('\n'));
    EXPECT_EQ(user.read[0], "确定要删除当前选中的模板么？");
    EXPECT_TRUE(user.read[1].contains("参考图片")) << qPrintable(user.read[1]);
    EXPECT_EQ(user.mostAtOnce, 1) << qPrintable(user.read.join("|"));
    EXPECT_TRUE(store.readTemplate("MB002")) << "the question was answered 取消";
}

TEST_F(OneBoxAtATimeTest, AfterABatchOnPaperTheOverflowMessageClosesBeforeTheQuestion) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF";
    addTemplate("MB001", "证书", 60, 40);
    TextItemRow name = addText("MB001", "MB001WB001", "姓名", "", 10, 10);
    name.size = 20;
    name.box.width = 60;
    name.box.height = 30;
    name.box.mode = TextBox::ShrinkToFit;
    name.box.minSize = 14;
    ASSERT_TRUE(store.updateTextItem(name));
    addText("MB001", "MB001WB002", "证书编号", "", 10, 80);
    addCounter({"MB001WB002", "A", 151, 1, 4, ""});
    DeskPrompter desk;
    desk.printerName = "PDF";
    auto w = start(desk);
    ASSERT_TRUE(w);
    DataTable table;
    table.columns = {"姓名"};
    table.rows = {{"Ann"}, {"欧阳司马诸葛上官慕容东方令狐"}};
    w->useData(table);
    w->show();
    settle();
    DeskUser user;
    user.declined << "下次从";
    w->findChild<QPushButton*>("按钮_批量打印")->click();
    settle();
    // The overflowing second row is said before paper, and the counters are asked about last,
    // in a box of their own.
    ASSERT_FALSE(desk.checkLines.isEmpty());
    EXPECT_TRUE(desk.checkLines[0].startsWith("第 2 条（表格第 3 行） 姓名：超出："))
        << qPrintable(desk.checkLines.join('\n'));
    ASSERT_FALSE(user.read.isEmpty());
    EXPECT_EQ(user.read.last(), "下次从 0153 开始？");
    EXPECT_EQ(user.mostAtOnce, 1);
    EXPECT_EQ(store.readCounter("MB001WB002")->start, 151) << "declined";
}

namespace {

// Turned towards the user (down the column) for notches > 0.
void turnWheel(QWidget* over, int notches = 1) {
    const QPoint at = over->rect().center();
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? -120 : 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &wheel);
    }
}

} // namespace

// The wheel anywhere over the panel column scrolls it: over captions, panels, edit boxes,
// drop-downs the user is not in and grids with nothing to scroll; a grid that can scroll takes
// the wheel itself.
TEST_F(MainWindowTest, TheWheelAnywhereOverThePanelColumnScrollsIt) {
    addTemplate("MB001", "证书");
    for (int i = 1; i <= 30; ++i)
        addText("MB001", QString("MB001WB%1").arg(i, 3, 10, QChar('0')), "项", "x");
    MainWindow& w = window();
    w.show();
    w.resize(layout::minimumWindowSize());
    settle();
    auto* bar = find<QScrollBar>("纵向滚动条_属性");
    ASSERT_TRUE(bar->isEnabled());
    auto* orientation = find<QComboBox>("组合框_纸张方向");
    const int orientationIndex = orientation->currentIndex();
    struct Over {
        const char* name;
        bool columnScrolls;
    };
    const Over places[] = {
        {"标签8", true},                // a caption in 基本属性
        {"外形框_基本属性", true},      // the panel itself
        {"编辑框_参考背景", true},      // an edit box does not scroll
        {"组合框_纸张方向", true},      // not chosen: the column, not the paper
        {"外形框_图片组菜单", true},    // a title bar
        {"高级表格_图片组列表", true},  // nothing to scroll
        {"高级表格_文字组列表", false}, // thirty rows: the grid scrolls itself
    };
    for (const Over& o : places) {
        SCOPED_TRACE(o.name);
        bar->setValue(0);
        auto* widget = w.findChild<QWidget*>(QString::fromUtf8(o.name));
        ASSERT_TRUE(widget);
        auto* grid = qobject_cast<QTableView*>(widget);
        QWidget* target = grid ? grid->viewport() : widget;
        const int gridBefore = grid ? grid->verticalScrollBar()->value() : 0;
        ASSERT_TRUE(target->isVisible());
        turnWheel(target, 3);
        EXPECT_EQ(bar->value(), o.columnScrolls ? 6 : 0);
        if (grid && !o.columnScrolls) {
            EXPECT_GT(grid->verticalScrollBar()->value(), gridBefore);
        }
    }
    EXPECT_EQ(orientation->currentIndex(), orientationIndex) << "the paper stayed as it was";

    // A drop-down the user is in takes the wheel, as it always did.
    bar->setValue(0);
    orientation->setFocus();
    settle();
    if (orientation->hasFocus()) {
        turnWheel(orientation);
        EXPECT_EQ(bar->value(), 0);
    }

    // Down to the end with the wheel over a caption, then back until 条码组's title shows.
    bar->setValue(0);
    turnWheel(find<QWidget>("标签8"), 50);
    EXPECT_EQ(bar->value(), bar->maximum());
    auto* codeMenu = find<QWidget>("外形框_条码组菜单");
    for (int i = 0; i < 50 && codeMenu->y() < 0; ++i)
        turnWheel(find<QWidget>("高级表格_条码组列表"), -1);
    EXPECT_GE(codeMenu->y(), 0);
    EXPECT_LT(bar->value(), bar->maximum());
    settle();
    w.grab().save(shotPath("wheel-column-scrolled"));
}

namespace {

// Every caption of `form` that does not fit in its place, by object name.
QStringList cutCaptions(const QWidget* form) {
    QStringList cut;
    for (const QLabel* label : form->findChildren<QLabel*>()) {
        const QString text = label->text();
        if (!label->isVisibleTo(form) || text.isEmpty() || label->wordWrap() ||
            Qt::mightBeRichText(text) || label->objectName().isEmpty())
            continue;
        if (label->fontMetrics().horizontalAdvance(text) > label->contentsRect().width())
            cut << label->objectName() + QStringLiteral("“") + text + QStringLiteral("”");
    }
    for (const QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        const bool checkable =
            qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button);
        if (!checkable || !button->isVisibleTo(form) || button->text().isEmpty())
            continue;
        if (button->sizeHint().width() > button->width())
            cut << button->objectName() + QStringLiteral("“") + button->text() +
                       QStringLiteral("”");
    }
    return cut;
}

} // namespace

// The captions are drawn in an outline face that has Chinese, at a size the forms hold: no
// caption of the window or its dialogs is cut.
TEST_F(MainWindowTest, CaptionsUseAReadableChineseFaceAndFitTheirPlaces) {
    const UiFontScope face;
    const QFont font = QApplication::font();
    const QFontInfo used(font);
    EXPECT_GE(used.pixelSize(), 13);
    EXPECT_TRUE(
        QFontDatabase::writingSystems(used.family()).contains(QFontDatabase::SimplifiedChinese))
        << qPrintable(used.family());
    EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(used.family())) << qPrintable(used.family());
    // The characters a bitmap face blurred are drawn by the chosen face itself.
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
    EXPECT_TRUE(raw.supportsCharacter(QChar(0x524D)) && raw.supportsCharacter(QChar(0x7F00)))
        << "前缀";

    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "姓名", "王小明");
    MainWindow& w = window();
    w.show();
    w.resize(layout::minimumWindowSize());
    find<QToolButton>("超级按钮_打开文本属性面板")->click();
    settle();
    EXPECT_EQ(cutCaptions(&w).join(' ').toStdString(), "");
    w.grab().save(shotPath("captions-main-window"));

    // The windows the panels and buttons open, as they come up.
    QStringList seen;
    prompter.onExec = [&](QDialog& d) {
        d.show();
        settle();
        seen << d.objectName();
        EXPECT_EQ(cutCaptions(&d).join(' ').toStdString(), "") << qPrintable(d.objectName());
        d.grab().save(shotPath("captions-" + d.objectName()));
        return int(QDialog::Rejected);
    };
    for (const char* button :
         {"超级按钮_添加模板", "超级按钮_添加文本", "超级按钮_添加图片", "超级按钮_添加条码",
          "按钮_文本计数器", "按钮_文本框", "按钮_导入EXCLE"})
        w.findChild<QAbstractButton*>(QString::fromUtf8(button))->click();
    for (const char* menu : {"菜单_打印记录", "菜单_打印机校准", "菜单_关于程序"})
        w.findChild<QAction*>(QString::fromUtf8(menu))->trigger();
    // The batch window, on a sheet.
    DataTable table;
    table.columns = {"姓名"};
    table.rows = {{"李雷"}};
    w.useData(table);
    prompter.onBatch = prompter.onExec;
    find<QPushButton>("按钮_批量打印")->click();
    prompter.onExec = nullptr;
    EXPECT_EQ(seen.size(), 11) << qPrintable(seen.join(' '));
}

// The counter window's example shows whole numbers, never a cut one, and the tool tip holds
// the whole example; grid cells that cut their text show it whole as their tool tip.
TEST_F(MainWindowTest, CutExamplesAndCellsShowTheirWholeTextAsATip) {
    const UiFontScope face;
    {
        CounterRow counter;
        counter.prefix = "荣誉证书编号ZS2027-";
        counter.start = 1;
        counter.step = 1;
        counter.digits = 4;
        CounterDialog dialog("证书编号", counter);
        dialog.show();
        settle();
        auto* example = dialog.findChild<QLabel*>("标签_计数示例");
        ASSERT_TRUE(example);
        EXPECT_LE(example->fontMetrics().horizontalAdvance(example->text()),
                  example->contentsRect().width())
            << qPrintable(example->text());
        EXPECT_EQ(example->toolTip(), "荣誉证书编号ZS2027-0001，荣誉证书编号ZS2027-0002…");
        dialog.grab().save(shotPath("counter-example"));
        // Ones of a usual length show whole, with no tip.
        for (const auto& [prefix, shown] : {std::pair<QString, QString>{"A", "A0001，A0002…"},
                                            {"NO.2025-", "NO.2025-0001，NO.2025-0002…"}}) {
            dialog.findChild<QLineEdit*>("编辑框_计数前缀")->setText(prefix);
            EXPECT_EQ(example->text(), shown);
            EXPECT_LE(example->fontMetrics().horizontalAdvance(shown),
                      example->contentsRect().width());
            EXPECT_EQ(example->toolTip(), "");
        }
    }

    const QString longText = "授予在二〇二六年度教学改进与课程建设工作中成绩突出的教师";
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "评语", longText);
    MainWindow& w = window();
    w.show();
    DataTable table;
    table.columns = {"评语", "姓名"};
    table.rows = {{longText, "王"}, {"好", "李"}};
    w.useData(table);
    settle();
    const auto tipAt = [](QAbstractItemView* view, const QModelIndex& index) {
        QToolTip::hideText(); // the tip goes after a moment
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        const QRect cell = view->visualRect(index);
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        view->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    auto* grid = find<QTableView>("高级表格_文字组列表");
    EXPECT_EQ(tipAt(grid, grid->model()->index(0, 2)), longText);

    // The batch window's rows: a cut cell shows whole, one that fits has no tip.
    bool looked = false;
    prompter.onBatch = [&](QDialog& d) {
        d.show();
        settle();
        auto* rows = d.findChild<QTableView*>("高级表格_数据行");
        QAbstractItemModel* m = rows->model();
        int column = -1;
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == "评语")
                column = c;
        EXPECT_GE(column, 0);
        rows->setColumnWidth(column, 60);
        settle();
        EXPECT_EQ(tipAt(rows, m->index(0, column)), longText);
        EXPECT_EQ(tipAt(rows, m->index(1, column)), "") << "a cell shown whole needs no tip";
        d.grab().save(shotPath("batch-window-cut-cell"));
        looked = true;
        return int(QDialog::Rejected);
    };
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_TRUE(looked);
}

// Qt's file dialog writes its dates in the program's locale, zh_CN, whatever the machine's.
TEST(StartUp, TheFileDialogWritesDatesInChinese) {
    const QLocale before;
    startup::installQtTranslations();
    startup::useChineseLocale();
    testing_helpers::TempHome home;
    const QString file = home.path() + "/scan.png";
    ASSERT_TRUE(solid(Qt::blue).save(file));
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    const auto dialog =
        makeFileDialog(nullptr, "选择要作为背景参考图的图片", "PNG图片|*.png|所有文件|*.*");
    dialog->setOption(QFileDialog::DontUseNativeDialog, true); // the offscreen desktop has no other
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setDirectory(home.path());
    dialog->show();
    auto* view = dialog->findChild<QTreeView*>("treeView");
    ASSERT_TRUE(view);
    QString shown;
    for (int i = 0; i < 300 && shown.isEmpty(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QAbstractItemModel* m = view->model();
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < m->rowCount(root); ++r)
            if (m->index(r, 0, root).data().toString() == "scan.png")
                shown = m->index(r, 3, root).data().toString();
    }
    const QLocale zh(QLocale::Chinese, QLocale::China);
    EXPECT_EQ(shown, zh.toString(when, QLocale::ShortFormat));
    EXPECT_NE(shown, QLocale::c().toString(when, QLocale::ShortFormat));
    dialog->resize(640, 360);
    settle();
    dialog->grab().save(shotPath("file-dialog-dates"));
    QLocale::setDefault(before);
}

// An empty folder named with --home: the message, and on a second line where it looked, in
// the window and on the command line.
TEST(StartUp, AnEmptyHomeSaysWhereItLookedForTheDatabase) {
    QTemporaryDir empty;
    const QString expected = database_messages::kOpenFailed + "\n数据库文件：" +
                             QDir::toNativeSeparators(empty.path() + "/data/mb.db");
    ScriptedPrompter prompter;
    TemplateStore store;
    ProgramHome home;
    home.dir = empty.path();
    EXPECT_FALSE(startup::createMainWindow(home, store, prompter));
    EXPECT_EQ(prompter.messages, QStringList{expected});

    QProcess cli;
    cli.start(PRINTDESK_EXE, {"--home", empty.path(), "list"});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(cli.readAllStandardError()).contains(expected));
    EXPECT_TRUE(QDir(empty.path()).isEmpty()) << "nothing is made there";
}
