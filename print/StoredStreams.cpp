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
#include <dlfcn.h>
#include <map>
#include <optional>
#include <vector>
#include <zlib.h>

namespace {

thread_local int t_storing = 0;
thread_local bool t_written = false;

using pdf_bytes::isWhite;
using pdf_bytes::readAt;
using pdf_bytes::readNumber;
using pdf_bytes::skipWhite;

// The body of the file, read front to back into one buffer that is reused: the bytes from the
// earliest not yet dropped to as far as was asked for. A view stays good until the next call.
class Body {
public:
    Body(QFile& file, qint64 from, qint64 end) : m_file(file), m_at(from), m_end(end) {
        m_file.seek(from);
        m_bytes.resize(kRead);
    }

    // Bytes [pos, pos + n), fewer at the body's end.
    QByteArrayView view(qint64 pos, qint64 n) {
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
    QByteArray m_bytes;
};

// The classic xref on disk, an object's offset looked up by its number, a block at a time:
// objects come in nearly the order of their numbers.
class Xref {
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

// The object at `at`, checked against the xref; false when the file is not in Qt's form.
// A stored zlib stream (78 01, stored blocks, Adler-32) ends by its own blocks; any other
// stream by its /Length.
bool parseObject(Body& body, Xref& xref, qint64 at, Piece& piece) {
    piece = Piece{at, at};
    QByteArrayView v = body.view(at, 32);
    qsizetype i = 0;
    qint64 number = 0, generation = -1;
    if (!readNumber(v, i, number) || (skipWhite(v, i), !readNumber(v, i, generation)) ||
        generation != 0 || (skipWhite(v, i), !v.sliced(i).startsWith("obj")) ||
        xref.offsetOf(number) != at)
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
    const std::optional<qint64> length = indirect ? xref.lengthIn(value) : std::optional(value);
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
// own heaps stay empty and what the pass holds is the window alone.
void deflateChunk(Chunk& chunk, Deflaters& deflaters) {
    z_stream* zs = deflaters.take();
    qsizetype used = 0;
    for (Piece& p : chunk.pieces) {
        if (p.dataAt < 0)
            continue;
        const QByteArrayView t(chunk.bytes.constData() + (p.at - chunk.at), p.end - p.at);
        const qsizetype size = deflateStored(t, p, *zs, chunk.out.data() + used, chunk.out.size() - used);
        if (size < 0)
            continue;
        p.outAt = used;
        p.outSize = size;
        used += size;
    }
    deflaters.give(zs);
}

} // namespace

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

bool StoredStreams::deflateFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // the rewrite says what is wrong
    const qint64 size = file.size();
    // Qt keeps its offsets in ints; a file past that is not its plain form.
    if (size < 32 || size > qint64(INT_MAX))
        return true;
    const QByteArray end = readAt(file, size - std::min<qint64>(size, 1024), 1024);
    const qsizetype startxref = end.lastIndexOf("startxref");
    qint64 xrefAt = -1;
    if (qsizetype i = startxref + 9; startxref < 0 || (skipWhite(end, i), !readNumber(end, i, xrefAt)))
        return true;
    if (xrefAt <= 0 || xrefAt >= size)
        return true;
    // `xref`, one section `0 N`, N entries of 20 bytes, then the trailer.
    const QByteArray head = readAt(file, xrefAt, 64);
    qsizetype i = 4;
    qint64 first = -1, count = 0;
    if (!head.startsWith("xref"))
        return true;
    skipWhite(head, i);
    if (!readNumber(head, i, first) || first != 0 || (skipWhite(head, i), !readNumber(head, i, count)))
        return true;
    while (i < head.size() && head[i] != '\n')
        ++i;
    const qint64 entriesAt = xrefAt + i + 1;
    if (count <= 0 || count > (size - entriesAt) / 20)
        return true;
    const qint64 trailerAt = entriesAt + count * 20;
    const QByteArray trailer = readAt(file, trailerAt, size - trailerAt);
    const qsizetype trailerEnd = trailer.indexOf("startxref");
    if (!trailer.startsWith("trailer") || trailerEnd < 0 || trailer.indexOf("/Prev") >= 0 ||
        trailer.indexOf("/XRefStm") >= 0 || trailer.indexOf("/Encrypt") >= 0)
        return true;
    // The objects follow the header one after another up to the xref; the first is where the
    // lowest offset in the table points, and every one is checked against the table as read.
    qint64 firstObject = xrefAt, inUse = 0;
    constexpr qint64 kEntries = 1 << 12;
    for (qint64 part = 0; part < count; part += kEntries) {
        const qint64 n = std::min(kEntries, count - part);
        const QByteArray entries = readAt(file, entriesAt + part * 20, n * 20);
        if (entries.size() != n * 20)
            return true;
        for (qint64 e = 0; e < n; ++e) {
            const QByteArrayView entry(entries.constData() + e * 20, 20);
            if (entry[17] != 'n')
                continue;
            qsizetype k = 0;
            qint64 offset = 0;
            if (!readNumber(entry, k, offset) || offset <= 0 || offset >= xrefAt)
                return true;
            firstObject = std::min(firstObject, offset);
            ++inUse;
        }
    }
    Xref table(path, entriesAt, count);
    if (inUse == 0 || !table.open())
        return true;

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return true;
    qint64 written = 0;
    bool ok = true;
    const auto write = [&](QByteArrayView bytes) {
        written += bytes.size();
        ok = ok && out.write(bytes.data(), bytes.size()) == bytes.size();
    };
    write(readAt(file, 0, firstObject));

