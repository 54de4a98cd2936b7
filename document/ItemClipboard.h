#pragma once

#include "store/ItemTraits.h"
#include "store/TemplateRows.h"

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

// Our own format, and the text's or code's content (or the picture's path) as plain text for
// other programs.
QMimeData* toMimeData(const ItemClip& clip);
std::optional<ItemClip> fromMimeData(const QMimeData* data);

// Puts the item on the system clipboard; reads it back, nothing when it holds none of ours.
void copy(const ItemClip& clip);
std::optional<ItemClip> paste();

} // namespace item_clipboard
