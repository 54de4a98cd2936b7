/*
 * Checks printing from sheet data end to end and then in its parts. The window tests put a
 * template in the store, load rows from a CSV file, a SQLite table or a ready-made table, and
 * press the real buttons while `prompter` stands in for the user at each dialog. What came out is
 * read back from the PDF text, the print history and the store. A dialog runs inside the click
 * that opens it, so its answers and handlers must be set before that click. The plain tests near
 * the end call the page order, history record and row list code directly, with no window.
 */
#include "MainWindowFixture.h"
#include "RowBuilders.h"
#include "document/BatchRows.h"
#include "document/MergeJob.h"
#include "print/MergePrinting.h"
#include "print/PrintRecording.h"
#include "app/DatabaseImportDialog.h"
#include "app/ImportExcelDialog.h"
#include "store/KeptLinks.h"
#include "store/KeptSource.h"
#include "store/PrintHistory.h"
#include "store/TemplateFile.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <functional>

namespace {

// No name is contained in another, so finding one in a page's text identifies the row that page
// was printed from.
const QStringList kNames = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"};

// Which of kNames each page of a PDF shows, in page order.
QStringList namesOnPages(const QString& pdf) {
    // pdftotext ends each page with a form feed, so two pages, "ALPHA\fBRAVO\f", split into three
    // pieces with an empty one at the end.
    QStringList pages = run("pdftotext", {"-layout", pdf, "-"}).split('\f');
    // Just one empty piece is dropped. If the last printed page is itself blank, its own piece
    // stays and shows up as "?" below.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    QStringList names;
    for (const QString& page : pages) {
        // A page without a known name still takes a place in the list, so a blank or wrong page
        // makes a comparison fail instead of vanishing.
        QString found = "?";
        for (const QString& n : kNames)
            if (page.contains(n))
                found = n;
        names << found;
    }
    return names;
}

// Finds a widget by its object name. A miss is reported with that name through EXPECT, since
// gtest's ASSERT macros cannot be used in a function that returns a value.
template <typename T> T* child(QDialog& d, const char* name) {
    T* w = d.findChild<T*>(QString::fromUtf8(name));
    EXPECT_TRUE(w) << name;
    return w;
}

// Fills in the batch window with `set`, then presses 打印….
std::function<int(QDialog&)> batchWindow(std::function<void(QDialog&)> set) {
    // `set` is copied into the handler, because the handler runs later, when the batch window
    // opens. The result is read after the click: if the window refuses the choice it stays open,
    // and the result is not that of an accepted dialog.
    return [set](QDialog& d) {
        set(d);
        child<QPushButton>(d, "按钮_确定")->click();
        return d.result();
    };
}

// `rows` count from 1 as the user sees them, so row 4 is model row 3. The tick goes through the
// model's check state in column 0, the same data the window's list shows.
void checkRows(QDialog& d, const QList<int>& rows) {
    QAbstractItemModel* m = child<QTableView>(d, "高级表格_数据行")->model();
    for (int r : rows)
        m->setData(m->index(r - 1, 0), Qt::Checked, Qt::CheckStateRole);
}

// `csv` ties the helpers together: fill() writes the file and sets the path, importCsv() hands the
// path to the file dialog, and a test may rewrite the file in between. fill() therefore has to
// come before importCsv().
class BatchTest : public MainWindowTest {
protected:
    // A template whose one text is linked by name to the sheet's "name" column, and a sheet
    // of five people under a title line and a header, so data row n is sheet row n + 2.
    void fill(const QString& id = "MB001") {
        // The text item is named "name" like the sheet's column, which is what links them on
        // import. Passing another id changes the template's id and its item's id together.
        addTemplate(id, "证书");
        addText(id, id + "WB001", "name", "x", 100, 100);
        csv = home.path() + "/list.csv";
        testing_helpers::writeFile(csv, "Class list\nname,score\nALPHA,1\nBRAVO,2\nCHARLIE,3\n"
                                        "DELTA,4\nECHO,5\n");
    }
    // Goes through the real import window. The default header row of 2 skips the title line that
    // fill() writes. The ASSERT at the end leaves just this helper, so a calling test runs on
    // after a failed import.
    void importCsv(int headerRow = 2, bool noHeader = false) {
        prompter.openFileAnswers << csv;
        prompter.onExec = [headerRow, noHeader](QDialog& d) {
            d.findChild<QPushButton*>("按钮_选择文件")->click();
            d.findChild<QLineEdit*>("编辑框_行号")->setText(QString::number(headerRow));
            d.findChild<QCheckBox*>("选择框_无标题行")->setChecked(noHeader);
            d.findChild<QPushButton*>("按钮_导入")->click();
            return d.result();
        };
        find<QPushButton>("按钮_导入EXCLE")->click();
        // Later dialogs in the same test would otherwise meet this handler and look for import
        // widgets they do not have.
        prompter.onExec = nullptr;
        ASSERT_TRUE(window().dataImported());
    }
    // Reads the store afresh on each call, so first() is the job printed last and the result can
    // be compared before and after a click.
    QList<PrintRecord> history() { return PrintHistory::newestFirst(store); }

