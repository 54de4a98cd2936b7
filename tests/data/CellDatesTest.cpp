#include "DataFixtures.h"

#include "data/CellDates.h"
#include "data/SpreadsheetReader.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Workbook cells keep the date they hold beside the text they show, by the position of the
// data row they end up in; text cells and CSV keep none.
namespace {

QDateTime wallClock(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}

// The date of each data row's cell in `column`, as "yyyy-MM-dd HH:mm" or "-" for none.
QStringList datesOf(const DataTable& table, qsizetype column) {
    QStringList out;
    for (qsizetype row = 0; row < table.rows.size(); ++row) {
        const auto date = table.dateAt(row, column);
        out << (date ? date->toString("yyyy-MM-dd HH:mm") : QStringLiteral("-"));
    }
    return out;
}

class DateCellsTest : public testing::Test {
protected:
    DataTable read(const QList<data_fixtures::Entry>& entries, const char* name) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(data_fixtures::writeZip(path, entries));
        QString error;
        const auto table = SpreadsheetReader::readTable(path, {}, 1, &error);
        EXPECT_TRUE(table) << error.toStdString();
        return table.value_or(DataTable());
    }
    QTemporaryDir dir;
};

TEST_F(DateCellsTest, workbooksKeepTheDateOfCellsWhoseTextHidesIt) {
    const QStringList shown{"30-Dec-26", "星期二", "2月3日", "2025/6/7"};
    const QStringList dates{"2026-12-30 00:00", "2027-01-05 00:00", "2026-02-03 00:00", "-"};
    for (const auto& [entries, name] :
         {std::pair{data_fixtures::dateCellsXlsx(false), "dates.xlsx"},
          std::pair{data_fixtures::dateCellsXlsx(true), "dates1904.xlsx"},
          std::pair{data_fixtures::dateCellsOds(), "dates.ods"}}) {
        const DataTable table = read(entries, name);
        ASSERT_EQ(table.rows.size(), 4) << name;
        QStringList texts;
        for (qsizetype row = 0; row < table.rows.size(); ++row)
            texts << table.rows.cell(row, 1);
        EXPECT_EQ(texts, shown) << name;
        EXPECT_EQ(datesOf(table, 1), dates) << name;
        EXPECT_EQ(datesOf(table, 0), QStringList(4, "-")) << name;
        EXPECT_EQ(table.dates.size(), 3) << name;
    }
}

// Only numbers under a calendar date format hold a date: not times of day, durations,
// plain numbers or text; ISO date cells do. Positions follow the data rows once the header
// and empty rows are left out.
TEST_F(DateCellsTest, onlyCalendarDatesCountAndFollowTheirDataRows) {
    const QByteArray styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts><numFmt numFmtId=\"170\" formatCode=\"yyyy/m/d h:mm\"/>"
        "<numFmt numFmtId=\"171\" formatCode=\"[h]:mm\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/><xf numFmtId=\"20\"/>"
        "<xf numFmtId=\"171\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    const QByteArray cells =
        "<row r=\"1\"><c r=\"A1\" s=\"4\"><v>1</v></c></row>" // above the header: not data
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>甲</t></is></c>"
        "<c r=\"B2\" t=\"inlineStr\"><is><t>乙</t></is></c></row>"
        "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>46386.75</v></c><c r=\"B3\" s=\"2\"><v>0.5</v></c>"
        "</row>"
        "<row r=\"5\"><c r=\"A5\" s=\"3\"><v>1.5</v></c><c r=\"B5\" t=\"d\">"
        "<v>2026-12-30T08:30:00</v></c></row>"
        // 1900's day 0 and 29 February 1900 are no calendar days; 1 March 1900 is.
        "<row r=\"6\"><c r=\"A6\" s=\"4\"><v>60</v></c><c r=\"B6\" s=\"4\"><v>61</v></c></row>"
        "<row r=\"7\"><c r=\"A7\"><v>46386</v></c><c r=\"B7\" s=\"4\"><v>46387</v></c>"
        "<c r=\"C7\" s=\"4\"><v>46388</v></c></row>";
    QString error;
    const QString path = dir.filePath("kinds.xlsx");
    ASSERT_TRUE(
        data_fixtures::writeZip(path, data_fixtures::xlsxEntries({{"表", cells}}, {}, styles)));
    const auto table = SpreadsheetReader::readTable(path, {}, 2, &error);
    ASSERT_TRUE(table) << error.toStdString();
    ASSERT_EQ(table->rows.size(), 4);
    EXPECT_EQ(table->skippedRows, 1);
    EXPECT_EQ(datesOf(*table, 0), QStringList({"2026-12-30 18:00", "-", "-", "-"}));
    EXPECT_EQ(datesOf(*table, 1),
              QStringList({"-", "2026-12-30 08:30", "1900-03-01 00:00", "2026-12-31 00:00"}));
    EXPECT_EQ(datesOf(*table, 2), QStringList({"-", "-", "-", "2027-01-01 00:00"}));
    EXPECT_EQ(table->rows.cell(3, 0), "46386");

    // A header row past the dates' rows leaves them out.
    const auto lower = SpreadsheetReader::readTable(path, {}, 6, &error);
    ASSERT_TRUE(lower);
    EXPECT_EQ(datesOf(*lower, 1), QStringList({"2026-12-31 00:00"}));
}

