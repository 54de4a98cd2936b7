#include "print/JpegPassThrough.h"

#include <QBuffer>
#include <QDir>
#include <QHashFunctions>
#include <QImageReader>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <jpeglib.h>
#include <jerror.h>
#include <unistd.h>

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

// What one block of luma coefficients says of white. White needs the luma sample at 255 (in
// YCbCr, the chroma can only lower one of R, G and B): a block whose bound (its mean plus every
// other coefficient at its largest) stays below that is free of white, and one that reaches it
// is transformed exactly to be sure. Coefficients beyond any that 8-bit samples give come only
// from damaged data, where decoders' integer transforms overflow: such a block may show
// anything, white too.
class BlockTest {
public:
    enum Verdict { Free, Exact, Unsure };

    explicit BlockTest(const JQUANT_TBL& quant) {
        for (int k = 0; k < 64; ++k) {
            const int q = quant.quantval[k];
            m_quant[size_t(k)] = q;
            // A coefficient's largest share of a sample, in 8000ths: C(u) C(v) / 4, rounded up.
            const int share = k == 0 ? 0 : k < 8 || k % 8 == 0 ? 1415 : 2000;
            const int weight = (q * share + kUnit - 1) / kUnit;
            m_fits = m_fits && weight <= 32767;
            m_weight[size_t(k)] = qint16(std::min(weight, 32767));
            m_limit[size_t(k)] = qint16(q ? std::min(kLargest / q, 32767) : 32767);
        }
    }

    Verdict operator()(const JCOEF* c) const {
        qint64 ac = 0;
#ifdef __SSE2__
        if (m_fits) {
            // |c| times its weight in 16-bit lanes, summed in pairs: eight blocks' worth of
            // scalar work in one pass. |c| saturates at 32767, which the limit catches.
            const __m128i zero = _mm_setzero_si128();
            __m128i sum = zero, over = zero;
            for (int i = 0; i < 64; i += 8) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
                const __m128i a = _mm_max_epi16(x, _mm_subs_epi16(zero, x));
                over = _mm_or_si128(
                    over, _mm_cmpgt_epi16(a, _mm_load_si128(
                                                 reinterpret_cast<const __m128i*>(&m_limit[size_t(i)]))));
                sum = _mm_add_epi32(
                    sum, _mm_madd_epi16(a, _mm_load_si128(
                                               reinterpret_cast<const __m128i*>(&m_weight[size_t(i)]))));
            }
            if (_mm_movemask_epi8(over))
                return Unsure;
            sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
            sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
            ac = qint64(_mm_cvtsi128_si32(sum)) * kUnit;
        } else
#endif
        {
            for (int k = 0; k < 64; ++k) {
                const int a = std::abs(int(c[k]));
                if (a > m_limit[size_t(k)])
                    return Unsure;
                ac += qint64(a) * m_weight[size_t(k)];
            }
            ac *= kUnit;
        }
        // In 8000ths of a level: the mean, 128 + DC q / 8, and the rest at its largest.
        const qint64 bound = (128 * 8 + qint64(c[0]) * m_quant[0]) * 1000 + ac;
        return bound < qint64(kWhiteFrom * 8 * 1000) ? Free : Exact;
    }

    // Whether the block's exact transform comes near white anywhere.
    bool reachesWhite(const JCOEF* c) const {
        // basis[x][u]: a sample's share of coefficient u along one axis, C(u)/2 cos((2x+1)u pi/16).
        static const auto basis = [] {
            std::array<std::array<double, 8>, 8> b{};
            for (int x = 0; x < 8; ++x)
                for (int u = 0; u < 8; ++u)
                    b[x][u] =
                        (u ? 0.5 : 0.5 / std::sqrt(2.0)) * std::cos((2 * x + 1) * u * M_PI / 16);
            return b;
        }();
#ifdef __SSE2__
        // The same sums in single precision, four samples at a time: its error, some
        // thousandths of a level, is far inside the margin below pure white.
        alignas(16) static const auto columns = [] { // columns[u][x] = basis[x][u]
            std::array<std::array<float, 8>, 8> b{};
            for (int u = 0; u < 8; ++u)
                for (int x = 0; x < 8; ++x)
                    b[size_t(u)][size_t(x)] = float(basis[size_t(x)][size_t(u)]);
            return b;
        }();
        __m128 rows[8][2]; // the transform along x of each row of coefficients
        for (int v = 0; v < 8; ++v) {
            __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
            for (int u = 0; u < 8; ++u) {
                const int k = v * 8 + u;
                if (!c[k])
                    continue;
                const __m128 a = _mm_set1_ps(float(c[k] * m_quant[size_t(k)]));
                low = _mm_add_ps(low, _mm_mul_ps(a, _mm_load_ps(&columns[size_t(u)][0])));
                high = _mm_add_ps(high, _mm_mul_ps(a, _mm_load_ps(&columns[size_t(u)][4])));
            }
            rows[v][0] = low;
            rows[v][1] = high;
        }
        const __m128 from = _mm_set1_ps(float(kWhiteFrom - 0.01));
        for (int y = 0; y < 8; ++y) {
            __m128 low = _mm_set1_ps(128), high = low;
            for (int v = 0; v < 8; ++v) {
                const __m128 b = _mm_set1_ps(float(basis[size_t(y)][size_t(v)]));
                low = _mm_add_ps(low, _mm_mul_ps(b, rows[v][0]));
                high = _mm_add_ps(high, _mm_mul_ps(b, rows[v][1]));
            }
            if (_mm_movemask_ps(_mm_or_ps(_mm_cmpge_ps(low, from), _mm_cmpge_ps(high, from))))
                return true;
        }
        return false;
#else
        double rows[8][8]; // the transform along x of each row of coefficients
        for (int v = 0; v < 8; ++v)
            for (int x = 0; x < 8; ++x) {
                double sum = 0;
                for (int u = 0; u < 8; ++u)
                    sum += basis[x][u] * c[v * 8 + u] * m_quant[size_t(v * 8 + u)];
                rows[v][x] = sum;
            }
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                double sum = 128;
                for (int v = 0; v < 8; ++v)
                    sum += basis[y][v] * rows[v][x];
                if (sum >= kWhiteFrom)
                    return true;
            }
        return false;
