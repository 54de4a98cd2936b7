#include "print/JpegPassThrough.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace {

// The stand-in's samples: a fixed pattern around the image number and its complement, so no
// ordinary picture is ever taken for one. Colourful, or Qt would write it as grey.
constexpr int kSampleBytes = JpegPassThrough::kStandInWidth * 3;
constexpr uchar kPattern[kSampleBytes] = {
    0x12, 0x9A, 0x34, 0xE1, 0x56, 0x0F, 0x78, 0xC3, 0x2D, 0xB4, 0x4B, 0x96, // signature
    0,    0,    0,    0,    0,    0,    0,    0,                            // number, ~number
    0xA5, 0x3C, 0x69, 0xF0, 0x1E, 0xD2, 0x87, 0x5A, 0x0C, 0xE7, 0x71, 0x38, 0x9F, 0x46,
    0xBD, 0x2B, 0xCE, 0x64, 0x13, 0xF8, 0x8A, 0x57, 0xE4, 0x39, 0xA0, 0x6D, 0xD7, 0x1B};
constexpr int kNumberAt = 12;

QByteArray standInSamples(quint32 number) {
    QByteArray s(reinterpret_cast<const char*>(kPattern), kSampleBytes);
    for (int i = 0; i < 4; ++i) {
        s[kNumberAt + i] = char((number >> (8 * i)) & 0xFF);
        s[kNumberAt + 4 + i] = char((~number >> (8 * i)) & 0xFF);
    }
    return s;
}

QImage standInImage(quint32 number) {
    const QByteArray s = standInSamples(number);
    QImage image(JpegPassThrough::kStandInWidth, 1, QImage::Format_RGB32);
    for (int x = 0; x < image.width(); ++x)
        image.setPixel(x, 0, qRgb(uchar(s[3 * x]), uchar(s[3 * x + 1]), uchar(s[3 * x + 2])));
    return image;
}

// Where the decoded picture is pure white, as ImageSource makes it transparent: one bit a
// pixel, rows padded to whole bytes, 1 where nothing is painted. Empty when nothing is white.
QByteArray whiteMask(const QImage& decoded) {
    const QImage image = decoded.convertToFormat(QImage::Format_RGB32);
    const int width = image.width(), height = image.height();
    const int stride = (width + 7) / 8;
    QByteArray bits(qsizetype(stride) * height, '\0');
    QRgb any = 0;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* out = reinterpret_cast<uchar*>(bits.data()) + qsizetype(stride) * y;
        for (int x0 = 0; x0 < width; x0 += 8) {
            const int n = std::min(8, width - x0);
            uchar byte = 0;
            for (int i = 0; i < n; ++i)
                byte |= uchar(((line[x0 + i] & 0x00FFFFFF) == 0x00FFFFFF) << (7 - i));
            out[x0 >> 3] = byte;
            any |= byte;
        }
    }
    return any ? bits : QByteArray();
}

