#include "MainWindowFixture.h"
#include "PdfMeasure.h"
#include "store/BackSides.h"
#include "store/PrintHistory.h"
#include "store/SheetLayoutTable.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

// Several records on one sheet, from the window: 拼版…, 整版 and the prints.
namespace {

template <typename T> T* child(QWidget& d, const char* name) {
    T* w = d.findChild<T*>(QString::fromUtf8(name));
    EXPECT_TRUE(w) << name;
    return w;
}

class SheetWindowTest : public MainWindowTest {
protected:
    // A name card laid out ten to an A4 sheet (2 × 5 from 15, 13.5 mm), five names to print.
    void fill(bool laidOut = true) {
        addTemplate("NC", "名片", 90, 54);
        addText("NC", "NCWB001", "name", "x", 40, 30);
        if (laidOut) {
            SheetLayoutRow l;
            l.templateId = "NC";
            l.sheetName = "A4 名片 2×5（90×54 mm）";
            l.columns = 2;
            l.rows = 5;
            l.leftMm = 15;
            l.topMm = 13.5;
            l.pitchXMm = 90;
            l.pitchYMm = 54;
            QString error;
            ASSERT_TRUE(SheetLayoutTable::write(store, l, &error)) << qPrintable(error);
        }
        csv = home.path() + "/names.csv";
        testing_helpers::writeFile(csv, "name\nALPHA\nBRAVO\nCHARLIE\nDELTA\nECHO\n");
    }
    void importCsv() {
        prompter.openFileAnswers << csv;
        prompter.onExec = [](QDialog& d) {
            d.findChild<QPushButton*>("按钮_选择文件")->click();
            d.findChild<QPushButton*>("按钮_导入")->click();
            return d.result();
        };
        find<QPushButton>("按钮_导入EXCLE")->click();
        prompter.onExec = nullptr;
        ASSERT_TRUE(window().dataImported());
    }
    // The cells of the 2 × 5 sheet that 整版 shows ink in, away from their frames.
    QList<int> inkedCells() {
        auto* picture = qobject_cast<QLabel*>(find<QScrollArea>("画板_整版预览")->widget());
        EXPECT_TRUE(picture);
        const QImage shown = picture ? picture->pixmap().toImage() : QImage();
        EXPECT_FALSE(shown.isNull());
        const double mm = shown.width() / 210.0;
        QList<int> out;
        for (int cell = 0; cell < 10 && !shown.isNull(); ++cell) {
            const QRect r(int((15 + (cell % 2) * 90 + 5) * mm),
                          int((13.5 + (cell / 2) * 54 + 5) * mm), int(80 * mm), int(44 * mm));
            if (!inkBox(shown, r).isEmpty())
                out << cell;
        }
        return out;
    }
    // Each name of the PDF with its sheet and its cell on the 2 × 5 grid.
    static QStringList cellsOf(const QString& pdf) {
        QStringList out;
        for (const pdf_measure::Word& w : pdf_measure::words(pdf)) {
            const int column = w.xMin < 105 ? 0 : 1;
            const int row = int((w.yMin - 13.5) / 54);
            out << QString("%1@%2:%3").arg(w.text).arg(w.page).arg(row * 2 + column);
        }
        out.sort();
        return out;
    }
    QString csv;
};

} // namespace

TEST_F(SheetWindowTest, TheLayoutDialogSetsAStockSheetRefusesCellsOffItAndTakesItAway) {
    fill(false);
    window();
    QImage shot;
    prompter.onExec = [&](QDialog& d) {
        if (d.objectName() != "拼版")
            return d.result();
        auto* sheets = child<QComboBox>(d, "组合框_拼版纸型");
        sheets->setCurrentIndex(sheets->findText("A4 胸卡 2×4（90×65 mm）"));
        EXPECT_EQ(child<QSpinBox>(d, "编辑框_列数")->value(), 2);
        EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(d, "编辑框_上边距")->value(), 18.5);
        // A third column runs 75 mm off the sheet: said, and the dialog stays open.
        child<QSpinBox>(d, "编辑框_列数")->setValue(3);
        EXPECT_EQ(sheets->currentText(), "自定义") << "a figure changed by hand";
        EXPECT_TRUE(child<QLabel>(d, "标签_拼版检查")->text().contains("最右一列超出纸张右边 75.0 mm"));
        child<QPushButton>(d, "按钮_确定")->click();
        EXPECT_FALSE(d.result() == QDialog::Accepted);
        child<QSpinBox>(d, "编辑框_列数")->setValue(2);
        child<QComboBox>(d, "组合框_排列顺序")->setCurrentIndex(1);
        d.resize(680, 500);
        shot = d.grab().toImage();
        child<QPushButton>(d, "按钮_确定")->click();
        return d.result();
    };
    window().findChild<QAction*>("菜单_拼版")->trigger();
    ASSERT_EQ(prompter.executed.count("拼版"), 1);
    EXPECT_TRUE(prompter.messages.value(0).contains("最右一列超出纸张右边 75.0 mm"))
        << qPrintable(prompter.messages.join('\n'));
    shot.save("/tmp/printdesk-layout-dialog.png");
    auto layout = SheetLayoutTable::read(store, "NC");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->columns, 2);
    EXPECT_EQ(layout->rows, 4);
    EXPECT_TRUE(layout->downFirst);
    EXPECT_EQ(layout->sheetName, "自定义");
    // The switch shows once the template is laid out.
    EXPECT_TRUE(find<QRadioButton>("单选框_整版")->isVisibleTo(&window()));

    // From the basic-properties panel: 不拼版.
    prompter.onExec = [&](QDialog& d) {
        if (d.objectName() == "拼版")
            child<QPushButton>(d, "按钮_不拼版")->click();
        return d.result();
    };
    find<QToolButton>("按钮_拼版")->click();
    EXPECT_FALSE(SheetLayoutTable::read(store, "NC"));
    EXPECT_FALSE(find<QRadioButton>("单选框_整版")->isVisibleTo(&window()));
}

