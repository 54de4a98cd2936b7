#include "render/TextLayout.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>

namespace text_layout {

namespace {

struct Glyph {
    quint32 index = 0; // 0: the face lacks the character
    float advance = 0; // in em
};

// One installed face in one style, at every size. Metrics and advances come from the face at
// its own units-per-em size, so they are exact at any size (a face at a small pixel size rounds
// them to 1/64 px, and Qt's own layout rounds the size to whole pixels).
struct Face {
    QRawFont design;
    double upem = 1000;
    double ascent = 0, descent = 0, leading = 0, underline = 0, thickness = 0; // em
    bool slant = false;
    bool emboldened = false; // bold asked of a face without a bold weight
    QHash<char32_t, Glyph> glyphs;
    QHash<qint64, QRawFont> sized;

    const Glyph& glyph(char32_t c) {
        auto it = glyphs.find(c);
        if (it != glyphs.end())
            return *it;
        Glyph g;
        if (design.supportsCharacter(uint(c))) {
            const QString s = QString::fromUcs4(&c, 1);
            quint32 indexes[2] = {0, 0};
            int count = 2;
            if (design.glyphIndexesForChars(s.constData(), int(s.size()), indexes, &count) &&
                count >= 1 && indexes[0] != 0) {
                g.index = indexes[0];
                const QList<QPointF> a =
                    design.advancesForGlyphIndexes({g.index}, QRawFont::UseDesignMetrics);
                g.advance = a.isEmpty() ? 0 : float(a[0].x() / upem);
            }
        }
        if (glyphs.size() > 20000)
            glyphs.clear();
        return *glyphs.insert(c, g);
    }