#endif
    }

    // Whether a block may decode to white at all.
    bool mayBeWhite(const JCOEF* c) const {
        const Verdict v = (*this)(c);
        return v == Unsure || (v == Exact && reachesWhite(c));
    }

private:
    // Integer transforms and their rounding stay within a few levels of this one.
    static constexpr double kWhiteFrom = 249;
    // The weights are in units of 16 8000ths, rounded up, to fit 16 bits.
    static constexpr int kUnit = 16;
    // 8-bit samples give coefficients (times their quantizer) of at most about 1024.
    static constexpr int kLargest = 4096;
    alignas(16) std::array<qint16, 64> m_weight{};
    alignas(16) std::array<qint16, 64> m_limit{};
    std::array<int, 64> m_quant{};
    bool m_fits = true;
};

// Reading a JPEG's coefficients for the white test. One scan holding every component (the
// common camera JPEG) is read an iMCU row at a time: libjpeg asks its memory manager for the
// whole image's coefficients, and gets one row of blocks for each component instead, which
// it fills as it decodes and the test reads before the next row. Other JPEGs keep libjpeg's
// own arrays.
struct CoefficientReading {
    struct Band {
        std::unique_ptr<JBLOCK[]> blocks;
        std::vector<JBLOCKROW> rows;
    };
    jpeg_error_mgr errors;
    std::jmp_buf jump;
    jpeg_decompress_struct info;
    std::array<Band, MAX_COMPONENTS> bands;
    int requested = 0;
    std::optional<BlockTest> test;
    JDIMENSION bandAt = 0; // the first block row the luma band holds
    bool bandFilled = false;

    static CoefficientReading& of(j_common_ptr c) {
        return *static_cast<CoefficientReading*>(c->client_data);
    }

    static jvirt_barray_ptr request(j_common_ptr c, int, boolean, JDIMENSION blocksPerRow,
                                    JDIMENSION, JDIMENSION rowsAtOnce) {
        CoefficientReading& r = of(c);
        if (r.requested >= MAX_COMPONENTS)
            ERREXIT(c, JERR_NOT_COMPILED);
        Band& band = r.bands[size_t(r.requested++)];
        band.blocks = std::make_unique<JBLOCK[]>(size_t(blocksPerRow) * rowsAtOnce); // zeroed
        for (JDIMENSION y = 0; y < rowsAtOnce; ++y)
            band.rows.push_back(band.blocks.get() + size_t(y) * blocksPerRow);
        return reinterpret_cast<jvirt_barray_ptr>(&band);
    }

