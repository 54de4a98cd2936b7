/*
 * Checks running numbers and barcodes from their stored rows to printed output: number arithmetic
 * and bounds first, then documents and merge jobs, then the main window driven by clicks. The
 * fixture's helpers put templates, items and counters in the store, and a document or a window
 * opened on it builds the pages. Results are read back as page values, as store rows, or as pixels
 * of a rasterised PDF whose symbols are decoded again. A prompter answers in the user's place, so
 * its answers and dialog handlers must be set before the click that needs them.
 */
#include "CodeReader.h"
#include "MainWindowFixture.h"
#include "document/RunningNumber.h"
#include "print/MergePrinting.h"
#include "print/PrintJob.h"
#include "store/PrintHistory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QUndoStack>

namespace {

using Kind = TemplateDocument::Kind;

// Rows are positional: the n-th string of a row belongs to the n-th column name, so callers give
// each row as many strings as there are columns.
DataTable table(const QStringList& columns, const QList<QStringList>& rows) {
    DataTable t;
    t.columns = columns;
    t.rows = rows;
    return t;
}

// Sends a job through printMergeJob with a PDF file as the printer's output, at high resolution so
// that the symbols stay sharp enough to decode. Callers assert the result before they rasterise
// the file, since a failed job leaves nothing worth reading.
bool printToPdf(MergeJob& job, const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return printMergeJob(job, printer, "codes").ok;
}

// A 300-dpi page raster cut to a canvas rectangle, with a margin.
QImage crop(const QImage& page, const QRectF& canvas) {
    // The canvas has 96 units to the inch and the raster 300 pixels, so one unit is 3.125 pixels.
    // A code at (20, 20) sized 100 × 100 grows with its margin to 120 × 120 units from (10, 10),
    // and is cut as 375 × 375 pixels from about pixel 31.
    const double k = 300.0 / 96.0;
    // The margin leaves blank paper around the symbol, which readers need to find its edge. It
    // must not reach a neighbouring code: boxes at 10 to 100 and 120 to 210 give crops that meet
    // at 110, so each still holds one symbol.
    const QRectF r = canvas.adjusted(-10, -10, 10, 10);
    return page.copy(QRectF(r.left() * k, r.top() * k, r.width() * k, r.height() * k).toRect());
}

// Gives the text only when exactly one symbol is found in the rectangle. Otherwise it gives a text
// such as "<0 codes>", so a missing or doubled symbol fails the caller's comparison with the count
// in the message.
QString decodedIn(const QImage& page, const QRectF& canvas) {
    const auto found = code_reader::decode(crop(page, canvas));
    return found.size() == 1 ? found[0].text : QStringLiteral("<%1 codes>").arg(found.size());
}

// Counts clearly red pixels, the colour of the box that marks a code which cannot be encoded.
// Black bars fail the red limit and white paper fails the green and blue limits, so neither adds
// to the count.
int redPixels(const QImage& image, QRect within) {
    int n = 0;
    // bottom() and right() of an integer QRect are the last row and column inside it, hence <= in
    // both loops.
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    return n;
}

class CodesTest : public MainWindowTest {};

} // namespace

