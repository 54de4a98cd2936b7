#include "render/FontProgram.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

constexpr quint32 tag(const char (&t)[5]) {
    return quint32(quint8(t[0])) << 24 | quint32(quint8(t[1])) << 16 | quint32(quint8(t[2])) << 8 |
           quint32(quint8(t[3]));
}

constexpr quint32 kTrueType = 0x00010000;
constexpr quint32 kAppleTrueType = tag("true");
constexpr quint32 kHead = tag("head");
constexpr quint32 kName = tag("name");
constexpr quint32 kOs2 = tag("OS/2");
constexpr quint32 kPost = tag("post");
constexpr quint32 kGlyf = tag("glyf");
constexpr quint32 kLoca = tag("loca");
constexpr quint32 kMaxp = tag("maxp");
constexpr qsizetype kLocaFormatAt = 50; // head.indexToLocFormat
constexpr quint32 kHeadMagic = 0x5F0F3CF5;
constexpr quint32 kChecksumMagic = 0xB1B0AFBA;
constexpr qsizetype kHeadSize = 54;
constexpr qsizetype kAdjustmentAt = 8; // head.checkSumAdjustment

// Big-endian reads that never leave `data`: a read past the end gives nothing.
class Reader {
public:
    Reader(const char* data, qsizetype size) : m_data(data), m_size(size) {}
    qsizetype size() const { return m_size; }
    bool has(qint64 at, qint64 count) const {
        return at >= 0 && count >= 0 && at <= m_size && count <= m_size - at;
    }
    std::optional<quint16> u16(qint64 at) const {
        if (!has(at, 2))
            return std::nullopt;
        return quint16(byte(at) << 8 | byte(at + 1));
    }
    std::optional<quint32> u32(qint64 at) const {
        if (!has(at, 4))
            return std::nullopt;
        return quint32(byte(at)) << 24 | quint32(byte(at + 1)) << 16 | quint32(byte(at + 2)) << 8 |
               quint32(byte(at + 3));
    }
    const char* at(qint64 offset) const { return m_data + offset; }

private:
    quint32 byte(qint64 at) const { return quint8(m_data[at]); }
    const char* m_data;
    qsizetype m_size;
};

void put16(QByteArray& out, quint16 v) {
    out.append(char(v >> 8));
    out.append(char(v));
}

void put32(QByteArray& out, quint32 v) {
    put16(out, quint16(v >> 16));
    put16(out, quint16(v));
}

void set32(QByteArray& out, qsizetype at, quint32 v) {
    out[at] = char(v >> 24);
    out[at + 1] = char(v >> 16);
    out[at + 2] = char(v >> 8);
    out[at + 3] = char(v);
}

// The sum of big-endian 32-bit words, the last one zero-padded.
quint32 checksum(const char* data, qsizetype size) {
    quint32 sum = 0;
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4)
        sum += quint32(quint8(data[i])) << 24 | quint32(quint8(data[i + 1])) << 16 |
               quint32(quint8(data[i + 2])) << 8 | quint32(quint8(data[i + 3]));
    quint32 last = 0;
    for (int shift = 24; i < size; ++i, shift -= 8)
        last |= quint32(quint8(data[i])) << shift;
    return sum + last;
}

struct Table {
    quint32 tag = 0;
    quint32 offset = 0;
    quint32 length = 0;
    QByteArray data; // what the new file holds
};

// The directory of a plain TrueType font, or nothing when it is anything else or does not
// hold together: every table inside the file, none twice, none overlapping another.
std::optional<QList<Table>> readDirectory(const Reader& in) {
    const auto version = in.u32(0);
    const auto count = in.u16(4);
    if (!version.has_value() || !count.has_value() ||
        (*version != kTrueType && *version != kAppleTrueType))
        return std::nullopt;
    if (!in.has(12, qint64(*count) * 16))
        return std::nullopt;
    QList<Table> tables;
    tables.reserve(*count);
    for (int i = 0; i < *count; ++i) {
        const qint64 at = 12 + qint64(i) * 16;
        Table t;
        t.tag = *in.u32(at);
        t.offset = *in.u32(at + 8);
        t.length = *in.u32(at + 12);
        if (!in.has(t.offset, t.length))
            return std::nullopt;
        tables.append(t);
    }
    std::sort(tables.begin(), tables.end(),
              [](const Table& a, const Table& b) { return a.tag < b.tag; });
    for (qsizetype i = 1; i < tables.size(); ++i)
        if (tables[i].tag == tables[i - 1].tag)
            return std::nullopt;
    QList<const Table*> byOffset;
    for (const Table& t : tables)
        if (t.length)
            byOffset.append(&t);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const Table* a, const Table* b) { return a->offset < b->offset; });
    for (qsizetype i = 1; i < byOffset.size(); ++i)
        if (qint64(byOffset[i - 1]->offset) + byOffset[i - 1]->length > byOffset[i]->offset)
            return std::nullopt;
    return tables;
}

