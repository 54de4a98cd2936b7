#include "render/PdfTextMap.h"

#include "render/UnifiedIdeographTable.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#define POINTERHOLDER_TRANSITION 4 // qpdf 11: std::shared_ptr throughout, no transition warning
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace {

bool isWhite(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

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
            m_i = std::min(m_i + 1, n);
        } else if (c == '<' && m_i + 1 < n && m_s[m_i + 1] == '<') {
            m_i += 2;
        } else if (c == '<') {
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
            ++m_i; // a name's slash or a word's first character
            while (m_i < n && !isWhite(m_s[m_i]) && !isDelimiter(m_s[m_i]))
                ++m_i;
            t.kind = c == '/' ? Token::Other : Token::Word;
        }
        t.end = m_i;
        return true;
    }

private:
    const QByteArray& m_s;
    qsizetype m_i = 0;
};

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
    if (base.isEmpty() || dst.size() % 2 || hi < lo || hi - lo > 0xFFFF)
        return false;
    QList<QList<char16_t>> entries;
    bool changed = false;
    for (quint64 k = 0; k <= hi - lo; ++k) {
        QList<char16_t> units = base;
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

QString tr(const char* text) {
    return QString::fromUtf8(text);
}

// The offset that the file's last `startxref` names, or -1.
qint64 lastXrefOffset(const char* data, qint64 size) {
    const qint64 tail = std::min<qint64>(size, 2048);
    const QByteArrayView end(data + size - tail, tail);
    const qsizetype at = end.lastIndexOf(QByteArrayView("startxref"));
    if (at < 0)
        return -1;
    qsizetype i = at + 9;
    while (i < end.size() && isWhite(end[i]))
        ++i;
    qint64 value = 0;
    const qsizetype digits = i;
    while (i < end.size() && end[i] >= '0' && end[i] <= '9')
        value = value * 10 + (end[i++] - '0');
    return i > digits ? value : -1;
}

void addToUnicode(QPDFObjectHandle font, std::map<QPDFObjGen, QPDFObjectHandle>& maps) {
    if (!font.isDictionary() || !font.hasKey("/ToUnicode"))
        return;
    QPDFObjectHandle map = font.getKey("/ToUnicode");
    if (map.isStream() && map.isIndirect())
        maps.emplace(map.getObjGen(), map);
}

// Qt writes every object plainly with a classic xref table; then the update can simply follow
// the old bytes. (Objects inside object streams come only with xref streams.)
bool canAppendUpdate(QPDF& pdf, qint64 prevXref) {
    if (prevXref < 0 || pdf.anyWarnings() || pdf.isEncrypted())
        return false;
    QPDFObjectHandle trailer = pdf.getTrailer();
    return !trailer.hasKey("/XRefStm") && !trailer.getKey("/Type").isNameAndEquals("/XRef");
}

// The number and generation of the `N G obj` that last opens before `at`.
std::optional<QPDFObjGen> objectBefore(QByteArrayView bytes, qsizetype at) {
    for (qsizetype obj = bytes.lastIndexOf(QByteArrayView("obj"), at); obj > 0;
         obj = bytes.lastIndexOf(QByteArrayView("obj"), obj - 1)) {
        if (!isWhite(bytes[obj - 1]))
            continue; // endobj
        const auto number = [&](qsizetype& i) {
            while (i > 0 && isWhite(bytes[i - 1]))
                --i;
            qint64 value = 0, scale = 1;
            const qsizetype end = i;
            while (i > 0 && bytes[i - 1] >= '0' && bytes[i - 1] <= '9' && end - i < 9)
                value += (bytes[--i] - '0') * scale, scale *= 10;
            return i < end ? value : -1;
        };
        qsizetype i = obj;
        const qint64 gen = number(i);
        const qint64 num = number(i);
        if (gen >= 0 && num > 0)
            return QPDFObjGen(int(num), int(gen));
    }
    return std::nullopt;
}

// Where the file holds `key`, read in pieces: a long batch's file never sits in memory whole.
QList<qint64> placesOf(QFile& file, QByteArrayView key) {
    QList<qint64> places;
    QByteArray buffer;
    qint64 base = 0; // the file offset of buffer[0]
    file.seek(0);
    for (QByteArray chunk; !(chunk = file.read(1 << 20)).isEmpty();) {
        buffer += chunk;
        for (qsizetype at = buffer.indexOf(key); at >= 0; at = buffer.indexOf(key, at + 1))
            places << base + at;
        const qsizetype keep = std::min<qsizetype>(buffer.size(), key.size() - 1);
        base += buffer.size() - keep;
        buffer = buffer.right(keep);
    }
    return places;
}

// The fonts are found by their /ToUnicode key in the bytes: qpdf is asked only about the
// objects that hold a hit, so no page is ever parsed and no object table is built.
std::map<QPDFObjGen, QPDFObjectHandle> mapsAt(QPDF& pdf, QByteArrayView bytes,
                                              const QList<qint64>& places) {
    std::map<QPDFObjGen, QPDFObjectHandle> maps;
    std::vector<QPDFObjGen> checked;
    for (qint64 at : places) {
        const std::optional<QPDFObjGen> og = objectBefore(bytes, at);
        if (!og || std::find(checked.begin(), checked.end(), *og) != checked.end())
            continue;
        checked.push_back(*og);
        addToUnicode(pdf.getObject(*og), maps);
    }
    return maps;
}

std::map<QPDFObjGen, QPDFObjectHandle> mapsOfAllObjects(QPDF& pdf) {
    std::map<QPDFObjGen, QPDFObjectHandle> maps;
    for (QPDFObjectHandle& obj : pdf.getAllObjects())
        addToUnicode(obj, maps);
    return maps;
}

// The rewritten maps as an update section after the file's own bytes: new bodies for the same
// object numbers, an xref naming only them, and a trailer pointing back at the old xref.
QByteArray incrementalUpdate(QPDF& pdf, const std::map<QPDFObjGen, QByteArray>& fixed,
                             qint64 fileSize, qint64 prevXref, bool needsNewline) {
    QByteArray out = needsNewline ? "\n" : "";
    std::map<int, std::pair<int, qint64>> entries; // object number -> generation, offset
    for (const auto& [og, cmap] : fixed) {
        entries[og.getObj()] = {og.getGen(), fileSize + out.size()};
        out += QByteArray::number(og.getObj()) + ' ' + QByteArray::number(og.getGen()) +
               " obj\n<< /Length " + QByteArray::number(cmap.size()) + " >>\nstream\n" + cmap +
               "\nendstream\nendobj\n";
    }
    const qint64 xrefAt = fileSize + out.size();
    out += "xref\n";
    for (auto it = entries.begin(); it != entries.end();) {
        auto runEnd = it;
        int count = 0;
        while (runEnd != entries.end() && runEnd->first == it->first + count)
            ++runEnd, ++count;
        out += QByteArray::number(it->first) + ' ' + QByteArray::number(count) + '\n';
        for (; it != runEnd; ++it)
            out += QByteArray::number(it->second.second).rightJustified(10, '0') + ' ' +
                   QByteArray::number(it->second.first).rightJustified(5, '0') + " n \n";
    }
    QPDFObjectHandle old = pdf.getTrailer();
    QPDFObjectHandle trailer = QPDFObjectHandle::newDictionary();
    for (const std::string& key : old.getKeys())
        if (key != "/Prev" && key != "/XRefStm")
            trailer.replaceKey(key, old.getKey(key));
    trailer.replaceKey("/Prev", QPDFObjectHandle::newInteger(prevXref));
    out += "trailer\n" + QByteArray::fromStdString(trailer.unparse()) + "\nstartxref\n" +
           QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}

} // namespace

