#include "scan/Straighten.h"
#include "scan/Leptonica.h"

#include <allheaders.h>

#include <QLineF>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace straighten {

namespace {

using leptonica::PixPtr;

constexpr double kPi = 3.14159265358979323846;

// Reads an 8-bit grey Pix by pixel index.
struct GreyView {
    const l_uint32* data;
    int wpl, w, h;
    explicit GreyView(Pix* pix)
        : data(pixGetData(pix)), wpl(pixGetWpl(pix)), w(pixGetWidth(pix)), h(pixGetHeight(pix)) {}
    int at(int x, int y) const { return int(GET_DATA_BYTE(data + y * wpl, x)); }
};

// A side of the sheet as a line: along = offset + slope * across (index coordinates). Left
// and right sides give x from y, top and bottom give y from x.
struct SideLine {
    double offset = 0;
    double slope = 0;
    double at(double across) const { return offset + slope * across; }
};

// The least-squares line through (across, along) points, twice again without the points that
// lie far off it (a dust mark, a torn corner, printed ink touching the edge).
std::optional<SideLine> fitSide(std::vector<QPointF> points) {
    SideLine line;
    for (int pass = 0; pass < 3; ++pass) {
        if (points.size() < 12)
            return std::nullopt;
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const QPointF& p : points) {
            sx += p.x();
            sy += p.y();
            sxx += p.x() * p.x();
            sxy += p.x() * p.y();
        }
        const double n = double(points.size());
        const double det = n * sxx - sx * sx;
        if (det <= 0)
            return std::nullopt;
        line.slope = (n * sxy - sx * sy) / det;
        line.offset = (sy - line.slope * sx) / n;
        const double limit = pass == 0 ? 3.0 : 1.2;
        std::erase_if(points, [&](const QPointF& p) {
            return std::abs(p.y() - line.at(p.x())) > limit;
        });
    }
    return line;
}

// Where the grey level first rises through `threshold` walking from `from` by `step` along a
// row (horizontal) or a column, with enough bright pixels after it to be paper, not a speck:
// the crossing interpolated between pixel centres. Nothing when the walk finds no paper.
std::optional<double> crossing(const GreyView& g, bool horizontal, int line, int from, int step,
                               int threshold) {
    const int n = horizontal ? g.w : g.h;
    const auto value = [&](int i) { return horizontal ? g.at(i, line) : g.at(line, i); };
    constexpr int kRun = 6;
    for (int i = from + step; i >= 0 && i < n; i += step) {
        if (value(i) < threshold)
            continue;
        bool paper = true;
        for (int k = 1; k <= kRun && paper; ++k) {
            const int j = i + k * step;
            paper = j >= 0 && j < n && value(j) >= threshold;
        }
        if (!paper)
            continue;
        if (i - step < 0 || i - step >= n)
            return double(i); // paper from the scan's very border
        const int before = value(i - step);
        const double t = double(threshold - before) / double(std::max(1, value(i) - before));
        return double(i - step) + double(step) * t;
    }
    return std::nullopt;
}

int percentile(std::vector<int> values, double fraction) {
    if (values.empty())
        return 0;
    const size_t k = std::min(values.size() - 1, size_t(double(values.size()) * fraction));
    std::nth_element(values.begin(), values.begin() + qsizetype(k), values.end());
    return values[k];
}

QPointF meet(const SideLine& vertical, const SideLine& horizontal) {
    // x = a + b y and y = c + d x
    const double x = (vertical.offset + vertical.slope * horizontal.offset) /
                     (1 - vertical.slope * horizontal.slope);
    return QPointF(x, horizontal.at(x));
}

int usualDpi(double measured) {
    for (int dpi : {75, 100, 150, 200, 240, 300, 400, 600, 1200})
        if (std::abs(measured - dpi) <= dpi * 0.05)
            return dpi;
    return int(std::lround(measured));
}

const char* const kSideNames[4] = {"左", "右", "上", "下"};

// The form's printed lines and text inside the sheet: their turn by Leptonica's skew search,
// counter-clockwise positive. Nothing when the sheet shows too little ink to tell.
std::optional<double> printedSkew(Pix* grey, const QPointF corners[4]) {
    double left = std::max(corners[0].x(), corners[2].x());
    double right = std::min(corners[1].x(), corners[3].x());
    double top = std::max(corners[0].y(), corners[1].y());
    double bottom = std::min(corners[2].y(), corners[3].y());
    const double inset = (right - left) * 0.03;
    BOX* box = boxCreate(int(left + inset), int(top + inset), int(right - left - 2 * inset),
                         int(bottom - top - 2 * inset));
    PixPtr inside(pixClipRectangle(grey, box, nullptr));
    boxDestroy(&box);
    if (!inside)
        return std::nullopt;
    PixPtr ink(pixConvertTo1(inside.get(), 128));
    l_float32 angle = 0, confidence = 0;
    if (!ink || pixFindSkew(ink.get(), &angle, &confidence) != 0 || confidence < 3)
        return std::nullopt;
    // Leptonica's angle is the content's turn, counter-clockwise as seen, as ours is.
    return double(angle);
}

} // namespace

