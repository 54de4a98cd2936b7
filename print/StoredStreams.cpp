#include "print/StoredStreams.h"

#include "print/PdfBytes.h"

#include <QFile>
#include <QFuture>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QMutex>
#include <QScopeGuard>
#include <QWaitCondition>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <dlfcn.h>
#include <map>
#include <optional>
#include <vector>
#include <zlib.h>
#include <sys/stat.h>
#include <chrono>
#include <climits>

namespace {

thread_local int t_storing = 0;
thread_local bool t_written = false;

using pdf_bytes::isWhite;
using pdf_bytes::readAt;
using pdf_bytes::readNumber;
using pdf_bytes::skipWhite;

// The body of the file, read front to back into one buffer that is reused: the bytes from the
// earliest not yet dropped to as far as was asked for. A view stays good until the next call.
// A file still being written grows: `grow` is asked where it ends once what is known of it
// runs out, and waits until it reaches the bytes wanted or is written whole.
class Body {
public:
    Body(QFile& file, qint64 from, qint64 end, std::function<qint64(qint64)> grow = {})
        : m_file(file), m_at(from), m_end(end), m_grow(std::move(grow)) {
        m_file.seek(from);
        m_bytes.resize(kRead);
    }

    // Bytes [pos, pos + n), fewer at the body's end.
    QByteArrayView view(qint64 pos, qint64 n) {
        if (m_grow && pos + n > m_end)
            m_end = m_grow(pos + n);
        n = std::max<qint64>(0, std::min(n, m_end - pos));
        if (pos + n > m_at + m_size) {
            // What is still wanted moves to the front, and the rest of the buffer is read into.
            const qint64 keep = m_at + m_size - m_kept;
            std::memmove(m_bytes.data(), m_bytes.constData() + (m_kept - m_at), size_t(keep));
            m_size = keep;
            m_at = m_kept;
            const qint64 need = pos + n - m_at;
            if (need > m_bytes.size())
                m_bytes.resize(need + kRead);
            const qint64 room = std::min<qint64>(m_bytes.size() - m_size, m_end - (m_at + m_size));
            const qint64 got = room > 0 ? m_file.read(m_bytes.data() + m_size, room) : 0;
            m_size += std::max<qint64>(0, got);
        }
        const qint64 from = pos - m_at;
        return QByteArrayView(m_bytes.constData() + from,
                              std::max<qint64>(0, std::min<qint64>(n, m_size - from)));
    }

    // Bytes before `pos` are no longer asked for.
    void drop(qint64 pos) { m_kept = std::max(m_kept, pos); }

private:
    static constexpr qint64 kRead = 256 * 1024;
    QFile& m_file;
    qint64 m_at;      // the file offset of m_bytes[0]
    qint64 m_size = 0; // bytes read into m_bytes
    qint64 m_kept = m_at;
    qint64 m_end;
    std::function<qint64(qint64)> m_grow;
    QByteArray m_bytes;
};

// What the pass asks of the file's table: whether an object is where it was found, and the
// value of a stream's indirect /Length (its data starting at `dataAt`).
class Table {
public:
    virtual ~Table() = default;
    virtual bool placed(qint64 number, qint64 at) = 0;
    virtual std::optional<qint64> length(Body& body, qint64 number, qint64 dataAt) = 0;
};

// The classic xref on disk, an object's offset looked up by its number, a block at a time:
// objects come in nearly the order of their numbers.
class Xref : public Table {
public:
    Xref(const QString& path, qint64 entriesAt, qint64 count)
        : m_file(path), m_entriesAt(entriesAt), m_count(count) {}
    bool open() { return m_file.open(QIODevice::ReadOnly); }

    std::optional<qint64> offsetOf(qint64 number) {
        if (number <= 0 || number >= m_count)
            return std::nullopt;
        const qint64 block = number / kBlock;
        if (block != m_block) {
            const qint64 n = std::min(kBlock, m_count - block * kBlock);
            m_entries = readAt(m_file, m_entriesAt + block * kBlock * 20, n * 20);
            m_block = m_entries.size() == n * 20 ? block : -1;
            if (m_block < 0)
                return std::nullopt;
        }
        const QByteArrayView e = QByteArrayView(m_entries).sliced((number % kBlock) * 20, 20);
        qsizetype i = 0;
        qint64 offset = 0;
        if (e[17] != 'n' || !readNumber(e, i, offset) || e.sliced(10, 6) != QByteArrayView(" 00000"))
            return std::nullopt;
        return offset;
    }

    bool placed(qint64 number, qint64 at) override { return offsetOf(number) == at; }
    std::optional<qint64> length(Body&, qint64 number, qint64) override { return lengthIn(number); }

