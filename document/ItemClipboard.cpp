/*
 * Turns item rows into JSON clipboard data and back. The field list in ItemTraits drives both
 * directions, so a row's members are written and read under the same keys, and a kind string in
 * the object picks the row type when reading. The list functions build on the single-item ones:
 * writing puts the list beside the first item, and reading falls back to the single item when the
 * list yields nothing. No state is kept here; copying and pasting go straight to the application's
 * clipboard.
 */
#include "document/ItemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <type_traits>

namespace item_clipboard {

namespace {

// How each type of member travels in JSON: bytes as base64. A key that is missing or holds
// another type leaves the member as a new row has it.
template <typename T> QJsonValue jsonValue(const T& v) {
    if constexpr (std::is_same_v<T, QByteArray>)
        return QString::fromLatin1(v.toBase64());
    else
        return QJsonValue(v);
}

// For strings, flags and numbers the member's present value is the fallback handed to Qt, so `v`
// must be initialised before the call; fromJson passes a freshly made row.
template <typename T> void readJson(const QJsonValue& value, T& v) {
    if constexpr (std::is_same_v<T, QByteArray>)
        v = QByteArray::fromBase64(value.toString().toLatin1());
    else if constexpr (std::is_same_v<T, QString>)
        v = value.toString(v);
    else if constexpr (std::is_same_v<T, bool>)
        v = value.toBool(v);
    else if constexpr (std::is_same_v<T, int>)
        v = value.toInt(v);
    else
        v = value.toDouble(v);
}

template <typename Row> QJsonObject toJson(const Row& row) {
    QJsonObject o{{"kind", ItemTraits<Row>::info.clipKind}};
    ItemTraits<Row>::fields(row, [&](const char*, const char* key, const auto& member) {
        o.insert(QLatin1String(key), jsonValue(member));
    });
    return o;
}

template <typename Row> Row fromJson(const QJsonObject& o) {
    Row row;
    ItemTraits<Row>::fields(row, [&](const char*, const char* key, auto& member) {
        readJson(o.value(QLatin1String(key)), member);
    });
    return row;
}

} // namespace

namespace {

QJsonObject clipJson(const ItemClip& clip, QString* plain) {
    QJsonObject item;
    std::visit(
        [&](const auto& row) {
            item = toJson(row);
            *plain = ItemTraits<std::decay_t<decltype(row)>>::value(row);
        },
        clip.row);
    item.insert("fromTemplate", clip.fromTemplate);
    return item;
}

std::optional<ItemClip> clipFromJson(const QJsonObject& o) {
    ItemClip clip;
    clip.fromTemplate = o.value("fromTemplate").toString();
    const QString kind = o.value("kind").toString();
    bool known = false;
    // The row type is known only at run time, so the row types are tried in turn and the one whose
    // kind matches builds the row. Without a match the caller gets nothing instead of a default
    // row.
    forEachItemRow([&](auto type) {
        using Row = typename decltype(type)::type;
        if (kind == QLatin1String(ItemTraits<Row>::info.clipKind)) {
            clip.row = fromJson<Row>(o);
            known = true;
        }
    });
    if (!known)
        return std::nullopt;
    return clip;
}

} // namespace

QMimeData* toMimeData(const QList<ItemClip>& clips) {
    if (clips.isEmpty())
        return new QMimeData;
    // The single-item overload makes the data object with the one-item format. Its plain text, the
    // first item's alone, is replaced below by all the texts joined.
    QMimeData* data = toMimeData(clips.first());
    QJsonArray items;
    QStringList lines;
    for (const ItemClip& clip : clips) {
        QString plain;
        items.append(clipJson(clip, &plain));
        lines << plain;
    }
    data->setData(kListMimeType, QJsonDocument(items).toJson(QJsonDocument::Compact));
    data->setText(lines.join(QLatin1Char('\n')));
    return data;
}

QList<ItemClip> listFromMimeData(const QMimeData* data) {
    QList<ItemClip> out;
    if (data && data->hasFormat(kListMimeType)) {
        const QJsonDocument doc = QJsonDocument::fromJson(data->data(kListMimeType));
        // An entry that is no object or has an unknown kind is skipped and the rest are kept, in
        // order. Unreadable JSON gives an empty array, which leads to the single-item fallback.
        for (const QJsonValue& v : doc.array())
            if (const auto clip = clipFromJson(v.toObject()))
                out << *clip;
        if (!out.isEmpty())
            return out;
    }
    if (const auto one = fromMimeData(data))
        out << *one;
    return out;
}

void copyAll(const QList<ItemClip>& clips) {
    // The clipboard takes ownership of the data object. An empty list still replaces what the
    // clipboard held.
    QGuiApplication::clipboard()->setMimeData(toMimeData(clips));
}

QList<ItemClip> pasteAll() {
    return listFromMimeData(QGuiApplication::clipboard()->mimeData());
}

QMimeData* toMimeData(const ItemClip& clip) {
    QString plain;
    const QJsonObject item = clipJson(clip, &plain);
    auto* data = new QMimeData;
    data->setData(kMimeType, QJsonDocument(item).toJson(QJsonDocument::Compact));
    data->setText(plain);
    return data;
}

std::optional<ItemClip> fromMimeData(const QMimeData* data) {
    if (!data || !data->hasFormat(kMimeType))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(data->data(kMimeType));
    if (!doc.isObject())
        return std::nullopt;
    return clipFromJson(doc.object());
}

void copy(const ItemClip& clip) {
    QGuiApplication::clipboard()->setMimeData(toMimeData(clip));
}

std::optional<ItemClip> paste() {
    return fromMimeData(QGuiApplication::clipboard()->mimeData());
}

} // namespace item_clipboard
