#pragma once

#include "store/TemplateRows.h"

#include <QString>
#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

// The kinds of item a template holds, in the order of AnyItemRow.
enum class ItemKind { Text, Picture, Code };

// A row of any kind; the order of the kinds everywhere (grids, drawing, undo steps).
using AnyItemRow = std::variant<TextItemRow, PictureItemRow, CodeItemRow>;
inline constexpr std::size_t kItemKindCount = std::variant_size_v<AnyItemRow>;
template <std::size_t... I>
constexpr std::array<ItemKind, sizeof...(I)> itemKindsOf(std::index_sequence<I...>) {
    return {ItemKind(I)...};
}
inline constexpr auto kItemKinds = itemKindsOf(std::make_index_sequence<kItemKindCount>());

// What differs between the kinds, as data.
struct ItemKindInfo {
    ItemKind kind;
    const char* noun; // the word messages use: 文本编号, 请输入文本名称
    const char* table;
    const char* idColumn;
    const char* nameColumn;
    const char* valueColumn; // the item list's third column
    const char* idInfix;     // between the template id and the number of a new item id
    const char* clipKind;    // its name on the clipboard
    bool ownTable;           // a table beside the three, made by the first row written into it
    bool sized;              // placing it on the page sets its size too, not only its corner
    bool takesValues;        // a running number or a linked cell shows in place of its value,
                             // and a data column named like the item links to it
};

// What the store, the document and the clipboard know of one kind of item, so that the code
// that reads, writes, places, links and copies items is written once for every kind. A new
// kind is one more specialisation (and its row in AnyItemRow and RowChange):
//   info            the ItemKindInfo above
//   value(row)      what the grid's third column shows and other programs get as plain text
//   changes         its list in a RowChange
//   fields(row, f)  every stored value but the ids: f(column, clipboard key, member)
template <typename Row> struct ItemTraits;

template <> struct ItemTraits<TextItemRow> {
    static constexpr ItemKindInfo info{.kind = ItemKind::Text,
                                       .noun = "文本",
                                       .table = "文本内容表",
                                       .idColumn = "文本编号",
                                       .nameColumn = "文本名称",
                                       .valueColumn = "文本内容",
                                       .idInfix = "WB",
                                       .clipKind = "text",
                                       .ownTable = false,
                                       .sized = false,
                                       .takesValues = true};
    template <typename R> static auto& value(R& row) { return row.content; }
    static constexpr auto changes = &RowChange::texts;
    template <typename R, typename F> static void fields(R& t, F&& f) {
        f("文本名称", "name", t.name);
        f("文本内容", "content", t.content);
        f("文本字体", "font", t.font);
        f("文本字号", "size", t.size);
        f("文本字色", "color", t.color);
        f("文本加粗", "bold", t.bold);
        f("文本倾斜", "italic", t.italic);
        f("文本删除线", "strikeOut", t.strikeOut);
        f("文本下划线", "underline", t.underline);
        f("文本角度", "angle", t.angle);
        f("文本左起", "left", t.left);
        f("文本上起", "top", t.top);
        f("文本显示", "visible", t.visible);
    }
};

template <> struct ItemTraits<PictureItemRow> {
    static constexpr ItemKindInfo info{.kind = ItemKind::Picture,
                                       .noun = "图片",
                                       .table = "图片表",
                                       .idColumn = "图片编号",
                                       .nameColumn = "图片名称",
                                       .valueColumn = "图片路径",
                                       .idInfix = "TP",
                                       .clipKind = "picture",
                                       .ownTable = false,
                                       .sized = true,
                                       .takesValues = false};
    template <typename R> static auto& value(R& row) { return row.path; }
    static constexpr auto changes = &RowChange::pictures;
    template <typename R, typename F> static void fields(R& p, F&& f) {
        f("图片名称", "name", p.name);
        f("图片路径", "path", p.path);
        f("图片内容", "content", p.content);
        f("图片宽度", "width", p.width);
        f("图片高度", "height", p.height);
        f("图片左起", "left", p.left);
        f("图片上起", "top", p.top);
        f("图片显示", "visible", p.visible);
    }
};

template <> struct ItemTraits<CodeItemRow> {
    static constexpr ItemKindInfo info{.kind = ItemKind::Code,
                                       .noun = "条码",
                                       .table = "条码表",
                                       .idColumn = "条码编号",
                                       .nameColumn = "条码名称",
                                       .valueColumn = "条码内容",
                                       .idInfix = "TM",
                                       .clipKind = "code",
                                       .ownTable = true,
                                       .sized = true,
                                       .takesValues = true};
    template <typename R> static auto& value(R& row) { return row.content; }
    static constexpr auto changes = &RowChange::codes;
    template <typename R, typename F> static void fields(R& c, F&& f) {
        f("条码名称", "name", c.name);
        f("码制", "symbology", c.symbology);
        f("条码内容", "content", c.content);
        f("纠错级别", "errorLevel", c.errorLevel);
        f("条码左起", "left", c.left);
        f("条码上起", "top", c.top);
        f("条码宽度", "width", c.width);
        f("条码高度", "height", c.height);
        f("条码角度", "angle", c.angle);
        f("条码颜色", "color", c.color);
        f("显示文字", "showText", c.showText);
        f("条码显示", "visible", c.visible);
    }
};

// The rows of one kind that a change writes.
template <typename Row> auto& itemsOf(RowChange& change) {
    return change.*ItemTraits<Row>::changes;
}
template <typename Row> const auto& itemsOf(const RowChange& change) {
    return change.*ItemTraits<Row>::changes;
}

template <typename F, std::size_t... I> void forEachItemRowOf(F& f, std::index_sequence<I...>) {
    (f(std::type_identity<std::variant_alternative_t<I, AnyItemRow>>()), ...);
}
// Calls f(std::type_identity<Row>()) for every kind, in kind order.
template <typename F> void forEachItemRow(F&& f) {
    forEachItemRowOf(f, std::make_index_sequence<kItemKindCount>());
}

// Calls f(std::type_identity<Row>()) for the row type of `kind`.
template <std::size_t I = 0, typename F> decltype(auto) withItemRow(ItemKind kind, F&& f) {
    using Row = std::variant_alternative_t<I, AnyItemRow>;
    static_assert(ItemTraits<Row>::info.kind == ItemKind(I), "AnyItemRow lists the kinds in order");
    if constexpr (I + 1 == kItemKindCount) {
        return f(std::type_identity<Row>());
    } else {
        if (kind == ItemKind(I))
            return f(std::type_identity<Row>());
        return withItemRow<I + 1>(kind, std::forward<F>(f));
    }
}