TEST_F(DateCellsTest, savedWorkbooksKeepTheirDatesAndCsvHasNone) {
    for (const char* name : {"people.xls", "people.ods"}) {
        QString error;
        const auto table =
            SpreadsheetReader::readTable(data_fixtures::fixturePath(name), "学员名单", 1, &error);
        ASSERT_TRUE(table) << error.toStdString();
        const qsizetype born = table->columns.indexOf("出生日期");
        ASSERT_GE(born, 0);
        EXPECT_EQ(datesOf(*table, born),
                  QStringList({"2001-03-05 00:00", "1999-12-31 00:00", "2024-01-02 08:30"}))
            << name;
        EXPECT_EQ(table->dates.size(), 3) << name;
    }
    const QString csv = dir.filePath("dates.csv");
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("日期\n2026-12-30\n");
    file.close();
    const auto table = SpreadsheetReader::readTable(csv, {}, 1, nullptr);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows.cell(0, 0), "2026-12-30");
    EXPECT_TRUE(table->dates.isEmpty());
}

TEST(CellDatesTable, positionsGivenOutOfOrderOrTwiceKeepTheirLastValue) {
    CellDates dates;
    dates.add(5, 1, wallClock(2026, 1, 5));
    dates.add(2, 3, wallClock(2026, 1, 2));
    dates.add(5, 1, wallClock(2026, 2, 5)); // replaces the first
    dates.add(2, 0, wallClock(2026, 1, 1));
    dates.add(2, 3, wallClock(2026, 3, 2)); // again, out of order
    dates.add(9, 0, wallClock(2026, 1, 9));
    dates.sort();
    EXPECT_EQ(dates.size(), 4);
    EXPECT_EQ(dates.at(5, 1), wallClock(2026, 2, 5));
    EXPECT_EQ(dates.at(2, 3), wallClock(2026, 3, 2));
    EXPECT_EQ(dates.at(2, 0), wallClock(2026, 1, 1));
    EXPECT_FALSE(dates.at(2, 1));
    EXPECT_FALSE(dates.at(-1, 0));

    // Rows 2 and 9 stay (as rows 0 and 1), three columns wide.
    dates.keepRows({2, 9}, 3);
    EXPECT_EQ(dates.size(), 2);
    EXPECT_EQ(dates.at(0, 0), wallClock(2026, 1, 1));
    EXPECT_EQ(dates.at(1, 0), wallClock(2026, 1, 9));
    EXPECT_FALSE(dates.at(0, 3));
}

} // namespace
