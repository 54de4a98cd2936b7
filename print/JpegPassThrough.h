#pragma once

#include "render/JpegInfo.h"
#include "render/Page.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class QFile;
class QIODevice;

// Closes `fd` on the pool: when it is the file's last reference, the work of freeing the
// file's pages is not the caller's.
void closeOnPool(int fd);

// JPEG pictures and backgrounds go into PDF output as their own bytes (/DCTDecode): decoded and
// written again, a photo grows fivefold and a badge batch becomes a spool job that printers
// choke on. Qt cannot write them so; the pages are drawn with a tiny stand-in picture in place
// of each such JPEG, and the rewrite after Qt's write swaps every stand-in object for the JPEG
// it stands for. The JPEG bytes wait in a temporary file, so a batch of distinct photos keeps
// its memory flat.
class JpegPassThrough {
public:
    // One JPEG of the job, with what the rewrite writes for it.
    struct Image {
        JpegInfo info;
        qint64 offset = 0; // the JPEG's bytes in the store
        qint64 size = 0;
        // Pure white turns transparent on pictures: where the decoded JPEG is white, a 1-bit
        // explicit mask (1 = not painted), zlib-compressed; size 0 when nothing is white.
        qint64 maskOffset = 0;
        qint64 maskSize = 0;
        std::shared_ptr<const ImageSource> standIn;
        bool masked = false;
        // The source the JPEG was first seen in, while it lives: same bytes are told by it.
        std::weak_ptr<const ImageSource> firstSource;
    };

    JpegPassThrough();
    ~JpegPassThrough();
    JpegPassThrough(const JpegPassThrough&) = delete;
    JpegPassThrough& operator=(const JpegPassThrough&) = delete;

    // `page` with a stand-in for each picture and background that can go in as its own bytes.
    Page withStandIns(const Page& page);
    // The stand-in for `source`, or `source` itself when it must be drawn decoded: not a JPEG,
    // turned by EXIF, of a kind PDF readers do not take, or a store that cannot be written.
    std::shared_ptr<const ImageSource> standInFor(const std::shared_ptr<const ImageSource>& source);

    // Waits for the white masks still being made on the worker threads and stores them, as
    // the readers of the images below do first. False when the store could not be written.
    bool finishMasks();

    // The image whose stand-in has these decoded samples (8-bit RGB), or null.
    const Image* imageOf(QByteArrayView samples, int width, int height) const;
    // The images whose stand-ins were drawn: the rewrite must find every one of them.
    QList<const Image*> drawnImages() const;
    // Writes `size` bytes from `offset` of the store to `out`. Into a file, the disk writes
    // start as the copying goes on, so that saving the file waits for little of them.
    bool copy(qint64 offset, qint64 size, QIODevice& out) const;
    QByteArray read(qint64 offset, qint64 size) const;

    // A stand-in is one row of this many pixels, drawn stretched over the JPEG's box.
    static constexpr int kStandInWidth = 16;
    // A picture's mask needs the JPEG decoded whole (on a worker thread); larger pictures are
    // drawn decoded.
    static constexpr qint64 kMaxMaskPixels = 25'000'000;

private:
    struct Seen {
        std::weak_ptr<const ImageSource> source;
        int image = -1; // -1: drawn decoded
    };
    int addImage(const std::shared_ptr<const ImageSource>& source, const JpegInfo& info);
    int sameJpeg(const ImageSource& source, bool masked, size_t key);
    bool sameStoredBytes(int image, const QByteArray& bytes);
    bool openStore();
    bool store(const QByteArray& bytes, qint64* offset);
    bool storeMask(); // the oldest pending mask
    bool reserve(qint64 size);
    void settle() const;

    // What a worker thread did for a new JPEG: its bytes written at their place in the store,
    // and the zlib stream of its white mask (empty when nothing is white or none is wanted).
    struct Stored {
        bool written = false;
        QByteArray mask;
    };
    struct Work; // one JPEG's store write and mask, done by whichever thread takes it first
    struct Pending {
        int image;
        std::shared_ptr<Work> work;
        QFuture<void> done;
    };
    bool helpOne(); // runs a pending JPEG's work here rather than wait idle
    std::deque<Pending> m_pending;
    bool m_failed = false;

    std::unique_ptr<QFile> m_store;
    qint64 m_stored = 0;
    qint64 m_reserved = 0; // the store's disk space taken so far
    mutable qint64 m_copiedUnsynced = 0; // copied out since the disk writes last started
    std::vector<Image> m_images;
    std::unordered_map<const ImageSource*, Seen> m_seen;
    size_t m_sweepAt = 256;
    // A quick hash of the bytes -> images: one object per distinct JPEG, the bytes compared.
    std::unordered_multimap<size_t, int> m_byContent;
};
