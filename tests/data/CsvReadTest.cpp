#include "DataFixtures.h"

#include "data/CsvReader.h"
#include "data/ReadMessages.h"
#include "data/SheetGrid.h"
#include "data/SpreadsheetReader.h"
#include "data/TextRows.h"

#include "TestHelpers.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testing_helpers::writeFile;

namespace {

using Rows = QList<QStringList>;

std::optional<Rows> readBytes(const QByteArray& bytes, const QString& name = "data.csv") {
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    EXPECT_TRUE(writeFile(path, bytes));
    QString error;
    auto rows = SpreadsheetReader::readRows(path, QString(), -1, &error);
    EXPECT_TRUE(rows) << error.toStdString();
    return rows;
}

QByteArray utf16(const QString& text, QStringEncoder::Encoding encoding, const char* bom) {
    QStringEncoder encoder(encoding);
    return QByteArray(bom) + QByteArray(encoder(text));
}

TEST(CsvReadTest, Encodings) {
    const QString text = QStringLiteral("姓名,电话\r\n张三𠀀,13800138000\r\n");
    const Rows expected = {{"姓名", "电话"}, {"张三𠀀", "13800138000"}};
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16 LE", utf16(text, QStringEncoder::Utf16LE, "\xFF\xFE")},
        {"UTF-16 BE", utf16(text, QStringEncoder::Utf16BE, "\xFE\xFF")},
        // Without a byte order mark, told by where the NUL bytes fall.
        {"UTF-16 LE without BOM", utf16(text, QStringEncoder::Utf16LE, "")},
        {"UTF-16 BE without BOM", utf16(text, QStringEncoder::Utf16BE, "")},
        // UTF-32's LE mark starts as UTF-16's does.
        {"UTF-32 LE",
         QByteArray("\xFF\xFE\0\0", 4) + QStringEncoder(QStringEncoder::Utf32LE)(text)},
        {"UTF-32 BE",
         QByteArray("\0\0\xFE\xFF", 4) + QStringEncoder(QStringEncoder::Utf32BE)(text)},
        {"UTF-32 LE without BOM", QStringEncoder(QStringEncoder::Utf32LE)(text)},
        {"UTF-32 BE without BOM", QStringEncoder(QStringEncoder::Utf32BE)(text)},
        // Written out by hand so the test does not depend on the decoder it checks;
        // the last ideograph is one of GB18030's four-byte sequences.
        {"GB18030", QByteArray::fromHex("d0d5c3fb2cb5e7bbb00d0a"
                                        "d5c5c8fd953282362c31333830303133383030300d0a")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readBytes(c.bytes), expected) << c.name;
}

// Bytes that are not UTF-8: Chinese in GB18030, or Western text in Windows-1252, told by
// which reads as text; a byte cut off at the end still shows. The bytes are written out by
// hand so the test does not depend on the decoders it checks.
TEST(CsvReadTest, LegacyEncodingIsTheOneThatReadsAsText) {
    const struct {
        const char* bytes;
        const char16_t* text;
        const char* encoding;
    } cases[] = {
        {"premi\xe8re,caf\xe9", u"première,café", "Windows-1252"},
        {"Gr\xf6\xdf"
         "e;Z\xfcrich",
         u"Größe;Zürich", "Windows-1252"},
        {"informa\xe7\xe3o,S\xe3o Paulo", u"informação,São Paulo", "Windows-1252"},
        {"\x93quoted\x94 \x96 done\x85", u"“quoted” – done…", "Windows-1252"},
        {"caf\xe9", u"café", "Windows-1252"},
        {"\xd5\xc5\xc8\xfd,\xb1\xb1\xbe\xa9\xca\xd0", u"张三,北京市", "GB18030"},
        {"T\xd0\xf4\xc9\xc0,3\xba\xc5\xc2\xa5", u"T恤衫,3号楼", "GB18030"},
        {"B\xb6\xb0,A\xd0\xcd", u"B栋,A型", "GB18030"},
        {"\xd5\xc5\xc8\xfd\xd5", u"张三\uFFFD", "GB18030"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        SheetGrid grid(-1);
        QString error, chosen;
        ASSERT_TRUE(csv::readBytes(QByteArray(c.bytes), grid, &error, {}, &chosen))
            << error.toStdString();
        EXPECT_EQ(chosen, QString::fromLatin1(c.encoding));
        TextRows rows;
        ASSERT_TRUE(grid.takeRows(&rows, true));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.at(0).join(csv::detectSeparator(QStringView(c.text))),
                  QString::fromUtf16(c.text));
    }
}

// An encoding the caller names is used as it is, and the table says which one it was.
TEST(CsvReadTest, NamedEncoding) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big5.csv");
    ASSERT_TRUE(writeFile(path, QByteArray("\xa9\x6d\xa6\x57\r\n\xb1\x69\xa4\x54\r\n")));
    QString error;
    auto table = SpreadsheetReader::readTable(path, {}, 1, &error, "Big5");
    ASSERT_TRUE(table) << error.toStdString();
    EXPECT_EQ(table->columns, QStringList{"姓名"});
    EXPECT_EQ(table->rows.at(0), QStringList{"張三"});
    EXPECT_EQ(table->textEncoding, "Big5");
    table = SpreadsheetReader::readTable(path, {}, 1, &error);
    ASSERT_TRUE(table) << error.toStdString();
    EXPECT_EQ(table->textEncoding, "GB18030"); // a guess, not Big5
    EXPECT_FALSE(SpreadsheetReader::readTable(path, {}, 1, &error, "no-such-code"));
    EXPECT_EQ(error, readmsg::unknownEncoding("no-such-code"));
    ASSERT_TRUE(writeFile(path, QByteArray("名,号\r\n")));
    table = SpreadsheetReader::readTable(path, {}, 1, &error);
    ASSERT_TRUE(table) << error.toStdString();
    EXPECT_EQ(table->textEncoding, "UTF-8");
}

