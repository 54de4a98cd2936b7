#include "JpegSamples.h"
#include "PdfMeasure.h"
#include "PdfTools.h"
#include "TestHelpers.h"
#include "print/JpegPassThrough.h"
#include "print/PdfRewrite.h"
#include "render/JpegInfo.h"
#include "render/Renderer.h"

#include <QFile>
#include <QtEndian>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <QPrinter>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace pdf_tools;
using namespace jpeg_samples;
using testing_helpers::readFile;

namespace {

constexpr double kDpi = 300;

// How far a PDF page, drawn at 300 dpi by poppler, is from the renderer's own drawing of the
// page at the same size, inside `box` (canvas pixels). Compared in blocks of 4 x 4 pixels:
// the two resample a grainy photo differently pixel by pixel, which is not what is asked.
// The mean difference of a colour channel, and the 99th percentile, in levels of 255.
struct Difference {
    double mean = 1e9;
    int p99 = 255;
};

QRect deviceRect(const QRectF& canvasBox) {
    return QRectF(canvasBox.topLeft() * kDpi / 96, canvasBox.size() * kDpi / 96).toAlignedRect();
}

// `box` (canvas pixels) of a PDF page as poppler draws it at 300 dpi.
QImage popplerPart(const QString& pdf, int page, const QRectF& box, const QString& prefix) {
    const QRect r = deviceRect(box);
    run("pdftoppm", {"-r", QString::number(kDpi), "-f", QString::number(page), "-l",
                     QString::number(page), "-x", QString::number(r.x()), "-y",
                     QString::number(r.y()), "-W", QString::number(r.width()), "-H",
                     QString::number(r.height()), "-singlefile", pdf, prefix});
    return QImage(prefix + ".ppm").convertToFormat(QImage::Format_RGB32);
}

// The same part of the page as the renderer draws it.
QImage rendererPart(const Page& page, const QRectF& box) {
    const QSize canvas = page.canvasSize();
    const QImage whole = renderer::renderToImage(
        page, QSize(qRound(canvas.width() * kDpi / 96), qRound(canvas.height() * kDpi / 96)));
    return whole.copy(deviceRect(box)).convertToFormat(QImage::Format_RGB32);
}

Difference difference(const QImage& a, const QImage& b) {
    constexpr int kBlock = 4;
    // A few pixels in from the edges, where either side's resampling blends in the page.
    const QRect r = a.rect().adjusted(6, 6, -6, -6).intersected(b.rect());
    if (r.width() < kBlock || r.height() < kBlock)
        return {};
    const auto blockMean = [&](const QImage& image, int x0, int y0, int channel) {
        int sum = 0;
        for (int y = y0; y < y0 + kBlock; ++y)
            for (int x = x0; x < x0 + kBlock; ++x)
                sum += (image.pixel(x, y) >> (8 * channel)) & 0xFF;
        return double(sum) / (kBlock * kBlock);
    };
    std::vector<double> diffs;
    double sum = 0;
    for (int y = r.top(); y + kBlock <= r.bottom() + 1; y += kBlock) {
        for (int x = r.left(); x + kBlock <= r.right() + 1; x += kBlock) {
            for (int channel = 0; channel < 3; ++channel) {
                const double d =
                    std::abs(blockMean(a, x, y, channel) - blockMean(b, x, y, channel));
                diffs.push_back(d);
                sum += d;
            }
        }
    }
    const size_t at = diffs.size() * 99 / 100;
    std::nth_element(diffs.begin(), diffs.begin() + qsizetype(at), diffs.end());
    return {sum / double(diffs.size()), int(std::ceil(diffs[at]))};
}

// Printers and PDF readers turn CMYK into screen colours their own way, unlike Qt's plain
// formula: each band of pure ink keeps its hue and about its lightness, and the inks come
// out the right way round (white paper stays white).
void expectInkBands(const QImage& got, const QImage& want, int bands) {
    for (int i = 0; i < bands; ++i) {
        SCOPED_TRACE(i);
        const QPoint centre(int(got.width() * (i + 0.5) / bands), got.height() / 2);
        const QRgb g = got.pixel(centre);
        const QRgb w = want.pixel(centre);
        EXPECT_NEAR(qGray(g), qGray(w), 60);
        const auto strongest = [](QRgb c) {
            const int v[] = {qRed(c), qGreen(c), qBlue(c)};
            return v[0] - v[1] > 40 && v[0] - v[2] > 40   ? 0
                   : v[1] - v[0] > 40 && v[1] - v[2] > 40 ? 1
                   : v[2] - v[0] > 40 && v[2] - v[1] > 40 ? 2
                                                          : -1;
        };
        EXPECT_EQ(strongest(g), strongest(w));
    }
}

std::shared_ptr<ImageSource> source(const QByteArray& bytes, ImageSource::Mode mode) {
    return ImageSource::fromBytes(bytes, mode);
}

// A pale blue scan under the picture, so what turns transparent shows.
std::shared_ptr<ImageSource> paleBackground() {
    QImage scan(240, 170, QImage::Format_RGB32);
    scan.fill(QColor(170, 200, 235));
    return source(encode(scan, "PNG"), ImageSource::Mode::Opaque);
}

class JpegPdfTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST(JpegInfoTest, HeadersOfEachKind) {
    const QImage picture = photo({64, 48}, 10, 1);
    const QByteArray qt = encode(picture, "JPG", 90);
    const struct {
        const char* name;
        QByteArray bytes;
        int components, sof, orientation;
        bool adobe, fits;
    } cases[] = {
        {"Qt's colour JPEG", qt, 3, 0xC0, 1, false, true},
        {"grey", encode(picture.convertToFormat(QImage::Format_Grayscale8), "JPG"), 1, 0xC0, 1,
         false, true},
        {"progressive", encode(picture, "JPG", 90, true), 3, 0xC2, 1, false, true},
        {"Adobe CMYK", libjpeg(picture, Libjpeg::AdobeCmyk), 4, 0xC0, 1, true, true},
        {"CMYK without the Adobe marker", libjpeg(picture, Libjpeg::PlainCmyk), 4, 0xC0, 1, false,
         false},
        {"arithmetic-coded", libjpeg(picture, Libjpeg::Arithmetic), 3, 0xC9, 1, false, false},
        {"EXIF turned, big-endian", withExifOrientation(qt, 6), 3, 0xC0, 6, false, false},
        {"EXIF turned, little-endian", withExifOrientation(qt, 8, false), 3, 0xC0, 8, false,
         false},
        {"EXIF upright", withExifOrientation(qt, 1), 3, 0xC0, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<JpegInfo> info = JpegInfo::read(c.bytes);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->width, 64);
        EXPECT_EQ(info->height, 48);
        EXPECT_EQ(info->precision, 8);
        EXPECT_EQ(info->components, c.components);
        EXPECT_EQ(info->sofMarker, c.sof);
        EXPECT_EQ(info->orientation, c.orientation);
        EXPECT_EQ(info->adobe, c.adobe);
        EXPECT_EQ(info->fitsPdf(), c.fits);
    }
    for (const QByteArray& bad : {encode(picture, "PNG"), qt.left(qt.indexOf("\xFF\xC0") + 6),
                                  QByteArray("\xFF\xD8", 2), QByteArray()})
        EXPECT_FALSE(JpegInfo::read(bad).has_value()) << bad.size();
}

// A photo on every page and a scanned background: the PDF holds each JPEG once, byte for
// byte, and pages look as the renderer draws them.
TEST_F(JpegPdfTest, JpegsGoInAsTheirOwnBytes) {
    const QByteArray photoBytes = encode(photo({900, 900}, 36, 7), "JPG", 88);
    const QByteArray scanBytes = encode(photo({1200, 857}, 4, 8), "JPG", 75);
    // A batch builds a new source when its cache turns over: the same bytes are the same JPEG.
    const auto first = source(photoBytes, ImageSource::Mode::WhiteTransparent);
    const auto again = source(photoBytes, ImageSource::Mode::WhiteTransparent);
    const auto scan = source(scanBytes, ImageSource::Mode::Opaque);
    const QRectF box(100, 100, 300, 300);
    QList<Page> pages;
    for (int i = 0; i < 3; ++i) {
        Page p = page(238, 170, false, {text(QString("第%1页 王小明").arg(i + 1), 500, 120)});
        p.background = scan;
        p.drawBackground = true;
        p.pictures << PictureDraw{i == 1 ? again : first, box, true};
        pages << p;
    }
    const QString pdf = file("photos.pdf");
    ASSERT_EQ(printPdf(pdf, pages), QString());

    const QByteArray bytes = readFile(pdf);
    EXPECT_TRUE(bytes.contains(photoBytes));
    EXPECT_TRUE(bytes.contains(scanBytes));
    QSet<int> objects;
    for (const ImageRow& row : images(pdf)) {
        SCOPED_TRACE(row.page);
        EXPECT_EQ(row.type, "image");
        EXPECT_EQ(row.enc, "jpeg");
        objects.insert(row.object);
    }
    EXPECT_EQ(objects.size(), 2);
    EXPECT_LT(bytes.size(), photoBytes.size() + scanBytes.size() + 40'000);

    for (const QRectF& part : {box, QRectF(40, 420, 400, 180)}) {
        const Difference d =
            difference(popplerPart(pdf, 2, part, file("p2")), rendererPart(pages[1], part));
        EXPECT_LT(d.mean, 2.5);
        EXPECT_LE(d.p99, 16);
    }
}

// One stand-in a distinct JPEG: the same bytes are the same JPEG even when the source first
// seen with them is gone (they are then compared with the stored ones); the same size with
// one byte changed, or the same bytes drawn opaque, are another.
TEST_F(JpegPdfTest, OneStandInForEachDistinctJpeg) {
    const QByteArray jpeg = encode(photo({320, 240}, 20, 11), "JPG", 85);
    QByteArray changed = jpeg;
    const qsizetype at = changed.size() / 2;
    changed[at] = char(changed[at] == char(0x10) ? 0x11 : 0x10); // never a marker's 0xFF
    const auto copyOf = [](const QByteArray& bytes) { // other bytes in memory, equal in value
        return QByteArray(bytes.constData(), bytes.size());
    };
    JpegPassThrough jpegs;
    std::shared_ptr<const ImageSource> first;
    {
        const auto gone = source(jpeg, ImageSource::Mode::WhiteTransparent);
        first = jpegs.standInFor(gone);
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(jpegs.standInFor(source(copyOf(jpeg), ImageSource::Mode::WhiteTransparent)), first);
    const auto other = jpegs.standInFor(source(changed, ImageSource::Mode::WhiteTransparent));
    EXPECT_NE(other, first);
    EXPECT_EQ(jpegs.standInFor(source(copyOf(changed), ImageSource::Mode::WhiteTransparent)),
              other);
    EXPECT_NE(jpegs.standInFor(source(copyOf(jpeg), ImageSource::Mode::Opaque)), first);
    ASSERT_TRUE(jpegs.finishMasks());
    first->imageFor(QSize(JpegPassThrough::kStandInWidth, 1)); // drawn
    const QList<const JpegPassThrough::Image*> drawn = jpegs.drawnImages();
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_TRUE(jpegs.read(drawn[0]->offset, drawn[0]->size) == jpeg);
}

// A sheet with a photo weighs little more than the photo, even with four faces on it: the
// fonts' licence texts and foreign names stay out.
TEST_F(JpegPdfTest, OnePagePhotoAddsLittleToTheJpeg) {
    const QByteArray photoBytes = encode(photo({900, 900}, 30, 3), "JPG", 90);
    ASSERT_GT(photoBytes.size(), 150'000);
    const QList<TextDraw> oneFace = {text("荣誉证书", 300, 40, 36),
                                     text("王小明", 180, 210, 28, "宋体"),
                                     text("NO.2024000123", 110, 560, 10.5)};
    const QList<TextDraw> fourFaces = {
        text("荣誉证书", 300, 40, 36, "宋体"), text("第1期 计算机应用能力", 110, 360, 14, "黑体"),
        text("证书编号：NO.2024000123", 110, 560, 10.5, "DejaVu Serif"),
        text("SN 7919 王小明", 500, 600, 9, "DejaVu Sans")};
    for (const QList<TextDraw>& texts : {oneFace, fourFaces}) {
        SCOPED_TRACE(texts.size());
        Page p = page(238, 170, false, texts);
        p.pictures << PictureDraw{source(photoBytes, ImageSource::Mode::WhiteTransparent),
                                  QRectF(600, 300, 200, 200), true};
        const QString pdf = file("one.pdf");
        ASSERT_EQ(printPdf(pdf, {p}), QString());
        EXPECT_LE(readFile(pdf).size(), photoBytes.size() + 20 * 1024);
        const QString words = pdf_measure::extractedText(pdf);
        for (const TextDraw& t : texts)
            EXPECT_TRUE(words.contains(t.text)) << t.text.toStdString();
    }
}

// Every kind of picture looks as the renderer draws it; those a PDF reader would show
// otherwise keep the decoded path.
TEST_F(JpegPdfTest, EachKindOfPictureLooksAsDrawn) {
    const QImage picture = photo({360, 270}, 12, 11);
    QImage whiteCorner = picture;
    QPainter(&whiteCorner).fillRect(QRect(180, 0, 180, 135), Qt::white);
    QImage inks(360, 270, QImage::Format_RGB32);
    {
        QPainter p(&inks);
        const QColor colours[] = {Qt::white, Qt::red, Qt::green, Qt::blue, Qt::black,
                                  QColor(128, 128, 128)};
        for (int i = 0; i < 6; ++i)
            p.fillRect(QRect(60 * i, 0, 60, 270), colours[i]);
    }
    QImage withAlpha(360, 270, QImage::Format_ARGB32);
    withAlpha.fill(Qt::transparent);
    QPainter(&withAlpha).fillRect(QRect(40, 40, 200, 150), QColor(200, 30, 30, 200));
    const QByteArray qt = encode(picture, "JPG", 90);
    using Mode = ImageSource::Mode;
    const struct {
        const char* name;
        QByteArray bytes;
        Mode mode;
        const char* enc;
        bool mask;
        bool grey = false; // printed in grey
        bool inks = false; // the six ink bands
    } cases[] = {
        {"photo", qt, Mode::WhiteTransparent, "jpeg", false},
        {"white turns transparent", encode(whiteCorner, "JPG", 92), Mode::WhiteTransparent, "jpeg",
         true},
        {"white of a scan stays", encode(whiteCorner, "JPG", 92), Mode::Opaque, "jpeg", false},
        {"grey", encode(picture.convertToFormat(QImage::Format_Grayscale8), "JPG"), Mode::Opaque,
         "jpeg", false},
        {"progressive", encode(picture, "JPG", 90, true), Mode::Opaque, "jpeg", false},
        {"Adobe CMYK", libjpeg(inks, Libjpeg::AdobeCmyk), Mode::Opaque, "jpeg", false, false, true},
        {"CMYK without the Adobe marker", libjpeg(inks, Libjpeg::PlainCmyk), Mode::Opaque, "image",
         false},
        {"arithmetic-coded", libjpeg(picture, Libjpeg::Arithmetic), Mode::Opaque, "image", false},
        {"EXIF turned", withExifOrientation(qt, 6), Mode::WhiteTransparent, "image", false},
        {"PNG", encode(picture, "PNG"), Mode::WhiteTransparent, "image", false},
        {"PNG with alpha", encode(withAlpha, "PNG"), Mode::Opaque, "image", true},
        {"grey job", qt, Mode::Opaque, "image", false, true},
    };
    const QRectF box(60, 60, 480, 360);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page p = page(238, 170, false, {text("在图片下面", 120, 180, 24)});
        p.background = paleBackground();
        p.drawBackground = true;
        p.pictures << PictureDraw{source(c.bytes, c.mode), box, true};
        const QString pdf = file("kind.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        if (c.grey)
            printer.setColorMode(QPrinter::GrayScale);
        ASSERT_EQ(printOn(printer, {p}), QString());
        const QSize size = ImageSource::fromBytes(c.bytes, c.mode)->sourceSize();
        const auto rows = images(pdf);
        const auto picture = std::find_if(rows.begin(), rows.end(), [&](const ImageRow& r) {
            // EXIF turns a picture a quarter: either way round.
            return r.type == "image" && (QSize(r.width, r.height) == size ||
                                         QSize(r.height, r.width) == size);
        });
        ASSERT_NE(picture, rows.end());
        EXPECT_EQ(picture->enc, c.enc);
        const bool masked = std::any_of(rows.begin(), rows.end(), [&](const ImageRow& r) {
            return r.type != "image" && r.object == picture->object;
        });
        EXPECT_EQ(masked, c.mask);
        if (QString(c.enc) == "jpeg") {
            EXPECT_TRUE(readFile(pdf).contains(c.bytes));
        }
        if (c.grey)
            continue; // the renderer has no grey mode to compare with
        const QImage got = popplerPart(pdf, 1, box, file("kind"));
        const QImage want = rendererPart(p, box);
        if (c.inks) {
            expectInkBands(got, want, 6);
            continue;
        }
        const Difference d = difference(got, want);
        EXPECT_LT(d.mean, 2.5);
        EXPECT_LE(d.p99, 16);
    }
}

// A stand-in becomes its JPEG, with the mask for its white, whether the file is written anew
// or updated. The safety net: a stand-in that Qt wrote in a way the rewrite cannot read would
// print as a smear of sixteen colours. Without lossless pictures Qt writes it as a JPEG of
// its own.
TEST_F(JpegPdfTest, StandInBecomesItsJpegOrTheRewriteFails) {
    QImage picture = photo({200, 150}, 10, 5);
    QPainter(&picture).fillRect(QRect(100, 0, 100, 75), Qt::white);
    const QByteArray jpeg = encode(picture, "JPG", 92);
    for (bool append : {false, true}) {
        for (bool lossless : {true, false}) {
            SCOPED_TRACE(std::string(append ? "update" : "anew") +
                         (lossless ? ", lossless" : ", Qt's own JPEG"));
            JpegPassThrough jpegs;
            const auto standIn =
                jpegs.standInFor(source(jpeg, ImageSource::Mode::WhiteTransparent));
            const QString pdf = file("standin.pdf");
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            QPainter painter(&printer);
            painter.setRenderHint(QPainter::LosslessImageRendering, lossless);
            painter.drawImage(QRectF(100, 100, 800, 600), standIn->imageFor(QSize(800, 600)));
            painter.end();
            const QByteArray before = readFile(pdf);
            QString error;
            EXPECT_EQ(PdfRewrite::rewriteFile(pdf, &jpegs, &error,
                                              append ? 0 : PdfRewrite::kWholeRewriteObjects),
                      lossless);
            EXPECT_EQ(error.isEmpty(), lossless) << error.toStdString();
            if (!lossless) {
                EXPECT_EQ(readFile(pdf), before);
                continue;
            }
            EXPECT_TRUE(readFile(pdf).contains(jpeg));
            EXPECT_EQ(readFile(pdf).startsWith(before), append);
            const auto rows = images(pdf);
            ASSERT_EQ(rows.size(), 2);
            EXPECT_EQ(rows[0].type, "image");
            EXPECT_EQ(rows[0].enc, "jpeg");
            EXPECT_EQ(QSize(rows[0].width, rows[0].height), picture.size());
            EXPECT_NE(rows[1].type, "image"); // the mask of white
            EXPECT_EQ(rows[1].object, rows[0].object);
        }
    }
}

// The mask is told from the JPEG's DCT data when that shows no white can decode: a picture
// gets a mask exactly when its decoded pixels hold pure white, whatever the white's size,
// near-white all over, grey or colour, sharp detail beside it, white only in the last rows
// of a picture whose size is no whole number of blocks; and the mask is those pixels, bit
// for bit.
TEST_F(JpegPdfTest, MaskedExactlyWhenTheDecodedJpegHoldsWhite) {
    const QImage dark = photo({256, 192}, 12, 3);
    const auto spot = [&](QImage image, int side, QColor colour = Qt::white) {
        QPainter(&image).fillRect(QRect(101, 77, side, side), colour);
        return image;
    };
    QImage nearWhite(256, 192, QImage::Format_RGB32);
    nearWhite.fill(QColor(253, 253, 253));
    QImage bright = photo({256, 192}, 40, 9);
    for (int y = 0; y < bright.height(); ++y)
        for (int x = 0; x < bright.width(); ++x)
            bright.setPixel(x, y, bright.pixel(x, y) | 0xFFE0E0E0);
    QImage edges = spot(dark, 40, Qt::black);
    QPainter(&edges).fillRect(QRect(121, 77, 20, 40), QColor(252, 252, 252));
    QImage uneven = photo({250, 187}, 12, 4);
    QPainter(&uneven).fillRect(QRect(230, 183, 20, 4), Qt::white);
    const struct {
        const char* name;
        QByteArray jpeg;
    } cases[] = {
        {"dark photo", encode(dark, "JPG", 90)},
        {"one white pixel", encode(spot(dark, 1), "JPG", 98)},
        {"a white spot", encode(spot(dark, 3), "JPG", 90)},
        {"a white patch", encode(spot(dark, 24), "JPG", 75)},
        {"near white all over", encode(nearWhite, "JPG", 90)},
        {"bright grain", encode(bright, "JPG", 85)},
        {"near white beside black", encode(edges, "JPG", 95)},
        {"grey with a white spot",
         encode(spot(dark, 5).convertToFormat(QImage::Format_Grayscale8), "JPG", 90)},
        {"progressive with a white spot", encode(spot(dark, 5), "JPG", 90, true)},
        {"white in the last rows only", encode(uneven, "JPG", 90)},
        {"uneven size without white", encode(photo({250, 187}, 12, 4), "JPG", 90)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage decoded = QImage::fromData(c.jpeg, "JPG").convertToFormat(QImage::Format_RGB32);
        // The mask as it should be: a bit a pixel, rows in whole bytes, 1 where pure white.
        const int stride = (decoded.width() + 7) / 8;
        QByteArray bits(qsizetype(stride) * decoded.height(), '\0');
        bool white = false;
        for (int y = 0; y < decoded.height(); ++y)
            for (int x = 0; x < decoded.width(); ++x)
                if ((decoded.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) {
                    bits[y * stride + x / 8] = char(bits[y * stride + x / 8] | (0x80 >> (x % 8)));
                    white = true;
                }
        JpegPassThrough jpegs;
        const auto standIn = jpegs.standInFor(source(c.jpeg, ImageSource::Mode::WhiteTransparent));
        const QString pdf = file("mask.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QPainter painter(&printer);
        painter.setRenderHint(QPainter::LosslessImageRendering);
        painter.drawImage(QRectF(100, 100, 800, 600), standIn->imageFor(QSize(800, 600)));
        painter.end();
        QString error;
        ASSERT_TRUE(PdfRewrite::rewriteFile(pdf, &jpegs, &error)) << error.toStdString();
        const auto rows = images(pdf);
        ASSERT_EQ(rows.size(), white ? 2 : 1);
        EXPECT_EQ(rows[0].enc, "jpeg");
        const QList<const JpegPassThrough::Image*> drawn = jpegs.drawnImages();
        ASSERT_EQ(drawn.size(), 1);
        if (white) {
            // qUncompress wants the length before zlib's stream.
            QByteArray zlib(4, '\0');
            qToBigEndian(quint32(bits.size()), zlib.data());
            zlib += jpegs.read(drawn[0]->maskOffset, drawn[0]->maskSize);
            EXPECT_TRUE(qUncompress(zlib) == bits);
        }
    }
}

// A batch of more distinct JPEGs than may wait for the pool at once: the drawing thread does
// some of their work itself, and each JPEG still gets its own bytes and its own mask.
TEST_F(JpegPdfTest, EveryJpegOfALongBatchKeepsItsBytesAndMask) {
    const int count = 3 * QThreadPool::globalInstance()->maxThreadCount() + 7;
    QList<QByteArray> jpegs;
    QList<bool> white; // whether the decoded JPEG holds pure white
    for (int i = 0; i < count; ++i) {
        QImage image = photo({64, 48}, 12, quint32(100 + i));
        if (i % 3 == 0)
            QPainter(&image).fillRect(QRect(8 + i % 40, 16, 16, 16), Qt::white);
        jpegs << encode(image, "JPG", 95);
        const QImage decoded =
            QImage::fromData(jpegs.last(), "JPG").convertToFormat(QImage::Format_RGB32);
        bool any = false;
        for (int y = 0; y < decoded.height() && !any; ++y)
            for (int x = 0; x < decoded.width() && !any; ++x)
                any = (decoded.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        white << any;
    }
    ASSERT_TRUE(white[0]);
    JpegPassThrough pass;
    QList<std::shared_ptr<const ImageSource>> standIns;
    for (const QByteArray& jpeg : jpegs)
        standIns << pass.standInFor(source(jpeg, ImageSource::Mode::WhiteTransparent));
    ASSERT_TRUE(pass.finishMasks());
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const auto& standIn = standIns[i];
        const QImage samples = standIn->imageFor(QSize(JpegPassThrough::kStandInWidth, 1))
                                   .convertToFormat(QImage::Format_RGB888);
        const JpegPassThrough::Image* image = pass.imageOf(
            QByteArrayView(samples.constBits(), JpegPassThrough::kStandInWidth * 3),
            JpegPassThrough::kStandInWidth, 1);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(pass.read(image->offset, image->size) == jpegs[i]);
        EXPECT_EQ(image->maskSize > 0, white[i]);
    }
    EXPECT_EQ(pass.drawnImages().size(), count);
}

// The print dialog's page range picks pages of the job, on files and printers alike.
TEST_F(JpegPdfTest, PageRangeSkipsTheOtherPages) {
    QList<Page> pages;
    for (int i = 1; i <= 5; ++i)
        pages << page(238, 170, false, {text(QString("PAGE%1").arg(i), 100, 100)});
    const QString pdf = file("range.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPrintRange(QPrinter::PageRange);
    QPageRanges ranges;
    ranges.addRange(2, 3);
    ranges.addPage(5);
    printer.setPageRanges(ranges);
    ASSERT_EQ(printOn(printer, pages), QString());
    const QStringList got = run("pdftotext", {pdf, "-"}).split('\f', Qt::SkipEmptyParts);
    QStringList words;
    for (const QString& page : got)
        if (!page.trimmed().isEmpty())
            words << page.trimmed();
    EXPECT_EQ(words, QStringList({"PAGE2", "PAGE3", "PAGE5"}));

    printer.setFromTo(7, 9);
    EXPECT_TRUE(printOn(printer, pages).contains("页码范围"));
}

} // namespace
