/*
 * Lists SANE's scanners and turns one scan into a QImage. Both entry points hold a Session for
 * their whole length, so SANE is started and shut down within each call, and they report failure
 * through an optional error string. A scan opens the device, sets mode, resolution and area,
 * starts, reads all bytes up to the end of the frame, closes the device and only then checks and
 * decodes them. Options the device does not offer are skipped, so the decoder goes by the format
 * the device reports, not by the request.
 */
#include "scan/Scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>
#include <vector>

namespace scanner {

namespace {

// sane_init and sane_exit around one use: the program scans seldom, and SANE keeps no state
// the next use needs.
struct Session {
    SANE_Status status;
    Session() {
        SANE_Int version = 0;
        status = sane_init(&version, nullptr);
    }
    // Runs after a handle opened in the same scope has been closed, since scan() closes it on each
    // path before returning.
    ~Session() {
        if (status == SANE_STATUS_GOOD)
            sane_exit();
    }
};

QString saneError(const char* what, SANE_Status status) {
    return QStringLiteral("扫描仪%1失败：%2").arg(QString::fromUtf8(what),
                                                 QString::fromUtf8(sane_strstatus(status)));
}

// Option 0 holds the number of options, itself included, so the search runs from 1 to count - 1.
// Inactive or read-only options count as absent, giving -1. The index is looked up afresh for each
// setting because setting one option can change which others are active.
int optionIndex(SANE_Handle h, const char* name) {
    SANE_Int count = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap) &&
            SANE_OPTION_IS_SETTABLE(d->cap))
            return i;
    }
    return -1;
}

// Sets a number option (whole or fixed-point) to `value`, inside the device's range.
void setNumber(SANE_Handle h, const char* name, double value) {
    const int i = optionIndex(h, name);
    if (i < 0)
        return;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    const bool fixed = d->type == SANE_TYPE_FIXED;
    // A paper 297 mm high on a glass that ends at 290 mm is asked for as 290. Without a range the
    // value goes through as it is.
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        const auto* r = d->constraint.range;
        const double low = fixed ? SANE_UNFIX(r->min) : r->min;
        const double high = fixed ? SANE_UNFIX(r->max) : r->max;
        value = std::clamp(value, low, high);
    }
    // Fixed-point options carry 16 fraction bits, so 210 mm is sent as 210 * 65536 = 13762560;
    // whole-number options drop the fraction.
    SANE_Word word = fixed ? SANE_FIX(value) : SANE_Word(value);
    sane_control_option(h, i, SANE_ACTION_SET_VALUE, &word, nullptr);
}

void setMode(SANE_Handle h, bool colour) {
    const int i = optionIndex(h, SANE_NAME_SCAN_MODE);
    if (i < 0)
        return;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    const char* wanted = colour ? SANE_VALUE_SCAN_MODE_COLOR : SANE_VALUE_SCAN_MODE_GRAY;
    // The option's full size, and at least 32 bytes, zero-filled: the copy stops one byte short,
    // so the string always ends in a zero.
    std::vector<char> value(size_t(std::max<SANE_Int>(d->size, 32)), 0);
    std::strncpy(value.data(), wanted, value.size() - 1);
    sane_control_option(h, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
}

} // namespace

QList<ScanDevice> devices(QString* error) {
    Session session;
    if (session.status != SANE_STATUS_GOOD) {
        if (error)
            *error = saneError("初始化", session.status);
        return {};
    }
    const SANE_Device** list = nullptr;
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    if (status != SANE_STATUS_GOOD) {
        if (error)
            *error = saneError("列出设备", status);
        return {};
    }
    QList<ScanDevice> out;
    // The list ends with a null pointer and belongs to SANE, so the strings are copied into
    // QStrings before the session closes.
    for (int i = 0; list && list[i]; ++i)
        out << ScanDevice{QString::fromUtf8(list[i]->name),
                          QStringLiteral("%1 %2").arg(QString::fromUtf8(list[i]->vendor),
                                                      QString::fromUtf8(list[i]->model))};
    if (out.isEmpty() && error)
        *error = QStringLiteral("没有找到扫描仪。");
    return out;
}

