#include "PdfMeasure.h"
#include "PdfTools.h"
#include "render/Renderer.h"
#include "render/TextLayout.h"

#include <QMap>
#include <QRawFont>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pdf_measure;
using pdf_tools::printPdf;

namespace {

TextDraw text(const QString& s, double x, double y, double size = 16,
              const QString& font = "Noto Sans CJK SC") {
    TextDraw t;
    t.id = "T1";
    t.text = s;
    t.font = font;
    t.size = size;
    t.pos = QPointF(x, y);
    return t;
}

Page page(QList<TextDraw> texts, double w = 238, double h = 170) {
    Page p;
    p.widthMm = w;
    p.heightMm = h;
    p.drawBackground = false;
    p.texts = std::move(texts);
    return p;
}

// The ascent of `family`'s face in em, read at the face's own units-per-em size.
double ascentEm(const QString& family) {
    QFont f(text_layout::printedFace(family));
    f.setPixelSize(100);
    QRawFont raw = QRawFont::fromFont(f);
    raw.setPixelSize(raw.unitsPerEm());
    return raw.ascent() / raw.unitsPerEm();
}

class TextPdfTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

} // namespace

// The line under or through a text stands where the paper has it on every target: the preview
// at 1x, an export at 600 dpi and the PDF.
TEST_F(TextPdfTest, UnderlineAndStrikeOutMatchOnEverySurface) {
    const struct {
        const char* name;
        TextDraw draw;
    } cases[] = {
        {"near the corner", text("        ", 200, 212, 16)},
        {"far from the corner", text("          ", 760, 560, 24, "宋体")},
        {"two lines", text("      \n            ", 60, 400, 11, "黑体")},
        {"Latin face", text("       ", 480, 90, 10, "DejaVu Sans")},
    };
    constexpr double k600 = 600.0 / 96;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextDraw t = c.draw;
        t.underline = true;
        t.strikeOut = true;
        const Page p = page({t});
        const QString pdf = file("bars.pdf");
        ASSERT_EQ(printPdf(pdf, {p}), QString());
        const QList<Bar> paper = horizontalBars(rasterise(pdf, 600));
        const QList<Bar> preview = horizontalBars(renderer::renderToImage(p, p.canvasSize()), k600);
        const QList<Bar> exported =
            horizontalBars(renderer::renderToImage(p, p.canvasSize() * k600));
        const int lines = t.text.count('\n') + 1;
        ASSERT_EQ(paper.size(), 2 * lines);
        ASSERT_EQ(preview.size(), paper.size());
        ASSERT_EQ(exported.size(), paper.size());
        // The preview cannot place a line finer than its own pixel: half of one is 3 px at 600.
        const struct {
            const QList<Bar>* bars;
            double within;
        } others[] = {{&exported, 1.0}, {&preview, k600 / 2}};
        for (qsizetype i = 0; i < paper.size(); ++i) {
            SCOPED_TRACE(i);
            for (const auto& other : others) {
                EXPECT_NEAR((*other.bars)[i].centreY(), paper[i].centreY(), other.within);
                EXPECT_NEAR((*other.bars)[i].left, paper[i].left, other.within);
                EXPECT_NEAR((*other.bars)[i].right, paper[i].right, other.within);
            }
        }
        // And where the item is: from its left edge, over its width, below its top.
        EXPECT_NEAR(paper[0].left, t.pos.x() * k600, 1.0);
        EXPECT_GT(paper[0].top, t.pos.y() * k600);
        EXPECT_LT(paper.last().bottom, (t.pos.y() + lines * t.size * 2) * k600);
    }
}

