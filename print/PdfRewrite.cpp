#include "print/PdfRewrite.h"

#include "print/JpegPassThrough.h"
#include "print/PdfBytes.h"
#include "print/PdfTextMap.h"
#include "print/StoredStreams.h"
#include "render/FontProgram.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#define POINTERHOLDER_TRANSITION 4 // qpdf 11: std::shared_ptr throughout, no transition warning
#include <qpdf/Buffer.hh>
#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

QString tr(const char* text) {
    return QString::fromUtf8(text);
}

using pdf_bytes::isWhite;
using pdf_bytes::readAt;
using pdf_bytes::readNumber;
using pdf_bytes::skipWhite;

// A long batch's file passes through memory in pieces of this size: the rewrite comes after
// the print, so what it holds adds to the print's own peak.
constexpr qint64 kCopyPiece = 256 * 1024;

// The file for qpdf, read a block at a time. A mapping of the file would count in the
// program's memory as far as qpdf touches it (a long batch's xref is megabytes), and qpdf's
// own file reader seeks the C library's stream for every few bytes: seconds on such an xref.
class BlockSource : public InputSource {
public:
    BlockSource(QFile& file, std::string name)
        : m_file(file), m_name(std::move(name)), m_size(file.size()) {}

    std::string const& getName() const override { return m_name; }
    qpdf_offset_t tell() override { return m_pos; }
    void rewind() override { m_pos = 0; }
    void unreadCh(char) override { m_pos = std::max<qpdf_offset_t>(0, m_pos - 1); }

    void seek(qpdf_offset_t offset, int whence) override {
        const qpdf_offset_t to = whence == SEEK_END   ? m_size + offset
                                 : whence == SEEK_CUR ? m_pos + offset
                                                      : offset;
        if (to < 0)
            throw std::runtime_error(m_name + ": seek before the start of the file");
        m_pos = to;
    }

    size_t read(char* buffer, size_t length) override {
        last_offset = m_pos;
        size_t done = 0;
        while (done < length && load()) {
            const qint64 in = m_pos - m_blockAt;
            const size_t n = std::min<size_t>(length - done, size_t(m_block.size() - in));
            std::memcpy(buffer + done, m_block.constData() + in, n);
            done += n;
            m_pos += qpdf_offset_t(n);
        }
        return done;
    }

    // As qpdf's own sources do: the offset of the next end of line, and past all of it.
    qpdf_offset_t findAndSkipNextEOL() override {
        qpdf_offset_t eol = -1;
        while (load()) {
            const char* block = m_block.constData();
            const qint64 end = m_block.size();
            qint64 i = m_pos - m_blockAt;
            if (eol < 0) {
                while (i < end && block[i] != '\r' && block[i] != '\n')
                    ++i;
                if (i < end)
                    eol = m_blockAt + i;
            }
            if (eol >= 0) {
                while (i < end && (block[i] == '\r' || block[i] == '\n'))
                    ++i;
                m_pos = m_blockAt + i;
                if (i < end)
                    return eol;
            } else {
                m_pos = m_blockAt + end;
            }
        }
        return eol >= 0 ? eol : m_pos;
    }

private:
    // Makes the block hold m_pos; false at the end of the file.
    bool load() {
        if (m_pos >= m_size)
            return false;
        if (m_pos < m_blockAt || m_pos >= m_blockAt + m_block.size()) {
            m_blockAt = m_pos - m_pos % kBlock;
            m_block = readAt(m_file, m_blockAt, kBlock);
            if (m_block.isEmpty())
                throw std::runtime_error(m_name + ": read error");
        }
        return true;
    }

    static constexpr qint64 kBlock = 256 * 1024;
    QFile& m_file;
    std::string m_name;
    qpdf_offset_t m_size;
    qpdf_offset_t m_pos = 0;
    qint64 m_blockAt = 0;
    QByteArray m_block;
};