    QString csv;
};

// The choices run one after another in the same window, so each must take effect whatever the one
// before it left behind. The ticks set by the last case are what the steps after the loop build
// on.
TEST_F(BatchTest, EachRowChoicePrintsExactlyThoseRowsInOrderWithTheCopies) {
    fill();
    window();
    importCsv();
    // `pages` lists what is printed with the copies included, so the number of chosen rows is
    // pages.size() / copies.
    struct Case {
        const char* what;
        std::function<void(QDialog&)> set;
        QStringList pages;
        QString rows; // as the history keeps them
        int copies;
    };
    // The default case depends on the current row being set to the third before the loop: rows 3
    // to 5 of five remain.
    const QList<Case> cases = {
        {"当前行到最后, the default", [](QDialog&) {}, {"CHARLIE", "DELTA", "ECHO"}, "3-5", 1},
        {"全部, two collated sets",
         [](QDialog& d) {
             child<QRadioButton>(d, "单选框_全部")->click();
             child<QSpinBox>(d, "编辑框_份数")->setValue(2);
         },
         {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "ALPHA", "BRAVO", "CHARLIE", "DELTA",
          "ECHO"},
         "1-5",
         2},
        {"从第 2 到第 3 条, two copies each together",
         [](QDialog& d) {
             // The range's radio button is not clicked. Editing its boxes has to select that
             // choice, or the row choice left by the case before would print.
             child<QSpinBox>(d, "编辑框_起始条")->setValue(2);
             child<QSpinBox>(d, "编辑框_结束条")->setValue(3);
             child<QSpinBox>(d, "编辑框_份数")->setValue(2);
             child<QCheckBox>(d, "选择框_逐份打印")->setChecked(false);
         },
         {"BRAVO", "BRAVO", "CHARLIE", "CHARLIE"},
         "2-3",
         2},
        {"勾选的行",
         [](QDialog& d) {
             // Ticked out of order, yet expected in sheet order: ticks 4 and 1 print rows 1 and 4.
             checkRows(d, {4, 1});
         },
         {"ALPHA", "DELTA"},
         "1,4",
         1},
    };
    find<QSpinBox>("编辑框_转到条")->setValue(3); // the current row is the third
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file for each case, so pages left by an earlier case cannot pass for this one's.
        prompter.pdfPath = home.path() + QString("/choice%1.pdf").arg(++n);
        QString summary;
        // The total is read after the choices are made and before the print button closes the
        // window, so it also shows that the label follows the widgets.
        prompter.onBatch = batchWindow([&](QDialog& d) {
            c.set(d);
            summary = child<QLabel>(d, "标签_合计")->text();
        });
        find<QPushButton>("按钮_批量打印")->click();
        EXPECT_EQ(namesOnPages(prompter.pdfPath), c.pages);
        // For two sets of all five rows, ten pages divided by two copies gives 共 5 条 × 2 份 = 10 页.
        EXPECT_EQ(summary, QString("共 %1 条 × %2 份 = %3 页")
                               .arg(c.pages.size() / c.copies)
                               .arg(c.copies)
                               .arg(c.pages.size()));
        // first() on an empty list is not allowed, so a missing record has to stop the test here.
        ASSERT_FALSE(history().isEmpty());
        EXPECT_EQ(history().first().rows, c.rows);
        EXPECT_EQ(history().first().pages, c.pages.size());
        EXPECT_EQ(history().first().copies, c.copies);
    }
    // The ticks stay while the data does, and the window opens on them again.
    QStringList shown;
    // Looks at the window and rejects it, so nothing is printed. The two ticks counted in the
    // label are rows 1 and 4 from the last case.
    prompter.onBatch = [&](QDialog& d) {
        shown << child<QRadioButton>(d, "单选框_勾选的行")->text();
        return int(QDialog::Rejected);
    };
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_EQ(shown, QStringList{"勾选的行（在下面的列表中勾选，已勾选 2 条）"});

    // Choices that print nothing keep the window open with a word why.
    prompter.onBatch = batchWindow([](QDialog& d) {
        child<QRadioButton>(d, "单选框_勾选的行")->click();
        child<QPushButton>(d, "按钮_全不勾选")->click();
    });
    // Taken before both refused choices and compared after them: a choice that is turned down must
    // not leave a history record either.
    const int printed = int(history().size());
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_EQ(prompter.messages.last(), "请先在列表中勾选要打印的行。");
    prompter.onBatch = batchWindow([](QDialog& d) {
        child<QSpinBox>(d, "编辑框_起始条")->setValue(4);
        child<QSpinBox>(d, "编辑框_结束条")->setValue(2);
    });
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_EQ(prompter.messages.last(), "起始条号不能大于结束条号。");
    EXPECT_EQ(history().size(), printed);
}

TEST_F(BatchTest, ARangeWithCopiesReachesTheRealQueueAsThosePagesInOrder) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF (scripts/cups-queue.sh start)";
    // An id of this run's own, so that other runs' files in the shared ~/PDF are not ours.
    const QString id = QString("Q%1").arg(QCoreApplication::applicationPid());
    // The document name is built from the id, and the queue's output is looked up by it.
    const QString documentName = documentNameFor(id);
    // Must be listed before printing. Process ids come round again, so a file left by an earlier
    // run could carry the same name and pass for this run's output.
    const QStringList before = testing_helpers::queueOutputs(documentName);
    fill(id);
    window();
    importCsv();
    prompter.printerName = "PDF";
    prompter.onBatch = batchWindow([](QDialog& d) {
        child<QSpinBox>(d, "编辑框_起始条")->setValue(2);
        child<QSpinBox>(d, "编辑框_结束条")->setValue(4);
        child<QSpinBox>(d, "编辑框_份数")->setValue(2);
        child<QCheckBox>(d, "选择框_逐份打印")->setChecked(false);
    });
    find<QPushButton>("按钮_批量打印")->click();
    // An error shown by the program ends the test here with its text, instead of a wait for a file
    // that will not come.
    ASSERT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
    const QStringList files = testing_helpers::waitForQueueOutputs(documentName, 1, before);
    ASSERT_EQ(files.size(), 1) << "no output named " << documentName.toStdString();
    // The program makes the copies; the queue was asked for one, or there would be twelve.
    EXPECT_EQ(namesOnPages(files[0]),
              (QStringList{"BRAVO", "BRAVO", "CHARLIE", "CHARLIE", "DELTA", "DELTA"}));
    const PrintRecord r = history().first();
    EXPECT_EQ(r.output, "打印机");
    EXPECT_EQ(r.target, "PDF");
    EXPECT_EQ(r.pages, 6);
    // The output lies outside the test's own home folder, so it has to be deleted by hand.
    QFile::remove(files[0]);
}

