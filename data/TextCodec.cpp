#include "data/TextCodec.h"

#include <QStringDecoder>
#include <array>

namespace {

enum class Wide { None, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// UTF-16 and UTF-32 written without a byte order mark, told apart by where their NUL bytes
// fall: the high bytes of ASCII (and, in UTF-32, of every character) are zero. Text in
// 8-bit encodings has no NUL bytes at all.
Wide wideByNuls(QByteArrayView bytes) {
    const qsizetype n = std::min<qsizetype>(bytes.size(), 1 << 16) / 4 * 4;
    if (n == 0)
        return Wide::None;
    std::array<qsizetype, 4> zeros{};
    for (qsizetype i = 0; i < n; ++i)
        zeros[i % 4] += bytes[i] == '\0';
    const qsizetype total = zeros[0] + zeros[1] + zeros[2] + zeros[3];
    if (total == 0)
        return Wide::None;
    const qsizetype quarter = n / 4;
    // UTF-32: one byte of every four is always zero, the one beside it nearly always.
    if (bytes.size() % 4 == 0) {
        if (zeros[3] == quarter && zeros[2] * 10 >= quarter * 9)
            return Wide::Utf32LE;
        if (zeros[0] == quarter && zeros[1] * 10 >= quarter * 9)
            return Wide::Utf32BE;
    }
    if (bytes.size() % 2 == 0) {
        const qsizetype even = zeros[0] + zeros[2], odd = zeros[1] + zeros[3];
        if (odd > 4 * even)
            return Wide::Utf16LE;
        if (even > 4 * odd)
            return Wide::Utf16BE;
    }
    return Wide::None;
}

QString decodeWide(QByteArrayView bytes, Wide wide) {
    switch (wide) {
    case Wide::Utf16LE:
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    case Wide::Utf16BE:
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes);
    case Wide::Utf32LE:
        return QStringDecoder(QStringDecoder::Utf32LE).decode(bytes);
    case Wide::Utf32BE:
        return QStringDecoder(QStringDecoder::Utf32BE).decode(bytes);
    case Wide::None:
        break;
    }
    return {};
}

// Characters a GB18030 text is made of besides ASCII: ideographs, CJK and full-width
// punctuation, and the symbols, numbers in circles and box lines of GB2312.
bool isCjkText(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x3000 && c <= 0x33FF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0x2000 && c <= 0x206F) || (c >= 0x2150 && c <= 0x26FF) ||
           (c >= 0x0391 && c <= 0x0451) || c == 0x00B7 || c == 0x00D7 || c == 0x00F7 ||
           c >= 0x20000;
}

