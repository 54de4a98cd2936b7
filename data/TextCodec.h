#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// Text files written on users' machines: UTF-8 (with or without BOM), UTF-16 and UTF-32
// (with a BOM, or without one told by their NUL bytes), otherwise GB18030, the code page of
// Chinese systems (a superset of GBK).
// Bytes that are not valid UTF-8 are GB18030 or Windows-1252 (Western European), whichever
// gives text that looks like text.
QString decodeLocalText(QByteArrayView bytes);

struct DecodedText {
    QString text;
    QString encoding; // the name it was decoded under: "UTF-8", "GB18030", "Windows-1252", …
};
// The same, saying which encoding was chosen.
DecodedText decodeTextGuessing(QByteArrayView bytes);
// The bytes in a named encoding (any name Qt's codecs know, such as "Big5" or "windows-1252");
// a byte order mark of that encoding is dropped. Nothing when the name is unknown.
std::optional<DecodedText> decodeTextAs(QByteArrayView bytes, const QString& encoding);