    static JBLOCKARRAY access(j_common_ptr c, jvirt_barray_ptr array, JDIMENSION startRow,
                              JDIMENSION rows, boolean) {
        CoefficientReading& r = of(c);
        auto& band = *reinterpret_cast<Band*>(array);
        if (rows > band.rows.size())
            ERREXIT(c, JERR_BAD_VIRTUAL_ACCESS);
        if (&band == &r.bands[0]) {
            if (r.bandFilled && r.lumaBandMayBeWhite())
                std::longjmp(r.jump, 1);
            r.bandAt = startRow;
            r.bandFilled = true;
        }
        return band.rows.data();
    }

    // Tests the luma rows held and clears them for the next: the decoder writes only a
    // block's non-zero coefficients.
    bool lumaBandMayBeWhite() {
        const jpeg_component_info& luma = info.comp_info[0];
        if (!test) {
            if (!luma.quant_table)
                return true;
            test.emplace(*luma.quant_table);
        }
        const Band& band = bands[0];
        const JDIMENSION width = luma.width_in_blocks;
        for (size_t y = 0; y < band.rows.size() && bandAt + y < luma.height_in_blocks; ++y) {
            JCOEF* block = band.rows[y][0];
            for (JDIMENSION b = 0; b < width; ++b, block += DCTSIZE2) {
                if (test->mayBeWhite(block))
                    return true;
                clear(block);
            }
        }
        return false;
    }

    // A block's 128 bytes in plain stores: a memset of them is a string instruction, whose
    // start costs more than the stores.
    static void clear(JCOEF* block) {
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        auto* to = reinterpret_cast<__m128i*>(block);
        _mm_storeu_si128(to, zero);
        _mm_storeu_si128(to + 1, zero);
        _mm_storeu_si128(to + 2, zero);
        _mm_storeu_si128(to + 3, zero);
        _mm_storeu_si128(to + 4, zero);
        _mm_storeu_si128(to + 5, zero);
        _mm_storeu_si128(to + 6, zero);
        _mm_storeu_si128(to + 7, zero);
#else
        std::memset(block, 0, sizeof(JBLOCK));
#endif
    }
};

