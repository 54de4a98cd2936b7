#include "render/ImageSource.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>

namespace {

// Pure white becomes transparent, as pictures on pre-printed forms are scanned on white.
QImage whiteToTransparent(QImage image) {
    // Premultiplied is what the painter blends fastest; white becomes 0 either way.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == 0x00FFFFFF)
                line[x] = 0;
    }
    return image;
}

} // namespace

std::shared_ptr<ImageSource> ImageSource::fromBytes(const QByteArray& bytes, Mode mode) {
    std::shared_ptr<ImageSource> source(new ImageSource);
    source->m_bytes = bytes;
    source->m_mode = mode;
    if (bytes.isEmpty())
        return source;
    const Header h = header(bytes);
    const QSize size = h.size; // from the header only
    if (size.isValid() && qint64(size.width()) * size.height() <= kMaxPixels &&
        h.scans <= kMaxJpegScans)
        source->m_sourceSize = size;
    return source;
}

ImageSource::Header ImageSource::header(const QByteArray& bytes) {
    // Held here, the bytes' block can neither be freed nor written (a write would copy it):
    // the same block is the same bytes.
    thread_local QByteArray lastBytes;
    thread_local Header last;
    // Only reads: data_ptr() is not const, but hands out the handle unchanged.
    auto& handle = const_cast<QByteArray&>(bytes).data_ptr();
    const bool owned = handle.isMutable(); // not raw data, whose memory may be reused
    if (owned && handle.isSharedWith(lastBytes.data_ptr()) && bytes.isSharedWith(lastBytes))
        return last;
    Header h;
    QByteArray shared = bytes; // the buffer reads a copy of the handle, never the caller's
    QBuffer buffer(&shared);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    h.readable = reader.canRead();
    h.size = h.readable ? reader.size() : QSize();
    h.scans = jpegScanCount(bytes);
    if (owned) {
        lastBytes = bytes;
        last = h;
    }
    return h;
}

int ImageSource::jpegScanCount(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return 0;
    const auto isRestart = [](uchar m) { return m >= 0xD0 && m <= 0xD7; };
    int scans = 0;
    qsizetype i = 2;
    while (i + 1 < n) {
        if (data[i] != 0xFF)
            break; // not at a marker: damaged, which the decoder reports
        const uchar marker = data[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD9) // end of image
            break;
        if (marker == 0x01 || isRestart(marker)) { // markers without a length
            i += 2;
            continue;
        }
        if (i + 3 >= n)
            break;
        i += 2 + ((qsizetype(data[i + 2]) << 8) | data[i + 3]);
        if (marker != 0xDA)
            continue;
        ++scans;
        // The scan's coded data runs to the next marker that is neither a stuffed zero nor
        // a restart.
        while (i + 1 < n) {
            const void* ff = std::memchr(data + i, 0xFF, size_t(n - i - 1));
            if (!ff) {
                i = n;
                break;
            }
            i = static_cast<const uchar*>(ff) - data;
            if (data[i + 1] != 0x00 && !isRestart(data[i + 1]))
                break;
            i += 2;
        }
    }
    return scans;
}

std::shared_ptr<ImageSource> ImageSource::fromImage(const QImage& image) {
    std::shared_ptr<ImageSource> source(new ImageSource);
    source->m_fixed = true;
    source->m_sourceSize = image.size();
    source->m_cachedFor = image.size();
    source->m_cached = image;
    return source;
}

QImage ImageSource::imageFor(const QSize& wanted) const {
    if (!isValid() || wanted.isEmpty())
        return QImage();
    m_requested = true;
    if (m_fixed)
        return m_cached;
    // Decoded at the drawn size, so drawing is a 1:1 copy; never beyond the source's pixels.
    const QSize target = m_sourceSize.boundedTo(wanted.expandedTo(QSize(1, 1)));
    if (!m_cached.isNull() && m_cachedFor == target)
        return m_cached;
    QByteArray bytes = m_bytes; // shared, not copied
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The pixel bound was checked against the header; Qt's default 256 MB cap would refuse
    // a 600-dpi scan that we mean to decode at a reduced size.
    reader.setAllocationLimit(int(kMaxPixels * 4 / (1024 * 1024)) + 1);
    reader.setAutoTransform(true);
    if (target != m_sourceSize)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) {
        m_decodeFailed = true;
        return QImage();
    }
    if (m_mode == Mode::WhiteTransparent)
        image = whiteToTransparent(std::move(image));
    m_cachedFor = target;
    m_cached = image;
    return m_cached;
}
