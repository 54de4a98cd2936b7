#include "scan/Straighten.h"
#include "scan/Leptonica.h"

#include <allheaders.h>

#include <QLineF>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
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
    // The search wants a page of some thousand pixels; halve a finer scan until it is one.
    while (pixGetWidth(inside.get()) > 2000)
        inside.reset(pixScaleAreaMap2(inside.get()));
    PixPtr ink(pixConvertTo1(inside.get(), 128));
    l_float32 angle = 0, confidence = 0;
    if (!ink || pixFindSkew(ink.get(), &angle, &confidence) != 0 || confidence < 3)
        return std::nullopt;
    // Leptonica's angle is the content's turn, counter-clockwise as seen, as ours is.
    return double(angle);
}


// The centre of the first dark run (ink below `threshold`) walking from `from` by `step`: the
// outermost printed line of the form on that row or column, interpolated at both its edges.
std::optional<double> inkCentre(const GreyView& g, bool horizontal, int line, int from, int step,
                                int threshold) {
    const int n = horizontal ? g.w : g.h;
    const auto value = [&](int i) { return horizontal ? g.at(i, line) : g.at(line, i); };
    const auto edge = [&](int dark) {
        const int light = dark - step;
        if (light < 0 || light >= n)
            return double(dark);
        const double t = double(value(light) - threshold) /
                         double(std::max(1, value(light) - value(dark)));
        return double(light) + double(step) * t;
    };
    for (int i = from + step; i >= 0 && i < n; i += step) {
        if (value(i) >= threshold)
            continue;
        int last = i;
        while (last + step >= 0 && last + step < n && value(last + step) < threshold)
            last += step;
        // From the far side the run's end is entered the other way round.
        const int far = last + step;
        double out = double(last);
        if (far >= 0 && far < n) {
            const double t = double(threshold - value(last)) /
                             double(std::max(1, value(far) - value(last)));
            out = double(last) + double(step) * t;
        }
        return (edge(i) + out) / 2;
    }
    return std::nullopt;
}

using Walk = std::function<std::optional<double>(bool horizontal, int line, int from, int step)>;

// The four sides (left, right, top, bottom) found by `walk` along rows and columns in from each
// border of the scan, each fitted in the middle of its extent, clear of the corners. `missing`
// names the first side not found.
struct Sides {
    SideLine lines[4];
    int missing = -1;
};

Sides findSides(const GreyView& g, const Walk& walk) {
    constexpr int kSamples = 160;
    Sides out;
    const auto side = [&](bool horizontal, int step) -> std::optional<SideLine> {
        const int lines = horizontal ? g.h : g.w;
        const int length = horizontal ? g.w : g.h;
        std::vector<std::pair<int, double>> found;
        for (int s = 0; s < kSamples; ++s) {
            const int line = int((s + 0.5) * lines / kSamples);
            if (auto at = walk(horizontal, line, step > 0 ? -1 : length, step))
                found.emplace_back(line, *at);
        }
        if (found.size() < 20)
            return std::nullopt;
        const int first = found.front().first, last = found.back().first;
        const double margin = (last - first) * 0.12;
        std::vector<QPointF> points;
        for (const auto& [line, at] : found)
            // A crossing on the scan's border means the sheet runs off it there.
            if (line > first + margin && line < last - margin && at > 1.5 && at < length - 2.5)
                points.emplace_back(line, at);
        return fitSide(std::move(points));
    };
    const std::pair<bool, int> walks[4] = {{true, 1}, {true, -1}, {false, 1}, {false, -1}};
    for (int i = 0; i < 4; ++i) {
        const auto line = side(walks[i].first, walks[i].second);
        if (!line) {
            out.missing = i;
            return out;
        }
        out.lines[i] = *line;
    }
    return out;
}

// What a scan is read as: the picture, its grey copy, and a view of the grey pixels.
struct Scan {
    PixPtr pix;
    PixPtr grey;
    std::optional<GreyView> g;
};

// Reads `scan` for 校正 onto paper of the size given; false with `r.message` when it cannot be.
bool readScan(const QByteArray& bytes, double widthMm, double heightMm, Scan& scan,
              StraightenResult& r) {
    r.picture = bytes;
    r.jpeg = bytes.startsWith("\xFF\xD8");
    scan.pix = leptonica::read(bytes);
    if (!scan.pix) {
        r.message = QStringLiteral("扫描图不是能读出的图片，未作校正。");
        return false;
    }
    if (widthMm <= 0 || heightMm <= 0) {
        r.message = QStringLiteral("模板的纸张宽度或高度为 0，无法按纸张校正。");
        return false;
    }
    scan.grey = leptonica::grey(scan.pix.get());
    scan.g.emplace(scan.grey.get());
    if (scan.g->w < 64 || scan.g->h < 64) {
        r.message = QStringLiteral("扫描图太小，未作校正。");
        return false;
    }
    return true;
}