// 字号 is the size on paper on every path, and the baseline stands at the exact size's ascent
// below the item's top.
TEST_F(TextPdfTest, EveryLinePrintsAtItsExactSizeAndBaseline) {
    const struct {
        const char* name;
        QString text, font;
    } kinds[] = {
        {"single line", "证书编号 NO.2024", "Noto Sans CJK SC"},
        {"two lines", "第一行 Line1\n第二行 Line2", "Noto Sans CJK SC"},
        {"character the face lacks", "No. 王小明", "DejaVu Sans"},
        {"combining mark", "Cafe\u0301 王", "DejaVu Sans"},
    };
    for (const auto& kind : kinds) {
        for (double size : {8.0, 10.0, 11.0}) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(size));
            const TextDraw t = text(kind.text, 100, 120, size, kind.font);
            const QString pdf = file("size.pdf");
            ASSERT_EQ(printPdf(pdf, {page({t})}), QString());
            const QList<Glyph> found = glyphs(pdf);
            ASSERT_FALSE(found.isEmpty());
            double firstBaseline = 1e9;
            for (const Glyph& g : found) {
                EXPECT_NEAR(g.size, size, 0.005) << g.font.toStdString();
                firstBaseline = std::min(firstBaseline, g.y);
            }
            const double ascentMm = ascentEm(kind.font) * size * 96 / 72 * kMmPerPx;
            EXPECT_NEAR(firstBaseline - t.pos.y() * kMmPerPx, ascentMm, 0.01);
        }
    }
}