    // The value of a stream's indirect /Length: `N 0 obj`, the number, `endobj`.
    std::optional<qint64> lengthIn(qint64 number) {
        const std::optional<qint64> at = offsetOf(number);
        if (!at)
            return std::nullopt;
        const QByteArray text = readAt(m_file, *at, 64);
        const qsizetype obj = text.indexOf("obj");
        qsizetype i = obj + 3;
        qint64 value = 0;
        if (obj < 0 || (skipWhite(text, i), !readNumber(text, i, value)))
            return std::nullopt;
        return value;
    }

private:
    static constexpr qint64 kBlock = 4096;
    QFile m_file;
    qint64 m_entriesAt, m_count;
    qint64 m_block = -1;
    QByteArray m_entries;
};

// Each object's new offset, by number, for the new xref. Objects come in nearly the order of
// their numbers, so a window of numbers is held and those below it go to a file of four bytes
// a number; the few that come after their window has moved on (a font's, written at the end)
// are kept aside.
class NewOffsets {
public:
    bool open() { return m_file.open(); }

    bool set(qint64 number, quint32 offset) {
        if (number < m_base) {
            m_late[number] = offset;
            return true;
        }
        while (number >= m_base + kWindow)
            if (!flush(m_base + kWindow / 2))
                return false;
        m_window[size_t(number % kWindow)] = offset;
        return true;
    }

    // Numbers [0, count) are set or not; reads them back from the start. 0: not set.
    bool finish(qint64 count) { return flush(count) && m_file.flush() && m_file.seek(0); }
    bool next(qint64 number, quint32& offset) {
        if (m_readAt == m_read.size()) {
            m_read = m_file.read(kWindow * 4);
            m_readAt = 0;
            if (m_read.size() % 4 != 0 || m_read.isEmpty())
                return false;
        }
        std::memcpy(&offset, m_read.constData() + m_readAt, 4);
        m_readAt += 4;
        if (const auto late = m_late.find(number); late != m_late.end())
            offset = late->second;
        return true;
    }

private:
    bool flush(qint64 to) {
        QByteArray out(qsizetype(std::max<qint64>(0, to - m_base) * 4), Qt::Uninitialized);
        for (qint64 n = m_base; n < to; ++n) {
            quint32& slot = m_window[size_t(n % kWindow)];
            std::memcpy(out.data() + (n - m_base) * 4, &slot, 4);
            slot = 0;
        }
        m_base = std::max(m_base, to);
        return m_file.write(out) == out.size();
    }