// Latin text's non-ASCII characters in Windows-1252: letters, and punctuation and signs
// (“ ” – … € ° £), never the C1 controls of its unassigned bytes.
bool isLatinText(QChar c) {
    return c.isLetter() || (c.unicode() >= 0xA0 && c.unicode() <= 0xBF) ||
           (c.unicode() >= 0x2010 && c.unicode() <= 0x20AC) || c.unicode() == 0x2122;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

QString decodeGb18030(QByteArrayView bytes) {
    QStringDecoder gb("GB18030");
    if (!gb.isValid())
        return QString::fromLocal8Bit(bytes.toByteArray());
    QString text = gb.decode(bytes);
    // A lead byte cut off at the end shows as a replacement, not as nothing: a line end
    // after it is no second byte.
    const QString tail = gb.decode(QByteArrayView("\n", 1));
    return text + tail.chopped(1);
}

QString decodeWindows1252(QByteArrayView bytes) {
    QStringDecoder latin("windows-1252", QStringConverter::Flag::Stateless);
    return latin.isValid() ? latin.decode(bytes) : QString::fromLatin1(bytes);
}

// Weighs each run of non-ASCII bytes both ways. GB18030 writes Chinese as byte pairs
// that decode to CJK characters; Latin text has an accented letter or
// two inside its words ("première", "informação"), and a sign here and there. A run that
// reads both ways counts as Latin only inside an ASCII word. On a tie, GB18030.
bool looksLatin(QByteArrayView bytes) {
    qint64 gbWeight = 0, latinWeight = 0;
    // The first 4 MiB tell as well as the whole file.
    const qsizetype n = std::min<qsizetype>(bytes.size(), 4 << 20);
    QStringDecoder gbRun("GB18030", QStringConverter::Flag::Stateless);
    QStringDecoder latinRun("windows-1252", QStringConverter::Flag::Stateless);
    if (!gbRun.isValid() || !latinRun.isValid())
        return false;
    for (qsizetype i = 0; i < n;) {
        if (quint8(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && quint8(bytes[end]) >= 0x80)
            ++end;
        const QByteArrayView run = bytes.sliced(i, end - i);
        const bool letterBefore = i > 0 && isAsciiLetter(bytes[i - 1]);
        const bool letterAfter = end < n && isAsciiLetter(bytes[end]);
        // A pair's second byte may be ASCII (0x40-0x7E): the run then takes the byte after it.
        QByteArrayView pairs = run;
        if (run.size() % 2 == 1 && end < n && bytes[end] >= 0x40 && bytes[end] <= 0x7E)
            pairs = bytes.sliced(i, run.size() + 1);
        bool gb = pairs.size() % 2 == 0;
        if (gb) {
            const QString text = gbRun.decode(pairs);
            for (qsizetype k = 0; k < text.size() && gb; ++k) {
                char32_t c = text[k].unicode();
                if (text[k].isHighSurrogate() && k + 1 < text.size()) {
                    c = QChar::surrogateToUcs4(text[k], text[k + 1]);
                    ++k;
                }
                gb = isCjkText(c);
            }
        }
        bool latin = run.size() <= 3 && (run.size() == 1 || letterBefore || letterAfter);
        if (latin) {
            const QString text = latinRun.decode(run);
            for (QChar c : text)
                latin = latin && isLatinText(c);
        }
        if (gb && latin)
            (letterBefore && letterAfter ? latinWeight : gbWeight) += run.size();
        else if (gb)
            gbWeight += run.size();
        else if (latin)
            latinWeight += run.size();
        i = end;
    }
    return latinWeight > gbWeight;
}

} // namespace

DecodedText decodeTextGuessing(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {QString::fromUtf8(bytes.sliced(3)), QStringLiteral("UTF-8")};
    // UTF-32's byte order marks begin as UTF-16's do: asked first.
    if (bytes.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)))
        return {decodeWide(bytes.sliced(4), Wide::Utf32LE), QStringLiteral("UTF-32LE")};
    if (bytes.startsWith(QByteArrayView("\0\0\xFE\xFF", 4)))
        return {decodeWide(bytes.sliced(4), Wide::Utf32BE), QStringLiteral("UTF-32BE")};
    if (bytes.startsWith("\xFF\xFE"))
        return {decodeWide(bytes.sliced(2), Wide::Utf16LE), QStringLiteral("UTF-16LE")};
    if (bytes.startsWith("\xFE\xFF"))
        return {decodeWide(bytes.sliced(2), Wide::Utf16BE), QStringLiteral("UTF-16BE")};
    if (const Wide wide = wideByNuls(bytes); wide != Wide::None) {
        static const char* const names[] = {"", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"};
        return {decodeWide(bytes, wide), QString::fromLatin1(names[int(wide)])};
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return {text, QStringLiteral("UTF-8")};
    if (looksLatin(bytes))
        return {decodeWindows1252(bytes), QStringLiteral("Windows-1252")};
    return {decodeGb18030(bytes), QStringLiteral("GB18030")};
}

QString decodeLocalText(QByteArrayView bytes) {
    return decodeTextGuessing(bytes).text;
}

std::optional<DecodedText> decodeTextAs(QByteArrayView bytes, const QString& encoding) {
    const QByteArray name = encoding.trimmed().toLatin1();
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    // The decoder drops a byte order mark of its own encoding.
    return DecodedText{decoder.decode(bytes), encoding.trimmed()};
}
