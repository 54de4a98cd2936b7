/*
 * Runs the command-line program on a temporary home and measures where each record's texts,
 * pictures and codes land on the sheets. SetUp stores the template NC with two texts, writes a CSV
 * of 23 rows and gives the second text a counter. Tests of cell positions call measureReference
 * while NC has no layout, then set one, print, and compare found(), which maps the PDF's words
 * back to cells, with expected(), which works the cells out by arithmetic. Each run() is a new
 * process, so state passes between commands through files, and each print to pdf() replaces the
 * last.
 */
#include "CodeReader.h"
#include "PdfMeasure.h"
#include "PdfProbe.h"
#include "RowBuilders.h"
#include "TestHelpers.h"
#include "document/SheetLayout.h"
#include "render/Calibration.h"
#include "store/PrintHistory.h"
#include "store/SheetLayoutTable.h"
#include "store/TemplateStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>
#include <tuple>

// Several records on one sheet, printed by the command line and measured in the PDF.
namespace {

// A code of -1 stands for a run that did not exit normally, apart from the codes 0, 1 and 2 the
// tests look for.
struct CliRun {
    int code = -1;
    QString out;
    QString err;
};

// Ten cards to a sheet means 2 columns by 5 rows; expected() divides by kPerSheet, so it fits only
// layouts of ten cells.
constexpr double kCardW = 90, kCardH = 54;
constexpr int kPerSheet = 10;

// Where a record's text was found: its sheet (from 1) and cell (from 0), or cell -1 when it
// stands at no cell's origin + the item's offset.
struct Found {
    QString text;
    int page = 0;
    int cell = -1;
    // Sheet, then cell, then text: found() and expected() both sort by this, so their lists
    // compare equal whatever the order of words in the PDF.
    bool operator<(const Found& o) const {
        return std::tie(page, cell, text) < std::tie(o.page, o.cell, o.text);
    }
    bool operator==(const Found&) const = default;
};

// Makes a failed comparison readable: R05@1:4 is the fifth record in cell 4 of sheet 1.
std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << qPrintable(f.text) << "@" << f.page << ":" << f.cell;
}

class SheetPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            // Lives in a block of its own so that it is gone before run() starts a process that
            // works on the same home.
            TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TemplateRow t = testing_helpers::templateRow("NC", "名片", kCardW, kCardH);
        t.paperType.clear();
        ASSERT_TRUE(store.insertTemplate(t));
        TextItemRow name = testing_helpers::textRow("NC", "NCWB001", "name", "X", 40, 30, 12);
        name.font = "Noto Sans CJK SC";
        ASSERT_TRUE(store.insertTextItem(name));
        // A second text in each cell. Its words begin with N and the names with R, and that first
        // letter is how the two are told apart later.
        TextItemRow number = name;
        number.id = "NCWB002";
        number.name = "编号";
        number.top = 120;
        ASSERT_TRUE(store.insertTextItem(number));
        }
        // R01 to R23, padded to equal length; 23 rows fill two sheets of ten and three cells of a
        // third.
        QByteArray rows = "name\n";
        for (int i = 1; i <= 23; ++i)
            rows += QString("R%1\n").arg(i, 2, 10, QChar('0')).toUtf8();
        ASSERT_TRUE(testing_helpers::writeFile(csv(), rows));
        // A running number by data row: each cell shows its own row's.
        ASSERT_EQ(run({"counter", "NCWB002", "--prefix", "N", "--start", "1", "--digits", "3"})
                      .code,
                  0);
    }

    QString csv() const { return home.path() + "/names.csv"; }
    QString pdf() const { return home.path() + "/sheet.pdf"; }

    CliRun run(QStringList args) {
        args.prepend(home.path());
        args.prepend("--home");
        QProcess p;
        p.start(PRINTDESK_EXE, args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Where the template alone (one record a sheet) puts a row's name and number.
    void measureReference() {
        // Measured once per test. The call has to come before the layout command, because only a
        // sheet holding a single record gives the words' offsets from a cell's origin.
        if (m_ref.contains("R"))
            return;
        SheetLayoutRow none;
        const CliRun r = run({"print", "NC", "--pdf", pdf(), "--data", csv(), "--rows", "1"});
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        // Keyed by first letter: R01 gives the offset for all the names and N001 for all the
        // numbers.
        for (const pdf_measure::Word& w : pdf_measure::words(pdf()))
            m_ref.insert(w.text.left(1), QPointF(w.xMin, w.yMin));
        ASSERT_TRUE(m_ref.contains("R") && m_ref.contains("N"));
    }

    // Every word of the PDF with the cell whose origin + the item's offset it stands at.
    QList<Found> found(const sheet_layout::CellGrid& grid) {
        QList<Found> out;
        for (const pdf_measure::Word& w : pdf_measure::words(pdf())) {
            Found f{w.text, w.page, -1};
            const QPointF ref = m_ref.value(w.text.left(1));
            for (int c = 0; c < grid.cells(); ++c) {
                const QPointF o = sheet_layout::cellOrigin(grid, c);
                // Both axes must agree within 0.1 mm. Cells in the grids used here lie at least 54
                // mm apart, so no more than one can match; with none the cell stays -1 and the
                // comparison fails.
                if (std::abs(w.xMin - ref.x() - o.x()) <= 0.1 &&
                    std::abs(w.yMin - ref.y() - o.y()) <= 0.1)
                    f.cell = c;
            }
            out << f;
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Records `rows` (from 1), `copies` cells each, from cell `start` (0-based) on: both texts
    // of each record where they belong.
    static QList<Found> expected(const QList<int>& rows, int copies, int start) {
        QList<Found> out;
        // Counts on across sheets: with start 3 the eighth record gets cell 10, which is cell 0 of
        // sheet 2 (10 / 10 + 1 = 2, 10 % 10 = 0). The number follows the data row and not the
        // copy, so three copies of row 2 all carry N002.
        int cell = start;
        for (int row : rows)
            for (int k = 0; k < copies; ++k, ++cell)
                for (const QString& text : {QString("R%1").arg(row, 2, 10, QChar('0')),
                                            QString("N%1").arg(row, 3, 10, QChar('0'))})
                    out << Found{text, cell / kPerSheet + 1, cell % kPerSheet};
        std::sort(out.begin(), out.end());
        return out;
    }

    testing_helpers::TempHome home;
    QHash<QString, QPointF> m_ref;
};

QList<int> oneTo(int n) {
    QList<int> rows;
    for (int i = 1; i <= n; ++i)
        rows << i;
    return rows;
}

// Gives -1 when pdfinfo printed no page count, so an unreadable PDF fails the comparison.
int pageCount(const QString& pdf) {
    const auto m = QRegularExpression("Pages:\\s+(\\d+)")
                       .match(testing_helpers::toolOutput("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

TEST_F(SheetPrintTest, TwentyThreeRowsOnNameCardsFillThreeSheetsAtEachCellsOrigin) {
    measureReference();
    ASSERT_EQ(run({"layout", "NC", "--sheet", "a4-cards-2x5"}).code, 0);
    const CliRun r = run({"print", "NC", "--pdf", pdf(), "--data", csv()});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(pageCount(pdf()), 3);
    const QString info = testing_helpers::toolOutput("pdfinfo", {pdf()});
    // A4 is 595.28 by 841.89 points, so the height may be printed as 841 or 842, with decimals or
    // without.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts")))
        << "A4 portrait sheets: " << qPrintable(info);
    // Written out instead of taken from the preset, so a wrong preset shows: columns, rows, left
    // and top margin, pitch across and down, order. The last cell starts at 15 + 90 = 105 mm and
    // 13.5 + 4 × 54 = 229.5 mm.
    const sheet_layout::CellGrid grid{2, 5, 15, 13.5, 90, 54, false};
    const QList<Found> got = found(grid);
    EXPECT_EQ(got, expected(oneTo(23), 1, 0));
    // Only the names are counted, one for each record; QMap gives its values by rising sheet
    // number.
    QMap<int, int> perPage;
    for (const Found& f : got)
        if (f.text.startsWith('R'))
            ++perPage[f.page];
    EXPECT_EQ(perPage.values(), (QList<int>{10, 10, 3}));
}

// Orders, starts, copies and whole sheets of one record, each against the cells it must fill.
TEST_F(SheetPrintTest, OrderStartCellCopiesAndFillSheetPutRecordsInTheirCells) {
    measureReference();
    // The options stand as a user types them, the rest as expected() takes it: --start-cell counts
    // from 1 and start from 0, so 4 becomes 3. With --fill-sheet, copies is the number of cells to
    // fill: all ten, or seven when cell 4 is the first one free.
    const struct {
        const char* what;
        QStringList layout;
        QStringList print;
        QList<int> rows;
        int copies;
        int start;
    } cases[] = {
        {"down then across", {"--order", "down"}, {"--rows", "1-7"}, oneTo(7), 1, 0},
        {"start at cell 4", {}, {"--rows", "1-8", "--start-cell", "4"}, oneTo(8), 1, 3},
        {"copies take cells in turn", {}, {"--rows", "1-2", "--copies", "3"}, oneTo(2), 3, 0},
        {"one record fills the sheet", {}, {"--rows", "5", "--fill-sheet"}, {5}, 10, 0},
        {"the rest of a used sheet", {}, {"--rows", "5", "--fill-sheet", "--start-cell", "4"},
         {5}, 7, 3},
        {"each record a whole sheet", {}, {"--rows", "1-2", "--fill-sheet"}, oneTo(2), 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, so that the down order of the first does not carry over to the
        // others, which give no --order.
        ASSERT_EQ(run(QStringList{"layout", "NC", "--sheet", "a4-cards-2x5"} + c.layout).code, 0);
        const CliRun r = run(QStringList{"print", "NC", "--pdf", pdf(), "--data", csv()} + c.print);
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        const bool down = !c.layout.isEmpty();
        const sheet_layout::CellGrid grid{2, 5, 15, 13.5, 90, 54, down};
        EXPECT_EQ(found(grid), expected(c.rows, c.copies, c.start));
    }
    // Several records cannot start part-way into the sheets they fill.
    EXPECT_EQ(run({"print", "NC", "--pdf", pdf(), "--data", csv(), "--rows", "1-2",
                   "--fill-sheet", "--start-cell", "2"})
                  .code,
              2);
    // A sheet has ten cells, so 11 is the first start cell out of range.
    EXPECT_EQ(run({"print", "NC", "--pdf", pdf(), "--data", csv(), "--start-cell", "11"}).code,
              2);
}

// The proof: outlines on every cell's edge and nowhere inside; crop marks only in the margin,
// on the cells' edges continued, and only when asked.
TEST_F(SheetPrintTest, OutlinesAndCropMarksStandWhereTheyBelong) {
    ASSERT_EQ(run({"layout", "NC", "--sheet", "a4-cards-2x5"}).code, 0);
    constexpr int kDpi = 200;
    const auto inkAt = [](const QImage& page, double xMm, double yMm) {
        return pdf_measure::inkNear(page, kDpi, xMm, yMm);
    };
    QImage plain, outlined, marked;
    // The passes share one file, so the PDF is rasterised before the next print overwrites it. Ten
    // rows fill the whole sheet, so an outline is due at each edge tested.
    for (auto [image, flags] : {std::pair{&plain, QStringList{}},
                                {&outlined, QStringList{"--outlines"}},
                                {&marked, QStringList{"--outlines", "--crop-marks"}}}) {
        const CliRun r =
            run(QStringList{"print", "NC", "--pdf", pdf(), "--data", csv(), "--rows", "1-10"} +
                flags);
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        *image = pdf_measure::rasterise(pdf(), kDpi);
        ASSERT_FALSE(image->isNull());
    }
    // Cell edges: the left edge of column 1 and 2, the top of rows 1 and 5, the bottom one.
    const QList<QPointF> edges = {{15, 40}, {105, 200}, {195, 250}, {60, 13.5}, {150, 229.5},
                                  {60, 283.5}};
    // Inside a cell, where no item stands; and in the margin beside a mark's place.
    const QList<QPointF> inside = {{50, 60}, {140, 220}};
    // The marks: the cells' edges continued 1 to 5 mm beyond the grid.
    const QList<QPointF> marks = {{15, 10.5}, {105, 10.5}, {195, 286.5}, {12, 67.5}, {198, 121.5}};
    // The first point is above the grid but between the column edges at 15 and 105 mm, the second
    // left of it but between the row edges at 13.5 and 67.5 mm, so a line drawn around the grid
    // instead of outward from it would show here.
    const QList<QPointF> margin = {{60, 10.5}, {12, 40}};
    for (const QPointF& p : edges) {
        EXPECT_FALSE(inkAt(plain, p.x(), p.y())) << p.x() << "," << p.y();
        EXPECT_TRUE(inkAt(outlined, p.x(), p.y())) << p.x() << "," << p.y();
    }
    for (const QPointF& p : inside + margin)
        EXPECT_FALSE(inkAt(marked, p.x(), p.y())) << p.x() << "," << p.y();
    // The sheet with outlines alone must be blank at these points, which ties the marks to
    // --crop-marks.
    for (const QPointF& p : marks) {
        EXPECT_FALSE(inkAt(outlined, p.x(), p.y())) << p.x() << "," << p.y();
        EXPECT_TRUE(inkAt(marked, p.x(), p.y())) << p.x() << "," << p.y();
    }
}

// The steps build on each other: NC has no layout until the 3 × 3 one is accepted, and later steps
// export that one, break it with a wider card and remove it. Exit code 1 answers a layout that
// does not fit, 2 a command refused as written.
TEST_F(SheetPrintTest, LayoutIsShownSetRefusedWhenItDoesNotFitRemovedAndTravels) {
    CliRun r = run({"layout", "NC"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("没有拼版")) << qPrintable(r.out);
    // 2 × 90 mm from 15 mm is 195 mm: 5 mm past a 190 mm sheet; 5 × 54 from 30 is 300 mm.
    r = run({"layout", "NC", "--paper", "190x297", "--grid", "2x5", "--margins", "15,30",
             "--pitch", "90,54"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("最右一列超出纸张右边 5.0 mm")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("最下一行超出纸张下边 3.0 mm")) << qPrintable(r.err);
    r = run({"layout", "NC", "--paper", "210x297", "--grid", "2x5", "--margins", "15,13.5",
             "--pitch", "80,54"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("相邻两列重叠 10.0 mm")) << qPrintable(r.err);
    r = run({"layout", "NC"});
    EXPECT_TRUE(r.out.contains("没有拼版")) << "a refused layout is not kept";
    for (const QStringList& bad :
         {QStringList{"layout", "NC", "--sheet", "nope"},
          {"layout", "NC", "--paper", "210x297"},
          {"layout", "NC", "--paper", "210x297", "--grid", "2.5x5", "--margins", "0,0", "--pitch",
           "90,54"},
          {"layout", "NC", "--sheet", "a4", "--order", "sideways"},
          {"print", "NC", "--pdf", "x.pdf", "--outlines"}})
        EXPECT_EQ(run(bad).code, 2) << qPrintable(bad.join(' '));

    // Fits the paper: 8.5 + 2 × 93.5 + 90 = 285.5 mm of 297 across and 6 + 2 × 66 + 54 = 192 mm of
    // 210 down. The columns stand 3.5 mm apart, less than the 5 mm the card grows by further down.
    r = run({"layout", "NC", "--paper", "297x210", "--orientation", "横向", "--grid", "3x3",
             "--margins", "8.5,6", "--pitch", "93.5,66", "--order", "down"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    r = run({"layout", "NC"});
    EXPECT_TRUE(r.out.contains("纸张\t297.0×210.0 mm")) << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains("格数\t3 列 × 3 行")) << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains("边距\t左 8.5 mm，上 6.0 mm")) << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains("顺序\t先竖后横")) << qPrintable(r.out);

    // A template file carries the layout to the template it makes.
    const QString pdt = home.path() + "/nc.pdt";
    ASSERT_EQ(run({"export-template", "NC", pdt}).code, 0);
    ASSERT_EQ(run({"import-template", pdt, "--as", "NC2"}).code, 0);
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        const auto copied = SheetLayoutTable::read(store, "NC2");
        ASSERT_TRUE(copied);
        EXPECT_EQ(copied->columns, 3);
        EXPECT_EQ(copied->pitchXMm, 93.5);
        EXPECT_TRUE(copied->downFirst);
    }
    // A paper made bigger since: the cells no longer fit, and nothing is printed.
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TemplateRow t = *store.readTemplate("NC");
        // At a pitch of 93.5 mm, cards of 95 mm overlap by 1.5 mm, while the last column still
        // ends on the paper at 8.5 + 187 + 95 = 290.5 mm.
        t.width = 95;
        ASSERT_TRUE(store.updateTemplate("NC", t, true));
    }
    // With the file gone beforehand, one found after the print could only come from that print.
    QFile::remove(pdf());
    r = run({"print", "NC", "--pdf", pdf()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("相邻两列重叠 1.5 mm")) << qPrintable(r.err);
    EXPECT_FALSE(QFile::exists(pdf()));
    EXPECT_TRUE(run({"layout", "NC"}).out.contains("注意\t")) << "shown with its fault";

    ASSERT_EQ(run({"layout", "NC", "--none"}).code, 0);
    EXPECT_TRUE(run({"layout", "NC"}).out.contains("没有拼版"));
}

// The history keeps each record's cell; a print started part-way into a sheet says so.
TEST_F(SheetPrintTest, HistoryRecordsTheCellsEachRecordTook) {
    ASSERT_EQ(run({"layout", "NC", "--sheet", "a4-cards-2x5"}).code, 0);
    const CliRun r = run({"print", "NC", "--pdf", pdf(), "--data", csv(), "--rows", "3-10",
                       "--start-cell", "4"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    const PrintRecord rec = PrintHistory::newestFirst(store, 1).value(0);
    EXPECT_EQ(rec.rows, "3-10");
    EXPECT_EQ(rec.cellsPerSheet, 10);
    // Cells count from 1 and run on past the end of a sheet: eight records from cell 4 reach cell
    // 11, the first of the second sheet.
    EXPECT_EQ(rec.cells, "4-11");
    EXPECT_EQ(rec.pages, 2) << "two sheets";
}

// The printer's calibration moves the sheet as a whole, once: every record's text of the
// calibrated sheet lies where the calibration puts the same text of the plain one.
TEST_F(SheetPrintTest, ACalibratedPrintMovesTheWholeSheet) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF (scripts/cups-queue.sh start)";
    const Calibration c{2.0, -1.5, 100.5, 99.5};
    ASSERT_EQ(run({"calibration", "PDF", "--offset", "2.0,-1.5", "--scale", "100.5,99.5"}).code, 0);
    ASSERT_EQ(run({"layout", "NC", "--sheet", "a4-cards-2x5", "--order", "down"}).code, 0);
    // Indexed by the loop's flag: 0 holds the plain sheet, 1 the calibrated one.
    QList<pdf_probe::PagePlacements> prints[2];
    for (int calibrated : {1, 0}) {
        QStringList args{"print",  "NC",     "--printer", "PDF",           "--data",
                         csv(),    "--rows", "1-10",      "--allow-reissue"};
        if (!calibrated)
            args << "--no-calibration";
        // Outputs already there are noted before printing, so that the wait can tell this run's
        // file from them.
        const QStringList before = testing_helpers::queueOutputs("printdesk-NC");
        const CliRun r = run(args);
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        const QStringList files = testing_helpers::waitForQueueOutputs("printdesk-NC", 1, before);
        ASSERT_EQ(files.size(), 1);
        prints[calibrated] = pdf_probe::placements(files[0]);
        QFile::remove(files[0]);
    }
    ASSERT_EQ(prints[0].size(), 1) << "ten records, one sheet";
    ASSERT_EQ(prints[1].size(), 1);
    ASSERT_GE(prints[0][0].texts.size(), 20);
    QString why;
    const auto worst = pdf_probe::largestCalibrationError(prints[0][0], prints[1][0], c, false, &why);
    ASSERT_TRUE(worst) << why.toStdString();
    EXPECT_LT(*worst, 0.05);
}

// Each cell is a whole page of its own row: its picture, its code, its fields; the reference
// scan stays off the paper unless asked, and then lies under each cell.
TEST_F(SheetPrintTest, PicturesCodesAndFieldsPrintInEveryCellFromItsRow) {
    // Item positions are in units of 1/96 inch, and this turns them into mm: 240 becomes 63.5, and
    // the 340 × 204 scan covers 89.96 × 53.98 mm, the whole card within the tolerance of 0.1.
    constexpr double kPx = 25.4 / 96;
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TemplateRow t = *store.readTemplate("NC");
        t.background = testing_helpers::solidPng(340, 204, QColor(230, 230, 230));
        ASSERT_TRUE(store.updateTemplate("NC", t, false));
        ASSERT_TRUE(store.insertPictureItem(testing_helpers::pictureRow(
            "NC", "NCTP001", testing_helpers::solidPng(60, 60, QColor(200, 30, 30)),
            QRectF(240, 20, 60, 60))));
        // The code's text comes from the name column and not from the x given here, as the
        // decoding below shows.
        ASSERT_TRUE(store.insertCodeItem(
            testing_helpers::codeRow("NC", "NCTM001", "QR", "x", QRectF(240, 100, 90, 90), 0,
                                     "name")));
        TextItemRow field = testing_helpers::textRow("NC", "NCWB003", "证号", "ID-${name}", 40,
                                                     160, 10);
        field.font = "Noto Sans CJK SC";
        ASSERT_TRUE(store.insertTextItem(field));
    }
    ASSERT_EQ(run({"layout", "NC", "--sheet", "a4-cards-2x5"}).code, 0);
    const sheet_layout::CellGrid grid{2, 5, 15, 13.5, 90, 54, false};
    // The pass with the scan comes last, so the PDF read after the loop is that one, and the codes
    // have to decode with the scan beneath them.
    for (bool scan : {false, true}) {
        SCOPED_TRACE(scan ? "with the scan" : "without it");
        QStringList args{"print", "NC", "--pdf", pdf(), "--data", csv(), "--rows", "1-10"};
        if (scan)
            args << "--with-background";
        const CliRun r = run(args);
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        const QList<pdf_probe::PagePlacements> pages = pdf_probe::placements(pdf());
        ASSERT_EQ(pages.size(), 1);
        QList<QRectF> images;
        for (const QRectF& box : pages[0].images)
            images << pdf_probe::sheetMm(box, pages[0].mediaPt, false);
        // One picture in each cell, doubled by the scan. The codes add nothing to the count, so
        // they are not placed as images.
        ASSERT_EQ(images.size(), scan ? 20 : 10);
        for (int c = 0; c < grid.cells(); ++c) {
            const QPointF o = sheet_layout::cellOrigin(grid, c);
            const auto at = [&](QPointF corner, QSizeF size) {
                return std::any_of(images.begin(), images.end(), [&](const QRectF& i) {
                    return std::abs(i.left() - corner.x()) < 0.1 &&
                           std::abs(i.top() - corner.y()) < 0.1 &&
                           std::abs(i.width() - size.width()) < 0.1 &&
                           std::abs(i.height() - size.height()) < 0.1;
                });
            };
            EXPECT_TRUE(at(o + QPointF(240, 20) * kPx, QSizeF(60, 60) * kPx)) << "picture " << c;
            if (scan)
                EXPECT_TRUE(at(o, QSizeF(340, 204) * kPx)) << "scan " << c;
        }
    }
    // The fields and codes of each cell, read back as a reader would.
    QStringList fields;
    // No reference position was measured for this text, so its cell is the one whose card area
    // contains the word's corner.
    for (const pdf_measure::Word& w : pdf_measure::words(pdf()))
        if (w.text.startsWith("ID-"))
            for (int c = 0; c < grid.cells(); ++c)
                if (QRectF(sheet_layout::cellOrigin(grid, c), QSizeF(90, 54)).contains(w.xMin, w.yMin))
                    fields << QString("%1:%2").arg(c).arg(w.text);
    fields.sort();
    QStringList wanted;
    for (int c = 0; c < 10; ++c)
        wanted << QString("%1:ID-R%2").arg(c).arg(c + 1, 2, 10, QChar('0'));
    wanted.sort();
    EXPECT_EQ(fields, wanted);
    const QImage page = code_reader::rasterise(pdf(), 1, 1, 300).value(0);
    ASSERT_FALSE(page.isNull());
    const double px = 300 / 25.4;
    for (int c = 0; c < grid.cells(); ++c) {
        // The crop starts 10 units before the code's corner at 240, 100 and is 20 larger than its
        // 90 × 90. That leaves a margin all round, keeps out the red picture, which ends at 80,
        // and stops at the card's right edge, 230 + 110 = 340.
        const QPointF o = sheet_layout::cellOrigin(grid, c) + QPointF(230, 90) * kPx;
        const QImage cell = page.copy(QRectF(o * px, QSizeF(110, 110) * kPx * px).toRect());
        const auto codes = code_reader::decode(cell);
        ASSERT_EQ(codes.size(), 1) << "cell " << c;
        EXPECT_EQ(codes[0].text, QString("R%1").arg(c + 1, 2, 10, QChar('0')));
    }
}
