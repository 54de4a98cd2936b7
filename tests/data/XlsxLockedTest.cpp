/*
 * Encrypts a small workbook under a password and checks what SpreadsheetReader makes of the
 * result. workbookZip produces the plain package, standardEncryption or agileEncryption turns its
 * bytes into an EncryptionInfo and EncryptedPackage pair, and the test wraps that pair in a
 * compound file for the reader to open. Both schemes rest on the same helpers, hashOf for the
 * repeated password hashing and encrypt for the cipher blocks. Salts, keys and verifiers come from
 * bytesFrom instead of a random source, so a given package and password encrypt to the same bytes
 * in each run.
 */
#include "DataFixtures.h"

#include "data/SpreadsheetReader.h"

#include "TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace data_fixtures;
using testing_helpers::writeFile;

namespace {

// Workbooks encrypted here as Excel encrypts them, with libcrypto and the documented
// Standard (AES-128-ECB, SHA-1) and Agile (AES-256-CBC, SHA-512) schemes, written apart
// from the reader so that a slip on either side shows.
QByteArray utf16le(const char* text) {
    return biff::utf16(QString::fromUtf8(text));
}

// The low half goes first, so the eight bytes are little-endian as a whole: 5000 (0x1388) becomes
// 88 13 followed by six zero bytes.
QByteArray u64(quint64 v) {
    return biff::le32(quint32(v)) + biff::le32(quint32(v >> 32));
}

QByteArray hashOf(const EVP_MD* md, const QByteArray& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // EVP_Digest sets size to the real digest length, 20 bytes for SHA-1 and 64 for SHA-512, so
    // the result carries none of the unused buffer.
    EVP_Digest(data.constData(), size_t(data.size()), out, &size, md, nullptr);
    return QByteArray(reinterpret_cast<const char*>(out), size);
}

// Whole blocks, padded with zeros to the block size; no cipher padding.
QByteArray encrypt(const EVP_CIPHER* cipher, const QByteArray& key, const QByteArray& iv,
                   QByteArray data) {
    // The outer % 16 keeps data that already fills its blocks from gaining another: 16 bytes add
    // 0, while a 20-byte SHA-1 hash adds 12 and encrypts to 32.
    data.append(QByteArray((16 - data.size() % 16) % 16, '\0'));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(data.size() + 32, '\0');
    int n = 0, m = 0;
    EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data()));
    // OpenSSL pads by default and would append a block of its own even to whole blocks. With
    // padding off the final call has nothing left to write, so the output is as long as the filled
    // input.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(n + m);
    return out;
}

QByteArray bytesFrom(int first, int count) {
    QByteArray out;
    // Steps of 7 keep the bytes of one result distinct at the lengths used here: bytesFrom(3, 16)
    // is 3, 10, 17 and so on up to 108.
    for (int i = 0; i < count; ++i)
        out.append(char(first + i * 7));
    return out;
}

// EncryptionInfo and EncryptedPackage of Standard encryption.
std::pair<QByteArray, QByteArray> standardEncryption(const QByteArray& zip, const char* password) {
    const EVP_MD* sha1 = EVP_sha1();
    const QByteArray salt = bytesFrom(3, 16);
    QByteArray h = hashOf(sha1, salt + utf16le(password));
    // The round count is fixed by the scheme and not stored in EncryptionInfo, so it has to match
    // the reader's. The counter goes ahead of the previous digest, not after it.
    for (quint32 i = 0; i < 50000; ++i)
        h = hashOf(sha1, biff::le32(i) + h);
    h = hashOf(sha1, h + biff::le32(0));
    // The 20 digest bytes are XORed over the start of each 64-byte block and the rest keeps its
    // fill. Each block hashes to 20 bytes, so the 16-byte AES-128 key comes from the first hash
    // alone; the second would matter only for longer keys.
    QByteArray x1(64, '\x36'), x2(64, '\x5C');
    for (int i = 0; i < 20; ++i) {
        x1[i] = char(x1[i] ^ h[i]);
        x2[i] = char(x2[i] ^ h[i]);
    }
    const QByteArray key = (hashOf(sha1, x1) + hashOf(sha1, x2)).left(16);
    const QByteArray verifier = bytesFrom(11, 16);
    QByteArray header = biff::le32(0x24) + biff::le32(0) + biff::le32(0x660E) + biff::le32(0x8004) +
                        biff::le32(128) + biff::le32(0x18) + biff::le32(0) + biff::le32(0) +
                        utf16le("Microsoft Enhanced RSA and AES Cryptographic Provider") +
                        QByteArray(2, '\0');
    // The 20 written before the last field is the true length of the verifier's hash. Its cipher
    // text is 32 bytes because of the zero fill, so the length tells the hash from the filler.
    const QByteArray info = biff::le32(0x00020003) + biff::le32(0x24) +
                            biff::le32(quint32(header.size())) + header + biff::le32(16) + salt +
                            encrypt(EVP_aes_128_ecb(), key, {}, verifier) + biff::le32(20) +
                            encrypt(EVP_aes_128_ecb(), key, {}, hashOf(sha1, verifier));
    // The plain size stands unencrypted in front, since zero filler at the end could not otherwise
    // be told from the zip's own bytes.
    return {info, u64(quint64(zip.size())) + encrypt(EVP_aes_128_ecb(), key, {}, zip)};
}

