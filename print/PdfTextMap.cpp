/*
 * Turns the destination code points in a ToUnicode CMap into the ones that extracted text should
 * carry. PdfTextMap::fixCMap pulls tokens from CMapLexer, follows where it is inside bfchar and
 * bfrange blocks, and notes a Replacement for each destination that changes. Those hold offsets
 * into the original text, so the splicing waits until the whole map has been read. Destinations
 * pass through mapUnits, which asks textCodePoint about one code point at a time. Whole PDF files
 * are handed to PdfRewrite, with no JPEGs to put back.
 */
#include "print/PdfTextMap.h"

#include "print/PdfRewrite.h"
#include "print/UnifiedIdeographTable.h"

#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <cstring>

namespace {

bool isWhite(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The NUL test is needed because strchr also matches the terminating zero of its list.
bool isDelimiter(char c) {
    return c != '\0' && std::strchr("()<>[]{}/%", c) != nullptr;
}

struct Token {
    enum Kind { Hex, ArrayOpen, ArrayClose, Word, Other };
    Kind kind = Other;
    qsizetype begin = 0;
    qsizetype end = 0;
};

// Just enough of PostScript's syntax to find the hex strings of bfchar and bfrange entries.
class CMapLexer {
public:
    explicit CMapLexer(const QByteArray& text) : m_s(text) {}

    // Each call moves at least one character forward, so a malformed map still ends the loop.
    // False means that only white space was left.
    bool next(Token& t) {
        const qsizetype n = m_s.size();
        while (m_i < n && isWhite(m_s[m_i]))
            ++m_i;
        if (m_i >= n)
            return false;
        t.begin = m_i;
        t.kind = Token::Other;
        const char c = m_s[m_i];
        if (c == '%') {
            while (m_i < n && m_s[m_i] != '\n' && m_s[m_i] != '\r')
                ++m_i;
        } else if (c == '(') {
            int depth = 0;
            for (; m_i < n; ++m_i) {
                if (m_s[m_i] == '\\')
                    ++m_i;
                else if (m_s[m_i] == '(')
                    ++depth;
                else if (m_s[m_i] == ')' && --depth == 0)
                    break;
            }
            // An unterminated string, or one ending in a backslash, can carry m_i past the end;
            // the clamp keeps later reads in bounds.
            m_i = std::min(m_i + 1, n);
        } else if (c == '<' && m_i + 1 < n && m_s[m_i + 1] == '<') {
            m_i += 2;
        } else if (c == '<') {
            // Without a closing bracket the rest of the text becomes one Other token, so a cut-off
            // hex string is never decoded or replaced.
            const qsizetype close = m_s.indexOf('>', m_i);
            m_i = close < 0 ? n : close + 1;
            t.kind = close < 0 ? Token::Other : Token::Hex;
        } else if (c == '>') {
            m_i += (m_i + 1 < n && m_s[m_i + 1] == '>') ? 2 : 1;
        } else if (c == '[' || c == ']') {
            ++m_i;
            t.kind = c == '[' ? Token::ArrayOpen : Token::ArrayClose;
        } else if (c == '{' || c == '}' || c == ')') {
            ++m_i;
        } else {
            // A name is taken whole as Other, so /beginbfchar is not mistaken for the operator.
            // Numbers come out as Word.
            ++m_i; // a name's slash or a word's first character
            while (m_i < n && !isWhite(m_s[m_i]) && !isDelimiter(m_s[m_i]))
                ++m_i;
            t.kind = c == '/' ? Token::Other : Token::Word;
        }
        t.end = m_i;
        return true;
    }

private:
    // Held by reference: the text must outlive the lexer and stay unchanged, as token offsets
    // point into it.
    const QByteArray& m_s;
    qsizetype m_i = 0;
};

// Expects a Hex token, since it drops the first and last character as brackets. White space
// between digits is skipped, and an odd last digit gets a zero: <ABC> gives the bytes AB C0.
QByteArray hexBytes(const QByteArray& s, const Token& t) {
    QByteArray digits;
    for (qsizetype i = t.begin + 1; i < t.end - 1; ++i)
        if (std::isxdigit(static_cast<unsigned char>(s[i])))
            digits += s[i];
    if (digits.size() % 2)
        digits += '0';
    return QByteArray::fromHex(digits);
}

QList<char16_t> utf16Units(const QByteArray& bytes) {
    QList<char16_t> units;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        units << char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]));
    return units;
}

// Maps the code points of a UTF-16 string; false when nothing changes.
bool mapUnits(QList<char16_t>& units) {
    QList<char16_t> out;
    bool changed = false;
    for (qsizetype i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (QChar::isHighSurrogate(c) && i + 1 < units.size() &&
            QChar::isLowSurrogate(units[i + 1])) {
            // A pair is looked up as one code point, and the result may need a different number of
            // units, hence the separate output list.
            c = QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        }
        const char32_t mapped = PdfTextMap::textCodePoint(c);
        changed |= mapped != c;
        if (QChar::requiresSurrogates(mapped)) {
            out << QChar::highSurrogate(mapped) << QChar::lowSurrogate(mapped);
        } else {
            out << char16_t(mapped);
        }
    }
    if (changed)
        units = out;
    return changed;
}