    QRawFont at(double px) {
        const qint64 key = std::llround(px * 4096);
        auto it = sized.find(key);
        if (it != sized.end())
            return *it;
        QRawFont raw = design;
        raw.setPixelSize(px);
        if (sized.size() > 64)
            sized.clear();
        return *sized.insert(key, raw);
    }
};

QFont requestFont(const QString& family, bool bold, bool italic) {
    QFont f(family.isEmpty() ? QStringLiteral("宋体") : family);
    f.setBold(bold);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

// The weight class the font file itself declares (OS/2 usWeightClass); QRawFont reports the
// weight asked for, also when FreeType only emboldens a regular face.
int fileWeight(const QRawFont& raw) {
    const QByteArray os2 = raw.fontTable("OS/2");
    if (os2.size() < 6)
        return 400;
    return (uchar(os2[4]) << 8) | uchar(os2[5]);
}

// Faces by what they resolve to, so 宋体 and SimSun share one.
Face* faceFor(const QString& family, bool bold, bool italic) {
    static thread_local QHash<QString, Face*> byRequest;
    static thread_local QHash<QString, std::shared_ptr<Face>> byFace;
    const QString request = family + QLatin1Char('\n') + QChar(u'0' + bold) + QChar(u'0' + italic);
    if (auto it = byRequest.find(request); it != byRequest.end())
        return *it;
    QFont f = requestFont(family, bold, italic);
    f.setPixelSize(100);
    QRawFont raw = QRawFont::fromFont(f);
    Face* face = nullptr;
    if (raw.isValid()) {
        const QString key = raw.familyName() + QLatin1Char('\n') + raw.styleName() +
                            QLatin1Char('\n') + QString::number(raw.weight()) +
                            QString::number(int(raw.style()));
        auto& slot = byFace[key];
        if (!slot) {
            auto made = std::make_shared<Face>();
            made->upem = raw.unitsPerEm() > 0 ? raw.unitsPerEm() : 1000;
            raw.setPixelSize(made->upem);
            made->design = raw;
            made->ascent = raw.ascent() / made->upem;
            made->descent = raw.descent() / made->upem;
            made->leading = raw.leading() / made->upem;
            made->underline = raw.underlinePosition() / made->upem;
            made->thickness = raw.lineThickness() / made->upem;
            made->slant = italic && raw.style() == QFont::StyleNormal;
            made->emboldened = bold && fileWeight(raw) < 600;
            slot = made;
        }
        face = slot.get();
    }
    byRequest.insert(request, face);
    return face;
}

const QStringList& installedFamilies() {
    static const QStringList families = QFontDatabase::families();
    return families;
}

// The installed family as the font database spells it (QFont::substitutes gives lower case).
QString installedName(const QString& family) {
    for (const QString& f : installedFamilies())
        if (f.compare(family, Qt::CaseInsensitive) == 0)
            return f;
    return QString();
}

bool installed(const QString& family) {
    return !installedName(family).isEmpty();
}

QStringList pick(const QStringList& candidates) {
    QStringList found;
    for (const QString& c : candidates)
        if (installed(c))
            found << c;
    return found;
}

struct Styles {
    QStringList serif, sans, kai, fang;
};

const Styles& styles() {
    static const Styles s{
        pick({"Noto Serif CJK SC", "Noto Serif CJK", "AR PL UMing CN", "Noto Sans CJK SC",
              "WenQuanYi Zen Hei"}),
        pick({"Noto Sans CJK SC", "Noto Sans CJK", "WenQuanYi Zen Hei", "Noto Serif CJK SC"}),
        pick({"LXGW WenKai", "AR PL UKai CN", "Noto Serif CJK SC", "Noto Sans CJK SC"}),
        // The FangSong face covers traditional characters only; simplified ones it lacks come
        // from the Song face, character by character.
        pick({"cwTeXFangSong", "Noto Serif CJK SC", "Noto Sans CJK SC"}),
    };
    return s;
}

// Face names that templates made on Windows carry, by the style word in them.
const QStringList* styleByName(const QString& family) {
    const Styles& s = styles();
    const QString f = family.toLower();
    if (f.contains(u"仿宋") || f.contains(u"fangsong") || f.contains(u"fang song"))
        return &s.fang;
    if (f.contains(u"楷") || f.contains(u"kai"))
        return &s.kai;
    if (f.contains(u"黑") || f.contains(u"圆") || f.contains(u"hei"))
        return &s.sans;
    if (f.contains(u"宋") || f.contains(u"明") || f.contains(u"隶") || f.contains(u"魏") ||
        f.contains(u"song") || f.contains(u"mingliu"))
        return &s.serif;
    return nullptr;
}

std::once_flag g_substitutions;

void registerOnce() {
    std::call_once(g_substitutions, [] {
        const Styles& s = styles();
        const struct {
            const char* name;
            const QStringList* faces;
        } table[] = {
            {"宋体", &s.serif},    {"SimSun", &s.serif},
            {"新宋体", &s.serif},  {"NSimSun", &s.serif},
            {"黑体", &s.sans},     {"SimHei", &s.sans},
            {"微软雅黑", &s.sans}, {"Microsoft YaHei", &s.sans},
            {"楷体", &s.kai},      {"楷体_GB2312", &s.kai},
            {"KaiTi", &s.kai},     {"KaiTi_GB2312", &s.kai},
            {"仿宋", &s.fang},     {"仿宋_GB2312", &s.fang},
            {"FangSong", &s.fang}, {"FangSong_GB2312", &s.fang},
            {"隶书", &s.serif},    {"幼圆", &s.sans},
        };
        for (const auto& entry : table)
            if (!entry.faces->isEmpty())
                QFont::insertSubstitutions(QString::fromUtf8(entry.name), *entry.faces);
    });
}

// Scripts whose glyphs depend on their neighbours or that run right to left: Qt shapes them.
bool needsShaping(char32_t c) {
    // Latin before the combining marks, and the common ideographs and CJK marks: never.
    if (c < 0x300 || (c >= 0x3000 && c < 0x3040) || (c >= 0x4E00 && c < 0xA000))
        return false;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
        (c >= 0xE0100 && c <= 0xE01EF))
        return true;
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return true;
    default:
        break;
    }
    switch (QChar::script(c)) {
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
    case QChar::Script_Mongolian:
    case QChar::Script_Hangul: // conjoining jamo
        return true;
    default:
        return false;
    }
}

bool breaksAnywhere(char32_t c) {
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF);
    }
}

// Marks that must not begin a line.
bool closesLine(char32_t c) {
    static const QString marks = QStringLiteral("，。、；：？！）》」』】〉〕”’…·,.;:?!)]}%");
    return c < 0x10000 && marks.contains(QChar(char16_t(c)));
}

// Marks that must not end a line.
bool opensLine(char32_t c) {
    static const QString marks = QStringLiteral("（《「『【〈〔“‘([{");
    return c < 0x10000 && marks.contains(QChar(char16_t(c)));
}

