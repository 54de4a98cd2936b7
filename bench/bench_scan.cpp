// The scan of the blank form: 校正 of a 300-dpi A4 scan (2480 x 3508 on a grey bed, turned
// 1.5°, 98.5 %, JPEG) and 识别填写位置 on the corrected picture (four labels and a photo box,
// then the same with 30 lines of printed text below them).
//   bench_scan   each median of 5 runs and the slowest, against its target
#include "scan/FieldFinder.h"
#include "scan/Straighten.h"
#include "tests/scan/ScanSamples.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr double kStraightenTargetS = 2;
constexpr double kFindFieldsTargetS = 5;

// Median and slowest of kRuns runs, in seconds; true when the median meets `target`.
bool timed(const char* what, double target, const std::function<void()>& run) {
    std::vector<double> s;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        s.push_back(t.nsecsElapsed() / 1e9);
    }
    std::sort(s.begin(), s.end());
    const bool met = s[s.size() / 2] <= target;
    std::printf("%-34s median %.3f s, slowest %.3f s (target %.1f s) %s\n", what, s[s.size() / 2],
                s.back(), target, met ? "ok" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    scan_samples::Form form;
    form.widthMm = 210;
    form.heightMm = 297;
    form.labels = {QStringLiteral("姓名："), QStringLiteral("证书编号："), QStringLiteral("日期："),
                   QStringLiteral("颁发单位：")};
    form.photoBoxMm = QRectF(150, 40, 25, 35);
    scan_samples::Scan scan;
    scan.dpi = 300;
    scan.degrees = 1.5;
    scan.scaleX = scan.scaleY = 0.985;
    const QByteArray bytes = scan_samples::scanOf(form, scan);

    StraightenResult r;
    bool ok = timed("校正 300-dpi A4 JPEG", kStraightenTargetS,
                    [&] { r = straighten::straighten(bytes, form.widthMm, form.heightMm); });
    std::printf("  %s\n", qPrintable(straighten::summary(r)));
    int found = 0;
    ok &= timed("识别填写位置 on the corrected scan", kFindFieldsTargetS, [&] {
        QString error;
        found = int(field_finder::find(r.picture, form.widthMm, form.heightMm, &error).size());
    });
    std::printf("  %d proposals\n", found);
    const int sparse = found;

    form.bodyLines = 30;
    const StraightenResult dense =
        straighten::straighten(scan_samples::scanOf(form, scan), form.widthMm, form.heightMm);
    ok &= timed("识别填写位置, 30 lines of text too", kFindFieldsTargetS, [&] {
        QString error;
        found = int(field_finder::find(dense.picture, form.widthMm, form.heightMm, &error).size());
    });
    std::printf("  %d proposals\n", found);
    return ok && r.changed && sparse == 5 && found == 5 ? 0 : 1;
}
