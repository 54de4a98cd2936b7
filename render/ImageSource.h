#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <memory>

// Encoded picture bytes, decoded lazily at the size a target needs and kept, so redraws and
// every page of a batch draw the very same QImage (PDF output then stores it once).
// Oversized or undecodable data yields a null image and is never decoded in full; failed()
// then tells the page which pictures it could not draw.
class ImageSource {
public:
    enum class Mode { Opaque, WhiteTransparent };

    static std::shared_ptr<ImageSource> fromBytes(const QByteArray& bytes, Mode mode);
    // A picture already decoded, drawn as it is at every size: the stand-ins of PDF output.
    static std::shared_ptr<ImageSource> fromImage(const QImage& image);

    const QByteArray& bytes() const { return m_bytes; }
    Mode mode() const { return m_mode; }
    // Whether a target has asked for the picture's pixels, that is, drawn it.
    bool wasRequested() const { return m_requested; }

    QSize sourceSize() const { return m_sourceSize; } // empty when refused or undecodable
    bool isValid() const { return !m_sourceSize.isEmpty(); }
    // Bytes that cannot be drawn: refused at the header (not a picture, over kMaxPixels, more
    // than kMaxJpegScans scans) or found damaged by a decode. A damaged body shows only when
    // decoded, so this is known for certain once the picture has been drawn.
    bool failed() const { return !m_bytes.isEmpty() && (!isValid() || m_decodeFailed); }
    // The picture decoded at no more than `wanted` (never beyond its own size); cached.
    QImage imageFor(const QSize& wanted) const;

    // Pictures above this many pixels are refused before decoding (a 30000 x 30000 bomb).
    static constexpr qint64 kMaxPixels = 150'000'000;
    // Picture files above this size are not read at all.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
    // Every scan of a JPEG is another pass over the whole picture: a few thousand repeated
    // scans take minutes to draw. libjpeg-turbo's own tools stop at the same number.
    static constexpr int kMaxJpegScans = 100;
    // The scans (SOS segments) of JPEG data, counted from the markers without decoding;
    // 0 for data that is not JPEG.
    static int jpegScanCount(const QByteArray& bytes);

    // What the header of picture bytes says, and their JPEG scans. The bytes last asked about
    // on a thread are remembered: a picture file is judged as it is read, and the same bytes
    // again when their source is made.
    struct Header {
        bool readable = false; // a format Qt reads
        QSize size;            // invalid when the header does not tell
        int scans = 0;
    };
    static Header header(const QByteArray& bytes);

private:
    ImageSource() = default;
    QByteArray m_bytes;
    Mode m_mode = Mode::Opaque;
    QSize m_sourceSize;
    bool m_fixed = false; // fromImage: m_cached at every size
    mutable bool m_requested = false;
    mutable QSize m_cachedFor;
    mutable QImage m_cached;
    mutable bool m_decodeFailed = false;
};