// The file's resolution, unless it is none or one that no scan of this paper can have (72 or
// 96 dpi written by a picture editor): then the usual one nearest the measured.
int resolutionOf(Pix* pix, double measuredDpi) {
    const int fileDpi = pixGetXRes(pix);
    return fileDpi >= 50 && fileDpi <= 2400 && std::abs(measuredDpi / fileDpi - 1) <= 0.15
               ? fileDpi
               : usualDpi(measuredDpi);
}

// Maps the quadrilateral r.corners of the scan onto `target` (mm on the paper) and cuts the
// picture to the paper at r.dpi, JPEG when the scan was: one projective resampling. Checks the
// measured turn, shape and stretch first; false with `r.message` when they do not fit.
bool mapOntoPaper(const Scan& scan, const QRectF& target, double widthMm, double heightMm,
                  const Sides& sides, StraightenResult& r) {
    const GreyView& g = *scan.g;
    r.corners[0] = meet(sides.lines[0], sides.lines[2]);
    r.corners[1] = meet(sides.lines[1], sides.lines[2]);
    r.corners[2] = meet(sides.lines[0], sides.lines[3]);
    r.corners[3] = meet(sides.lines[1], sides.lines[3]);
    r.skewDegrees = (std::atan(sides.lines[0].slope) + std::atan(sides.lines[1].slope) -
                     std::atan(sides.lines[2].slope) - std::atan(sides.lines[3].slope)) /
                    4 * 180 / kPi;
    const double widthPx = (QLineF(r.corners[0], r.corners[1]).length() +
                            QLineF(r.corners[2], r.corners[3]).length()) / 2;
    const double heightPx = (QLineF(r.corners[0], r.corners[2]).length() +
                             QLineF(r.corners[1], r.corners[3]).length()) / 2;
    if (target.width() <= 0 || target.height() <= 0) {
        r.message = QStringLiteral("边距太大，纸上没有留下边框的位置，未作校正。");
        return false;
    }
    const double aspect = (widthPx / heightPx) / (target.width() / target.height());
    if (aspect < 0.9 || aspect > 1.1) {
        r.message = QStringLiteral("扫描到的纸张是 %1 × %2 的比例，与模板纸张 %3 × %4 mm 不符"
                                   "（方向或纸型不同），未作校正。")
                        .arg(qRound(widthPx))
                        .arg(qRound(heightPx))
                        .arg(target.width())
                        .arg(target.height());
        return false;
    }
    r.dpi = resolutionOf(scan.pix.get(), widthPx / (target.width() / 25.4));
    r.scaleX = widthPx / (target.width() / 25.4 * r.dpi);
    r.scaleY = heightPx / (target.height() / 25.4 * r.dpi);
    if (std::abs(r.scaleX - 1) > 0.15 || std::abs(r.scaleY - 1) > 0.15) {
        r.message = QStringLiteral("扫描到的纸张按 %1 dpi 是 %2 × %3 mm，与模板纸张 %4 × %5 mm "
                                   "相差太多，未作校正。")
                        .arg(r.dpi)
                        .arg(target.width() * r.scaleX, 0, 'f', 1)
                        .arg(target.height() * r.scaleY, 0, 'f', 1)
                        .arg(target.width())
                        .arg(target.height());
        return false;
    }
    r.printedSkewDegrees = printedSkew(scan.grey.get(), r.corners);

    // Paper edges in pixel index coordinates lie half a pixel outside the first and last
    // pixel centres; the corners were found in the same coordinates.
    const double px = r.dpi / 25.4;
    const int pixW = int(std::lround(widthMm * px)), pixH = int(std::lround(heightMm * px));
    PTA* from = ptaCreate(4);
    PTA* to = ptaCreate(4);
    const std::array<QPointF, 4> onPaper = {target.topLeft(), target.topRight(),
                                            target.bottomLeft(), target.bottomRight()};
    for (int i = 0; i < 4; ++i) {
        ptaAddPt(from, float(r.corners[i].x()), float(r.corners[i].y()));
        ptaAddPt(to, float(onPaper[size_t(i)].x() * px - 0.5),
                 float(onPaper[size_t(i)].y() * px - 0.5));
    }
    // The map keeps the source's size: room for the paper first when it is larger.
    PixPtr source(pixGetDepth(scan.pix.get()) == 32 ? pixClone(scan.pix.get())
                                                    : pixClone(scan.grey.get()));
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
        return false;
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
        return false;
    }
    r.picture = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));
    lept_free(bytes);
    r.changed = true;
    return true;
}

