#include "data/TextRows.h"

#include <gtest/gtest.h>

namespace {

using Rows = QList<QStringList>;

TEST(TextRowsTest, RowsComeBackAsTheyWentIn) {
    // Empty rows and cells, a value repeated down its column and along its row, and one
    // column's value equal to another's.
    const Rows lists = {{"张三", "1", "一班"}, {},   {"", "x", ""}, {"张三", "张三", "1"},
                        {"张三", "2", "一班"}, {"x"}};
    const TextRows rows(lists);
    ASSERT_EQ(rows.size(), lists.size());
    EXPECT_FALSE(rows.isEmpty());
    Rows seen;
    for (const QStringList& cells : rows)
        seen << cells;
    EXPECT_EQ(seen, lists);
    EXPECT_EQ(rows.toList(), lists);
    for (qsizetype r = 0; r < lists.size(); ++r) {
        EXPECT_EQ(rows[r], lists[r]) << r;
        ASSERT_EQ(rows.columnCount(r), lists[r].size()) << r;
        for (qsizetype c = 0; c < lists[r].size(); ++c)
            EXPECT_EQ(rows.cell(r, c), lists[r][c]) << r << "," << c;
    }
    // Outside the rows or past a row's cells: empty, as a missing cell always read.
    const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {0, 3}, {1, 0}, {6, 0}};
    for (const auto& [r, c] : outside) {
        EXPECT_TRUE(rows.cell(r, c).isNull()) << r << "," << c;
        EXPECT_TRUE(rows.cellView(r, c).isEmpty()) << r << "," << c;
    }
    EXPECT_TRUE(TextRows().isEmpty());
    EXPECT_EQ(TextRows().toList(), Rows());
}

TEST(TextRowsTest, EqualityComparesTheText) {
    const TextRows rows = {{"a", ""}, {"b"}};
    EXPECT_EQ(rows, (Rows{{"a", ""}, {"b"}}));
    EXPECT_EQ(rows, (TextRows{{"a", ""}, {"b"}}));
    EXPECT_EQ(rows, TextRows(rows));
    const Rows others[] = {{{"a"}, {"b"}},         {{"a", ""}, {"c"}},     {{"a", ""}},
                           {{"a", ""}, {"b"}, {}}, {{"a", "", ""}, {"b"}}, {{"a", ""}, {"b", ""}}};
    for (const Rows& other : others) {
        EXPECT_NE(rows, other) << other.size();
        EXPECT_NE(rows, TextRows(other)) << other.size();
        EXPECT_NE(other, rows) << other.size();
    }
    EXPECT_NE(TextRows{{}}, TextRows());
}

TEST(TextRowsTest, CopiesStayApartWhenChanged) {
    TextRows rows = {{"李雷", "90"}};
    TextRows copy = rows;
    copy << QStringList{"李雷", "85"};
    copy.keepRows({1}, 2);
    EXPECT_EQ(rows, (Rows{{"李雷", "90"}}));
    EXPECT_EQ(copy, (Rows{{"李雷", "85"}}));
    rows.clear();
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(copy.cell(0, 0), "李雷");
}

TEST(TextRowsTest, KeepRowsCutsAndPads) {
    const Rows lists = {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}, {"j"}};
    const struct {
        QList<qsizetype> keep;
        qsizetype width;
        Rows expected;
    } cases[] = {
        {{0, 2}, 2, {{"a", "b"}, {"g", "h"}}},           // in place
        {{1, 2}, 3, {{"d", "e", "f"}, {"g", "h", "i"}}}, // in place, whole rows
        {{0, 3}, 3, {{"a", "b", "c"}, {"j", "", ""}}},   // a short row is padded
        {{2}, 4, {{"g", "h", "i", ""}}},
        {{}, 2, {}},
    };
    for (const auto& c : cases) {
        TextRows rows(lists);
        rows.keepRows(c.keep, c.width);
        EXPECT_EQ(rows, c.expected) << c.keep.size() << " rows, width " << c.width;
    }
}

} // namespace
