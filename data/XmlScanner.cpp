#include "data/XmlScanner.h"

#include <QIODevice>
#include <cstring>

namespace {

constexpr qint64 kChunk = 256 * 1024;
// One token (a tag, a text run) larger than this is not something a spreadsheet holds.
constexpr qsizetype kMaxToken = 64 * 1024 * 1024;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool allSpace(QByteArrayView bytes) {
    for (char c : bytes) {
        if (!isSpace(c))
            return false;
    }
    return true;
}

QByteArrayView localName(QByteArrayView qualified) {
    for (qsizetype i = qualified.size(); i > 0; --i) {
        if (qualified[i - 1] == ':')
            return qualified.sliced(i);
    }
    return qualified;
}

QByteArrayView trimmed(QByteArrayView bytes) {
    qsizetype begin = 0, end = bytes.size();
    while (begin < end && isSpace(bytes[begin]))
        ++begin;
    while (end > begin && isSpace(bytes[end - 1]))
        --end;
    return bytes.sliced(begin, end - begin);
}

qsizetype find(const QByteArray& buffer, qsizetype from, const char* what) {
    return buffer.indexOf(what, from);
}

void appendUtf8(QByteArray& out, char32_t code) {
    if (code < 0x80) {
        out.append(char(code));
    } else if (code < 0x800) {
        out.append(char(0xC0 | (code >> 6))).append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(char(0xE0 | (code >> 12)))
            .append(char(0x80 | ((code >> 6) & 0x3F)))
            .append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x110000) {
        out.append(char(0xF0 | (code >> 18)))
            .append(char(0x80 | ((code >> 12) & 0x3F)))
            .append(char(0x80 | ((code >> 6) & 0x3F)))
            .append(char(0x80 | (code & 0x3F)));
    }
}

bool needsDecoding(QByteArrayView raw, bool entities) {
    return (entities && std::memchr(raw.data(), '&', raw.size())) ||
           std::memchr(raw.data(), '\r', raw.size());
}

// UTF-8 bytes with entity references replaced and line ends normalised to "\n", as an XML
// processor hands text to its application. Unknown references are kept as written.
void decodeInto(QByteArrayView raw, bool entities, QByteArray& out) {
    const bool hasAmp = entities && raw.indexOf('&') >= 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            out.append('\n');
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
            continue;
        }
        if (c != '&' || !hasAmp) {
            out.append(c);
            continue;
        }
        const qsizetype semicolon = raw.sliced(i).indexOf(';');
        if (semicolon < 2 || semicolon > 12) {
            out.append(c);
            continue;
        }
        const QByteArrayView ref = raw.sliced(i + 1, semicolon - 1);
        char32_t code = 0;
        bool ok = true;
        if (ref == "lt")
            code = '<';
        else if (ref == "gt")
            code = '>';
        else if (ref == "amp")
            code = '&';
        else if (ref == "quot")
            code = '"';
        else if (ref == "apos")
            code = '\'';
        else if (ref.startsWith("#x") || ref.startsWith("#X"))
            code = ref.sliced(2).toByteArray().toUInt(&ok, 16);
        else if (ref.startsWith('#'))
            code = ref.sliced(1).toByteArray().toUInt(&ok, 10);
        else
            ok = false;
        if (!ok || code == 0) {
            out.append(c);
            continue;
        }
        appendUtf8(out, code);
        i += semicolon;
    }
}

QString decode(QByteArrayView raw, bool entities) {
    if (raw.isEmpty() || !needsDecoding(raw, entities))
        return QString::fromUtf8(raw);
    QByteArray out;
    out.reserve(raw.size());
    decodeInto(raw, entities, out);
    return QString::fromUtf8(out);
}

} // namespace

bool XmlScanner::fill() {
    if (m_eof)
        return false;
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    if (m_buffer.size() > kMaxToken) {
        m_eof = true;
        return false;
    }
    const qsizetype old = m_buffer.size();
    m_buffer.resize(old + kChunk);
    const qint64 got = m_device->read(m_buffer.data() + old, kChunk);
    m_buffer.resize(old + std::max<qint64>(got, 0));
    if (got <= 0)
        m_eof = true;
    return got > 0;
}

