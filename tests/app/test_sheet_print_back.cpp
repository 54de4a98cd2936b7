#include "CheckFixture.h"
#include "PdfMeasure.h"
#include "RowBuilders.h"
#include "TestHelpers.h"
#include "store/BackSides.h"
#include "store/PrintHistory.h"
#include "store/TemplateStore.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <tuple>

// A name card laid out on a sheet, with a back: each back sheet follows its front sheet and
// every record's back lies behind its own front once the sheet is turned. Measured in the PDF.
namespace {

struct CliRun {
    int code = -1;
    QString out;
    QString err;
};

constexpr double kCardW = 90, kCardH = 54;

// A word of the PDF: the record it shows, its page, and the front cell (0-based within the
// sheet) it stands on or behind; -1 when it stands at no such place.
struct Placed {
    QString text;
    int page = 0;
    int cell = -1;
    bool operator<(const Placed& o) const {
        return std::tie(page, cell, text) < std::tie(o.page, o.cell, o.text);
    }
    bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << qPrintable(p.text) << "@" << p.page << ":" << p.cell;
}

// The sheet as the layout names it: its size and the grid's corners, as the user typed them.
struct Sheet {
    double width = 210, height = 297;
    int columns = 2, rows = 5;
    double left = 15, top = 13.5, pitchX = 90, pitchY = 54;
    QPointF origin(int cell) const {
        return {left + cell % columns * pitchX, top + cell / columns * pitchY};
    }
    // Where the corner of a cell's back is drawn for front cell `cell` when the turn reverses
    // the columns (about the vertical axis) or the rows: its place mirrored across the sheet.
    QPointF behind(int cell, bool columnsReversed) const {
        const QPointF o = origin(cell);
        return columnsReversed ? QPointF(width - o.x() - kCardW, o.y())
                               : QPointF(o.x(), height - o.y() - kCardH);
    }
};

class SheetBackPrint : public ::testing::Test {
protected:
    void SetUp() override {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        for (const auto& [id, text, left, top] :
             {std::tuple{"BNC", "X", 40, 30}, std::tuple{"BNCB", "B${name}", 150, 100}}) {
            TemplateRow t = testing_helpers::templateRow(id, id, kCardW, kCardH);
            t.paperType.clear();
            ASSERT_TRUE(store.insertTemplate(t));
            TextItemRow item = testing_helpers::textRow(id, QString(id) + "WB001",
                                                        id == QString("BNC") ? "name" : "back",
                                                        text, left, top, 12);
            item.font = "Noto Sans CJK SC";
            ASSERT_TRUE(store.insertTextItem(item));
        }
        QString error;
        ASSERT_TRUE(back_sides::setBack(store, "BNC", "BNCB", &error)) << qPrintable(error);
        QByteArray rows = "name\n";
        for (int i = 1; i <= 12; ++i)
            rows += QString("R%1\n").arg(i, 2, 10, QChar('0')).toUtf8();
        ASSERT_TRUE(testing_helpers::writeFile(csv(), rows));
    }

    QString csv() const { return home.path() + "/names.csv"; }
    QString pdf() const { return home.path() + "/sheet.pdf"; }