// Full-width marks that sit in the lower left of their square: in a column they move to the
// upper right, as vertical type sets them.
bool hangsInColumn(char32_t c) {
    return c == U'，' || c == U'。' || c == U'、' || c == U'．';
}

struct Cell {
    char32_t c = 0;
    Face* face = nullptr;
    quint32 glyph = 0;
    double advance = 0; // em
};

// A line may end before cells[at] (0 < at < size): at a space or beside an ideograph, and
// never so that a closing mark starts the next line or an opening mark ends this one.
bool mayBreakBefore(const QList<Cell>& cells, qsizetype at) {
    const char32_t before = cells[at - 1].c, after = cells[at].c;
    if (closesLine(after) || opensLine(before))
        return false;
    return before == U' ' || breaksAnywhere(before) || breaksAnywhere(after);
}

struct Paragraph {
    QString text;
    QList<Cell> cells;
    bool shaped = false; // drawn through Qt's shaping
};

struct Line {
    const Paragraph* para = nullptr;
    qsizetype from = 0, to = 0; // cells [from, to)
    double em = 0;              // advances of those cells, in em
};

// The template's face, then the faces that fill in. A filling face is opened only when a
// character first needs it: each open face holds its font file's pages in memory.
struct Chain {
    QStringList families;
    bool bold = false, italic = false;
    QList<Face*> faces; // opened so far, in order; null where a family would not open
    Face* face(qsizetype i) {
        while (faces.size() <= i && faces.size() < families.size()) {
            Face* f = faceFor(families[faces.size()], bold, italic);
            faces << (faces.contains(f) ? nullptr : f);
        }
        return i < faces.size() ? faces[i] : nullptr;
    }
};

struct Fonts {
    Chain* chain = nullptr;
    // The first face that opens: its metrics set the lines.
    Face* primary() const {
        for (qsizetype k = 0; k < chain->families.size(); ++k)
            if (Face* f = chain->face(k))
                return f;
        return nullptr;
    }
};

Fonts fontsFor(const TextDraw& t) {
    // Keyed by the face name and style, without building a string for every text drawn.
    static thread_local QHash<QString, std::shared_ptr<Chain>> chains[4];
    QHash<QString, std::shared_ptr<Chain>>& byStyle = chains[(t.bold ? 1 : 0) + (t.italic ? 2 : 0)];
    const QString& key = t.font;
    auto it = byStyle.find(key);
    if (it == byStyle.end()) {
        auto chain = std::make_shared<Chain>();
        chain->families = facesFor(t.font);
        if (chain->families.isEmpty())
            chain->families << t.font;
        chain->bold = t.bold;
        chain->italic = t.italic;
        it = byStyle.insert(key, chain);
    }
    return Fonts{it->get()};
}

Paragraph paragraph(const QString& text, const Fonts& fonts) {
    Paragraph p;
    p.text = text;
    p.cells.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        if (c == U'\t')
            c = U' '; // fonts give tab the space glyph, and the text map reads it as one
        else if (c < 0x20 || c == 0x7F)
            continue;
        if (needsShaping(c)) {
            p.shaped = true;
            continue;
        }
        Cell cell;
        cell.c = c;
        for (qsizetype k = 0; k < fonts.chain->families.size(); ++k) {
            Face* f = fonts.chain->face(k);
            if (!f)
                continue;
            const Glyph& g = f->glyph(c);
            if (g.index != 0) {
                cell.face = f;
                cell.glyph = g.index;
                cell.advance = g.advance;
                break;
            }
        }
        if (!cell.face)
            p.shaped = true; // Qt's own fallback may find a face beyond ours
        p.cells << cell;
    }
    return p;
}

struct Metrics {
    double px = 0;          // pixel size
    double ascent = 0;      // px
    double descent = 0;     // px
    double pitch = 0;       // line to line (column to column), px
    QFont shapedFont;       // for shaped lines: a whole pixel size ...
    double shapedScale = 1; // ... scaled to the exact one
};

Metrics metricsAt(const Face* primary, const TextDraw& t, double size) {
    Metrics m;
    m.px = size * 96.0 / 72.0;
    if (primary) {
        m.ascent = primary->ascent * m.px;
        m.descent = primary->descent * m.px;
        m.pitch = (primary->ascent + primary->descent + primary->leading) * m.px;
    }
    m.pitch += t.box.lineSpacing;
    return m;
}

