#pragma once

#include "store/TemplateRows.h"

#include <QCryptographicHash>
#include <QHash>
#include <gtest/gtest.h>
#include <algorithm>
#include <ostream>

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

// Writes `name=value` pairs after the type's name, in braces.
class FieldPrinter {
public:
    FieldPrinter(std::ostream* os, const char* type) : m_os(os) { *m_os << type << '{'; }
    ~FieldPrinter() { *m_os << '}'; }
    template <typename T> FieldPrinter& operator()(const char* name, const T& value) {
        *m_os << (m_first ? "" : " ") << name << '=' << ::testing::PrintToString(value);
        m_first = false;
        return *this;
    }

private:
    std::ostream* m_os;
    bool m_first = true;
};

} // namespace testing_helpers

inline void PrintTo(const TemplateRow& t, std::ostream* os) {
    testing_helpers::FieldPrinter(os, "TemplateRow")("id", t.id)("name", t.name)(
        "background", t.background)("paperType", t.paperType)("width", t.width)(
        "height", t.height)("orientation", t.orientation);
}

inline void PrintTo(const TextBox& b, std::ostream* os) {
    testing_helpers::FieldPrinter(os, "TextBox")("width", b.width)("height", b.height)(
        "hAlign", b.hAlign)("vAlign", b.vAlign)("mode", b.mode)("minSize", b.minSize)(
        "letterSpacing", b.letterSpacing)("lineSpacing", b.lineSpacing)("vertical", b.vertical);
}

inline void PrintTo(const TextItemRow& r, std::ostream* os) {
    testing_helpers::FieldPrinter(os, "TextItemRow")("rowId", r.rowId)("templateId", r.templateId)(
        "id", r.id)("name", r.name)("content", r.content)("font", r.font)("size", r.size)(
        "color", r.color)("bold", r.bold)("italic", r.italic)("strikeOut", r.strikeOut)(
        "underline", r.underline)("angle", r.angle)("left", r.left)("top", r.top)(
        "visible", r.visible)("box", r.box);
}

inline void PrintTo(const PictureItemRow& r, std::ostream* os) {
    testing_helpers::FieldPrinter(os, "PictureItemRow")("rowId", r.rowId)(
        "templateId", r.templateId)("id", r.id)("name", r.name)("path", r.path)(
        "content", r.content)("width", r.width)("height", r.height)("left", r.left)(
        "top", r.top)("visible", r.visible);
}

inline void PrintTo(const CodeItemRow& r, std::ostream* os) {
    testing_helpers::FieldPrinter(os, "CodeItemRow")("rowId", r.rowId)("templateId", r.templateId)(
        "id", r.id)("name", r.name)("symbology", r.symbology)("content", r.content)(
        "errorLevel", r.errorLevel)("left", r.left)("top", r.top)("width", r.width)(
        "height", r.height)("angle", r.angle)("color", r.color)("showText", r.showText)(
        "visible", r.visible);
}

inline void PrintTo(const CounterRow& c, std::ostream* os) {
    testing_helpers::FieldPrinter(os, "CounterRow")("itemId", c.itemId)("prefix", c.prefix)(
        "start", c.start)("step", c.step)("digits", c.digits)("suffix", c.suffix);
}