    CliRun run(QStringList args, const QByteArray& input = {}) {
        args.prepend(home.path());
        args.prepend("--home");
        QProcess p;
        p.start(PRINTDESK_EXE, args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    CliRun print(const QStringList& options) {
        return run(QStringList{"print", "BNC", "--pdf", pdf(), "--data", csv()} + options);
    }

    // Where each side alone, one record a sheet, puts its text: the item's offset in the cell.
    void measureOffsets() {
        for (const QStringList& alone : {QStringList{"BNC", "--front-only"}, QStringList{"BNCB"}}) {
            const CliRun r = run(QStringList{"print"} + alone +
                                 QStringList{"--pdf", pdf(), "--data", csv(), "--rows", "1"});
            ASSERT_EQ(r.code, 0) << qPrintable(r.err);
            for (const pdf_measure::Word& w : pdf_measure::words(pdf()))
                m_offset.insert(w.text.left(1), QPointF(w.xMin, w.yMin));
        }
        ASSERT_TRUE(m_offset.contains("R") && m_offset.contains("B"));
    }

    // Every word of the PDF: a front at the cell whose origin + the item's offset it stands
    // at, a back at the front cell whose mirrored origin + the back item's offset it stands at.
    QList<Placed> placed(const Sheet& sheet, bool columnsReversed) {
        QList<Placed> out;
        for (const pdf_measure::Word& w : pdf_measure::words(pdf())) {
            const bool back = w.text.startsWith('B');
            Placed p{w.text, w.page, -1};
            const QPointF offset = m_offset.value(w.text.left(1));
            for (int c = 0; c < sheet.columns * sheet.rows; ++c) {
                const QPointF o = back ? sheet.behind(c, columnsReversed) : sheet.origin(c);
                if (std::abs(w.xMin - offset.x() - o.x()) <= 0.1 &&
                    std::abs(w.yMin - offset.y() - o.y()) <= 0.1)
                    p.cell = c;
            }
            out << p;
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    PrintRecord lastRecord() {
        TemplateStore store;
        EXPECT_TRUE(store.open(home.dbPath()));
        return PrintHistory::newestFirst(store, 1).value(0);
    }

    testing_helpers::TempHome home;
    QHash<QString, QPointF> m_offset;
};

QString name(int row) {
    return QString("R%1").arg(row, 2, 10, QChar('0'));
}

// Records `rows` (from 1), `copies` cells each, from cell `start` (0-based): each front on its
// sheet's page, each back on the page `backPage` gives for that sheet, behind its front.
QList<Placed> expected(const QList<int>& rows, int copies, int start, int perSheet,
                       const std::function<int(int sheet)>& frontPage,
                       const std::function<int(int sheet)>& backPage) {
    QList<Placed> out;
    int cell = start;
    for (int row : rows)
        for (int k = 0; k < copies; ++k, ++cell) {
            out << Placed{name(row), frontPage(cell / perSheet), cell % perSheet};
            out << Placed{"B" + name(row), backPage(cell / perSheet), cell % perSheet};
        }
    std::sort(out.begin(), out.end());
    return out;
}

int pageCount(const QString& pdf) {
    const auto m =
        QRegularExpression("Pages:\\s+(\\d+)").match(testing_helpers::toolOutput("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

// The plain case, said outright: on A4 2 × 5 name cards, three rows give a front sheet and
// then its back, and the back of the record in column 1 is drawn in column 2 for a long-edge
// turn, in the mirrored row (the fifth) for a short-edge one.
TEST_F(SheetBackPrint, BackOfColumnOneSitsInColumnTwoOrTheMirroredRow) {
    measureOffsets();
    ASSERT_EQ(run({"layout", "BNC", "--sheet", "a4-cards-2x5"}).code, 0);
    const Sheet a4;
    for (const auto& [duplex, backCell, sides] :
         {std::tuple{"long", 1, "双面（长边翻转）"}, std::tuple{"short", 8, "双面（短边翻转）"}}) {
        SCOPED_TRACE(duplex);
        const CliRun r = print({"--rows", "1-3", "--duplex", duplex});
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        EXPECT_EQ(pageCount(pdf()), 2);
        QStringList onPage[2];
        QPointF back01(-1, -1);
        for (const pdf_measure::Word& w : pdf_measure::words(pdf())) {
            onPage[w.page == 1 ? 0 : 1] << w.text;
            if (w.text == "BR01" && w.page == 2)
                back01 = QPointF(w.xMin, w.yMin);
        }
        onPage[0].sort();
        onPage[1].sort();
        EXPECT_EQ(onPage[0], QStringList({"R01", "R02", "R03"})) << "the front sheet first";
        EXPECT_EQ(onPage[1], QStringList({"BR01", "BR02", "BR03"})) << "then its back";
        const QPointF want = a4.origin(backCell) + m_offset.value("B");
        EXPECT_NEAR(back01.x(), want.x(), 0.1);
        EXPECT_NEAR(back01.y(), want.y(), 0.1);
        const PrintRecord rec = lastRecord();
        EXPECT_EQ(rec.sides, QString::fromUtf8(sides));
        EXPECT_EQ(rec.pages, 1) << "one sheet, printed on both sides";
        EXPECT_EQ(rec.cells, "1-3");
    }
}

// Starts, copies, whole sheets, orders of the sheets, uneven margins and a landscape sheet:
// each back behind its own front.
TEST_F(SheetBackPrint, EveryBackLiesBehindItsOwnFront) {
    measureOffsets();
    const auto interleaved = [](int sheet) { return 2 * sheet + 1; };
    const auto interleavedBack = [](int sheet) { return 2 * sheet + 2; };
    const auto frontsFirst = [](int sheet) { return sheet + 1; };
    Sheet uneven;
    uneven.left = 10;
    uneven.top = 8;
    uneven.pitchX = 92;
    uneven.pitchY = 56;
    Sheet landscape; // 大20开, 238 × 170, as many 90 × 54 cards as fit: 2 × 3, centred
    landscape.width = 238;
    landscape.height = 170;
    landscape.rows = 3;
    landscape.left = 29;
    landscape.top = 4;
    const QStringList cards = {"--sheet", "a4-cards-2x5"};
    const QStringList unevenGrid = {"--paper",   "210x297", "--grid",  "2x5",
                                    "--margins", "10,8",    "--pitch", "92,56"};
    const struct {
        const char* what;
        QStringList layout;
        Sheet sheet;
        QStringList print;
        bool columnsReversed;
        QList<int> rows;
        int copies;
        int start;
        std::function<int(int)> front, back;
        int pages;
    } cases[] = {
        {"start cell 4, long edge",
         cards,
         Sheet(),
         {"--rows", "1-3", "--start-cell", "4"},
         true,
         {1, 2, 3},
         1,
         3,
         interleaved,
         interleavedBack,
         2},
        {"start cell 4, short edge",
         cards,
         Sheet(),
         {"--rows", "1-3", "--start-cell", "4", "--duplex", "short"},
         false,
         {1, 2, 3},
         1,
         3,
         interleaved,
         interleavedBack,
         2},
        {"two sheets, each followed by its back",
         cards,
         Sheet(),
         {"--rows", "1-12"},
         true,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         1,
         0,
         interleaved,
         interleavedBack,
         4},
        {"manual: every front sheet, then every back sheet",
         cards,
         Sheet(),
         {"--rows", "1-12", "--duplex", "manual"},
         true,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         1,
         0,
         frontsFirst,
         [](int sheet) { return sheet + 3; },
         4},
        {"copies take cells in turn",
         cards,
         Sheet(),
         {"--rows", "1-2", "--copies", "3"},
         true,
         {1, 2},
         3,
         0,
         interleaved,
         interleavedBack,
         2},
        {"the rest of a used sheet",
         cards,
         Sheet(),
         {"--rows", "5", "--fill-sheet", "--start-cell", "4"},
         true,
         {5},
         7,
         3,
         interleaved,
         interleavedBack,
         2},
        {"uneven margins mirror across the sheet",
         unevenGrid,
         uneven,
         {"--rows", "1-3"},
         true,
         {1, 2, 3},
         1,
         0,
         interleaved,
         interleavedBack,
         2},
        {"uneven margins, short edge",
         unevenGrid,
         uneven,
         {"--rows", "1-3", "--duplex", "short"},
         false,
         {1, 2, 3},
         1,
         0,
         interleaved,
         interleavedBack,
         2},
        // Seen wider than high, the sheet's long edge runs across its top: a long-edge turn
        // reverses the rows, and the default (short edge, from the sheet) the columns.
        {"landscape sheet, long edge",
         {"--sheet", "da20kai"},
         landscape,
         {"--rows", "1-4", "--duplex", "long"},
         false,
         {1, 2, 3, 4},
         1,
         0,
         interleaved,
         interleavedBack,
         2},
        {"landscape sheet, its own default",
         {"--sheet", "da20kai"},
         landscape,
         {"--rows", "1-4"},
         true,
         {1, 2, 3, 4},
         1,
         0,
         interleaved,
         interleavedBack,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(run(QStringList{"layout", "BNC"} + c.layout).code, 0);
        const CliRun r = print(c.print);
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        EXPECT_EQ(pageCount(pdf()), c.pages);
        const int perSheet = c.sheet.columns * c.sheet.rows;
        EXPECT_EQ(placed(c.sheet, c.columnsReversed),
                  expected(c.rows, c.copies, c.start, perSheet, c.front, c.back));
    }
}

// One side alone prints the sheets as that side lays them out; a back on another paper than
// the front's cell is refused.
TEST_F(SheetBackPrint, OneSideAloneAndABackOnOtherPaper) {
    measureOffsets();
    ASSERT_EQ(run({"layout", "BNC", "--sheet", "a4-cards-2x5"}).code, 0);
    const Sheet a4;
    const auto first = [](int) { return 1; };
    for (const auto& [option, side, sides] :
         {std::tuple{"--back-only", 'B', "仅背面"}, std::tuple{"--front-only", 'R', "仅正面"}}) {
        SCOPED_TRACE(option);
        ASSERT_EQ(print({"--rows", "1-3", "--start-cell", "2", option}).code, 0);
        QList<Placed> want;
        for (const Placed& p : expected({1, 2, 3}, 1, 1, 10, first, first))
            if (p.text.startsWith(side))
                want << p;
        EXPECT_EQ(placed(a4, true), want);
        EXPECT_EQ(lastRecord().sides, QString::fromUtf8(sides));
        EXPECT_EQ(lastRecord().pages, 1);
        EXPECT_EQ(lastRecord().cells, "2-4");
    }

    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TemplateRow back = *store.readTemplate("BNCB");
        back.width = 210;
        back.height = 297;
        back.orientation = "纵向";
        ASSERT_TRUE(store.updateTemplate("BNCB", back, true));
    }
    const CliRun refused = print({"--rows", "1-3"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("不能作为它的背面")) << qPrintable(refused.err);
}

// The outlines of a back sheet frame its own cells, mirrored across the sheet: with margins of
// 10 mm left and 18 mm right, the back's columns start at 18 and 110 mm.
TEST_F(SheetBackPrint, BackOutlinesFrameTheMirroredCells) {
    ASSERT_EQ(run({"layout", "BNC", "--paper", "210x297", "--grid", "2x5", "--margins", "10,8",
                   "--pitch", "92,56"})
                  .code,
              0);
    constexpr int kDpi = 200;
    const auto inkAt = [](const QImage& page, double xMm, double yMm) {
        return pdf_measure::inkNear(page, kDpi, xMm, yMm);
    };
    for (const auto& [side, edges, none] :
         {std::tuple{"--front-only", QList<double>{10, 100, 102, 192}, QList<double>{18, 200}},
          std::tuple{"--back-only", QList<double>{18, 108, 110, 200}, QList<double>{10, 192}}}) {
        SCOPED_TRACE(side);
        const CliRun r = print({"--rows", "1-10", "--outlines", side});
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        const QImage page = pdf_measure::rasterise(pdf(), kDpi);
        ASSERT_FALSE(page.isNull());
        for (double x : edges)
            EXPECT_TRUE(inkAt(page, x, 50)) << x;
        for (double x : none)
            EXPECT_FALSE(inkAt(page, x, 50)) << x;
    }
}

// The check before paper holds each back where it prints: in the mirrored cell, against the
// whole sheet. The sheet's margins are 2 mm on the left and top, 28 and 25 mm on the right and
// bottom, so the back's cells are 2 mm from the right edge (long-edge turn) or the bottom one
// (short edge); a code 2.2 mm inside the card's bottom-right corner comes 4.2 / 4.1 mm from
// the sheet's edge there, inside a driver's 5 mm margin, while every front is clear of it.
TEST_F(SheetBackPrint, TheCheckFindsABacksItemWhereItsMirroredCellPrints) {
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        // 74.1 to 87.8 mm across the card, 39.7 to 51.9 mm down; each row's own, so each
        // record's is held at its own cell.
        ASSERT_TRUE(store.insertCodeItem(testing_helpers::codeRow(
            "BNCB", "BNCBTM001", "QR", "${name}", QRectF(280, 150, 52, 46), 0, "code")));
    }
    ASSERT_EQ(run({"layout", "BNC", "--paper", "210x297", "--grid", "2x5", "--margins", "2,2",
                   "--pitch", "90,54"})
                  .code,
              0);
    const QString ppd = check_fixture::writeFiveMmPpd(home.path());
    const auto line = [](int row, const char* mm) {
        return QString("第 %1 条（表格第 %2 行） 背面 code：可打印区：距纸边 %3 mm，在打印机"
                       "“margins5”的可打印区之外（页边 5.0 mm）")
            .arg(row)
            .arg(row + 1)
            .arg(mm);
    };
    const struct {
        const char* what;
        QStringList options;
        QStringList findings;
    } cases[] = {
        // Front cell 0's back is in the right-hand column; cell 1's in the left, clear.
        {"long edge", {"--rows", "1-2"}, {line(1, "4.2")}},
        {"long edge from cell 2", {"--rows", "1-2", "--start-cell", "2"}, {line(2, "4.2")}},
        // The first row's backs are in the bottom row, both columns.
        {"short edge", {"--rows", "1-2", "--duplex", "short"}, {line(1, "4.1"), line(2, "4.1")}},
        {"rows further down", {"--rows", "3-4", "--start-cell", "5", "--duplex", "short"}, {}},
        {"front only", {"--rows", "1-2", "--front-only"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r =
            run(QStringList{"check", "BNC", "--data", csv(), "--ppd", ppd} + c.options);
        QStringList found = r.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(found.isEmpty()) << qPrintable(r.err);
        found.removeLast(); // the summary
        EXPECT_EQ(found, c.findings) << qPrintable(r.out);
        EXPECT_EQ(r.code, c.findings.isEmpty() ? 0 : 1);
    }
}

// A printer's calibration moves each side's sheet as a whole, the cells with it: a back's item
// 2.2 mm inside the cell nearest the sheet's right edge goes off the sheet by 0.8 mm when the
// backs move 5 mm right, while the same item on the fronts, moved as far, stays inside its
// card and on the sheet. print, which the window's print runs through too, refuses it.
TEST_F(SheetBackPrint, TheCheckMovesTheBackSheetByTheBacksCalibration) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF";
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        for (const char* side : {"BNC", "BNCB"})
            ASSERT_TRUE(store.insertCodeItem(
                testing_helpers::codeRow(side, QString(side) + "TM001", "QR", "${name}",
                                         QRectF(280, 150, 52, 46), 0, "code")));
    }
    ASSERT_EQ(run({"layout", "BNC", "--paper", "210x297", "--grid", "2x5", "--margins", "2,2",
                   "--pitch", "90,54"})
                  .code,
              0);
    ASSERT_EQ(run({"calibration", "PDF", "--offset", "5,0"}).code, 0);
    ASSERT_EQ(run({"calibration", "PDF", "--back", "--offset", "5,0"}).code, 0);
    const QString want = "第 1 条（表格第 2 行） 背面 code：可打印区：超出纸张（距纸边 -0.8 mm）";
    const QStringList sheet = {"BNC", "--printer", "PDF", "--data", csv(), "--rows", "1-2"};
    const CliRun check = run(QStringList{"check"} + sheet);
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(check.out.split('\n', Qt::SkipEmptyParts),
              QStringList({want, "打印前检查：2 条中发现 1 处问题（可打印区 1）。"}))
        << qPrintable(check.out);
    const CliRun printed = run(QStringList{"print"} + sheet);
    EXPECT_EQ(printed.code, 1);
    EXPECT_TRUE(printed.err.contains(want)) << qPrintable(printed.err);
}

// Through the real queue, turned by hand: every front sheet as one job, then every back sheet
// as another, each back sheet moved once by the printer's back calibration and the fronts
// left where they are. The queue's files are measured against an uncalibrated print.
TEST_F(SheetBackPrint, ManualTurnOnAPrinterPrintsFrontSheetsThenCalibratedBackSheets) {
    if (!testing_helpers::pdfQueueRunning())
        GTEST_SKIP() << "no CUPS queue named PDF";
    ASSERT_EQ(run({"layout", "BNC", "--sheet", "a4-cards-2x5"}).code, 0);
    ASSERT_EQ(run({"calibration", "PDF", "--back", "--offset", "5,-3"}).code, 0);
    const QString document = "printdesk-BNC";
    // Each file's words by text: the page and the top-left corner.
    using Words = QMap<QString, std::pair<int, QPointF>>;
    const auto printed = [&](const QStringList& options) {
        for (int i = 0;
             i < 600 && !testing_helpers::toolOutput("lpstat", {"-o", "PDF"}).trimmed().isEmpty();
             ++i)
            QThread::msleep(200);
        const QStringList before = testing_helpers::queueOutputs(document);
        const CliRun r = run(
            QStringList{"print", "BNC", "--printer", "PDF", "--data", csv(), "--duplex", "manual"} +
                options,
            "\n");
        EXPECT_EQ(r.code, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("2 张正面已打印")) << qPrintable(r.err);
        QList<Words> out;
        for (const QString& f : testing_helpers::waitForQueueOutputs(document, 2, before)) {
            Words words;
            for (const pdf_measure::Word& w : pdf_measure::words(f))
                words.insert(w.text, {w.page, QPointF(w.xMin, w.yMin)});
            out << words;
        }
        return out;
    };
    const QList<Words> plain = printed({"--no-calibration"});
    const QList<Words> calibrated = printed({});
    ASSERT_EQ(plain.size(), 2);
    ASSERT_EQ(calibrated.size(), 2);
    QStringList fronts, backs;
    for (int i = 1; i <= 12; ++i) {
        fronts << name(i);
        backs << "B" + name(i);
    }
    fronts.sort();
    backs.sort();
    EXPECT_EQ(plain[0].keys(), fronts) << "the front sheets first";
    EXPECT_EQ(plain[1].keys(), backs) << "then the back sheets";
    // Ten records a sheet on each side; the back of the first record in the second column of
    // the first row.
    for (const QString& b : backs)
        EXPECT_EQ(plain[1][b].first, b < "BR11" ? 1 : 2) << qPrintable(b);
    EXPECT_NEAR(plain[1]["BR01"].second.x() - plain[1]["BR02"].second.x(), 90, 0.1);
    EXPECT_NEAR(plain[1]["BR01"].second.y() - plain[1]["BR02"].second.y(), 0, 0.1);
    for (int side : {0, 1})
        for (auto it = plain[side].cbegin(); it != plain[side].cend(); ++it) {
            SCOPED_TRACE(qPrintable(it.key()));
            const QPointF moved = calibrated[side].value(it.key()).second - it->second;
            // The backs 5 mm right and 3 mm up, once; the fronts where they were.
            EXPECT_NEAR(moved.x(), side ? 5 : 0, 0.05);
            EXPECT_NEAR(moved.y(), side ? -3 : 0, 0.05);
        }
    EXPECT_EQ(lastRecord().sides, "手动双面（长边翻转）");
    EXPECT_EQ(lastRecord().pages, 2);
}