// Qt rounds a font's size to whole pixels wherever it shapes; drawing a larger whole-pixel size
// scaled down by the exact ratio keeps shaped lines at the same size as the rest.
void prepareShaped(Metrics& m, const TextDraw& t) {
    const int whole = std::max(1, int(std::lround(m.px * 4)));
    m.shapedScale = m.px / whole;
    m.shapedFont = requestFont(printedFace(t.font), t.bold, t.italic);
    m.shapedFont.setFamilies(facesFor(t.font));
    m.shapedFont.setPixelSize(whole);
    if (t.box.letterSpacing != 0)
        m.shapedFont.setLetterSpacing(QFont::AbsoluteSpacing, t.box.letterSpacing / m.shapedScale);
}

double shapedWidth(const Metrics& m, const QString& text, double letterSpacing) {
    const double w = QFontMetricsF(m.shapedFont).horizontalAdvance(text) * m.shapedScale;
    return text.isEmpty() ? 0 : w - letterSpacing; // no spacing after the last character
}

double lineWidth(const Line& line, const Metrics& m, double letterSpacing) {
    if (line.para->shaped)
        return shapedWidth(m, line.para->text, letterSpacing);
    const qsizetype n = line.to - line.from;
    return n <= 0 ? 0 : line.em * m.px + letterSpacing * double(n - 1);
}

// Whole lines of each paragraph, or lines broken at `width` px.
QList<Line> breakLines(const QList<Paragraph>& paras, const Metrics& m, double width,
                       double letterSpacing) {
    QList<Line> lines;
    for (const Paragraph& p : paras) {
        const qsizetype n = p.cells.size();
        if (width <= 0 || p.shaped || n == 0) {
            Line l{&p, 0, n, 0};
            for (const Cell& c : p.cells)
                l.em += c.advance;
            lines << l;
            continue;
        }
        qsizetype start = 0;
        while (start < n) {
            double used = 0;
            qsizetype end = start;
            qsizetype lastBreak = -1; // cells before it stay on this line
            for (; end < n; ++end) {
                const double adv = p.cells[end].advance * m.px + (end > start ? letterSpacing : 0);
                const char32_t c = p.cells[end].c;
                if (end > start && used + adv > width + 1e-6 && c != U' ')
                    break;
                used += adv;
                if (end + 1 < n && mayBreakBefore(p.cells, end + 1))
                    lastBreak = end + 1;
            }
            // A closing mark that does not fit takes the character before it down with it, so
            // no line is ever wider than the box. Only a line with no such break at all
            // (one character and its mark wider than the box) lets the mark start a line.
            if (end < n && lastBreak > start)
                end = lastBreak;
            Line l{&p, start, end, 0};
            qsizetype last = end;
            while (last > start && p.cells[last - 1].c == U' ')
                --last; // spaces at a break take no room
            l.to = last;
            for (qsizetype i = start; i < last; ++i)
                l.em += p.cells[i].advance;
            lines << l;
            start = end;
            while (start < n && p.cells[start].c == U' ')
                ++start;
        }
    }
    return lines;
}

struct Block {
    QList<Line> lines;
    QList<double> widths; // per line: width (horizontal) or length (vertical), px
    double across = 0;    // the widest line, or the columns side by side
    double down = 0;      // the lines stacked, or the longest column
};

Block measure(const QList<Paragraph>& paras, const Metrics& m, const TextDraw& t) {
    const TextBox& b = t.box;
    Block block;
    const bool wrap = b.hasBox() && (b.mode == TextBox::Wrap || b.mode == TextBox::WrapAndShrink);
    if (!b.vertical) {
        block.lines = breakLines(paras, m, wrap ? b.width : 0, b.letterSpacing);
        for (const Line& l : block.lines) {
            block.widths << lineWidth(l, m, b.letterSpacing);
            block.across = std::max(block.across, block.widths.last());
        }
        const qsizetype n = block.lines.size();
        block.down = n ? double(n - 1) * m.pitch + m.ascent + m.descent : 0;
    } else {
        // Every character takes a square of one em down the column.
        QList<Paragraph> squares = paras;
        for (Paragraph& p : squares)
            for (Cell& c : p.cells)
                c.advance = 1.0;
        const double height = wrap && b.height > 0 ? b.height : 0;
        block.lines = breakLines(paras, m, 0, 0);
        if (height > 0) {
            // Columns break at the box height, with the squares' lengths.
            QList<Line> cols = breakLines(squares, m, height, b.letterSpacing);
            for (Line& c : cols)
                c.para = &paras[&*c.para - &squares[0]];
            block.lines = cols;
        }
        for (const Line& l : block.lines) {
            const qsizetype n = l.to - l.from;
            block.widths << (n ? double(n) * m.px + b.letterSpacing * double(n - 1) : 0);
            block.down = std::max(block.down, block.widths.last());
        }
        const qsizetype n = block.lines.size();
        block.across = n ? double(n - 1) * m.pitch + m.px : 0;
    }
    return block;
}

