#include "data/SheetGrid.h"

#include <gtest/gtest.h>

namespace {

using Rows = QList<QStringList>;

struct Cell {
    qint64 row;
    qint64 column;
    const char* text;
};

// The grid's rows from cells in the order given, with and without room reserved first (the
// cells then pad in place).
Rows gridRows(const QList<Cell>& cells, bool padEmptyRows, bool reserved) {
    SheetGrid grid;
    if (reserved)
        grid.reserve(100, 1000, 1000);
    for (const Cell& c : cells)
        EXPECT_TRUE(grid.setCell(c.row, c.column, QString::fromUtf8(c.text)));
    TextRows rows;
    EXPECT_TRUE(grid.takeRows(&rows, padEmptyRows));
    return rows.toList();
}

TEST(SheetGridTest, CellsInAnyOrderComeOutByPosition) {
    const struct {
        const char* what;
        QList<Cell> cells;
        Rows padded;
        Rows unpadded; // rows without cells left empty
    } cases[] = {
        {"gaps",
         {{0, 0, "a"}, {0, 2, "c"}, {2, 1, "x"}},
         {{"a", "", "c"}, {"", "", ""}, {"", "x", ""}},
         {{"a", "", "c"}, {}, {"", "x", ""}}},
        {"an earlier row past its cells",
         {{0, 0, "a"}, {1, 0, "b"}, {0, 3, "d"}},
         {{"a", "", "", "d"}, {"b", "", "", ""}},
         {{"a", "", "", "d"}, {"b", "", "", ""}}},
        {"a short row above long ones",
         {{0, 0, "a"}, {1, 0, "b"}, {1, 1, "c"}, {1, 2, "d"}, {2, 0, "e"}, {2, 1, "f"}},
         {{"a", "", ""}, {"b", "c", "d"}, {"e", "f", ""}},
         {{"a", "", ""}, {"b", "c", "d"}, {"e", "f", ""}}},
        {"rows backwards",
         {{2, 0, "c"}, {1, 0, "b"}, {0, 1, "a"}},
         {{"", "a"}, {"b", ""}, {"c", ""}},
         {{"", "a"}, {"b", ""}, {"c", ""}}},
        {"a row that had none gets cells late",
         {{0, 0, "a"}, {3, 0, "d"}, {1, 1, "b"}},
         {{"a", ""}, {"", "b"}, {"", ""}, {"d", ""}},
         {{"a", ""}, {"", "b"}, {}, {"d", ""}}},
        {"a repeated position keeps the last value",
         {{0, 0, "a"}, {0, 0, "b"}, {1, 0, "c"}, {0, 2, "x"}, {0, 2, "y"}, {1, 0, "d"}},
         {{"b", "", "y"}, {"d", "", ""}},
         {{"b", "", "y"}, {"d", "", ""}}},
        {"replacing a value that the cell below repeats",
         {{0, 0, "同"}, {0, 1, "同"}, {1, 0, "同"}, {1, 1, "异"}, {0, 0, "新"}, {1, 1, "同"}},
         {{"新", "同"}, {"同", "同"}},
         {{"新", "同"}, {"同", "同"}}},
        {"empty text is no cell",
         {{0, 0, ""}, {1, 1, "b"}, {4, 4, ""}, {1, 3, ""}},
         {{"", ""}, {"", "b"}},
         {{}, {"", "b"}}},
        {"nothing", {{2, 2, ""}}, {}, {}},
    };
    for (const auto& c : cases) {
        for (bool reserved : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (reserved ? ", reserved" : ""));
            EXPECT_EQ(gridRows(c.cells, true, reserved), c.padded);
            EXPECT_EQ(gridRows(c.cells, false, reserved), c.unpadded);
        }
    }
}