// The offset that the file's last `startxref` names, or -1.
qint64 lastXrefOffset(QFile& file, qint64 size) {
    const qint64 tail = std::min<qint64>(size, 2048);
    const QByteArray end = readAt(file, size - tail, tail);
    const qsizetype at = end.lastIndexOf(QByteArrayView("startxref"));
    if (at < 0)
        return -1;
    qsizetype i = at + 9;
    skipWhite(end, i);
    qint64 value = -1;
    return readNumber(end, i, value) ? value : -1;
}

// The number and generation of the `N G obj` that last opens before `at` in `bytes`, a piece
// of the file that starts at its beginning when `fromFileStart`; nothing when the piece is too
// short to tell.
std::optional<QPDFObjGen> objectBefore(QByteArrayView bytes, qsizetype at, bool fromFileStart) {
    for (qsizetype obj = bytes.lastIndexOf(QByteArrayView("obj"), at); obj > 0;
         obj = bytes.lastIndexOf(QByteArrayView("obj"), obj - 1)) {
        if (!isWhite(bytes[obj - 1]))
            continue; // endobj
        const auto number = [&](qsizetype& i) {
            while (i > 0 && isWhite(bytes[i - 1]))
                --i;
            qint64 value = 0, scale = 1;
            const qsizetype end = i;
            while (i > 0 && bytes[i - 1] >= '0' && bytes[i - 1] <= '9' && end - i < 9)
                value += (bytes[--i] - '0') * scale, scale *= 10;
            return i < end ? value : -1;
        };
        qsizetype i = obj;
        const qint64 gen = number(i);
        const qint64 num = number(i);
        if (i == 0 && !fromFileStart)
            return std::nullopt; // the number may go on before the piece
        if (gen >= 0 && num > 0)
            return QPDFObjGen(int(num), int(gen));
    }
    return std::nullopt;
}

// Where the file holds each of `keys`, read in pieces: a long batch's file never sits in
// memory whole.
QList<QList<qint64>> placesOf(QFile& file, const QList<QByteArrayView>& keys) {
    QList<QList<qint64>> places(keys.size());
    qsizetype longest = 0;
    for (const QByteArrayView& key : keys)
        longest = std::max(longest, key.size());
    QByteArray buffer;
    qint64 base = 0;    // the file offset of buffer[0]
    qint64 scanned = 0; // hits that end by here were found in the last piece
    file.seek(0);
    for (QByteArray chunk; !(chunk = file.read(kCopyPiece)).isEmpty();) {
        buffer += chunk;
        for (qsizetype k = 0; k < keys.size(); ++k)
            for (qsizetype at = buffer.indexOf(keys[k]); at >= 0;
                 at = buffer.indexOf(keys[k], at + 1))
                if (base + at + keys[k].size() > scanned)
                    places[k] << base + at;
        scanned = base + buffer.size();
        const qsizetype keep = std::min<qsizetype>(buffer.size(), longest - 1);
        base += buffer.size() - keep;
        buffer = buffer.right(keep);
    }
    return places;
}

QByteArray bufferBytes(const std::shared_ptr<Buffer>& buffer) {
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      qsizetype(buffer->getSize()));
}

QByteArray inflate(const QByteArray& raw) {
    Pl_Buffer out("inflated");
    Pl_Flate flate("inflate", &out, Pl_Flate::a_inflate);
    flate.write(reinterpret_cast<const unsigned char*>(raw.constData()), size_t(raw.size()));
    flate.finish();
    return bufferBytes(out.getBufferSharedPointer());
}

// An object read through the xref: its value (a stream's dictionary) and, for a stream, where
// its data starts.
struct Parsed {
    QPDFObjGen og;
    mutable QPDFObjectHandle value; // qpdf reads through non-const handles
    qint64 dataAt = -1;
};

// Qt's own output: objects 0..N-1 in one classic xref section, then a plain trailer. An object
// is looked up by its number in that table on disk and parsed by qpdf alone, so nothing is
// indexed and a batch of any length costs the same memory. References parse to their numbers
// in a context that has no file and are never followed but through the table.
class ClassicFile {
public:
    ClassicFile(QFile& file, qint64 size, const std::string& name)
        : m_file(file), m_size(size), m_input(std::make_shared<BlockSource>(file, name)) {}