bool fits(const Block& block, const TextBox& b) {
    if (!b.hasBox())
        return true;
    constexpr double slack = 1e-6;
    return block.across <= b.width + slack && (b.height <= 0 || block.down <= b.height + slack);
}

double aligned(int align, double room, double used) {
    if (align == TextBox::Center)
        return (room - used) / 2;
    if (align == TextBox::End)
        return room - used;
    return 0;
}

struct RunBuilder {
    struct Pending {
        Face* face;
        bool slant;
        bool emboldened;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    QList<Pending> pending;
    qsizetype capacity = 0; // glyphs the text may bring
    qsizetype last = -1;    // the run the previous glyph went to: most glyphs follow it

    void add(Face* face, quint32 glyph, QPointF pos) {
        if (face->slant)
            pos.rx() += kSlant * pos.y(); // the shear about y = 0 moves it back onto its baseline
        if (last < 0 || pending[last].face != face) {
            last = -1;
            for (qsizetype i = 0; i < pending.size() && last < 0; ++i)
                if (pending[i].face == face)
                    last = i;
            if (last < 0) {
                pending.append(Pending{face, face->slant, face->emboldened, {}, {}});
                pending.last().glyphs.reserve(capacity);
                pending.last().positions.reserve(capacity);
                last = pending.size() - 1;
            }
        }
        pending[last].glyphs << glyph;
        pending[last].positions << pos;
    }

