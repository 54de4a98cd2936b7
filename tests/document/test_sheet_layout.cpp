/*
 * Works through the sheet layout from a catalogue entry to printed sheets: fromCatalogue() makes a
 * grid, check() says in words why a grid does not fit, and cellOrigin() turns a cell's index into
 * millimetres. Further functions deal records out to cells and group pages by sheet. Cells,
 * records and pages all count from 0.
 */
#include "document/SheetLayout.h"
#include "render/Page.h"

#include <gtest/gtest.h>

// The sheet layout's geometry and its checks, without a store or a window.
namespace {

// The layout most tests start from: two columns and five rows of 90 × 54 mm cards. It uses EXPECT
// because ASSERT cannot stand in a function that returns a value.
SheetLayoutRow cards(bool down = false) {
    auto l = sheet_layout::fromCatalogue("a4-cards-2x5", QSizeF(90, 54));
    EXPECT_TRUE(l);
    l->downFirst = down;
    return *l;
}

} // namespace

TEST(SheetLayout, CellsRunAcrossThenDownOrDownThenAcross) {
    // With the corner at 15, 13.5 and pitches of 90 and 54, index 2 across is the first column of
    // the second row, 13.5 + 54 = 67.5 down. Filling downwards, index 5 starts the second column
    // at 15 + 90 = 105.
    const struct {
        bool down;
        int index;
        QPointF origin;
    } cases[] = {
        {false, 0, {15, 13.5}}, {false, 1, {105, 13.5}}, {false, 2, {15, 67.5}},
        {false, 9, {105, 229.5}}, {true, 1, {15, 67.5}},  {true, 4, {15, 229.5}},
        {true, 5, {105, 13.5}},  {true, 9, {105, 229.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.down ? "down " : "across ") << c.index);
        const QPointF o = sheet_layout::cellOrigin(sheet_layout::gridOf(cards(c.down)), c.index);
        EXPECT_NEAR(o.x(), c.origin.x(), 1e-9);
        EXPECT_NEAR(o.y(), c.origin.y(), 1e-9);
    }
    // The back of cell 0 (left column) stands on the right of a turned sheet.
    const QPointF back =
        sheet_layout::mirroredCellOrigin(sheet_layout::gridOf(cards()), 0, 210, 90);
    // Mirrored across the sheet's width: 210 - 15 - 90 = 105.
    EXPECT_NEAR(back.x(), 105, 1e-9);
    EXPECT_NEAR(back.y(), 13.5, 1e-9);
}

// Each stock sheet's grid, centred on A4 from its cell and gap; the plain sheets take as many
// cells as fit, centred.
TEST(SheetLayout, CatalogueSheetsAreCentredAndFitTheirCells) {
    // Margins are half of what the cells leave over: (210 - 2 × 90) / 2 = 15 and (297 - 5 × 54) /
    // 2 = 13.5. Where the pitch exceeds the cell, the gap counts too: (210 - 101.6 - 99.1) / 2 =
    // 4.65. On plain A4, four rows of 60 fit into 297, leaving 28.5 above.
    const struct {
        const char* key;
        QSizeF cell;
        int columns, rows;
        double left, top, pitchX, pitchY;
    } cases[] = {
        {"a4-cards-2x5", {90, 54}, 2, 5, 15, 13.5, 90, 54},
        {"a4-labels-3x7", {70, 42.3}, 3, 7, 0, 0.45, 70, 42.3},
        {"a4-labels-3x8", {70, 37}, 3, 8, 0, 0.5, 70, 37},
        {"a4-labels-2x7", {99.1, 38.1}, 2, 7, 4.65, 15.15, 101.6, 38.1},
        {"a4-badges-2x4", {90, 65}, 2, 4, 15, 18.5, 90, 65},
        {"a4", {100, 60}, 2, 4, 5, 28.5, 100, 60},
        {"da20kai", {90, 54}, 2, 3, 29, 4, 90, 54},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto l = sheet_layout::fromCatalogue(c.key, c.cell);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->columns, c.columns);
        EXPECT_EQ(l->rows, c.rows);
        EXPECT_NEAR(l->leftMm, c.left, 1e-9);
        EXPECT_NEAR(l->topMm, c.top, 1e-9);
        EXPECT_NEAR(l->pitchXMm, c.pitchX, 1e-9);
        EXPECT_NEAR(l->pitchYMm, c.pitchY, 1e-9);
        EXPECT_EQ(sheet_layout::check(*l, c.cell), QString()) << qPrintable(sheet_layout::check(*l, c.cell));
        // Found by its shown name too.
        EXPECT_EQ(sheet_layout::fromCatalogue(l->sheetName, c.cell), l);
    }
    EXPECT_EQ(sheet_layout::fromCatalogue("da20kai", QSizeF(90, 54))->orientation, "横向");
    EXPECT_FALSE(sheet_layout::fromCatalogue("nope", QSizeF(90, 54)));
    EXPECT_TRUE(sheet_layout::sheetPage(cards()).portrait);
}

