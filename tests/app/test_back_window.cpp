#include "MainWindowFixture.h"
#include "PageDriver.h"
#include "PdfProbe.h"
#include "editing/PrinterCalibrationDialog.h"
#include "print/CalibrationSettings.h"
#include "print/CalibrationSheet.h"
#include "render/Page.h"
#include "store/BackSides.h"
#include "store/PrintHistory.h"

#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QThread>
#include <QTest>
#include <QToolButton>

namespace {

// A front and a back on its paper, each with one text, and a template on other paper.
class BackWindow : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        addTemplate("MB001", "证书");
        addText("MB001", "MB001WB001", "name", "FRONTSIDE", 60, 60);
        addTemplate("MB002", "证书背面");
        addText("MB002", "MB002WB001", "name", "BACKSIDE", 60, 60);
        addTemplate("MB003", "A4", 210, 297);
    }
    QToolButton* side(const char* name) { return find<QToolButton>(name); }
    // 修改模板 with `fill` working the window; the window's own result.
    void modify(const std::function<void(QDialog&)>& fill) {
        prompter.onExec = [fill](QDialog& d) {
            fill(d);
            return d.result();
        };
        find<QAbstractButton>("超级按钮_修改模板")->click();
        prompter.onExec = nullptr;
    }
    static void choose(QDialog& d, const QString& id) {
        auto* backs = d.findChild<QComboBox*>("组合框_背面");
        ASSERT_TRUE(backs);
        backs->setCurrentIndex(backs->findData(id));
    }
    static void save(QDialog& d) { d.findChild<QPushButton*>("按钮_保存模板信息")->click(); }
};

} // namespace