// Whether the JPEG may decode to a pure white pixel, told from its DCT data alone, without
// the inverse transforms, the upsampling and the colour conversion of a full decode. True
// whenever it cannot tell: colour spaces other than YCbCr and grey, or a JPEG libjpeg refuses.
bool mayHoldWhite(const QByteArray& bytes) {
    CoefficientReading reading;
    jpeg_decompress_struct& info = reading.info;
    info.err = jpeg_std_error(&reading.errors);
    reading.errors.error_exit = [](j_common_ptr c) {
        std::longjmp(CoefficientReading::of(c).jump, 1);
    };
    reading.errors.output_message = [](j_common_ptr) {};
    info.client_data = &reading;
    if (setjmp(reading.jump)) {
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
    const bool banded = !info.progressive_mode && info.comps_in_scan == info.num_components;
    if (banded) {
        info.mem->request_virt_barray = CoefficientReading::request;
        info.mem->access_virt_barray = CoefficientReading::access;
    }
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&info);
    bool white = false;
    if (banded) {
        white = !reading.bandFilled || reading.lumaBandMayBeWhite(); // the last row
    } else if (!coefficients || !luma.quant_table) {
        white = true;
    } else {
        const BlockTest test(*luma.quant_table);
        for (JDIMENSION row = 0; row < luma.height_in_blocks && !white; ++row) {
            JBLOCKARRAY blocks = (*info.mem->access_virt_barray)(
                reinterpret_cast<j_common_ptr>(&info), coefficients[0], row, 1, FALSE);
            for (JDIMENSION b = 0; b < luma.width_in_blocks && !white; ++b)
                white = test.mayBeWhite(blocks[0][b]);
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

// pread or pwrite over a whole range, going on where either stops short.
template <typename Transfer>
bool wholeRange(qint64 size, Transfer transfer) {
    for (qint64 done = 0; done < size;) {
        const ssize_t n = transfer(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The store is written with pwrite at places taken beforehand, from the pool as well as here.
bool writeAt(int fd, const QByteArray& bytes, qint64 at) {
    return wholeRange(bytes.size(), [&](qint64 done) {
        return ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done),
                        off_t(at + done));
    });
}

bool readAt(int fd, char* to, qint64 size, qint64 at) {
    return wholeRange(size, [&](qint64 done) {
        return ::pread(fd, to + done, size_t(size - done), off_t(at + done));
    });
}

// The disk writes of copied JPEGs are started after every so many bytes.
constexpr qint64 kSyncEvery = 8 << 20;

// Tells JPEGs apart quickly; equal hashes are confirmed on the bytes.
size_t contentKey(const QByteArray& bytes) {
    return qHash(QByteArrayView(bytes), size_t(bytes.size()));
}

} // namespace

// The last close of a large file frees its pages, some milliseconds for a batch's photos: a
// worker thread does it while the print goes on.
void closeOnPool(int fd) {
    if (fd >= 0)
        QThreadPool::globalInstance()->start([fd] { ::close(fd); });
}

// The work waits in the pool's queue, but the thread that would wait idle for it (the one
// drawing the pages) may take it first: the pool then finds it taken and goes on.
struct JpegPassThrough::Work {
    int fd = -1;
    qint64 at = 0;
    QByteArray bytes;
    QSize size;
    bool masked = false;
    Stored stored;
    std::atomic_flag taken;
    std::atomic<bool> finished{false};

    // Whether this call did the work.
    bool run() {
        if (taken.test_and_set(std::memory_order_acq_rel))
            return false;
        stored.written = writeAt(fd, bytes, at);
        if (stored.written && masked)
            stored.mask = zlibWhiteMask(bytes, size);
        bytes = QByteArray();
        finished.store(true, std::memory_order_release);
        return true;
    }

    // Done when this returns, here or on the thread that took it first.
    void complete(QFuture<void>& done) {
        if (!run() && !finished.load(std::memory_order_acquire))
            done.waitForFinished();
    }
};



JpegPassThrough::JpegPassThrough() = default;

JpegPassThrough::~JpegPassThrough() {
    for (Pending& p : m_pending)
        p.done.waitForFinished();
    if (m_store) {
        const int kept = ::dup(m_store->handle());
        m_store.reset();
        closeOnPool(kept);
    }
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
            seen.image = addImage(source, *info);
        it = m_seen.emplace(source.get(), seen).first;
    }
    return it->second.image < 0 ? source : m_images[size_t(it->second.image)].standIn;
}

int JpegPassThrough::addImage(const std::shared_ptr<const ImageSource>& source,
                              const JpegInfo& info) {
    const bool masked = source->mode() == ImageSource::Mode::WhiteTransparent;
    const size_t key = contentKey(source->bytes());
    if (const int same = sameJpeg(*source, masked, key); same >= 0)
        return same;
    if (masked && qint64(info.width) * info.height > kMaxMaskPixels)
        return -1;
    const QByteArray bytes = source->bytes();
    // The bytes are written on the pool; their place is taken on the disk first, so that a
    // full disk still leaves this picture to be drawn decoded.
    if (!openStore() || !reserve(bytes.size()))
        return -1;

    Image image;
    image.info = info;
    image.offset = m_stored;
    image.size = bytes.size();
    image.masked = masked;
    image.firstSource = source;
    m_stored += image.size;
    const int number = int(m_images.size());
    image.standIn = ImageSource::fromImage(standInImage(quint32(number)));
    m_images.push_back(image);
    m_byContent.emplace(key, number);
    // Writing the bytes away and decoding them for the mask are most of a distinct photo's
    // cost: they run on the pool while the pages are drawn, and finishMasks collects them.
    auto work = std::make_shared<Work>();
    work->fd = m_store->handle();
    work->at = image.offset;
    work->bytes = bytes;
    work->size = QSize(info.width, info.height);
    work->masked = masked;
    m_pending.push_back({number, work, QtConcurrent::run([work] { work->run(); })});
    // Keeps the pictures waiting for their store few, so the bytes they hold stay few. When
    // they are too many, this thread does some of their work rather than wait for the pool.
    const size_t most = size_t(std::max(2, 2 * QThreadPool::globalInstance()->maxThreadCount()));
    while (!m_pending.empty() &&
           (m_pending.front().work->finished.load(std::memory_order_acquire) ||
            m_pending.size() > most))
        if (!m_pending.front().work->finished.load(std::memory_order_acquire) && helpOne())
            continue;
        else if (!storeMask())
            m_failed = true;
    return number;
}

// The image already made of the same bytes in the same mode, or -1.
int JpegPassThrough::sameJpeg(const ImageSource& source, bool masked, size_t key) {
    const QByteArray& bytes = source.bytes();
    const auto [from, to] = m_byContent.equal_range(key);
    for (auto it = from; it != to; ++it) {
        const Image& image = m_images[size_t(it->second)];
        if (image.masked != masked || image.size != bytes.size())
            continue;
        const std::shared_ptr<const ImageSource> first = image.firstSource.lock();
        if (first ? first->bytes() == bytes : sameStoredBytes(it->second, bytes))
            return it->second;
    }
    return -1;
}

bool JpegPassThrough::sameStoredBytes(int image, const QByteArray& bytes) {
    for (Pending& p : m_pending)
        if (p.image == image)
            p.work->complete(p.done);
    const Image& stored = m_images[size_t(image)];
    QByteArray held(stored.size, Qt::Uninitialized);
    return readAt(m_store->handle(), held.data(), stored.size, stored.offset) && held == bytes;
}

// The newest work no thread has taken yet, done here; false when there is none.
bool JpegPassThrough::helpOne() {
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it)
        if (it->work->run())
            return true;
    return false;
}

bool JpegPassThrough::storeMask() {
    Pending pending = std::move(m_pending.front());
    m_pending.pop_front();
    pending.work->complete(pending.done);
    const Stored& stored = pending.work->stored;
    if (!stored.written)
        return false;
    Image& image = m_images[size_t(pending.image)];
    if (stored.mask.isEmpty())
        return true;
    image.maskSize = stored.mask.size();
    return store(stored.mask, &image.maskOffset);
}

bool JpegPassThrough::finishMasks() {
    while (!m_pending.empty())
        if (!m_pending.front().work->finished.load(std::memory_order_acquire) && helpOne())
            continue;
        else if (!storeMask())
            m_failed = true;
    return !m_failed;
}

bool JpegPassThrough::openStore() {
    if (m_store)
        return true;
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                 QStringLiteral("/printdesk-jpeg-XXXXXX"));
    if (!file->open())
        return false;
    m_store = std::move(file);
    return true;
}