TEST(SheetGridTest, SharedStringsAreKeptOnceAndNotCountedAgain) {
    const QString name = QStringLiteral("北京市海淀区").repeated(2000);
    const QString other = QStringLiteral("合格");
    SheetGrid grid;
    ASSERT_TRUE(grid.countChars(name.size() + other.size() + 32));
    for (int r = 0; r < 1000; ++r) {
        ASSERT_TRUE(grid.setSharedCell(r, 0, 0, name));
        ASSERT_TRUE(grid.setSharedCell(r, 1, 1, other));
    }
    // An index given again with other text is that text.
    ASSERT_TRUE(grid.setSharedCell(1000, 0, 1, QStringLiteral("不合格")));
    TextRows rows;
    ASSERT_TRUE(grid.takeRows(&rows));
    ASSERT_EQ(rows.size(), 1001);
    EXPECT_EQ(rows.at(999), (QStringList{name, other}));
    EXPECT_EQ(rows.at(1000), (QStringList{"不合格", ""}));
    EXPECT_LE(rows.textSize(), name.size() + 10) << "each shared string once";

    // Counted with the table, shared text takes nothing of the limit; other text does.
    SheetGrid full;
    ASSERT_TRUE(full.countChars(SheetGrid::kMaxChars - 4));
    EXPECT_TRUE(full.setSharedCell(0, 0, 0, name));
    EXPECT_TRUE(full.setCell(0, 1, "1234"));
    EXPECT_FALSE(full.setCell(0, 2, "5"));
    EXPECT_TRUE(full.overLimit());
    EXPECT_FALSE(full.setSharedCell(1, 0, 0, name));
    EXPECT_FALSE(full.takeRows(&rows));
    // An index no table within the limits has is counted as any text.
    SheetGrid odd;
    ASSERT_TRUE(odd.countChars(SheetGrid::kMaxChars - 2));
    EXPECT_FALSE(odd.setSharedCell(0, 0, qsizetype(1) << 40, "abc"));
}

TEST(SheetGridTest, LimitsRefuseBeforeStoring) {
    // Rows are held up to their last cell: a cell in the last column of many rows.
    QList<Cell> farCells;
    for (qint64 row = 0; row <= SheetGrid::kMaxCells / SheetGrid::kMaxColumns; ++row)
        farCells.append({row, SheetGrid::kMaxColumns - 1, "x"});
    const struct {
        const char* what;
        QList<Cell> cells;
    } cases[] = {
        {"row past the last", {{SheetGrid::kMaxRows, 0, "x"}}},
        {"column past the last", {{0, SheetGrid::kMaxColumns, "x"}}},
        {"too many cells held", farCells},
        {"a negative position", {{0, -1, "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SheetGrid grid;
        bool ok = true;
        for (const Cell& cell : c.cells)
            ok = grid.setCell(cell.row, cell.column, cell.text);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(grid.overLimit());
        EXPECT_FALSE(grid.setCell(0, 0, "later"));
        TextRows rows;
        EXPECT_FALSE(grid.takeRows(&rows));
    }
    // Rows past those wanted are left out, not refused.
    SheetGrid preview(2);
    EXPECT_TRUE(preview.setCell(0, 0, "a"));
    EXPECT_TRUE(preview.setCell(5, 0, "b"));
    EXPECT_FALSE(preview.wantsRow(2));
    Rows rows;
    ASSERT_TRUE(preview.takeRows(&rows));
    EXPECT_EQ(rows, (Rows{{"a"}}));
}

// Four cells at the corners of the largest sheet hold four cells, not the rectangle they
// span: taken without empty rows they are two rows; padded whole they are refused then.
TEST(SheetGridTest, SparseSheetsAreBoundByWhatTheyHold) {
    const qint64 lastRow = SheetGrid::kMaxRows - 1, lastColumn = SheetGrid::kMaxColumns - 1;
    const auto corners = [&](SheetGrid& grid) {
        for (const Cell& c : QList<Cell>{{0, 0, "左上"},
                                         {0, lastColumn, "右上"},
                                         {lastRow, 0, "左下"},
                                         {lastRow, lastColumn, "右下"}})
            EXPECT_TRUE(grid.setCell(c.row, c.column, QString::fromUtf8(c.text)));
        EXPECT_FALSE(grid.overLimit());
    };
    SheetGrid grid;
    corners(grid);
    TextRows rows;
    ASSERT_TRUE(grid.takeRows(&rows, false));
    ASSERT_EQ(rows.size(), SheetGrid::kMaxRows);
    EXPECT_EQ(rows.columnCount(0), SheetGrid::kMaxColumns);
    EXPECT_EQ(rows.columnCount(1), 0);
    EXPECT_EQ(rows.cell(0, lastColumn), "右上");
    EXPECT_EQ(rows.cell(lastRow, 0), "左下");
    EXPECT_EQ(rows.cell(lastRow, lastColumn), "右下");

    SheetGrid padded;
    corners(padded);
    EXPECT_FALSE(padded.takeRows(&rows));
    EXPECT_TRUE(padded.overLimit());
}

} // namespace
