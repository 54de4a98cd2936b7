#pragma once

#include "render/Page.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CodeSymbol;
class QTemporaryFile;
class QThreadPool;

// A batch's codes reach the PDF without Qt writing their modules: writing a QR's few hundred
// rectangles on the painting thread costs more than the rest of its page. Each code is drawn
// with one marker rectangle in place of its own; the stored-streams pass (the follower while Qt
// writes, or the pass after it) puts the symbol's rectangles, written by the thread that
// encoded it, in place of the marker, so the page stream holds the very bytes Qt would have
// written. The rectangles wait in a temporary file, so a long batch of distinct codes keeps its
// memory flat.
class CodeStandIns {
public:
    CodeStandIns();
    ~CodeStandIns();
    CodeStandIns(const CodeStandIns&) = delete;
    CodeStandIns& operator=(const CodeStandIns&) = delete;

    // `page` with a marker for each code that draws as rectangles. A code it would not draw
    // (hidden, too small, not encoded) stays as it is, as does every code once the store
    // cannot be written.
    Page withStandIns(const Page& page);

    // The markers in a page stream's `data` replaced by their rectangles into `edited`; false
    // when `data` holds none. Safe on several threads at once, while pages are still drawn too:
    // a marker's rectangles are stored before its page is drawn.
    bool putBack(QByteArrayView data, QByteArray& edited) const;

    // The store written out for putBack. False when it could not be.
    bool finish();
    // Markers drawn, and whether the pass found every one of them.
    qint64 drawn() const { return m_drawn; }
    bool allPutBack() const { return m_putBack.load() == m_drawn; }
    // A pass given up put its markers in no file: the next one counts afresh.
    void countAgain() { m_putBack = 0; }
    // Once every marker is put back: the store goes, its page cache (tens of megabytes in a
    // long batch) freed on the pool while the job ends. putBack finds nothing after it.
    void letGoOfStore();

    // The x of every marker, in the symbol's own units; its y is the symbol's number in the
    // store. No drawing of ours places a rectangle there.
    static constexpr int kMarkerX = -7340033;
    // How every marker starts in a page stream.
    static QByteArray marker();

private:
    struct Seen {
        std::shared_ptr<const CodeSymbol> symbol;
        std::shared_ptr<const CodeSymbol> standIn;
    };
    std::shared_ptr<const CodeSymbol> standInFor(const std::shared_ptr<const CodeSymbol>& symbol);

    // The rectangles not yet handed on, to the writer: it writes them on a thread of its own
    // and lets them go.
    void writePending();
    // Entry `number`'s rectangles appended to `edited`; false when there is none.
    bool appendRects(qint64 number, QByteArray& edited) const;

    static constexpr qsizetype kWriteBytes = 1 << 20;
    std::unique_ptr<QTemporaryFile> m_store;
    int m_storeFd = -1; // written and read by offset, never through the QFile
    bool m_failed = false;
    std::atomic<bool> m_writeFailed{false};
    qint64 m_stored = 0;
    struct Entry {
        qint64 offset;
        qint64 size;
        QByteArray rects; // held until the writer has put them in the store
    };
    // Guards the entries, which putBack reads while the drawing thread adds to them and the
    // writer lets their rectangles go.
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    size_t m_handedOn = 0; // entries before it are with the writer or written
    qint64 m_pendingBytes = 0;
    // The last symbol drawn at each place in a page's codes: a typed code is the same symbol
    // on every page, and its rectangles are stored once.
    std::vector<Seen> m_recent;
    qint64 m_drawn = 0;
    mutable std::atomic<qint64> m_putBack{0};
    // Last, so that it is gone, its writes done, before what they touch.
    std::unique_ptr<QThreadPool> m_writer;
    QFuture<void> m_writing;
};