// The 单张/整版 bar sits over the page, clear of its readout line and the zoom buttons on it,
// at the window's first size and after the page grows a scroll bar; 整版's sheet ends above it.
TEST_F(SheetWindowTest, TheSheetSwitchLeavesTheZoomButtonsUncovered) {
    fill();
    window().show();
    auto* bar = find<QWidget>("外形框_拼版预览");
    const auto covered = [&] {
        QStringList out;
        for (const char* name : {"按钮_适合窗口", "标签_缩放比例", "外形框_页面读数"}) {
            auto* w = find<QWidget>(name);
            const QRect r(w->mapTo(&window(), QPoint(0, 0)), w->size());
            if (r.intersects(QRect(bar->mapTo(&window(), QPoint(0, 0)), bar->size())))
                out << name;
        }
        return out;
    };
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(covered().join(" "), "") << "at the first size";
    find<QAbstractButton>("按钮_缩放200")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(covered().join(" "), "") << "zoomed in, with scroll bars";

    // 整版: the whole sheet shows above the bar.
    find<QRadioButton>("单选框_整版")->click();
    QCoreApplication::processEvents();
    auto* picture = qobject_cast<QLabel*>(find<QScrollArea>("画板_整版预览")->widget());
    ASSERT_TRUE(picture);
    EXPECT_LT(picture->mapTo(&window(), QPoint(0, picture->height())).y(),
              bar->mapTo(&window(), QPoint(0, 0)).y());
}

TEST_F(SheetWindowTest, WholeSheetPreviewShowsTheCurrentAndFollowingRowsInTheirCells) {
    fill();
    window().resize(1280, 900);
    window().show();
    importCsv();
    find<QRadioButton>("单选框_整版")->click();
    auto* view = find<QScrollArea>("画板_整版预览");
    EXPECT_TRUE(view->isVisible());
    window().grab().save("/tmp/printdesk-whole-sheet.png");
    // Ink in the first five cells (their names), none in the last five but their frames.
    EXPECT_EQ(inkedCells(), QList<int>({0, 1, 2, 3, 4}));
    find<QRadioButton>("单选框_单张")->click();
    EXPECT_FALSE(view->isVisible());
}