    // Whether the file ends in that form; the object count is then the trailer's /Size.
    bool open() {
        m_xrefAt = lastXrefOffset(m_file, m_size);
        if (m_xrefAt < 0 || m_xrefAt >= m_size)
            return false;
        const QByteArray head = readAt(m_file, m_xrefAt, 64);
        if (!head.startsWith("xref"))
            return false;
        qsizetype i = 4;
        qint64 first = -1, count = 0;
        skipWhite(head, i);
        if (!readNumber(head, i, first) || first != 0 || i >= head.size() || head[i] != ' ')
            return false;
        ++i;
        if (!readNumber(head, i, count) || count <= 0)
            return false;
        skipWhite(head, i);
        m_entriesAt = m_xrefAt + i;
        // A count the file has no room for is refused before it is multiplied: up to 18 digits
        // times the entry's size would overflow.
        if (count > (m_size - m_entriesAt) / kEntry)
            return false;
        m_count = count;
        const qint64 after = m_entriesAt + kEntry * count;
        if (after > m_size || !entry(0))
            return false;
        const QByteArray tail = readAt(m_file, after, 32);
        qsizetype j = 0;
        skipWhite(tail, j);
        if (!QByteArrayView(tail).sliced(j).startsWith("trailer"))
            return false;
        m_trailer = parseAt(after + j + 7, "trailer");
        if (!m_trailer.isDictionary())
            return false;
        const auto keys = m_trailer.getDictAsMap();
        if (keys.count("/Prev") || keys.count("/XRefStm") || keys.count("/Encrypt"))
            return false;
        QPDFObjectHandle size = m_trailer.getKey("/Size");
        return size.isInteger() && size.getIntValue() == count;
    }

    qint64 xrefAt() const { return m_xrefAt; }
    int objectCount() const { return int(m_count); }
    QPDFObjectHandle trailer() const { return m_trailer; }

    std::optional<Parsed> object(QPDFObjGen og) {
        const std::optional<qint64> offset = entry(og.getObj());
        if (og.getObj() <= 0 || !offset || *offset >= m_size)
            return std::nullopt;
        const QByteArray head = readAt(m_file, *offset, 48);
        qsizetype i = 0;
        qint64 number = -1, generation = -1;
        if (!readNumber(head, i, number) || number != og.getObj())
            return std::nullopt;
        skipWhite(head, i);
        if (!readNumber(head, i, generation) || generation != og.getGen())
            return std::nullopt;
        skipWhite(head, i);
        if (!QByteArrayView(head).sliced(i).startsWith("obj"))
            return std::nullopt;
        Parsed parsed{og, parseAt(*offset + i + 3, og.unparse(' '))};
        if (parsed.value.isDictionary()) {
            const qint64 end = m_input->tell();
            const QByteArray next = readAt(m_file, end, 16);
            qsizetype j = 0;
            skipWhite(next, j);
            QByteArrayView rest = QByteArrayView(next).sliced(j);
            if (rest.startsWith("stream")) {
                rest = rest.sliced(6);
                const int eol = rest.startsWith("\r\n") ? 2 : rest.startsWith("\n") ? 1 : 0;
                if (eol == 0)
                    return std::nullopt;
                parsed.dataAt = end + j + 6 + eol;
            }
        }
        return parsed;
    }

    // A stream's data, decoded; nothing when its filter is one Qt does not write.
    std::optional<QByteArray> streamData(const Parsed& stream) {
        if (stream.dataAt < 0)
            return std::nullopt;
        const auto keys = stream.value.getDictAsMap();
        const std::optional<qint64> length = integer(stream.value.getKey("/Length"));
        if (!length || *length < 0 || stream.dataAt + *length > m_size || keys.count("/DecodeParms"))
            return std::nullopt;
        const QByteArray raw = readAt(m_file, stream.dataAt, *length);
        if (raw.size() != *length)
            return std::nullopt;
        QPDFObjectHandle filter = stream.value.getKey("/Filter");
        if (!keys.count("/Filter"))
            return raw;
        if (!filter.isIndirect() && filter.isArray() && filter.getArrayNItems() == 1)
            filter = filter.getArrayItem(0);
        if (filter.isIndirect() || !filter.isNameAndEquals("/FlateDecode"))
            return std::nullopt;
        return inflate(raw);
    }

private:
    static constexpr qint64 kEntry = 20; // "0000012345 00000 n" and a two-byte end of line