    static constexpr qint64 kWindow = 8192;
    QTemporaryFile m_file;
    qint64 m_base = 0; // numbers below it are in the file
    std::vector<quint32> m_window = std::vector<quint32>(size_t(kWindow), 0);
    std::map<qint64, quint32> m_late;
    QByteArray m_read;
    qsizetype m_readAt = 0;
};

// One object of Qt's file and, when it holds a stored stream, where its parts are.
struct Piece {
    qint64 at = 0, end = 0;                  // in the file
    int number = 0;
    qsizetype dataAt = -1, dataEnd = -1;     // a stored zlib stream, in the object
    qsizetype lengthAt = -1, lengthEnd = -1; // its direct /Length value, in the object
    int lengthObject = 0; // the object that holds its length, when indirect
    qsizetype outAt = 0, outSize = -1; // the stream deflated, in the chunk's out; -1: as it is
    QByteArray grown{}; // an edited stream deflated, when it outgrew the room in the chunk's out
};

// Where `endstream` and `endobj` close an object whose data ends at `at`, or -1.
qint64 objectClose(Body& body, qint64 at) {
    const QByteArrayView v = body.view(at, 64);
    qsizetype i = 0;
    skipWhite(v, i);
    if (!v.sliced(i).startsWith("endstream"))
        return -1;
    i += 9;
    skipWhite(v, i);
    if (!v.sliced(i).startsWith("endobj"))
        return -1;
    i += 6;
    while (i < v.size() && (v[i] == '\r' || v[i] == '\n'))
        ++i;
    return at + i;
}

// The object at `at`, checked against the table; false when the file is not in Qt's form.
// A stored zlib stream (78 01, stored blocks, Adler-32) ends by its own blocks; any other
// stream by its /Length.
bool parseObject(Body& body, Table& table, qint64 at, Piece& piece) {
    piece = Piece{at, at};
    QByteArrayView v = body.view(at, 32);
    qsizetype i = 0;
    qint64 number = 0, generation = -1;
    if (!readNumber(v, i, number) || (skipWhite(v, i), !readNumber(v, i, generation)) ||
        generation != 0 || (skipWhite(v, i), !v.sliced(i).startsWith("obj")) ||
        !table.placed(number, at))
        return false;
    piece.number = int(number);
    const qsizetype from = i + 3;
    qsizetype keyword = -1, close = -1;
    for (qint64 n = 4096;; n *= 2) {
        v = body.view(at, n);
        keyword = v.indexOf(QByteArrayView("stream"), from);
        // Past the keyword is the stream's data: an `endobj` there closes nothing.
        close = v.first(keyword >= 0 ? keyword : v.size()).indexOf(QByteArrayView("endobj"), from);
        if (keyword >= 0 || close >= 0)
            break;
        if (v.size() < n || n > (64 << 20))
            return false;
    }
    if (close >= 0 && (keyword < 0 || close < keyword)) {
        qsizetype end = close + 6;
        while (end < v.size() && (v[end] == '\r' || v[end] == '\n'))
            ++end;
        piece.end = at + end;
        return true;
    }
    if (!isWhite(v[keyword - 1]) && v[keyword - 1] != '>')
        return false;
    const QByteArray head = v.first(keyword).toByteArray();
    qsizetype data = keyword + 6;
    if (data < v.size() && v[data] == '\r')
        ++data;
    if (data >= v.size() || v[data] != '\n')
        return false;
    ++data;
    qsizetype key = head.indexOf("/Length");
    while (key >= 0 && key + 7 < head.size() && !isWhite(head[key + 7]))
        key = head.indexOf("/Length", key + 7); // not /Length1, a font's own
    if (key < 0)
        return false;
    i = key + 7;
    skipWhite(head, i);
    const qsizetype valueAt = i;
    qint64 value = 0;
    if (!readNumber(head, i, value))
        return false;
    qsizetype j = i;
    skipWhite(head, j);
    qint64 lengthGeneration = 0;
    const bool indirect = readNumber(head, j, lengthGeneration) &&
                          (skipWhite(head, j), j < head.size()) && head[j] == 'R';
    if (head.indexOf("/FlateDecode") >= 0 && head.indexOf("/DecodeParms") < 0 &&
        body.view(at + data, 2) == QByteArrayView("\x78\x01", 2)) {
        qint64 pos = at + data + 2;
        for (bool last = false; !last;) {
            const QByteArrayView b = body.view(pos, 5);
            if (b.size() < 5 || (uchar(b[0]) & ~1) != 0)
                return false; // a block that is not stored, or bits past its header
            last = uchar(b[0]) & 1;
            const int length = uchar(b[1]) | uchar(b[2]) << 8;
            if (length != (~(uchar(b[3]) | uchar(b[4]) << 8) & 0xffff))
                return false;
            pos += 5 + length;
        }
        pos += 4;
        piece.end = objectClose(body, pos);
        if (piece.end < 0)
            return false;
        piece.dataAt = data;
        piece.dataEnd = pos - at;
        if (indirect && value > 0 && value < INT_MAX) {
            piece.lengthObject = int(value);
        } else {
            piece.lengthAt = valueAt;
            piece.lengthEnd = i;
        }
        return true;
    }
    const std::optional<qint64> length =
        indirect ? table.length(body, value, at + data) : std::optional(value);
    if (!length || *length < 0)
        return false;
    piece.end = objectClose(body, at + data + *length);
    return piece.end >= 0;
}

// Deflates the stored stream of `t` into `out`, block by block, at the level Qt asks for and
// with the stream's own settings: the bytes Qt writes itself. The size written, or -1.
qsizetype deflateStored(QByteArrayView t, const Piece& p, z_stream& zs, char* out, qsizetype room) {
    if (deflateReset(&zs) != Z_OK)
        return -1;
    zs.next_out = reinterpret_cast<Bytef*>(out);
    zs.avail_out = uInt(room);
    for (qsizetype i = p.dataAt + 2; i < p.dataEnd - 4;) {
        const int length = uchar(t[i + 1]) | uchar(t[i + 2]) << 8;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(t.data() + i + 5));
        zs.avail_in = uInt(length);
        while (zs.avail_in > 0)
            if (zs.avail_out == 0 || deflate(&zs, Z_NO_FLUSH) != Z_OK)
                return -1;
        i += 5 + length;
    }
    return deflate(&zs, Z_FINISH) == Z_STREAM_END ? qsizetype(zs.total_out) : -1;
}

// The data of the stored stream of `t`, its blocks joined, into `data`.
void storedData(QByteArrayView t, const Piece& p, QByteArray& data) {
    data.resize(0);
    for (qsizetype i = p.dataAt + 2; i < p.dataEnd - 4;) {
        const int length = uchar(t[i + 1]) | uchar(t[i + 2]) << 8;
        data.append(t.data() + i + 5, length);
        i += 5 + length;
    }
}

// Whether the stored stream of `t` holds `mark`, across its blocks too.
bool storedHolds(QByteArrayView t, const Piece& p, QByteArrayView mark) {
    QByteArray seam; // the end of one block and the start of the next
    for (qsizetype i = p.dataAt + 2; i < p.dataEnd - 4;) {
        const int length = uchar(t[i + 1]) | uchar(t[i + 2]) << 8;
        const QByteArrayView block = t.sliced(i + 5, length);
        if (block.indexOf(mark) >= 0)
            return true;
        const qsizetype edge = std::min(block.size(), mark.size() - 1);
        if (!seam.isEmpty()) {
            seam += block.first(edge);
            if (seam.indexOf(mark) >= 0)
                return true;
        }
        seam = block.last(edge).toByteArray();
        i += 5 + length;
    }
    return false;
}