// EncryptionInfo and EncryptedPackage of Agile encryption, as Excel 2010 and later write.
std::pair<QByteArray, QByteArray> agileEncryption(const QByteArray& zip, const char* password) {
    const EVP_MD* sha512 = EVP_sha512();
    const EVP_CIPHER* aes = EVP_aes_256_cbc();
    const QByteArray keySalt = bytesFrom(5, 16), passwordSalt = bytesFrom(9, 16);
    // The package key does not depend on the password. The password only yields the keys that wrap
    // it and the verifier, as the encryptedKey element below shows.
    const QByteArray packageKey = bytesFrom(13, 32), verifier = bytesFrom(17, 16);
    QByteArray h = hashOf(sha512, passwordSalt + utf16le(password));
    // The number of rounds must equal the spinCount written in the XML below, or the reader
    // derives different keys and the verifier fails.
    for (quint32 i = 0; i < 100000; ++i)
        h = hashOf(sha512, biff::le32(i) + h);
    // Each 8-byte block constant gives a key of its own from the same password hash. The 64-byte
    // digest is cut to the 32 bytes that AES-256 takes.
    auto keyFor = [&](const char* block) {
        return hashOf(sha512, h + QByteArray(block, 8)).left(32);
    };
    auto b64 = [](const QByteArray& b) { return b.toBase64(); };
    const QByteArray params =
        R"( blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES" )"
        R"(cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" )";
    const QByteArray xml =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\r\n"
        R"(<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption" )"
        R"(xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password">)"
        R"(<keyData saltSize="16")" +
        params + R"(saltValue=")" + b64(keySalt) +
        R"("/>)"
        R"(<dataIntegrity encryptedHmacKey="AAAA" encryptedHmacValue="AAAA"/><keyEncryptors>)"
        R"(<keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password">)"
        R"(<p:encryptedKey spinCount="100000" saltSize="16")" +
        params + R"(saltValue=")" + b64(passwordSalt) + R"(" encryptedVerifierHashInput=")" +
        b64(encrypt(aes, keyFor("\xfe\xa7\xd2\x76\x3b\x4b\x9e\x79"), passwordSalt, verifier)) +
        R"(" encryptedVerifierHashValue=")" +
        b64(encrypt(aes, keyFor("\xd7\xaa\x0f\x6d\x30\x61\x34\x4e"), passwordSalt,
                    hashOf(sha512, verifier))) +
        R"(" encryptedKeyValue=")" +
        b64(encrypt(aes, keyFor("\x14\x6e\x0b\xe7\xab\xac\xd0\xd6"), passwordSalt, packageKey)) +
        R"("/></keyEncryptor></keyEncryptors></encryption>)";
    QByteArray package = u64(quint64(zip.size()));
    // Each 4096-byte segment starts a new CBC chain whose IV comes from the key salt and the
    // segment number. A zip of 10001 bytes gives segments of 4096, 4096 and 1809 bytes; the last
    // is filled to 1824, so the package is 8 + 10016 = 10024 bytes.
    for (qsizetype at = 0, segment = 0; at < zip.size(); at += 4096, ++segment) {
        const QByteArray iv = hashOf(sha512, keySalt + biff::le32(quint32(segment))).left(16);
        package += encrypt(aes, packageKey, iv, zip.mid(at, 4096));
    }
    // Spaces after the root element, to the mini stream cutoff of the fixture's container.
    QByteArray info = biff::le32(0x00040004) + biff::le32(0x40) + xml;
    // The lower bound of 0 keeps the count from going negative once the XML outgrows 4096 bytes.
    info.append(QByteArray(std::max<qsizetype>(0, 4096 - info.size()), ' '));
    return {info, package};
}

