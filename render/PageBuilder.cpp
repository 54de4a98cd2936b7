#include "render/PageBuilder.h"

#include "store/ItemBounds.h"

#include "render/CodeSymbol.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

bool isPortrait(const QString& orientation) {
    return orientation == QStringLiteral("纵向");
}

TextDraw PageBuilder::textDraw(const TextItemRow& row) {
    TextDraw t;
    t.id = row.id;
    t.text = row.content;
    t.font = row.font;
    t.size = row.size;
    t.color = row.color;
    t.bold = row.bold;
    t.italic = row.italic;
    t.underline = row.underline;
    t.strikeOut = row.strikeOut;
    t.angle = row.angle;
    t.pos = QPointF(row.left, row.top);
    t.visible = row.visible;
    t.box = row.box;
    return t;
}

std::shared_ptr<const ImageSource> PageBuilder::sourceFor(QHash<QString, Cached>& cache,
                                                          const QString& key,
                                                          const QByteArray& bytes,
                                                          ImageSource::Mode mode) {
    auto it = cache.find(key);
    if (it != cache.end() && (it->bytes.constData() == bytes.constData() || it->bytes == bytes))
        return it->source;
    // Linked photos differ on every page of a batch: keep only a few decoded.
    if (cache.size() > 16)
        cache.clear();
    Cached entry{bytes, ImageSource::fromBytes(bytes, mode)};
    cache.insert(key, entry);
    return entry.source;
}

CodeSpec codeSpecFor(const CodeItemRow& row) {
    CodeSpec spec;
    spec.symbology = row.symbology;
    spec.content = row.content;
    spec.errorLevel = row.errorLevel;
    spec.showText = row.showText;
    spec.angle = row.angle;
    spec.box = QSizeF(row.width, row.height);
    return spec;
}

namespace {

// Linked and numbered codes differ on every page of a batch: only the pages at hand are kept.
constexpr qsizetype kMaxSymbols = 1024;

} // namespace

std::shared_ptr<const CodeSymbol> PageBuilder::symbolFor(const CodeItemRow& row) {
    const CodeSpec spec = codeSpecFor(row);
    const QString key = spec.key();
    if (auto it = m_symbols.constFind(key); it != m_symbols.constEnd())
        return *it;
    if (m_symbols.size() >= kMaxSymbols)
        m_symbols.clear();
    auto symbol = encodeCode(spec);
    m_symbols.insert(key, symbol);
    return symbol;
}

PageBuilder::SymbolsAhead PageBuilder::encodeAhead(const QList<CodeItemRow>& rows) const {
    QList<CodeSpec> specs;
    QSet<QString> keys;
    SymbolsAhead ahead;
    for (const CodeItemRow& row : rows) {
        if (!row.visible)
            continue;
        CodeSpec spec = codeSpecFor(row);
        QString key = spec.key();
        if (m_symbols.contains(key) || keys.contains(key))
            continue;
        keys.insert(key);
        ahead.keys << std::move(key);
        specs << std::move(spec);
    }
    // A QR code takes a few hundred microseconds to choose its mask: more than the rest of the
    // page. Each symbol is encoded on its own, so the pool's threads share them out.
    ahead.symbols = QtConcurrent::mapped(std::move(specs),
                                         [](const CodeSpec& spec) { return encodeCode(spec); });
    return ahead;
}

void PageBuilder::addSymbols(const SymbolsAhead& ahead) {
    const QList<std::shared_ptr<const CodeSymbol>> symbols = ahead.symbols.results();
    if (m_symbols.size() + symbols.size() > kMaxSymbols)
        m_symbols.clear();
    for (qsizetype i = 0; i < symbols.size() && i < ahead.keys.size(); ++i)
        m_symbols.insert(ahead.keys[i], symbols[i]);
}

Page PageBuilder::build(const TemplateRow& tpl, const QList<TextItemRow>& texts,
                        const QList<PictureItemRow>& pictures, bool drawBackground) {
    return build(tpl, texts, pictures, {}, drawBackground);
}

Page PageBuilder::build(const TemplateRow& tpl, const QList<TextItemRow>& texts,
                        const QList<PictureItemRow>& pictures, const QList<CodeItemRow>& codes,
                        bool drawBackground) {
    Page page;
    page.widthMm = tpl.width;
    page.heightMm = tpl.height;
    page.portrait = isPortrait(tpl.orientation);
    page.drawBackground = drawBackground;
    if (!tpl.background.isEmpty())
        page.background =
            sourceFor(m_backgrounds, tpl.id, tpl.background, ImageSource::Mode::Opaque);
    page.texts.reserve(texts.size());
    // An item far off the paper (or not a number at all), from an old database, is never drawn.
    const auto fits = [&tpl](const auto& row) { return item_bounds::fits(tpl.width, tpl.height, row); };
    for (const TextItemRow& row : texts)
        if (fits(row))
            page.texts << textDraw(row);
    page.pictures.reserve(pictures.size());
    for (const PictureItemRow& row : pictures) {
        if (!fits(row))
            continue;
        PictureDraw p;
        p.visible = row.visible;
        p.rect = QRectF(row.left, row.top, row.width, row.height);
        p.label = row.name.isEmpty() ? row.id : QStringLiteral("%1（%2）").arg(row.name, row.id);
        if (!row.path.isEmpty())
            p.label += QStringLiteral("：") + row.path;
        p.emptyFile = row.content.isEmpty() && !row.path.isEmpty();
        if (!row.content.isEmpty())
            p.image = sourceFor(m_pictures, row.id + QLatin1Char('\n') + row.path, row.content,
                                ImageSource::Mode::WhiteTransparent);
        page.pictures << p;
    }
    page.codes.reserve(codes.size());
    for (const CodeItemRow& row : codes) {
        if (!fits(row))
            continue;
        CodeDraw c;
        c.rect = QRectF(row.left, row.top, row.width, row.height);
        c.angle = row.angle;
        c.color = row.color;
        c.visible = row.visible;
        if (row.visible)
            c.symbol = symbolFor(row);
        page.codes << c;
    }
    return page;
}

void PageBuilder::clear() {
    m_backgrounds.clear();
    m_pictures.clear();
    m_symbols.clear();
}
