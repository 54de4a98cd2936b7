#include "scan/FieldFinder.h"
#include "scan/Leptonica.h"

#include "render/Page.h"
#include "render/TextLayout.h"

#include <allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace field_finder {

namespace {

using leptonica::PixPtr;

// OCR reads labels of 8 pt and up well at this resolution, and takes a third of the time it
// takes at 300 dpi.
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
    std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
    return v[v.size() / 2];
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
    if (dpi > kOcrDpi * 1.2) {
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

    // Empty boxes of photo proportions (upright, 3:4 to 4:5, 20 to 60 mm wide).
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
        const bool framed = inkIn(lines.get(), QRect(r.x(), r.y(), r.width(), t)) > 0.3 &&
                            inkIn(lines.get(), QRect(r.x(), r.bottom() - t, r.width(), t)) > 0.3 &&
                            inkIn(lines.get(), QRect(r.x(), r.y(), t, r.height())) > 0.3 &&
                            inkIn(lines.get(), QRect(r.right() - t, r.y(), t, r.height())) > 0.3;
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

    tesseract::TessBaseAPI ocr;
    if (ocr.Init(nullptr, "chi_sim", tesseract::OEM_LSTM_ONLY) != 0) {
        if (error)
            *error = QStringLiteral("没有找到中文识别数据（chi_sim），请安装 tesseract-ocr-chi-sim。");
        return {};
    }
    ocr.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    // Tesseract wants black text on white as 1-bit pixels set for ink, which `text` is.
    ocr.SetImage(text.get());
    ocr.SetSourceResolution(int(std::lround(w / (widthMm / 25.4))));
    if (ocr.Recognize(nullptr) != 0) {
        if (error)
            *error = QStringLiteral("识别参考图片上的文字失败。");
        return {};
    }
    std::unique_ptr<tesseract::ResultIterator> it(ocr.GetIterator());
    const auto level = tesseract::RIL_SYMBOL;
    std::vector<std::vector<Symbol>> textLines;
    if (it) {
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || textLines.empty())
                textLines.emplace_back();
            const std::unique_ptr<char[]> utf8(it->GetUTF8Text(level));
            int l, t, r, b;
            if (!utf8 || !it->BoundingBox(level, &l, &t, &r, &b))
                continue;
            textLines.back().push_back({QString::fromUtf8(utf8.get()).trimmed(),
                                        QRect(QPoint(l, t), QPoint(r - 1, b - 1))});
        } while (it->Next(level));
    }

    for (const auto& symbols : textLines) {
        for (size_t c = 0; c < symbols.size(); ++c) {
            if (!isColon(symbols[c].text))
                continue;
            // The label: the characters of a name just before the colon, up to a wide gap.
            size_t first = c;
            while (first > 0 && inName(symbols[first - 1].text)) {
                const QRect& prev = symbols[first - 1].box;
                const QRect& next = symbols[first].box;
                if (next.left() - prev.right() > std::max(prev.height(), next.height()) * 1.5)
                    break;
                --first;
            }
            if (first == c)
                continue;
            QString name;
            QRect ink;
            std::vector<double> bottoms, heights;
            for (size_t k = first; k < c; ++k) {
                name += symbols[k].text;
                ink |= symbols[k].box;
                bottoms.push_back(symbols[k].box.bottom() + 1);
                heights.push_back(symbols[k].box.height());
            }
            const QRect colon = symbols[c].box;
            const double charHeight = median(heights);
            // A writing place: nothing printed right after the colon (a line or a box was
            // taken away with the ruled lines).
            const QRect after(colon.right() + 2, int(ink.top()), int(charHeight * 2.5),
                              ink.height());
            if (c + 1 < symbols.size() && symbols[c + 1].box.left() < after.right() &&
                inName(symbols[c + 1].text))
                continue;
            if (inkIn(text.get(), after) > 0.02)
                continue;
            FieldProposal p;
            p.kind = FieldProposal::Kind::Text;
            p.name = name;
            p.label = canvasRect(QRectF(ink.united(colon)));
            // CJK ink is about nine tenths of the em, and ends a little below the baseline.
            const double emPx = charHeight / 0.9 * toCanvasY;
            p.size = std::max(5.0, std::round(emPx * 72.0 / 96.0 * 2) / 2);
            p.baseline = (median(bottoms) - 0.07 * charHeight / 0.9) * toCanvasY;
            const double left = (colon.right() + 1) * toCanvasX + 0.15 * emPx;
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