bool XmlScanner::push(QByteArrayView qualifiedName) {
    m_stack.append(qsizetype(m_stackNames.size()));
    m_stackNames.append(qualifiedName.data(), qualifiedName.size());
    return true;
}

bool XmlScanner::pop(QByteArrayView qualifiedName) {
    if (m_stack.isEmpty())
        return false;
    const qsizetype start = m_stack.last();
    if (qsizetype(m_stackNames.size()) - start != qualifiedName.size() ||
        std::memcmp(m_stackNames.data() + start, qualifiedName.data(), qualifiedName.size()))
        return false;
    m_stackNames.resize(start);
    m_stack.removeLast();
    return true;
}

XmlScanner::Token XmlScanner::readNext() {
    if (m_token == EndDocument || m_token == Invalid)
        return m_token;
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_attributes.clear();
        return m_token = EndElement;
    }
    if (m_rootSeen && m_stack.isEmpty())
        return m_token = EndDocument;
    for (;;) {
        switch (parseToken()) {
        case Parse::Done:
            return m_token;
        case Parse::Bad:
            return m_token = Invalid;
        case Parse::NeedMore:
            if (!fill())
                return m_token = Invalid; // cut short
            break;
        }
    }
}

XmlScanner::Parse XmlScanner::parseToken() {
    for (;;) {
        const char* data = m_buffer.constData();
        const qsizetype n = m_buffer.size();
        if (!m_rootSeen && m_pos == 0) {
            if (n < 3 && !m_eof)
                return Parse::NeedMore;
            if (QByteArrayView(m_buffer).startsWith("\xEF\xBB\xBF"))
                m_pos = 3;
        }
        if (m_pos >= n)
            return Parse::NeedMore;

        if (data[m_pos] != '<') {
            const void* lt = std::memchr(data + m_pos, '<', n - m_pos);
            if (!lt)
                return Parse::NeedMore;
            const qsizetype end = static_cast<const char*>(lt) - data;
            const QByteArrayView text(data + m_pos, end - m_pos);
            m_pos = end;
            if (m_stack.isEmpty()) {
                if (!allSpace(text))
                    return Parse::Bad;
                continue;
            }
            m_text = text;
            m_textIsCData = false;
            m_token = Characters;
            return Parse::Done;
        }

        if (m_pos + 1 >= n)
            return Parse::NeedMore;
        const char second = data[m_pos + 1];
        if (second == '/') {
            const void* gt = std::memchr(data + m_pos + 2, '>', n - m_pos - 2);
            if (!gt)
                return Parse::NeedMore;
            const qsizetype end = static_cast<const char*>(gt) - data;
            const QByteArrayView name = trimmed(QByteArrayView(data + m_pos + 2, end - m_pos - 2));
            if (!pop(name))
                return Parse::Bad;
            m_qualifiedName = name;
            m_name = localName(name);
            m_attributes.clear();
            m_pos = end + 1;
            m_token = EndElement;
            return Parse::Done;
        }
        if (second == '?') {
            const qsizetype end = find(m_buffer, m_pos + 2, "?>");
            if (end < 0)
                return Parse::NeedMore;
            m_pos = end + 2;
            continue;
        }
        if (second == '!') {
            const QByteArrayView rest(data + m_pos, n - m_pos);
            if (rest.startsWith("<!--")) {
                const qsizetype end = find(m_buffer, m_pos + 4, "-->");
                if (end < 0)
                    return Parse::NeedMore;
                m_pos = end + 3;
                continue;
            }
            if (rest.startsWith("<![CDATA[")) {
                if (m_stack.isEmpty())
                    return Parse::Bad;
                const qsizetype end = find(m_buffer, m_pos + 9, "]]>");
                if (end < 0)
                    return Parse::NeedMore;
                m_text = QByteArrayView(data + m_pos + 9, end - m_pos - 9);
                m_textIsCData = true;
                m_pos = end + 3;
                m_token = Characters;
                return Parse::Done;
            }
            if (rest.size() < 9 && !m_eof)
                return Parse::NeedMore;
            return Parse::Bad; // DOCTYPE and declarations
        }

        // A start tag.
        if (!isNameStart(second))
            return Parse::Bad;
        m_attributes.clear();
        qsizetype i = m_pos + 1;
        while (i < n && !isSpace(data[i]) && data[i] != '/' && data[i] != '>')
            ++i;
        if (i >= n)
            return Parse::NeedMore;
        const QByteArrayView name(data + m_pos + 1, i - m_pos - 1);
        bool empty = false;
        for (;;) {
            while (i < n && isSpace(data[i]))
                ++i;
            if (i >= n)
                return Parse::NeedMore;
            if (data[i] == '>') {
                ++i;
                break;
            }
            if (data[i] == '/') {
                if (i + 1 >= n)
                    return Parse::NeedMore;
                if (data[i + 1] != '>')
                    return Parse::Bad;
                i += 2;
                empty = true;
                break;
            }
            const qsizetype nameStart = i;
            while (i < n && !isSpace(data[i]) && data[i] != '=' && data[i] != '>' && data[i] != '/')
                ++i;
            const qsizetype nameEnd = i;
            while (i < n && isSpace(data[i]))
                ++i;
            if (i + 1 >= n)
                return Parse::NeedMore;
            if (nameEnd == nameStart || data[i] != '=')
                return Parse::Bad;
            ++i;
            while (i < n && isSpace(data[i]))
                ++i;
            if (i >= n)
                return Parse::NeedMore;
            const char quote = data[i];
            if (quote != '"' && quote != '\'')
                return Parse::Bad;
            const void* close = std::memchr(data + i + 1, quote, n - i - 1);
            if (!close)
                return Parse::NeedMore;
            const qsizetype valueEnd = static_cast<const char*>(close) - data;
            m_attributes.push_back(
                {localName(QByteArrayView(data + nameStart, nameEnd - nameStart)),
                 QByteArrayView(data + i + 1, valueEnd - i - 1)});
            i = valueEnd + 1;
        }
        m_pos = i;
        m_qualifiedName = name;
        m_name = localName(name);
        if (empty)
            m_pendingEnd = true;
        else
            push(name);
        m_rootSeen = true;
        m_token = StartElement;
        return Parse::Done;
    }
}

