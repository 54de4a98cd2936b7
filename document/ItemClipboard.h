#pragma once

#include "store/ItemTraits.h"
#include "store/TemplateRows.h"

#include <QList>
#include <QString>
#include <optional>
#include <variant>

class QMimeData;

// One item on the clipboard, with every stored value (a picture's bytes too), so that it can
// be pasted into this template or another, in this copy of the program or another one.
struct ItemClip {
    AnyItemRow row;
    QString fromTemplate;
};

namespace item_clipboard {

inline const QString kMimeType = QStringLiteral("application/x-printdesk-item");
// Several items copied together, in the order they were selected.
inline const QString kListMimeType = QStringLiteral("application/x-printdesk-items");

// Our own format, and the text's or code's content (or the picture's path) as plain text for
// other programs.
QMimeData* toMimeData(const ItemClip& clip);
std::optional<ItemClip> fromMimeData(const QMimeData* data);

// Puts the item on the system clipboard; reads it back, nothing when it holds none of ours.
void copy(const ItemClip& clip);
std::optional<ItemClip> paste();

// Several items: the first also as one item, for a program that reads only that; their texts
// a line each. Reading gives the list, or the one item, or none.
QMimeData* toMimeData(const QList<ItemClip>& clips);
QList<ItemClip> listFromMimeData(const QMimeData* data);
void copyAll(const QList<ItemClip>& clips);
QList<ItemClip> pasteAll();

} // namespace item_clipboard