struct NameRecord {
    quint16 platform, encoding, language, nameId, length;
    qint64 source;      // where the string starts in the name table
    quint16 offset = 0; // in the new string storage
};

bool isWanted(const NameRecord& r) {
    const bool windowsEnglish =
        r.platform == 3 && (r.encoding == 1 || r.encoding == 0) && r.language == 0x409;
    const bool macEnglish = r.platform == 1 && r.encoding == 0 && r.language == 0;
    return windowsEnglish || macEnglish;
}

// The name table cut down to IDs 0-6 in English, or nothing when it does not read or keeps
// no record at all (a face named only outside 0-6 keeps its table).
std::optional<QByteArray> trimmedNames(const Reader& name) {
    const auto format = name.u16(0);
    const auto count = name.u16(2);
    const auto storage = name.u16(4);
    if (!format.has_value() || !count.has_value() || !storage.has_value() || *format > 1 ||
        !name.has(6, qint64(*count) * 12))
        return std::nullopt;
    QList<NameRecord> all;
    all.reserve(*count);
    for (int i = 0; i < *count; ++i) {
        const qint64 at = 6 + qint64(i) * 12;
        NameRecord r{*name.u16(at),     *name.u16(at + 2), *name.u16(at + 4),
                     *name.u16(at + 6), *name.u16(at + 8), qint64(*storage) + *name.u16(at + 10)};
        if (!name.has(r.source, r.length))
            return std::nullopt;
        all.append(r);
    }
    QList<NameRecord> kept;
    for (const NameRecord& r : all)
        if (r.nameId <= 6 && isWanted(r))
            kept.append(r);
    // Language IDs from 0x8000 stand for the language tags of a format 1 table, which the
    // new table (format 0) does not have.
    if (kept.isEmpty())
        for (const NameRecord& r : all)
            if (r.nameId <= 6 && r.language < 0x8000)
                kept.append(r);
    if (kept.isEmpty())
        return std::nullopt;
    std::stable_sort(kept.begin(), kept.end(), [](const NameRecord& a, const NameRecord& b) {
        return std::tie(a.platform, a.encoding, a.language, a.nameId) <
               std::tie(b.platform, b.encoding, b.language, b.nameId);
    });

    // Records often share strings or overlap (a full name that ends with the style, one
    // string under two IDs): equal strings point at one copy, and overlapping ranges of the
    // old storage are copied once as a single span, so the new storage is never larger.
    QHash<QByteArray, qint64> firstAt;
    for (NameRecord& r : kept) {
        const QByteArray text = QByteArray::fromRawData(name.at(r.source), r.length);
        const auto seen = firstAt.constFind(text);
        if (seen == firstAt.constEnd())
            firstAt.insert(text, r.source);
        else
            r.source = *seen;
    }
    QList<NameRecord*> bySource;
    for (NameRecord& r : kept)
        if (r.length)
            bySource.append(&r);
    std::sort(bySource.begin(), bySource.end(),
              [](const NameRecord* a, const NameRecord* b) { return a->source < b->source; });
    QByteArray strings;
    qint64 spanStart = 0, spanEnd = -1; // the span of the old storage last copied
    for (NameRecord* r : bySource) {
        const qint64 end = r->source + r->length;
        if (r->source > spanEnd) {
            spanStart = r->source;
            spanEnd = r->source;
        }
        if (end > spanEnd) {
            strings.append(name.at(spanEnd), end - spanEnd);
            spanEnd = end;
        }
        const qint64 offset = strings.size() - (spanEnd - spanStart) + (r->source - spanStart);
        if (offset > 0xFFFF)
            return std::nullopt;
        r->offset = quint16(offset);
    }

    const qint64 header = 6 + qint64(kept.size()) * 12;
    if (header > 0xFFFF)
        return std::nullopt;
    QByteArray out;
    out.reserve(header + strings.size());
    put16(out, 0);
    put16(out, quint16(kept.size()));
    put16(out, quint16(header));
    for (const NameRecord& r : kept) {
        put16(out, r.platform);
        put16(out, r.encoding);
        put16(out, r.language);
        put16(out, r.nameId);
        put16(out, r.length);
        put16(out, r.offset);
    }
    out.append(strings);
    return out;
}

// The font laid out anew from its tables: directory sorted by tag, each table on a four-byte
// boundary and zero-padded, every checksum recomputed, the head's adjustment last.
QByteArray assemble(quint32 version, const QList<Table>& tables) {
    const int count = int(tables.size());
    int power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    QByteArray out;
    put32(out, version);
    put16(out, quint16(count));
    put16(out, quint16(power * 16));
    put16(out, quint16(log2));
    put16(out, quint16(count * 16 - power * 16));
    qint64 offset = 12 + qint64(count) * 16;
    qint64 headAt = -1;
    for (const Table& t : tables) {
        QByteArray data = t.data;
        if (t.tag == kHead)
            set32(data, kAdjustmentAt, 0);
        put32(out, t.tag);
        put32(out, checksum(data.constData(), data.size()));
        put32(out, quint32(offset));
        put32(out, quint32(data.size()));
        if (t.tag == kHead)
            headAt = offset;
        offset += (data.size() + 3) & ~qint64(3);
    }
    out.reserve(offset);
    for (const Table& t : tables) {
        out.append(t.data);
        out.append((4 - t.data.size() % 4) % 4, '\0');
    }
    set32(out, headAt + kAdjustmentAt, 0);
    set32(out, headAt + kAdjustmentAt, kChecksumMagic - checksum(out.constData(), out.size()));
    return out;
}

