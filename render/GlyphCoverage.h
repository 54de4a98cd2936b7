#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Whether the faces a text prints with can draw its characters: the item's own face, the faces
// the program fills in with (text_layout::facesFor), then the system's fallback that shaped
// lines go through. A character none of them has prints as a box or nothing.
namespace glyph_coverage {

// The characters of `text` (each once, in order of first use) that no face `family` prints
// with can draw. Spaces and control characters are never missing.
QList<char32_t> missingCharacters(const QString& text, const QString& family, bool bold,
                                  bool italic);

// The installed faces tried for `family`, in order, for a message.
QStringList facesTried(const QString& family);

} // namespace glyph_coverage