    // The offset of object `number` when the table has it in use.
    std::optional<qint64> entry(qint64 number) {
        if (number < 0 || number >= m_count)
            return std::nullopt;
        const QByteArray e = readAt(m_file, m_entriesAt + kEntry * number, kEntry);
        if (e.size() != kEntry || e[10] != ' ' || e[16] != ' ' || !isWhite(e[18]) ||
            !isWhite(e[19]))
            return std::nullopt;
        for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15})
            if (e[k] < '0' || e[k] > '9')
                return std::nullopt;
        if (e[17] == 'f')
            return number == 0 ? std::optional<qint64>(0) : std::nullopt;
        if (e[17] != 'n')
            return std::nullopt;
        return e.left(10).toLongLong();
    }

    QPDFObjectHandle parseAt(qint64 offset, const std::string& what) {
        m_input->seek(offset, SEEK_SET);
        QPDFTokenizer tokenizer;
        bool empty = false;
        return QPDFObjectHandle::parse(m_input, what, tokenizer, empty, nullptr, &m_context);
    }

    // A direct integer, or a reference to an object that is one.
    std::optional<qint64> integer(QPDFObjectHandle value) {
        if (value.isIndirect()) {
            const std::optional<Parsed> target = object(value.getObjGen());
            if (!target || target->dataAt >= 0)
                return std::nullopt;
            value = target->value;
        }
        if (value.isIndirect() || !value.isInteger())
            return std::nullopt;
        return value.getIntValue();
    }

    QFile& m_file;
    qint64 m_size;
    std::shared_ptr<BlockSource> m_input;
    QPDF m_context; // never given a file
    qint64 m_xrefAt = -1;
    qint64 m_entriesAt = -1;
    qint64 m_count = 0;
    QPDFObjectHandle m_trailer;
};

// The objects that hold a hit, each once. Only these are parsed, so no page ever is. The bytes
// before a hit are read afresh: a mapping of the whole file would count in the program's memory
// as far as it is touched.
std::vector<Parsed> objectsAt(ClassicFile& pdf, QFile& file, const QList<qint64>& places) {
    std::vector<Parsed> objects;
    std::set<QPDFObjGen> checked;
    for (qint64 at : places) {
        std::optional<QPDFObjGen> og;
        // Qt puts a key a few lines after its object's start; look further back if need be.
        for (qint64 back = 1024; !og && back < 4 * 1024 * 1024; back *= 8) {
            const qint64 from = std::max<qint64>(0, at - back);
            og = objectBefore(readAt(file, from, at - from), at - from - 1, from == 0);
            if (from == 0)
                break;
        }
        if (og && checked.insert(*og).second)
            if (std::optional<Parsed> object = pdf.object(*og))
                objects.push_back(std::move(*object));
    }
    return objects;
}

QByteArray streamBytes(QPDFObjectHandle stream) {
    return bufferBytes(stream.getStreamData(qpdf_dl_generalized));
}

// The fixed ToUnicode map, or nothing when it needs no change.
std::optional<QByteArray> fixedMap(const QByteArray& cmap) {
    bool changed = false;
    QByteArray result = PdfTextMap::fixCMap(cmap, &changed);
    return changed ? std::optional<QByteArray>(std::move(result)) : std::nullopt;
}

// Whether an image dictionary is that of a stand-in (see JpegPassThrough).
bool isStandInDictionary(QPDFObjectHandle dict) {
    const auto isInt = [&](const char* key, int value) {
        QPDFObjectHandle v = dict.getKey(key);
        return !v.isIndirect() && v.isInteger() && v.getIntValue() == value;
    };
    const auto isName = [&](const char* key, const char* value) {
        QPDFObjectHandle v = dict.getKey(key);
        return !v.isIndirect() && v.isNameAndEquals(value);
    };
    return isName("/Subtype", "/Image") && isInt("/Width", JpegPassThrough::kStandInWidth) &&
           isInt("/Height", 1) && isInt("/BitsPerComponent", 8) &&
           isName("/ColorSpace", "/DeviceRGB");
}

