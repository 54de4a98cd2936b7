/*
 * Tests the three FontProgram functions that shrink a TrueType program for a PDF: one cuts the
 * name table down, one drops the tables a CIDFontType2 font can do without, and one empties glyph
 * 0. Fonts reach them from three sources: tables assembled by hand here, a system face read from
 * disk, and the programs Qt embeds in a PDF that qpdf then opens. The result is read back by this
 * file's own small big-endian parser, which shares no code with the functions under test. Its
 * directory, padding and checksums are judged by layoutFault, and its contents are compared with
 * the input's.
 */
#include "PdfMeasure.h"
#include "TestHelpers.h"
#include "render/FontProgram.h"

#include <QFont>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRawFont>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <tuple>

using testing_helpers::readFile;

namespace {

// Reads a big-endian 16-bit number; bytes 04 09 give 0x409. The casts to quint8 stop a byte of
// 0x80 or more from being sign-extended where char is signed, which would corrupt the upper bits.
// Both bytes must lie inside `b`.
quint32 u16(const QByteArray& b, qsizetype at) {
    return quint32(quint8(b[at])) << 8 | quint8(b[at + 1]);
}
quint32 u32(const QByteArray& b, qsizetype at) {
    return u16(b, at) << 16 | u16(b, at + 2);
}
// Overwrites two bytes in place and never grows the array. Bits above the low 16 are dropped,
// which lets set32 pass its low half without masking.
void set16(QByteArray& b, qsizetype at, quint32 v) {
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}
void set32(QByteArray& b, qsizetype at, quint32 v) {
    set16(b, at, v >> 16);
    set16(b, at + 2, v);
}
QByteArray be16(quint32 v) {
    QByteArray b(2, '\0');
    set16(b, 0, v);
    return b;
}
QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    set32(b, 0, v);
    return b;
}

// The sfnt checksum: big-endian 32-bit words added modulo 2^32, with the last word filled out by
// zeros. The outer % 4 keeps a length that is already a multiple of four from gaining a whole
// extra word: 37 bytes get 3 zeros, 96 get none.
quint32 wordSum(const QByteArray& b) {
    QByteArray padded = b;
    padded.append((4 - b.size() % 4) % 4, '\0');
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += u32(padded, i);
    return sum;
}

struct Entry {
    QByteArray tag;
    quint32 checksum, offset, length;
};

// The table directory, as the file has it.
QList<Entry> directory(const QByteArray& font) {
    QList<Entry> out;
    // The table count is at byte 4 and the 16-byte entries begin after the 12-byte header, so
    // entry 2 is at byte 44. Nothing here checks that the count fits the font.
    for (quint32 i = 0; i < u16(font, 4); ++i) {
        const qsizetype at = 12 + i * 16;
        out.append({font.mid(at, 4), u32(font, at + 4), u32(font, at + 8), u32(font, at + 12)});
    }
    return out;
}

// Keyed by tag, so the order of the directory is lost and a tag that occurs twice keeps its last
// table. The bytes are cut to the recorded length and leave out the padding.
QMap<QByteArray, QByteArray> tables(const QByteArray& font) {
    QMap<QByteArray, QByteArray> out;
    for (const Entry& e : directory(font))
        out[e.tag] = font.mid(e.offset, e.length);
    return out;
}

// What is wrong with the layout and checksums of a font written anew; empty when nothing.
std::string layoutFault(const QByteArray& font) {
    const QList<Entry> dir = directory(font);
    const quint32 n = quint32(dir.size());
    // The largest power of two not above the table count, from which the three search fields of
    // the header follow. Ten tables give a power of 8, so the fields must read 128, 3 and 160 -
    // 128 = 32.
    quint32 power = 1;
    while (power * 2 <= n)
        power *= 2;
    if (u16(font, 6) != power * 16 || (1u << u16(font, 8)) != power ||
        u16(font, 10) != n * 16 - power * 16)
        return "search fields";
    // `end` is the first byte not yet accounted for, starting just after the directory. Because
    // each table must begin at or after it, the tables have to lie in the file in directory order
    // without overlapping.
    qint64 end = 12 + n * 16;
    for (quint32 i = 0; i < n; ++i) {
        const Entry& e = dir[i];
        if (i && dir[i - 1].tag >= e.tag)
            return "directory not sorted at " + e.tag.toStdString();
        if (e.offset % 4 || e.offset < end || e.offset + e.length > font.size())
            return "placement of " + e.tag.toStdString();
        // The gap between two tables has to consist of zero bytes only: the count of zeros must
        // equal the gap's length.
        if (font.mid(end, e.offset - end).count('\0') != e.offset - end)
            return "padding before " + e.tag.toStdString();
        end = e.offset + e.length;
        // A copy, so that clearing the adjustment for the head table's checksum leaves the font
        // itself whole for the sum over the file below.
        QByteArray data = font.mid(e.offset, e.length);
        if (e.tag == "head")
            set32(data, 8, 0);
        if (wordSum(data) != e.checksum)
            return "checksum of " + e.tag.toStdString();
    }
    // The last table is padded to a multiple of four as well, and nothing may follow that padding.
    if ((end + 3) / 4 * 4 != font.size() || font.mid(end).count('\0') != font.size() - end)
        return "end of file";
    // The adjustment in the head table is chosen as 0xB1B0AFBA minus the sum of the file with that
    // field at zero. Summing the file with the field filled in must therefore give exactly this
    // constant.
    if (wordSum(font) != 0xB1B0AFBA)
        return "checkSumAdjustment";
    return {};
}

