#include "render/GlyphCoverage.h"

#include "render/TextLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>

namespace glyph_coverage {

namespace {

// The faces of one family and style, opened once; what each character gave is kept, so a
// batch of ten thousand names asks each character once.
struct Coverage {
    QList<QRawFont> faces;
    QFont fallback; // the chain as Qt resolves it, with the system's fallback behind
    QHash<char32_t, bool> drawable;

    bool draws(char32_t c) {
        if (const auto it = drawable.constFind(c); it != drawable.constEnd())
            return *it;
        bool ok = false;
        for (const QRawFont& f : faces)
            if (f.supportsCharacter(uint(c))) {
                ok = true;
                break;
            }
        if (!ok)
            ok = QFontMetricsF(fallback).inFontUcs4(uint(c));
        if (drawable.size() > 50000)
            drawable.clear();
        drawable.insert(c, ok);
        return ok;
    }
};

// A family and style, looked up as they come: a batch asks for its few faces on every text.
struct CoverageKey {
    QString family;
    int style = 0;
    bool operator==(const CoverageKey&) const = default;
};

size_t qHash(const CoverageKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.family, k.style);
}

Coverage& coverageFor(const QString& family, bool bold, bool italic) {
    static thread_local QHash<CoverageKey, Coverage> byKey;
    const CoverageKey key{family, (bold ? 1 : 0) | (italic ? 2 : 0)};
    auto it = byKey.find(key);
    if (it != byKey.end())
        return *it;
    Coverage c;
    const QStringList faces = facesTried(family);
    for (const QString& face : faces) {
        QFont f(face);
        f.setBold(bold);
        f.setItalic(italic);
        f.setStyleStrategy(QFont::PreferOutline);
        const QRawFont raw = QRawFont::fromFont(f);
        if (raw.isValid())
            c.faces << raw;
    }
    c.fallback = QFont(faces.value(0, family));
    c.fallback.setFamilies(faces);
    c.fallback.setBold(bold);
    c.fallback.setItalic(italic);
    return *byKey.insert(key, c);
}

} // namespace

QStringList facesTried(const QString& family) {
    QStringList faces = text_layout::facesFor(family.isEmpty() ? QStringLiteral("宋体") : family);
    if (faces.isEmpty())
        faces << family;
    return faces;
}

QList<char32_t> missingCharacters(const QString& text, const QString& family, bool bold,
                                  bool italic) {
    QList<char32_t> missing;
    Coverage* coverage = nullptr;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        // Most text is in the faces' common range: looked up only once it is not plain ASCII.
        if (c < 0x80)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        const QChar::Category cat = QChar::category(c);
        if (cat == QChar::Separator_Space || cat == QChar::Other_Control ||
            cat == QChar::Other_Format || cat == QChar::Mark_NonSpacing)
            continue;
        if (!coverage)
            coverage = &coverageFor(family, bold, italic);
        if (!coverage->draws(c) && !missing.contains(c))
            missing << c;
    }
    return missing;
}

} // namespace glyph_coverage