TEST_F(BatchTest, CopiesAreSetForEveryJobAndNeverCarryOver) {
    fill();
    window();
    importCsv();
    // The first single print shows the printer dialog, opened on one copy; three are chosen.
    prompter.pdfPath = home.path() + "/single.pdf";
    // Plays the user changing the copies in the printer dialog itself, which is a different place
    // from the batch window's copies box.
    prompter.dialogCopies = 3;
    find<QPushButton>("按钮_单个打印")->click();
    EXPECT_EQ(pdfPages(prompter.pdfPath), 3);
    prompter.dialogCopies = 0;
    // The next one shows no dialog and prints one sheet.
    find<QPushButton>("按钮_单个打印")->click();
    EXPECT_EQ(pdfPages(prompter.pdfPath), 1);

    // Two copies in a batch...
    prompter.pdfPath = home.path() + "/batch.pdf";
    prompter.onBatch = batchWindow([](QDialog& d) {
        child<QRadioButton>(d, "单选框_全部")->click();
        child<QSpinBox>(d, "编辑框_份数")->setValue(2);
    });
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_EQ(pdfPages(prompter.pdfPath), 10);
    // ...then a single print without a dialog, to the file chosen for the batch: one sheet,
    // not two.
    find<QPushButton>("按钮_单个打印")->click();
    EXPECT_EQ(pdfPages(prompter.pdfPath), 1);
    // And the next batch's printer dialog opens on its own copies.
    prompter.onBatch = nullptr;
    // With no handler set, the batch window's own defaults apply. The current row is still the
    // first one, so rows 1 to 5 print once and make five pages.
    prompter.pdfPath = home.path() + "/next.pdf";
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_EQ(pdfPages(prompter.pdfPath), 5);
    // One entry for each printer dialog that was shown: the first single print on 1, the first
    // batch on 2 and the next batch on 1. The two single prints without a dialog add nothing.
    EXPECT_EQ(prompter.copiesShown, (QList<int>{1, 2, 1}));

    QList<int> copies;
    // The history comes newest first, so prepending puts the copies back in the order the five
    // jobs were printed.
    for (const PrintRecord& r : history())
        copies.prepend(r.copies);
    EXPECT_EQ(copies, (QList<int>{3, 1, 2, 1, 1}));
}

TEST_F(BatchTest, ASheetWithoutHeadingsIsAllDataInTheImportWindow) {
    fill();
    // Replaces the sheet fill() wrote with one that has neither title nor header line.
    testing_helpers::writeFile(csv, "ALPHA,1\nBRAVO,2\nCHARLIE,3\n");
    MainWindow& w = window();
    bool rowBoxOff = false;
    prompter.openFileAnswers << csv;
    prompter.onExec = [&](QDialog& d) {
        d.findChild<QPushButton*>("按钮_选择文件")->click();
        d.findChild<QCheckBox*>("选择框_无标题行")->setChecked(true);
        // Read between ticking the box and importing, while the window is still open. This is why
        // the test has its own handler instead of calling importCsv().
        rowBoxOff = !d.findChild<QLineEdit*>("编辑框_行号")->isEnabled();
        d.findChild<QPushButton*>("按钮_导入")->click();
        return d.result();
    };
    find<QPushButton>("按钮_导入EXCLE")->click();
    EXPECT_TRUE(rowBoxOff) << "the header row number means nothing now";
    ASSERT_TRUE(w.dataImported());
    EXPECT_EQ(w.data().columns, (QStringList{"第1列", "第2列"}));
    EXPECT_EQ(w.data().rows.size(), 3) << "the first person is data, not a heading";
    auto* grid = find<QTableView>("高级表格_文字组列表");
    // The generated headings do not match the item's name "name", so nothing is linked on import
    // and the link is chosen by hand.
    linkCombo(grid, 0)->setCurrentText("第1列");
    EXPECT_EQ(cellText(grid, 0, 2), "ALPHA");

    prompter.pdfPath = home.path() + "/all.pdf";
    prompter.onBatch =
        batchWindow([](QDialog& d) { child<QRadioButton>(d, "单选框_全部")->click(); });
    find<QPushButton>("按钮_批量打印")->click();
    EXPECT_EQ(namesOnPages(prompter.pdfPath), (QStringList{"ALPHA", "BRAVO", "CHARLIE"}));
    ASSERT_FALSE(prompter.progressLabels.isEmpty());
    // Without title and header lines the data row and the sheet row are the same number. With the
    // sheet from fill(), row 1 would be sheet row 3.
    EXPECT_EQ(prompter.progressLabels.first(), "已打印 1 / 3 页：第 1 条（表格第 1 行）");
    // Zero stands for "no header row" in the record, since real header rows count from 1.
    EXPECT_EQ(history().first().headerRow, 0);
}