// Takes the disk space of a write that follows on the pool, some megabytes at a time. A file
// system that cannot say so beforehand lets the write itself fail.
bool JpegPassThrough::reserve(qint64 size) {
    if (m_stored + size <= m_reserved)
        return true;
    const qint64 chunk = std::max<qint64>(m_stored + size - m_reserved, 8 << 20);
    if (::fallocate(m_store->handle(), FALLOC_FL_KEEP_SIZE, off_t(m_reserved), off_t(chunk)) != 0)
        return errno == EOPNOTSUPP;
    m_reserved += chunk;
    return true;
}

bool JpegPassThrough::store(const QByteArray& bytes, qint64* offset) {
    if (!openStore() || !writeAt(m_store->handle(), bytes, m_stored))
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
    if (!m_store)
        return false;
    // Through memory: on one file system the kernel's own copy is no faster, and writes into
    // one file from several threads wait on each other.
    QByteArray chunk;
    for (qint64 done = 0; done < size; done += chunk.size()) {
        chunk.resize(std::min<qint64>(size - done, 1 << 20));
        if (!readAt(m_store->handle(), chunk.data(), chunk.size(), offset + done) ||
            out.write(chunk) != chunk.size())
            return false;
    }
    m_copiedUnsynced += size;
    auto* file = qobject_cast<QFileDevice*>(&out);
    if (m_copiedUnsynced >= kSyncEvery && file && file->handle() >= 0 && file->flush()) {
        ::sync_file_range(file->handle(), 0, 0, SYNC_FILE_RANGE_WRITE); // only a head start
        m_copiedUnsynced = 0;
    }
    return true;
}

QByteArray JpegPassThrough::read(qint64 offset, qint64 size) const {
    QByteArray bytes(size, Qt::Uninitialized);
    return m_store && readAt(m_store->handle(), bytes.data(), size, offset) ? bytes : QByteArray();
}
