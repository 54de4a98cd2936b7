#include "document/TwoSided.h"
#include "store/TemplateRows.h"

#include <gtest/gtest.h>

namespace {

using two_sided::Flip;

struct MirrorCase {
    int cell, columns, rows;
    Flip flip;
    int back;
};

} // namespace

// Cells counted row by row from the top-left: on a 2 × 5 sheet turned about its long edge the
// record in column 1 has its back in column 2 of the same row; turned about the short edge, in
// the same column of the mirrored row.
TEST(TwoSided, BackCellMirrorsTheSheet) {
    const MirrorCase cases[] = {
        {0, 2, 5, Flip::LongEdge, 1},  {1, 2, 5, Flip::LongEdge, 0},
        {4, 2, 5, Flip::LongEdge, 5},  {9, 2, 5, Flip::LongEdge, 8},
        {0, 2, 5, Flip::ShortEdge, 8}, {1, 2, 5, Flip::ShortEdge, 9},
        {4, 2, 5, Flip::ShortEdge, 4}, {9, 2, 5, Flip::ShortEdge, 1},
        {2, 3, 2, Flip::LongEdge, 0},  {2, 3, 2, Flip::ShortEdge, 5},
        {0, 1, 1, Flip::LongEdge, 0},  {0, 1, 1, Flip::ShortEdge, 0},
        // Outside the sheet: no cell.
        {10, 2, 5, Flip::LongEdge, -1}, {-1, 2, 5, Flip::ShortEdge, -1},
        {0, 0, 5, Flip::LongEdge, -1},
    };
    for (const MirrorCase& c : cases)
        EXPECT_EQ(two_sided::backCell(c.cell, c.columns, c.rows, c.flip), c.back)
            << "cell " << c.cell << " of " << c.columns << "x" << c.rows
            << (c.flip == Flip::LongEdge ? " long" : " short");
    // Turning twice puts every cell back where it was, and no two fronts share a back.
    for (Flip flip : {Flip::LongEdge, Flip::ShortEdge}) {
        QList<int> backs;
        for (int cell = 0; cell < 10; ++cell) {
            const int back = two_sided::backCell(cell, 2, 5, flip);
            EXPECT_EQ(two_sided::backCell(back, 2, 5, flip), cell);
            EXPECT_FALSE(backs.contains(back));
            backs << back;
        }
    }
}

TEST(TwoSided, DefaultFlipFollowsTheBacksOrientation) {
    TemplateRow back;
    back.orientation = "纵向";
    EXPECT_EQ(two_sided::defaultFlip(back), Flip::LongEdge);
    back.orientation = "横向";
    EXPECT_EQ(two_sided::defaultFlip(back), Flip::ShortEdge);
    EXPECT_EQ(two_sided::cupsSides(Flip::LongEdge), "two-sided-long-edge");
    EXPECT_EQ(two_sided::cupsSides(Flip::ShortEdge), "two-sided-short-edge");
}

// On a laid-out sheet the back of a cell is drawn where the front cell's place falls when the
// sheet is turned over: its corner mirrored across the sheet, in whatever order the grid fills
// its cells; a sheet wider than high turns about its long edge over the top.
TEST(TwoSided, BackSheetPutsEachBackBehindItsFront) {
    const QSizeF card(90, 54);
    const auto sheet = [](double w, double h, int columns, int rows, double left, double top,
                          double pitchX, double pitchY) {
        SheetLayoutRow l;
        l.widthMm = w;
        l.heightMm = h;
        l.orientation = w > h ? "横向" : "纵向";
        l.columns = columns;
        l.rows = rows;
        l.leftMm = left;
        l.topMm = top;
        l.pitchXMm = pitchX;
        l.pitchYMm = pitchY;
        return l;
    };
    // 2 × 5 name cards on A4, margins 10 left and 18 right, 8 top and 11 bottom.
    const SheetLayoutRow a4 = sheet(210, 297, 2, 5, 10, 8, 92, 56);
    SheetLayoutRow down = a4;
    down.downFirst = true; // cell 1 is the second row of the first column
    // 大20开 238 × 170, 2 × 3 cards from 29, 4.
    const SheetLayoutRow wide = sheet(238, 170, 2, 3, 29, 4, 90, 54);
    const struct {
        const char* what;
        SheetLayoutRow sheet;
        Flip flip;
        int cell;
        int behind;
        QPointF origin;
    } cases[] = {
        {"long edge: other column", a4, Flip::LongEdge, 0, 1, {110, 8}},
        {"long edge, second row", a4, Flip::LongEdge, 3, 2, {18, 64}},
        {"short edge: mirrored row", a4, Flip::ShortEdge, 0, 8, {10, 235}},
        {"down first, long edge", down, Flip::LongEdge, 1, 6, {110, 64}},
        {"down first, short edge", down, Flip::ShortEdge, 1, 3, {10, 179}},
        {"wide, long edge: rows", wide, Flip::LongEdge, 0, 4, {29, 112}},
        {"wide, short edge: columns", wide, Flip::ShortEdge, 0, 1, {119, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const two_sided::BackSheet back(c.sheet, card, c.flip);
        EXPECT_EQ(back.cellBehind(c.cell), c.behind);
        EXPECT_NEAR(back.originBehind(c.cell).x(), c.origin.x(), 1e-9);
        EXPECT_NEAR(back.originBehind(c.cell).y(), c.origin.y(), 1e-9);
        EXPECT_EQ(back.cellRects().value(c.behind), QRectF(c.origin, card));
    }
    EXPECT_EQ(two_sided::defaultFlip(a4), Flip::LongEdge);
    EXPECT_EQ(two_sided::defaultFlip(wide), Flip::ShortEdge);
}