StraightenResult straighten(const QByteArray& scan, double widthMm, double heightMm) {
    StraightenResult r;
    r.picture = scan;
    r.jpeg = scan.startsWith("\xFF\xD8");
    const PixPtr pix = leptonica::read(scan);
    if (!pix) {
        r.message = QStringLiteral("扫描图不是能读出的图片，未作校正。");
        return r;
    }
    if (widthMm <= 0 || heightMm <= 0) {
        r.message = QStringLiteral("模板的纸张宽度或高度为 0，无法按纸张校正。");
        return r;
    }
    const PixPtr grey = leptonica::grey(pix.get());
    const GreyView g(grey.get());
    if (g.w < 64 || g.h < 64) {
        r.message = QStringLiteral("扫描图太小，未作校正。");
        return r;
    }

    // The bed's grey from the scan's outer frame, the paper's from the brightest part.
    std::vector<int> frame, all;
    for (int x = 0; x < g.w; x += 2)
        for (int y : {0, 1, g.h - 2, g.h - 1})
            frame.push_back(g.at(x, y));
    for (int y = 0; y < g.h; y += 2)
        for (int x : {0, 1, g.w - 2, g.w - 1})
            frame.push_back(g.at(x, y));
    for (int y = 0; y < g.h; y += 7)
        for (int x = 0; x < g.w; x += 7)
            all.push_back(g.at(x, y));
    const int bed = percentile(frame, 0.5);
    const int paper = percentile(all, 0.9);
    if (paper - bed < 30) {
        r.message = QStringLiteral("扫描图四周与纸张一样亮（如白色的盖板），看不到纸张的边缘，"
                                   "未作校正。");
        return r;
    }
    const int threshold = (bed + paper) / 2;

    // Edge points of each side, from rows (left, right) and columns (top, bottom) inside the
    // middle of the sheet's extent, clear of the corners.
    const int samples = 160;
    std::vector<QPointF> points[4];
    const auto walk = [&](bool horizontal, int side, int step) {
        const int lines = horizontal ? g.h : g.w;
        const int length = horizontal ? g.w : g.h;
        std::vector<std::pair<int, double>> found;
        for (int s = 0; s < samples; ++s) {
            const int line = int((s + 0.5) * lines / samples);
            if (auto at = crossing(g, horizontal, line, step > 0 ? -1 : length, step, threshold))
                found.emplace_back(line, *at);
        }
        if (found.size() < 20)
            return;
        const int first = found.front().first, last = found.back().first;
        const double margin = (last - first) * 0.12;
        for (const auto& [line, at] : found)
            // A crossing on the scan's border means the sheet runs off it there.
            if (line > first + margin && line < last - margin && at > 1.5 && at < length - 2.5)
                points[side].emplace_back(line, at);
    };
    walk(true, 0, 1);
    walk(true, 1, -1);
    walk(false, 2, 1);
    walk(false, 3, -1);
    std::optional<SideLine> sides[4];
    for (int i = 0; i < 4; ++i) {
        sides[i] = fitSide(points[i]);
        if (!sides[i]) {
            r.message = QStringLiteral("扫描图中看不到纸张的%1边（纸张贴着扫描范围的边缘或与底板"
                                       "同色），未作校正。")
                            .arg(QString::fromUtf8(kSideNames[i]));
            return r;
        }
    }
    r.corners[0] = meet(*sides[0], *sides[2]);
    r.corners[1] = meet(*sides[1], *sides[2]);
    r.corners[2] = meet(*sides[0], *sides[3]);
    r.corners[3] = meet(*sides[1], *sides[3]);
    r.skewDegrees = (std::atan(sides[0]->slope) + std::atan(sides[1]->slope) -
                     std::atan(sides[2]->slope) - std::atan(sides[3]->slope)) /
                    4 * 180 / kPi;
    const double widthPx = (QLineF(r.corners[0], r.corners[1]).length() +
                            QLineF(r.corners[2], r.corners[3]).length()) / 2;
    const double heightPx = (QLineF(r.corners[0], r.corners[2]).length() +
                             QLineF(r.corners[1], r.corners[3]).length()) / 2;
    const double aspect = (widthPx / heightPx) / (widthMm / heightMm);
    if (aspect < 0.9 || aspect > 1.1) {
        r.message = QStringLiteral("扫描到的纸张是 %1 × %2 的比例，与模板纸张 %3 × %4 mm 不符"
                                   "（方向或纸型不同），未作校正。")
                        .arg(qRound(widthPx))
                        .arg(qRound(heightPx))
                        .arg(widthMm)
                        .arg(heightMm);
        return r;
    }
    // The file's resolution, unless it is none or one that no scan of this paper can have
    // (72 or 96 dpi written by a picture editor): then the usual one nearest the sheet's.
    const int fileDpi = pixGetXRes(pix.get());
    const double measuredDpi = widthPx / (widthMm / 25.4);
    r.dpi = fileDpi >= 50 && fileDpi <= 2400 && std::abs(measuredDpi / fileDpi - 1) <= 0.15
                ? fileDpi
                : usualDpi(measuredDpi);
    r.scaleX = widthPx / (widthMm / 25.4 * r.dpi);
    r.scaleY = heightPx / (heightMm / 25.4 * r.dpi);
    if (std::abs(r.scaleX - 1) > 0.15 || std::abs(r.scaleY - 1) > 0.15) {
        r.message = QStringLiteral("扫描到的纸张按 %1 dpi 是 %2 × %3 mm，与模板纸张 %4 × %5 mm "
                                   "相差太多，未作校正。")
                        .arg(r.dpi)
                        .arg(widthMm * r.scaleX, 0, 'f', 1)
                        .arg(heightMm * r.scaleY, 0, 'f', 1)
                        .arg(widthMm)
                        .arg(heightMm);
        return r;
    }
    r.printedSkewDegrees = printedSkew(grey.get(), r.corners);

    // Paper edges in pixel index coordinates lie half a pixel outside the first and last
    // pixel centres; the sheet's corners were found in the same coordinates.
    const double outW = widthMm / 25.4 * r.dpi, outH = heightMm / 25.4 * r.dpi;
    const int pixW = int(std::lround(outW)), pixH = int(std::lround(outH));
    PTA* from = ptaCreate(4);
    PTA* to = ptaCreate(4);
    const std::array<QPointF, 4> target = {QPointF(-0.5, -0.5), QPointF(outW - 0.5, -0.5),
                                           QPointF(-0.5, outH - 0.5),
                                           QPointF(outW - 0.5, outH - 0.5)};
    for (int i = 0; i < 4; ++i) {
        ptaAddPt(from, float(r.corners[i].x()), float(r.corners[i].y()));
        ptaAddPt(to, float(target[size_t(i)].x()), float(target[size_t(i)].y()));
    }
    // The map keeps the source's size: room for the paper first when it is larger.
    PixPtr source(pixGetDepth(pix.get()) == 32 ? pixClone(pix.get()) : pixClone(grey.get()));
    if (pixW > g.w || pixH > g.h)
        source.reset(pixAddBorderGeneral(source.get(), 0, std::max(0, pixW - g.w), 0,
                                         std::max(0, pixH - g.h), 0xffffff00));
    PixPtr mapped(pixGetDepth(source.get()) == 32
                      ? pixProjectivePtaColor(source.get(), to, from, 0xffffff00)
                      : pixProjectivePtaGray(source.get(), to, from, 255));
    ptaDestroy(&from);
    ptaDestroy(&to);
    if (!mapped) {
        r.message = QStringLiteral("校正时内存不足，未作校正。");
        return r;
    }
    BOX* paperBox = boxCreate(0, 0, pixW, pixH);
    PixPtr cut(pixClipRectangle(mapped.get(), paperBox, nullptr));
    boxDestroy(&paperBox);
    pixSetResolution(cut.get(), r.dpi, r.dpi);
    l_uint8* bytes = nullptr;
    size_t size = 0;
    const int failed = r.jpeg ? pixWriteMemJpeg(&bytes, &size, cut.get(), 92, 0)
                              : pixWriteMemPng(&bytes, &size, cut.get(), 0);
    if (failed || !bytes) {
        r.message = QStringLiteral("校正后的图片未能写出，未作校正。");
        return r;
    }
    r.picture = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));
    lept_free(bytes);
    r.changed = true;
    if (r.printedSkewDegrees && std::abs(*r.printedSkewDegrees - r.skewDegrees) > 0.5)
        r.message = QStringLiteral("表格印在纸上本身歪了 %1°（已按纸张边缘校正）。")
                        .arg(*r.printedSkewDegrees - r.skewDegrees, 0, 'f', 2);
    return r;
}

QString summary(const StraightenResult& result) {
    if (!result.changed)
        return result.message;
    QString line = QStringLiteral("倾斜 %1°，缩放 %2% × %3%，%4 dpi")
                       .arg(result.skewDegrees, 0, 'f', 2)
                       .arg(result.scaleX * 100, 0, 'f', 2)
                       .arg(result.scaleY * 100, 0, 'f', 2)
                       .arg(result.dpi);
    if (result.printedSkewDegrees)
        line += QStringLiteral("，印刷线条倾斜 %1°").arg(*result.printedSkewDegrees, 0, 'f', 2);
    if (!result.message.isEmpty())
        line += QStringLiteral("。") + result.message;
    return line;
}

} // namespace straighten