// The threshold between the form's ink and its paper.
constexpr int kInk = 128;

} // namespace

StraightenResult straighten(const QByteArray& bytes, double widthMm, double heightMm) {
    StraightenResult r;
    Scan scan;
    if (!readScan(bytes, widthMm, heightMm, scan, r))
        return r;
    const GreyView& g = *scan.g;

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
        r.borderFound = borderMargins(bytes, widthMm, heightMm).has_value();
        return r;
    }
    const int threshold = (bed + paper) / 2;
    const Sides sides = findSides(g, [&](bool horizontal, int line, int from, int step) {
        return crossing(g, horizontal, line, from, step, threshold);
    });
    if (sides.missing >= 0) {
        r.message = QStringLiteral("扫描图中看不到纸张的%1边（纸张贴着扫描范围的边缘或与底板"
                                   "同色），未作校正。")
                        .arg(QString::fromUtf8(kSideNames[sides.missing]));
        r.borderFound = borderMargins(bytes, widthMm, heightMm).has_value();
        return r;
    }
    if (!mapOntoPaper(scan, QRectF(0, 0, widthMm, heightMm), widthMm, heightMm, sides, r))
        return r;
    if (r.printedSkewDegrees && std::abs(*r.printedSkewDegrees - r.skewDegrees) > 0.5)
        r.message = QStringLiteral("表格印在纸上本身歪了 %1°（已按纸张边缘校正）。")
                        .arg(*r.printedSkewDegrees - r.skewDegrees, 0, 'f', 2);
    return r;
}

namespace {

Sides borderSides(const GreyView& g) {
    return findSides(g, [&](bool horizontal, int line, int from, int step) {
        return inkCentre(g, horizontal, line, from, step, kInk);
    });
}

} // namespace

std::optional<BorderMargins> borderMargins(const QByteArray& bytes, double widthMm,
                                           double heightMm) {
    StraightenResult r;
    Scan scan;
    if (!readScan(bytes, widthMm, heightMm, scan, r))
        return std::nullopt;
    const Sides sides = borderSides(*scan.g);
    if (sides.missing >= 0)
        return std::nullopt;
    const QPointF tl = meet(sides.lines[0], sides.lines[2]), br = meet(sides.lines[1], sides.lines[3]);
    const QPointF tr = meet(sides.lines[1], sides.lines[2]), bl = meet(sides.lines[0], sides.lines[3]);
    const double widthPx = (QLineF(tl, tr).length() + QLineF(bl, br).length()) / 2;
    const double heightPx = (QLineF(tl, bl).length() + QLineF(tr, br).length()) / 2;
    // As if the border stood in the middle of the paper at the scan's own resolution.
    const int fileDpi = pixGetXRes(scan.pix.get());
    const double px = fileDpi >= 50 && fileDpi <= 2400 ? fileDpi / 25.4 : 0;
    const double insideX = px > 0 ? widthPx / px : widthMm - 20;
    const double insideY = px > 0 ? heightPx / px : heightMm - 20;
    if (insideX >= widthMm || insideY >= heightMm)
        return std::nullopt;
    const double mx = std::round((widthMm - insideX) / 2 * 10) / 10;
    const double my = std::round((heightMm - insideY) / 2 * 10) / 10;
    return BorderMargins{mx, my, mx, my};
}

StraightenResult straightenByBorder(const QByteArray& bytes, double widthMm, double heightMm,
                                    const BorderMargins& m) {
    StraightenResult r;
    Scan scan;
    if (!readScan(bytes, widthMm, heightMm, scan, r))
        return r;
    const Sides sides = borderSides(*scan.g);
    if (sides.missing >= 0) {
        r.message = QStringLiteral("扫描图中找不到表格印刷的外边框（%1边），未作校正。")
                        .arg(QString::fromUtf8(kSideNames[sides.missing]));
        return r;
    }
    const QRectF target(m.left, m.top, widthMm - m.left - m.right, heightMm - m.top - m.bottom);
    mapOntoPaper(scan, target, widthMm, heightMm, sides, r);
    r.borderFound = true;
    r.byBorder = true;
    return r;
}

QString summary(const StraightenResult& result) {
    if (!result.changed)
        return result.message;
    QString line = QStringLiteral("%1倾斜 %2°，缩放 %3% × %4%，%5 dpi")
                       .arg(result.byBorder ? QStringLiteral("按印刷外边框：") : QString())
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