QByteArrayView XmlScanner::rawAttribute(QByteArrayView localName) const {
    for (const Attribute& a : m_attributes) {
        if (a.name == localName)
            return a.value;
    }
    return {};
}

QString XmlScanner::attribute(QByteArrayView localName) const {
    for (const Attribute& a : m_attributes) {
        if (a.name == localName)
            return a.value.isEmpty() ? QStringLiteral("") : decode(a.value, true);
    }
    return {};
}

QString XmlScanner::text() const {
    return decode(m_text, !m_textIsCData);
}

bool XmlScanner::readNextStartElement() {
    while (!atEnd()) {
        const Token token = readNext();
        if (token == StartElement)
            return true;
        if (token == EndElement)
            return false;
    }
    return false;
}

QString XmlScanner::readElementText() {
    QString result;
    int depth = 1;
    while (depth > 0) {
        switch (readNext()) {
        case Characters:
            result += text();
            break;
        case StartElement:
            ++depth;
            break;
        case EndElement:
            --depth;
            break;
        default:
            return result;
        }
    }
    return result;
}

void XmlScanner::readElementBytes(QByteArray* out) {
    out->resize(0);
    int depth = 1;
    while (depth > 0) {
        switch (readNext()) {
        case Characters:
            if (needsDecoding(m_text, !m_textIsCData))
                decodeInto(m_text, !m_textIsCData, *out);
            else
                out->append(m_text.data(), m_text.size());
            break;
        case StartElement:
            ++depth;
            break;
        case EndElement:
            --depth;
            break;
        default:
            return;
        }
    }
}

void XmlScanner::skipCurrentElement() {
    int depth = 1;
    while (depth > 0) {
        switch (readNext()) {
        case StartElement:
            ++depth;
            break;
        case EndElement:
            --depth;
            break;
        case Characters:
            break;
        default:
            return;
        }
    }
}
