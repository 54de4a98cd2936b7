#include "DataFixtures.h"

#include "data/SpreadsheetReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <bit>
#include <gtest/gtest.h>

using data_fixtures::fixturePath;
using namespace data_fixtures::biff;

namespace {

using Rows = QList<QStringList>;

const QString kDamaged = QStringLiteral("无法读取该文件：文件已损坏或不完整。");

// A BIFF8 workbook written record by record: a shared string whose characters go on in a
// CONTINUE record as 16-bit characters, formulas with every kind of cached result, RK
// values, a 1904 date and a format of quoted text only. Formulas are records of
// `formulaType`: 0x0006, or the older 0x0406 that some writers still use.
QByteArray handMadeWorkbook(bool encrypted = false, quint16 formulaType = 0x0006) {
    const QByteArray bof = le16(0x0600) + le16(0x0005) + QByteArray(12, '\0');
    QByteArray globals = record(0x0809, bof);
    if (encrypted)
        globals += record(0x002F, le16(0) + le16(0x1234) + le16(0x5678));
    globals += record(0x0022, le16(1));
    globals += record(0x041E, le16(164) + le16(10) + '\0' + "yyyy-mm-dd");
    globals += record(0x041E, le16(165) + le16(5) + '\0' + "\"Y\";;");
    for (quint16 format : {0, 164, 165})
        globals += record(0x00E0, le16(0) + le16(format) + QByteArray(16, '\0'));
    const QByteArray sheetName = QByteArray("\x02\x01", 2) + utf16("名单");
    const qsizetype boundSheetAt = globals.size();
    globals += record(0x0085, le32(0) + le16(0) + sheetName);
    globals += record(0x00FC, le32(3) + le32(2) + le16(5) + '\0' + "abc");
    globals += record(0x003C, '\x01' + utf16("中文") + le16(2) + '\0' + "ok");
    globals += record(0x000A, {});
    qToLittleEndian(quint32(globals.size()), globals.data() + boundSheetAt + 4);

    QByteArray sheet = record(0x0809, le16(0x0600) + le16(0x0010) + QByteArray(12, '\0'));
    sheet += record(0x00FD, cell(0, 0, 0) + le32(0));
    sheet += record(0x00FD, cell(0, 1, 0) + le32(1));
    sheet += record(0x0204, cell(0, 2, 0) + le16(3) + '\x01' + utf16("李四五"));
    // MULRK: 7 as an integer, 1.25 as 125/100, a 1904 serial as a date.
    sheet += record(0x00BD, le16(1) + le16(0) + le16(0) + le32(7 << 2 | 2) + le16(0) +
                                le32(125 << 2 | 3) + le16(1) + le32(44000 << 2 | 2) + le16(2));
    const QByteArray special = QByteArray::fromHex("ffff");
    auto formula = [&](quint16 column, const QByteArray& result, quint16 xf = 0) {
        return record(formulaType, cell(2, column, xf) + result + le16(0) + le32(0) + le16(0));
    };
    sheet += formula(0, QByteArray::fromHex("000000000000") + special);
    sheet += record(0x04BC, QByteArray(8, '\0')); // a shared formula before the text
    sheet += record(0x0207, le16(2) + '\0' + "hi");
    sheet += formula(1, QByteArray::fromHex("010001000000") + special);
    sheet += formula(2, QByteArray::fromHex("020017000000") + special);
    sheet += formula(3, QByteArray::fromHex("030000000000") + special);
    sheet += formula(4, le64(3), 2);
    sheet += formula(5, le64(0), 2);
    sheet += record(0x0205, cell(3, 0, 0) + QByteArray::fromHex("0000"));
    sheet += record(0x0205, cell(3, 1, 0) + QByteArray::fromHex("1d01"));
    sheet += record(0x0203, cell(3, 2, 0) + le64(-0.5));
    sheet += record(0x027E, cell(3, 3, 0) + le32(0x3FF00000)); // 1.0 as a truncated double
    sheet += record(0x0201, cell(3, 4, 0));
    sheet += record(0x000A, {});
    return globals + sheet;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// LibreOffice's own file: formulas store their results and these are what the user sees.
TEST(XlsFormulaTest, FormulaResultsAsShown) {
    QString error;
    const QString path = fixturePath("formulas.xls");
    const auto names = SpreadsheetReader::sheetNames(path, &error);
    ASSERT_TRUE(names) << error.toStdString();
    EXPECT_EQ(*names, (QStringList{"公式", "长文本"}));
    const auto rows = SpreadsheetReader::readRows(path, "", -1, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    const Rows expected = {
        {"姓", "名", "全名", "和", "布尔", "比较", "错误", "空串", "日期", "比例"},
        {"张", "三", "张三", "3", "TRUE", "TRUE", "#DIV/0!", "", "2024-03-05", "12.5%"},
        {"李", "四", "李四", "5", "FALSE", "FALSE", "#N/A", "", "1999-12-31", "12.5%"},
    };
    EXPECT_EQ(*rows, expected);
    // 9,000 bytes of text: the shared string table goes on in CONTINUE records.
    const auto longRows = SpreadsheetReader::readRows(path, "长文本", -1, &error);
    ASSERT_TRUE(longRows) << error.toStdString();
    EXPECT_EQ(*longRows, (Rows{{QString(4500, u'长') + "end", "后"}}));
}

TEST(XlsFormulaTest, HandMadeRecords) {
    QTemporaryDir dir;
    const QString path = dir.filePath("hand.xls");
    const Rows expected = {
        {"abc中文", "ok", "李四五", "", ""},
        {"7", "1.25", "2024-06-19", "", ""},
        {"hi", "TRUE", "#REF!", "", "Y"},
        {"FALSE", "#NAME?", "-0.5", "1", ""},
    };
    QString error;
    for (quint16 formulaType : {0x0006, 0x0406}) {
        SCOPED_TRACE(formulaType);
        ASSERT_TRUE(writeFile(path, compoundFile(handMadeWorkbook(false, formulaType))));
        const auto rows = SpreadsheetReader::readRows(path, "名单", -1, &error);
        ASSERT_TRUE(rows) << error.toStdString();
        EXPECT_EQ(*rows, expected);
    }

    // The file's last sector 11 bytes short, past the end of the records: read as it is.
    ASSERT_TRUE(writeFile(path, compoundFile(handMadeWorkbook()).chopped(11)));
    const auto shortRows = SpreadsheetReader::readRows(path, "名单", -1, &error);
    ASSERT_TRUE(shortRows) << error.toStdString();
    EXPECT_EQ(*shortRows, expected);
}

// Some programs export tab-separated text under the .xls name; it is read as text.
TEST(XlsFormulaTest, TabSeparatedTextNamedXls) {
    QTemporaryDir dir;
    const QString path = dir.filePath("export.xls");
    ASSERT_TRUE(writeFile(path, "姓名\t编号\r\n张三\t1\r\n"));
    QString error;
    const auto rows = SpreadsheetReader::readRows(path, "", -1, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    EXPECT_EQ(*rows, (Rows{{"姓名", "编号"}, {"张三", "1"}}));
}

// Each of these once hung or read out of bounds in some reader; all end in a message.
TEST(XlsFormulaTest, DamagedFilesAreRefused) {
    QFile fixture(fixturePath("formulas.xls"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray saved = fixture.readAll();
    const QByteArray workbook = handMadeWorkbook();
    // The same records ending with the stream's last sector: a filler record before the EOF.
    const QByteArray filled = workbook.chopped(4) +
                              record(0x0000, QByteArray(4096 - workbook.size() - 4, '\0')) +
                              record(0x000A, {});
    const struct {
        const char* what;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"a truncated file", saved.left(saved.size() / 2), kDamaged},
        {"a header only", saved.left(512), kDamaged},
        {"a stream chain looping back", compoundFile(workbook, {{5, 2}}), kDamaged},
        {"a stream chain pointing past the FAT", compoundFile(workbook, {{3, 4000}}), kDamaged},
        {"a directory chain looping on itself", compoundFile(workbook, {{1, 1}}), kDamaged},
        {"a sheet without its end", compoundFile(workbook.chopped(4)), kDamaged},
        {"a last sector cut into the records", compoundFile(filled).chopped(11), kDamaged},
        {"a password", compoundFile(handMadeWorkbook(true)),
         QStringLiteral(
             "该文件设有打开密码，无法读取：请在电子表格程序中去掉密码后另存，再导入。")},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("bad.xls");
        ASSERT_TRUE(writeFile(path, c.bytes));
        QString error;
        EXPECT_FALSE(SpreadsheetReader::readRows(path, "", -1, &error));
        EXPECT_EQ(error, c.message);
    }
}

} // namespace
