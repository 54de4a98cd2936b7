/*
 * Checks that files which are broken, mislabelled, protected or far too large are turned down with
 * the right message, and that odd but valid ones still read. The tests build their files in a
 * temporary directory, mostly as zip packages from lists of entries, and pass them to
 * SpreadsheetReader. Those that must fail mostly go through expectRefused, which tries its entry
 * points in turn. One test goes below the reader, to the capped device and the zip package that
 * bound how much of an entry is read.
 */
#include "DataFixtures.h"

#include "data/SpreadsheetReader.h"
#include "data/ZipPackage.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include "TestHelpers.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

using data_fixtures::Entry;
using data_fixtures::writeZip;
using data_fixtures::xlsxEntries;
using testing_helpers::readFile;
using testing_helpers::writeFile;

namespace {

// The messages are compared whole, so a change of wording in the reader has to be made here too.
// This one stands for content that is no spreadsheet, the next for a package that was recognised
// but cannot be read through.
const QString kNotSpreadsheet = QStringLiteral("无法读取该文件：不是有效的电子表格文件。");
const QString kDamaged = QStringLiteral("无法读取该文件：文件已损坏或不完整。");
const QString kEncrypted = QStringLiteral("该文件已加密，无法读取。");
const QString kNeedsPassword =
    QStringLiteral("该文件设有打开密码，无法读取：请在电子表格程序中去掉密码后另存，再导入。");
const QString kTooLarge =
    QStringLiteral("无法读取该文件：文件中的数据过大，超出了可以导入的范围。");

// A compound file holding one 4 KiB stream named `stream`: the container of .xls workbooks
// and of password-protected .xlsx files.
QByteArray compoundFile(const QString& stream) {
    return data_fixtures::biff::compoundFile(QByteArray(4096, '\0'), {}, stream);
}

QByteArray pngBytes() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
QByteArray randomBytes(int size) {
    QRandomGenerator generator(42);
    QByteArray bytes(size, '\0');
    for (char& b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

QByteArray zipBytes(const QList<Entry>& entries) {
    QTemporaryDir dir;
    const QString path = dir.filePath("z.zip");
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns one.
    EXPECT_TRUE(writeZip(path, entries));
    return readFile(path);
}

// Two rows, the heading 标题 and the value 1. The header row tests below count on exactly these two.
QList<Entry> simpleWorkbook() {
    return xlsxEntries({{"表", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>标题</t></is></c>"
                               "</row><row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"}});
}

// Every entry point refuses the file with the same message and returns nothing.
void expectRefused(const QString& path, const QString& message, bool namesReadable = false) {
    QString error;
    // Sheet names can often be listed even when the cells cannot be read. Callers pass true for
    // such files, and the names are then not checked here.
    if (!namesReadable) {
        EXPECT_FALSE(SpreadsheetReader::sheetNames(path, &error));
        EXPECT_EQ(error, message);
    }
    // Cleared before each further call, so a message left by the previous one cannot pass for this
    // one's.
    error.clear();
    EXPECT_FALSE(SpreadsheetReader::readRows(path, QString(), -1, &error));
    EXPECT_EQ(error, message);
    error.clear();
    EXPECT_FALSE(SpreadsheetReader::readTable(path, QString(), 1, &error));
    EXPECT_EQ(error, message);
}

// The message has to follow from the content, since many names claim a type the bytes do not have.
// Half a workbook still begins with a zip signature but has lost the directory at its end, so it
// counts as damaged and not as something other than a spreadsheet.
TEST(BadInputTest, FilesThatAreNotReadableSpreadsheets) {
    const QByteArray workbook = zipBytes(simpleWorkbook());
    const struct {
        // Names the case in the failure output, as several cases expect the same message.
        const char* what;
        const char* name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"random bytes", "r.xlsx", randomBytes(5000), kNotSpreadsheet},
        {"random bytes as CSV", "r.csv", randomBytes(5000), kNotSpreadsheet},
        {"a PNG renamed", "p.xlsx", pngBytes(), kNotSpreadsheet},
        {"an empty file", "e.xlsx", QByteArray(), kNotSpreadsheet},
        {"HTML saved as .xls", "h.xls", "<html><body><table><tr><td>1</td></tr></table>",
         kNotSpreadsheet},
        {"a truncated workbook", "t.xlsx", workbook.left(workbook.size() / 2), kDamaged},
        {"a zip without a workbook", "z.xlsx", zipBytes({{"readme.txt", "hello"}}),
         kNotSpreadsheet},
        {"a word-processing package", "d.xlsx",
         zipBytes({{"_rels/.rels",
                    "<Relationships><Relationship Id=\"r\" Type=\"http://schemas.openxmlformats."
                    "org/officeDocument/2006/relationships/officeDocument\" "
                    "Target=\"word/document.xml\"/></Relationships>"},
                   {"word/document.xml", "<w:document xmlns:w=\"urn:w\"/>"}}),
         kNotSpreadsheet},
        {"a text document package", "o.ods",
         zipBytes({{"mimetype", "application/vnd.oasis.opendocument.text"},
                   {"content.xml", "<office:document-content/>"}}),
         kNotSpreadsheet},
        {"a password-protected workbook", "x.xlsx", compoundFile("EncryptedPackage"), kEncrypted},
        // As LibreOffice saves with a password: content.xml is ciphertext, the manifest says so.
        {"a password-protected OpenDocument spreadsheet", "p.ods",
         zipBytes({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                   {"content.xml", randomBytes(600)},
                   {"META-INF/manifest.xml",
                    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:"
                    "manifest:1.0\"><manifest:file-entry manifest:full-path=\"content.xml\" "
                    "manifest:media-type=\"text/xml\"><manifest:encryption-data "
                    "manifest:checksum-type=\"SHA1/1K\"/></manifest:file-entry>"
                    "</manifest:manifest>"}}),
         kNeedsPassword},
        {"a compound file without a workbook", "w.xls", compoundFile("WordDocument"),
         kNotSpreadsheet},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(writeFile(path, c.bytes));
        expectRefused(path, c.message);
    }
    // This path was never written, so the failure is one of opening the file and has its own
    // message.
    expectRefused(dir.filePath("missing.xlsx"),
                  QStringLiteral("无法打开该文件，请确认文件存在并且有读取权限。"));
}

TEST(BadInputTest, SheetsHeadersAndNames) {
    QTemporaryDir dir;
    const QString workbook = dir.filePath("w.xlsx");
    ASSERT_TRUE(writeZip(workbook, simpleWorkbook()));
    const QString emptySheet = dir.filePath("empty.xlsx");
    ASSERT_TRUE(writeZip(emptySheet, xlsxEntries({{"空表", ""}})));
    const QString emptyCsv = dir.filePath("empty.csv");
    // An empty line and a line of three empty fields: the file has bytes but no data.
    ASSERT_TRUE(writeFile(emptyCsv, "\r\n,,\r\n"));

    const struct {
        QString path;
        QString sheet;
        // Counted from 1. The workbook has two rows, so 3 is the first number past its end.
        int headerRow;
        QString message;
    } cases[] = {
        {emptySheet, "", 1, QStringLiteral("该工作表没有数据行。")},
        {emptyCsv, "", 1, QStringLiteral("该工作表没有数据行。")},
        {workbook, "", 3, QStringLiteral("标题行号超出了表格的行数。")},
        {workbook, "", -1, QStringLiteral("标题行号超出了表格的行数。")}, // 0 is "no header"
        {workbook, "无此表", 1, QStringLiteral("找不到工作表“无此表”。")},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(SpreadsheetReader::readTable(c.path, c.sheet, c.headerRow, &error));
        EXPECT_EQ(error, c.message) << c.path.toStdString() << " row " << c.headerRow;
    }
    // The header as last row is a table without data rows, not an error.
    QString error;
    // Row 2 holds the number 1, which becomes the column name "1"; the heading above it is not
    // taken as data.
    const auto headerOnly = SpreadsheetReader::readTable(workbook, "", 2, &error);
    ASSERT_TRUE(headerOnly) << error.toStdString();
    EXPECT_EQ(headerOnly->columns, QStringList{"1"});
    EXPECT_TRUE(headerOnly->rows.isEmpty());
}

// Small files that would expand into billions of cells.
TEST(BadInputTest, CellCountsPastTheLimitAreRefused) {
    QTemporaryDir dir;
    // XFD is column 16384, so filling the sheet out to this cell would take 1048576 x 16384, about
    // 17 billion cells.
    const QString farCell = dir.filePath("far.xlsx");
    ASSERT_TRUE(writeZip(farCell, xlsxEntries({{"表", "<row r=\"1048576\"><c r=\"XFD1048576\">"
                                                      "<v>1</v></c></row>"}})));
    // The same count of cells, this time written as one row element and one cell element with
    // repeat counts.
    const QString repeated = dir.filePath("repeated.ods");
    ASSERT_TRUE(
        writeZip(repeated, data_fixtures::odsEntries(
                               "<table:table table:name=\"表\">"
                               "<table:table-row table:number-rows-repeated=\"1048576\">"
                               "<table:table-cell table:number-columns-repeated=\"16384\" "
                               "office:value-type=\"string\"><text:p>满</text:p></table:table-cell>"
                               "</table:table-row></table:table>")));
    // A single cell whose text would be two billion spaces: the limit has to cover the length of
    // text as well as the number of cells.
    const QString spaces = dir.filePath("spaces.ods");
    ASSERT_TRUE(writeZip(spaces, data_fixtures::odsEntries(
                                     "<table:table table:name=\"表\"><table:table-row>"
                                     "<table:table-cell><text:p><text:s text:c=\"2000000000\"/>"
                                     "</text:p></table:table-cell></table:table-row>"
                                     "</table:table>")));
    for (const QString& path : {repeated, spaces}) {
        SCOPED_TRACE(path.toStdString());
        expectRefused(path, kTooLarge, true);
    }
    // One cell in the last row and column holds one cell: padded whole the sheet is past
    // the limit, as a table it is one row.
    QString error;
    EXPECT_FALSE(SpreadsheetReader::readRows(farCell, QString(), -1, &error));
    EXPECT_EQ(error, kTooLarge);
    const auto table = SpreadsheetReader::readTable(farCell, QString(), 1, &error);
    ASSERT_TRUE(table) << error.toStdString();
    ASSERT_EQ(table->rows.size(), 1);
    // Sheet rows are numbered from 1 as in the spreadsheet, while the columns of cell() start at
    // 0, which makes XFD 16383.
    EXPECT_EQ(table->sheetRows, QList<int>{1048576});
    EXPECT_EQ(table->rows.cell(0, 16383), "1");
}

// Row groups nested 300,000 deep in a 17 KB file: read without recursing per level.
TEST(BadInputTest, DeeplyNestedRowGroupsAreRead) {
    // An opening and a closing tag take 47 bytes together, so the XML is about 14 MB before it is
    // deflated.
    constexpr int kDepth = 300000;
    const QByteArray open = "<table:table-row-group>";
    const QByteArray close = "</table:table-row-group>";
    QByteArray table = "<table:table table:name=\"表\">";
    for (int i = 0; i < kDepth; ++i)
        table += open;
    table += "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>深"
             "</text:p></table:table-cell></table:table-row>";
    for (int i = 0; i < kDepth; ++i)
        table += close;
    // A row after the groups have closed. It is found only if the reader leaves every level again
    // and does not take a group's end for the table's.
    table += "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>后"
             "</text:p></table:table-cell></table:table-row></table:table>";
    QTemporaryDir dir;
    const QString path = dir.filePath("nested.ods");
    ASSERT_TRUE(writeZip(path, data_fixtures::odsEntries(table)));
    EXPECT_LT(QFileInfo(path).size(), 64 * 1024);
    QString error;
    const auto rows = SpreadsheetReader::readRows(path, QString(), -1, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    EXPECT_EQ(*rows, (QList<QStringList>{{"深"}, {"后"}}));
}

// A real zip bomb: 300 MiB of blanks (valid XML, so a parser would read on) deflated to
// about 300 KiB as the sheet. Refused from the declared size; with a forged small size,
// inflating stops at that size and the cut XML is refused.
TEST(BadInputTest, ZipBombIsRefusedWithoutInflating) {
    QTemporaryDir dir;
    const QString bomb = dir.filePath("bomb.xlsx");
    QList<Entry> parts = simpleWorkbook();
    // The ordinary sheet is taken out first, so that the filled entry is the only one of that
    // name.
    parts.removeIf([](const Entry& e) { return e.first == "xl/worksheets/sheet1.xml"; });
    ASSERT_TRUE(data_fixtures::writeFilledZip(bomb, parts, "xl/worksheets/sheet1.xml",
                                              "<worksheet><sheetData>", ' ', 300ll << 20));
    EXPECT_LT(QFileInfo(bomb).size(), 2 << 20);

    QByteArray forgedBytes = readFile(bomb);
    const QByteArray name = "xl/worksheets/sheet1.xml";
    // A zip states an entry's size twice, in the local header before the data and in the central
    // directory at the end. Both are changed, so that they agree on the forged size.
    for (const QByteArray& signature : {QByteArray("PK\x03\x04"), QByteArray("PK\x01\x02")}) {
        // The uncompressed size lies 22 bytes into a local header and 24 into a central one; the
        // name starts at 30 and 46.
        const int sizeOffset = signature[2] == '\x03' ? 22 : 24;
        const int nameOffset = signature[2] == '\x03' ? 30 : 46;
        for (qsizetype at = forgedBytes.indexOf(signature); at >= 0;
             at = forgedBytes.indexOf(signature, at + 4)) {
            // The name check picks out the sheet's headers and passes over other entries and
            // chance matches in compressed data. Four bytes are overwritten in place, so the
            // archive's offsets still hold.
            if (forgedBytes.mid(at + nameOffset, name.size()) == name)
                qToLittleEndian<quint32>(1024, forgedBytes.data() + at + sizeOffset);
        }
    }
    const QString forged = dir.filePath("forged.xlsx");
    ASSERT_TRUE(writeFile(forged, forgedBytes));

    // The honest size of 300 MiB is refused as too large. The forged 1024 passes that check, but
    // it covers just the 22 bytes of opening tags and 1002 blanks, so the XML ends without its
    // closing tags and counts as damaged.
    for (const auto& [path, message] : {std::pair{bomb, kTooLarge}, std::pair{forged, kDamaged}}) {
        SCOPED_TRACE(path.toStdString());
        expectRefused(path, message, true);
        // The names come from another part of the package, so they can be read without touching
        // the sheet.
        EXPECT_TRUE(SpreadsheetReader::sheetNames(path, nullptr));
    }
}

// The byte cap holds even when an archive's declared size is not checked or is wrong.
TEST(BadInputTest, EntryStreamStopsAtItsCap) {
    // Declared before the device because the buffer reads from this array and does not copy it;
    // the array has to outlive both.
    QByteArray bytes(1000, 'x');
    auto buffer = std::make_unique<QBuffer>(&bytes);
    buffer->open(QIODevice::ReadOnly);
    CappedEntryDevice device(std::move(buffer), 100);
    device.open(QIODevice::ReadOnly);
    const QByteArray read = device.readAll();
    // One byte past the cap is allowed for; overCap() is what tells a source that was cut from one
    // that simply ended.
    EXPECT_LE(read.size(), 101);
    EXPECT_TRUE(device.overCap());

    QTemporaryDir dir;
    const QString path = dir.filePath("small.zip");
    ASSERT_TRUE(writeZip(path, {{"a.xml", QByteArray(5000, 'a')}}));
    ZipPackage zip(path);
    ASSERT_TRUE(zip.open());
    ZipPackage::Status status;
    // The entry has 5000 bytes: a cap of 4999 refuses it and a cap of 5000 lets it through, so the
    // cap itself is still allowed. The second call also shows that upper and lower case in entry
    // names do not matter.
    EXPECT_FALSE(zip.readEntry("a.xml", &status, 4999));
    EXPECT_EQ(status, ZipPackage::Status::TooLarge);
    EXPECT_EQ(zip.readEntry("A.XML", &status, 5000)->size(), 5000);
}

} // namespace

// A stored (uncompressed) entry whose bytes changed after writing: only the checksum tells.
TEST(BadInputTest, ChangedBytesFailTheChecksum) {
    QTemporaryDir dir;
    const QString path = dir.filePath("changed.xlsx");
    {
        QuaZip zip(path);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        for (const Entry& e : xlsxEntries({{"成绩", "<row><c><v>89.6</v></c></row>"}})) {
            QuaZipFile file(&zip);
            // The last argument, method 0, stores the data as it is. Deflated, the cell's text
            // could not be found and changed in the file below.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(e.first), nullptr, 0, 0));
            file.write(e.second);
            file.close();
        }
        // Closing writes the central directory, without which the file could not be opened for
        // reading.
        zip.close();
    }
    QString error;
    // The unchanged file has to read well first, or the refusal below would prove nothing about
    // the checksum.
    const auto intact = SpreadsheetReader::readRows(path, QString(), -1, &error);
    ASSERT_TRUE(intact) << error.toStdString();
    ASSERT_EQ(intact->value(0).value(0), "89.6");

    QByteArray bytes = readFile(path);
    const qsizetype at = bytes.indexOf("<v>89.6</v>");
    ASSERT_GE(at, 0);
    // Past the three characters of <v>, this turns 89.6 into 99.6. Length and XML stay valid and
    // the value is plausible, so nothing but the stored CRC can give the change away.
    bytes[at + 3] = '9';
    ASSERT_TRUE(writeFile(path, bytes));
    EXPECT_FALSE(SpreadsheetReader::readRows(path, QString(), -1, &error));
    EXPECT_EQ(error, kDamaged);
}
