/*
 * Prints the fronts and backs of a merge job in one of two ways: page by page, or as laid-out
 * sheets when the front job has a sheet plan. Both ways make the same choice. Where the printer
 * turns the paper, front and back alternate within one job; where the user turns the stack, the
 * fronts go out as one job and the backs as a second, with turnStack asked in between. Output to a
 * file has no stack to turn, so it is one job either way. The outcome keeps fronts and backs in
 * separate counts, so a run that stops early still tells how far each side got.
 */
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
    // Stays empty when there is no progress, so printPages is handed an empty function rather than
    // one that would call it.
    std::function<bool(int, int)> bySheet;
    if (progress)
        bySheet = [&](int done, int total) {
            // With perSheet 2, page 3 of 10 goes on without asking, and page 4 reports sheet 2 of
            // 5.
            return done % perSheet != 0 || progress(done / perSheet, total / perSheet);
        };
    return printPages(pages, printer, documentName, bySheet);
}

// A laid-out front and its back: each back sheet carries the same records as its front sheet,
// each in the cell behind its front's. Counted as printTwoSided counts, in records and sheets.
PrintOutcome printTwoSidedSheets(MergeJob& front, const BackPrint& back, QPrinter& printer,
                                 const QString& documentName,
                                 const std::function<bool(int, int)>& progress,
                                 const Calibration& frontCalibration,
                                 const Calibration& backCalibration,
                                 const std::function<bool(const QString&)>& turnStack) {
    // Dereferenced unchecked: the caller comes here only when the front has a plan.
    const sheet_layout::Plan& plan = *front.sheetPlan();
    const two_sided::BackSheet behind(plan.layout, plan.cellMm, back.flip);
    // The front is side 0 and the back side 1, the numbers the order pairs below use.
    SheetSequence sheets{&plan,
                         {frontSide(plan, front, frontCalibration),
                          {back.back, [behind](int cell) { return behind.originBehind(cell); },
                           behind.cellRects(), backCalibration}},
                         {},
                         {}};
    const QList<QList<int>> bySheet = planSheets(plan);
    const int count = int(bySheet.size());
    const auto oneSide = [&](int side) {
        QList<std::pair<int, int>> order;
        for (int k = 0; k < count; ++k)
            order << std::pair{k, side};
        return order;
    };
    // The progress counts the front's pages, as far as the sheet just finished.
    const auto progressAt = [&](int step, int perSheet) {
        // Steps count from 0, so with perSheet 2 step 0 (a front) passes silently and step 1
        // reports sheet 0. If that sheet's last entry is 7, the progress gets 8.
        return !progress || step % perSheet != perSheet - 1 ||
               progress(bySheet[step / perSheet].last() + 1, front.count());
    };
    const auto run = [&](QList<std::pair<int, int>> order, const QByteArray& sides,
                         const std::function<bool(int)>& after) {
        // Every job reuses the one `sheets`, so both the order and the sides option are set anew
        // each time and nothing carries over from the job before.
        sheets.order = std::move(order);
        sheets.cupsSides = sides;
        return printSheetSequence(sheets, printer, documentName, after);
    };
    const auto bySides = [&](int step) { return progressAt(step, 1); };
    // The backs are all this run prints, so their counts also become the main ones.
    if (back.sides == Sides::BackOnly) {
        PrintOutcome out = run(oneSide(1), {}, bySides);
        out.printed = out.backs;
        out.sheets = out.backSheets;
        return out;
    }
    const bool toFile = printer.outputFormat() != QPrinter::NativeFormat;
    if (back.turn == two_sided::Turn::Printer) {
        QList<std::pair<int, int>> order;
        for (int k = 0; k < count; ++k)
            order << std::pair{k, 0} << std::pair{k, 1};
        return run(order, two_sided::cupsSides(back.flip),
                   [&](int step) { return progressAt(step, 2); });
    }
    // No progress here: the steps run to twice the number of sheets, and progressAt with one step
    // per sheet would index past the end of bySheet at the first back.
    if (toFile)
        return run(oneSide(0) + oneSide(1), {}, {});
    // The user turns the stack: the front sheets as one job, then the back sheets as another.
    PrintOutcome out = run(oneSide(0), {}, bySides);
    // The user is asked to turn the stack only once all the fronts are out.
    if (!out.ok || out.cancelled)
        return out;
    if (!turnStack(two_sided::turnStackMessage(back.flip, out.sheets))) {
        out.cancelled = true;
        return out;
    }
    const PrintOutcome second = run(oneSide(1), {}, bySides);
    out.backs = second.backs;
    out.backSheets = second.backSheets;
    out.endWith(second);
    return out;
}

} // namespace