// `data` deflated into `out` as deflateStored does. The size written, or -1.
qsizetype deflateData(QByteArrayView data, z_stream& zs, char* out, qsizetype room) {
    if (deflateReset(&zs) != Z_OK)
        return -1;
    zs.next_out = reinterpret_cast<Bytef*>(out);
    zs.avail_out = uInt(room);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    const int status = deflate(&zs, Z_FINISH);
    return status == Z_STREAM_END ? qsizetype(zs.total_out) : -1;
}

// Deflating a page takes less than Qt takes to draw one: beside the drawing, two threads keep
// up with it (and hold half the streams and chunks of four); after it, four finish sooner.
constexpr int kFollowingThreads = 2;
constexpr int kAfterThreads = 4;
// What an edit puts in (a batch's codes) doubles the bytes to deflate: after the drawing it
// gets every thread there is. Beside it, two threads still keep up with a code on every page.
constexpr int kEditThreads = 64;

// Objects handed to a worker together: about this many bytes of the file, one object at least.
constexpr qint64 kChunkBytes = 32 * 1024;
constexpr qint64 kLargeBytes = 256 * 1024;

struct Chunk {
    qint64 at = 0;    // in the file
    QByteArray bytes; // its objects as read
    std::vector<Piece> pieces;
    QByteArray out; // the deflated streams, one after another
    QFuture<void> done;
};

// The deflate streams the workers share, one for each worker at most.
class Deflaters {
public:
    explicit Deflaters(int count) : m_streams(size_t(count)) {}
    ~Deflaters() {
        for (size_t s = 0; s < m_ready; ++s)
            deflateEnd(&m_streams[s]);
    }
    bool init() {
        for (; m_ready < m_streams.size(); ++m_ready) {
            m_streams[m_ready] = z_stream{};
            if (deflateInit(&m_streams[m_ready], Z_DEFAULT_COMPRESSION) != Z_OK)
                return false;
            m_free.push_back(&m_streams[m_ready]);
        }
        return true;
    }
    z_stream* take() {
        QMutexLocker lock(&m_mutex);
        while (m_free.empty())
            m_returned.wait(&m_mutex);
        z_stream* zs = m_free.back();
        m_free.pop_back();
        return zs;
    }
    void give(z_stream* zs) {
        QMutexLocker lock(&m_mutex);
        m_free.push_back(zs);
        m_returned.wakeOne();
    }

private:
    std::vector<z_stream> m_streams;
    size_t m_ready = 0;
    std::vector<z_stream*> m_free;
    QMutex m_mutex;
    QWaitCondition m_returned;
};

// Everything a worker writes into was allocated on the reading thread, so that the workers'
// own heaps stay empty and what the pass holds is the window alone; only a stream an edit
// changes passes through a worker's own buffers.
void deflateChunk(Chunk& chunk, Deflaters& deflaters, const StoredStreams::Edit& edit) {
    z_stream* zs = deflaters.take();
    qsizetype used = 0;
    for (Piece& p : chunk.pieces) {
        if (p.dataAt < 0)
            continue;
        const QByteArrayView t(chunk.bytes.constData() + (p.at - chunk.at), p.end - p.at);
        if (edit && storedHolds(t, p, edit.mark)) {
            thread_local QByteArray data, edited;
            storedData(t, p, data);
            if (edit.apply(data, edited)) {
                qsizetype size = deflateData(edited, *zs, chunk.out.data() + used,
                                             chunk.out.size() - used);
                if (size < 0) {
                    // Rare: what was put in outweighs the room a stored stream leaves.
                    p.grown.resize(qsizetype(compressBound(uLong(edited.size()))) + 64);
                    size = deflateData(edited, *zs, p.grown.data(), p.grown.size());
                    if (size < 0) {
                        p.grown.clear();
                        continue;
                    }
                    p.grown.resize(size);
                    p.outSize = size;
                    continue;
                }
                p.outAt = used;
                p.outSize = size;
                used += size;
                continue;
            }
        }
        const qsizetype size = deflateStored(t, p, *zs, chunk.out.data() + used, chunk.out.size() - used);
        if (size < 0)
            continue;
        p.outAt = used;
        p.outSize = size;
        used += size;
    }
    deflaters.give(zs);
}

// Where Qt's plain file keeps its table, read from its end: `xref`, one section `0 N`, N
// entries of 20 bytes, then the trailer.
struct Layout {
    qint64 xrefAt = -1, entriesAt = 0, count = 0;
    QByteArray trailer;
    qsizetype trailerEnd = -1;
    qint64 firstObject = 0, inUse = 0;
    quint64 places = 0; // each in-use entry's number and offset, hashed and summed
};