// The image dictionary of a JPEG as it goes in, without /Length and /Mask.
QByteArray jpegDictionary(const JpegInfo& info) {
    const char* space = info.components == 1   ? "/DeviceGray"
                        : info.components == 4 ? "/DeviceCMYK"
                                               : "/DeviceRGB";
    QByteArray dict = "/Type /XObject /Subtype /Image /Width " + QByteArray::number(info.width) +
                      " /Height " + QByteArray::number(info.height) + " /ColorSpace " + space +
                      " /BitsPerComponent 8 /Filter /DCTDecode";
    // Adobe's CMYK JPEGs hold their samples inverted, and /DCTDecode does not undo that.
    if (info.components == 4 && info.adobe)
        dict += " /Decode [1 0 1 0 1 0 1 0]";
    return dict;
}

QByteArray maskDictionary(const JpegInfo& info) {
    return "/Type /XObject /Subtype /Image /Width " + QByteArray::number(info.width) +
           " /Height " + QByteArray::number(info.height) +
           " /ImageMask true /BitsPerComponent 1 /Filter /FlateDecode";
}

// One object of the update: its dictionary without /Length, and its stream's bytes, held here
// or waiting in the JPEG store.
struct NewObject {
    QPDFObjGen og;
    QByteArray dict;
    QByteArray body;
    qint64 storeOffset = -1;
    qint64 storeSize = 0;
    qint64 length() const { return storeOffset >= 0 ? storeSize : body.size(); }
};

// The old trailer's keys with /Prev and /Size set anew. References are written as numbers:
// they are never followed here.
QByteArray updateTrailer(QPDFObjectHandle old, qint64 prevXref, qint64 size) {
    QByteArray trailer = "<<";
    for (auto [key, value] : old.getDictAsMap()) {
        if (key == "/Prev" || key == "/XRefStm" || key == "/Size")
            continue;
        const QPDFObjGen og = value.getObjGen();
        trailer += ' ' + QByteArray::fromStdString(QPDFObjectHandle::newName(key).unparse()) + ' ' +
                   (value.isIndirect() ? QByteArray::number(og.getObj()) + ' ' +
                                             QByteArray::number(og.getGen()) + " R"
                                       : QByteArray::fromStdString(value.unparse()));
    }
    return trailer + " /Size " + QByteArray::number(size) + " /Prev " +
           QByteArray::number(prevXref) + " >>";
}

// The update section after the file's own bytes: new bodies for old object numbers and new
// objects past the old /Size, an xref naming only them, and a trailer pointing back at the old
// xref. Written piece by piece, so a batch's JPEGs pass through memory one at a time.
bool writeUpdate(QIODevice& out, ClassicFile& pdf, const std::vector<NewObject>& objects,
                 const JpegPassThrough* jpegs, qint64 fileSize, bool needsNewline) {
    qint64 at = fileSize;
    const auto put = [&](const QByteArray& bytes) {
        at += bytes.size();
        return out.write(bytes) == bytes.size();
    };
    if (needsNewline && !put("\n"))
        return false;
    std::map<int, std::pair<int, qint64>> entries; // object number -> generation, offset
    qint64 size = pdf.objectCount();
    for (const NewObject& o : objects) {
        entries[o.og.getObj()] = {o.og.getGen(), at};
        size = std::max<qint64>(size, o.og.getObj() + 1);
        if (!put(QByteArray::number(o.og.getObj()) + ' ' + QByteArray::number(o.og.getGen()) +
                 " obj\n<< " + o.dict + (o.dict.isEmpty() ? "" : " ") + "/Length " +
                 QByteArray::number(o.length()) + " >>\nstream\n"))
            return false;
        if (o.storeOffset >= 0) {
            if (!jpegs || !jpegs->copy(o.storeOffset, o.storeSize, out))
                return false;
            at += o.storeSize;
        } else if (!put(o.body)) {
            return false;
        }
        if (!put("\nendstream\nendobj\n"))
            return false;
    }
    const qint64 xrefAt = at;
    QByteArray xref = "xref\n";
    for (auto it = entries.begin(); it != entries.end();) {
        auto runEnd = it;
        int count = 0;
        while (runEnd != entries.end() && runEnd->first == it->first + count)
            ++runEnd, ++count;
        xref += QByteArray::number(it->first) + ' ' + QByteArray::number(count) + '\n';
        for (; it != runEnd; ++it)
            xref += QByteArray::number(it->second.second).rightJustified(10, '0') + ' ' +
                    QByteArray::number(it->second.first).rightJustified(5, '0') + " n \n";
    }
    return put(xref + "trailer\n" + updateTrailer(pdf.trailer(), pdf.xrefAt(), size) +
               "\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n");
}

