#pragma once

#include "store/TemplateRows.h"

#include <QCryptographicHash>
#include <QHash>
#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

// How a failed comparison shows strings, bytes and stored rows: every field by name, a
// picture's bytes as their size and the start of their hash. Found by argument-dependent
// lookup, so a binary must include this wherever it compares these types.

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << bytes.size() << " bytes "
        << QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(8).toStdString();
}

// Keys with their values: gtest would show the values alone.
template <typename K, typename V> void PrintTo(const QHash<K, V>& hash, std::ostream* os) {
    QList<K> keys = hash.keys();
    std::sort(keys.begin(), keys.end());
    *os << '{';
    for (const K& k : keys)
        *os << (k == keys.first() ? "" : ", ") << ::testing::PrintToString(k) << ": "
            << ::testing::PrintToString(hash.value(k));
    *os << '}';
}

namespace testing_helpers {

template <typename T> std::string shown(const T& value) {
    return ::testing::PrintToString(value);
}

// `Type{name=value ...}`.
inline void printFields(std::ostream* os, const char* type,
                        std::initializer_list<std::pair<const char*, std::string>> fields) {
    *os << type << '{';
    const char* gap = "";
    for (const auto& [name, value] : fields) {
        *os << gap << name << '=' << value;
        gap = " ";
    }
    *os << '}';
}

} // namespace testing_helpers

inline void PrintTo(const TemplateRow& t, std::ostream* os) {
    using testing_helpers::shown;
    testing_helpers::printFields(os, "TemplateRow",
                                 {{"id", shown(t.id)},
                                  {"name", shown(t.name)},
                                  {"background", shown(t.background)},
                                  {"paperType", shown(t.paperType)},
                                  {"width", shown(t.width)},
                                  {"height", shown(t.height)},
                                  {"orientation", shown(t.orientation)}});
}

inline void PrintTo(const TextBox& b, std::ostream* os) {
    using testing_helpers::shown;
    testing_helpers::printFields(os, "TextBox",
                                 {{"width", shown(b.width)},
                                  {"height", shown(b.height)},
                                  {"hAlign", shown(b.hAlign)},
                                  {"vAlign", shown(b.vAlign)},
                                  {"mode", shown(b.mode)},
                                  {"minSize", shown(b.minSize)},
                                  {"letterSpacing", shown(b.letterSpacing)},
                                  {"lineSpacing", shown(b.lineSpacing)},
                                  {"vertical", shown(b.vertical)}});
}

inline void PrintTo(const TextItemRow& r, std::ostream* os) {
    using testing_helpers::shown;
    testing_helpers::printFields(os, "TextItemRow",
                                 {{"rowId", shown(r.rowId)},
                                  {"templateId", shown(r.templateId)},
                                  {"id", shown(r.id)},
                                  {"name", shown(r.name)},
                                  {"content", shown(r.content)},
                                  {"font", shown(r.font)},
                                  {"size", shown(r.size)},
                                  {"color", shown(r.color)},
                                  {"bold", shown(r.bold)},
                                  {"italic", shown(r.italic)},
                                  {"strikeOut", shown(r.strikeOut)},
                                  {"underline", shown(r.underline)},
                                  {"angle", shown(r.angle)},
                                  {"left", shown(r.left)},
                                  {"top", shown(r.top)},
                                  {"visible", shown(r.visible)},
                                  {"box", shown(r.box)}});
}

inline void PrintTo(const PictureItemRow& r, std::ostream* os) {
    using testing_helpers::shown;
    testing_helpers::printFields(os, "PictureItemRow",
                                 {{"rowId", shown(r.rowId)},
                                  {"templateId", shown(r.templateId)},
                                  {"id", shown(r.id)},
                                  {"name", shown(r.name)},
                                  {"path", shown(r.path)},
                                  {"content", shown(r.content)},
                                  {"width", shown(r.width)},
                                  {"height", shown(r.height)},
                                  {"left", shown(r.left)},
                                  {"top", shown(r.top)},
                                  {"visible", shown(r.visible)}});
}

inline void PrintTo(const CodeItemRow& r, std::ostream* os) {
    using testing_helpers::shown;
    testing_helpers::printFields(os, "CodeItemRow",
                                 {{"rowId", shown(r.rowId)},
                                  {"templateId", shown(r.templateId)},
                                  {"id", shown(r.id)},
                                  {"name", shown(r.name)},
                                  {"symbology", shown(r.symbology)},
                                  {"content", shown(r.content)},
                                  {"errorLevel", shown(r.errorLevel)},
                                  {"left", shown(r.left)},
                                  {"top", shown(r.top)},
                                  {"width", shown(r.width)},
                                  {"height", shown(r.height)},
                                  {"angle", shown(r.angle)},
                                  {"color", shown(r.color)},
                                  {"showText", shown(r.showText)},
                                  {"visible", shown(r.visible)}});
}

inline void PrintTo(const CounterRow& c, std::ostream* os) {
    using testing_helpers::shown;
    testing_helpers::printFields(os, "CounterRow",
                                 {{"itemId", shown(c.itemId)},
                                  {"prefix", shown(c.prefix)},
                                  {"start", shown(c.start)},
                                  {"step", shown(c.step)},
                                  {"digits", shown(c.digits)},
                                  {"suffix", shown(c.suffix)}});
}