// An object's number and place, mixed so that a sum of them stands for the set.
quint64 placeHash(qint64 number, qint64 offset) {
    quint64 x = (quint64(number) << 32) ^ quint64(offset);
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

constexpr qint64 kEntries = 1 << 12;

std::optional<Layout> readLayout(QFile& file) {
    const qint64 size = file.size();
    // Qt keeps its offsets in ints; a file past that is not its plain form.
    if (size < 32 || size > qint64(INT_MAX))
        return std::nullopt;
    const QByteArray end = readAt(file, size - std::min<qint64>(size, 1024), 1024);
    const qsizetype startxref = end.lastIndexOf("startxref");
    Layout l;
    if (qsizetype i = startxref + 9; startxref < 0 || (skipWhite(end, i), !readNumber(end, i, l.xrefAt)))
        return std::nullopt;
    if (l.xrefAt <= 0 || l.xrefAt >= size)
        return std::nullopt;
    const QByteArray head = readAt(file, l.xrefAt, 64);
    qsizetype i = 4;
    qint64 first = -1;
    if (!head.startsWith("xref"))
        return std::nullopt;
    skipWhite(head, i);
    if (!readNumber(head, i, first) || first != 0 || (skipWhite(head, i), !readNumber(head, i, l.count)))
        return std::nullopt;
    while (i < head.size() && head[i] != '\n')
        ++i;
    l.entriesAt = l.xrefAt + i + 1;
    if (l.count <= 0 || l.count > (size - l.entriesAt) / 20)
        return std::nullopt;
    const qint64 trailerAt = l.entriesAt + l.count * 20;
    l.trailer = readAt(file, trailerAt, size - trailerAt);
    l.trailerEnd = l.trailer.indexOf("startxref");
    if (!l.trailer.startsWith("trailer") || l.trailerEnd < 0 || l.trailer.indexOf("/Prev") >= 0 ||
        l.trailer.indexOf("/XRefStm") >= 0 || l.trailer.indexOf("/Encrypt") >= 0)
        return std::nullopt;
    // The objects follow the header one after another up to the xref; the first is where the
    // lowest offset in the table points.
    l.firstObject = l.xrefAt;
    for (qint64 part = 0; part < l.count; part += kEntries) {
        const qint64 n = std::min(kEntries, l.count - part);
        const QByteArray entries = readAt(file, l.entriesAt + part * 20, n * 20);
        if (entries.size() != n * 20)
            return std::nullopt;
        for (qint64 e = 0; e < n; ++e) {
            const QByteArrayView entry(entries.constData() + e * 20, 20);
            if (entry[17] != 'n')
                continue;
            qsizetype k = 0;
            qint64 offset = 0;
            if (!readNumber(entry, k, offset) || offset <= 0 || offset >= l.xrefAt)
                return std::nullopt;
            l.firstObject = std::min(l.firstObject, offset);
            l.places += placeHash(part + e, offset);
            ++l.inUse;
        }
    }
    if (l.inUse == 0)
        return std::nullopt;
    return l;
}

// The new file as it is written.
struct Output {
    QFileDevice& file;
    qint64 written = 0;
    bool ok = true; // every write went through

    void write(QByteArrayView bytes) {
        written += bytes.size();
        ok = ok && file.write(bytes.data(), bytes.size()) == bytes.size();
    }
};

// What copying the objects found.
struct Copied {
    bool sound = true;      // false: the file's form was not as read
    qint64 objects = 0;     // objects read
    qint64 deflated = 0;    // stored streams deflated
    qint64 end = -1;        // where the objects end
    bool lengthsLeft = false; // a length object came before its stream
};

// Qt's objects from `at` on, until `atEnd` says they end, written to `out` one after another,
// every stored stream deflated on up to `most` threads, each object's new offset in `offsets`.
Copied copyObjects(Body& body, Table& table, qint64 at, const std::function<bool(qint64)>& atEnd,
                   Output& out, NewOffsets& offsets, int most,
                   const StoredStreams::Edit& edit = {}) {
    Copied c;
    const auto write = [&](QByteArrayView bytes) { out.write(bytes); };
    qint64& written = out.written;
    // A fixed window of chunks in flight, written in order, on a few threads of the pass's own
    // (each thread that allocates keeps a heap of its own).
    const int workers = std::clamp(QThread::idealThreadCount() - 1, 1, most);
    const size_t window = size_t(workers) + 2;
    Deflaters deflaters(workers);
    if (!deflaters.init()) {
        c.sound = false;
        return c;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    std::deque<Chunk> flight;
    std::vector<std::pair<QByteArray, QByteArray>> spare;
    const auto cleanup = qScopeGuard([&] {
        for (Chunk& chunk : flight)
            chunk.done.waitForFinished();
    });
    std::map<int, qint64> lengths; // length object -> its stream's new length, till written
    bool& sound = c.sound;
    const auto writeChunk = [&](Chunk& chunk) {
        chunk.done.waitForFinished();
        for (const Piece& p : chunk.pieces) {
            if (!offsets.set(p.number, quint32(written))) {
                sound = false;
                return;
            }
            const QByteArrayView t(chunk.bytes.constData() + (p.at - chunk.at), p.end - p.at);
            if (const auto length = lengths.find(p.number); length != lengths.end()) {
                const qsizetype obj = t.indexOf(QByteArrayView("obj"));
                qsizetype k = obj + 3;
                skipWhite(t, k);
                qint64 old = 0;
                const qsizetype numberAt = k;
                if (obj < 0 || !readNumber(t, k, old)) {
                    sound = false;
                    return;
                }
                write(t.first(numberAt));
                write(QByteArray::number(length->second));
                write(t.sliced(k));
                lengths.erase(length);
                continue;
            }
            if (p.outSize < 0) {
                write(t);
                continue;
            }
            ++c.deflated;
            if (p.lengthObject > 0) {
                lengths[p.lengthObject] = p.outSize;
                write(t.first(p.dataAt));
            } else {
                write(t.first(p.lengthAt));
                write(QByteArray::number(p.outSize));
                write(t.sliced(p.lengthEnd, p.dataAt - p.lengthEnd));
            }
            write(p.grown.isEmpty() ? QByteArrayView(chunk.out.constData() + p.outAt, p.outSize)
                                    : QByteArrayView(p.grown));
            write(t.sliced(p.dataEnd));
        }
    };

    Chunk* chunk = nullptr; // the one being filled
    const auto writeFront = [&] {
        writeChunk(flight.front());
        spare.push_back({std::move(flight.front().bytes), std::move(flight.front().out)});
        flight.pop_front();
    };
    const auto dispatch = [&](qint64 end) {
        Chunk& d = *chunk;
        chunk = nullptr;
        const QByteArrayView span = body.view(d.at, end - d.at);
        d.bytes.resize(span.size());
        std::memcpy(d.bytes.data(), span.data(), size_t(span.size()));
        body.drop(end);
        // Deflated, the streams take no more room than stored, but for their headers.
        qsizetype room = 0;
        for (const Piece& p : d.pieces)
            if (p.dataAt >= 0)
                room += (p.dataEnd - p.dataAt) + (p.dataEnd - p.dataAt) / 256 + 64;
        d.out.resize(room);
        d.done = QtConcurrent::run(&pool, [&d, &deflaters, &edit] { deflateChunk(d, deflaters, edit); });
    };
    // A large object (the page tree of a long batch, a font) is written here, once the window
    // is, straight from what was read, its stored stream deflated out in pieces: it is held
    // once, not three times.
    QByteArray piece;
    const auto writeLarge = [&](const Piece& p) {
        while (!flight.empty() && sound && out.ok)
            writeFront();
        const QByteArrayView t = body.view(p.at, p.end - p.at);
        z_stream* zs = deflaters.take();
        const auto give = qScopeGuard([&] { deflaters.give(zs); });
        if (!offsets.set(p.number, quint32(written)) || lengths.count(p.number) ||
            deflateReset(zs) != Z_OK) {
            sound = false;
            return;
        }
        if (p.dataAt < 0) {
            write(t);
            body.drop(p.end);
            return;
        }
        write(t.first(p.dataAt));
        piece.resize(64 * 1024);
        qint64 length = 0;
        const auto drain = [&](int flush) {
            int status = Z_OK;
            do {
                zs->next_out = reinterpret_cast<Bytef*>(piece.data());
                zs->avail_out = uInt(piece.size());
                status = deflate(zs, flush);
                const qsizetype n = piece.size() - qsizetype(zs->avail_out);
                write(QByteArrayView(piece.constData(), n));
                length += n;
            } while (status == Z_OK && (zs->avail_in > 0 || (flush == Z_FINISH)));
            return flush == Z_FINISH ? status == Z_STREAM_END : status == Z_OK || status == Z_BUF_ERROR;
        };
        QByteArray data, edited;
        const bool marked = edit && storedHolds(t, p, edit.mark);
        if (marked)
            storedData(t, p, data);
        if (marked && edit.apply(data, edited)) {
            zs->next_in = reinterpret_cast<Bytef*>(edited.data());
            zs->avail_in = uInt(edited.size());
            sound = drain(Z_NO_FLUSH);
        } else {
            for (qsizetype i = p.dataAt + 2; i < p.dataEnd - 4 && sound;) {
                const int n = uchar(t[i + 1]) | uchar(t[i + 2]) << 8;
                zs->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(t.data() + i + 5));
                zs->avail_in = uInt(n);
                sound = drain(Z_NO_FLUSH);
                i += 5 + n;
            }
        }
        sound = sound && drain(Z_FINISH);
        ++c.deflated;
        lengths[p.lengthObject] = length;
        write(t.sliced(p.dataEnd));
        body.drop(p.end);
    };
    while (sound && out.ok && !atEnd(at)) {
        Piece p;
        if (!parseObject(body, table, at, p)) {
            sound = false;
            break;
        }
        ++c.objects;
        if (p.end - p.at > kLargeBytes && (p.dataAt < 0 || p.lengthObject > 0)) {
            if (chunk)
                dispatch(at);
            writeLarge(p);
        } else {
            if (!chunk) {
                if (flight.size() == window)
                    writeFront();
                chunk = &flight.emplace_back();
                if (!spare.empty()) {
                    // The buffers of a chunk written go to the next: the pass touches no new
                    // memory.
                    chunk->bytes = std::move(spare.back().first);
                    chunk->out = std::move(spare.back().second);
                    spare.pop_back();
                }
                chunk->at = at;
            }
            chunk->pieces.push_back(p);
            if (p.end - chunk->at >= kChunkBytes)
                dispatch(p.end);
        }
        at = p.end;
    }
    if (chunk && sound)
        dispatch(chunk->pieces.back().end);
    while (!flight.empty() && sound && out.ok) {
        writeChunk(flight.front());
        flight.pop_front();
    }
    c.end = at;
    c.lengthsLeft = !lengths.empty();
    return c;
}

// The new xref, from the old one's entries and the objects' new offsets, and the trailer;
// false when the old table does not read back.
bool writeTail(QFile& file, const Layout& l, NewOffsets& offsets, Output& out) {
    if (!offsets.finish(l.count))
        return false;
    const qint64 newXref = out.written;
    QByteArray xref = "xref\n0 " + QByteArray::number(l.count) + '\n';
    for (qint64 part = 0; part < l.count && out.ok; part += kEntries) {
        const qint64 n = std::min(kEntries, l.count - part);
        const QByteArray entries = readAt(file, l.entriesAt + part * 20, n * 20);
        if (entries.size() != n * 20)
            return false;
        xref.reserve(xref.size() + n * 20);
        for (qint64 e = 0; e < n; ++e) {
            const QByteArrayView entry(entries.constData() + e * 20, 20);
            quint32 offset = 0;
            if (!offsets.next(part + e, offset))
                return false;
            if (entry[17] != 'n') {
                xref += entry;
                continue;
            }
            if (offset == 0)
                return false;
            char line[24];
            std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(offset));
            xref.append(line, 20);
        }
        out.write(xref);
        xref.clear();
    }
    out.write(QByteArrayView(l.trailer).first(l.trailerEnd));
    out.write("startxref\n" + QByteArray::number(newXref) + "\n%%EOF\n");
    return true;
}