std::string stdString(const QByteArray& bytes) {
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// qpdf's output goes straight into the file being saved.
class DevicePipeline : public Pipeline {
public:
    explicit DevicePipeline(QIODevice& out) : Pipeline("file", nullptr), m_out(out) {}
    void write(unsigned char const* data, size_t length) override {
        if (m_out.write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length))
            throw std::runtime_error(m_out.errorString().toStdString());
    }
    void finish() override {}

private:
    QIODevice& m_out;
};

// A JPEG's bytes (or its mask's) handed to qpdf from the store only as the file is written.
class StoreProvider : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit StoreProvider(const JpegPassThrough& jpegs) : m_jpegs(jpegs) {}
    void add(QPDFObjGen og, qint64 offset, qint64 size) { m_parts[og] = {offset, size}; }
    void provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) override {
        const auto part = m_parts.find(og);
        if (part == m_parts.end())
            throw std::runtime_error("no stored picture for " + og.unparse(' '));
        for (qint64 done = 0; done < part->second.second;) {
            const QByteArray chunk = m_jpegs.read(part->second.first + done,
                                                  std::min<qint64>(1 << 20, part->second.second - done));
            if (chunk.isEmpty())
                throw std::runtime_error("the stored pictures cannot be read");
            pipeline->write(reinterpret_cast<const unsigned char*>(chunk.constData()),
                            size_t(chunk.size()));
            done += chunk.size();
        }
        pipeline->finish();
    }

private:
    const JpegPassThrough& m_jpegs;
    std::map<QPDFObjGen, std::pair<qint64, qint64>> m_parts;
};

} // namespace