char32_t PdfTextMap::textCodePoint(char32_t c) {
    using namespace unified_ideographs;
    if (c >= kFirst && c <= kLast && kTable[c - kFirst] != 0)
        return kTable[c - kFirst];
    return c == U'\t' ? U' ' : c;
}

QByteArray PdfTextMap::fixCMap(const QByteArray& cmap, bool* changed) {
    enum Mode { None, BfChar, BfRange } mode = None;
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
    for (const Replacement& r : replacements) {
        out += QByteArrayView(cmap.constData() + from, r.begin - from);
        out += r.text;
        from = r.end;
    }
    out += QByteArrayView(cmap.constData() + from, cmap.size() - from);
    return out;
}

bool PdfTextMap::fixFile(const QString& path, QString* error) {
    const auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    // Only a regular file: a device such as /dev/full would read forever.
    if (!QFileInfo(path).isFile())
        return fail(tr("找不到PDF文件：%1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(tr("无法读取PDF文件：%1").arg(path));
    const qint64 size = file.size();
    const auto damaged = [&](const QString& why) {
        return fail(tr("PDF文件不完整或已损坏：%1（%2）").arg(path, why));
    };
    if (size < 8)
        return damaged(tr("文件过短"));
    // qpdf reads the xref and the few objects it is asked about straight from the mapping.
    const char* data = reinterpret_cast<const char*>(file.map(0, size));
    if (!data)
        return fail(tr("无法读取PDF文件：%1").arg(path));

    std::map<QPDFObjGen, QByteArray> fixed;
    QByteArray written; // the update to append, or the whole new file
    bool append = false;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // Our own fresh output never needs repair; a damaged file means the write failed.
        pdf.setAttemptRecovery(false);
        pdf.processMemoryFile(path.toStdString().c_str(), data, size_t(size));
        const qint64 prevXref = lastXrefOffset(data, size);
        append = canAppendUpdate(pdf, prevXref);
        auto maps = append ? mapsAt(pdf, QByteArrayView(data, size), placesOf(file, "/ToUnicode"))
                           : mapsOfAllObjects(pdf);
        for (auto& [og, stream] : maps) {
            std::shared_ptr<Buffer> buffer;
            try {
                buffer = stream.getStreamData(qpdf_dl_generalized);
            } catch (const std::exception&) {
                continue; // a map that does not decode is left as it is
            }
            const QByteArray cmap(reinterpret_cast<const char*>(buffer->getBuffer()),
                                  qsizetype(buffer->getSize()));
            bool changed = false;
            QByteArray result = fixCMap(cmap, &changed);
            if (changed)
                fixed.emplace(og, std::move(result));
        }
        if (fixed.empty())
            return true;
        if (append) {
            written = incrementalUpdate(pdf, fixed, size, prevXref, data[size - 1] != '\n');
        } else {
            for (auto& [og, cmap] : fixed)
                maps[og].replaceStreamData(cmap.toStdString(), QPDFObjectHandle::newNull(),
                                           QPDFObjectHandle::newNull());
            QPDFWriter writer(pdf);
            writer.setOutputMemory();
            writer.write();
            std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
            written = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                                 qsizetype(buffer->getSize()));
        }
    } catch (const std::exception& e) {
        return damaged(QString::fromStdString(e.what()));
    }

    // Temporary file and rename: a failed write (disk full) leaves the old file in place.
    QSaveFile out(path);
    bool ok = out.open(QIODevice::WriteOnly);
    if (ok && append) {
        file.seek(0);
        for (QByteArray chunk; ok && !(chunk = file.read(1 << 20)).isEmpty();)
            ok = out.write(chunk) == chunk.size();
    }
    ok = ok && out.write(written) == written.size();
    if (!ok)
        out.cancelWriting();
    if (!ok || !out.commit())
        return fail(tr("无法写入PDF文件：%1（%2）").arg(path, out.errorString()));
    return true;
}