    QList<TextLayout::Run> finish(double px) {
        QList<TextLayout::Run> runs;
        for (Pending& p : pending) {
            QGlyphRun run;
            run.setRawFont(p.face->at(px));
            run.setGlyphIndexes(p.glyphs);
            run.setPositions(p.positions);
            // Qt's PDF engine draws such glyphs a second time half a line's thickness to the
            // right; the renderer does the same on every other target.
            const double bold = p.emboldened ? run.rawFont().lineThickness() / 2 : 0;
            runs << TextLayout::Run{run, p.slant, bold};
        }
        return runs;
    }
};

std::shared_ptr<TextLayout> place(const Fonts& fonts, const Metrics& m, const Block& block,
                                  const TextDraw& t, double size) {
    auto out = std::make_shared<TextLayout>();
    out->size = size;
    out->shapedFont = m.shapedFont;
    out->shapedScale = m.shapedScale;
    const TextBox& b = t.box;
    const Face* primary = fonts.primary();
    const double thickness = primary ? primary->thickness * m.px : 0;
    const double underline = primary ? primary->underline * m.px : 0;
    const double strike = m.ascent / 3;
    const double boxW = b.hasBox() ? b.width : block.across;
    const double boxH = b.hasBox() && b.height > 0 ? b.height : block.down;
    if (b.hasBox())
        out->frame = QRectF(0, 0, b.width, boxH);
    out->overflows = !fits(block, b);
    RunBuilder runs;
    for (const Line& line : block.lines)
        runs.capacity += line.to - line.from;

    if (!b.vertical) {
        const double top = aligned(b.vAlign, boxH, block.down);
        for (qsizetype i = 0; i < block.lines.size(); ++i) {
            const Line& line = block.lines[i];
            const double width = block.widths[i];
            const double x0 = aligned(b.hAlign, boxW, width);
            const double baseline = top + m.ascent + double(i) * m.pitch;
            if (line.para->shaped) {
                out->shaped << TextLayout::ShapedLine{line.para->text, QPointF(x0, baseline)};
            } else {
                double x = x0;
                for (qsizetype k = line.from; k < line.to; ++k) {
                    const Cell& c = line.para->cells[k];
                    if (c.c != U' ')
                        runs.add(c.face, c.glyph, QPointF(x, baseline));
                    x += c.advance * m.px + b.letterSpacing;
                }
            }
            out->bounds |=
                QRectF(x0, baseline - m.ascent, std::max(width, 0.0), m.ascent + m.descent);
            if (width > 0 && t.underline)
                out->bars << QRectF(x0, baseline + underline - thickness / 2, width, thickness);
            if (width > 0 && t.strikeOut)
                out->bars << QRectF(x0, baseline - strike - thickness / 2, width, thickness);
        }
    } else {
        // Columns right to left; each character upright in its square, centred across it.
        const double right = aligned(b.hAlign, boxW, block.across) + block.across;
        const double emBaseline = 0.88 * m.px; // the ideographic em box: 0.88 above, 0.12 below
        for (qsizetype i = 0; i < block.lines.size(); ++i) {
            const Line& line = block.lines[i];
            const double centre = right - double(i) * m.pitch - m.px / 2;
            const double top = aligned(b.vAlign, boxH, block.widths[i]);
            double y = top;
            for (qsizetype k = line.from; k < line.to; ++k) {
                const Cell& c = line.para->cells[k];
                if (c.face && c.c != U' ') {
                    double x = centre - c.advance * m.px / 2;
                    double base = y + emBaseline;
                    if (hangsInColumn(c.c)) {
                        x += m.px / 2;
                        base -= m.px / 2;
                    }
                    runs.add(c.face, c.glyph, QPointF(x, base));
                }
                y += m.px + b.letterSpacing;
            }
            const double length = block.widths[i];
            out->bounds |= QRectF(centre - m.px / 2, top, m.px, length);
            if (length > 0 && t.underline)
                out->bars << QRectF(centre + m.px / 2 + underline - thickness / 2, top, thickness,
                                    length);
            if (length > 0 && t.strikeOut)
                out->bars << QRectF(centre - thickness / 2, top, thickness, length);
        }
    }
    out->runs = runs.finish(m.px);
    if (!out->frame.isEmpty())
        out->bounds |= out->frame;
    return out;
}

std::shared_ptr<TextLayout> compute(const TextDraw& t) {
    registerOnce();
    const Fonts fonts = fontsFor(t);
    QList<Paragraph> paras;
    if (!t.text.contains(u'\n')) {
        paras << paragraph(t.text, fonts); // most texts: one line, no copy
    } else {
        for (QStringView piece : QStringView(t.text).split(u'\n')) {
            if (piece.endsWith(u'\r'))
                piece.chop(1);
            paras << paragraph(piece.toString(), fonts);
        }
    }
    const bool anyShaped =
        std::any_of(paras.begin(), paras.end(), [](const Paragraph& p) { return p.shaped; });
    const TextBox& b = t.box;
    double size = t.size;
    Metrics m = metricsAt(fonts.primary(), t, size);
    if (anyShaped)
        prepareShaped(m, t);
    Block block = measure(paras, m, t);
    const bool shrinks = b.mode == TextBox::ShrinkToFit || b.mode == TextBox::WrapAndShrink;
    if (b.hasBox() && shrinks && !fits(block, b)) {
        // On the grid of half points down to the least size the user allows: the largest size
        // that fits, else the least. Sizes are t.size − 0.5 k (exact in binary); larger k
        // fit as well as smaller ones, so k is searched from a guess, not stepped through.
        const double floor = std::min(t.size, b.minSize > 0 ? b.minSize : 6.0);
        const auto sizeOf = [&t](qint64 k) { return t.size - 0.5 * double(k); };
        qint64 last = std::max<qint64>(0, qint64((t.size - floor + 1e-9) / 0.5));
        while (last > 0 && !(sizeOf(last) >= floor - 1e-9))
            --last;
        while (sizeOf(last + 1) >= floor - 1e-9)
            ++last;
        qint64 laidOut = 0; // the k that m and block hold
        const auto fitsAt = [&](qint64 k) {
            m = metricsAt(fonts.primary(), t, sizeOf(k));
            if (anyShaped)
                prepareShaped(m, t);
            block = measure(paras, m, t);
            laidOut = k;
            return fits(block, b);
        };
        // The text grows about in proportion to its size: each measurement guesses the k that
        // just fits. Guesses stay strictly inside the bracket (lo does not fit, hi does; hi =
        // last + 1 stands for "not even the least size"), and a guess that did not halve it
        // is followed by a halving, so the search ends in about log2(last) layouts at worst.
        const auto guessFrom = [&](qint64 k) {
            double ratio = block.across > 0 ? b.width / block.across : 0;
            if (b.height > 0 && block.down > 0)
                ratio = std::min(ratio, b.height / block.down);
            // Wrapped, the lines grow in number as well as in length: about with the square.
            if (b.mode == TextBox::WrapAndShrink)
                ratio = std::sqrt(std::max(ratio, 0.0));
            const double wanted = sizeOf(k) * std::max(ratio, 0.0);
            const double steps = (t.size - wanted) / 0.5;
            return steps < double(last + 1) ? qint64(std::ceil(steps - 1e-9)) : last + 1;
        };
        qint64 lo = 0, hi = last + 1;
        qint64 next = guessFrom(0);
        bool halve = false;
        while (hi - lo > 1) {
            const qint64 k = halve ? lo + (hi - lo) / 2 : std::clamp(next, lo + 1, hi - 1);
            const qint64 before = hi - lo;
            if (fitsAt(k))
                hi = k;
            else
                lo = k;
            halve = !halve && (hi - lo) * 2 > before;
            next = guessFrom(k);
        }
        const qint64 answer = std::min(hi, last);
        if (laidOut != answer)
            fitsAt(answer);
        size = sizeOf(answer);
    }
    return place(fonts, m, block, t, size);
}

struct Key {
    QString text, font;
    double size;
    int flags;
    TextBox box;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& k, size_t seed = 0) {
    return qHashMulti(seed, k.text, k.font, k.size, k.flags, k.box.width, k.box.height, k.box.mode,
                      k.box.hAlign, k.box.vAlign, k.box.letterSpacing);
}

} // namespace

