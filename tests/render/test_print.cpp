#include "PdfMeasure.h"
#include "PdfTools.h"
#include "TestHelpers.h"
#include "print/PdfRewrite.h"
#include "print/PdfTextMap.h"
#include "print/PrintJob.h"
#include "print/StoredStreams.h"
#include "render/Renderer.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace pdf_tools;
using testing_helpers::readFile;
using testing_helpers::writeFile;

namespace {

using pdf_measure::extractedText;
using pdf_measure::kMmPerPt;
using pdf_measure::kMmPerPx;
using pdf_measure::Word;
using pdf_measure::words;

struct PageBox {
    double width = 0, height = 0; // points, as displayed
    bool operator==(const PageBox&) const = default;
};

// Page sizes as pdfinfo reports them, with /Rotate applied.
QList<PageBox> pageBoxes(const QString& pdf) {
    QList<PageBox> boxes;
    static const QRegularExpression size(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)");
    static const QRegularExpression rot(R"(Page\s+\d+ rot:\s+(\d+))");
    const QString info = run("pdfinfo", {"-f", "1", "-l", "100000", pdf});
    for (const QString& line : info.split('\n')) {
        if (auto m = size.match(line); m.hasMatch())
            boxes.append({m.captured(1).toDouble(), m.captured(2).toDouble()});
        else if (auto r = rot.match(line); r.hasMatch() && r.captured(1).toInt() % 180 == 90)
            std::swap(boxes.last().width, boxes.last().height);
    }
    return boxes;
}

std::shared_ptr<ImageSource> pngSource(QSize size, QColor color, ImageSource::Mode mode) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setBrush(color);
    painter.drawEllipse(QRect(QPoint(0, 0), size).adjusted(4, 4, -4, -4));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return ImageSource::fromBytes(png, mode);
}

class PrintJobTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(PrintJobTest, PaperSizeOrientationAndPageCount) {
    const PageBox wide{675, 482}, tall{482, 675}, a4{595, 842};
    const struct {
        const char* name;
        QList<Page> pages;
        QList<PageBox> expected;
    } cases[] = {
        {"238x170 landscape",
         {page(238, 170, false), page(238, 170, false), page(238, 170, false)},
         {wide, wide, wide}},
        {"A4 纵向", {page(210, 297, true)}, {a4}},
        {"170x238 landscape", {page(170, 238, false)}, {tall}},
        {"238x170 纵向", {page(238, 170, true)}, {wide}},
        {"mixed sizes", {page(238, 170, false), page(210, 297, true)}, {wide, a4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = file("size.pdf");
        ASSERT_EQ(printPdf(pdf, c.pages), QString());
        EXPECT_EQ(pageBoxes(pdf), c.expected);
    }
    // Empty size boxes give 0 x 0 paper: refused, nothing is left to the driver's default.
    const QString pdf = file("empty.pdf");
    EXPECT_TRUE(printPdf(pdf, {page(0, 0, false, {text("王小明", 10, 10)})})
                    .contains("纸张宽度和高度必须大于 0"));
}

// Qt places the top of the line box at the text's position, and poppler's box top is the
// baseline minus the font's ascent: both sit where the template puts the text.
TEST_F(PrintJobTest, TextLandsWhereThePagePutsIt) {
    struct Item {
        TextDraw draw;
        const char* word;
    };
    const QList<Item> items = {
        {text("王小明", 120, 90, 28, "宋体"), "王小明"},
        {text("二〇二四年", 37, 401, 12), "二〇二四年"},
        {text("2024-0815", 701, 603, 10.5, "宋体"), "2024-0815"},
        {text("荣誉证书", 700, 12, 36), "荣誉证书"},
    };
    Page p = page(238, 170, false);
    for (const Item& i : items)
        p.texts << i.draw;
    const QString pdf = file("pos.pdf");
    ASSERT_EQ(printPdf(pdf, {p}), QString());
    const QList<Word> found = words(pdf);
    for (const Item& i : items) {
        SCOPED_TRACE(i.word);
        auto w = std::find_if(found.begin(), found.end(),
                              [&](const Word& w) { return w.text == QString::fromUtf8(i.word); });
        ASSERT_NE(w, found.end());
        EXPECT_NEAR(w->xMin, i.draw.pos.x() * kMmPerPx, 0.2);
        EXPECT_NEAR(w->yMin, i.draw.pos.y() * kMmPerPx, 0.2);
        // The box spans ascent + descent of a font of 字号 * 96 / 72 canvas pixels.
        const QFont font = renderer::fontFor(i.draw, nullptr);
        QFont unit(font);
        unit.setPixelSize(1000);
        const QFontMetricsF m(unit);
        const double sizeMm = i.draw.size * 96 / 72 * kMmPerPx;
        EXPECT_NEAR(w->yMax - w->yMin, sizeMm * (m.ascent() + m.descent()) / 1000, 0.2);
    }
}

TEST_F(PrintJobTest, RotatedTextTurnsAboutItsTopLeftCorner) {
    TextDraw t = text("竖排编号", 300, 500, 20);
    t.angle = 90; // counter-clockwise: the line runs upwards from its corner
    const QString pdf = file("rot.pdf");
    ASSERT_EQ(printPdf(pdf, {page(238, 170, false, {t})}), QString());
    const QList<Word> found = words(pdf);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].text.toStdString(), "竖排编号");
    EXPECT_NEAR(found[0].xMin, 300 * kMmPerPx, 0.2);
    EXPECT_NEAR(found[0].yMax, 500 * kMmPerPx, 0.2);
    EXPECT_GT(found[0].yMax - found[0].yMin, 2 * (found[0].xMax - found[0].xMin));
}