// One decoded name record. key() lists the fields in the order by which the records of a name
// table are sorted; the text comes last, so it decides the order only between records that agree
// in all four numbers, yet still counts for equality. The tuple holds references and must not
// outlive the Name.
struct Name {
    quint32 platform, encoding, language, id;
    QByteArray text;
    auto key() const { return std::tie(platform, encoding, language, id, text); }
    bool operator==(const Name& o) const { return key() == o.key(); }
};

// Lets gtest print a mismatch readably. The text is shown as hex because it may be UTF-16, and
// std::dec undoes std::hex so that the ID, and whatever is printed later, is decimal again.
std::ostream& operator<<(std::ostream& os, const Name& n) {
    return os << n.platform << "/" << n.encoding << "/" << std::hex << n.language << std::dec
              << " #" << n.id << " '" << n.text.toHex().toStdString() << "'";
}

QList<Name> names(const QByteArray& table) {
    QList<Name> out;
    const quint32 storage = u16(table, 4);
    for (quint32 i = 0; i < u16(table, 2); ++i) {
        const qsizetype at = 6 + i * 12;
        // A record holds six 16-bit fields, with the length at byte 8 and the offset at byte 10.
        // The offset counts from the start of the string storage, not from the start of the table.
        out.append({u16(table, at), u16(table, at + 2), u16(table, at + 4), u16(table, at + 6),
                    table.mid(storage + u16(table, at + 10), u16(table, at + 8))});
    }
    return out;
}

// A name table in format 0 whose records point where they are told into `strings`.
struct RawName {
    quint32 platform, encoding, language, id, length, offset;
};
QByteArray nameTable(const QList<RawName>& records, const QByteArray& strings, quint32 format = 0,
                     const QByteArray& langTags = {}) {
    QByteArray t = be16(format) + be16(records.size());
    // Format 1 puts a tag count and 4 bytes for each language tag between the records and the
    // strings, and the storage offset has to step over them. Three records and one tag give 6 + 36
    // + 2 + 4 = 48.
    const quint32 storage = 6 + records.size() * 12 + (format == 1 ? 2 + langTags.size() : 0);
    t += be16(storage);
    for (const RawName& r : records)
        t += be16(r.platform) + be16(r.encoding) + be16(r.language) + be16(r.id) + be16(r.length) +
             be16(r.offset);
    if (format == 1)
        t += be16(langTags.size() / 4) + langTags;
    return t + strings;
}

// Big-endian UTF-16 without a byte order mark, as Windows name records hold it. It goes by code
// unit, so a character outside the basic plane becomes four bytes.
QByteArray utf16(const QString& s) {
    QByteArray b;
    for (QChar c : s)
        b += be16(c.unicode());
    return b;
}

// A font laid out plainly, tables in the order given, with checksums left at zero: the trim
// must not rely on what it recomputes.
QByteArray sfnt(const QList<std::pair<QByteArray, QByteArray>>& tables, quint32 version = 0x10000) {
    // The six zero bytes stand where the search fields belong; they too are left for the code
    // under test to fill in.
    QByteArray font = be32(version) + be16(tables.size()) + QByteArray(6, '\0');
    qint64 offset = 12 + tables.size() * 16;
    QByteArray data;
    for (const auto& [tag, bytes] : tables) {
        // Offsets count from the start of the file, so the size of header and directory is added
        // to what has been collected so far. The recorded length leaves out the padding appended
        // below.
        font += tag + be32(0) + be32(offset + data.size()) + be32(bytes.size());
        data += bytes;
        data.append((4 - bytes.size() % 4) % 4, '\0');
    }
    return font + data;
}