std::shared_ptr<const TextLayout> layout(const TextDraw& t) {
    // A boxed text is asked for twice in a row (whether it overflows, then to draw it), and a
    // batch repeats what no row changes, or a column's few values, on page after page. The
    // last layouts are kept, each in the one slot its key falls in: a new text costs its hash
    // and no more.
    struct Slot {
        Key key;
        std::shared_ptr<const TextLayout> laid;
    };
    static thread_local std::array<Slot, 128> kept;
    const int flags =
        (t.bold ? 1 : 0) | (t.italic ? 2 : 0) | (t.underline ? 4 : 0) | (t.strikeOut ? 8 : 0);
    Key key{t.text, t.font, t.size, flags, t.box};
    Slot& slot = kept[qHash(key) % kept.size()];
    if (slot.laid && slot.key == key)
        return slot.laid;
    slot.laid = compute(t);
    slot.key = std::move(key);
    return slot.laid;
}

QStringList facesFor(const QString& family) {
    registerOnce();
    const QString name = family.isEmpty() ? QStringLiteral("宋体") : family;
    QStringList faces;
    if (installed(name))
        faces << installedName(name);
    const QStringList substitutes = QFont::substitutes(name);
    if (!faces.isEmpty() || !substitutes.isEmpty()) {
        for (const QString& f : substitutes)
            faces << installedName(f);
    } else if (const QStringList* style = styleByName(name)) {
        // Not installed and not in our table: go by the style its name says, and let QFont
        // resolve it the same way.
        QFont::insertSubstitutions(name, *style);
        faces << *style;
    } else {
        QFont f(name);
        faces << QRawFont::fromFont(f).familyName(); // fontconfig's choice
    }
    // Characters the chosen faces lack come from the faces of the same style first.
    const Styles& s = styles();
    const bool serif =
        faces.size() > 0 && (s.serif.contains(faces.first()) || s.kai.contains(faces.first()) ||
                             s.fang.contains(faces.first()));
    for (const QString& f : serif ? s.serif + s.sans : s.sans + s.serif)
        faces << f;
    faces.removeAll(QString());
    faces.removeDuplicates();
    return faces;
}

QString printedFace(const QString& family) {
    const QStringList faces = facesFor(family);
    return faces.isEmpty() ? QString() : faces.first();
}

QString faceNote(const QString& family) {
    const QString name = family.isEmpty() ? QStringLiteral("宋体") : family;
    if (installed(name))
        return QString();
    const QString face = printedFace(name);
    return face.isEmpty() ? QString() : name + QStringLiteral(" → ") + face;
}

void registerFontSubstitutions() {
    registerOnce();
}

} // namespace text_layout
