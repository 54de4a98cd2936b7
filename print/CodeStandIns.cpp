/*
 * Swaps a page's codes for symbols of one numbered rectangle, and later swaps those rectangles in
 * the page stream for the stored bytes of the real ones. The drawing thread numbers each new
 * symbol by its place in m_entries and hands the bytes in batches to a pool of one thread. putBack
 * may run meanwhile: it takes a symbol's bytes from memory until they are written, and from the
 * file afterwards. finish belongs after the last page is drawn, and letGoOfStore after the last
 * putBack, which needs the file.
 */
#include "print/CodeStandIns.h"

#include "print/JpegPassThrough.h"
#include "render/CodeSymbol.h"

#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <unistd.h>

namespace {

// A marker as Qt writes it: its x, the symbol's number, then its width and height.
const QByteArray kMarkerStart = QByteArray::number(CodeStandIns::kMarkerX) + ' ';
// For symbol 7 the whole marker reads "-7340033 7 3 5 re" and a newline. The 3 and 5 must match
// the rectangle standInFor makes, or putBack recognises no marker.
constexpr QByteArrayView kMarkerEnd = " 3 5 re\n";

} // namespace

QByteArray CodeStandIns::marker() {
    return kMarkerStart;
}

CodeStandIns::CodeStandIns() = default;
CodeStandIns::~CodeStandIns() {
    letGoOfStore();
}

void CodeStandIns::letGoOfStore() {
    // The write job uses m_storeFd, so it must end before the file goes.
    m_writing.waitForFinished();
    if (!m_store)
        return;
    // Held open past the removal, the file is freed when this last handle closes.
    const int kept = ::dup(m_storeFd);
    m_store.reset();
    m_storeFd = -1;
    m_failed = true; // no store: no more markers
    closeOnPool(kept);
}

Page CodeStandIns::withStandIns(const Page& page) {
    Page out = page;
    if (m_recent.size() < size_t(out.codes.size()))
        m_recent.resize(size_t(out.codes.size()));
    for (qsizetype k = 0; k < out.codes.size(); ++k) {
        CodeDraw& c = out.codes[k];
        // What codes::draw leaves out draws no marker either: every marker drawn is counted.
        const QRectF rect = c.rect.normalized();
        if (!c.visible || rect.width() < 1 || rect.height() < 1 || !c.symbol || !c.symbol->ok() ||
            c.symbol->size().isEmpty() || c.symbol->rects().isEmpty() ||
            c.symbol->pdfRects().isEmpty())
            continue;
        Seen& seen = m_recent[size_t(k)];
        // Compared by pointer: m_recent keeps the symbol alive, so no other symbol can turn up at
        // its address.
        if (seen.symbol != c.symbol) {
            auto standIn = standInFor(c.symbol);
            if (!standIn)
                continue;
            seen = Seen{c.symbol, std::move(standIn)};
        }
        c.symbol = seen.standIn;
        // Counted per drawing, not per symbol: a code repeated on 50 pages is stored once but adds
        // 50, just as putBack counts each marker it replaces.
        ++m_drawn;
    }
    return out;
}

std::shared_ptr<const CodeSymbol>
CodeStandIns::standInFor(const std::shared_ptr<const CodeSymbol>& symbol) {
    if (m_failed)
        return nullptr;
    if (!m_store) {
        m_store = std::make_unique<QTemporaryFile>();
        if (!m_store->open()) {
            m_failed = true;
            return nullptr;
        }
        m_storeFd = m_store->handle();
    }
    const QByteArray& rects = symbol->pdfRects();
    qint64 number = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Entries are never removed, so an index stays good as the symbol's number. Offsets add up
        // the sizes before them: symbols of 900 and 400 bytes get 0 and 900, leaving m_stored at
        // 1300.
        number = qint64(m_entries.size());
        m_entries.push_back(Entry{m_stored, rects.size(), rects}); // shared, not copied
    }
    m_stored += rects.size();
    m_pendingBytes += rects.size();
    // Written a megabyte at a time: a write for each page would cost more than the page.
    if (m_pendingBytes >= kWriteBytes)
        writePending();
    // A write fails on the pool's thread and is noticed here, at the next new symbol, which then
    // keeps its own rectangles.
    if (m_writeFailed) {
        m_failed = true;
        return nullptr;
    }
    return symbol->withRects({QRectF(kMarkerX, double(number), 3, 5)});
}