PrintOutcome printTwoSided(MergeJob& front, const BackPrint& back, QPrinter& printer,
                           const QString& documentName,
                           const std::function<bool(int, int)>& progress,
                           const Calibration& frontCalibration, const Calibration& backCalibration,
                           const std::function<bool(const QString&)>& turnStack) {
    // Read before `sides` is looked at, so back.back must be set even for FrontOnly.
    MergeJob& backs = *back.back;
    // The back of each page is the same row's, copies included.
    backs.setCopies(front.copies(), front.collated());
    const int sheets = front.count();
    // Compared only after setCopies, so that both jobs are counted with the same copies. FrontOnly
    // may differ, since no back is drawn.
    if (backs.count() != sheets && back.sides != Sides::FrontOnly) {
        PrintOutcome out;
        out.error = QStringLiteral("背面的页数（%1）与正面（%2）不同，未打印。")
                        .arg(backs.count())
                        .arg(sheets);
        return out;
    }
    if (front.sheetPlan()) {
        if (back.sides == Sides::FrontOnly)
            return printMergeJob(front, printer, documentName, progress, frontCalibration);
        return printTwoSidedSheets(front, back, printer, documentName, progress, frontCalibration,
                                   backCalibration, turnStack);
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
    // A single job of 2 * sheets pages covers both cases; only the order of the pages differs.
    if (back.turn == two_sided::Turn::Printer || toFile) {
        const bool interleaved = back.turn == two_sided::Turn::Printer;
        // Interleaved: sheet k is pages 2k and 2k+1. Manual in a file: the fronts, then the backs.
        const auto isBack = [=](int i) { return interleaved ? i % 2 == 1 : i >= sheets; };
        // With 3 sheets, page 4 is the front of sheet 2 when interleaved, and the back of sheet 1
        // when the fronts come first.
        const auto sheetOf = [=](int i) { return interleaved ? i / 2 : i % sheets; };
        PageSequence pages{2 * sheets,
                           [&, isBack, sheetOf](int i) {
                               return isBack(i) ? backs.page(sheetOf(i)) : front.page(sheetOf(i));
                           },
                           [&, isBack](int i) {
                               // The calibration changes from page to page within the job, so it
                               // travels with the sequence instead of being passed once.
                               return isBack(i) ? backCalibration : frontCalibration;
                           },
                           interleaved ? two_sided::cupsSides(back.flip) : QByteArray()};
        PrintOutcome out = printSheets(pages, interleaved ? 2 : 1, printer, documentName,
                                       interleaved ? progress : std::function<bool(int, int)>());
        const int pagesOut = out.printed;
        // If 5 pages of 3 sheets came out, both orders give 3 fronts and 2 backs: (5 + 1) / 2 and
        // 5 / 2, or min(5, 3) and 5 - 3.
        out.printed = interleaved ? (pagesOut + 1) / 2 : std::min(pagesOut, sheets);
        out.backs = interleaved ? pagesOut / 2 : std::max(0, pagesOut - sheets);
        // Turned from a page of the joint job into its sheet, front or back alike; a negative
        // value means no page failed and is kept.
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
    // Runs over out.printed, not `sheets`, so no more backs are printed than there are fronts in
    // the stack.
    const PrintOutcome second = printPages({out.printed, backPage, {}, {}}, printer,
                                           documentName, progress, backCalibration);
    out.backs = second.printed;
    out.endWith(second);
    return out;
}