TEST(SheetLayout, CellsOffTheSheetOrOverlappingAreRefusedByHowManyMillimetres) {
    SheetLayoutRow l = cards();
    EXPECT_EQ(sheet_layout::check(l, QSizeF(90, 54)), QString());
    // The right edge is left + pitch + cell width: 35 + 90 + 90 = 215, which is 5 over 210.
    // Overlap is cell less pitch: 58 - 54 = 4 for the rows, 90 - 89.5 = 0.5 for the columns.
    const struct {
        QSizeF cell;
        double left, pitchX;
        const char* said;
    } cases[] = {
        {{90, 54}, 35, 90, "最右一列超出纸张右边 5.0 mm"},
        {{100, 54}, 20, 100, "最右一列超出纸张右边 10.0 mm"},
        {{90, 58}, 15, 90, "相邻两行重叠 4.0 mm"},
        {{90, 54}, 15, 89.5, "相邻两列重叠 0.5 mm"},
    };
    for (const auto& c : cases) {
        l.leftMm = c.left;
        l.pitchXMm = c.pitchX;
        const QString why = sheet_layout::check(l, c.cell);
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.said))) << qPrintable(why);
    }
    l = cards();
    // Five rows of 54 below 27.5 end at 297.5, half a millimetre off the sheet.
    l.topMm = 27.5;
    EXPECT_TRUE(sheet_layout::check(l, QSizeF(90, 54)).contains("最下一行超出纸张下边 0.5 mm"));
    l.columns = 0;
    EXPECT_FALSE(sheet_layout::check(l, QSizeF(90, 54)).isEmpty());
}

TEST(SheetLayout, RecordsTakeCellsInTurnAndSheetsGroupTheirPages) {
    EXPECT_EQ(sheet_layout::consecutiveCells(4, 3), (QList<int>{3, 4, 5, 6}));
    using Pages = QList<QList<int>>;
    // The inner lists hold positions in the argument, not cells: cells 3 to 9 are entries 0 to 6
    // on the first sheet, and cells 10 and 11 are entries 7 and 8 on the second.
    EXPECT_EQ(sheet_layout::pagesBySheet({3, 4, 5, 6, 7, 8, 9, 10, 11}, 10),
              (Pages{{0, 1, 2, 3, 4, 5, 6}, {7, 8}}));
    // A reprint of the second sheet alone: its cells, on one sheet.
    EXPECT_EQ(sheet_layout::pagesBySheet({12, 10, 19}, 10), (Pages{{0, 1, 2}}));
    // From cell 3, one record needs 10 - 3 = 7 copies to fill the sheet. Five records from cell 0
    // take ten copies each, but from cell 3 there is no answer.
    EXPECT_EQ(sheet_layout::fillSheetCopies(10, 0, 1), 10);
    EXPECT_EQ(sheet_layout::fillSheetCopies(10, 3, 1), 7);
    EXPECT_EQ(sheet_layout::fillSheetCopies(10, 0, 5), 10);
    EXPECT_EQ(sheet_layout::fillSheetCopies(10, 3, 5), std::nullopt);
    EXPECT_EQ(sheet_layout::parseSize("210x297"), QSizeF(210, 297));
    EXPECT_EQ(sheet_layout::parseSize("99.1×38.1"), QSizeF(99.1, 38.1));
    EXPECT_EQ(sheet_layout::parsePair("15,13.5"), QPointF(15, 13.5));
    for (const char* bad : {"210", "x297", "-1x2", "1x2x3", "a,b"})
        EXPECT_FALSE(sheet_layout::parseSize(bad) || sheet_layout::parsePair(bad)) << bad;
}