TEST_F(BatchTest, KeptLinksComeBackAfterSwitchingTemplatesAndAfterARestart) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "name", "own text", 100, 100);
    addText("MB001", "MB001WB002", "备注", "fixed", 100, 300);
    addPicture("MB001", "MB001TP001", solid(Qt::black), QRectF(500, 50, 60, 60));
    addTemplate("MB002", "另一个");
    addText("MB002", "MB002WB001", "name", "y");
    DataTable table;
    table.sourcePath = home.path() + "/list.csv";
    table.columns = {"name", "score", "photo"};
    table.rows = {{"ALPHA", "90", "a.png"}, {"BRAVO", "85", "b.png"}};
    MainWindow& w = window();
    w.useData(table);
    QTableView* texts = find<QTableView>("高级表格_文字组列表");
    QTableView* pictures = find<QTableView>("高级表格_图片组列表");
    // Choosing the empty entry is a decision of its own. It has to be kept like any other link, or
    // linking by name would bring "name" back on the next load.
    linkCombo(texts, 0)->setCurrentText(""); // the link by name taken away
    linkCombo(texts, 1)->setCurrentText("score");
    linkCombo(pictures, 0)->setCurrentText("photo");
    // Captures the grid pointers by reference, because they are pointed at the new window's grids
    // after the restart. Grid column 3 holds the link and column 2 the resulting content, so "90"
    // is the first row's score and "own text" is what an unlinked item shows.
    const auto expectKept = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(cellText(texts, 0, 3), "");
        EXPECT_EQ(cellText(texts, 0, 2), "own text");
        EXPECT_EQ(cellText(texts, 1, 3), "score");
        EXPECT_EQ(cellText(texts, 1, 2), "90");
        EXPECT_EQ(cellText(pictures, 0, 3), "photo");
        ASSERT_TRUE(linkCombo(texts, 1));
        EXPECT_EQ(linkCombo(texts, 1)->currentText(), "score");
    };
    expectKept("as chosen");
    // Undo and redo of a link change reach what is kept too.
    w.findChild<QAction*>("菜单_撤销")->trigger();
    EXPECT_FALSE(KeptLinks::read(store, "MB001").contains("MB001TP001"));
    w.findChild<QAction*>("菜单_重做")->trigger();
    EXPECT_EQ(KeptLinks::read(store, "MB001").value("MB001TP001"), "photo");

    // MB002 has no links kept for it, so it still gets its link from the matching name. The
    // choices made for MB001 must not spill over.
    find<QListWidget>("列表框1")->setCurrentRow(1);
    EXPECT_EQ(cellText(texts, 0, 3), "name") << "the other template links by name";
    find<QListWidget>("列表框1")->setCurrentRow(0);
    expectKept("after switching templates");

    // Switching to local drops the loaded data and with it the links on screen, so what comes back
    // has to be read from the store.
    find<QRadioButton>("单选框_本地")->click();
    w.useData(table);
    expectKept("after the data was dropped and loaded again");

    closeWindow();
    // A new window on the same store stands for the restart. The old window's grids are gone with
    // it, so both pointers must be looked up again before expectKept uses them.
    window().useData(table);
    texts = find<QTableView>("高级表格_文字组列表");
    pictures = find<QTableView>("高级表格_图片组列表");
    expectKept("after a restart");

    // A sheet without the kept heading: unlinked, with a note in the grid.
    DataTable other = table;
    // Just the "score" heading is renamed, so one item loses its column while the other columns
    // still match.
    other.columns = {"name", "成绩", "photo"};
    window().useData(other);
    EXPECT_EQ(cellText(texts, 1, 3), "");
    // Without its column the item falls back to its own text.
    EXPECT_EQ(cellText(texts, 1, 2), "fixed");
    const QString note = "本表格中没有“score”列，未链接";
    EXPECT_EQ(texts->model()->index(1, 3).data(Qt::ToolTipRole).toString(), note);
    ASSERT_TRUE(linkCombo(texts, 1));
    EXPECT_EQ(linkCombo(texts, 1)->placeholderText(), "缺“score”列");
    EXPECT_EQ(linkCombo(texts, 1)->toolTip(), note);
    // A combo box shows its placeholder only while no entry is current, so the index has to be -1
    // and not that of the empty entry, which would mean "no link wanted".
    EXPECT_EQ(linkCombo(texts, 1)->currentIndex(), -1);
    // The link is still kept for the next sheet that has the heading.
    window().useData(table);
    // Passes only if loading the sheet without the heading left the kept link alone instead of
    // saving the missing one as "unlinked".
    expectKept("with the heading back");
}