// A 54-byte head table with only the fields these tests need: the version, the magic number at
// byte 12 and 1000 units per em at byte 18. The loca format at byte 50 stays 0, meaning short
// offsets, and so does the checksum adjustment at byte 8.
QByteArray head() {
    QByteArray h(54, '\0');
    set32(h, 0, 0x10000);
    set32(h, 12, 0x5F0F3CF5);
    set16(h, 18, 1000);
    return h;
}

// A small face named in English on both platforms and in Chinese, with a licence.
QByteArray namedFace() {
    const QByteArray family = utf16("Plain"), style = utf16("Regular"),
                     licence = utf16(QString(300, 'L')), chinese = utf16(QString::fromUtf8("普通"));
    const QByteArray s = family + style + licence + chinese + "PlainRegular";
    // Running offsets into the string storage. The strings take 10, 14, 600, 4 and 12 bytes, so
    // the style starts at 10, the licence at 24, the Chinese name at 624 and the Mac names at 628.
    const quint32 f = 0, st = f + family.size(), li = st + style.size(), zh = li + licence.size(),
                  mac = zh + chinese.size();
    return nameTable({{1, 0, 0, 1, 5, mac},
                      {1, 0, 0, 2, 7, mac + 5},
                      {3, 1, 0x409, 1, quint32(family.size()), f},
                      {3, 1, 0x409, 2, quint32(style.size()), st},
                      {3, 1, 0x409, 13, quint32(licence.size()), li},
                      {3, 1, 0x804, 1, quint32(chinese.size()), zh}},
                     s);
}

// The tags are already in sorted order, and the 37 and 54 bytes of glyf and head force padding.
// With a directory ending at byte 76, the tables start at 76, 172, 212 and 268, and the file is
// 988 bytes long. The patches in the malformed cases build on this layout.
QByteArray smallFont() {
    return sfnt({{"OS/2", QByteArray(96, 'o')},
                 {"glyf", QByteArray(37, 'g')},
                 {"head", head()},
                 {"name", namedFace()}});
}

// The offset in the directory of the entry for `tag`.
qsizetype entryOf(const QByteArray& font, const QByteArray& tag) {
    for (quint32 i = 0; i < u16(font, 4); ++i)
        if (font.mid(12 + i * 16, 4) == tag)
            return 12 + i * 16;
    return -1;
}

// Lays the font out again with one table replaced, so offsets and lengths fit the new data.
// Checksums return to zero and the version to 0x10000. A tag the font lacks is not added.
QByteArray withTable(const QByteArray& font, const QByteArray& tag, const QByteArray& data) {
    QList<std::pair<QByteArray, QByteArray>> list;
    for (const Entry& e : directory(font))
        list.append({e.tag, e.tag == tag ? data : font.mid(e.offset, e.length)});
    return sfnt(list);
}

// Copies the bytes, so the result stays valid after the buffer is gone.
QByteArray bytesOf(const std::shared_ptr<Buffer>& b) {
    return QByteArray(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()));
}

// The TrueType programs Qt embeds for a page in `families`, by family.
QMap<QString, QByteArray> qtSubsets(const QString& pdf, const QStringList& families) {
    {
        // The inner scope destroys the painter and then the writer, which finishes the PDF. It
        // must be closed before qpdf opens the file below.
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        int y = 500;
        for (const QString& family : families) {
            QFont font(family);
            font.setPointSize(20);
            painter.setFont(font);
            // Ideographs only in the faces that have them, so that no other face fills in.
            const QString ideographs = family.contains("CJK") ? QString::fromUtf8("证书 ") : "";
            painter.drawText(300, y, ideographs + "Qg Certificate " + family);
            y += 500;
        }
    }
    QMap<QString, QByteArray> out;
    QPDF doc;
    doc.processFile(pdf.toStdString().c_str());
    for (QPDFObjectHandle o : doc.getAllObjects()) {
        if (!o.isDictionary() || !o.hasKey("/FontFile2"))
            continue;
        // getStreamData undoes the stream's compression, leaving the bare sfnt.
        const QByteArray program = bytesOf(o.getKey("/FontFile2").getStreamData());
        // The key is the family named inside the program, not the one asked for. If a font is not
        // installed and Qt substitutes another, the requested family is missing from the map and
        // the callers' assertions report it.
        out[QRawFont(program, 12).familyName()] = program;
    }
    return out;
}

class FontProgramTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the same file name can be used in several tests
    // without a clash, and the directory is removed with the fixture.
    QTemporaryDir m_dir;
};

} // namespace