// The table of a file still being written is not there yet: each object is taken where it is
// found, and its place added to a sum that the table, once written, must give too. A stream's
// indirect length is the one Qt writes right after it.
class Following : public Table {
public:
    quint64 places = 0;

    bool placed(qint64 number, qint64 at) override {
        places += placeHash(number, at);
        return true;
    }

    // `\nendstream\nendobj\nN 0 obj\nLENGTH\nendobj`, LENGTH the bytes before that newline.
    std::optional<qint64> length(Body& body, qint64 number, qint64 dataAt) override {
        const QByteArray close = "\nendstream\nendobj\n" + QByteArray::number(number) + " 0 obj\n";
        qsizetype from = 0;
        for (qint64 n = 64 * 1024; n <= (qint64(64) << 20); n *= 2) {
            const QByteArrayView v = body.view(dataAt, n);
            bool partial = false; // the length object runs past what was read
            for (qsizetype k; (k = v.indexOf(QByteArrayView(close), from)) >= 0; from = k + 1) {
                qsizetype i = k + close.size();
                qint64 value = 0;
                const bool read = readNumber(v, i, value);
                if (i + 7 > v.size()) {
                    partial = true;
                    from = k;
                    break;
                }
                if (read && value == k && v.sliced(i).startsWith("\nendobj"))
                    return value;
            }
            if (v.size() < n)
                return std::nullopt;
            if (!partial)
                from = std::max(from, v.size() - close.size() + 1);
        }
        return std::nullopt;
    }
};

} // namespace