bool PdfRewrite::rewriteFile(const QString& path, const JpegPassThrough* jpegs, QString* error,
                             int wholeUpTo) {
    const auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    // Only a regular file: a device such as /dev/full would read forever.
    if (!QFileInfo(path).isFile())
        return fail(tr("找不到PDF文件：%1").arg(path));
    QString stored;
    if (StoredStreams::takeWritten() && !StoredStreams::deflateFile(path, &stored))
        return fail(tr("无法写入PDF文件：%1（%2）").arg(path, stored));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(tr("无法读取PDF文件：%1").arg(path));
    const qint64 size = file.size();
    const auto damaged = [&](const QString& why) {
        return fail(tr("PDF文件不完整或已损坏：%1（%2）").arg(path, why));
    };
    if (size < 8)
        return damaged(tr("文件过短"));
    const QList<const JpegPassThrough::Image*> drawn =
        jpegs ? jpegs->drawnImages() : QList<const JpegPassThrough::Image*>();
    const auto missingPicture = [&] { return fail(tr("PDF文件中的图片未能写入：%1").arg(path)); };

    // Temporary file and rename: a failed write (disk full) leaves the old file in place.
    QSaveFile out(path);
    const auto save = [&](const std::function<bool()>& write) {
        bool ok = out.open(QIODevice::WriteOnly);
        try {
            ok = ok && write();
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok)
            out.cancelWriting();
        if (!ok || !out.commit())
            return fail(tr("无法写入PDF文件：%1（%2）").arg(path, out.errorString()));
        return true;
    };

    ClassicFile classic(file, size, path.toStdString());
    bool append = false;
    try {
        append = classic.open() && classic.objectCount() > wholeUpTo;
    } catch (const std::exception&) {
        append = false; // qpdf reads it below, or says what is wrong with it
    }
    if (append) {
        std::vector<NewObject> update;
        try {
            const QList<QList<qint64>> places =
                placesOf(file, {QByteArrayView("/ToUnicode"), QByteArrayView("/Subtype /Image")});
            std::set<QPDFObjGen> maps;
            for (const Parsed& font : objectsAt(classic, file, places[0])) {
                if (!font.value.isDictionary())
                    continue;
                const QPDFObjectHandle map = font.value.getKey("/ToUnicode");
                if (!map.isIndirect() || !maps.insert(map.getObjGen()).second)
                    continue;
                const std::optional<Parsed> stream = classic.object(map.getObjGen());
                // A map that does not decode is left as it is.
                const std::optional<QByteArray> cmap =
                    stream ? classic.streamData(*stream) : std::nullopt;
                if (const std::optional<QByteArray> fixed = cmap ? fixedMap(*cmap) : std::nullopt)
                    update.push_back({map.getObjGen(), {}, *fixed});
            }
            std::set<const JpegPassThrough::Image*> found;
            qint64 next = classic.objectCount();
            for (const NewObject& o : update)
                next = std::max<qint64>(next, o.og.getObj() + 1);
            std::map<const JpegPassThrough::Image*, int> masks; // image -> its mask's object
            if (!drawn.isEmpty()) {
                for (const Parsed& picture : objectsAt(classic, file, places[1])) {
                    if (picture.dataAt < 0 || !isStandInDictionary(picture.value))
                        continue;
                    const std::optional<QByteArray> samples = classic.streamData(picture);
                    const JpegPassThrough::Image* image =
                        samples ? jpegs->imageOf(*samples, JpegPassThrough::kStandInWidth, 1)
                                : nullptr;
                    if (!image)
                        continue;
                    found.insert(image);
                    QByteArray dict = jpegDictionary(image->info);
                    if (image->maskSize > 0) {
                        auto mask = masks.find(image);
                        if (mask == masks.end()) {
                            mask = masks.emplace(image, int(next++)).first;
                            update.push_back({QPDFObjGen(mask->second, 0),
                                              maskDictionary(image->info),
                                              {},
                                              image->maskOffset,
                                              image->maskSize});
                        }
                        dict += " /Mask " + QByteArray::number(mask->second) + " 0 R";
                    }
                    update.push_back({picture.og, dict, {}, image->offset, image->size});
                }
            }
            for (const JpegPassThrough::Image* image : drawn)
                if (!found.count(image))
                    return missingPicture();
        } catch (const std::exception& e) {
            return damaged(QString::fromStdString(e.what()));
        }
        if (update.empty())
            return true;
        return save([&] {
            const bool needsNewline = readAt(file, size - 1, 1) != "\n";
            file.seek(0);
            for (QByteArray chunk; !(chunk = file.read(kCopyPiece)).isEmpty();)
                if (out.write(chunk) != chunk.size())
                    return false;
            return writeUpdate(out, classic, update, jpegs, size, needsNewline);
        });
    }

    QPDF pdf;
    try {
        pdf.setSuppressWarnings(true);
        // Our own fresh output never needs repair; a damaged file means the write failed.
        pdf.setAttemptRecovery(false);
        pdf.processInputSource(std::make_shared<BlockSource>(file, path.toStdString()));
        const std::vector<QPDFObjectHandle> objects = pdf.getAllObjects();
        bool changed = false;
        std::set<QPDFObjGen> maps;
        for (QPDFObjectHandle font : objects) {
            if (!font.isDictionary() || !font.hasKey("/ToUnicode"))
                continue;
            QPDFObjectHandle map = font.getKey("/ToUnicode");
            if (!map.isStream() || !map.isIndirect() || !maps.insert(map.getObjGen()).second)
                continue;
            std::optional<QByteArray> fixed;
            try {
                fixed = fixedMap(streamBytes(map));
            } catch (const std::exception&) {
                continue; // a map that does not decode is left as it is
            }
            if (fixed) {
                map.replaceStreamData(stdString(*fixed), QPDFObjectHandle::newNull(),
                                      QPDFObjectHandle::newNull());
                changed = true;
            }
        }
        // The font programs lose the licence texts and foreign names Qt copies into them. In a
        // long file they weigh nothing beside the pages, and it is left as it is.
        const bool trimFonts = objects.size() <= size_t(std::max(0, wholeUpTo));
        for (QPDFObjectHandle descriptor : trimFonts ? objects : std::vector<QPDFObjectHandle>()) {
            if (!descriptor.isDictionary() ||
                !descriptor.getKey("/Type").isNameAndEquals("/FontDescriptor"))
                continue;
            QPDFObjectHandle program = descriptor.getKey("/FontFile2");
            if (!program.isStream())
                continue;
            bool trimmed = false;
            QByteArray font;
            try {
                font = FontProgram::trimmedForEmbedding(streamBytes(program), &trimmed);
            } catch (const std::exception&) {
                continue; // a program that does not decode is left as it is
            }
            if (!trimmed)
                continue;
            program.replaceStreamData(stdString(font), QPDFObjectHandle::newNull(),
                                      QPDFObjectHandle::newNull());
            program.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(font.size()));
            changed = true;
        }
        auto provider = jpegs ? std::make_shared<StoreProvider>(*jpegs) : nullptr;
        std::set<const JpegPassThrough::Image*> found;
        std::map<const JpegPassThrough::Image*, QPDFObjectHandle> masks;
        for (QPDFObjectHandle obj : drawn.isEmpty() ? std::vector<QPDFObjectHandle>() : objects) {
            if (!obj.isStream() || !isStandInDictionary(obj.getDict()))
                continue;
            const JpegPassThrough::Image* image = nullptr;
            try {
                image = jpegs->imageOf(streamBytes(obj), JpegPassThrough::kStandInWidth, 1);
            } catch (const std::exception&) {
            }
            if (!image)
                continue;
            found.insert(image);
            const auto withKeys = [&](QPDFObjectHandle stream, const QByteArray& dict) {
                QPDFObjectHandle keys =
                    QPDFObjectHandle::parse(&pdf, "<< " + stdString(dict) + " >>");
                for (const std::string& key : keys.getKeys())
                    if (key != "/Filter")
                        stream.getDict().replaceKey(key, keys.getKey(key));
            };
            provider->add(obj.getObjGen(), image->offset, image->size);
            obj.replaceStreamData(provider, QPDFObjectHandle::newName("/DCTDecode"),
                                  QPDFObjectHandle::newNull());
            withKeys(obj, jpegDictionary(image->info));
            if (image->maskSize > 0) {
                auto mask = masks.find(image);
                if (mask == masks.end()) {
                    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
                    provider->add(stream.getObjGen(), image->maskOffset, image->maskSize);
                    stream.replaceStreamData(provider, QPDFObjectHandle::newName("/FlateDecode"),
                                             QPDFObjectHandle::newNull());
                    withKeys(stream, maskDictionary(image->info));
                    mask = masks.emplace(image, stream).first;
                }
                obj.getDict().replaceKey("/Mask", mask->second);
            }
            changed = true;
        }
        for (const JpegPassThrough::Image* image : drawn)
            if (!found.count(image))
                return missingPicture();
        if (!changed)
            return true;
        return save([&] {
            DevicePipeline pipeline(out);
            QPDFWriter writer(pdf);
            writer.setOutputPipeline(&pipeline);
            // Dictionaries packed into compressed object streams: on a one-sheet print they
            // weigh as much as a font. The same pages give the same file.
            writer.setObjectStreamMode(qpdf_o_generate);
            writer.setDeterministicID(true);
            writer.write();
            return true;
        });
    } catch (const std::exception& e) {
        return damaged(QString::fromStdString(e.what()));
    }
}