// A system face and Qt's subsets of a Latin and two CJK faces come back smaller, valid to the
// last checksum, with every table but the names byte for byte, and drawing the same glyphs.
TEST_F(FontProgramTest, TrimmedFontsKeepTheirGlyphsAndChecksums) {
    const QStringList families{"DejaVu Sans", "Noto Sans CJK SC", "Noto Serif CJK SC"};
    const QMap<QString, QByteArray> subsets = qtSubsets(m_dir.filePath("qt.pdf"), families);
    QList<std::pair<QString, QByteArray>> fonts{
        {"DejaVuSans.ttf", readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")}};
    for (const QString& family : families) {
        ASSERT_TRUE(subsets.contains(family)) << family.toStdString();
        fonts.append({"Qt's " + family, subsets[family]});
    }
    for (const auto& [what, font] : fonts) {
        SCOPED_TRACE(what.toStdString());
        ASSERT_FALSE(font.isEmpty());
        bool changed = false;
        const QByteArray trimmed = FontProgram::trimmedForEmbedding(font, &changed);
        EXPECT_TRUE(changed);
        EXPECT_LT(trimmed.size(), font.size() - 1000);
        EXPECT_EQ(layoutFault(trimmed), "");
        EXPECT_EQ(u32(trimmed, 0), u32(font, 0));

        auto before = tables(font), after = tables(trimmed);
        // The head differs in its checkSumAdjustment alone.
        set32(before["head"], 8, 0);
        set32(after["head"], 8, 0);
        // take() also removes the name table from both maps, so the loop below can demand that all
        // remaining tables are identical.
        const QList<Name> oldNames = names(before.take("name")),
                          newNames = names(after.take("name"));
        ASSERT_EQ(before.keys(), after.keys());
        for (const QByteArray& tag : before.keys())
            EXPECT_TRUE(before[tag] == after[tag]) << tag.toStdString();
        // The rule for fonts that have English names: IDs 0 to 6 survive, in US English for
        // Windows with the symbol or Unicode BMP encoding, and in Roman English for the Mac. The
        // sort matches the record order a name table needs, whatever order the font came with.
        QList<Name> expected;
        for (const Name& n : oldNames)
            if (n.id <= 6 && ((n.platform == 3 && n.encoding <= 1 && n.language == 0x409) ||
                              (n.platform == 1 && n.encoding == 0 && n.language == 0)))
                expected.append(n);
        std::sort(expected.begin(), expected.end(),
                  [](const Name& a, const Name& b) { return a.key() < b.key(); });
        EXPECT_EQ(newNames, expected);

        const QRawFont original(font, 40), cut(trimmed, 40);
        ASSERT_TRUE(original.isValid() && cut.isValid());
        EXPECT_EQ(cut.familyName(), original.familyName());
        EXPECT_EQ(cut.styleName(), original.styleName());
        const quint32 glyphCount = u16(cut.fontTable("maxp"), 4);
        EXPECT_EQ(glyphCount, u16(original.fontTable("maxp"), 4));
        QList<quint32> sample;
        // Takes about a dozen glyphs spread over the font: 100 glyphs give a step of 8 and 13
        // samples. The lower bound of 1 keeps the loop moving when there are fewer than 12 glyphs.
        for (quint32 g = 0; g < glyphCount; g += std::max(1u, glyphCount / 12))
            sample.append(g);
        EXPECT_EQ(cut.advancesForGlyphIndexes(sample), original.advancesForGlyphIndexes(sample));
        int drawn = 0;
        for (quint32 g : sample) {
            const QPainterPath path = cut.pathForGlyph(g);
            EXPECT_EQ(path, original.pathForGlyph(g)) << "glyph " << g;
            // Two empty paths are equal as well, so the test also counts how many samples really
            // have an outline.
            drawn += !path.isEmpty();
        }
        EXPECT_GT(drawn, 2);

        // Starts out true so that the call has to write false itself. Trimming must be idempotent:
        // a second pass returns the same bytes and reports no change.
        bool again = true;
        EXPECT_EQ(FontProgram::trimmedForEmbedding(trimmed, &again), trimmed);
        EXPECT_FALSE(again);
    }
}

// A PDF reader draws the page the same with the trimmed programs in place of Qt's.
TEST_F(FontProgramTest, APageDrawsTheSameWithTrimmedPrograms) {
    const QString pdf = m_dir.filePath("qt.pdf"), trimmedPdf = m_dir.filePath("trimmed.pdf");
    // Called for the PDF it leaves behind; the map of programs is not needed here.
    qtSubsets(pdf, {"DejaVu Serif", "Noto Serif CJK SC"});
    QPDF doc;
    doc.processFile(pdf.toStdString().c_str());
    int replaced = 0;
    for (QPDFObjectHandle o : doc.getAllObjects()) {
        if (!o.isDictionary() || !o.hasKey("/FontFile2"))
            continue;
        QPDFObjectHandle stream = o.getKey("/FontFile2");
        bool changed = false;
        const QByteArray trimmed =
            FontProgram::trimmedForEmbedding(bytesOf(stream.getStreamData()), &changed);
        ASSERT_TRUE(changed);
        // The new data is not compressed, so the filter and its parameters are set to null; a
        // stale filter would make readers try to decode plain bytes.
        stream.replaceStreamData(trimmed.toStdString(), QPDFObjectHandle::newNull(),
                                 QPDFObjectHandle::newNull());
        // /Length1 states the length of the decoded font program and has to follow the new size.
        stream.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(trimmed.size()));
        ++replaced;
    }
    EXPECT_EQ(replaced, 2);
    const std::string out = trimmedPdf.toStdString();
    QPDFWriter writer(doc, out.c_str());
    writer.write();
    const QImage plain = pdf_measure::rasterise(pdf, 100);
    ASSERT_FALSE(plain.isNull());
    // Counts dark pixels so that two blank pages cannot pass for a match.
    int ink = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            ink += qGray(plain.pixel(x, y)) < 128;
    EXPECT_GT(ink, 500);
    EXPECT_EQ(pdf_measure::rasterise(trimmedPdf, 100), plain);
    EXPECT_FALSE(pdf_measure::fontNames(trimmedPdf).isEmpty());
}

// Which records survive, how shared and overlapping strings are laid out, and the order.
TEST_F(FontProgramTest, NameRecordsKeptAndTheirStrings) {
    const QByteArray licence(400, 'x');
    // Each case gives an input table, the records expected in sorted order and the size of the new
    // string storage. The sizes show how strings are shared. In the overlapping case, bytes
    // 400-405 and 403-408 merge into the 9 bytes "abcdefghi", and the third record, an equal
    // "abcdef" stored apart, points into them rather than adding 6 more. The empty string at
    // offset 2 costs nothing. The long licence is there in most cases to make the trim worthwhile.
    const struct {
        const char* name;
        QByteArray table;
        QList<Name> kept;
        qsizetype storage; // bytes of strings in the new table
    } cases[] = {
        {"English on Windows and the Mac, nothing else",
         namedFace(),
         {{1, 0, 0, 1, "Plain"},
          {1, 0, 0, 2, "Regular"},
          {3, 1, 0x409, 1, utf16("Plain")},
          {3, 1, 0x409, 2, utf16("Regular")}},
         5 + 7 + 10 + 14},
        {"no English: every ID 0-6",
         nameTable({{3, 1, 0x804, 1, 4, 0},
                    {3, 1, 0x804, 13, 400, 4},
                    {3, 1, 0x411, 4, 4, 404},
                    {0, 3, 0, 6, 4, 408}},
                   "AAAA" + licence + "BBBBCCCC"),
         {{0, 3, 0, 6, "CCCC"}, {3, 1, 0x411, 4, "BBBB"}, {3, 1, 0x804, 1, "AAAA"}},
         12},
        {"symbol encoding; IDs 7 and up and other platforms dropped",
         nameTable({{3, 0, 0x409, 4, 4, 0},
                    {3, 0, 0x409, 7, 400, 4},
                    {0, 3, 0, 1, 4, 0},
                    {1, 0, 0x11, 1, 4, 0},
                    {1, 1, 0, 1, 4, 0},
                    {3, 10, 0x409, 1, 4, 0}},
                   "SYMB" + licence),
         {{3, 0, 0x409, 4, "SYMB"}},
         4},
        {"one string shared, one inside another",
         nameTable({{3, 1, 0x409, 4, 12, 400},
                    {3, 1, 0x409, 2, 4, 408},
                    {3, 1, 0x409, 1, 12, 400},
                    {3, 1, 0x409, 3, 6, 404},
                    {3, 1, 0x409, 13, 400, 0}},
                   licence + "FullNameBold"),
         {{3, 1, 0x409, 1, "FullNameBold"},
          {3, 1, 0x409, 2, "Bold"},
          {3, 1, 0x409, 3, "NameBo"},
          {3, 1, 0x409, 4, "FullNameBold"}},
         12},
        {"overlapping ranges and equal strings apart",
         nameTable({{3, 1, 0x409, 1, 6, 400},
                    {3, 1, 0x409, 2, 6, 403},
                    {3, 1, 0x409, 3, 6, 409},
                    {3, 1, 0x409, 4, 0, 2},
                    {3, 1, 0x409, 13, 400, 0}},
                   licence + "abcdefghiabcdef"),
         {{3, 1, 0x409, 1, "abcdef"},
          {3, 1, 0x409, 2, "defghi"},
          {3, 1, 0x409, 3, "abcdef"},
          {3, 1, 0x409, 4, ""}},
         9},
        {"format 1 with language tags",
         nameTable({{3, 1, 0x409, 1, 4, 0}, {3, 1, 0x8000, 1, 4, 4}, {3, 1, 0x409, 16, 400, 8}},
                   "EnglTagd" + licence, 1, be16(2) + be16(404)),
         {{3, 1, 0x409, 1, "Engl"}},
         4},
        {"format 1 without English: the tagged languages go",
         nameTable({{3, 1, 0x804, 1, 4, 0}, {3, 1, 0x8000, 1, 4, 4}, {3, 1, 0x804, 16, 400, 8}},
                   "ChinTagd" + licence, 1, be16(2) + be16(404)),
         {{3, 1, 0x804, 1, "Chin"}},
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray font = withTable(smallFont(), "name", c.table);
        bool changed = false;
        const QByteArray trimmed = FontProgram::trimmedForEmbedding(font, &changed);
        ASSERT_TRUE(changed);
        EXPECT_EQ(layoutFault(trimmed), "");
        const QByteArray name = tables(trimmed)["name"];
        // The new table is in format 0 even when the input was format 1, which is why records with
        // a tagged language (0x8000 and up) cannot be carried over.
        EXPECT_EQ(u16(name, 0), 0u);
        EXPECT_EQ(names(name), c.kept);
        // The length comes from the directory and excludes padding, so this is exactly the string
        // bytes. The next check puts the storage right behind the records, at 54 for four of them.
        EXPECT_EQ(name.size() - u16(name, 4), c.storage);
        EXPECT_EQ(u16(name, 4), 6 + 12 * u16(name, 2));
    }
}

// Whatever does not read as a plain TrueType font, or would not shrink, comes back as it was.
TEST_F(FontProgramTest, MalformedAndUntrimmableFontsComeBackUnchanged) {
    const QByteArray good = smallFont();
    // Shows that the font does shrink when intact, so a case below that comes back unchanged owes
    // it to its own alteration.
    ASSERT_NE(FontProgram::trimmedForEmbedding(good), good);
    // Two kinds of position are used from here on: `name` and `headEntry` point at directory
    // entries, whose offset field is at +8 and length at +12, while `nameAt` and `headAt` point at
    // the tables' data.
    const qsizetype name = entryOf(good, "name"), headEntry = entryOf(good, "head");
    const quint32 nameAt = u32(good, name + 8), headAt = u32(good, headEntry + 8);
    const qsizetype osAt = entryOf(good, "OS/2") + 8;
    // Alters one number in a fresh copy of the good font: 32 bits by default, or 16 when `wide` is
    // false.
    auto patched = [&](qsizetype at, quint32 value, bool wide = true) {
        QByteArray b = good;
        wide ? set32(b, at, value) : set16(b, at, value);
        return b;
    };
    const QByteArray shortHead = withTable(good, "head", head().left(53));
    const QByteArray qtSubset =
        qtSubsets(m_dir.filePath("qt.pdf"), {"DejaVu Sans"}).value("DejaVu Sans");
    ASSERT_FALSE(qtSubset.isEmpty());

    // Some cases depend on exact numbers. An offset of 0xFFFFFFF0 plus the name table's 718 bytes
    // wraps to 702 in 32 bits, which would look as if it were inside the 988-byte file. The string
    // past the table belongs to record 4, the licence: a bad record spoils the font even though it
    // would have been dropped. With names only outside 0-6, the trim would leave no name at all.
    QList<std::pair<QString, QByteArray>> cases{
        {"empty", {}},
        {"not a font", "hello, world"},
        {"collection", patched(0, 0x74746366)},   // ttcf
        {"CFF outlines", patched(0, 0x4F54544F)}, // OTTO
        {"directory cut short", good.left(12 + 16 * 4 - 1)},
        {"more tables than the directory holds", patched(4, 200, false)},
        {"name past the end", patched(name + 8, good.size() - 10)},
        {"name longer than the file", patched(name + 12, good.size())},
        {"offset and length wrapping round", patched(name + 8, 0xFFFFFFF0)},
        {"tables overlapping", patched(entryOf(good, "glyf") + 8, u32(good, osAt) + 4)},
        {"a tag twice", patched(name, 0x68656164)},   // head
        {"no name table", patched(name, 0x6E616D66)}, // namf
        {"no head table", patched(headEntry, 0x68656162)},
        {"head too short", shortHead},
        {"head without its magic number", patched(headAt + 12, 0)},
        {"name format 2", patched(nameAt, 2, false)},
        {"name records past the table", patched(nameAt + 2, 400, false)},
        {"name storage past the table", patched(nameAt + 4, 0xFFFF, false)},
        {"a name string past the table", patched(nameAt + 6 + 12 * 4 + 8, 0xFFFF, false)},
        {"names only outside 0-6",
         withTable(good, "name", nameTable({{3, 1, 0x409, 16, 400, 0}}, QByteArray(400, 'x')))},
        {"nothing to trim", withTable(good, "name", nameTable({{3, 1, 0x409, 1, 4, 0}}, "Name"))},
    };
    // Cut short anywhere, the directory points past the end.
    for (qsizetype size = 0; size < qtSubset.size(); size += 7)
        cases.append({QString("Qt's subset cut to %1 bytes").arg(size), qtSubset.left(size)});
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what.toStdString());
        // Preset to true, so the function must clear the flag even when it gives up early.
        bool changed = true;
        EXPECT_EQ(FontProgram::trimmedForEmbedding(bytes, &changed), bytes);
        EXPECT_FALSE(changed);
    }
}

