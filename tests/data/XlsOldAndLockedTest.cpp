#include "DataFixtures.h"

#include "data/SpreadsheetReader.h"

#include "TestHelpers.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

using data_fixtures::fixturePath;
using namespace data_fixtures::biff;
using testing_helpers::writeFile;

namespace {

using Rows = QList<QStringList>;

// Saved by LibreOffice from one workbook of 200 data rows, so the stream spans many
// 1024-byte cipher blocks; locked with the built-in password by LibreOffice (RC4) and by
// lock_xls.py (RC4 CryptoAPI, XOR obfuscation), each of which LibreOffice opens unasked.
TEST(XlsLockedTest, BuiltInPasswordOpensWithoutAsking) {
    for (const char* name : {"locked-rc4.xls", "locked-cryptoapi.xls", "locked-xor.xls"}) {
        SCOPED_TRACE(name);
        QString error;
        const auto names = SpreadsheetReader::sheetNames(fixturePath(name), &error);
        ASSERT_TRUE(names) << error.toStdString();
        EXPECT_EQ(*names, (QStringList{"名单", "第二页"}));
        const auto table = SpreadsheetReader::readTable(fixturePath(name), "名单", 1, &error);
        ASSERT_TRUE(table) << error.toStdString();
        EXPECT_EQ(table->columns, (QStringList{"姓名", "编号", "日期", "金额", "备注"}));
        ASSERT_EQ(table->rows.size(), 200);
        EXPECT_EQ(table->rows[0], (QStringList{"张三", "1", "2001-03-05", "95.5", "第一行"}));
        EXPECT_EQ(table->rows[1], (QStringList{"李四", "2", "1999年12月31日", "-0.25", "Ünïcödé"}));
        EXPECT_EQ(table->rows[199],
                  (QStringList{"学员200", "200", "2024-07-19", "300", "第200行"}));
        const auto second = SpreadsheetReader::readRows(fixturePath(name), "第二页", -1, &error);
        ASSERT_TRUE(second) << error.toStdString();
        EXPECT_EQ(*second, (Rows{{"", ""}, {"", "乙二"}}));
    }
}

TEST(XlsLockedTest, OwnPasswordIsRefusedSayingSo) {
    const QString message =
        QStringLiteral("该文件设有打开密码，无法读取：请在电子表格程序中去掉密码后另存，再导入。");
    QString error;
    EXPECT_FALSE(SpreadsheetReader::sheetNames(fixturePath("password.xls"), &error));
    EXPECT_EQ(error, message);
    EXPECT_FALSE(SpreadsheetReader::readTable(fixturePath("password.xls"), "", 1, &error));
    EXPECT_EQ(error, message);
}

QByteArray encoded(const char* codec, const QString& text) {
    QStringEncoder encoder(codec);
    return encoder(text);
}
QByteArray gbk(const QString& text) {
    return encoded("GB18030", text);
}
QByteArray byteString(const QByteArray& bytes, int lengthBytes) {
    return (lengthBytes == 1 ? QByteArray(1, char(bytes.size())) : le16(quint16(bytes.size()))) +
           bytes;
}

// An Excel 5.0/95 workbook (BIFF5): a "Book" stream whose strings are 8-bit in the code
// page the CODEPAGE record names, labels in the sheet instead of a shared string table.
QByteArray excel95Workbook(quint16 codePage, const std::function<QByteArray(QString)>& encode,
                           quint16 version = 0x0500) {
    const QByteArray bof = le16(version) + le16(0x0005) + le16(0) + le16(0);
    QByteArray globals = record(0x0809, bof);
    globals += record(0x0042, le16(codePage));
    globals += record(0x0031, le16(200) + le16(0) + le16(0x7FFF) + le16(400) + le16(0) + '\0' +
                                  '\0' + char(codePage == 936 ? 134 : 0) + '\0' +
                                  byteString(encode(QStringLiteral("宋体")), 1));
    globals += record(0x041E, le16(164) + byteString("yyyy-mm-dd", 1));
    globals += record(0x041E, le16(165) + byteString(encode(QStringLiteral("\"第\"0\"名\"")), 1));
    for (quint16 format : {0, 164, 165, 31})
        globals += record(0x00E0, le16(0) + le16(format) + QByteArray(12, '\0'));
    const qsizetype boundSheetAt = globals.size();
    globals += record(0x0085, le32(0) + le16(0) + byteString(encode(QStringLiteral("名单")), 1));
    globals += record(0x000A, {});
    qToLittleEndian(quint32(globals.size()), globals.data() + boundSheetAt + 4);

    QByteArray sheet = record(0x0809, le16(version) + le16(0x0010) + le16(0) + le16(0));
    sheet += record(0x0204, cell(0, 0, 0) + byteString(encode(QStringLiteral("姓名")), 2));
    sheet += record(0x0204, cell(0, 1, 0) + byteString(encode(QStringLiteral("生日")), 2));
    sheet += record(0x0204, cell(0, 2, 0) + byteString(encode(QStringLiteral("名次")), 2));
    sheet += record(0x0204, cell(0, 3, 0) + byteString(encode(QStringLiteral("公式")), 2));
    sheet += record(0x00D6, cell(1, 0, 0) + byteString(encode(QStringLiteral("张三丰")), 2) +
                                QByteArray("\x01\x00\x00\x00", 4)); // a formatting run
    sheet += record(0x0203, cell(1, 1, 1) + le64(36955));
    sheet += record(0x027E, cell(1, 2, 2) + le32(3 << 2 | 2));
    const QByteArray textResult = QByteArray::fromHex("000000000000ffff");
    sheet += record(0x0006, cell(1, 3, 0) + textResult + le16(0) + le32(0) + le16(0));
    sheet += record(0x0207, byteString(encode(QStringLiteral("结果")), 2));
    sheet += record(0x0203, cell(2, 1, 3) + le64(45356));
    sheet += record(0x000A, {});
    return globals + sheet;
}

TEST(XlsOldTest, Excel95WorkbooksInTheirCodePage) {
    QTemporaryDir dir;
    const QString path = dir.filePath("excel95.xls");
    ASSERT_TRUE(writeFile(path, compoundFile(excel95Workbook(936, gbk), {}, "Book")));
    QString error;
    const auto names = SpreadsheetReader::sheetNames(path, &error);
    ASSERT_TRUE(names) << error.toStdString();
    EXPECT_EQ(*names, QStringList{"名单"});
    const auto rows = SpreadsheetReader::readRows(path, "名单", -1, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    // Built-in format 31 is the zh-CN long date in a GBK workbook.
    EXPECT_EQ(*rows, (Rows{{"姓名", "生日", "名次", "公式"},
                           {"张三丰", "2001-03-05", "第3名", "结果"},
                           {"", "2024年3月5日", "", ""}}));

    // A Western code page: the same bytes are other characters.
    const auto latin = [](const QString& text) {
        return text == u"宋体" ? QByteArray("Arial")
                               : encoded("windows-1252", QStringLiteral("Ärger"));
    };
    ASSERT_TRUE(writeFile(path, compoundFile(excel95Workbook(1252, latin), {}, "Book")));
    const auto western = SpreadsheetReader::readRows(path, "", -1, &error);
    ASSERT_TRUE(western) << error.toStdString();
    EXPECT_EQ(western->at(0).at(0), "Ärger");
    EXPECT_EQ(western->at(2).at(1), "2024-03-05"); // format 31 outside a Chinese workbook

    // Mac Central European (10029): 0xC4 is ń there, Ä in Windows-1252.
    const auto mac = [](const QString& text) {
        return text == u"宋体" ? QByteArray("Geneva") : QByteArray("Gda\xC4sk");
    };
    ASSERT_TRUE(writeFile(path, compoundFile(excel95Workbook(10029, mac), {}, "Book")));
    const auto central = SpreadsheetReader::readRows(path, "", -1, &error);
    ASSERT_TRUE(central) << error.toStdString();
    EXPECT_EQ(central->at(0).at(0), "Gdańsk");
}

// Locks a workbook stream with the built-in password by XOR obfuscation, as Excel 95 does:
// a FILEPASS record after the first BOF, then every byte of later records rotated and
// XORed with the password's 16-byte array, indexed from the byte after the record. The
// array, key and verifier of VelvetSweatshop were computed by lock_xls.py.
QByteArray xorLocked(QByteArray stream) {
    const QByteArray array = QByteArray::fromHex("876b9ae21ee305621e699660986e9404");
    const QByteArray filePass = record(0x002F, le16(0xB359) + le16(0x9A0A));
    const qsizetype at = 4 + qFromLittleEndian<quint16>(stream.constData() + 2);
    stream.insert(at, filePass);
    for (qsizetype pos = 0; pos + 4 <= stream.size();) {
        const quint16 type = qFromLittleEndian<quint16>(stream.constData() + pos);
        const qsizetype length = qFromLittleEndian<quint16>(stream.constData() + pos + 2);
        const qsizetype data = pos + 4, end = data + length;
        qsizetype plain = 0; // the BOUNDSHEET's sheet offset stays plain
        if (type == 0x0085) {
            const quint32 offset = qFromLittleEndian<quint32>(stream.constData() + data);
            qToLittleEndian(quint32(offset + filePass.size()), stream.data() + data);
            plain = 4;
        }
        if (pos > at && type != 0x0809) {
            for (qsizetype k = plain; k < length; ++k) {
                const quint8 v = quint8(stream.at(data + k));
                stream[data + k] =
                    char(quint8((v << 5) | (v >> 3)) ^ quint8(array.at((end + k) % 16)));
            }
        }
        pos = end;
    }
    return stream;
}

// An Excel 95 workbook locked with the built-in password opens unasked, sheet names and
// all: the names sit after the BOUNDSHEET's plain offset.
TEST(XlsLockedTest, Excel95XorObfuscationOpensWithoutAsking) {
    QTemporaryDir dir;
    const QString path = dir.filePath("locked95.xls");
    ASSERT_TRUE(writeFile(path, compoundFile(xorLocked(excel95Workbook(936, gbk)), {}, "Book")));
    QString error;
    const auto names = SpreadsheetReader::sheetNames(path, &error);
    ASSERT_TRUE(names) << error.toStdString();
    EXPECT_EQ(*names, QStringList{"名单"});
    const auto rows = SpreadsheetReader::readRows(path, "名单", -1, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    EXPECT_EQ(rows->value(1), (QStringList{"张三丰", "2001-03-05", "第3名", "结果"}));
}

// Writers of Excel 95 files put minor versions of BIFF5 in the BOF, which Excel reads.
TEST(XlsOldTest, Excel95MinorVersionsAreRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("biff5.xls");
    for (quint16 version : {0x0500, 0x0580}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(writeFile(path, compoundFile(excel95Workbook(936, gbk, version), {}, "Book")));
        QString error;
        const auto rows = SpreadsheetReader::readRows(path, "名单", -1, &error);
        ASSERT_TRUE(rows) << error.toStdString();
        EXPECT_EQ(rows->value(1), (QStringList{"张三丰", "2001-03-05", "第3名", "结果"}));
    }
}

// Excel 2.x-4.0 files are one record stream without a compound file around it.
TEST(XlsOldTest, Excel4AndEarlierAreRefusedByName) {
    const QString message =
        QStringLiteral("无法读取该文件：Excel 4.0 及更早版本的文件，请另存为 .xlsx 后再导入。");
    QTemporaryDir dir;
    for (quint16 bof : {0x0009, 0x0209, 0x0409}) {
        SCOPED_TRACE(bof);
        const QString path = dir.filePath("old.xls");
        ASSERT_TRUE(writeFile(path, record(bof, le16(0x0000) + le16(0x0010)) +
                                        record(0x0004, cell(0, 0, 0) + "\x01"
                                                                       "a") +
                                        record(0x000A, {})));
        QString error;
        EXPECT_FALSE(SpreadsheetReader::sheetNames(path, &error));
        EXPECT_EQ(error, message);
        EXPECT_FALSE(SpreadsheetReader::readTable(path, "", 1, &error));
        EXPECT_EQ(error, message);
    }
}

// 200,000 style records sharing one 8,000-character format: the format is parsed once and
// shared, not copied into every record.
TEST(XlsBoundsTest, ManyStylesShareOneFormat) {
    const QByteArray code = "0.00" + QByteArray(7996, ' ');
    QByteArray globals = record(0x0809, le16(0x0600) + le16(0x0005) + QByteArray(12, '\0'));
    globals += record(0x041E, le16(164) + le16(quint16(code.size())) + '\0' + code);
    constexpr int kStyles = 200000;
    const QByteArray xf = record(0x00E0, le16(0) + le16(164) + QByteArray(16, '\0'));
    for (int i = 0; i < kStyles; ++i)
        globals += xf;
    const qsizetype boundSheetAt = globals.size();
    globals += record(0x0085, le32(0) + le16(0) + QByteArray("\x01\x00", 2) + "s");
    globals += record(0x000A, {});
    qToLittleEndian(quint32(globals.size()), globals.data() + boundSheetAt + 4);
    QByteArray sheet = record(0x0809, le16(0x0600) + le16(0x0010) + QByteArray(12, '\0'));
    sheet += record(0x0203, cell(0, 0, 65000) + le64(2.5)); // a style index is 16 bits
    sheet += record(0x000A, {});
    const QByteArray file = globals + sheet;
    QTemporaryDir dir;
    const QString path = dir.filePath("styles.xls");
    ASSERT_TRUE(writeFile(path, compoundFile(file)));
    QString error;
    const auto rows = SpreadsheetReader::readRows(path, "", -1, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    EXPECT_EQ(rows->value(0).value(0).trimmed(), "2.50");
}

} // namespace