// The background follows the check box; a seal drawn on every page is one PNG-coded object.
TEST_F(PrintJobTest, BackgroundAndPicturesInThePdf) {
    const auto background = pngSource({480, 340}, Qt::yellow, ImageSource::Mode::Opaque);
    const auto seal = pngSource({300, 300}, Qt::red, ImageSource::Mode::WhiteTransparent);
    for (bool withBackground : {false, true}) {
        SCOPED_TRACE(withBackground ? "with background" : "without background");
        QList<Page> pages;
        for (int i = 0; i < 4; ++i) {
            Page p = page(238, 170, false, {text(QString("第%1页").arg(i + 1), 100, 100)});
            p.background = background;
            p.drawBackground = withBackground;
            p.pictures << PictureDraw{seal, QRectF(650, 380, 113, 113), true};
            pages << p;
        }
        const QString pdf = file("img.pdf");
        ASSERT_EQ(printPdf(pdf, pages), QString());
        QSet<int> objects;
        QList<int> perPage(4, 0);
        for (const ImageRow& row : images(pdf)) {
            if (row.type != "image")
                continue;
            EXPECT_NE(row.enc, "jpeg");
            objects.insert(row.object);
            ++perPage[row.page - 1];
        }
        const int expected = withBackground ? 2 : 1;
        EXPECT_EQ(perPage, QList<int>(4, expected));
        EXPECT_EQ(objects.size(), expected);
    }
}