    // A fixed window of chunks in flight, written in order, on a few threads of the pass's own
    // (each thread that allocates keeps a heap of its own).
    const int workers = std::clamp(QThread::idealThreadCount() - 1, 1, 4);
    const size_t window = size_t(workers) + 2;
    Deflaters deflaters(workers);
    if (!deflaters.init())
        return true;
    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    std::deque<Chunk> flight;
    std::vector<std::pair<QByteArray, QByteArray>> spare;
    const auto cleanup = qScopeGuard([&] {
        for (Chunk& c : flight)
            c.done.waitForFinished();
    });
    NewOffsets offsets;
    if (!offsets.open())
        return true;
    std::map<int, qint64> lengths; // length object -> its stream's new length, till written
    qint64 objectsSeen = 0;
    bool sound = true; // false: the file's form was not as read; it stays as it is
    qint64 deflated = 0; // streams deflated: with none, the file stays as it is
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
            ++deflated;
            if (p.lengthObject > 0) {
                lengths[p.lengthObject] = p.outSize;
                write(t.first(p.dataAt));
            } else {
                write(t.first(p.lengthAt));
                write(QByteArray::number(p.outSize));
                write(t.sliced(p.lengthEnd, p.dataAt - p.lengthEnd));
            }
            write(QByteArrayView(chunk.out.constData() + p.outAt, p.outSize));
            write(t.sliced(p.dataEnd));
        }
    };

    Body body(file, firstObject, xrefAt);
    Chunk* chunk = nullptr; // the one being filled
    const auto writeFront = [&] {
        writeChunk(flight.front());
        spare.push_back({std::move(flight.front().bytes), std::move(flight.front().out)});
        flight.pop_front();
    };
    const auto dispatch = [&](qint64 end) {
        Chunk& c = *chunk;
        chunk = nullptr;
        const QByteArrayView span = body.view(c.at, end - c.at);
        c.bytes.resize(span.size());
        std::memcpy(c.bytes.data(), span.data(), size_t(span.size()));
        body.drop(end);
        // Deflated, the streams take no more room than stored, but for their headers.
        qsizetype room = 0;
        for (const Piece& p : c.pieces)
            if (p.dataAt >= 0)
                room += (p.dataEnd - p.dataAt) + (p.dataEnd - p.dataAt) / 256 + 64;
        c.out.resize(room);
        c.done = QtConcurrent::run(&pool, [&c, &deflaters] { deflateChunk(c, deflaters); });
    };
    // A large object (the page tree of a long batch, a font) is written here, once the window
    // is, straight from what was read, its stored stream deflated out in pieces: it is held
    // once, not three times.
    QByteArray piece;
    const auto writeLarge = [&](const Piece& p) {
        while (!flight.empty() && sound && ok)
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
        for (qsizetype i = p.dataAt + 2; i < p.dataEnd - 4 && sound;) {
            const int n = uchar(t[i + 1]) | uchar(t[i + 2]) << 8;
            zs->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(t.data() + i + 5));
            zs->avail_in = uInt(n);
            sound = drain(Z_NO_FLUSH);
            i += 5 + n;
        }
        sound = sound && drain(Z_FINISH);
        ++deflated;
        lengths[p.lengthObject] = length;
        write(t.sliced(p.dataEnd));
        body.drop(p.end);
    };
    for (qint64 at = firstObject; at < xrefAt && sound && ok;) {
        Piece p;
        if (!parseObject(body, table, at, p)) {
            sound = false;
            break;
        }
        ++objectsSeen;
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
    while (!flight.empty() && sound && ok) {
        writeChunk(flight.front());
        flight.pop_front();
    }
    const auto failed = [&] {
        if (error)
            *error = out.errorString();
        return false;
    };
    if (!ok)
        return failed();
    if (!sound || !lengths.empty() || objectsSeen != inUse || deflated == 0)
        return true; // not Qt's form after all, a length before its stream, or nothing stored

    if (!offsets.finish(count))
        return true;
    const qint64 newXref = written;
    QByteArray xref = "xref\n0 " + QByteArray::number(count) + '\n';
    for (qint64 part = 0; part < count && ok; part += kEntries) {
        const qint64 n = std::min(kEntries, count - part);
        const QByteArray entries = readAt(file, entriesAt + part * 20, n * 20);
        if (entries.size() != n * 20)
            return true;
        xref.reserve(xref.size() + n * 20);
        for (qint64 e = 0; e < n; ++e) {
            const QByteArrayView entry(entries.constData() + e * 20, 20);
            quint32 offset = 0;
            if (!offsets.next(part + e, offset))
                return true;
            if (entry[17] != 'n') {
                xref += entry;
                continue;
            }
            if (offset == 0)
                return true;
            char line[24];
            std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(offset));
            xref.append(line, 20);
        }
        write(xref);
        xref.clear();
    }
    write(QByteArrayView(trailer).first(trailerEnd));
    write("startxref\n" + QByteArray::number(newXref) + "\n%%EOF\n");
    return ok && out.commit() ? true : failed();
}

// zlib's own, under the program's: Qt's PDF engine deflates through it with no setting of its
// own, so this is the one place where its level can be chosen. Every other caller, and every
// other thread, gets its level unchanged.
extern "C" int deflateInit_(z_streamp stream, int level, const char* version, int streamSize) {
    using Init = int (*)(z_streamp, int, const char*, int);
    static const Init zlibInit = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "deflateInit_"));
    if (t_storing > 0) {
        level = Z_NO_COMPRESSION;
        t_written = true;
    }
    return zlibInit(stream, level, version, streamSize);
}
