#pragma once

#include <QByteArray>

// The TrueType programs Qt embeds in a PDF carry the whole `name` table of the face they were
// cut from: licence texts, URLs and names in a dozen languages, several kilobytes a face on
// every page that uses it, and no reader needs them to draw a glyph. This trims them.
class FontProgram {
public:
    // `sfnt` with its `name` table cut down to the family, style, full name, version and
    // PostScript name (name IDs 0-6) in English for Windows (Unicode) and the Mac (Roman); a
    // face that has none of those keeps all its IDs 0-6. Every other table is kept byte for
    // byte, the directory is sorted and every checksum recomputed, so the result is a valid
    // font. Anything that does not read as a plain TrueType font (cut short, out of bounds,
    // overlapping tables, a collection, CFF outlines), a font without a `name` table and one
    // the trim would not make smaller come back as they are; `changed` tells which happened.
    static QByteArray trimmedForEmbedding(const QByteArray& sfnt, bool* changed = nullptr);

    // `sfnt` without the tables that a reader of a CIDFontType2 font in a PDF never reads:
    // `name`, `OS/2` and `post`. The PDF's own dictionaries carry the font's name, metrics and
    // widths, and the glyphs and their outlines stay byte for byte, so pages draw the same; a
    // PDF needs only the tables that outline and place glyphs (head, hhea, maxp, loca, glyf,
    // hmtx and the hinting ones). The rest is laid out as trimmedForEmbedding lays it out, and
    // what it would refuse comes back as it is, as does a font that has none of the three.
    static QByteArray strippedForCidFont(const QByteArray& sfnt, bool* changed = nullptr);

    // `sfnt` with glyph 0 (.notdef) emptied: its outline leaves `glyf`, `loca` follows, and its
    // advance and every other glyph stay byte for byte. Only for a program whose text never
    // shows glyph 0, which a reader draws only for a code the text has no glyph for. A font
    // whose glyph 0 is empty already, or whose tables do not hold together, comes back as it is.
    static QByteArray withEmptyNotdef(const QByteArray& sfnt, bool* changed = nullptr);
};