TEST_F(PrintJobTest, ExtractedTextIsWhatWasPrinted) {
    // Every line holds ideographs that share their glyph with a Kangxi radical or a
    // simplified radical, in both faces the substitutions give.
    const QStringList lines = {
        "二月十五日 王小明",
        "一人八入力口土女子山川工己干弓心戈手文斤方日月木止水火父牛犬玉",
        "见贝车长门页风飞马鱼鸟麦黄齐齿龙龟",
    };
    Page p = page(238, 170, false);
    for (int i = 0; i < lines.size(); ++i)
        p.texts << text(lines[i], 40, 60 + 80 * i, 18, i % 2 ? "宋体" : "Noto Sans CJK SC");
    const QString pdf = file("text.pdf");
    ASSERT_EQ(printPdf(pdf, {p}), QString());
    const QStringList got = extractedText(pdf).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(got.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(got[i].trimmed().toStdString(), lines[i].toStdString());
}

// Shaping a run that holds Latin letters picks digit glyphs that no character maps to, and Qt
// leaves such glyphs out of the text map: certificate numbers could not be searched.
TEST_F(PrintJobTest, DigitsAfterLatinLettersAreExtracted) {
    const QStringList lines = {"NO.2024-0815", "SN 1234567", "证书编号：ZS2024001", "SN 7654321"};
    Page p = page(238, 170, false);
    for (int i = 0; i < lines.size(); ++i)
        p.texts << text(lines[i], 40, 60 + 80 * i, 14, i % 2 ? "宋体" : "Noto Sans CJK SC");
    p.texts.last().italic = true; // slanted by the program, the face has no italic
    const QString pdf = file("digits.pdf");
    ASSERT_EQ(printPdf(pdf, {p}), QString());
    const QStringList got = extractedText(pdf).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(got.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(got[i].trimmed().toStdString(), lines[i].toStdString());
}

TEST_F(PrintJobTest, FailuresComeBackAsMessages) {
    const Page p = page(238, 170, false, {text("王小明", 10, 10)});
    {
        SCOPED_TRACE("folder missing");
        EXPECT_NE(printPdf(file("no/such/folder/out.pdf"), {p}), QString());
    }
    {
        SCOPED_TRACE("no file and no printer");
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        PrintJob job;
        EXPECT_FALSE(job.begin(printer, p, "x"));
        EXPECT_FALSE(job.error().isEmpty());
        EXPECT_FALSE(job.printPage(p));
        EXPECT_FALSE(job.end());
    }
    {
        // Qt would print on the default printer instead.
        SCOPED_TRACE("printer that does not exist");
        QPrinter printer;
        QString error;
        EXPECT_FALSE(PrintJob::selectPrinter(printer, "printdesk-no-such-printer", &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// A file size limit stands in for a full disk: writes past it fail the way ENOSPC does.
TEST_F(PrintJobTest, FullDiskEndsTheJobWithAMessage) {
    const auto seal = pngSource({300, 300}, Qt::red, ImageSource::Mode::Opaque);
    QList<Page> pages;
    for (int i = 0; i < 40; ++i) {
        Page p = page(238, 170, false, {text(QString("证书编号%1").arg(i), 50, 50)});
        p.pictures << PictureDraw{seal, QRectF(100, 100, 300, 300), true};
        pages << p;
    }
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 20000;
    setrlimit(RLIMIT_FSIZE, &small);
    const QString message = printPdf(file("full.pdf"), pages);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_NE(message, QString());
}

QByteArray cmapWith(const QByteArray& body) {
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
           body + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

TEST(PdfTextMapTest, CMapEntriesMapToUnifiedIdeographs) {
    const struct {
        const char* name;
        QByteArray in, out;
    } cases[] = {
        {"bfchar", "2 beginbfchar\n<0003> <2F06>\n<0004> <4E94>\nendbfchar\n",
         "2 beginbfchar\n<0003> <4E8C>\n<0004> <4E94>\nendbfchar\n"},
        {"range with array, as Qt writes",
         "1 beginbfrange\n<0001> <0004> [<2F06> <0009> <2EC5> <0031>]\nendbfrange\n",
         "1 beginbfrange\n<0001> <0004> [<4E8C> <0020> <89C1> <0031>]\nendbfrange\n"},
        {"incrementing range over radicals", "1 beginbfrange\n<0010> <0012> <2F05>\nendbfrange\n",
         "1 beginbfrange\n<0010> <0012> [<4E85> <4E8C> <4EA0>]\nendbfrange\n"},
        {"radical of an ideograph beyond the BMP", "1 beginbfchar\n<0007> <2E87>\nendbfchar\n",
         "1 beginbfchar\n<0007> <D841DE28>\nendbfchar\n"},
        {"ligature and lower-case hex", "1 beginbfchar\n<0a0b> <00660069 2f49>\nendbfchar\n",
         "1 beginbfchar\n<0a0b> <006600696708>\nendbfchar\n"},
        {"nothing to map", "1 beginbfrange\n<0001> <0003> <4E00>\nendbfrange\n",
         "1 beginbfrange\n<0001> <0003> <4E00>\nendbfrange\n"},
        // Code space and source codes are never destinations.
        {"radical-like source codes", "1 beginbfchar\n<2F06> <0041>\nendbfchar\n",
         "1 beginbfchar\n<2F06> <0041>\nendbfchar\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool changed = true;
        EXPECT_EQ(PdfTextMap::fixCMap(cmapWith(c.in), &changed), cmapWith(c.out));
        EXPECT_EQ(changed, c.in != c.out);
    }
}

class PdfTextMapFileTest : public PrintJobTest {
protected:
    // Qt's own output, before the text map is fixed.
    // Qt's own output, before the text map is fixed: three pages of a line, or `pages` of
    // `pageAt`; with `stored`, Qt's page streams are written stored, as PrintJob has them.
    // `opened` is called once Qt has opened the file.
    QString qtPdf(const QString& name, int pages = 3,
                  const std::function<Page(int)>& pageAt = {}, bool stored = false,
                  const std::function<void(const QString&)>& opened = {}) {
        const QString path = file(name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        PrintJob::configurePrinter(printer, page(238, 170, false));
        QPainter painter(&printer);
        if (opened)
            opened(path);
        painter.scale(printer.logicalDpiX() / 96.0, printer.logicalDpiY() / 96.0);
        std::optional<StoredStreams> storing;
        for (int i = 0; i < pages; ++i) {
            if (i) {
                if (stored)
                    storing.emplace();
                printer.newPage();
                storing.reset();
            }
            renderer::render(pageAt ? pageAt(i)
                                    : page(238, 170, false,
                                           {text("二月十五日 王小明", 50, 50 + 40 * i)}),
                             painter);
        }
        if (stored)
            storing.emplace();
        painter.end();
        return path;
    }
};

// A short file is written anew; a long one keeps Qt's bytes and gets the new maps appended.
// Either way the pages look as Qt wrote them and the file holds up without repair.
TEST_F(PdfTextMapFileTest, FixesTheMapsAndKeepsThePages) {
    for (bool append : {false, true}) {
        SCOPED_TRACE(append ? "appended update" : "written anew");
        const QString pdf = qtPdf("qt.pdf");
        const QByteArray before = readFile(pdf);
        const QString look = file("before");
        run("pdftoppm", {"-r", "20", "-png", pdf, look});
        // Three pages hold about twenty objects: fewer than that asks for the update.
        const int wholeUpTo = append ? 0 : PdfRewrite::kWholeRewriteObjects;
        QString error;
        ASSERT_TRUE(PdfRewrite::rewriteFile(pdf, nullptr, &error, wholeUpTo))
            << error.toStdString();
        const QByteArray after = readFile(pdf);
        EXPECT_EQ(after.startsWith(before), append);
        if (append) {
            EXPECT_LT(after.size() - before.size(), 2000);
        }
        // Readers that rebuild a broken xref hide faults.
        QPDF strict;
        strict.setSuppressWarnings(true);
        strict.setAttemptRecovery(false);
        ASSERT_NO_THROW(strict.processFile(pdf.toStdString().c_str()));
        for (QPDFObjectHandle pageObject : strict.getAllPages()) {
            for (auto& [name, font] : pageObject.getKey("/Resources").getKey("/Font").ditems()) {
                const auto data = font.getKey("/ToUnicode").getStreamData();
                const std::string cmap(reinterpret_cast<const char*>(data->getBuffer()),
                                       data->getSize());
                EXPECT_NE(cmap.find("<4E8C>"), std::string::npos) << cmap; // 二, not ⼆ 2F06
            }
        }
        EXPECT_FALSE(strict.anyWarnings());
        EXPECT_EQ(
            extractedText(pdf).split('\n', Qt::SkipEmptyParts).first().trimmed().toStdString(),
            "二月十五日 王小明");
        run("pdftoppm", {"-r", "20", "-png", pdf, file("after")});
        for (const char* n : {"-1.png", "-2.png", "-3.png"})
            EXPECT_EQ(readFile(look + n), readFile(file("after") + n)) << n;
        // A second pass finds nothing to do and leaves the file alone.
        ASSERT_TRUE(PdfRewrite::rewriteFile(pdf, nullptr, &error, wholeUpTo));
        EXPECT_EQ(readFile(pdf), after);
    }
}

namespace {

// The tables of a TrueType program, by tag, in the directory's order.
QList<std::pair<QString, QByteArray>> fontTables(const QByteArray& font) {
    const auto u16 = [&](qsizetype at) {
        return quint32(quint8(font[at])) << 8 | quint8(font[at + 1]);
    };
    const auto u32 = [&](qsizetype at) { return u16(at) << 16 | u16(at + 2); };
    QList<std::pair<QString, QByteArray>> tables;
    for (quint32 i = 0; i < u16(4); ++i) {
        const qsizetype at = 12 + i * 16;
        tables.append({QString::fromLatin1(font.mid(at, 4)), font.mid(u32(at + 8), u32(at + 12))});
    }
    return tables;
}

// How many bytes glyph 0's outline takes in a TrueType program.
quint32 notdefBytes(const QByteArray& font) {
    QMap<QString, QByteArray> t;
    for (const auto& [tag, data] : fontTables(font))
        t[tag] = data;
    const auto u16 = [](const QByteArray& b, qsizetype at) {
        return quint32(quint8(b[at])) << 8 | quint8(b[at + 1]);
    };
    const QByteArray& loca = t["loca"];
    return u16(t["head"], 50) == 1
               ? (u16(loca, 4) << 16 | u16(loca, 6)) - (u16(loca, 0) << 16 | u16(loca, 2))
               : 2 * (u16(loca, 2) - u16(loca, 0));
}

QByteArray programOf(QPDFObjectHandle descriptor) {
    const auto data = descriptor.getKey("/FontFile2").getStreamData();
    return QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
}

} // namespace

// A short file written anew keeps of its fonts what draws and extracts the text: programs with
// only the tables that outline and place glyphs, descriptors without a glyph list, maps without
// restated defaults, and glyph 0 without its outline unless a character no face has shows it.
// Pages and text stay as Qt wrote them, and a second pass has nothing to do.
TEST_F(PdfTextMapFileTest, FontsKeepWhatDrawsAndExtractsTheText) {
    const struct {
        const char* name;
        QString missing;
    } cases[] = {{"every character has a glyph", ""},
                 {"a character no face has", QString::fromUcs4(U"\U0010FFFD", 1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = qtPdf("faces.pdf", 1, [&](int) {
            return page(
                238, 170, false,
                {text(QString::fromUtf8("王小明") + c.missing, 50, 50, 20, "Noto Serif CJK SC"),
                 text("Certificate 2024", 50, 90, 14, "DejaVu Serif"),
                 text(QString::fromUtf8("计算机应用"), 50, 130, 16, "LXGW WenKai")});
        });
        const QString look = file("before");
        run("pdftoppm", {"-r", "150", "-png", pdf, look});
        // The text as the maps' fix alone gives it: a long file's update does nothing else.
        const QString mapsFixed = file("maps-fixed.pdf");
        QFile::remove(mapsFixed);
        ASSERT_TRUE(QFile::copy(pdf, mapsFixed));
        QString error;
        ASSERT_TRUE(PdfRewrite::rewriteFile(mapsFixed, nullptr, &error, 0)) << error.toStdString();
        const QString textBefore = extractedText(mapsFixed);
        ASSERT_TRUE(textBefore.contains(QString::fromUtf8("王小明"))) << textBefore.toStdString();
        ASSERT_TRUE(PdfRewrite::rewriteFile(pdf, nullptr, &error)) << error.toStdString();
        const QByteArray after = readFile(pdf);
        run("pdftoppm", {"-r", "150", "-png", pdf, file("after")});
        EXPECT_EQ(readFile(look + "-1.png"), readFile(file("after") + "-1.png"));
        EXPECT_EQ(extractedText(pdf), textBefore);

        QPDF strict;
        strict.setSuppressWarnings(true);
        strict.setAttemptRecovery(false);
        ASSERT_NO_THROW(strict.processFile(pdf.toStdString().c_str()));
        int programs = 0;
        for (QPDFObjectHandle o : strict.getAllObjects()) {
            if (o.isDictionary() && o.hasKey("/ToUnicode")) {
                const auto data = o.getKey("/ToUnicode").getStreamData();
                const std::string cmap(reinterpret_cast<const char*>(data->getBuffer()),
                                       data->getSize());
                EXPECT_EQ(cmap.find("/CIDSystemInfo"), std::string::npos);
                EXPECT_NE(cmap.find("begincodespacerange"), std::string::npos);
            }
            if (!o.isDictionary() || !o.hasKey("/FontFile2"))
                continue;
            ++programs;
            EXPECT_FALSE(o.hasKey("/CIDSet"));
            const QByteArray font = programOf(o);
            QStringList tags;
            for (const auto& table : fontTables(font))
                tags << table.first;
            EXPECT_EQ(tags, QStringList({"glyf", "head", "hhea", "hmtx", "loca", "maxp"}));
            EXPECT_EQ(notdefBytes(font) > 0, !c.missing.isEmpty());
        }
        EXPECT_EQ(programs, 3);
        EXPECT_FALSE(strict.anyWarnings());
        ASSERT_TRUE(PdfRewrite::rewriteFile(pdf, nullptr, &error));
        EXPECT_EQ(readFile(pdf), after);
    }
}

// Glyph 0 keeps its outline wherever the text may show code 0, however the page writes it.
TEST_F(PdfTextMapFileTest, GlyphZeroStaysWhereverATextMayShowIt) {
    const struct {
        const char* name;
        const char* text; // shown in the page's one font
        bool shown;
    } cases[] = {
        {"one glyph a string", "<0001> Tj", false},
        {"codes spaced out, a comment naming code 0", "% <0000>\n<00 01 0002> Tj", false},
        {"code 0 late in an array", "[<0001> -50 <00020000>] TJ", true},
        {"a literal string", "(\\000\\000) Tj", true},
        {"an odd hex string", "<000> Tj", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString qt = qtPdf("qt.pdf", 1), pdf = file("hand.pdf");
        {
            QPDF in;
            in.processFile(qt.toStdString().c_str());
            QPDFObjectHandle page = in.getAllPages().front();
            const std::string font =
                page.getKey("/Resources").getKey("/Font").getKeys().begin()->c_str();
            page.replaceKey("/Contents",
                            QPDFObjectHandle::newStream(&in, "BT " + font + " 20 Tf 50 50 Td " +
                                                                 c.text + " ET"));
            const std::string out = pdf.toStdString();
            QPDFWriter writer(in, out.c_str());
            writer.write();
        }
        QString error;
        ASSERT_TRUE(PdfRewrite::rewriteFile(pdf, nullptr, &error)) << error.toStdString();
        QPDF done;
        done.processFile(pdf.toStdString().c_str());
        int programs = 0;
        for (QPDFObjectHandle o : done.getAllObjects()) {
            if (!o.isDictionary() || !o.hasKey("/FontFile2"))
                continue;
            ++programs;
            EXPECT_EQ(notdefBytes(programOf(o)) > 0, c.shown);
        }
        EXPECT_EQ(programs, 1);
    }
}

TEST_F(PdfTextMapFileTest, ObjectStreamsAreRewrittenWhole) {
    const QString pdf = file("packed.pdf");
    {
        QPDF in;
        in.processFile(qtPdf("qt.pdf").toStdString().c_str());
        // QPDFWriter keeps the name until write(): it must outlive this statement.
        const std::string outName = pdf.toStdString();
        QPDFWriter out(in, outName.c_str());
        out.setObjectStreamMode(qpdf_o_generate);
        out.write();
    }
    ASSERT_TRUE(PdfTextMap::fixFile(pdf));
    const QStringList lines = extractedText(pdf).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    for (const QString& line : lines)
        EXPECT_EQ(line.trimmed().toStdString(), "二月十五日 王小明");
}

TEST_F(PdfTextMapFileTest, DamagedFilesAreLeftAsTheyWere) {
    const QByteArray whole = readFile(qtPdf("qt.pdf"));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut short", whole.left(whole.size() * 2 / 3)},
        {"empty", QByteArray()},
        {"not a PDF", "hello\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file("damaged.pdf");
        ASSERT_TRUE(writeFile(path, c.bytes));
        QString error;
        EXPECT_FALSE(PdfTextMap::fixFile(path, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readFile(path), c.bytes);
    }
    EXPECT_FALSE(PdfTextMap::fixFile(file("missing.pdf")));
}

} // namespace

// An xref header claiming more objects than the file could hold (swapped in mid-job) is
// refused before its count is used, and the file is read the careful way or refused.
TEST_F(PdfTextMapFileTest, AnXrefCountPastTheFileSizeIsRefused) {
    const QString pdf = qtPdf("qt.pdf");
    QByteArray bytes = readFile(pdf);
    const qsizetype at = bytes.lastIndexOf("\nxref\n");
    ASSERT_GT(at, 0);
    const qsizetype line = at + 6;
    const qsizetype end = bytes.indexOf('\n', line);
    bytes.replace(line, end - line, "0 999999999999999999");
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.close();
    QString error;
    if (PdfRewrite::rewriteFile(pdf, nullptr, &error, 0)) {
        QPDF strict;
        strict.setSuppressWarnings(true);
        strict.setAttemptRecovery(false);
        EXPECT_NO_THROW(strict.processFile(pdf.toStdString().c_str()));
    } else {
        EXPECT_FALSE(error.isEmpty());
    }
}

namespace {

const QByteArray kStoredData("stream\n\x78\x01", 9);

Page storedTestPage(const std::shared_ptr<ImageSource>& seal, int i) {
    Page p = page(238, 170, false,
                  {text(QString::fromUtf8("第%1页 王小明").arg(i + 1), 50, 50 + 30 * i),
                   text("NO.2024000" + QString::number(i), 400, 500, 10, "DejaVu Sans")});
    p.texts[1].angle = 90;
    p.pictures << PictureDraw{seal, QRectF(600, 300, 120, 120), true};
    return p;
}

} // namespace

// Pages written stored and deflated by the rewrite on the worker threads come out as Qt
// deflates them itself: the same stream bytes, the same pixels at 150 dpi, the same text, a
// file that holds up without repair, in both forms of the rewrite.
TEST_F(PdfTextMapFileTest, StoredPageStreamsAreDeflatedAsQtDeflatesThem) {
    const auto seal = pngSource(QSize(120, 120), Qt::red, ImageSource::Mode::WhiteTransparent);
    const auto pageAt = [&](int i) { return storedTestPage(seal, i); };
    for (int wholeUpTo : {PdfRewrite::kWholeRewriteObjects, 0}) {
        SCOPED_TRACE(wholeUpTo ? "written anew" : "appended update");
        QString error;
        const QString qt = qtPdf("qt.pdf", 6, pageAt, false);
        EXPECT_FALSE(readFile(qt).contains(kStoredData));
        ASSERT_TRUE(PdfRewrite::rewriteFile(qt, nullptr, &error, wholeUpTo)) << qPrintable(error);
        const QString stored = qtPdf("stored.pdf", 6, pageAt, true);
        EXPECT_TRUE(readFile(stored).contains(kStoredData));
        ASSERT_TRUE(PdfRewrite::rewriteFile(stored, nullptr, &error, wholeUpTo))
            << qPrintable(error);
        EXPECT_FALSE(StoredStreams::takeWritten());
        EXPECT_FALSE(readFile(stored).contains(kStoredData));

        QPDF a, b;
        for (QPDF* pdf : {&a, &b}) {
            pdf->setSuppressWarnings(true);
            pdf->setAttemptRecovery(false);
        }
        ASSERT_NO_THROW(a.processFile(qt.toStdString().c_str()));
        ASSERT_NO_THROW(b.processFile(stored.toStdString().c_str()));
        const auto pagesA = a.getAllPages(), pagesB = b.getAllPages();
        ASSERT_EQ(pagesA.size(), 6u);
        ASSERT_EQ(pagesB.size(), pagesA.size());
        for (size_t i = 0; i < pagesA.size(); ++i) {
            const auto raw = [](QPDFObjectHandle pageObject) {
                const auto data = pageObject.getKey("/Contents").getRawStreamData();
                return std::string(reinterpret_cast<const char*>(data->getBuffer()),
                                   data->getSize());
            };
            EXPECT_EQ(raw(pagesA[i]), raw(pagesB[i])) << "page " << i + 1;
        }
        EXPECT_FALSE(b.anyWarnings());
        EXPECT_EQ(extractedText(stored), extractedText(qt));
        run("pdftoppm", {"-r", "150", "-png", qt, file("qt")});
        run("pdftoppm", {"-r", "150", "-png", stored, file("stored")});
        for (const char* n : {"-1.png", "-2.png", "-3.png", "-4.png", "-5.png", "-6.png"}) {
            const QImage want(file("qt") + n), got(file("stored") + n);
            ASSERT_FALSE(want.isNull()) << n;
            EXPECT_EQ(got, want) << n;
        }
    }
}

// The pass follows Qt's objects one after another and checks each against the xref; a file
// that is not as it reads (an offset off by one, an object under another number) is
// left byte for byte as it was, stored streams and all, and still reads; a file with nothing
// stored is not written at all.
TEST_F(PdfTextMapFileTest, StoredStreamsPassLeavesAFileItCannotFollow) {
    const auto seal = pngSource(QSize(120, 120), Qt::red, ImageSource::Mode::WhiteTransparent);
    const auto pageAt = [&](int i) { return storedTestPage(seal, i); };
    const struct {
        const char* name;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"an offset off by one",
         [](QByteArray& bytes) {
             // The last in-use entry of the table: its offset one past the object.
             const qsizetype trailer = bytes.lastIndexOf("trailer");
             const qsizetype entry = trailer - 20;
             const qint64 offset = bytes.mid(entry, 10).toLongLong();
             bytes.replace(entry, 10, QByteArray::number(offset + 1).rightJustified(10, '0'));
         }},
        {"an object under another number",
         [](QByteArray& bytes) {
             const qsizetype at = bytes.indexOf("\n5 0 obj\n");
             ASSERT_GT(at, 0);
             bytes[at + 1] = '8';
         }},
    };
    // Nothing stored: the file is not even written again.
    const QString plain = qtPdf("plain.pdf", 4, pageAt, false);
    struct stat before {}, after {};
    ASSERT_EQ(::stat(QFile::encodeName(plain).constData(), &before), 0);
    EXPECT_TRUE(StoredStreams::deflateFile(plain));
    ASSERT_EQ(::stat(QFile::encodeName(plain).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString stored = qtPdf("stored.pdf", 4, pageAt, true);
        StoredStreams::takeWritten();
        QByteArray bytes = readFile(stored);
        c.damage(bytes);
        QFile out(stored);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        QString error;
        EXPECT_TRUE(StoredStreams::deflateFile(stored, &error)) << qPrintable(error);
        EXPECT_EQ(readFile(stored), bytes);
    }
}

// Run while Qt writes, the pass gives the very bytes it gives run after Qt. A table that
// does not hold every object where it was found, or a pass dropped unfinished, leaves Qt's
// file as Qt wrote it, and nothing beside it.
TEST_F(PdfTextMapFileTest, StoredStreamsFollowedAsQtWritesThem) {
    const auto seal = pngSource(QSize(120, 120), Qt::red, ImageSource::Mode::WhiteTransparent);
    const auto pageAt = [&](int i) { return storedTestPage(seal, i); };
    std::unique_ptr<StoredStreams::Follower> follower;
    const auto follow = [&](const QString& path) {
        follower = std::make_unique<StoredStreams::Follower>(path);
    };
    // A pause mid-job (a dialog) while the pass waits for more of the file.
    const QString followed = qtPdf("followed.pdf", 40, [&](int i) {
        if (i == 20)
            QThread::msleep(60);
        return pageAt(i);
    }, true, follow);
    const QString after = file("after.pdf");
    ASSERT_TRUE(QFile::copy(followed, after));
    EXPECT_TRUE(readFile(after).contains(kStoredData));
    ASSERT_TRUE(follower->finish());
    StoredStreams::takeWritten();
    ASSERT_TRUE(StoredStreams::deflateFile(after));
    EXPECT_FALSE(readFile(followed).contains(kStoredData));
    EXPECT_EQ(readFile(followed), readFile(after));

    const QString moved = qtPdf("moved.pdf", 6, pageAt, true, follow);
    StoredStreams::takeWritten();
    QByteArray bytes = readFile(moved);
    const qsizetype entry = bytes.lastIndexOf("trailer") - 20; // the last object's offset, one on
    bytes.replace(entry, 10,
                  QByteArray::number(bytes.mid(entry, 10).toLongLong() + 1).rightJustified(10, '0'));
    QFile damaged(moved);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    damaged.write(bytes);
    damaged.close();
    EXPECT_FALSE(follower->finish());
    EXPECT_EQ(readFile(moved), bytes);

    const QString dropped = qtPdf("dropped.pdf", 6, pageAt, true, [&](const QString& path) {
        follow(path);
        follower.reset();
    });
    StoredStreams::takeWritten();
    EXPECT_TRUE(readFile(dropped).contains(kStoredData));
    follower.reset();
    const QStringList left = QDir(QFileInfo(dropped).absolutePath()).entryList(QDir::Files);
    EXPECT_EQ(left.filter(QStringLiteral(".pdf.")), QStringList());
}

// An edit (a batch's codes put back) is applied by the follower as Qt writes, to the bytes the
// pass after Qt gives with it; a follower whose edit did not see all it should (its `keep`
// says no) leaves Qt's file for that pass.
TEST_F(PdfTextMapFileTest, StoredStreamsEditedAsQtWritesThem) {
    const auto seal = pngSource(QSize(120, 120), Qt::red, ImageSource::Mode::WhiteTransparent);
    const auto pageAt = [&](int i) { return storedTestPage(seal, i); };
    std::atomic<int> edits{0};
    // Each text's start gains a run of rectangles: the stream grows well past its stored room.
    QByteArray rects;
    for (int i = 0; i < 400; ++i)
        rects += QByteArray::number(i * 7 % 331) + ' ' + QByteArray::number(i) + " 3 5 re\n";
    const StoredStreams::Edit edit{"BT\n", [&](QByteArrayView data, QByteArray& edited) {
                                       edited = data.toByteArray().replace("BT\n", rects + "BT\n");
                                       ++edits;
                                       return true;
                                   }};
    std::unique_ptr<StoredStreams::Follower> follower;
    const auto follow = [&](const QString& path) {
        follower = std::make_unique<StoredStreams::Follower>(path, edit);
    };
    const QString followed = qtPdf("followed.pdf", 30, pageAt, true, follow);
    const QString after = file("after.pdf");
    ASSERT_TRUE(QFile::copy(followed, after));
    ASSERT_TRUE(follower->finish([&] { return edits == 30; }));
    StoredStreams::takeWritten();
    edits = 0;
    ASSERT_TRUE(StoredStreams::deflateFile(after, nullptr, edit));
    EXPECT_EQ(edits, 30);
    EXPECT_FALSE(readFile(followed).contains(kStoredData));
    EXPECT_EQ(readFile(followed), readFile(after));
    QPDF pdf;
    pdf.processFile(followed.toStdString().c_str());
    QPDFObjectHandle last = pdf.getAllPages().back();
    const auto data = last.getKey("/Contents").getStreamData();
    EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(data->getBuffer()),
                           qsizetype(data->getSize()))
                    .contains(rects));

    const QString refused = qtPdf("refused.pdf", 6, pageAt, true, follow);
    StoredStreams::takeWritten();
    const QByteArray asQtWrote = readFile(refused);
    EXPECT_FALSE(follower->finish([] { return false; }));
    EXPECT_EQ(readFile(refused), asQtWrote);
    EXPECT_TRUE(asQtWrote.contains(kStoredData));
}

// A batch through PrintJob leaves no stored stream in the file and costs nothing in size.
TEST_F(PrintJobTest, ABatchKeepsNoStoredStream) {
    QList<Page> pages;
    for (int i = 0; i < 40; ++i)
        pages << page(238, 170, false, {text(QString::fromUtf8("第%1页 王小明").arg(i + 1), 50, 50)});
    const QString pdf = file("batch.pdf");
    ASSERT_EQ(printPdf(pdf, pages), QString());
    EXPECT_FALSE(readFile(pdf).contains(kStoredData));
    EXPECT_FALSE(StoredStreams::takeWritten());
    EXPECT_EQ(extractedText(pdf).count(QString::fromUtf8("王小明")), 40);
}
