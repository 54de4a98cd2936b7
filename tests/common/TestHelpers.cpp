/*
 * Builds the inputs that tests feed to the program and reads back what it or an outside tool
 * produced. Pictures are drawn and encoded in memory, and the damaged ones are then made by
 * changing, cutting or repeating bytes of that valid encoding, so the fault sits at a known place.
 * Results come back as plain values: a file that cannot be opened or a tool that does not start
 * shows up as empty output, which a test has to check for itself.
 */
#include "TestHelpers.h"

#include "store/TemplateStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>

namespace testing_helpers {

TempHome::TempHome() {
    // The database goes into data/, so that directory has to exist before the file is created.
    QDir(dir.path()).mkpath("data");
    QDir(dir.path()).mkpath("ini");
    TemplateStore::createEmpty(dbPath());
}

QByteArray pngHeaderClaiming(quint32 width, quint32 height) {
    QByteArray ihdr("IHDR");
    for (quint32 v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.append(char((v >> shift) & 0xFF));
    // The lengths here and below are passed because the data holds zero bytes, at which a plain C
    // string would end.
    ihdr.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    quint32 crc = 0xFFFFFFFF;               // the chunk's CRC must hold, or readers stop early
    for (char ch : ihdr) {
        crc ^= quint8(ch);
        // Bit by bit, the mask 0 - (crc & 1) is all ones or zero, so the polynomial is applied
        // just when the low bit is set.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    crc = ~crc;
    // The signature's 8 bytes, then the chunk length 13: it counts width, height and the 5 bytes
    // after them, but not the type, which the CRC does cover.
    QByteArray png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    png += ihdr;
    for (int shift = 24; shift >= 0; shift -= 8)
        png.append(char((crc >> shift) & 0xFF));
    // libpng reads the header's chunks up to the first IDAT: an empty one and the end.
    png.append("\x00\x00\x00\x00IDAT\x35\xaf\x06\x1e\x00\x00\x00\x00IEND\xae\x42\x60\x82", 24);
    return png;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

namespace {

QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int y = 0; y < height; y += 8)
        for (int x = 0; x < width; x += 8)
            painter.fillRect(x, y, 8, 8, QColor((x * 7) % 256, (y * 3) % 256, (x + y) % 256));
    return image;
}

QByteArray encoded(const QImage& image, const char* format, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

} // namespace

QByteArray damagedPng() {
    QByteArray png = encoded(pattern(200, 100), "PNG");
    const qsizetype data = png.indexOf("IDAT") + 4;
    // The two-byte zlib header stays whole, so decoding starts and then fails. XOR with 0x55
    // changes a byte whatever its value.
    for (int i = 6; i < 12; ++i)
        png[data + i] = char(png[data + i] ^ 0x55);
    return png;
}

QByteArray truncatedPng() {
    const QByteArray png = encoded(pattern(200, 100), "PNG");
    return png.left(png.indexOf("IDAT") + 30);
}

QByteArray jpegWithRepeatedScans(int extraScans, int width, int height) {
    const QByteArray jpeg = encoded(pattern(width, height), "JPG", true);
    const qsizetype end = jpeg.size() - 2; // the end-of-image marker
    // Inside coded data an FF byte is followed by 00 or a restart marker, so the last FF DA does
    // start a scan.
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const QByteArray scan = jpeg.mid(lastScan, end - lastScan);
    QByteArray out = jpeg.left(end);
    for (int i = 0; i < extraScans; ++i)
        out += scan;
    return out + jpeg.mid(end);
}

QByteArray solidPng(int width, int height, const QColor& colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QString toolOutput(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList pdfPageTexts(const QString& pdf) {
    if (!QFile::exists(pdf))
        return {};
    // pdftotext ends a page with a form feed, so "a\fb\f" splits into a, b and an empty tail. One
    // tail is dropped; blank pages before it stay, keeping index and page number in step.
    QStringList pages = toolOutput("pdftotext", {pdf, "-"}).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString& p : pages)
        p = p.simplified();
    return pages;
}

} // namespace testing_helpers
