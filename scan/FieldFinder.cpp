#include "scan/FieldFinder.h"
#include "scan/Leptonica.h"

#include "render/Page.h"
#include "render/TextLayout.h"

#include <allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <future>
#include <cmath>
#include <memory>
#include <vector>

namespace field_finder {

namespace {

using leptonica::PixPtr;

// OCR reads labels of 8 pt and up well at this resolution, and takes a third of the time it
// takes at 300 dpi; coarser scans are enlarged to it, finer ones reduced.
constexpr double kOcrDpi = 200;

struct Symbol {
    QString text;
    QRect box; // OCR picture pixels
};

bool isColon(const QString& s) {
    return s == QStringLiteral("：") || s == QStringLiteral(":");
}

// A character that may belong to a label's name: letters and digits of any script (the OCR
// reads the form's lines as ‘_’, ‘一’ or ‘|’ at times, which are not).
bool inName(const QString& s) {
    if (s.isEmpty() || s == QStringLiteral("一") || s == QStringLiteral("_"))
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// The fraction of set pixels of a 1-bit Pix inside `r` (clipped to it).
double inkIn(Pix* bits, QRect r) {
    r &= QRect(0, 0, pixGetWidth(bits), pixGetHeight(bits));
    if (r.isEmpty())
        return 0;
    BOX* box = boxCreate(r.x(), r.y(), r.width(), r.height());
    l_int32 count = 0;
    pixCountPixelsInRect(bits, box, &count, nullptr);
    boxDestroy(&box);
    return double(count) / double(r.width() * r.height());
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    // The lower middle: OCR boxes err by taking in a neighbour's ink, never by shrinking.
    const size_t k = (v.size() - 1) / 2;
    std::nth_element(v.begin(), v.begin() + qsizetype(k), v.end());
    return v[k];
}

// The colons of a text line: those the OCR read, and pairs of dots stacked one over the other
// in the line's height, which it drops at the end of a line at times.
std::vector<QRect> colonsIn(Pix* text, const std::vector<Symbol>& symbols, const QRect& band,
                            double charHeight) {
    std::vector<QRect> out;
    for (const Symbol& s : symbols)
        if (isColon(s.text))
            out.push_back(s.box);
    const QRect area = QRect(band.left(), band.top() - int(charHeight * 0.2),
                             band.width() + int(charHeight * 2),
                             band.height() + int(charHeight * 0.4)) &
                       QRect(0, 0, pixGetWidth(text), pixGetHeight(text));
    if (area.isEmpty())
        return out;
    BOX* clip = boxCreate(area.x(), area.y(), area.width(), area.height());
    PixPtr part(pixClipRectangle(text, clip, nullptr));
    boxDestroy(&clip);
    BOXA* parts = part ? pixConnCompBB(part.get(), 8) : nullptr;
    std::vector<QRect> dots;
    for (int i = 0; parts && i < boxaGetCount(parts); ++i) {
        l_int32 x, y, w, h;
        boxaGetBoxGeometry(parts, i, &x, &y, &w, &h);
        if (w <= charHeight * 0.3 && h <= charHeight * 0.3)
            dots.emplace_back(area.x() + x, area.y() + y, w, h);
    }
    boxaDestroy(&parts);
    const double middle = band.center().y();
    for (const QRect& upper : dots)
        for (const QRect& lower : dots) {
            if (upper.center().y() >= middle || lower.center().y() <= middle ||
                std::abs(upper.center().x() - lower.center().x()) > charHeight * 0.2 ||
                lower.top() - upper.bottom() < charHeight * 0.15)
                continue;
            const QRect colon = upper | lower;
            if (std::none_of(out.begin(), out.end(),
                             [&](const QRect& seen) { return seen.intersects(colon); }))
                out.push_back(colon);
        }
    return out;
}

// The characters of a page as OCR reads them in `mode`, line by line, or why it could not.
struct Reading {
    std::vector<std::vector<Symbol>> lines;
    QString error;
};

Reading readLines(Pix* page, int dpi, tesseract::PageSegMode mode) {
    Reading out;
    tesseract::TessBaseAPI ocr;
    if (ocr.Init(nullptr, "chi_sim", tesseract::OEM_LSTM_ONLY) != 0) {
        out.error = QStringLiteral("没有找到中文识别数据（chi_sim），请安装 tesseract-ocr-chi-sim。");
        return out;
    }
    // Printed forms carry no white-on-black labels: no second reading of each line inverted.
    ocr.SetVariable("tessedit_do_invert", "0");
    ocr.SetPageSegMode(mode);
    ocr.SetImage(page);
    ocr.SetSourceResolution(dpi);
    if (ocr.Recognize(nullptr) != 0) {
        out.error = QStringLiteral("识别参考图片上的文字失败。");
        return out;
    }
    std::unique_ptr<tesseract::ResultIterator> it(ocr.GetIterator());
    const auto level = tesseract::RIL_SYMBOL;
    bool lineStarts = true;
    if (!it)
        return out;
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || lineStarts)
            out.lines.emplace_back();
        lineStarts = false;
        const std::unique_ptr<char[]> utf8(it->GetUTF8Text(level));
        int l, t, r, b;
        if (!utf8 || !it->BoundingBox(level, &l, &t, &r, &b))
            continue;
        out.lines.back().push_back({QString::fromUtf8(utf8.get()).trimmed(),
                                    QRect(QPoint(l, t), QPoint(r - 1, b - 1))});
    } while (it->Next(level));
    return out;
}

} // namespace