// 背面 in 模板信息编辑: 无 or another template; one on other paper is refused and the window
// stays open; the choice is stored and shown again.
TEST_F(BackWindow, TheTemplateWindowNamesTheBack) {
    shown();
    modify([&](QDialog& d) {
        auto* backs = d.findChild<QComboBox*>("组合框_背面");
        ASSERT_TRUE(backs);
        QStringList items;
        for (int i = 0; i < backs->count(); ++i)
            items << backs->itemText(i);
        EXPECT_EQ(items, QStringList({"无", "MB002*证书背面", "MB003*A4"}));
        EXPECT_EQ(backs->currentText(), "无");
        // Nothing of the window is hidden by the added row.
        const QWidget* button = d.findChild<QWidget*>("按钮_保存模板信息");
        EXPECT_GT(button->geometry().top(), backs->geometry().bottom());
        EXPECT_LE(button->geometry().bottom(), d.height());
        choose(d, "MB003");
        save(d);
        EXPECT_EQ(d.result(), QDialog::Rejected) << "stays open";
        ASSERT_FALSE(prompter.messages.isEmpty());
        EXPECT_TRUE(prompter.messages.last().contains("不同，不能作为它的背面"));
        choose(d, "MB002");
        d.grab().save("/tmp/back-template-window.png");
        save(d);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    EXPECT_EQ(back_sides::backOf(store, "MB001"), "MB002");
    modify([&](QDialog& d) {
        EXPECT_EQ(d.findChild<QComboBox*>("组合框_背面")->currentText(), "MB002*证书背面");
        choose(d, "");
        save(d);
    });
    EXPECT_EQ(back_sides::backOf(store, "MB001"), "");
}

// 正面 / 背面 over the preview: the back opens in the window and its page is edited as the
// front's is; the list stays on the front; a print from the back prints the pair.
TEST_F(BackWindow, TheSwitchEditsAndPrintsTheBack) {
    QString error;
    ASSERT_TRUE(back_sides::setBack(store, "MB001", "MB002", &error)) << qPrintable(error);
    MainWindow& w = shown();
    ASSERT_EQ(w.currentTemplateId(), "MB001");
    EXPECT_TRUE(side("按钮_正面")->isVisible());
    EXPECT_TRUE(side("按钮_背面")->isVisible());
    EXPECT_TRUE(side("按钮_正面")->isChecked());

    side("按钮_背面")->click();
    EXPECT_EQ(w.currentTemplateId(), "MB002");
    EXPECT_TRUE(side("按钮_背面")->isChecked());
    EXPECT_EQ(cellText(find<QTableView>("高级表格_文字组列表"), 0, 2), "BACKSIDE");
    EXPECT_EQ(find<QListWidget>("列表框1")->currentRow(), 0) << "the list stays on the front";
    w.grab().save("/tmp/back-switch.png");

    // The page editor on the back: a drag moves the back's text and writes it.
    auto* view = find<PageView>("预览画面");
    page_driver::click(view, {80, 70});
    page_driver::drag(view, {60.5, 60.5}, QPoint(10, 10));
    EXPECT_EQ(store.readTextItem("MB002WB001")->left, 60 + 10 / view->zoom());
    EXPECT_EQ(store.readTextItem("MB001WB001")->left, 60);

    side("按钮_正面")->click();
    EXPECT_EQ(w.currentTemplateId(), "MB001");
    EXPECT_EQ(cellText(find<QTableView>("高级表格_文字组列表"), 0, 2), "FRONTSIDE");

    // 单个打印 while the back is shown: the front, then its back.
    side("按钮_背面")->click();
    prompter.pdfPath = home.path() + "/pair.pdf";
    find<QPushButton>("按钮_单个打印")->click();
    EXPECT_EQ(w.currentTemplateId(), "MB001");
    EXPECT_EQ(testing_helpers::pdfPageTexts(prompter.pdfPath),
              QStringList({"FRONTSIDE", "BACKSIDE"}));

    // The list's buttons act on the front it shows, never on the back the window shows:
    // 修改模板 from the back opens the front's window.
    side("按钮_背面")->click();
    QString modified;
    modify([&](QDialog& d) { modified = d.findChild<QLineEdit*>("编辑框_模板编号")->text(); });
    EXPECT_EQ(modified, "MB001");

    // Another template from the list: no back, no switch.
    find<QListWidget>("列表框1")->setCurrentRow(2);
    EXPECT_EQ(w.currentTemplateId(), "MB003");
    EXPECT_FALSE(side("按钮_背面")->isVisible());
}

// The check before paper looks at the back too: a back's text off the paper is listed in
// 打印前检查 as the back's, its small picture drawn from the back, and 取消 prints nothing.
TEST_F(BackWindow, TheCheckBeforePaperFindsTheBacksFaults) {
    addText("MB002", "MB002WB002", "seal", "OFFPAPER", 1000, 60);
    addPicture("MB002", "MB002TP001", solid(Qt::black), QRectF(300, 200, 300, 300));
    QString error;
    ASSERT_TRUE(back_sides::setBack(store, "MB001", "MB002", &error)) << qPrintable(error);
    MainWindow& w = shown();
    ASSERT_EQ(w.currentTemplateId(), "MB001");
    prompter.pdfPath = home.path() + "/pair.pdf";
    QImage icon;
    prompter.onCheck = [&](QDialog& d) {
        auto* list = d.findChild<QListWidget*>("列表框_检查结果");
        if (list && list->count() == 1)
            icon = list->item(0)->icon().pixmap(150, 150).toImage();
        return int(QDialog::Rejected);
    };
    find<QPushButton>("按钮_单个打印")->click();
    ASSERT_EQ(prompter.checkLines.size(), 1) << qPrintable(prompter.checkLines.join('\n'));
    EXPECT_TRUE(prompter.checkLines[0].startsWith("本页 背面 seal：可打印区：超出纸张"))
        << qPrintable(prompter.checkLines[0]);
    EXPECT_FALSE(QFile::exists(prompter.pdfPath)) << "取消 prints nothing";
    // The back's black square on its small page, which the front has not.
    ASSERT_FALSE(icon.isNull());
    int ink = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            ink += qGray(icon.pixel(x, y)) < 60;
    EXPECT_GT(ink, 1000);

    // The batch window's line counts the back's finding before the printer is chosen.
    DataTable names;
    names.columns = QStringList{"name"};
    names.rows = {QStringList{"A"}, QStringList{"B"}};
    w.useData(names);
    QString line;
    prompter.onBatch = [&line](QDialog& d) {
        line = d.findChild<QLabel*>("标签_打印前检查")->text();
        return int(QDialog::Rejected);
    };
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_TRUE(line.startsWith("打印前检查：2 条中发现 1 处问题（可打印区 1）")) << qPrintable(line);
}

// 打印机校准… on the 背面 side: the backs' own values, saved apart from the front's, and the
// sheet on both sides of one sheet, the back page drawn with the backs' values.
TEST(BackCalibration, TheDialogKeepsTheBacksAndPrintsBothSides) {
    testing_helpers::TempHome home;
    ScriptedPrompter prompter;
    const QString ini = home.path() + "/ini/sys.ini";
    const Calibration front{1.0, 0.5, 100, 100};
    QString error;
    ASSERT_TRUE(calibration_settings::write(ini, "PDF", front, &error));
    Page paper;
    paper.widthMm = 210;
    paper.heightMm = 297;
    paper.portrait = true;
    PrinterCalibrationDialog dialog({"PDF"}, paper, ini, prompter, nullptr, "PDF");
    const QString pdf = home.path() + "/both.pdf";
    QList<Calibration> backs;
    dialog.setBothSidesPrinter([&](const QString&, const CalibrationSheet& sheet,
                                   const Calibration& back, QString* why) {
        backs << back;
        QPrinter file(QPrinter::HighResolution);
        file.setOutputFormat(QPrinter::PdfFormat);
        file.setOutputFileName(pdf);
        EXPECT_EQ(sheet.printedWith(), front);
        return sheet.printBothSides(file, back, {}, why);
    });
    dialog.show();
    auto* side = dialog.findChild<QComboBox*>("组合框_校准面");
    ASSERT_TRUE(side);
    EXPECT_EQ(side->currentText(), "正面");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("编辑框_偏移X")->text(), "1.0");
    side->setCurrentIndex(1);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("编辑框_偏移X")->text(), "0.0");
    dialog.findChild<QLineEdit*>("编辑框_偏移X")->setText("-2.5");
    dialog.findChild<QPushButton*>("按钮_保存")->click();
    const Calibration back{-2.5, 0, 100, 100};
    EXPECT_EQ(calibration_settings::read(ini, "PDF", &error, true), back);
    EXPECT_EQ(calibration_settings::read(ini, "PDF", &error), front) << "the front's stay";
    dialog.grab().save("/tmp/back-calibration-dialog.png");

    dialog.findChild<QPushButton*>("按钮_打印校准页")->click();
    ASSERT_EQ(backs, QList<Calibration>{back});
    const QStringList pages = testing_helpers::pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains("打印机校准页") && !pages[0].contains("背面"));
    EXPECT_TRUE(pages[1].contains("打印机校准页（背面）"));
    EXPECT_TRUE(pages[1].contains("偏移 X -2.5 mm")) << qPrintable(pages[1]);
    // The back page lies 3.5 mm left of the front's: -2.5 against +1.0.
    const QList<pdf_probe::PagePlacements> placed = pdf_probe::placements(pdf);
    ASSERT_EQ(placed.size(), 2);
    ASSERT_FALSE(placed[0].texts.isEmpty());
    EXPECT_NEAR(placed[1].texts[0].x() - placed[0].texts[0].x(), -3.5 * 72 / 25.4, 0.05);
}