namespace {

// Glyph `g`'s bytes in `glyf`, found through the loca in either format.
QByteArray glyphBytes(const QByteArray& font, quint32 g) {
    const QMap<QByteArray, QByteArray> t = tables(font);
    // Byte 50 of head selects the loca format: 1 means 32-bit offsets, while the short form stores
    // half of each offset in 16 bits.
    const bool wide = u16(t["head"], 50) == 1;
    const auto offset = [&](quint32 i) {
        return wide ? u32(t["loca"], i * 4) : 2 * u16(t["loca"], i * 2);
    };
    // A glyph ends where the next begins, so loca needs one entry more than there are glyphs, and
    // two equal offsets mean an empty glyph.
    return t["glyf"].mid(offset(g), offset(g + 1) - offset(g));
}

// A font of three glyphs (4, 0 and 6 bytes) with a short loca.
QByteArray threeGlyphs(const QByteArray& loca, quint32 locaFormat = 0) {
    // The glyf bytes spell out their glyph's number, so a misplaced glyph shows at once. The maxp
    // is the 6-byte version 0.5, with the glyph count at byte 4.
    QByteArray h = head();
    set16(h, 50, locaFormat);
    QByteArray maxp(6, '\0');
    set32(maxp, 0, 0x5000);
    set16(maxp, 4, 3);
    return sfnt({{"glyf", "0000222222"}, {"head", h}, {"loca", loca}, {"maxp", maxp}});
}

// Takes real byte offsets, which must be even because halving would lose an odd one: 0, 4, 4, 10
// are stored as 0, 2, 2, 5.
QByteArray shortLoca(const QList<quint32>& offsets) {
    QByteArray b;
    for (quint32 o : offsets)
        b += be16(o / 2);
    return b;
}

} // namespace