void CodeStandIns::writePending() {
    struct Batch {
        size_t from = 0;
        qint64 offset = 0;
        std::vector<QByteArray> rects;
    } batch;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        batch.from = m_handedOn;
        if (batch.from == m_entries.size())
            return;
        batch.offset = m_entries[batch.from].offset;
        for (size_t i = batch.from; i < m_entries.size(); ++i)
            batch.rects.push_back(m_entries[i].rects);
        m_handedOn = m_entries.size();
    }
    m_pendingBytes = 0;
    if (!m_writer) {
        m_writer = std::make_unique<QThreadPool>();
        m_writer->setMaxThreadCount(1);
    }
    // One batch at a time: the last is long written by the time the next is full.
    m_writing.waitForFinished();
    m_writing = QtConcurrent::run(m_writer.get(), [this, batch = std::move(batch)]() mutable {
        qint64 at = batch.offset;
        for (const QByteArray& r : batch.rects) {
            if (::pwrite(m_storeFd, r.constData(), size_t(r.size()), at) != r.size())
                m_writeFailed = true;
            at += r.size();
        }
        {
            // Only after the writes: once appendRects finds the rectangles null, it reads the file
            // instead.
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (size_t i = 0; i < batch.rects.size(); ++i)
                m_entries[batch.from + i].rects = QByteArray();
        }
        batch.rects.clear(); // freed here, off the drawing thread
    });
}

bool CodeStandIns::appendRects(qint64 number, QByteArray& edited) const {
    qint64 offset = 0, size = 0;
    {
        // Offset and size are copied out under the lock, so the read from disk runs without it and
        // holds no reference into m_entries, which may move as it grows.
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (number >= qint64(m_entries.size()))
            return false;
        const Entry& e = m_entries[size_t(number)];
        if (!e.rects.isNull()) {
            edited.append(e.rects);
            return true;
        }
        offset = e.offset;
        size = e.size;
    }
    const qsizetype start = edited.size();
    edited.resize(start + size);
    return ::pread(m_storeFd, edited.data() + start, size_t(size), offset) == size;
}

bool CodeStandIns::finish() {
    if (!m_store)
        return true;
    // Hands on the last entries, which never reached kWriteBytes.
    writePending();
    m_writing.waitForFinished();
    return !m_failed && !m_writeFailed;
}

bool CodeStandIns::putBack(QByteArrayView data, QByteArray& edited) const {
    qsizetype at = data.indexOf(kMarkerStart);
    if (at < 0)
        return false;
    edited.resize(0);
    edited.reserve(data.size() + 4096);
    qsizetype copied = 0;
    qint64 found = 0;
    for (; at >= 0; at = data.indexOf(kMarkerStart, at + 1)) {
        // Qt starts each rectangle on a line of its own.
        if (at > 0 && data[at - 1] != '\n')
            continue;
        qsizetype i = at + kMarkerStart.size();
        qint64 number = 0;
        const qsizetype digits = i;
        // Twelve digits stay far inside a qint64; a thirteenth makes the kMarkerEnd test fail.
        while (i < data.size() && data[i] >= '0' && data[i] <= '9' && i - digits < 12)
            number = number * 10 + (data[i++] - '0');
        if (i == digits || !data.sliced(i).startsWith(kMarkerEnd))
            continue;
        const qsizetype before = edited.size();
        edited.append(data.data() + copied, at - copied);
        if (!appendRects(number, edited)) {
            edited.resize(before); // left as it is: the count of markers put back tells
            continue;
        }
        // Moves on only once the rectangles are in, so a marker that could not be replaced goes
        // out unchanged with the next piece copied.
        copied = i + kMarkerEnd.size();
        ++found;
    }
    if (found == 0)
        return false;
    edited.append(data.data() + copied, data.size() - copied);
    m_putBack += found;
    return true;
}
