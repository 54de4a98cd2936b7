#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVarLengthArray>
#include <cstring>
#include <string>
#include <vector>

class QIODevice;

// A small pull parser for the large parts of a package (worksheets, shared strings, ODS
// content), several times faster than QXmlStreamReader on them. It reads UTF-8 in chunks,
// knows elements, attributes, text, CDATA, comments, processing instructions and the
// predefined and numeric entities, and checks that tags nest. Names are local names (the
// prefix is dropped). A DOCTYPE is refused: package parts never have one, and entity
// definitions are how XML expands a few bytes into gigabytes.
class XmlScanner {
public:
    enum Token { NoToken, StartElement, EndElement, Characters, EndDocument, Invalid };

    explicit XmlScanner(QIODevice* device) : m_device(device) {}

    Token readNext();
    Token tokenType() const { return m_token; }
    bool atEnd() const { return m_token == EndDocument || m_token == Invalid; }
    bool hasError() const { return m_token == Invalid; }

    // StartElement and EndElement: the local name.
    QByteArrayView name() const { return m_name; }
    bool nameIs(QByteArrayView localName) const {
        return m_name.size() == localName.size() &&
               std::memcmp(m_name.data(), localName.data(), localName.size()) == 0;
    }
    // StartElement: an attribute by local name, entities decoded; null when absent.
    QString attribute(QByteArrayView localName) const;
    // StartElement: the raw bytes of an attribute value, for numbers and references.
    QByteArrayView rawAttribute(QByteArrayView localName) const;
    // Characters: the text, entities decoded.
    QString text() const;

    // As in QXmlStreamReader: to the next child start element (true) or to the end of the
    // current element (false).
    bool readNextStartElement();
    // The text up to the end of the current element, that of child elements included.
    QString readElementText();
    // The same as UTF-8 into `out`, whose storage is reused: numbers need no QString.
    void readElementBytes(QByteArray* out);
    void skipCurrentElement();

private:
    enum class Parse { Done, NeedMore, Bad };
    Parse parseToken();
    bool fill();
    bool push(QByteArrayView qualifiedName);
    bool pop(QByteArrayView qualifiedName);

    struct Attribute {
        QByteArrayView name; // local
        QByteArrayView value;
    };

    QIODevice* m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_rootSeen = false;
    bool m_pendingEnd = false; // the end of an empty element <x/>
    Token m_token = NoToken;
    QByteArrayView m_name;
    QByteArrayView m_qualifiedName;
    QByteArrayView m_text;
    bool m_textIsCData = false;
    std::vector<Attribute> m_attributes;
    std::string m_stackNames;               // qualified names of the open elements
    QVarLengthArray<qsizetype, 32> m_stack; // where each starts in m_stackNames
};