TEST(RunningNumbers, PaddingStepsAndAdvancing) {
    struct Case {
        CounterRow counter;
        qint64 k;
        const char* text;
    };
    // Each case is start, step and digits with a zero-based k, and the number is start + k × step:
    // 151 + 2 × 5 gives 161, padded to "0161", and 100 − 3 × 10 gives "070". The minus sign is not
    // counted among the digits, so -2 with three digits is "-002".
    const Case cases[] = {
        {{"", "NO.2025-", 1, 1, 4, ""}, 0, "NO.2025-0001"},
        {{"", "NO.2025-", 1, 1, 4, ""}, 149, "NO.2025-0150"},
        {{"", "", 151, 5, 4, "号"}, 2, "0161号"},
        {{"", "", 7, 1, 0, ""}, 0, "7"},
        {{"", "", 12345, 1, 3, ""}, 0, "12345"}, // never cut to the digits
        {{"", "", -2, 1, 3, ""}, 0, "-002"},
        {{"", "", 100, -10, 3, ""}, 3, "070"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(running_number::text(c.counter, c.k), c.text) << c.text;
    // Advancing moves the start past the numbers used: 1 + 150 × 1 = 151, the first number not yet
    // printed. The prefix plays no part in padded().
    const CounterRow next = running_number::advanced({"", "NO.", 1, 1, 4, ""}, 150);
    EXPECT_EQ(next.start, 151);
    EXPECT_EQ(running_number::padded(next, next.start), "0151");
    // The lowest 64-bit value has no positive counterpart in the same type, so padding cannot
    // simply negate it and put the sign in front.
    EXPECT_EQ(running_number::padded({}, INT64_MIN), "-9223372036854775808");
    // INT64_MAX + 1 does not fit in 64 bits. The expected text keeps the prefix and puts a
    // question mark where the number would be.
    EXPECT_EQ(running_number::text({"", "No.", INT64_MAX, 1, 4, ""}, 1), "No.?")
        << "an old counter past the bounds shows no wrapped number";
}

// checkBatch gives an empty text when a batch may print and the reason when it may not. The limits
// cover the start, the step, the digits and the start the batch would leave behind.
TEST(RunningNumbers, CountersAndBatchesStayInsideTheirBounds) {
    constexpr qint64 most = CounterRow::kMaxNumber;
    const struct {
        CounterRow counter;
        qint64 numbers;
        // The first two cases fix the edge. From most − 3, three numbers end at most − 1 and leave
        // most as the next start, which is allowed. Four numbers would still all fit, but the next
        // start would be most + 1, so the batch is refused. With zero numbers the start stays
        // where it is, and even the largest step is accepted.
        const char* says; // "" when the batch prints
    } cases[] = {
        {{"", "", most - 3, 1, 4, ""}, 3, ""},
        {{"", "", most - 3, 1, 4, ""}, 4, "超出"},
        {{"", "", -most + 10, -CounterRow::kMaxStep, 4, ""}, 1, "超出"},
        {{"", "", INT64_MAX, 1, 4, ""}, 1, "起始值须在"},
        {{"", "", 1, CounterRow::kMaxStep + 1, 4, ""}, 1, "步长须在"},
        {{"", "", 1, 1, 19, ""}, 1, "位数须在"},
        {{"", "", most, CounterRow::kMaxStep, 18, ""}, 0, ""},
        {{"", "", 0, CounterRow::kMaxStep, 4, ""}, std::numeric_limits<int>::max(), "超出"},
    };
    for (const auto& c : cases) {
        const QString bad = running_number::checkBatch(c.counter, c.numbers, "编号");
        // *c.says is the terminating zero for a case that prints, so this line compares "no reason
        // given" with "no reason expected". The next one checks that a refusal names the right
        // limit.
        EXPECT_EQ(bad.isEmpty(), !*c.says) << c.counter.start << ' ' << c.numbers;
        EXPECT_TRUE(bad.contains(QString::fromUtf8(c.says))) << qPrintable(bad);
    }
    // Stored counters keep the bounds, whoever writes them.
    testing_helpers::TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    ASSERT_TRUE(store.insertTemplate(testing_helpers::templateRow("MB001")));
    // The counters below belong to this text item, so it has to exist first; otherwise a refusal
    // could come from the missing item and not from the bounds.
    ASSERT_TRUE(store.insertTextItem(testing_helpers::textRow("MB001", "MB001WB001", "n", "0", 1,
                                                              1, 10)));
    // One counter for each bound: a start one above the maximum, a step one below the lowest
    // allowed, and a negative digit count. Everything else in each row is valid, so only that
    // bound can cause the refusal.
    for (const CounterRow& bad : {CounterRow{"MB001WB001", "", most + 1, 1, 4, ""},
                                  CounterRow{"MB001WB001", "", 1, -CounterRow::kMaxStep - 1, 4, ""},
                                  CounterRow{"MB001WB001", "", 1, 1, -1, ""}}) {
        RowChange c;
        c.counters << std::make_pair(bad.itemId, std::optional<CounterRow>(bad));
        EXPECT_FALSE(store.applyRows(c)) << bad.start << ' ' << bad.step << ' ' << bad.digits;
        // A refused change must leave no counter behind, so the next bad row again starts from an
        // item without one.
        EXPECT_FALSE(store.readCounter("MB001WB001"));
    }
}

// The k-th printed page gets start + k × step whatever row it comes from; a single print and
// the preview of the current row show the start.
TEST_F(CodesTest, RunningNumbersCountPrintedPagesFromAnyRow) {
    addTemplate("MB001", "证书", 60, 40);
    addText("MB001", "MB001WB001", "姓名", "x", 130, 10);
    addText("MB001", "MB001WB002", "证书编号", "typed", 130, 60);
    // The counter takes over from the typed content of its item: "typed" does not appear in the
    // values expected below. The code gets a counter of its own, with another start and step, to
    // show that the two count independently.
    addCounter({"MB001WB002", "NO.", 151, 5, 4, ""});
    addCode("MB001", "MB001TM001", "编号码", "QR", "typed", QRectF(20, 20, 100, 100));
    addCounter({"MB001TM001", "C-", 7, 1, 3, ""});
    TemplateDocument doc(store);
    ASSERT_TRUE(doc.open("MB001"));
    QList<QStringList> rows;
    for (int i = 1; i <= 10; ++i)
        rows << QStringList{QStringLiteral("第%1人").arg(i)};
    doc.setData(table({"姓名"}, rows));
    // Row index 4 is the fifth record. If numbers followed the row, the text would show 151 + 4 ×
    // 5 = 171; the values below are the plain starts.
    doc.setDataRow(4);

    EXPECT_EQ(doc.shownValue(Kind::Text, 1), "NO.0151");
    EXPECT_EQ(doc.shownValue(Kind::Code, 0), "C-007");
    EXPECT_EQ(doc.page(false).texts[1].text, "NO.0151");

    // Rows 4 to 9 with both ends included make six pages. The page index drives the number: page 0
    // gets 151, page 1 gets 156 and page 5 gets 151 + 5 × 5 = 176, while the name still comes from
    // the row, "第5人" to "第10人".
    MergeJob batch = doc.mergeJob(false, rowRange(4, 9, 10));
    ASSERT_EQ(batch.count(), 6);
    EXPECT_EQ(batch.page(0).texts[0].text, "第5人");
    EXPECT_EQ(batch.page(0).texts[1].text, "NO.0151");
    EXPECT_EQ(batch.page(1).texts[1].text, "NO.0156");
    EXPECT_EQ(batch.page(5).texts[0].text, "第10人");
    EXPECT_EQ(batch.page(5).texts[1].text, "NO.0176");
    EXPECT_TRUE(batch.codeFailures().isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(printToPdf(batch, dir.filePath("batch.pdf")));
    // Pages are asked for by number from 1, both ends included. Decoding the raster shows that the
    // printed symbol carries the page's number, which the page data alone would not prove.
    const QList<QImage> pages = code_reader::rasterise(dir.filePath("batch.pdf"), 1, 3);
    ASSERT_EQ(pages.size(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(decodedIn(pages[k], QRectF(20, 20, 100, 100)), QStringLiteral("C-00%1").arg(7 + k));

    // A job of one row starts counting at its own first page, so the current row prints the start
    // number even though it is the fifth record.
    MergeJob single = doc.mergeJob(false, {doc.dataRow()});
    EXPECT_EQ(single.page(0).texts[1].text, "NO.0151");
    doc.clearData();
    // Without data, an empty row list still yields one page, and it carries the start.
    EXPECT_EQ(doc.mergeJob(false, {}).page(0).texts[1].text, "NO.0151");
}

TEST_F(CodesTest, AdvancingPastTheLastNumberIsOneUndoStep) {
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "证书编号", "");
    addCounter({"MB001WB001", "NO.", 151, 5, 4, ""});
    TemplateDocument doc(store);
    ASSERT_TRUE(doc.open("MB001"));
    // 150 numbers from 151 in steps of 5 put the next start at 151 + 150 × 5 = 901. The question
    // shows it padded to four digits and without its prefix.
    const auto next = doc.nextStarts(150);
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(print_messages::advanceQuestion(next), "下次从 0901 开始？");
    ASSERT_TRUE(doc.advanceCounters(150, nullptr));
    EXPECT_EQ(store.readCounter("MB001WB001")->start, 901);
    EXPECT_EQ(doc.shownValue(Kind::Text, 0), "NO.0901");
    // Advancing goes on the document's undo stack as a single command. One undo must bring back
    // both the stored start and the value shown, or the store and the page would disagree.
    doc.undoStack()->undo();
    EXPECT_EQ(store.readCounter("MB001WB001")->start, 151);
    EXPECT_EQ(doc.shownValue(Kind::Text, 0), "NO.0151");
}

// A copy is the same certificate: the copies of a sheet share its number, collated or not, and
// a counter moves on by the sheets a batch printed, not by its pages. A code that cannot be
// encoded is listed once for its sheet, whatever the copies.
TEST_F(CodesTest, CopiesOfASheetShareItsNumber) {
    addTemplate("MB001", "证书", 60, 40);
    addText("MB001", "MB001WB001", "证书编号", "");
    addCounter({"MB001WB001", "NO.", 10, 5, 3, ""});
    addCode("MB001", "MB001TM001", "条码", "EAN13", "", QRectF(20, 20, 240, 100));
    TemplateDocument doc(store);
    ASSERT_TRUE(doc.open("MB001"));
    // Row indexes 1 and 3 hold letters, which EAN-13 cannot encode, and index 2 is a complete
    // 13-digit code. Index 0 is valid too but is not among the chosen rows, so it must not
    // influence the numbers.
    doc.setData(table({"条码"}, {{"6901234567892"}, {"letters"}, {"6901234567816"}, {"x"}}));
    const QList<int> rows = {3, 1, 2}; // ticked rows print in the order given
    // Three sheets twice make six pages. Collated, page i belongs to sheet i % 3, so all three
    // numbers are used after three pages. Uncollated, it belongs to sheet i / 2, so a new number
    // is used on every second page. The numbers are 10, 15 and 20 in both orders.
    const struct {
        bool collate;
        QStringList numbers;
        QList<int> usedAfter; // numbers used after 1, 2, ... pages
    } cases[] = {
        {true, {"NO.010", "NO.015", "NO.020", "NO.010", "NO.015", "NO.020"}, {1, 2, 3, 3, 3, 3}},
        {false, {"NO.010", "NO.010", "NO.015", "NO.015", "NO.020", "NO.020"}, {1, 1, 2, 2, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collate ? "collated" : "each sheet's copies together");
        MergeJob job = doc.mergeJob(false, rows);
        job.setCopies(2, c.collate);
        ASSERT_EQ(job.count(), 6);
        QStringList numbers;
        QList<int> used;
        for (int i = 0; i < job.count(); ++i) {
            numbers << job.page(i).texts[0].text;
            // numbersUsed takes a count of pages, not an index, so i + 1 asks how many numbers are
            // spent once page i has printed. This is what matters when a batch stops part way.
            used << job.numbersUsed(i + 1);
        }
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(used, c.usedAfter);
        EXPECT_EQ(job.numbersUsed(0), 0);
        const auto failures = job.codeFailures();
        // Two bad sheets give two failures, not four, although each is printed twice. The messages
        // count records from 1, so row index 3 is "第 4 条" and index 1 is "第 2 条".
        ASSERT_EQ(failures.size(), 2);
        EXPECT_EQ(print_messages::codeFailureLines(failures).join(' ').count("第 4 条"), 1);
        EXPECT_EQ(print_messages::codeFailureLines(failures).join(' ').count("第 2 条"), 1);
        EXPECT_EQ(job.dataRow(failures[0].page), 3) << "named by the sheet's first page";
    }
    // Three sheets in steps of 5 move the start from 10 to 25, shown with three digits; counting
    // the six pages would have given 040.
    EXPECT_EQ(doc.nextStarts(3).first().second, "025");
}

// A hundred rows, a hundred symbols: the code named like a column takes it, another takes a
// column chosen by hand, and every page decodes to its own row, in row order.
TEST_F(CodesTest, LinkedCodesInAHundredRowBatchDecodeToEachRowInOrder) {
    addTemplate("MB001", "证书", 60, 30);
    addCode("MB001", "MB001TM001", "网址", "QR", "", QRectF(10, 10, 90, 90));
    addCode("MB001", "MB001TM002", "编号码", "DataMatrix", "", QRectF(120, 10, 90, 90));
    TemplateDocument doc(store);
    ASSERT_TRUE(doc.open("MB001"));
    // The addresses contain Chinese characters, so the QR code has to carry text beyond ASCII. The
    // serials are multiples of 37 padded to five digits, from SN-00037 to SN-03700, so that a page
    // shifted by one row decodes to a visibly different value.
    QList<QStringList> rows;
    for (int i = 1; i <= 100; ++i)
        rows << QStringList{QStringLiteral("https://example.cn/v/证书%1").arg(i),
                            QStringLiteral("SN-%1").arg(i * 37, 5, 10, QChar('0'))};
    doc.setData(table({"网址", "序号"}, rows));
    EXPECT_EQ(doc.link(Kind::Code, 0), "网址") << "by name";
    // No column is called 编号码, so this code has no link by name and needs one set by hand. The
    // choice is kept under the item's id, not its position.
    doc.setLink(Kind::Code, 1, "序号");
    EXPECT_EQ(doc.links().codeColumns.value("MB001TM002"), "序号");

    MergeJob job = doc.mergeJob(false, rowRange(0, 99, 100));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("hundred.pdf");
    ASSERT_TRUE(printToPdf(job, pdf));
    const QList<QImage> pages = code_reader::rasterise(pdf, 1, 100);
    ASSERT_EQ(pages.size(), 100);
    QStringList urls, serials;
    // Both symbols are read from the same page image with separate rectangles, so a swap between
    // the two codes would fail as surely as a swap between two pages.
    for (const QImage& page : pages) {
        urls << decodedIn(page, QRectF(10, 10, 90, 90));
        serials << decodedIn(page, QRectF(120, 10, 90, 90));
    }
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(urls[i], rows[i][0]) << "page " << i + 1;
        EXPECT_EQ(serials[i], rows[i][1]) << "page " << i + 1;
    }
    EXPECT_EQ(QSet<QString>(urls.begin(), urls.end()).size(), 100);
}

// Rows whose content a code cannot hold are listed before the batch; the window asks, and
// printing anyway leaves those pages without the code. The preview marks the row's code.
TEST_F(CodesTest, UnencodableRowsAreListedAndTheWindowAsksFirst) {
    addTemplate("MB001", "证书", 80, 40);
    addCode("MB001", "MB001TM001", "商品码", "EAN13", "", QRectF(20, 20, 240, 100));
    // Records 3 and 7 contain a letter. The others have twelve digits and leave the check digit to
    // the encoder: record 1 is 690123456781, whose weighted sum is 26 + 3 × 26 = 104, so the
    // thirteenth digit is 6.
    QList<QStringList> rows;
    for (int i = 1; i <= 8; ++i)
        rows << QStringList{i == 3 || i == 7 ? QStringLiteral("69012345A789")
                                             : QStringLiteral("69012345678%1").arg(i)};
    MainWindow& w = window();
    w.useData(table({"商品码"}, rows));
    prompter.pdfPath = home.path() + "/batch.pdf";

    // The first attempt answers no. The question must name the bad records and only those, and
    // neither a file nor a history entry may come of it.
    prompter.confirmAnswers << false;
    find<QPushButton>("按钮_批量打印")->click();
    ASSERT_FALSE(prompter.questions.isEmpty());
    const QString question = prompter.questions.last();
    EXPECT_TRUE(question.contains("第 3 条 商品码：EAN-13")) << qPrintable(question);
    EXPECT_TRUE(question.contains("第 7 条")) << qPrintable(question);
    EXPECT_FALSE(question.contains("第 4 条")) << qPrintable(question);
    EXPECT_FALSE(QFile::exists(prompter.pdfPath)) << "nothing printed before the answer";

    EXPECT_TRUE(PrintHistory::newestFirst(store).isEmpty()) << "not printed, not recorded";
    prompter.confirmAnswers << true;
    // The same click with the answer yes. All eight records get a page, so the count does not
    // shrink by the two whose code is left out.
    find<QPushButton>("按钮_批量打印")->click();
    ASSERT_EQ(pdfPages(prompter.pdfPath), 8);
    // The record says which rows went without their code, so they can be printed again.
    const QList<PrintRecord> records = PrintHistory::newestFirst(store);
    ASSERT_EQ(records.size(), 1);
    const QString outcome = PrintHistory::outcomeText(records[0]);
    EXPECT_TRUE(outcome.startsWith("完成：条码无法编码，未打印：第 3 条 商品码：EAN-13"))
        << qPrintable(outcome);
    EXPECT_TRUE(outcome.contains("；第 7 条 商品码")) << qPrintable(outcome);
    const QList<QImage> pages = code_reader::rasterise(prompter.pdfPath, 1, 8);
    ASSERT_EQ(pages.size(), 8);
    // The decoded text is one digit longer than the data, because the reader returns the check
    // digit as well.
    EXPECT_EQ(decodedIn(pages[0], QRectF(20, 20, 240, 100)), "6901234567816");
    // The code is the template's only item, so a page without it has no ink at all.
    EXPECT_TRUE(inkBox(pages[2]).isEmpty()) << "row 3 printed without its code";
    EXPECT_TRUE(inkBox(pages[6]).isEmpty());
    // The red mark belongs to the preview; on paper the place of a missing code must stay empty.
    EXPECT_EQ(redPixels(pages[2].convertToFormat(QImage::Format_RGB32), pages[2].rect()), 0);

    // The preview of row 3 shows a red crossed box; the panel gives the reason.
    find<QPushButton>("按钮_下一条")->click();
    // Two clicks lead from the first record to the third, and the later click to the fourth, where
    // both the mark and the reason have to disappear again.
    find<QPushButton>("按钮_下一条")->click();
    EXPECT_GT(redPixels(w.previewImage(), QRect(20, 20, 240, 100)), 200);
    EXPECT_TRUE(find<QLabel>("标签_条码错误")->text().contains("EAN-13"));
    find<QPushButton>("按钮_下一条")->click();
    EXPECT_EQ(redPixels(w.previewImage(), w.previewImage().rect()), 0);
    EXPECT_TRUE(find<QLabel>("标签_条码错误")->text().isEmpty());
}

TEST_F(CodesTest, CodesAreAddedEditedAndDeletedLikeTheOtherItems) {
    addTemplate("MB001", "证书");
    MainWindow& w = window();
    // A name is needed, as for texts and pictures.
    prompter.onExec = [](QDialog& d) {
        d.findChild<QPushButton*>("按钮_保存条码属性")->click();
        return d.result();
    };
    find<QToolButton>("超级按钮_添加条码")->click();
    EXPECT_EQ(prompter.messages.value(0), "为便于识别，请输入条码名称");
    // Cleared so that the check for no messages further down sees only what comes after this
    // refusal.
    prompter.messages.clear();
    prompter.onExec = [](QDialog& d) {
        EXPECT_EQ(d.objectName(), "条码属性编辑");
        // The id is still the first one, which shows that the refused dialog stored nothing.
        EXPECT_EQ(d.findChild<QLineEdit*>("编辑框_条码编号")->text(), "MB001TM001");
        d.findChild<QLineEdit*>("编辑框_条码名称")->setText("验证码");
        // The content is typed before the symbology is chosen, so the error has to appear when the
        // symbology changes, not only when the text does. Twelve digits then clear it, as the
        // check digit can be worked out.
        d.findChild<QLineEdit*>("编辑框_条码内容")->setText("EAN letters");
        auto* symbology = d.findChild<QComboBox*>("组合框_码制");
        symbology->setCurrentIndex(symbology->findData("EAN13"));
        EXPECT_TRUE(d.findChild<QLabel*>("标签_条码错误")->text().contains("EAN-13"));
        EXPECT_EQ(d.findChild<QLineEdit*>("编辑框_条码宽度")->text(), "260") << "a wide box";
        d.findChild<QLineEdit*>("编辑框_条码内容")->setText("690123456789");
        EXPECT_TRUE(d.findChild<QLabel*>("标签_条码错误")->text().isEmpty());
        d.findChild<QPushButton*>("按钮_保存条码属性")->click();
        return d.result();
    };
    find<QToolButton>("超级按钮_添加条码")->click();
    // Removes the handler, which expects the add dialog, before the rest of the test works in the
    // panel.
    prompter.onExec = nullptr;
    auto* grid = find<QTableView>("高级表格_条码组列表");
    ASSERT_EQ(rowCount(grid), 1);
    EXPECT_EQ(cellText(grid, 0, 0), "MB001TM001");
    EXPECT_EQ(cellText(grid, 0, 1), "验证码");
    EXPECT_EQ(w.currentCodeId(), "MB001TM001");
    EXPECT_EQ(store.readCodeItem("MB001TM001")->symbology, "EAN13");
    EXPECT_FALSE(inkBox(w.previewImage()).isEmpty()) << "drawn on the preview";

    // The panel edits the open code; the page follows before it is saved.
    find<QToolButton>("超级按钮_打开条码属性面板")->click();
    EXPECT_FALSE(find<QWidget>("外形框_条码属性编辑")->isHidden());
    // Eleven digits and an X are not valid for EAN-13, so the panel shows the reason and the
    // preview the red box, both before anything is saved.
    find<QLineEdit>("编辑框_条码内容")->setText("69012345678X");
    EXPECT_TRUE(find<QLabel>("标签_条码错误")->text().contains("EAN-13"));
    EXPECT_GT(redPixels(w.previewImage(), w.previewImage().rect()), 100);
    auto* symbology = find<QComboBox>("组合框_码制");
    // A QR code can hold the same text, so changing the symbology makes the content valid and the
    // save goes through without a message.
    symbology->setCurrentIndex(symbology->findData("QR"));
    find<QLineEdit>("编辑框_条码横位")->setText("300");
    find<QToolButton>("超级按钮_保存条码属性")->click();
    EXPECT_TRUE(prompter.messages.isEmpty()) << qPrintable(prompter.messages.join('\n'));
    EXPECT_EQ(store.readCodeItem("MB001TM001")->symbology, "QR");
    EXPECT_EQ(store.readCodeItem("MB001TM001")->left, 300);

    prompter.confirmAnswers << true;
    find<QToolButton>("超级按钮_删除条码")->click();
    EXPECT_EQ(prompter.questions.last(), "确定要删除当前选中的条码么？");
    EXPECT_FALSE(store.readCodeItem("MB001TM001"));
    EXPECT_EQ(rowCount(grid), 0);
    // Undo brings back the code as it was when deleted, with the left edge of 300 saved from the
    // panel, and the list shows it again.
    window().findChild<QAction*>("菜单_撤销")->trigger();
    EXPECT_EQ(store.readCodeItem("MB001TM001")->left, 300);
    EXPECT_EQ(rowCount(grid), 1);
}

// The counter window sets a text's running number; the content box then shows the number and
// cannot be typed into.
TEST_F(CodesTest, TheCounterWindowNumbersATextItem) {
    // The item starts with typed content because the test later checks that the counter only
    // covers it and never overwrites it.
    addTemplate("MB001", "证书");
    addText("MB001", "MB001WB001", "证书编号", "typed");
    window();
    prompter.onExec = [](QDialog& d) {
        EXPECT_EQ(d.objectName(), "计数器设置");
        d.findChild<QCheckBox*>("选择框_使用计数器")->setChecked(true);
        d.findChild<QLineEdit*>("编辑框_计数前缀")->setText("NO.2025-");
        d.findChild<QLineEdit*>("编辑框_计数起始")->setText("42");
        // Step and digits are left as the window offers them: 42 becomes 0042 and the second
        // sample 0043, which matches the step of 1 and the 4 digits in the stored row.
        EXPECT_EQ(d.findChild<QLabel*>("标签_计数示例")->text(), "NO.2025-0042，NO.2025-0043…");
        d.findChild<QPushButton*>("按钮_保存计数器")->click();
        return d.result();
    };
    find<QPushButton>("按钮_文本计数器")->click();
    EXPECT_EQ(store.readCounter("MB001WB001"),
              (CounterRow{"MB001WB001", "NO.2025-", 42, 1, 4, "", CounterMode::ByRow}))
        << "a new counter numbers by data row";
    EXPECT_EQ(find<QLineEdit>("编辑框_文本内容")->text(), "NO.2025-0042");
    EXPECT_TRUE(find<QLineEdit>("编辑框_文本内容")->isReadOnly());
    EXPECT_EQ(cellText(find<QTableView>("高级表格_文字组列表"), 0, 2), "NO.2025-0042");
    // Saving the panel keeps what was typed underneath the number.
    find<QToolButton>("超级按钮_保存文本属性")->click();
    EXPECT_EQ(store.readTextItem("MB001WB001")->content, "typed");

    prompter.onExec = [](QDialog& d) {
        // Unticking the box removes the stored counter entirely. The content box then returns to
        // the typed text and can be edited again.
        d.findChild<QCheckBox*>("选择框_使用计数器")->setChecked(false);
        d.findChild<QPushButton*>("按钮_保存计数器")->click();
        return d.result();
    };
    find<QPushButton>("按钮_文本计数器")->click();
    EXPECT_FALSE(store.readCounter("MB001WB001"));
    EXPECT_EQ(find<QLineEdit>("编辑框_文本内容")->text(), "typed");
    EXPECT_FALSE(find<QLineEdit>("编辑框_文本内容")->isReadOnly());
}

namespace {

// Chooses the shared CUPS test queue, as a user picks a printer in the dialog.
class QueuePrompter : public PrintingPrompter {
public:
    bool choosePrinter(QWidget*, QPrinter& printer) override {
        ++printerDialogs;
        return PrintJob::selectPrinter(printer, "PDF");
    }
};

} // namespace

// Numbers printed to a file are drafts; after a batch on a printer the window offers to go on
// from the next number.
TEST_F(CodesTest, AfterABatchOnAPrinterTheWindowOffersTheNextStart) {
    addTemplate("MB001", "证书", 60, 40);
    addText("MB001", "MB001WB001", "姓名", "");
    addText("MB001", "MB001WB002", "证书编号", "");
    addCounter({"MB001WB002", "A", 151, 1, 4, ""});
    const DataTable names = table({"姓名"}, {{"Ann"}, {"Bob"}, {"Cy"}});
    {
        window().useData(names);
        prompter.pdfPath = home.path() + "/draft.pdf";
        find<QPushButton>("按钮_批量打印")->click();
        EXPECT_EQ(pdfPages(prompter.pdfPath), 3);
        // Every question is searched, not just the last, because the offer must not appear at any
        // point when printing to a file.
        for (const QString& q : prompter.questions)
            EXPECT_FALSE(q.contains("下次从")) << qPrintable(q);
        EXPECT_EQ(store.readCounter("MB001WB002")->start, 151);
        closeWindow();
    }
    // The file half above needs no queue and has already run; only the rest is skipped. Skipping
    // leaves the test at once.
    if (!QPrinterInfo::availablePrinterNames().contains("PDF"))
        GTEST_SKIP() << "the CUPS test queue PDF is not running (scripts/cups-queue.sh start)";
    ASSERT_TRUE(store.open(home.dbPath()));
    QueuePrompter queue;
    ProgramHome h;
    h.dir = home.path();
    store.close();
    auto w = startup::createMainWindow(h, store, queue);
    ASSERT_TRUE(w);
    w->useData(names);
    // Yes to the offer. Three records printed from 151 make the next start 154, both in the
    // question and in the store.
    queue.confirmAnswers << true;
    w->findChild<QPushButton*>("按钮_批量打印")->click();
    ASSERT_FALSE(queue.questions.isEmpty());
    EXPECT_EQ(queue.questions.last(), "下次从 0154 开始？");
    EXPECT_TRUE(queue.messages.isEmpty()) << qPrintable(queue.messages.join('\n'));
    EXPECT_EQ(store.readCounter("MB001WB002")->start, 154);
}

// The batch window's copies and row choices with running numbers, on paper as on the screen:
// copies share their sheet's number and its code, and after the queue the counter moves on by
// the sheets printed.
TEST_F(CodesTest, TheBatchWindowsCopiesShareTheirSheetsNumber) {
    addTemplate("MB001", "证书", 60, 40);
    addText("MB001", "MB001WB001", "姓名", "", 130, 10);
    addText("MB001", "MB001WB002", "证书编号", "", 130, 60);
    addCounter({"MB001WB002", "A", 151, 1, 4, ""});
    addCode("MB001", "MB001TM001", "编号码", "QR", "", QRectF(20, 20, 100, 100));
    // A second counter in the same template, so that the offer at the end has to cover two items
    // at once.
    addCounter({"MB001TM001", "Q", 1, 1, 3, ""});
    const DataTable names = table({"姓名"}, {{"Ann"}, {"Bob"}, {"Cy"}, {"Dan"}});
    window().useData(names);
    prompter.pdfPath = home.path() + "/copies.pdf";
    // Picks records 2 to 3, counted from 1, with two collated copies: four pages in the order Bob,
    // Cy, Bob, Cy. Ann is left out, so Bob's sheet takes the start number 151.
    prompter.onBatch = [](QDialog& d) {
        d.findChild<QRadioButton*>("单选框_从第到第")->click();
        d.findChild<QSpinBox*>("编辑框_起始条")->setValue(2);
        d.findChild<QSpinBox*>("编辑框_结束条")->setValue(3);
        d.findChild<QSpinBox*>("编辑框_份数")->setValue(2);
        d.findChild<QCheckBox*>("选择框_逐份打印")->setChecked(true);
        d.findChild<QPushButton*>("按钮_确定")->click();
        return d.result();
    };
    find<QPushButton>("按钮_批量打印")->click();
    ASSERT_EQ(pdfPages(prompter.pdfPath), 4);
    // pdftotext ends each page with a form feed, so splitting there gives one text per page.
    // value() returns an empty text for a page that is not there, which fails the check without
    // reading past the list.
    const QStringList pages = run("pdftotext", {prompter.pdfPath, "-"}).split('\f');
    const QStringList want[] = {
        {"Bob", "A0151"}, {"Cy", "A0152"}, {"Bob", "A0151"}, {"Cy", "A0152"}};
    const QList<QImage> rasters = code_reader::rasterise(prompter.pdfPath, 1, 4);
    ASSERT_EQ(rasters.size(), 4);
    for (int k = 0; k < 4; ++k) {
        for (const QString& w : want[k])
            EXPECT_TRUE(pages.value(k).contains(w)) << k << qPrintable(pages.value(k));
        // Even pages are Bob's sheet and odd ones Cy's, so the code alternates between Q001 and
        // Q002 in step with the printed number.
        EXPECT_EQ(decodedIn(rasters[k], QRectF(20, 20, 100, 100)), k % 2 ? "Q002" : "Q001");
    }
    EXPECT_EQ(store.readCounter("MB001WB002")->start, 151) << "a file uses up no number";
    closeWindow();

    if (!QPrinterInfo::availablePrinterNames().contains("PDF"))
        GTEST_SKIP() << "the CUPS test queue PDF is not running (scripts/cups-queue.sh start)";
    QueuePrompter queue;
    // All four records with three copies each, kept together, make twelve pages but only four
    // numbers, so the starts move from 151 to 155 and from 1 to 5.
    queue.onBatch = [](QDialog& d) {
        d.findChild<QRadioButton*>("单选框_全部")->click();
        d.findChild<QSpinBox*>("编辑框_份数")->setValue(3);
        d.findChild<QCheckBox*>("选择框_逐份打印")->setChecked(false);
        d.findChild<QPushButton*>("按钮_确定")->click();
        return d.result();
    };
    ProgramHome h;
    h.dir = home.path();
    auto w = startup::createMainWindow(h, store, queue);
    ASSERT_TRUE(w);
    w->useData(names);
    queue.confirmAnswers << true;
    w->findChild<QPushButton*>("按钮_批量打印")->click();
    ASSERT_FALSE(queue.questions.isEmpty());
    // With two counters each line names its item; with a single one, as in the test before, the
    // question leaves the name out.
    EXPECT_EQ(queue.questions.last(), "“证书编号”下次从 0155 开始？\n“编号码”下次从 005 开始？")
        << "12 pages, 4 sheets";
    EXPECT_TRUE(queue.messages.isEmpty()) << qPrintable(queue.messages.join('\n'));
    EXPECT_EQ(store.readCounter("MB001WB002")->start, 155);
    EXPECT_EQ(store.readCounter("MB001TM001")->start, 5);
    ASSERT_FALSE(PrintHistory::newestFirst(store).isEmpty());
    // The history counts paper, so it holds all twelve pages, unlike the counters, which moved by
    // four.
    EXPECT_EQ(PrintHistory::newestFirst(store).first().pages, 12);
}
