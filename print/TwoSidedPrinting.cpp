#include "print/TwoSidedPrinting.h"

#include "document/MergeJob.h"

#include <QPrinter>

namespace {

using two_sided::Sides;

// Runs `pages`, with the progress counted in sheets of `perSheet` pages: a cancel waits for
// the sheet's last page.
PrintOutcome printSheets(const PageSequence& pages, int perSheet, QPrinter& printer,
                         const QString& documentName,
                         const std::function<bool(int, int)>& progress) {
    std::function<bool(int, int)> bySheet;
    if (progress)
        bySheet = [&](int done, int total) {
            return done % perSheet != 0 || progress(done / perSheet, total / perSheet);
        };
    return printPages(pages, printer, documentName, bySheet);
}

} // namespace

PrintOutcome printTwoSided(MergeJob& front, const BackPrint& back, QPrinter& printer,
                           const QString& documentName,
                           const std::function<bool(int, int)>& progress,
                           const Calibration& frontCalibration, const Calibration& backCalibration,
                           const std::function<bool(const QString&)>& turnStack) {
    const int sheets = front.count();
    MergeJob& backs = *back.back;
    if (backs.count() != sheets && back.sides != Sides::FrontOnly) {
        PrintOutcome out;
        out.error = QStringLiteral("背面的页数（%1）与正面（%2）不同，未打印。")
                        .arg(backs.count())
                        .arg(sheets);
        return out;
    }
    const auto frontPage = [&front](int i) { return front.page(i); };
    const auto backPage = [&backs](int i) { return backs.page(i); };
    if (back.sides == Sides::FrontOnly)
        return printPages({sheets, frontPage, {}, {}}, printer, documentName, progress,
                          frontCalibration);
    if (back.sides == Sides::BackOnly) {
        PrintOutcome out = printPages({sheets, backPage, {}, {}}, printer, documentName, progress,
                                      backCalibration);
        out.backs = out.printed;
        return out;
    }
    const bool toFile = printer.outputFormat() != QPrinter::NativeFormat;
    if (back.turn == two_sided::Turn::Printer || toFile) {
        const bool interleaved = back.turn == two_sided::Turn::Printer;
        // Interleaved: sheet k is pages 2k and 2k+1. Manual in a file: the fronts, then the backs.
        const auto isBack = [=](int i) { return interleaved ? i % 2 == 1 : i >= sheets; };
        const auto sheetOf = [=](int i) { return interleaved ? i / 2 : i % sheets; };
        PageSequence pages{2 * sheets,
                           [&, isBack, sheetOf](int i) {
                               return isBack(i) ? backs.page(sheetOf(i)) : front.page(sheetOf(i));
                           },
                           [&, isBack](int i) {
                               return isBack(i) ? backCalibration : frontCalibration;
                           },
                           interleaved ? two_sided::cupsSides(back.flip) : QByteArray()};
        PrintOutcome out = printSheets(pages, interleaved ? 2 : 1, printer, documentName,
                                       interleaved ? progress : std::function<bool(int, int)>());
        const int pagesOut = out.printed;
        out.printed = interleaved ? (pagesOut + 1) / 2 : std::min(pagesOut, sheets);
        out.backs = interleaved ? pagesOut / 2 : std::max(0, pagesOut - sheets);
        if (out.failedPage >= 0)
            out.failedPage = sheetOf(out.failedPage);
        return out;
    }
    // The user turns the stack: the fronts as one job, then the backs as another.
    PrintOutcome out =
        printPages({sheets, frontPage, {}, {}}, printer, documentName, progress, frontCalibration);
    if (!out.ok || out.cancelled)
        return out;
    if (!turnStack(two_sided::turnStackMessage(back.flip, out.printed))) {
        out.cancelled = true;
        return out;
    }
    const PrintOutcome second = printPages({out.printed, backPage, {}, {}}, printer,
                                           documentName, progress, backCalibration);
    out.backs = second.printed;
    out.ok = second.ok;
    out.cancelled = second.cancelled;
    out.error = second.error;
    out.failedPage = second.failedPage;
    for (const QString& label : second.undrawable)
        if (!out.undrawable.contains(label))
            out.undrawable << label;
    return out;
}