// A workbook of more than one 4096-byte segment: rows of text, a date and a number.
QByteArray workbookZip(const QString& path) {
    QByteArray cells;
    for (int r = 1; r <= 300; ++r) {
        // Row r holds the serial date 45000 + r and the number r * 1.5. Row 1 is therefore 45001,
        // shown as 2023年3月16日, and row 300 is 45300, shown as 2024年1月9日, with 450 beside it.
        cells += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"inlineStr\"><is><t>学员%1</t></is>"
                                "</c><c r=\"B%1\" s=\"1\"><v>%2</v></c><c r=\"C%1\"><v>%3</v>"
                                "</c></row>")
                     .arg(r)
                     .arg(45000 + r)
                     .arg(r * 1.5)
                     .toUtf8();
    }
    const QByteArray styles =
        "<styleSheet><numFmts count=\"1\"><numFmt numFmtId=\"164\" "
        "formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
        "</numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
        "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
    // A failure yields an empty array, which the size check at the start of the test turns into a
    // test failure.
    if (!writeZip(path, xlsxEntries({{"名单", cells}}, {}, styles)))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(XlsxLockedTest, BuiltInPasswordOpensWithoutAsking) {
    QTemporaryDir dir;
    const QByteArray zip = workbookZip(dir.filePath("plain.xlsx"));
    ASSERT_GT(zip.size(), 4096); // two segments of Agile encryption
    const struct {
        const char* scheme;
        std::pair<QByteArray, QByteArray> (*encryption)(const QByteArray&, const char*);
    } schemes[] = {{"standard", standardEncryption}, {"agile", agileEncryption}};
    for (const auto& s : schemes) {
        SCOPED_TRACE(s.scheme);
        const auto [info, package] = s.encryption(zip, "VelvetSweatshop");
        const QString path = dir.filePath(QString::fromLatin1(s.scheme) + ".xlsx");
        ASSERT_TRUE(writeFile(
            path, biff::compoundFileOf({{"EncryptionInfo", info}, {"EncryptedPackage", package}})));
        QString error;
        const auto names = SpreadsheetReader::sheetNames(path, &error);
        ASSERT_TRUE(names) << error.toStdString();
        EXPECT_EQ(*names, QStringList{"名单"});
        const auto rows = SpreadsheetReader::readRows(path, {}, -1, &error);
        ASSERT_TRUE(rows) << error.toStdString();
        ASSERT_EQ(rows->size(), 300);
        EXPECT_EQ(rows->first(), (QStringList{"学员1", "2023年3月16日", "1.5"}));
        EXPECT_EQ(rows->last(), (QStringList{"学员300", "2024年1月9日", "450"}));

        // The same workbook under a password of its own needs that password.
        const auto [ownInfo, ownPackage] = s.encryption(zip, "口令123");
        ASSERT_TRUE(writeFile(path, biff::compoundFileOf({{"EncryptionInfo", ownInfo},
                                                          {"EncryptedPackage", ownPackage}})));
        EXPECT_FALSE(SpreadsheetReader::sheetNames(path, &error));
        EXPECT_EQ(error, QStringLiteral("该文件设有打开密码，无法读取：请在电子表格程序中去掉"
                                        "密码后另存，再导入。"));
        // A package cut short is damaged, not another workbook.
        ASSERT_TRUE(
            writeFile(path, biff::compoundFileOf({{"EncryptionInfo", info},
                                                  {"EncryptedPackage", package.left(6000)}})));
        // The EncryptionInfo is the one for the built-in password, so the password check passes
        // and the failure has to come from the package. Its size prefix still states the full
        // length of the zip, while at most 5992 bytes of cipher text follow, which is not a whole
        // number of blocks.
        EXPECT_FALSE(SpreadsheetReader::sheetNames(path, &error));
        EXPECT_EQ(error, QStringLiteral("无法读取该文件：文件已损坏或不完整。"));
    }
}

} // namespace