// On a queue without duplex the window turns by hand: every front, the question how to put
// the stack back, then the backs in the same order; declined, no back.
TEST_F(MainWindowTest, AWindowPrintOnAPrinterWithoutDuplexTurnsByHand) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF";
    if (QPrinterInfo::printerInfo("PDF").supportedDuplexModes().contains(QPrinter::DuplexLongSide))
        GTEST_SKIP() << "the queue PDF prints two-sided itself";
    addTemplate("WINFRONT", "正面", 210, 297);
    addText("WINFRONT", "WINFRONTWB001", "name", "FRONTSIDE");
    addTemplate("WINBACK", "背面", 210, 297);
    addText("WINBACK", "WINBACKWB001", "name", "BACKSIDE");
    QString error;
    ASSERT_TRUE(back_sides::setBack(store, "WINFRONT", "WINBACK", &error)) << qPrintable(error);
    MainWindow& w = window();
    ASSERT_EQ(w.currentTemplateId(), "WINFRONT");
    prompter.printerName = "PDF";
    const QString document = "printdesk-WINFRONT";
    for (int i = 0; i < 600 && !testing_helpers::toolOutput("lpstat", {"-o", "PDF"}).trimmed().isEmpty(); ++i)
        QThread::msleep(200);
    QStringList before = testing_helpers::queueOutputs(document);

    prompter.confirmAnswers = {true};
    find<QPushButton>("按钮_单个打印")->click();
    ASSERT_EQ(prompter.questions.size(), 1);
    EXPECT_TRUE(prompter.questions[0].startsWith("1 张正面已打印。")) << qPrintable(prompter.questions[0]);
    // A landscape back turns over its short edge.
    EXPECT_TRUE(prompter.questions[0].contains("整叠沿短边（上下）翻面，原来的底边先进纸"));
    const QStringList both = testing_helpers::waitForQueueOutputs(document, 2, before);
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(testing_helpers::pdfPageTexts(both[0]), QStringList{"FRONTSIDE"});
    EXPECT_EQ(testing_helpers::pdfPageTexts(both[1]), QStringList{"BACKSIDE"});
    before << both;

    prompter.confirmAnswers = {false};
    find<QPushButton>("按钮_单个打印")->click();
    const QStringList one = testing_helpers::waitForQueueOutputs(document, 1, before);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(testing_helpers::pdfPageTexts(one[0]), QStringList{"FRONTSIDE"});
    const PrintRecord last = PrintHistory::newestFirst(store, 1).value(0);
    EXPECT_EQ(last.sides, "手动双面（短边翻转）");
    EXPECT_EQ(last.outcome, PrintRecord::Outcome::Cancelled);
}