TEST_F(BatchTest, HistoryRecordsEveryOutcomeAndAReprintTakesUpFromTheJammedRow) {
    fill();
    window();
    importCsv();
    prompter.onBatch =
        batchWindow([](QDialog& d) { child<QRadioButton>(d, "单选框_全部")->click(); });
    prompter.pdfPath = home.path() + "/done.pdf";
    find<QPushButton>("按钮_批量打印")->click();
    prompter.cancelAfter = 2; // the paper jams on the third sheet: cancelled after two
    prompter.pdfPath = home.path() + "/jam.pdf";
    find<QPushButton>("按钮_批量打印")->click();
    prompter.cancelAfter = -1;
    // The folder does not exist, so the file cannot be created and the job fails before its first
    // page.
    prompter.pdfPath = home.path() + "/no/such/folder/x.pdf";
    find<QPushButton>("按钮_批量打印")->click();

    // Newest first: h[2] is the finished batch, h[1] the cancelled one and h[0] the failed one.
    const QList<PrintRecord> h = history();
    ASSERT_EQ(h.size(), 3);
    EXPECT_EQ(h[2].outcome, PrintRecord::Outcome::Done);
    EXPECT_EQ(h[2].pages, 5);
    EXPECT_EQ(h[2].source, "批量打印");
    EXPECT_EQ(h[2].dataFile, csv);
    EXPECT_EQ(h[2].headerRow, 2);
    EXPECT_EQ(h[2].output, "PDF文件");
    EXPECT_EQ(h[2].target, home.path() + "/done.pdf");
    EXPECT_EQ(h[1].outcome, PrintRecord::Outcome::Cancelled);
    EXPECT_EQ(h[1].pages, 2);
    // For a cancelled job the stop row is the last one printed, here 2 after two pages. For a
    // failed job it is the row that did not come out, here row 1.
    EXPECT_EQ(h[1].stopRow, 2);
    EXPECT_EQ(h[0].outcome, PrintRecord::Outcome::Failed);
    EXPECT_EQ(h[0].stopRow, 1);
    EXPECT_TRUE(h[0].message.contains("无法创建PDF文件")) << qPrintable(h[0].message);

    // 程序功能 > 打印记录, newest first; the jammed batch is reprinted from its third row on.
    QStringList outcomes;
    // The handler is called for whatever dialog is executed, so it acts on the history window
    // alone and lets others pass. It selects the second line, the cancelled batch.
    prompter.onExec = [&](QDialog& d) {
        if (d.objectName() != "打印记录")
            return d.result();
        auto* grid = child<QTableWidget>(d, "高级表格_打印记录");
        for (int r = 0; r < grid->rowCount(); ++r)
            outcomes << grid->item(r, 8)->text();
        grid->selectRow(1);
        child<QPushButton>(d, "按钮_重新打印")->click();
        return d.result();
    };
    bool presetShown = false;
    prompter.onBatch = batchWindow([&](QDialog& d) {
        // Read before anything is changed: the window opens on the record's whole choice, 1 to 5,
        // not on the rows still to do. The user moves the start to 3, the row after the stop at 2.
        presetShown = child<QRadioButton>(d, "单选框_从第到第")->isChecked() &&
                      child<QSpinBox>(d, "编辑框_起始条")->value() == 1 &&
                      child<QSpinBox>(d, "编辑框_结束条")->value() == 5;
        child<QSpinBox>(d, "编辑框_起始条")->setValue(3);
    });
    prompter.pdfPath = home.path() + "/reprint.pdf";
    find<QRadioButton>("单选框_本地")->click(); // the data is loaded again from its path
    window().findChild<QAction*>("菜单_打印记录")->trigger();
    EXPECT_EQ(outcomes,
              (QStringList{"失败（第 1 条）：" + h[0].message, "已取消（停在第 2 条）", "完成"}));
    EXPECT_TRUE(presetShown) << "the window opens on the record's rows";
    EXPECT_EQ(namesOnPages(prompter.pdfPath), (QStringList{"CHARLIE", "DELTA", "ECHO"}));
    EXPECT_EQ(history().first().source, "重新打印");
    EXPECT_EQ(history().first().rows, "3-5");

    // A record without data has nothing to reprint from.
    prompter.pdfPath = home.path() + "/one.pdf";
    // Drops the data again, so the single print that follows uses no table and its record has no
    // rows.
    find<QRadioButton>("单选框_本地")->click();
    find<QPushButton>("按钮_单个打印")->click();
    EXPECT_EQ(history().first().source, "单个打印");
    EXPECT_TRUE(history().first().rows.isEmpty());
    prompter.onExec = [](QDialog& d) {
        if (d.objectName() == "打印记录") {
            child<QTableWidget>(d, "高级表格_打印记录")->selectRow(0);
            child<QPushButton>(d, "按钮_重新打印")->click();
        }
        return d.result();
    };
    window().findChild<QAction*>("菜单_打印记录")->trigger();
    EXPECT_TRUE(prompter.messages.last().contains("没有使用数据表"));

    // The history is in the database: the command line reads it after the window is gone.
    closeWindow();
    // The command line runs as a separate process on the same home folder, so it can only see what
    // was really written to the database.
    QProcess p;
    p.start(PRINTDESK_EXE, {"--home", home.path(), "history", "--last", "2"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The refused reprint left no record, so the last two are the single print and, below it, the
    // reprint of rows 3 to 5.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].split('\t').value(1), "单个打印");
    // Fields are separated by tabs and count from 0, the first one being skipped here: 1 is the
    // source, 2 the template id, 3 its name, 6 the rows and 10 the outcome.
    EXPECT_EQ(lines[1].split('\t').mid(1, 3), (QStringList{"重新打印", "MB001", "证书"}));
    EXPECT_EQ(lines[1].split('\t').value(6), "3-5");
    EXPECT_EQ(lines[1].split('\t').value(10), "完成");
}

TEST_F(BatchTest, ADatabaseSourceIsKeptWithItsTemplateOfferedAgainAndReprintedFrom) {
    fill();
    const QString file = home.path() + "/people.sqlite";
    {
        // The inner block matters: the connection object and the query must be destroyed before
        // removeDatabase() is called, or Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "people");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE people (name TEXT)"));
        // A second table, so that finding "people" chosen on the next import means it came from
        // the kept source and not from being the only one there.
        ASSERT_TRUE(q.exec("CREATE TABLE other (x TEXT)"));
        for (const QString& n : kNames)
            ASSERT_TRUE(q.exec(QString("INSERT INTO people VALUES ('%1')").arg(n)));
        db.close();
    }
    QSqlDatabase::removeDatabase("people");
    window();
    // 导入EXCEL › 从数据库导入 runs `inDatabase` on the database window.
    const auto importThrough = [&](std::function<int(DatabaseImportDialog&)> inDatabase) {
        // Called twice, one call inside the other: clicking the database button in the import
        // window opens the database window within that click, and the same handler then answers
        // it. `inDatabase` is copied in, the rest is held by reference.
        prompter.onExec = [&, inDatabase](QDialog& d) {
            if (auto* db = qobject_cast<DatabaseImportDialog*>(&d))
                return inDatabase(*db);
            if (qobject_cast<ImportExcelDialog*>(&d))
                child<QPushButton>(d, "按钮_从数据库导入")->click();
            return d.result();
        };
        find<QPushButton>("按钮_导入EXCLE")->click();
        prompter.onExec = nullptr;
    };
    importThrough([&](DatabaseImportDialog& d) {
        child<QLineEdit>(d, "编辑框_数据库")->setText(file);
        child<QPushButton>(d, "按钮_连接")->click();
        child<QComboBox>(d, "组合框_表")->setCurrentText("people");
        child<QPushButton>(d, "按钮_导入")->click();
        return d.result();
    });
    ASSERT_TRUE(window().dataImported());
    const QString kept = kept_source::read(store, "MB001");
    EXPECT_TRUE(kept.startsWith("sqlite:") && kept.contains("people.sqlite") &&
                kept.contains("table=people"))
        << qPrintable(kept);

    // The next import offers the kept source, table chosen; a file import keeps nothing new.
    QString offeredFile, offeredTable;
    importThrough([&](DatabaseImportDialog& d) {
        // Read before anything is typed, so the path can only come from what was kept. The table
        // is read after connecting, since the tables are not known before that.
        offeredFile = child<QLineEdit>(d, "编辑框_数据库")->text();
        child<QPushButton>(d, "按钮_连接")->click();
        offeredTable = child<QComboBox>(d, "组合框_表")->currentText();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(offeredFile, file);
    EXPECT_EQ(offeredTable, "people");

    // The print record names the database; a reprint reads the rows from it again.
    prompter.onBatch =
        batchWindow([](QDialog& d) { child<QRadioButton>(d, "单选框_全部")->click(); });
    prompter.pdfPath = home.path() + "/all.pdf";
    find<QPushButton>("按钮_批量打印")->click();
    // The record holds the full source description, table included, and not just a file path. That
    // is what lets a reprint find the rows again.
    EXPECT_EQ(history().first().dataFile, kept);
    find<QRadioButton>("单选框_本地")->click();
    prompter.onExec = [](QDialog& d) {
        if (d.objectName() == "打印记录") {
            child<QTableWidget>(d, "高级表格_打印记录")->selectRow(0);
            child<QPushButton>(d, "按钮_重新打印")->click();
        }
        return d.result();
    };
    // Changes nothing in the window and just prints, so the pages show the choice taken from the
    // record: all five rows.
    prompter.onBatch = batchWindow([](QDialog&) {});
    prompter.pdfPath = home.path() + "/again.pdf";
    window().findChild<QAction*>("菜单_打印记录")->trigger();
    EXPECT_EQ(namesOnPages(prompter.pdfPath), kNames);
    EXPECT_EQ(history().first().source, "重新打印");
}

TEST_F(BatchTest, TemplatesTravelThroughTheMenusAndAreNeverOverwritten) {
    fill();
    addPicture("MB001", "MB001TP001", solid(Qt::blue), QRectF(300, 100, 40, 40));
    MainWindow& w = window();
    const QString file = home.path() + "/证书.pdt";
    prompter.saveFileAnswers << file;
    w.findChild<QAction*>("菜单_导出模板")->trigger();
    ASSERT_TRUE(QFile::exists(file)) << qPrintable(prompter.messages.join('\n'));

    // The id is taken here: cancel imports nothing, OK imports under the next free id.
    prompter.openFileAnswers << file;
    prompter.confirmAnswers << false;
    w.findChild<QAction*>("菜单_导入模板")->trigger();
    EXPECT_EQ(find<QListWidget>("列表框1")->count(), 1);
    ASSERT_EQ(prompter.questions.size(), 1);
    // The question names the id the copy would get, so the user knows it before agreeing.
    EXPECT_TRUE(prompter.questions[0].contains("“MB002”")) << qPrintable(prompter.questions[0]);
    prompter.openFileAnswers << file;
    prompter.confirmAnswers << true;
    w.findChild<QAction*>("菜单_导入模板")->trigger();
    EXPECT_EQ(find<QListWidget>("列表框1")->count(), 2);
    EXPECT_EQ(w.currentTemplateId(), "MB002");
    // The items are renumbered along with the template: MB001WB001 arrives as MB002WB001, so the
    // copy does not share item ids with the original.
    EXPECT_EQ(w.document().texts().value(0).id, "MB002WB001");
    EXPECT_EQ(w.document().pictures().value(0).content,
              store.readPictureItem("MB001TP001")->content);

    // A damaged file is refused with a word and nothing changes.
    QByteArray bytes = testing_helpers::readFile(file);
    // Cuts the end off a good file, so its beginning still looks like a template. It has to be
    // found damaged before the id question, which is why the number of questions must not change.
    bytes.truncate(bytes.size() - 2000);
    testing_helpers::writeFile(home.path() + "/bad.pdt", bytes);
    prompter.openFileAnswers << home.path() + "/bad.pdt";
    const int asked = int(prompter.questions.size());
    w.findChild<QAction*>("菜单_导入模板")->trigger();
    EXPECT_TRUE(prompter.messages.last().contains("未导入任何内容"))
        << qPrintable(prompter.messages.last());
    EXPECT_EQ(prompter.questions.size(), asked);
    EXPECT_EQ(find<QListWidget>("列表框1")->count(), 2);
}

TEST_F(BatchTest, ATemplateFileNamedAtStartIsOfferedThenImportedAsTheMenuDoes) {
    fill();
    MainWindow& w = window();
    const QString file = home.path() + "/证书.pdt";
    prompter.saveFileAnswers << file;
    w.findChild<QAction*>("菜单_导出模板")->trigger();
    ASSERT_TRUE(QFile::exists(file)) << qPrintable(prompter.messages.join('\n'));

    // Declined: nothing more is asked and nothing is written.
    prompter.confirmAnswers << false;
    EXPECT_FALSE(w.importTemplateFile(file));
    ASSERT_EQ(prompter.questions.size(), 1);
    // This first question names both the file and the template inside it, so the file is read
    // before the user is asked.
    EXPECT_TRUE(prompter.questions[0].contains("“证书.pdt”") &&
                prompter.questions[0].contains("“证书”"))
        << qPrintable(prompter.questions[0]);
    EXPECT_EQ(find<QListWidget>("列表框1")->count(), 1);

    // Accepted: the id taken here is asked about as 导入模板… asks, and the copy is shown.
    prompter.confirmAnswers << true << true;
    EXPECT_TRUE(w.importTemplateFile(file));
    // One question from the declined try and two from this one: whether to import at all, then
    // whether to use the free id. The last of them, at index 2, names MB002.
    ASSERT_EQ(prompter.questions.size(), 3);
    EXPECT_TRUE(prompter.questions[2].contains("“MB002”")) << qPrintable(prompter.questions[2]);
    EXPECT_EQ(find<QListWidget>("列表框1")->count(), 2);
    EXPECT_EQ(w.currentTemplateId(), "MB002");
    EXPECT_EQ(w.document().texts().value(0).id, "MB002WB001");
    // The one title is from the export above. The import was given its path and must not ask for a
    // file.
    EXPECT_EQ(prompter.fileDialogTitles, QStringList{"导出模板"}) << "no file dialog for it";

    // A file that is no template is refused before anything is asked.
    testing_helpers::writeFile(home.path() + "/note.pdt", "not a template");
    EXPECT_FALSE(w.importTemplateFile(home.path() + "/note.pdt"));
    EXPECT_EQ(prompter.questions.size(), 3);
    EXPECT_TRUE(prompter.messages.last().contains("未导入任何内容"))
        << qPrintable(prompter.messages.last());
    EXPECT_EQ(find<QListWidget>("列表框1")->count(), 2);
}

TEST_F(BatchTest, TheRowBoxJumpsToARowAndTheLabelStays) {
    fill();
    window();
    importCsv();
    auto* box = find<QSpinBox>("编辑框_转到条");
    EXPECT_EQ(box->maximum(), 5);
    box->setValue(4);
    // The box and the label count from 1 while currentDataRow() counts from 0, so 4 in the box is
    // row 3 here.
    EXPECT_EQ(window().currentDataRow(), 3);
    EXPECT_EQ(find<QLabel>("标签_数据行")->text(), "第 4 / 5 条");
    EXPECT_EQ(cellText(find<QTableView>("高级表格_文字组列表"), 0, 2), "DELTA");
    find<QPushButton>("按钮_下一条")->click();
    EXPECT_EQ(box->value(), 5) << "the box follows 下一条";
    find<QRadioButton>("单选框_本地")->click();
    EXPECT_FALSE(box->isEnabled());
}

// Below the window: the page order of copies and what a record says of each ending.
TEST(MergeJobCopies, CollatedSetsOrEachSheetsCopiesTogether) {
    auto table = std::make_shared<DataTable>();
    table->columns = {"name"};
    table->rows = {{"a"}, {"b"}, {"c"}, {"d"}};
    // `rows` are table rows from 0, in the order to print, so {3, 1} is not sorted. With rows 0,
    // 1, 2 and two copies, page 3 is row 0 of the second set when collated and row 1 when not. An
    // empty choice gives no pages, whatever the copies.
    const struct {
        QList<int> rows;
        int copies;
        bool collate;
        QList<int> pages;
    } cases[] = {
        {{0, 1, 2}, 1, true, {0, 1, 2}},
        {{0, 1, 2}, 2, true, {0, 1, 2, 0, 1, 2}},
        {{0, 1, 2}, 2, false, {0, 0, 1, 1, 2, 2}},
        {{3, 1}, 3, false, {3, 3, 3, 1, 1, 1}},
        {{}, 5, true, {}},
    };
    for (const auto& c : cases) {
        // The job has no items on its template, because only count() and dataRow() are looked at.
        MergeJob job(testing_helpers::templateRow("MB001"), {}, {}, false);
        job.setData(table, {}, c.rows);
        job.setCopies(c.copies, c.collate);
        QList<int> pages;
        for (int i = 0; i < job.count(); ++i)
            pages << job.dataRow(i);
        EXPECT_EQ(pages, c.pages) << c.copies << c.collate;
    }
    MergeJob single(testing_helpers::templateRow("MB001"), {}, {}, false);
    single.setCopies(3, true);
    // No data set at all differs from data with no rows chosen: the first still has one page to
    // copy, the second has none.
    EXPECT_EQ(single.count(), 3) << "without data: the one page, three times";
}

TEST(PrintRecording, EachEndingNamesItsRow) {
    auto table = std::make_shared<DataTable>();
    table->sourcePath = "/data/名单.xlsx";
    table->sheet = "三班";
    table->columns = {"name"};
    table->rows = {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}};
    MergeJob job(testing_helpers::templateRow("MB001", "证书"), {}, {}, false);
    job.setData(table, {}, {1, 2, 4}); // rows 2, 3 and 5, two copies each
    job.setCopies(2, false);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Nothing is painted in this test, so the path is only read back from the printer and need not
    // exist.
    printer.setOutputFileName("/out/x.pdf");
    // `failedPage` counts from 0 over all pages with copies included, and -1 means no page was at
    // fault.
    const auto outcome = [](bool ok, int printed, bool cancelled, int failedPage) {
        PrintOutcome o;
        o.ok = ok;
        o.printed = printed;
        o.cancelled = cancelled;
        o.failedPage = failedPage;
        o.error = ok ? QString() : QStringLiteral("卡纸");
        return o;
    };
    // The pages are rows 2, 2, 3, 3, 5, 5. Cancelled after three pages, the stop row is that of
    // the third, 3. Failed at page index 5, it is 5. Failed before any page, it is the first
    // chosen row, 2. Failed after all six were out, no row is to blame and it is 0.
    const struct {
        const char* what;
        PrintOutcome out;
        PrintRecord::Outcome is;
        int stopRow;
    } cases[] = {
        {"done", outcome(true, 6, false, -1), PrintRecord::Outcome::Done, 0},
        {"cancelled after the first copy of row 3", outcome(true, 3, true, -1),
         PrintRecord::Outcome::Cancelled, 3},
        {"failed on the second copy of row 5", outcome(false, 5, false, 5),
         PrintRecord::Outcome::Failed, 5},
        {"could not start", outcome(false, 0, false, -1), PrintRecord::Outcome::Failed, 2},
        {"failed as it ended", outcome(false, 6, false, -1), PrintRecord::Outcome::Failed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PrintRecord r = describePrint("批量打印", job, printer, c.out);
        EXPECT_EQ(r.outcome, c.is);
        EXPECT_EQ(r.stopRow, c.stopRow);
        // Counts the pages that were printed with their copies, while `rows` below keeps the whole
        // choice even if the job stopped early.
        EXPECT_EQ(r.pages, c.out.printed);
        EXPECT_EQ(r.rows, "2-3,5");
        EXPECT_EQ(r.copies, 2);
        EXPECT_FALSE(r.collate);
        EXPECT_EQ(r.dataFile, "/data/名单.xlsx");
        EXPECT_EQ(r.sheet, "三班");
        EXPECT_EQ(r.output, "PDF文件");
        EXPECT_EQ(r.target, "/out/x.pdf");
        EXPECT_EQ(r.templateName, "证书");
    }
}

TEST(BatchRows, RowListsReadAndWriteAsTheUserTypesThem) {
    // A list is read whole or not at all: one bad part, such as a backward range, row 0 or an
    // empty place between commas, refuses it. The order typed is kept, as in "9,3". 4294967298 is
    // 2^32 + 2 and would turn into row 2 if cut to 32 bits, while 2147483647, the largest int, is
    // still accepted.
    const struct {
        const char* text;
        std::optional<QList<int>> rows;
    } cases[] = {
        {"3,5,9-12", QList<int>{3, 5, 9, 10, 11, 12}},
        {" 7 ", QList<int>{7}},
        {"12-9", std::nullopt},
        {"0", std::nullopt},
        {"3,,5", std::nullopt},
        {"a-b", std::nullopt},
        {"", std::nullopt},
        {"1-99999999999", std::nullopt},
        {"9,3", QList<int>{9, 3}},
        {"4294967298", std::nullopt},
        {"2147483647", QList<int>{2147483647}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseRowList(c.text), c.rows) << c.text;
    // Long ranges stay ranges until checked: counted and placed without being expanded.
    const auto spans = parseRowSpans(QStringList(200, "2-16777217").join(','));
    ASSERT_TRUE(spans);
    EXPECT_EQ(spans->size(), 200);
    // Each range "2-16777217" holds 16777216 rows, which is 2^24. Two hundred of them make
    // 3355443200, more than an int can hold, so the count is 64 bits wide.
    EXPECT_EQ(rowCount(*spans), qint64(200) << 24);
    // With three rows of data the range from 2 leaves it at row 4. The result is the first row
    // number outside, and 0 when all fit, which is free for this because rows count from 1.
    EXPECT_EQ(firstRowOutside(*spans, 3), 4);
    EXPECT_EQ(firstRowOutside(QList<RowSpan>{{2, 3}, {9, 9}}, 5), 9);
    EXPECT_EQ(firstRowOutside(QList<RowSpan>{{2, 3}, {5, 5}}, 5), 0);
    EXPECT_FALSE(parseRowList(QStringList(200, "2-16777217").join(',')))
        << "a list naming more rows than a sheet holds";
    EXPECT_EQ(expandRows({{4, 5}, {1, 1}}), (QList<int>{4, 5, 1}));
    EXPECT_EQ(formatRowList({3, 5, 9, 10, 11, 12}), "3,5,9-12");
    // Only neighbours that go up by one are joined, and the order stays: 9 stands alone, 3 and 4
    // become "3-4".
    EXPECT_EQ(formatRowList({9, 3, 4}), "9,3-4");
    EXPECT_EQ(firstRowOutside({1, 5, 6}, 5), 6);
    EXPECT_EQ(firstRowOutside({1, 5}, 5), 0);

    // An unbroken run of rows becomes a from-to choice. batchRows() turns the user's numbers into
    // table rows from 0, so 4 to 6 come back as 3 to 5.
    const BatchChoice range = choiceFor({4, 5, 6}, 2, false);
    EXPECT_EQ(range.range, BatchChoice::Range::FromTo);
    EXPECT_EQ(batchRows(range, 0, 10), (QList<int>{3, 4, 5}));
    // Rows with gaps or repeats cannot be a range, so they become ticks: 9, 3, 3 comes back sorted
    // and without the repeat as table rows 2 and 8. The 150 copies are cut to the maximum.
    const BatchChoice picked = choiceFor({9, 3, 3}, 150, true);
    EXPECT_EQ(picked.range, BatchChoice::Range::Checked);
    EXPECT_EQ(picked.copies, BatchChoice::kMaxCopies);
    EXPECT_EQ(batchRows(picked, 0, 10), (QList<int>{2, 8}));
    EXPECT_EQ(batchRows(picked, 0, 5), (QList<int>{2})) << "rows past the data are left out";
    BatchChoice fromHere;
    // A choice left as built prints from the current row to the end: with row 3 current out of
    // five, rows 3 and 4.
    EXPECT_EQ(batchRows(fromHere, 3, 5), (QList<int>{3, 4}));
}

} // namespace

TEST_F(BatchTest, ASheetLackingAFieldsHeadingIsSaidWhenLoaded) {
    addTemplate("MB001", "证书");
    // The text takes two fields from the sheet, so it depends on headings even though its own name
    // matches none of them.
    addText("MB001", "MB001WB001", "句子", "兹证明 ${姓名} 获${奖项}", 100, 100);
    DataTable table;
    table.sourcePath = home.path() + "/list.csv";
    table.columns = {"姓名"};
    table.rows = {{"李四"}};
    window().useData(table);
    ASSERT_EQ(prompter.messages.size(), 1);
    // Only the missing heading is named. The other field's heading is in the sheet.
    EXPECT_TRUE(prompter.messages[0].endsWith("缺“奖项”列")) << qPrintable(prompter.messages[0]);
    table.columns = {"姓名", "奖项"};
    table.rows = {{"李四", "一等奖"}};
    window().useData(table);
    EXPECT_EQ(prompter.messages.size(), 1) << "a sheet with every heading says nothing";
}

TEST_F(BatchTest, TheRowListShowsEachRowsOwnNumberForACounterByRow) {
    fill();
    // Written to the store before window() is called, so the window finds the counter when it
    // loads the template.
    RowChange numbered;
    numbered.counters << std::make_pair(
        QString("MB001WB001"),
        std::optional<CounterRow>(CounterRow{"MB001WB001", "NO.", 10, 5, 4, "", CounterMode::ByRow}));
    ASSERT_TRUE(store.applyRows(numbered)) << qPrintable(store.lastError());
    window();
    importCsv();
    QStringList shown;
    prompter.onBatch = [&](QDialog& d) {
        QAbstractItemModel* m = child<QTableView>(d, "高级表格_数据行")->model();
        // The counter's column comes before the sheet's own columns and moves "name" to column 3,
        // so code that reads this list by position must allow for it.
        EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), "编号");
        EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), "name");
        for (int r = 0; r < m->rowCount(); ++r)
            shown << m->index(r, 2).data().toString();
        EXPECT_EQ(m->index(4, 3).data().toString(), "ECHO");
        return int(QDialog::Rejected);
    };
    find<QPushButton>("按钮_批量打印")->click();
    // The counter starts at 10 and goes up by 5 for each row, filled to four digits: the fifth row
    // is 10 + 4 × 5 = 30, shown as NO.0030. The numbers are known before printing, as the window
    // was rejected.
    EXPECT_EQ(shown, QStringList({"NO.0010", "NO.0015", "NO.0020", "NO.0025", "NO.0030"}));
}