struct StoredStreams::Follower::State {
    State(const QString& at, StoredStreams::Edit change)
        : path(at), file(at), written(at + QStringLiteral(".XXXXXX")), out{written},
          edit(std::move(change)) {}
    QString path;
    QFile file;
    // Beside Qt's file, and put in its place without a sync: Qt's file is a spool itself, and
    // the file the user named is synced once whole.
    QTemporaryFile written;
    Output out;
    const StoredStreams::Edit edit;
    NewOffsets offsets;
    Copied copied;
    quint64 places = 0;
    qint64 firstObject = -1;
    bool closed = false; // Qt has written the file whole, or it is given up
    std::mutex mutex;
    std::condition_variable closing;
    std::thread thread;

    void close() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            closed = true;
        }
        closing.notify_all();
    }

    // The file's end once it has `want` bytes, or once it is closed. Qt's pages come every
    // few tens of microseconds; a job that waits (a dialog) is looked at less and less often.
    qint64 grow(qint64 want) {
        auto pause = std::chrono::microseconds(500);
        for (std::unique_lock<std::mutex> lock(mutex);;) {
            const bool whole = closed; // a size read after the close is the file's
            struct stat st {};
            if (::fstat(file.handle(), &st) != 0)
                return 0;
            if (st.st_size >= want || whole)
                return st.st_size;
            const qint64 before = st.st_size;
            closing.wait_for(lock, pause);
            if (::fstat(file.handle(), &st) == 0 && st.st_size == before)
                pause = std::min(pause * 2, std::chrono::microseconds(16000));
        }
    }

    void follow() {
        Body body(file, 0, 0, [this](qint64 want) { return grow(want); });
        // `%PDF-1.4`, a line of high bytes, then the objects.
        const QByteArrayView head = body.view(0, 64);
        const qsizetype line = head.indexOf('\n');
        const qsizetype second = line < 0 ? -1 : head.indexOf('\n', line + 1);
        if (!head.startsWith("%PDF-") || second < 0) {
            copied.sound = false;
            return;
        }
        firstObject = second + 1;
        out.write(head.first(firstObject));
        body.drop(firstObject);
        Following table;
        copied = copyObjects(
            body, table, firstObject,
            [&](qint64 at) { return body.view(at, 4) == QByteArrayView("xref"); }, out, offsets,
            kFollowingThreads, edit);
        places = table.places;
    }
};