double ascentPixels(double pointSize) {
    TextDraw t;
    t.text = QStringLiteral("名");
    t.font = kProposedFont;
    t.size = pointSize;
    const auto laid = text_layout::layout(t);
    if (laid && !laid->runs.isEmpty() && !laid->runs.first().glyphs.positions().isEmpty())
        return laid->runs.first().glyphs.positions().first().y();
    return pointSize * 96.0 / 72.0 * 0.88;
}

QList<FieldProposal> find(const QByteArray& picture, double widthMm, double heightMm,
                          QString* error) {
    const PixPtr pix = leptonica::read(picture);
    if (!pix) {
        if (error)
            *error = QStringLiteral("模板没有能读出的参考图片，无法识别填写位置。");
        return {};
    }
    PixPtr grey = leptonica::grey(pix.get());
    const int fullW = pixGetWidth(grey.get());
    const double dpi = fullW / (widthMm / 25.4);
    if (dpi > kOcrDpi * 1.2 || dpi < kOcrDpi * 0.9) {
        const float f = float(kOcrDpi / dpi);
        grey.reset(pixScaleGrayLI(grey.get(), f, f));
    }
    const int w = pixGetWidth(grey.get()), h = pixGetHeight(grey.get());
    const double pxPerMm = w / widthMm;
    const double toCanvasX = canvasPixels(widthMm) / double(w);
    const double toCanvasY = canvasPixels(heightMm) / double(h);

    // The form's ruled lines, by morphology: an opening by a long thin brick keeps only runs
    // longer than any character. The text is what remains once they are taken away.
    PixPtr bits(pixConvertTo1(grey.get(), 160));
    const int run = std::max(9, int(6 * pxPerMm));
    PixPtr across(pixOpenBrick(nullptr, bits.get(), run, 1));
    PixPtr down(pixOpenBrick(nullptr, bits.get(), 1, run));
    PixPtr lines(pixOr(nullptr, across.get(), down.get()));
    PixPtr grownLines(pixDilateBrick(nullptr, lines.get(), 3, 3));
    PixPtr text(pixSubtract(nullptr, bits.get(), grownLines.get()));

    QList<FieldProposal> out;
    const auto canvasRect = [&](const QRectF& r) {
        return QRectF(r.x() * toCanvasX, r.y() * toCanvasY, r.width() * toCanvasX,
                      r.height() * toCanvasY);
    };

    // Empty upright boxes of photo proportions (width 0.6 to 0.85 of the height, 18 to 60 mm).
    BOXA* boxes = pixConnCompBB(lines.get(), 8);
    for (int i = 0; boxes && i < boxaGetCount(boxes); ++i) {
        l_int32 bx, by, bw, bh;
        boxaGetBoxGeometry(boxes, i, &bx, &by, &bw, &bh);
        const double wMm = bw / pxPerMm, ratio = double(bw) / std::max(1, bh);
        if (wMm < 18 || wMm > 60 || ratio < 0.6 || ratio > 0.85)
            continue;
        // A frame: ruled lines on all four sides, and little ink inside it.
        const int t = std::max(2, int(0.8 * pxPerMm));
        const QRect r(bx, by, bw, bh);
        // At least a whole line's length of ruled pixels along each side.
        const auto ruled = [&](const QRect& strip, int length) {
            return inkIn(lines.get(), strip) * strip.width() * strip.height() > 0.8 * length;
        };
        const bool framed = ruled(QRect(r.x(), r.y(), r.width(), t), bw) &&
                            ruled(QRect(r.x(), r.bottom() - t, r.width(), t), bw) &&
                            ruled(QRect(r.x(), r.y(), t, r.height()), bh) &&
                            ruled(QRect(r.right() - t, r.y(), t, r.height()), bh);
        if (!framed || inkIn(bits.get(), r.adjusted(2 * t, 2 * t, -2 * t, -2 * t)) > 0.04)
            continue;
        FieldProposal p;
        p.kind = FieldProposal::Kind::Picture;
        p.name = QStringLiteral("照片");
        p.label = canvasRect(r);
        // Inside the frame's lines.
        const double line = 0.6 * pxPerMm;
        p.item = canvasRect(QRectF(bx + line, by + line, bw - 2 * line, bh - 2 * line));
        out << p;
    }
    boxaDestroy(&boxes);

    // Tesseract reads the grey picture with the ruled lines painted out: its own thresholding
    // keeps more of small strokes than ours.
    PixPtr clean(pixCopy(nullptr, grey.get()));
    pixSetMasked(clean.get(), grownLines.get(), 255);
    const int ocrDpi = int(std::lround(w / (widthMm / 25.4)));
    // Read twice, at once on two cores: as one block of lines, which keeps small labels a
    // sparse reading drops, and as sparse text, which finds labels standing apart that a block
    // reading runs together. Each reading has its own engine and its own copy of the page
    // (Leptonica counts references without atomics).
    const PixPtr cleanCopy(pixCopy(nullptr, clean.get()));
    auto block = std::async(std::launch::async, [&] {
        return readLines(cleanCopy.get(), ocrDpi, tesseract::PSM_SINGLE_BLOCK);
    });
    Reading sparse = readLines(clean.get(), ocrDpi, tesseract::PSM_SPARSE_TEXT);
    Reading textLines = block.get();
    if (!textLines.error.isEmpty() || !sparse.error.isEmpty()) {
        if (error)
            *error = textLines.error.isEmpty() ? sparse.error : textLines.error;
        return {};
    }
    textLines.lines.insert(textLines.lines.end(), sparse.lines.begin(), sparse.lines.end());

    for (const auto& symbols : textLines.lines) {
        std::vector<double> heights;
        QRect band;
        for (const Symbol& s : symbols)
            if (inName(s.text)) {
                heights.push_back(s.box.height());
                band |= s.box;
            }
        if (heights.empty())
            continue;
        const double charHeight = median(heights);
        for (const QRect& colon : colonsIn(text.get(), symbols, band, charHeight)) {
            // The label: the characters of a name just before the colon, up to a wide gap.
            // In reading order: the OCR's boxes of neighbouring characters may overlap.
            std::vector<const Symbol*> label;
            for (auto s = symbols.rbegin(); s != symbols.rend(); ++s) {
                if (s->box.left() >= colon.left() || isColon(s->text))
                    continue;
                if (!inName(s->text))
                    break;
                const int reach = label.empty() ? colon.left() : label.back()->box.left();
                if (reach - s->box.right() > charHeight * (label.empty() ? 1.0 : 1.5))
                    break;
                label.push_back(&*s);
            }
            if (label.empty())
                continue;
            QString name;
            QRect ink;
            std::vector<double> bottoms, ownHeights;
            for (auto s = label.rbegin(); s != label.rend(); ++s) {
                name += (*s)->text;
                ink |= (*s)->box;
                bottoms.push_back((*s)->box.bottom() + 1);
                ownHeights.push_back((*s)->box.height());
            }
            // A writing place: nothing printed right after the colon (a line or a box was
            // taken away with the ruled lines).
            const QRect after(colon.right() + 2, ink.top(), int(charHeight * 2.5), ink.height());
            if (inkIn(text.get(), after) > 0.02)
                continue;
            FieldProposal p;
            p.kind = FieldProposal::Kind::Text;
            p.name = name;
            p.label = canvasRect(QRectF(ink.united(colon)));
            // The second reading finds most labels again.
            if (std::any_of(out.begin(), out.end(), [&](const FieldProposal& seen) {
                    return seen.kind == p.kind && seen.label.intersects(p.label);
                }))
                continue;
            // CJK ink is about nine tenths of the em, and ends a little below the baseline; a
            // Latin label's capitals about seven tenths.
            const bool latin = std::all_of(name.begin(), name.end(),
                                           [](QChar c) { return c.unicode() < 0x2E80; });
            // The label's own characters (a line may hold labels of other sizes); a Latin
            // label's tallest letter is a capital.
            const double inkPerEm = latin ? 0.72 : 0.9;
            const double labelHeight =
                latin ? *std::max_element(ownHeights.begin(), ownHeights.end()) : median(ownHeights);
            const double emPx = labelHeight / inkPerEm * toCanvasY;
            p.size = std::max(5.0, std::round(emPx * 72.0 / 96.0 * 2) / 2);
            p.baseline =
                (median(bottoms) - (latin ? 0 : 0.07 * labelHeight / inkPerEm)) * toCanvasY;
            // A full-width colon's cell ends some way past its dots: the text starts there.
            const double left = (colon.right() + 1) * toCanvasX + 0.6 * emPx;
            p.item = QRectF(left, p.baseline - ascentPixels(p.size), 0, 0);
            out << p;
        }
    }
    std::sort(out.begin(), out.end(), [](const FieldProposal& a, const FieldProposal& b) {
        return std::pair(a.item.top(), a.item.left()) < std::pair(b.item.top(), b.item.left());
    });
    return out;
}