// Whether the JPEG may decode to a pure white pixel, told from its DCT data alone, without
// the inverse transforms, the upsampling and the colour conversion of a full decode. White
// needs the luma sample at 255 (in YCbCr, the chroma can only lower one of R, G and B): a
// luma block whose bound (its mean plus every other coefficient at its largest) stays below
// that is free of white, and a block that reaches it is transformed here to be sure. True
// whenever it cannot tell: colour spaces other than YCbCr and grey, or a JPEG libjpeg refuses.
bool mayHoldWhite(const QByteArray& bytes) {
    struct Errors {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    } errors;
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<Errors*>(c->err)->jump, 1);
    };
    errors.manager.output_message = [](j_common_ptr) {};
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    const jpeg_component_info& luma = info.comp_info[0];
    if ((info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_GRAYSCALE) ||
        luma.h_samp_factor != info.max_h_samp_factor ||
        luma.v_samp_factor != info.max_v_samp_factor) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&info);
    const JQUANT_TBL* quant = info.comp_info[0].quant_table;
    if (!coefficients || !quant) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    // basis[x][u]: a sample's share of coefficient u along one axis, C(u)/2 cos((2x+1)u pi/16).
    static const auto basis = [] {
        std::array<std::array<double, 8>, 8> b{};
        for (int x = 0; x < 8; ++x)
            for (int u = 0; u < 8; ++u)
                b[x][u] = (u ? 0.5 : 0.5 / std::sqrt(2.0)) * std::cos((2 * x + 1) * u * M_PI / 16);
        return b;
    }();
    // Integer transforms and their rounding stay within a few levels of this one.
    constexpr double kWhiteFrom = 249;
    // A coefficient's largest share of a sample, times 8000, rounded up: C(u) C(v) / 4.
    static const auto kShare = [] {
        std::array<int, 64> share{};
        for (int k = 1; k < 64; ++k)
            share[k] = k < 8 || k % 8 == 0 ? 1415 : 2000;
        return share;
    }();
    // Each coefficient's quantizer times its share, for the bound below in floats.
    std::array<float, 64> weight{};
    for (int k = 1; k < 64; ++k)
        weight[size_t(k)] = float(quant->quantval[k]) * float(kShare[size_t(k)]);
    bool white = false;
    for (JDIMENSION row = 0; row < luma.height_in_blocks && !white; ++row) {
        JBLOCKARRAY blocks = (*info.mem->access_virt_barray)(
            reinterpret_cast<j_common_ptr>(&info), coefficients[0], row, 1, FALSE);
        for (JDIMENSION b = 0; b < luma.width_in_blocks && !white; ++b) {
            const JCOEF* c = blocks[0][b];
            // The bound in thousandths of an eighth of a level, summed in eight lanes for the
            // compiler to run side by side; a float's rounding is far inside kWhiteFrom's margin.
            std::array<float, 8> lanes{};
            for (int i = 0; i < 64; i += 8)
                for (int j = 0; j < 8; ++j)
                    lanes[size_t(j)] += std::abs(float(c[i + j])) * weight[size_t(i + j)];
            double bound = (128 * 8 + double(c[0]) * quant->quantval[0]) * 1000;
            for (float lane : lanes)
                bound += lane;
            if (bound < kWhiteFrom * 8 * 1000)
                continue;
            double rows[8][8]; // the transform along x of each row of coefficients
            for (int v = 0; v < 8; ++v)
                for (int x = 0; x < 8; ++x) {
                    double sum = 0;
                    for (int u = 0; u < 8; ++u)
                        sum += basis[x][u] * c[v * 8 + u] * quant->quantval[v * 8 + u];
                    rows[v][x] = sum;
                }
            for (int y = 0; y < 8 && !white; ++y)
                for (int x = 0; x < 8 && !white; ++x) {
                    double sum = 128;
                    for (int v = 0; v < 8; ++v)
                        sum += basis[y][v] * rows[v][x];
                    white = sum >= kWhiteFrom;
                }
        }
    }
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return white;
}

// The zlib stream of the JPEG's white mask (empty when nothing is white), for a worker
// thread. A JPEG that does not decode draws nothing when drawn decoded: its mask hides all.
QByteArray zlibWhiteMask(QByteArray bytes, QSize size) {
    if (!mayHoldWhite(bytes))
        return QByteArray();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false); // orientation 1: nothing to turn
    reader.setAllocationLimit(int(JpegPassThrough::kMaxMaskPixels * 4 / (1024 * 1024)) + 1);
    const QImage decoded = reader.read();
    const QByteArray mask =
        decoded.size() == size
            ? whiteMask(decoded)
            : QByteArray(qsizetype((size.width() + 7) / 8) * size.height(), char(0xFF));
    // qCompress puts the length before zlib's own stream, which is what /FlateDecode reads.
    return mask.isEmpty() ? QByteArray() : qCompress(mask, 6).mid(4);
}

} // namespace

JpegPassThrough::JpegPassThrough() = default;

JpegPassThrough::~JpegPassThrough() {
    for (Pending& p : m_pending)
        p.mask.waitForFinished();
}

Page JpegPassThrough::withStandIns(const Page& page) {
    Page out = page;
    if (out.background && out.drawBackground)
        out.background = standInFor(out.background);
    for (PictureDraw& p : out.pictures)
        if (p.image && p.visible)
            p.image = standInFor(p.image);
    return out;
}

std::shared_ptr<const ImageSource>
JpegPassThrough::standInFor(const std::shared_ptr<const ImageSource>& source) {
    if (!source || !source->isValid())
        return source;
    auto it = m_seen.find(source.get());
    if (it != m_seen.end() && it->second.source.lock() != source)
        it = (m_seen.erase(it), m_seen.end()); // a new picture at a freed one's address
    if (it == m_seen.end()) {
        if (m_seen.size() >= m_sweepAt) {
            std::erase_if(m_seen, [](const auto& entry) { return entry.second.source.expired(); });
            m_sweepAt = std::max<size_t>(256, m_seen.size() * 2);
        }
        Seen seen{source, -1};
        const std::optional<JpegInfo> info = JpegInfo::read(source->bytes());
        if (info && info->fitsPdf() && source->sourceSize() == QSize(info->width, info->height))
            seen.image = addImage(*source, *info);
        it = m_seen.emplace(source.get(), seen).first;
    }
    return it->second.image < 0 ? source : m_images[size_t(it->second.image)].standIn;
}

