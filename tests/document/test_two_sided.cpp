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