// A laid-out card with a back: the 正面 / 背面 switch stands in the sheet bar, in sight over
// 整版, and 背面 draws the back sheet, each record's back in the cell behind its front (the
// columns reversed, as an A4 sheet turns about its long edge); 整版 stays chosen both ways,
// and the bar stays over the back's single cell too.
TEST_F(SheetWindowTest, WholeSheetShowsTheBacksInTheirMirroredCells) {
    fill();
    addTemplate("NCB", "名片背面", 90, 54);
    addText("NCB", "NCBWB001", "back", "B${name}", 40, 30);
    QString error;
    ASSERT_TRUE(back_sides::setBack(store, "NC", "NCB", &error)) << qPrintable(error);
    window().resize(1280, 900);
    window().show();
    importCsv();
    find<QRadioButton>("单选框_整版")->click();
    QCoreApplication::processEvents();
    auto* bar = find<QWidget>("外形框_拼版预览");
    auto* front = find<QToolButton>("按钮_正面");
    auto* back = find<QToolButton>("按钮_背面");
    // On screen: the checked 正面 shows its blue where it stands, over the sheet.
    const auto seen = [&](QToolButton* b) {
        const QImage shot = window().grab().toImage();
        const QPoint at = b->mapTo(&window(), b->rect().center() + QPoint(0, 8));
        return b->isVisible() && bar->isAncestorOf(b) &&
               shot.pixelColor(at * shot.devicePixelRatio()) == QColor(0x2f, 0x6f, 0xb7);
    };
    EXPECT_TRUE(seen(front));
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(inkedCells(), QList<int>({0, 1, 2, 3, 4}));

    back->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(window().currentTemplateId(), "NCB");
    EXPECT_TRUE(find<QRadioButton>("单选框_整版")->isChecked());
    EXPECT_TRUE(find<QScrollArea>("画板_整版预览")->isVisible());
    EXPECT_TRUE(seen(back));
    EXPECT_EQ(inkedCells(), QList<int>({0, 1, 2, 3, 5}));
    window().grab().save("/tmp/printdesk-whole-sheet-back.png");

    find<QRadioButton>("单选框_单张")->click();
    EXPECT_TRUE(bar->isVisible()) << "the back's cell is laid out as its front's";
    EXPECT_TRUE(back->isVisible());
    window().grab().save("/tmp/printdesk-back-cell.png");
    find<QRadioButton>("单选框_整版")->click();
    front->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(window().currentTemplateId(), "NC");
    EXPECT_EQ(inkedCells(), QList<int>({0, 1, 2, 3, 4}));

    // 拼版… from the back works on the sheet it shows, the front's: 不拼版 takes the front's
    // layout away, and the switch goes back to the page's readout line.
    back->click();
    prompter.onExec = [&](QDialog& d) {
        if (d.objectName() == "拼版")
            child<QPushButton>(d, "按钮_不拼版")->click();
        return d.result();
    };
    find<QToolButton>("按钮_拼版")->click();
    prompter.onExec = nullptr;
    EXPECT_FALSE(SheetLayoutTable::read(store, "NC"));
    EXPECT_FALSE(bar->isVisibleTo(&window()));
    EXPECT_TRUE(find<QWidget>("外形框_页面读数")->isAncestorOf(back));
    EXPECT_TRUE(back->isVisible());
    EXPECT_TRUE(back->isChecked());
}

// The batch from 起始位置 with its outlines, a single print filling the sheet, and a reprint of
// the second sheet alone putting its records back into their cells.
TEST_F(SheetWindowTest, PrintsGoIntoTheirCellsAndAReprintPutsThemBack) {
    fill();
    window();
    importCsv();
    prompter.pdfPath = home.path() + "/batch.pdf";
    bool startShown = false;
    QString summary;
    prompter.onBatch = [&](QDialog& d) {
        child<QRadioButton>(d, "单选框_全部")->click();
        auto* start = child<QSpinBox>(d, "编辑框_起始位置");
        startShown = start && start->maximum() == 10;
        start->setValue(9);
        summary = child<QLabel>(d, "标签_合计")->text();
        d.grab().save("/tmp/printdesk-batch-start.png");
        child<QPushButton>(d, "按钮_确定")->click();
        return d.result();
    };
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_TRUE(startShown);
    EXPECT_EQ(summary, "共 5 条 × 1 份 = 5 格，2 张纸");
    EXPECT_EQ(cellsOf(prompter.pdfPath),
              (QStringList{"ALPHA@1:8", "BRAVO@1:9", "CHARLIE@2:0", "DELTA@2:1", "ECHO@2:2"}));
    const PrintRecord batch = PrintHistory::newestFirst(store, 1).value(0);
    EXPECT_EQ(batch.cells, "9-13");
    EXPECT_EQ(batch.pages, 2);

    // The second sheet jammed: its rows alone, into the cells they had.
    prompter.onExec = [&](QDialog& d) {
        if (d.objectName() != "打印记录")
            return d.result();
        child<QTableWidget>(d, "高级表格_打印记录")->selectRow(0);
        child<QPushButton>(d, "按钮_重新打印")->click();
        return d.result();
    };
    prompter.onBatch = [&](QDialog& d) {
        child<QRadioButton>(d, "单选框_从第到第")->click();
        child<QSpinBox>(d, "编辑框_起始条")->setValue(3);
        child<QSpinBox>(d, "编辑框_结束条")->setValue(5);
        child<QPushButton>(d, "按钮_确定")->click();
        return d.result();
    };
    prompter.pdfPath = home.path() + "/again.pdf";
    window().findChild<QAction*>("菜单_打印记录")->trigger();
    EXPECT_EQ(cellsOf(prompter.pdfPath),
              (QStringList{"CHARLIE@1:0", "DELTA@1:1", "ECHO@1:2"}));
    prompter.onExec = nullptr;

    // One person's cards: the whole sheet with the current row, on the printer chosen last.
    find<QCheckBox>("选择框_排满整版")->setChecked(true);
    find<QPushButton>("按钮_单个打印")->click();
    const QStringList cards = cellsOf(prompter.pdfPath);
    EXPECT_EQ(cards.size(), 10) << qPrintable(cards.join(' '));
    EXPECT_EQ(cards.filter("ALPHA@1:").size(), 10);
}