TextItemRow textItem(const FieldProposal& p) {
    TextItemRow row;
    row.name = p.name;
    row.content = p.name;
    row.font = kProposedFont;
    row.size = p.size;
    row.left = std::round(p.item.left());
    row.top = std::round(p.item.top());
    return row;
}

PictureItemRow pictureItem(const FieldProposal& p) {
    PictureItemRow row;
    row.name = p.name;
    row.left = std::round(p.item.left());
    row.top = std::round(p.item.top());
    row.width = std::round(p.item.width());
    row.height = std::round(p.item.height());
    return row;
}

QString describe(const FieldProposal& p) {
    const auto both = [](double px) {
        return QStringLiteral("%1 px %2 mm").arg(std::round(px)).arg(px * 25.4 / 96, 0, 'f', 1);
    };
    if (p.kind == FieldProposal::Kind::Picture)
        return QStringLiteral("图片\t%1\t横位 %2\t竖位 %3\t大小 %4 × %5")
            .arg(p.name, both(p.item.left()), both(p.item.top()), both(p.item.width()),
                 both(p.item.height()));
    return QStringLiteral("文本\t%1\t横位 %2\t竖位 %3\t字号 %4（%5）")
        .arg(p.name, both(p.item.left()), both(p.item.top()))
        .arg(p.size)
        .arg(both(p.size * 96.0 / 72.0));
}

} // namespace field_finder