QByteArray hexString(const QList<char16_t>& units) {
    QByteArray bytes;
    for (char16_t u : units)
        bytes += char(u >> 8), bytes += char(u & 0xFF);
    return '<' + bytes.toHex().toUpper() + '>';
}

quint64 codeValue(const QByteArray& bytes) {
    quint64 v = 0;
    for (char b : bytes)
        v = (v << 8) | uchar(b);
    return v;
}

struct Replacement {
    qsizetype begin, end;
    QByteArray text;
};

// `<lo> <hi> <dst>` stands for dst, dst+1, ...; when one of them changes, the entry becomes
// the equivalent `<lo> <hi> [<d0> <d1> ...]`, which keeps the block's entry count.
bool fixRange(const QByteArray& dst, quint64 lo, quint64 hi, QByteArray& array) {
    QList<char16_t> base = utf16Units(dst);
    // hi < lo is tested before the subtraction, which would wrap around in unsigned arithmetic.
    // The span limit caps the array at 65536 entries.
    if (base.isEmpty() || dst.size() % 2 || hi < lo || hi - lo > 0xFFFF)
        return false;
    QList<QList<char16_t>> entries;
    bool changed = false;
    for (quint64 k = 0; k <= hi - lo; ++k) {
        QList<char16_t> units = base;
        // Each destination is counted up from the unmapped base and mapped afterwards, because
        // neighbours need not map to neighbours. With lo 3, hi 5 and dst <0008> the units are 8, 9
        // and A; the tab becomes a space, giving [<0008> <0020> <000A>].
        units.last() = char16_t(units.last() + k);
        changed |= mapUnits(units);
        entries << units;
    }
    if (!changed)
        return false;
    array = "[";
    for (qsizetype i = 0; i < entries.size(); ++i)
        array += (i ? " " : "") + hexString(entries[i]);
    array += ']';
    return true;
}

} // namespace

char32_t PdfTextMap::textCodePoint(char32_t c) {
    using namespace unified_ideographs;
    // The range test guards the table index; a zero entry means the code point has no replacement.
    if (c >= kFirst && c <= kLast && kTable[c - kFirst] != 0)
        return kTable[c - kFirst];
    return c == U'\t' ? U' ' : c;
}

QByteArray PdfTextMap::fixCMap(const QByteArray& cmap, bool* changed) {
    enum Mode { None, BfChar, BfRange } mode = None;
    // In bfchar, 0 awaits the code and 1 its destination. In bfrange, 0 awaits lo, 1 hi, 2 a
    // destination or an opening bracket, and 3 lasts until the array closes.
    int step = 0; // place within the current entry
    quint64 lo = 0, hi = 0;
    QList<Replacement> replacements;
    CMapLexer lexer(cmap);
    Token t;
    while (lexer.next(t)) {
        if (t.kind == Token::Word) {
            const QByteArrayView word(cmap.constData() + t.begin, t.end - t.begin);
            if (word == "beginbfchar")
                mode = BfChar;
            else if (word == "beginbfrange")
                mode = BfRange;
            else if (word == "endbfchar" || word == "endbfrange")
                mode = None;
            // Any word restarts the entry, so one cut short cannot shift the roles of the strings
            // in the next block.
            step = 0;
            continue;
        }
        if (mode == BfChar && t.kind == Token::Hex) {
            if (step++ == 0)
                continue;
            step = 0;
            QList<char16_t> units = utf16Units(hexBytes(cmap, t));
            if (mapUnits(units))
                replacements.append({t.begin, t.end, hexString(units)});
        } else if (mode == BfRange) {
            if (step == 0 && t.kind == Token::Hex) {
                lo = codeValue(hexBytes(cmap, t));
                step = 1;
            } else if (step == 1 && t.kind == Token::Hex) {
                hi = codeValue(hexBytes(cmap, t));
                step = 2;
            } else if (step == 2 && t.kind == Token::Hex) {
                QByteArray array;
                if (fixRange(hexBytes(cmap, t), lo, hi, array))
                    replacements.append({t.begin, t.end, array});
                step = 0;
            } else if (step == 2 && t.kind == Token::ArrayOpen) {
                step = 3;
            } else if (step == 3 && t.kind == Token::Hex) {
                // Array elements are replaced singly, leaving the brackets and spacing between
                // them untouched.
                QList<char16_t> units = utf16Units(hexBytes(cmap, t));
                if (mapUnits(units))
                    replacements.append({t.begin, t.end, hexString(units)});
            } else if (step == 3 && t.kind == Token::ArrayClose) {
                step = 0;
            }
        }
    }
    if (changed)
        *changed = !replacements.isEmpty();
    if (replacements.isEmpty())
        return cmap;
    QByteArray out;
    out.reserve(cmap.size() + 64);
    qsizetype from = 0;
    // The lexer only moves forward, so replacements are already sorted and do not overlap; one
    // cursor is enough to copy the text between them.
    for (const Replacement& r : replacements) {
        out += QByteArrayView(cmap.constData() + from, r.begin - from);
        out += r.text;
        from = r.end;
    }
    out += QByteArrayView(cmap.constData() + from, cmap.size() - from);
    return out;
}

bool PdfTextMap::fixFile(const QString& path, QString* error) {
    return PdfRewrite::rewriteFile(path, nullptr, error);
}
