#include "MainWindowFixture.h"
#include "PdfMeasure.h"
#include "store/BackSides.h"
#include "store/PrintHistory.h"
#include "store/SheetLayoutTable.h"

#include <QRadioButton>
#include <QSpinBox>

// A laid-out name card with a back, printed from the window: the back sheets follow their
// fronts with each back behind its own front.
TEST_F(MainWindowTest, AWindowBatchOfALaidOutFrontPrintsItsBacksMirrored) {
    addTemplate("NC", "名片", 90, 54);
    addText("NC", "NCWB001", "name", "x", 40, 30);
    addTemplate("NCB", "名片背面", 90, 54);
    addText("NCB", "NCBWB001", "name", "x", 40, 30);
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
    ASSERT_TRUE(back_sides::setBack(store, "NC", "NCB", &error)) << qPrintable(error);
    const QString csv = home.path() + "/names.csv";
    testing_helpers::writeFile(csv, "name\nALPHA\nBRAVO\nCHARLIE\nDELTA\nECHO\n");
    ASSERT_EQ(window().currentTemplateId(), "NC");
    prompter.openFileAnswers << csv;
    prompter.onExec = [](QDialog& d) {
        d.findChild<QPushButton*>("按钮_选择文件")->click();
        d.findChild<QPushButton*>("按钮_导入")->click();
        return d.result();
    };
    find<QPushButton>("按钮_导入EXCLE")->click();
    prompter.onExec = nullptr;
    ASSERT_TRUE(window().dataImported());

    prompter.pdfPath = home.path() + "/batch.pdf";
    prompter.onBatch = [&](QDialog& d) {
        d.findChild<QRadioButton*>("单选框_全部")->click();
        d.findChild<QSpinBox*>("编辑框_起始位置")->setValue(9);
        d.findChild<QPushButton*>("按钮_确定")->click();
        return d.result();
    };
    find<QPushButton>("按钮_批量打印")->click();
    // Each name with its page and its cell on the 2 × 5 grid: A4 portrait turns like a book,
    // so a back is in the other column of its front's row.
    QStringList got;
    for (const pdf_measure::Word& w : pdf_measure::words(prompter.pdfPath)) {
        const int column = w.xMin < 105 ? 0 : 1;
        const int row = int((w.yMin - 13.5) / 54);
        got << QString("%1@%2:%3").arg(w.text).arg(w.page).arg(row * 2 + column);
    }
    got.sort();
    EXPECT_EQ(got, (QStringList{"ALPHA@1:8", "ALPHA@2:9", "BRAVO@1:9", "BRAVO@2:8", "CHARLIE@3:0",
                                "CHARLIE@4:1", "DELTA@3:1", "DELTA@4:0", "ECHO@3:2", "ECHO@4:3"}));
    const PrintRecord rec = PrintHistory::newestFirst(store, 1).value(0);
    EXPECT_EQ(rec.cells, "9-13");
    EXPECT_EQ(rec.pages, 2);
    EXPECT_EQ(rec.sides, "双面（长边翻转）");
}