QImage scan(const ScanRequest& request, QString* error) {
    const auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return QImage();
    };
    Session session;
    if (session.status != SANE_STATUS_GOOD)
        return fail(saneError("初始化", session.status));
    // SANE lists the devices before it opens one by name.
    const SANE_Device** list = nullptr;
    sane_get_devices(&list, SANE_FALSE);
    SANE_Handle h = nullptr;
    SANE_Status status = sane_open(request.device.toUtf8().constData(), &h);
    if (status != SANE_STATUS_GOOD)
        return fail(saneError("打开", status));
    // Options must be set between opening and starting; mode goes first because it can change what
    // the others allow.
    setMode(h, request.colour);
    setNumber(h, SANE_NAME_SCAN_RESOLUTION, request.dpi);
    setNumber(h, SANE_NAME_SCAN_TL_X, 0);
    setNumber(h, SANE_NAME_SCAN_TL_Y, 0);
    setNumber(h, SANE_NAME_SCAN_BR_X, request.widthMm);
    setNumber(h, SANE_NAME_SCAN_BR_Y, request.heightMm);
    status = sane_start(h);
    // Asked for after the start, when the parameters are exact rather than an estimate.
    SANE_Parameters p{};
    if (status == SANE_STATUS_GOOD)
        status = sane_get_parameters(h, &p);
    if (status != SANE_STATUS_GOOD) {
        sane_cancel(h);
        sane_close(h);
        return fail(saneError("开始扫描", status));
    }
    QByteArray data;
    std::vector<SANE_Byte> buffer(1 << 16);
    for (;;) {
        // A read may deliver less than the buffer holds, so only the bytes counted here are
        // appended.
        SANE_Int got = 0;
        status = sane_read(h, buffer.data(), SANE_Int(buffer.size()), &got);
        if (status == SANE_STATUS_EOF)
            break;
        if (status != SANE_STATUS_GOOD) {
            sane_cancel(h);
            sane_close(h);
            return fail(saneError("读取", status));
        }
        data.append(reinterpret_cast<const char*>(buffer.data()), got);
    }
    sane_cancel(h);
    sane_close(h);

    const int w = p.pixels_per_line;
    // A device that does not know the height in advance reports -1; the height then comes from the
    // data: 7650000 bytes at 7650 a line make 1000 lines, and a partial last line is dropped.
    const int lines = p.lines > 0 ? p.lines : int(data.size() / std::max(1, p.bytes_per_line));
    const bool rgb = p.format == SANE_FRAME_RGB;
    // One-bit colour is refused because the RGB branch below reads whole samples, and short data
    // because each row is read at its full stride.
    if (w <= 0 || lines <= 0 || (p.format != SANE_FRAME_RGB && p.format != SANE_FRAME_GRAY) ||
        (p.depth != 1 && p.depth != 8 && p.depth != 16) || (rgb && p.depth == 1) ||
        data.size() < qsizetype(p.bytes_per_line) * lines)
        return fail(QStringLiteral("扫描仪送来的图像格式无法读取。"));
    QImage image(w, lines, rgb ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    for (int y = 0; y < lines; ++y) {
        // Rows are bytes_per_line apart, which may include padding beyond the pixels.
        const auto* s = reinterpret_cast<const uchar*>(data.constData()) + qsizetype(y) * p.bytes_per_line;
        uchar* d = image.scanLine(y);
        // 16-bit samples in the machine's order; the high byte is enough for a reference.
        const auto sample = [&](int k) {
            // k counts samples, not bytes.
            return p.depth == 16 ? uchar(reinterpret_cast<const quint16*>(s)[k] >> 8) : s[k];
        };
        for (int x = 0; x < w; ++x) {
            if (rgb)
                reinterpret_cast<QRgb*>(d)[x] =
                    qRgb(sample(3 * x), sample(3 * x + 1), sample(3 * x + 2));
            else if (p.depth == 1)
                d[x] = (s[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255; // SANE's 1-bit: set is black
            else
                d[x] = sample(x);
        }
    }
    // Qt keeps resolution in dots per metre: 300 dpi becomes 11811.
    const int dpm = qRound(request.dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

} // namespace scanner
