#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

// The few pieces of PDF syntax that the passes over Qt's file read by hand.
namespace pdf_bytes {

inline bool isWhite(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

inline void skipWhite(QByteArrayView bytes, qsizetype& i) {
    while (i < bytes.size() && isWhite(bytes[i]))
        ++i;
}

// A run of up to 18 digits at `i`.
inline bool readNumber(QByteArrayView bytes, qsizetype& i, qint64& value) {
    const qsizetype from = i;
    value = 0;
    while (i < bytes.size() && i - from < 18 && bytes[i] >= '0' && bytes[i] <= '9')
        value = value * 10 + (bytes[i++] - '0');
    return i > from;
}

inline QByteArray readAt(QFile& file, qint64 offset, qint64 length) {
    return file.seek(offset) ? file.read(length) : QByteArray();
}

} // namespace pdf_bytes