StoredStreams::Follower::Follower(const QString& path, Edit edit)
    : d(std::make_unique<State>(path, std::move(edit))) {
    if (!d->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !d->written.open() ||
        !d->offsets.open()) {
        d->copied.sound = false;
        return;
    }
    try {
        d->thread = std::thread([this] { d->follow(); });
    } catch (const std::system_error&) {
        d->copied.sound = false; // no thread to spare: the rewrite deflates after Qt
    }
}

StoredStreams::Follower::~Follower() {
    d->close();
    if (d->thread.joinable())
        d->thread.join();
}

bool StoredStreams::Follower::finish(const std::function<bool()>& keep) {
    d->close();
    if (!d->thread.joinable())
        return false;
    d->thread.join();
    const Copied& c = d->copied;
    if (!c.sound || !d->out.ok || c.lengthsLeft || c.deflated == 0)
        return false;
    QFile file(d->path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Every object the table holds, each where it was found, and nothing else.
    const std::optional<Layout> l = readLayout(file);
    if (!l || l->xrefAt != c.end || l->firstObject != d->firstObject || l->inUse != c.objects ||
        l->places != d->places || (keep && !keep()))
        return false;
    if (!writeTail(file, *l, d->offsets, d->out) || !d->out.ok || !d->written.flush() ||
        ::rename(QFile::encodeName(d->written.fileName()).constData(),
                 QFile::encodeName(d->path).constData()) != 0)
        return false;
    d->written.setAutoRemove(false);
    return true;
}

StoredStreams::StoredStreams() {
    ++t_storing;
}

StoredStreams::~StoredStreams() {
    --t_storing;
}

bool StoredStreams::takeWritten() {
    const bool written = t_written;
    t_written = false;
    return written;
}

bool StoredStreams::deflateFile(const QString& path, QString* error, const Edit& edit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // the rewrite says what is wrong
    const std::optional<Layout> l = readLayout(file);
    if (!l)
        return true;
    Xref table(path, l->entriesAt, l->count);
    NewOffsets offsets;
    QSaveFile saved(path);
    Output out{saved};
    if (!table.open() || !offsets.open() || !saved.open(QIODevice::WriteOnly))
        return true;
    const auto failed = [&] {
        if (error)
            *error = out.file.errorString();
        return false;
    };
    out.write(readAt(file, 0, l->firstObject));
    Body body(file, l->firstObject, l->xrefAt);
    // Every object is checked against the table as read.
    const Copied c = copyObjects(
        body, table, l->firstObject, [&](qint64 at) { return at >= l->xrefAt; }, out, offsets,
        edit ? kEditThreads : kAfterThreads, edit);
    if (!out.ok)
        return failed();
    if (!c.sound || c.lengthsLeft || c.objects != l->inUse || c.deflated == 0)
        return true; // not Qt's form after all, a length before its stream, or nothing stored
    if (!writeTail(file, *l, offsets, out))
        return true;
    return out.ok && saved.commit() ? true : failed();
}

// zlib's own, under the program's: Qt's PDF engine deflates through it with no setting of its
// own, so this is the one place where its level can be chosen. Every other caller, and every
// other thread, gets its level unchanged.
extern "C" int deflateInit_(z_streamp stream, int level, const char* version, int streamSize) {
    using Init = int (*)(z_streamp, int, const char*, int);
    static const Init zlibInit = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "deflateInit_"));
    if (t_storing > 0) {
        t_written = true;
        // Stored blocks look nothing up: the smallest hash table, which every page's stream
        // would clear, writes the same bytes.
        return deflateInit2_(stream, Z_NO_COMPRESSION, Z_DEFLATED, MAX_WBITS, 1,
                             Z_DEFAULT_STRATEGY, version, streamSize);
    }
    return zlibInit(stream, level, version, streamSize);
}