// The font's directory when it is a plain TrueType font with a sound head table.
std::optional<QList<Table>> soundDirectory(const Reader& in) {
    auto tables = readDirectory(in);
    if (!tables)
        return std::nullopt;
    for (const Table& t : *tables)
        if (t.tag == kHead)
            return t.length >= kHeadSize && in.u32(t.offset + 12) == kHeadMagic ? tables
                                                                                : std::nullopt;
    return std::nullopt;
}

} // namespace

QByteArray FontProgram::strippedForCidFont(const QByteArray& sfnt, bool* changed) {
    if (changed)
        *changed = false;
    const Reader in(sfnt.constData(), sfnt.size());
    const auto tables = soundDirectory(in);
    if (!tables)
        return sfnt;
    QList<Table> kept;
    for (const Table& t : *tables) {
        if (t.tag == kName || t.tag == kOs2 || t.tag == kPost)
            continue;
        kept.append(t);
        kept.last().data = QByteArray(in.at(t.offset), t.length);
    }
    if (kept.size() == tables->size())
        return sfnt;
    QByteArray out = assemble(*in.u32(0), kept);
    if (out.size() >= sfnt.size())
        return sfnt;
    if (changed)
        *changed = true;
    return out;
}

QByteArray FontProgram::withEmptyNotdef(const QByteArray& sfnt, bool* changed) {
    if (changed)
        *changed = false;
    const Reader in(sfnt.constData(), sfnt.size());
    auto tables = soundDirectory(in);
    if (!tables)
        return sfnt;
    const auto find = [&](quint32 t) -> Table* {
        for (Table& table : *tables)
            if (table.tag == t)
                return &table;
        return nullptr;
    };
    Table *head = find(kHead), *loca = find(kLoca), *glyf = find(kGlyf), *maxp = find(kMaxp);
    if (!loca || !glyf || !maxp)
        return sfnt;
    const auto format = in.u16(head->offset + kLocaFormatAt);
    const auto glyphs = in.u16(maxp->offset + 4);
    if (!format || *format > 1 || !glyphs || *glyphs == 0)
        return sfnt;
    const int entry = *format == 0 ? 2 : 4;
    const qint64 count = qint64(*glyphs) + 1;
    if (loca->length < count * entry)
        return sfnt;
    const auto offsetOf = [&](qint64 i) -> qint64 {
        const qint64 at = loca->offset + i * entry;
        return entry == 2 ? qint64(*in.u16(at)) * 2 : qint64(*in.u32(at));
    };
    // Every offset in order and inside the glyf table, or the font is left alone.
    for (qint64 i = 0; i < count; ++i)
        if (offsetOf(i) > glyf->length || (i && offsetOf(i) < offsetOf(i - 1)))
            return sfnt;
    const qint64 start = offsetOf(0), cut = offsetOf(1) - start;
    if (cut == 0)
        return sfnt;
    for (Table& t : *tables)
        t.data = QByteArray(in.at(t.offset), t.length);
    glyf->data.remove(start, cut);
    QByteArray& offsets = loca->data;
    for (qint64 i = 1; i < count; ++i) {
        const qint64 moved = offsetOf(i) - cut;
        if (entry == 2) {
            offsets[i * 2] = char(moved / 2 >> 8);
            offsets[i * 2 + 1] = char(moved / 2);
        } else {
            set32(offsets, i * 4, quint32(moved));
        }
    }
    if (changed)
        *changed = true;
    return assemble(*in.u32(0), *tables);
}

QByteArray FontProgram::trimmedForEmbedding(const QByteArray& sfnt, bool* changed) {
    if (changed)
        *changed = false;
    const Reader in(sfnt.constData(), sfnt.size());
    auto tables = readDirectory(in);
    if (!tables)
        return sfnt;
    auto find = [&](quint32 t) -> Table* {
        for (Table& table : *tables)
            if (table.tag == t)
                return &table;
        return nullptr;
    };
    const Table* head = find(kHead);
    Table* name = find(kName);
    if (!head || !name || head->length < kHeadSize || in.u32(head->offset + 12) != kHeadMagic)
        return sfnt;
    const auto names = trimmedNames(Reader(in.at(name->offset), name->length));
    if (!names || names->size() >= name->length)
        return sfnt;
    for (Table& t : *tables)
        t.data = QByteArray(in.at(t.offset), t.length);
    name->data = *names;
    QByteArray out = assemble(*in.u32(0), *tables);
    if (out.size() >= sfnt.size())
        return sfnt;
    if (changed)
        *changed = true;
    return out;
}
