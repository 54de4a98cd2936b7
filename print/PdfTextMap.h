#pragma once

#include <QByteArray>
#include <QString>

// Qt builds a PDF font's ToUnicode map from the font's own character map and takes the lowest
// code point of a glyph, so ideographs that share a glyph with a CJK radical (二 with ⼆) are
// extracted, searched and copied as the radical. This rewrites those maps after Qt has written
// the file; what the pages look like does not change.
class PdfTextMap {
public:
    // Fixes every font's ToUnicode map in the PDF at `path`. Only the rewritten maps are
    // appended to the file as an update, so the cost follows the fonts, not the pages; the file
    // is replaced atomically. A file that needs no change is left alone. On failure the file is
    // as it was and `error` (when given) holds a message for the user.
    static bool fixFile(const QString& path, QString* error = nullptr);

    // One ToUnicode CMap with its destinations mapped; the rest of the text is kept byte for
    // byte. `changed` tells whether any mapping differed.
    static QByteArray fixCMap(const QByteArray& cmap, bool* changed = nullptr);

    // The code point a glyph's text should carry: the unified ideograph for a CJK radical,
    // a space for a tab (fonts give tab the space glyph), otherwise `c` itself.
    static char32_t textCodePoint(char32_t c);
};