// As the program of a CIDFontType2 font, Qt's subsets and a system face lose the name, OS/2
// and post tables with every other table kept byte for byte; with glyph 0 emptied, every other
// glyph keeps its bytes, in a short loca (Qt's) and a long one (the system face's). Both come
// out valid to the last checksum and have nothing left to do a second time.
TEST_F(FontProgramTest, CidProgramsKeepWhatOutlinesAndPlacesGlyphs) {
    const QStringList families{"DejaVu Sans", "Noto Serif CJK SC", "LXGW WenKai"};
    const QMap<QString, QByteArray> subsets = qtSubsets(m_dir.filePath("qt.pdf"), families);
    QList<std::pair<QString, QByteArray>> fonts{
        {"DejaVuSans.ttf", readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")}};
    for (const QString& family : families) {
        ASSERT_TRUE(subsets.contains(family)) << family.toStdString();
        fonts.append({"Qt's " + family, subsets[family]});
    }
    // Takes the map by value and clears the copy's adjustment, which depends on the whole file and
    // so changes whenever any table goes.
    const auto withoutAdjustment = [](QMap<QByteArray, QByteArray> t) {
        set32(t["head"], 8, 0);
        return t;
    };
    for (const auto& [what, font] : fonts) {
        SCOPED_TRACE(what.toStdString());
        bool changed = false;
        const QByteArray stripped = FontProgram::strippedForCidFont(font, &changed);
        EXPECT_TRUE(changed);
        EXPECT_EQ(layoutFault(stripped), "");
        QMap<QByteArray, QByteArray> expected = withoutAdjustment(tables(font));
        for (const char* gone : {"name", "OS/2", "post"})
            expected.remove(gone);
        EXPECT_EQ(withoutAdjustment(tables(stripped)), expected);
        bool again = true;
        EXPECT_EQ(FontProgram::strippedForCidFont(stripped, &again), stripped);
        EXPECT_FALSE(again);

        const QByteArray empty = FontProgram::withEmptyNotdef(stripped, &changed);
        EXPECT_TRUE(changed);
        EXPECT_EQ(layoutFault(empty), "");
        // Glyph 0 must have an outline beforehand, or finding it empty afterwards would prove
        // nothing.
        EXPECT_FALSE(glyphBytes(stripped, 0).isEmpty());
        EXPECT_TRUE(glyphBytes(empty, 0).isEmpty());
        const quint32 glyphs = u16(tables(empty)["maxp"], 4);
        ASSERT_EQ(glyphs, u16(tables(stripped)["maxp"], 4));
        // Steps through about 200 glyphs of a large font, starting at 1 because glyph 0 is the one
        // meant to differ.
        for (quint32 g = 1; g < glyphs; g += std::max(1u, glyphs / 200))
            ASSERT_EQ(glyphBytes(empty, g), glyphBytes(stripped, g)) << "glyph " << g;
        QMap<QByteArray, QByteArray> rest = withoutAdjustment(tables(empty));
        expected = withoutAdjustment(tables(stripped));
        // Emptying glyph 0 changes these two tables, so they are left out here; the glyph
        // comparison above covers them.
        for (const char* moved : {"glyf", "loca"})
            rest.remove(moved), expected.remove(moved);
        EXPECT_EQ(rest, expected);
        EXPECT_EQ(FontProgram::withEmptyNotdef(empty, &again), empty);
        EXPECT_FALSE(again);
    }
}

// What has nothing to strip or empty, or whose glyph index does not hold together, comes back
// as it was.
TEST_F(FontProgramTest, ProgramsWithNothingToStripOrEmptyComeBackUnchanged) {
    const QByteArray good = threeGlyphs(shortLoca({0, 4, 4, 10}));
    // With intact offsets, glyph 1 stays empty and glyph 2 keeps its bytes once glyph 0 is
    // emptied, so the refusals below come from what each case alters.
    ASSERT_EQ(glyphBytes(FontProgram::withEmptyNotdef(good), 1), "");
    ASSERT_EQ(glyphBytes(FontProgram::withEmptyNotdef(good), 2), "222222");
    // head() already has the short loca format this font uses, so the missing magic number is the
    // only difference from `good`.
    QByteArray noMagic = withTable(good, "head", head().replace(12, 4, QByteArray(4, '\0')));
    // The good offsets are 0, 4, 4, 10 over a 10-byte glyf table. The broken ones go backwards
    // from 6 to 4, end at 12, or supply three offsets where three glyphs need four.
    const struct {
        const char* what;
        QByteArray font;
        bool strip; // the case for strippedForCidFont, else for withEmptyNotdef
    } cases[] = {
        {"not a font", "hello, world", true},
        {"no table to strip", good, true},
        {"head too short", withTable(smallFont(), "head", head().left(50)), true},
        {"not a font", "hello, world", false},
        {"no loca or maxp", smallFont(), false},
        {"head without its magic number", noMagic, false},
        {"glyph 0 empty already", threeGlyphs(shortLoca({0, 0, 4, 10})), false},
        {"offsets out of order", threeGlyphs(shortLoca({0, 6, 4, 10})), false},
        {"an offset past the glyf table", threeGlyphs(shortLoca({0, 4, 4, 12})), false},
        {"loca shorter than the glyph count", threeGlyphs(shortLoca({0, 4, 4})), false},
        {"loca format 2", threeGlyphs(shortLoca({0, 4, 4, 10}), 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.strip ? ", strip" : ", empty glyph 0"));
        bool changed = true;
        EXPECT_EQ(c.strip ? FontProgram::strippedForCidFont(c.font, &changed)
                          : FontProgram::withEmptyNotdef(c.font, &changed),
                  c.font);
        EXPECT_FALSE(changed);
    }
}