TEST(CsvReadTest, SeparatorIsDetectedFromTheFirstLineOutsideQuotes) {
    const struct {
        const char* text;
        Rows expected;
    } cases[] = {
        {"a,b,c;d\n1,2,3;4\n", {{"a", "b", "c;d"}, {"1", "2", "3;4"}}},
        {"a;b,c;d\n1;2,3;4\n", {{"a", "b,c", "d"}, {"1", "2,3", "4"}}},
        {"a\tb,c\n1\t2,3\n", {{"a", "b,c"}, {"1", "2,3"}}}, // a tie
        {"a;b,c\n1;2,5\n", {{"a", "b,c"}, {"1", "2,5"}}},
        // Separators inside the quoted heading do not count.
        {"\"x,y,z\";b\n1;2\n", {{"x,y,z", "b"}, {"1", "2"}}},
        {"只有一列\n值\n", {{"只有一列"}, {"值"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readBytes(c.text), c.expected) << c.text;
}

TEST(CsvReadTest, QuotesAndLineBreaks) {
    const QByteArray text = "\"名称\",\"说明\"\r\n"
                            "\"他说\"\"好\"\"\",\"第一行\r\n第二行\"\r\n"
                            "\r\n"
                            "a\"b,,\"\"\n"
                            "last,\"no newline\"";
    const Rows expected = {
        {"名称", "说明"}, {"他说\"好\"", "第一行\n第二行"}, {"", ""},
        {"a\"b", ""},     {"last", "no newline"},
    };
    EXPECT_EQ(readBytes(text), expected);
}

// A quote that never closes would take the rest of the file into one cell.
TEST(CsvReadTest, UnmatchedQuoteIsRefused) {
    const char* texts[] = {
        "姓名,电话\n\"张三,110\n李四,120\n",
        "a,\"b\"\"\n",
        "\"",
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("open.csv");
    for (const char* text : texts) {
        ASSERT_TRUE(writeFile(path, text));
        QString error;
        EXPECT_FALSE(SpreadsheetReader::readRows(path, QString(), -1, &error)) << text;
        EXPECT_EQ(error, readmsg::damaged()) << text;
    }
}

TEST(CsvReadTest, TrailingEmptyRowsAndColumnsAreDropped) {
    EXPECT_EQ(readBytes("a,b,,\n1,,,\n,,,\n\n\n"), (Rows{{"a", "b"}, {"1", ""}}));
}

TEST(CsvReadTest, TextFilesAndSheetName) {
    QTemporaryDir dir;
    const QString path = dir.filePath("通讯录.txt");
    ASSERT_TRUE(writeFile(path, "姓名\t电话\n张三\t110\n李四\t120\n"));
    QString error;
    EXPECT_EQ(SpreadsheetReader::sheetNames(path, &error), QStringList{"通讯录"});
    const auto table = SpreadsheetReader::readTable(path, QString(), 2, &error);
    ASSERT_TRUE(table) << error.toStdString();
    EXPECT_EQ(table->sheet, "");
    EXPECT_EQ(table->columns, (QStringList{"张三", "110"}));
    EXPECT_EQ(table->rows, (Rows{{"李四", "120"}}));
}

} // namespace

// Header row 0: every row is data, the columns are named by position, and each data row keeps
// the number the sheet gives it, whichever row held the headings.
TEST(ReadTable, WithoutAHeaderRowEveryRowIsDataAndRowsKeepTheirSheetNumbers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("names.csv");
    ASSERT_TRUE(writeFile(path, "title\n王小明,90,\n李雷,85,x\n"));
    const struct {
        int headerRow;
        QStringList columns;
        int rows;
        QList<int> sheetRows;
    } cases[] = {
        {0, {"第1列", "第2列", "第3列"}, 3, {1, 2, 3}},
        {1, {"title", "", ""}, 2, {2, 3}},
        {2, {"王小明", "90", ""}, 1, {3}},
    };
    for (const auto& c : cases) {
        QString error;
        const auto table = SpreadsheetReader::readTable(path, QString(), c.headerRow, &error);
        ASSERT_TRUE(table) << error.toStdString();
        EXPECT_EQ(table->headerRow, c.headerRow);
        EXPECT_EQ(table->columns, c.columns) << c.headerRow;
        EXPECT_EQ(table->rows.size(), c.rows) << c.headerRow;
        EXPECT_EQ(table->sheetRows, c.sheetRows) << c.headerRow;
        EXPECT_EQ(table->sheetRowOf(0), c.sheetRows[0]);
    }
    // A skipped empty row still counts in the numbers of the rows below it.
    ASSERT_TRUE(writeFile(path, "name\nALPHA\n,\nBRAVO\n"));
    QString error;
    const auto gap = SpreadsheetReader::readTable(path, QString(), 1, &error);
    ASSERT_TRUE(gap) << error.toStdString();
    EXPECT_EQ(gap->rows.size(), 2);
    EXPECT_EQ(gap->sheetRows, (QList<int>{2, 4}));
}