// Multi-line items, mixed faces, bold and slanted lines: the PDF's text is what was typed.
TEST_F(TextPdfTest, SearchFindsMultiLineAndMixedTextsAsTyped) {
    QList<TextDraw> items = {
        text("Line1\nLine2\nABC123", 40, 40, 12),
        text("证书编号：ZS2024001\nNO.2024-0815", 300, 40, 12, "宋体"),
        text("SN 7654321 王小明", 40, 300, 12, "DejaVu Sans"),
        text("Room 12B 第3期", 300, 300, 12, "楷体"),
    };
    items[1].bold = true;
    items[3].italic = true;
    const QString pdf = file("search.pdf");
    ASSERT_EQ(printPdf(pdf, {page(items)}), QString());
    const QString got = extractedText(pdf);
    for (const char* expected : {"Line1", "Line2", "ABC123", "证书编号：ZS2024001", "NO.2024-0815",
                                 "SN 7654321 王小明", "Room 12B 第3期"})
        EXPECT_TRUE(got.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                               << got.toStdString();
}

// The faces that templates name are installed, and the panel can say which one prints.
TEST(Faces, WindowsNamesPrintInTheNearestInstalledFace) {
    const struct {
        const char* family;
        QStringList acceptable;
    } cases[] = {
        {"宋体", {"Noto Serif CJK SC"}},
        {"黑体", {"Noto Sans CJK SC"}},
        {"楷体", {"LXGW WenKai", "AR PL UKai CN"}},
        {"楷体_GB2312", {"LXGW WenKai", "AR PL UKai CN"}},
        {"KaiTi", {"LXGW WenKai", "AR PL UKai CN"}},
        {"华文楷体", {"LXGW WenKai", "AR PL UKai CN"}},
        {"仿宋", {"cwTeXFangSong"}},
        {"仿宋_GB2312", {"cwTeXFangSong"}},
        {"FangSong", {"cwTeXFangSong"}},
        {"方正小标宋简体", {"Noto Serif CJK SC"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        const QString printed = text_layout::printedFace(c.family);
        EXPECT_TRUE(c.acceptable.contains(printed)) << printed.toStdString();
        EXPECT_EQ(text_layout::faceNote(c.family), QString(c.family) + " → " + printed);
    }
    EXPECT_EQ(text_layout::faceNote("宋体"), "宋体 → Noto Serif CJK SC");
    EXPECT_EQ(text_layout::faceNote("Noto Sans CJK SC"), QString());
    EXPECT_EQ(text_layout::printedFace("Noto Sans CJK SC"), "Noto Sans CJK SC");
}

// 楷体 prints in a Kai face; 仿宋 prints in the FangSong face, and the simplified characters
// that face lacks come from the Song face, character by character, all searchable.
TEST_F(TextPdfTest, KaiAndFangSongReachThePaper) {
    const QString kai = "楷体王小明", fang = "仿宋王小明证书编号";
    const QString pdf = file("faces.pdf");
    ASSERT_EQ(printPdf(pdf, {page({text(kai, 40, 40, 20, "楷体"),
                                   text(fang, 40, 200, 20, "仿宋_GB2312")})}),
              QString());
    const QStringList fonts = fontNames(pdf);
    EXPECT_TRUE(fonts.filter("Kai").size() > 0) << fonts.join(' ').toStdString();
    EXPECT_TRUE(fonts.filter("FangSong").size() > 0) << fonts.join(' ').toStdString();
    EXPECT_TRUE(fonts.filter("NotoSerifCJK").size() > 0) << "证书编号 are not in the FangSong face";
    const QString got = extractedText(pdf);
    EXPECT_TRUE(got.contains(kai)) << got.toStdString();
    EXPECT_TRUE(got.contains(fang)) << got.toStdString();
    for (const Glyph& g : glyphs(pdf))
        EXPECT_NEAR(g.size, 20, 0.005) << g.font.toStdString();
}

namespace {

TextDraw boxed(const QString& s, QRectF box, double size, int hAlign, int mode = TextBox::AsTyped,
               const QString& font = "Noto Sans CJK SC") {
    TextDraw t = text(s, box.x(), box.y(), size, font);
    t.box.width = box.width();
    t.box.height = box.height();
    t.box.hAlign = hAlign;
    t.box.mode = mode;
    return t;
}

// The advance of `s` in `family`'s face at `size` points, in canvas pixels, from the face alone.
double advancePx(const QString& s, double size, const QString& family = "Noto Sans CJK SC") {
    QFont f(text_layout::printedFace(family));
    f.setPixelSize(100);
    QRawFont raw = QRawFont::fromFont(f);
    raw.setPixelSize(raw.unitsPerEm());
    double units = 0;
    for (const QPointF& a :
         raw.advancesForGlyphIndexes(raw.glyphIndexesForString(s), QRawFont::UseDesignMetrics))
        units += a.x();
    return units / raw.unitsPerEm() * size * 96 / 72;
}

// The widest line's extent as pdftotext finds the words, millimetres.
double widestLine(const QString& pdf) {
    QMap<int, std::pair<double, double>> lines; // by the words' top, to 0.1 mm
    for (const Word& w : words(pdf)) {
        const int key = int(std::lround(w.yMin * 10));
        auto& [left, right] = lines.insert(key, lines.value(key, {1e9, -1e9})).value();
        left = std::min(left, w.xMin);
        right = std::max(right, w.xMax);
    }
    double widest = 0;
    for (const auto& [left, right] : lines)
        widest = std::max(widest, right - left);
    return widest;
}

// Prints a shrinking text into `pdf` and gives the size its glyphs have there (NaN when it
// printed none): `expected` when that is given, else below the size asked, on its half points.
double printShrunk(const QString& pdf, const TextDraw& t, double expected) {
    EXPECT_EQ(printPdf(pdf, {page({t})}), QString());
    const QList<Glyph> printed = glyphs(pdf);
    if (printed.isEmpty())
        return NAN;
    const double size = printed.first().size;
    if (!std::isnan(expected)) {
        EXPECT_NEAR(size, expected, 0.005);
    } else {
        EXPECT_LT(size, t.size);
        EXPECT_NEAR(std::remainder(t.size - size, 0.5), 0, 0.005) << size;
    }
    return size;
}

} // namespace

// Alignment in a box: the text's extent measured from the PDF against the box.
TEST_F(TextPdfTest, AlignedTextsSitInTheirBoxes) {
    const QRectF box(150, 200, 420, 80);
    const struct {
        const char* name;
        QString text;
        int align;
        double expectedLeftMm, expectedRightMm; // NaN: not checked
    } cases[] = {
        {"centred name", "王小明", TextBox::Center, NAN, NAN},
        {"centred Latin", "Li Xiaoming", TextBox::Center, NAN, NAN},
        {"flush right", "二〇二四年八月十五日", TextBox::End, NAN, (box.right()) * kMmPerPx},
        {"flush left", "NO.2024001", TextBox::Start, box.left() * kMmPerPx, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextDraw t = boxed(c.text, box, 28, c.align, TextBox::AsTyped, "宋体");
        t.box.vAlign = TextBox::Center;
        const QString pdf = file("align.pdf");
        ASSERT_EQ(printPdf(pdf, {page({t})}), QString());
        const QList<Word> found = words(pdf);
        ASSERT_GE(found.size(), 1);
        const double left = found.first().xMin, right = found.last().xMax;
        if (c.align == TextBox::Center) {
            EXPECT_NEAR((left + right) / 2, box.center().x() * kMmPerPx, 0.1);
        }
        if (!std::isnan(c.expectedRightMm)) {
            EXPECT_NEAR(right, c.expectedRightMm, 0.1);
        }
        if (!std::isnan(c.expectedLeftMm)) {
            EXPECT_NEAR(left, c.expectedLeftMm, 0.1);
        }
        // Middle of the box's height: the line's ascent and descent split about its centre.
        const double px = 28 * 96.0 / 72, ascent = ascentEm("宋体") * px;
        QFont f(text_layout::printedFace("宋体"));
        f.setPixelSize(100);
        QRawFont raw = QRawFont::fromFont(f);
        raw.setPixelSize(raw.unitsPerEm());
        const double lineHeight = (raw.ascent() + raw.descent()) / raw.unitsPerEm() * px;
        const double baseline = box.top() + (box.height() - lineHeight) / 2 + ascent;
        EXPECT_NEAR(glyphs(pdf).first().y, baseline * kMmPerPx, 0.1);
    }
}

// Shrink-to-fit: the longest line fits at the size printed, and half a point more would not.
TEST_F(TextPdfTest, ShrinkToFitTakesTheLargestHalfPointThatFits) {
    const QRectF box(100, 100, 300, 0);
    const struct {
        const char* name;
        QString text;
        double size, minSize, boxHeight;
        double expected; // NaN: somewhere below the size asked
    } cases[] = {
        {"short name keeps its size", "王小明", 28, 6, 0, 28},
        {"long name shrinks", "欧阳司马诸葛亮上官婉儿慕容复", 28, 6, 0, NAN},
        {"long Latin name shrinks", "Maximilian Alexander von Habsburg", 24, 6, 0, NAN},
        {"two lines, the longer decides", "王小明\n二〇二四年度优秀学员代表", 24, 6, 0, NAN},
        {"height decides", "第一行\n第二行\n第三行", 28, 6, 80, NAN},
        {"stops at the least size", "欧阳司马诸葛亮上官婉儿慕容复欧阳司马诸葛亮上官婉儿", 28, 14, 0,
         14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextDraw t = boxed(c.text, box, c.size, TextBox::Center, TextBox::ShrinkToFit);
        t.box.height = c.boxHeight;
        t.box.minSize = c.minSize;
        const QString pdf = file("shrink.pdf");
        const double size = printShrunk(pdf, t, c.expected);
        ASSERT_FALSE(std::isnan(size));
        const bool overflows = size <= c.minSize + 1e-6 && c.expected == c.minSize;
        EXPECT_EQ(renderer::overflowingTexts(page({t})),
                  overflows ? QStringList{"T1"} : QStringList());
        if (!overflows) {
            EXPECT_LE(widestLine(pdf), box.width() * kMmPerPx + 0.1);
        }
        if (size < c.size - 0.01) {
            // Half a point larger, laid out as typed in the same box: it runs over.
            TextDraw larger = t;
            larger.size = size + 0.5;
            larger.box.mode = TextBox::AsTyped;
            EXPECT_EQ(renderer::overflowingTexts(page({larger})), QStringList{"T1"});
            const QString bigger = file("bigger.pdf");
            ASSERT_EQ(printPdf(bigger, {page({larger})}), QString());
            if (c.boxHeight <= 0) {
                EXPECT_GT(widestLine(bigger), box.width() * kMmPerPx);
            }
        }
    }
}

// Wrapping at the box width: where the lines break, read back from the PDF.
TEST_F(TextPdfTest, WrapBreaksWhereTheBoxEnds) {
    const double size = 20, em = size * 96 / 72;
    const double latin = advancePx("Alpha Beta Gamma", size) + 2;
    const struct {
        const char* name;
        QString text;
        double width;
        QStringList lines;
    } cases[] = {
        {"ideographs",
         "中华人民共和国职业技能培训证书",
         7 * em + 1,
         {"中华人民共和国", "职业技能培训证", "书"}},
        {"a comma never starts a line",
         "一二三四五六七，八九",
         7 * em + 1,
         {"一二三四五六", "七，八九"}},
        {"words break at spaces",
         "Alpha Beta Gamma Delta Epsilon",
         latin,
         {"Alpha Beta Gamma", "Delta Epsilon"}},
        {"typed breaks stay",
         "王小明\n二〇二四年度优秀学员",
         5 * em + 1,
         {"王小明", "二〇二四年", "度优秀学员"}},
        {"Latin and ideographs", "证书编号ZS2024001号", 7 * em, {"证书编号", "ZS2024001号"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextDraw t =
            boxed(c.text, QRectF(60, 60, c.width, 0), size, TextBox::Start, TextBox::Wrap);
        const QString pdf = file("wrap.pdf");
        ASSERT_EQ(printPdf(pdf, {page({t})}), QString());
        QStringList got;
        for (const QString& line : extractedText(pdf).split('\n', Qt::SkipEmptyParts))
            got << line.trimmed();
        EXPECT_EQ(got, c.lines) << got.join('|').toStdString();
    }
}

namespace {

// A glyph of a printed text with the character it draws and that character's square: its
// advance along the line (or one em down a column) from where the face puts it.
struct Placed {
    QChar c;
    double left, top, right, bottom; // millimetres from the page's top-left
};

// The characters of `typed` (spaces and breaks left out) zipped with the PDF's glyphs, which
// the renderer writes in text order when one face prints them all.
QList<Placed> placedGlyphs(const QString& pdf, const QString& typed, bool vertical) {
    QString drawn = typed;
    drawn.remove(' ').remove('\n');
    const QList<Glyph> found = glyphs(pdf);
    EXPECT_EQ(found.size(), drawn.size());
    QList<Placed> out;
    for (qsizetype i = 0; i < std::min(found.size(), drawn.size()); ++i) {
        const Glyph& g = found[i];
        const double em = g.size * kMmPerPt;
        const double advance = advancePx(drawn[i], g.size) * kMmPerPx;
        if (!vertical) {
            out << Placed{drawn[i], g.x, g.y - em, g.x + advance, g.y};
        } else {
            // Upright in its square, centred across the column, on the ideographic em box's
            // baseline (0.88 em down); the comma and full stops sit in the square's upper right.
            const bool hangs = QString("，。、．").contains(drawn[i]);
            const double centre = g.x + advance / 2 - (hangs ? em / 2 : 0);
            const double top = g.y - 0.88 * em + (hangs ? em / 2 : 0);
            out << Placed{drawn[i], centre - em / 2, top, centre + em / 2, top + em};
        }
    }
    return out;
}

// The glyphs grouped in lines (columns when vertical), in reading order.
QList<QList<Placed>> linesOf(const QList<Placed>& placed, bool vertical) {
    QList<QList<Placed>> lines;
    for (const Placed& p : placed) {
        const bool sameLine =
            !lines.isEmpty() && (vertical ? std::abs(lines.last().last().left - p.left) < 0.01
                                          : std::abs(lines.last().last().bottom - p.bottom) < 0.01);
        if (!sameLine)
            lines.append(QList<Placed>());
        lines.last() << p;
    }
    return lines;
}

QString textOf(const QList<Placed>& line) {
    QString s;
    for (const Placed& p : line)
        s += p.c;
    return s;
}

// Checks every line of a printed boxed text against its box (canvas px): inside it within
// 0.05 mm, and placed as its alignment says along the line. The lines' texts, as printed.
QStringList checkLinesInBox(const QString& pdf, const TextDraw& t) {
    const bool vertical = t.box.vertical;
    const QList<QList<Placed>> lines = linesOf(placedGlyphs(pdf, t.text, vertical), vertical);
    constexpr double within = 0.05;
    const double left = t.pos.x() * kMmPerPx, top = t.pos.y() * kMmPerPx;
    const double right = left + t.box.width * kMmPerPx;
    const double bottom = top + t.box.height * kMmPerPx;
    QStringList texts;
    for (const QList<Placed>& line : lines) {
        const QString s = textOf(line);
        SCOPED_TRACE(s.toStdString());
        texts << s;
        double lo = 1e9, hi = -1e9; // along the line
        for (const Placed& p : line) {
            EXPECT_GE(p.left, left - within);
            EXPECT_LE(p.right, right + within);
            EXPECT_GE(p.top, top - within);
            if (t.box.height > 0) {
                EXPECT_LE(p.bottom, bottom + within);
            }
            lo = std::min(lo, vertical ? p.top : p.left);
            hi = std::max(hi, vertical ? p.bottom : p.right);
        }
        const int align = vertical ? t.box.vAlign : t.box.hAlign;
        const double start = vertical ? top : left, end = vertical ? bottom : right;
        if (align == TextBox::Start) {
            EXPECT_NEAR(lo, start, within);
        } else if (align == TextBox::End) {
            EXPECT_NEAR(hi, end, within);
        } else {
            EXPECT_NEAR((lo + hi) / 2, (start + end) / 2, within);
        }
    }
    return texts;
}

} // namespace

// No wrapped line is wider than its box, whatever the alignment and whatever mark comes where
// the box ends: a mark that may not start a line takes the character before it down with it,
// and one that may not end a line goes down with what it opens. Measured on the PDF's glyphs.
TEST_F(TextPdfTest, WrappedLinesStayInsideTheirBoxForEveryAlignmentAndMark) {
    const double size = 20, em = size * 96 / 72;
    const double latin = advancePx("Alpha Beta Gamma", size) + 2;
    const struct {
        const char* name;
        QString text;
        double length; // the box's width (its height for vertical text), px
        QStringList lines;
    } cases[] = {
        {"comma where the box ends",
         "持续改进，追求卓越",
         4 * em + 1,
         {"持续改", "进，追求", "卓越"}},
        {"comma after a full line",
         "一二三四五六七，八九",
         7 * em + 1,
         {"一二三四五六", "七，八九"}},
        {"full stop and closing quote",
         "一二三四五六七。”八九",
         7 * em + 1,
         {"一二三四五六", "七。”八九"}},
        {"full stop ending the text", "一二三四五六七。", 7 * em + 1, {"一二三四五六", "七。"}},
        {"closing bracket", "一二三四五六（七）", 7 * em + 1, {"一二三四五六", "（七）"}},
        {"opening bracket where the box ends",
         "一二三四五六（七八）",
         7 * em + 1,
         {"一二三四五六", "（七八）"}},
        {"enumeration comma", "甲乙丙丁戊己庚、辛", 7 * em + 1, {"甲乙丙丁戊己", "庚、辛"}},
        {"comma after a Latin word",
         "Alpha Beta Gamma, Delta",
         latin,
         {"AlphaBeta", "Gamma,Delta"}},
    };
    const struct {
        const char* name;
        int align;
    } alignments[] = {{"左", TextBox::Start}, {"中", TextBox::Center}, {"右", TextBox::End}};
    for (bool vertical : {false, true}) {
        for (const auto& c : cases) {
            if (vertical && c.text.contains(' '))
                continue; // Latin words run down a column upright, letter by letter
            for (const auto& a : alignments) {
                SCOPED_TRACE(std::string(vertical ? "竖排 " : "") + c.name + " " + a.name);
                TextDraw t =
                    boxed(c.text, QRectF(60, 60, c.length, 0), size, a.align, TextBox::Wrap);
                if (vertical) {
                    t.box.vertical = true;
                    t.box.width = 6 * em;
                    t.box.height = c.length;
                    t.box.hAlign = TextBox::End;
                    t.box.vAlign = a.align;
                }
                const QString pdf = file("wrapped.pdf");
                ASSERT_EQ(printPdf(pdf, {page({t})}), QString());
                EXPECT_EQ(checkLinesInBox(pdf, t).join('|').toStdString(),
                          c.lines.join('|').toStdString());
                EXPECT_EQ(renderer::overflowingTexts(page({t})), QStringList());
            }
        }
    }
}

// 换行并缩小: wrapped at the box's width, at the largest half point (down to 最小字号) at which
// the lines fit its height; half a point more, wrapped the same way, would not.
TEST_F(TextPdfTest, WrapAndShrinkTakesTheLargestHalfPointWhoseLinesFit) {
    const QString paragraph = "在二〇二四年度职业技能培训中成绩优秀，学习刻苦认真，持续改进，追求卓"
                              "越，特发此证，以资鼓励。";
    const struct {
        const char* name;
        QString text;
        double size, minSize;
        QSizeF box; // px
        int align;
        bool vertical;
        double expected; // NaN: somewhere below the size asked
    } cases[] = {
        {"fits as asked", "王小明", 20, 6, {300, 80}, TextBox::Center, false, 20},
        {"paragraph, centred", paragraph, 28, 6, {300, 120}, TextBox::Center, false, NAN},
        {"paragraph, flush left", paragraph, 28, 6, {260, 90}, TextBox::Start, false, NAN},
        {"paragraph, flush right", paragraph, 24, 6, {340, 70}, TextBox::End, false, NAN},
        {"vertical", paragraph, 28, 6, {150, 260}, TextBox::Center, true, NAN},
        {"stops at the least size",
         paragraph + paragraph,
         28,
         14,
         {300, 60},
         TextBox::Center,
         false,
         14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextDraw t =
            boxed(c.text, QRectF(QPointF(80, 80), c.box), c.size, c.align, TextBox::WrapAndShrink);
        t.box.minSize = c.minSize;
        t.box.vertical = c.vertical;
        t.box.vAlign = c.align;
        const QString pdf = file("wrapshrink.pdf");
        const double size = printShrunk(pdf, t, c.expected);
        ASSERT_FALSE(std::isnan(size));
        const bool atLeast = std::abs(size - c.minSize) < 1e-6;
        EXPECT_EQ(renderer::overflowingTexts(page({t})),
                  atLeast ? QStringList{"T1"} : QStringList());
        TextDraw atSize = t; // wrapped, never shrunk, at the size printed
        atSize.box.mode = TextBox::Wrap;
        atSize.size = size;
        if (!atLeast) {
            const QStringList lines = checkLinesInBox(pdf, atSize);
            if (std::isnan(c.expected)) {
                EXPECT_GT(lines.size(), 1) << "wrapped, not one long line";
            }
        }
        if (size < c.size - 0.01) {
            atSize.size = size + 0.5;
            EXPECT_EQ(renderer::overflowingTexts(page({atSize})), QStringList{"T1"});
        }
        // 缩小适应 keeps each typed line whole: a paragraph ends up far smaller.
        if (std::isnan(c.expected) && !c.vertical) {
            TextDraw oneLine = t;
            oneLine.box.mode = TextBox::ShrinkToFit;
            ASSERT_EQ(printPdf(pdf, {page({oneLine})}), QString());
            EXPECT_LT(glyphs(pdf).first().size, size - 2);
        }
    }
}

// 竖排: characters top to bottom, columns right to left, digits and Latin upright.
TEST_F(TextPdfTest, VerticalTextRunsDownInColumnsFromTheRight) {
    TextDraw t = text("荣誉证书\n王小明2024", 300, 60, 24, "宋体");
    t.box.vertical = true;
    t.box.width = 200;
    t.box.hAlign = TextBox::End;
    const QString pdf = file("vertical.pdf");
    ASSERT_EQ(printPdf(pdf, {page({t})}), QString());
    QList<Glyph> g = glyphs(pdf);
    ASSERT_EQ(g.size(), 11);
    // Columns: the first at the box's right edge, the second one pitch to its left.
    std::sort(g.begin(), g.end(), [](const Glyph& a, const Glyph& b) {
        return std::abs(a.x - b.x) > 3 ? a.x > b.x : a.y < b.y;
    });
    const double em = 24 * 96.0 / 72 * kMmPerPx;
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(g[i].y - g[i - 1].y, em, 0.01) << "one em down the column";
    EXPECT_LT(g[0].x + em, (300 + 200) * kMmPerPx + 0.01);
    EXPECT_GT(g[0].x, (300 + 200) * kMmPerPx - em - 0.01);
    EXPECT_LT(g[4].x, g[0].x - em) << "the second column stands left of the first";
    for (const Glyph& each : g)
        EXPECT_NEAR(each.size, 24, 0.005) << "upright, at its size";
    // Read in column order, the text is as typed.
    QList<Word> w = words(pdf);
    std::sort(w.begin(), w.end(), [](const Word& a, const Word& b) {
        return std::abs(a.xMin - b.xMin) > 3 ? a.xMin > b.xMin : a.yMin < b.yMin;
    });
    QString read;
    for (const Word& each : w)
        read += each.text;
    EXPECT_EQ(read.toStdString(), "荣誉证书王小明2024");
}

// 字间距 adds the same room between every two characters; a centred name stays centred.
TEST_F(TextPdfTest, LetterSpacingWidensEveryGapAlike) {
    const QRectF box(200, 200, 400, 0);
    const auto origins = [&](double spacing) {
        TextDraw t = boxed("张三丰", box, 28, TextBox::Center, TextBox::AsTyped, "宋体");
        t.box.letterSpacing = spacing;
        const QString pdf = file("spacing.pdf");
        EXPECT_EQ(printPdf(pdf, {page({t})}), QString());
        QList<double> x;
        for (const Glyph& g : glyphs(pdf))
            x << g.x;
        std::sort(x.begin(), x.end());
        return x;
    };
    const QList<double> tight = origins(0), wide = origins(18);
    ASSERT_EQ(tight.size(), 3);
    ASSERT_EQ(wide.size(), 3);
    for (int i = 1; i < 3; ++i)
        EXPECT_NEAR((wide[i] - wide[i - 1]) - (tight[i] - tight[i - 1]), 18 * kMmPerPx, 0.01);
    EXPECT_NEAR(wide[0] + wide[2], tight[0] + tight[2], 0.02) << "the same centre";
    // Line spacing: the second line one pitch plus the spacing lower.
    const auto baselines = [&](double spacing) {
        TextDraw t = text("第一行\n第二行", 100, 100, 20, "宋体");
        t.box.lineSpacing = spacing;
        const QString pdf = file("lines.pdf");
        EXPECT_EQ(printPdf(pdf, {page({t})}), QString());
        QList<double> y;
        for (const Glyph& g : glyphs(pdf))
            if (!y.contains(g.y))
                y << g.y;
        std::sort(y.begin(), y.end());
        return y;
    };
    const QList<double> plain = baselines(0), spaced = baselines(12);
    ASSERT_EQ(plain.size(), 2);
    ASSERT_EQ(spaced.size(), 2);
    EXPECT_NEAR((spaced[1] - spaced[0]) - (plain[1] - plain[0]), 12 * kMmPerPx, 0.01);
}

// The frame shows on the preview only; paper never gets it.
TEST(TextBoxes, FrameOnThePreviewOnly) {
    Page p = page({boxed("", QRectF(100, 100, 200, 60), 20, TextBox::Center)});
    const QImage paper = renderer::renderToImage(p, p.canvasSize());
    p.showTextBoxes = true;
    const QImage preview = renderer::renderToImage(p, p.canvasSize());
    const auto inked = [](const QImage& image, int x, int y) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (qGray(image.pixel(x + dx, y + dy)) < 250)
                    return true;
        return false;
    };
    EXPECT_FALSE(inked(paper, 100, 130));
    EXPECT_TRUE(inked(preview, 100, 130) || inked(preview, 100, 134));
    EXPECT_TRUE(inked(preview, 200, 160) || inked(preview, 204, 160));
}

// 加粗 of a face that has no bold weight (the FangSong and UKai faces): Qt's PDF engine
// emboldens it, and every other target must show the same weight.
TEST_F(TextPdfTest, BoldOfAFaceWithoutBoldLooksTheSameOnEverySurface) {
    const auto ink = [](const QImage& image) {
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        double sum = 0;
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                sum += (255 - grey.constScanLine(y)[x]) / 255.0;
        return sum;
    };
    for (const char* family : {"仿宋", "AR PL UKai CN"}) {
        SCOPED_TRACE(family);
        QMap<bool, double> paper, exported;
        for (bool bold : {false, true}) {
            TextDraw t = text("王小明证书", 40, 40, 24, family);
            t.bold = bold;
            const Page p = page({t}, 80, 30);
            const QString pdf = file("bold.pdf");
            ASSERT_EQ(printPdf(pdf, {p}), QString());
            paper[bold] = ink(rasterise(pdf, 300));
            exported[bold] = ink(renderer::renderToImage(p, p.canvasSize() * (300.0 / 96)));
        }
        EXPECT_GT(paper[true], paper[false] * 1.1) << "the PDF shows it bold";
        // On paper bold carries about 1.37 times the ink of regular; a raster that drew it
        // regular would give 1.
        EXPECT_NEAR(exported[true] / exported[false], paper[true] / paper[false], 0.1);
    }
}