int JpegPassThrough::addImage(const ImageSource& source, const JpegInfo& info) {
    const bool masked = source.mode() == ImageSource::Mode::WhiteTransparent;
    QByteArray key = QCryptographicHash::hash(source.bytes(), QCryptographicHash::Sha1);
    key += masked ? 'm' : 'o';
    if (const auto found = m_byContent.constFind(key); found != m_byContent.cend())
        return *found;

    Image image;
    image.info = info;
    if (masked) {
        if (qint64(info.width) * info.height > kMaxMaskPixels)
            return -1;
        // Decoding the JPEG for its mask is most of a distinct photo's cost: it runs on the
        // pool while the pages are drawn, and its result is stored by finishMasks.
        m_pending.push_back(
            {int(m_images.size()), QtConcurrent::run(zlibWhiteMask, source.bytes(),
                                                     QSize(info.width, info.height))});
    }
    if (!store(source.bytes(), &image.offset))
        return -1;
    image.size = source.bytes().size();
    const int number = int(m_images.size());
    image.standIn = ImageSource::fromImage(standInImage(quint32(number)));
    m_images.push_back(image);
    m_byContent.insert(key, number);
    // Keeps the masks waiting for their store few, so the decoded bytes they hold stay few.
    const size_t most = size_t(std::max(2, 2 * QThreadPool::globalInstance()->maxThreadCount()));
    while (!m_pending.empty() && (m_pending.front().mask.isFinished() || m_pending.size() > most))
        if (!storeMask())
            m_failed = true;
    return number;
}

bool JpegPassThrough::storeMask() {
    const Pending pending = std::move(m_pending.front());
    m_pending.pop_front();
    const QByteArray zlib = pending.mask.result();
    Image& image = m_images[size_t(pending.image)];
    if (zlib.isEmpty())
        return true;
    image.maskSize = zlib.size();
    return store(zlib, &image.maskOffset);
}

bool JpegPassThrough::finishMasks() {
    while (!m_pending.empty())
        if (!storeMask())
            m_failed = true;
    return !m_failed;
}

bool JpegPassThrough::store(const QByteArray& bytes, qint64* offset) {
    if (!m_store) {
        auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                     QStringLiteral("/printdesk-jpeg-XXXXXX"));
        if (!file->open())
            return false;
        m_store = std::move(file);
    }
    if (!m_store->seek(m_stored) || m_store->write(bytes) != bytes.size())
        return false;
    *offset = m_stored;
    m_stored += bytes.size();
    return true;
}

const JpegPassThrough::Image* JpegPassThrough::imageOf(QByteArrayView samples, int width,
                                                       int height) const {
    settle();
    if (width != kStandInWidth || height != 1 || samples.size() != kSampleBytes)
        return nullptr;
    quint32 number = 0, check = 0;
    for (int i = 0; i < 4; ++i) {
        number |= quint32(uchar(samples[kNumberAt + i])) << (8 * i);
        check |= quint32(uchar(samples[kNumberAt + 4 + i])) << (8 * i);
    }
    if (check != ~number || number >= m_images.size() ||
        samples != QByteArrayView(standInSamples(number)))
        return nullptr;
    return &m_images[number];
}

// The masks belong to what addImage decided; storing the last of them completes it, so the
// readers of the images may ask for it.
void JpegPassThrough::settle() const {
    if (!m_pending.empty())
        const_cast<JpegPassThrough*>(this)->finishMasks();
}

QList<const JpegPassThrough::Image*> JpegPassThrough::drawnImages() const {
    settle();
    QList<const Image*> drawn;
    for (const Image& image : m_images)
        if (image.standIn->wasRequested())
            drawn << &image;
    return drawn;
}

bool JpegPassThrough::copy(qint64 offset, qint64 size, QIODevice& out) const {
    if (!m_store || !m_store->seek(offset))
        return false;
    QByteArray chunk;
    for (qint64 left = size; left > 0; left -= chunk.size()) {
        chunk = m_store->read(std::min<qint64>(left, 1 << 20));
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

QByteArray JpegPassThrough::read(qint64 offset, qint64 size) const {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    return copy(offset, size, buffer) ? buffer.data() : QByteArray();
}
