/*
 * Prints a merge job through a PrintJob and reports the result as a PrintOutcome. printMergeJob
 * picks the path: a job with a sheet plan becomes a one-sided SheetSequence for
 * printSheetSequence, and one without becomes a PageSequence for printPages. Both loops set copy
 * count, calibration and sides before begin, then draw one page or sheet per step. A failed step
 * ends the job at once and keeps that step's error, while a finished or cancelled run goes through
 * finish, where end can still fail it.
 */
#include "print/MergePrinting.h"

#include "document/MergeJob.h"
#include "print/PrintJob.h"

#include <QPrinter>

namespace {

// Ends the job: a failure there (the PDF written, the queue) fails the whole print.
PrintOutcome& finish(PrintJob& print, PrintOutcome& out) {
    if (!print.end()) {
        out.error = print.error();
        return out;
    }
    // A job stopped by the callback gets here too, so ok and cancelled can both be true.
    out.ok = true;
    return out;
}

} // namespace

void PrintOutcome::addUndrawable(const QStringList& labels) {
    for (const QString& label : labels)
        if (!undrawable.contains(label))
            undrawable << label;
}

// The counts printed, sheets, backs and backSheets stay those of the first job, and failedPage
// becomes an index into the second.
void PrintOutcome::endWith(const PrintOutcome& second) {
    ok = second.ok;
    cancelled = second.cancelled;
    error = second.error;
    failedPage = second.failedPage;
    addUndrawable(second.undrawable);
}

PrintOutcome printMergeJob(MergeJob& job, QPrinter& printer, const QString& documentName,
                           const std::function<bool(int, int)>& progress,
                           const Calibration& calibration) {
    if (const auto& plan = job.sheetPlan()) {
        // The sequence keeps a pointer to the plan, not a copy, so plan has to stay in scope until
        // the print returns.
        SheetSequence sheets{&*plan, {frontSide(*plan, job, calibration)}, {}, {}};
        const QList<QList<int>> bySheet = planSheets(*plan);
        for (int k = 0; k < bySheet.size(); ++k)
            sheets.order << std::pair{k, 0};
        std::function<bool(int)> after;
        // The order built above has one entry per sheet, so step is also the sheet's index. If the
        // sheets hold pages 0 to 3 and 4 to 5, progress gets 4, then 6.
        if (progress)
            after = [&](int step) { return progress(bySheet[step].last() + 1, job.count()); };
        return printSheetSequence(sheets, printer, documentName, after);
    }
    return printPages({job.count(), [&job](int i) { return job.page(i); }, {}, {}}, printer,
                      documentName, progress, calibration);
}

PrintOutcome printPages(const PageSequence& pages, QPrinter& printer, const QString& documentName,
                        const std::function<bool(int, int)>& progress,
                        const Calibration& calibration) {
    PrintOutcome out;
    const int total = pages.count;
    // Leaves before the printer is touched, as the first page fetched below would not exist.
    if (total == 0) {
        out.error = print_messages::noRowsInRange();
        return out;
    }
    printer.setCopyCount(1);
    PrintJob print;
    print.setCalibration(pages.calibration ? pages.calibration(0) : calibration);
    print.setSides(pages.sides);
    // begin needs a page before the loop starts; the loop reuses this one for i = 0 rather than
    // ask for it twice.
    const Page first = pages.page(0);
    if (!print.begin(printer, first, documentName)) {
        out.error = print.error();
        return out;
    }
    for (int i = 0; i < total; ++i) {
        const Page page = i == 0 ? first : pages.page(i);
        if (pages.calibration)
            print.setCalibration(pages.calibration(i));
        if (!print.printPage(page)) {
            out.error = print.error();
            out.failedPage = i;
            // The error was read before this call, and the result of end is ignored, so the page's
            // own failure is what gets reported.
            print.end();
            return out;
        }
        // Pages outside the print dialog's page range are passed over, not printed.
        const bool drawn = print.pagesPrinted() > out.printed;
        // Must come after the comparison above, which needs the count from before this page. With
        // pages 2 to 3 of 4 chosen, the count runs 0, 1, 2, 2, so drawn is true for i = 1 and 2.
        out.printed = print.pagesPrinted();
        // Known for certain only now that the page's pictures were decoded.
        if (drawn)
            out.addUndrawable(page.undrawablePictures());
        if (progress && !progress(i + 1, total)) {
            // Stopping after the last page is not a cancellation: with total 5 and i = 4, 5 < 5 is
            // false.
            out.cancelled = i + 1 < total;
            break;
        }
    }
    return finish(print, out);
}

// The lambda outlives this call, so it holds the grid by value; the job is held by pointer and
// must outlive the returned side.
SheetSide frontSide(const sheet_layout::Plan& plan, MergeJob& job, const Calibration& calibration) {
    const sheet_layout::CellGrid grid = sheet_layout::gridOf(plan.layout);
    return {&job, [grid](int cell) { return sheet_layout::cellOrigin(grid, cell); },
            sheet_layout::cellRects(plan.layout, plan.cellMm), calibration};
}

QList<QList<int>> planSheets(const sheet_layout::Plan& plan) {
    return sheet_layout::pagesBySheet(plan.cells, plan.perSheet());
}

PrintOutcome printSheetSequence(const SheetSequence& sheets, QPrinter& printer,
                                const QString& documentName,
                                const std::function<bool(int)>& after) {
    PrintOutcome out;
    const sheet_layout::Plan& plan = *sheets.plan;
    const Page sheet = sheet_layout::sheetPage(plan.layout);
    const int perSheet = plan.perSheet();
    const QList<QList<int>> bySheet = planSheets(plan);
    const QSizeF sheetMm(sheet.widthMm, sheet.heightMm);
    printer.setCopyCount(1);
    PrintJob print;
    // An empty order has no first entry to take a side from.
    if (!sheets.order.isEmpty())
        print.setCalibration(sheets.sides[sheets.order.first().second].calibration);
    print.setSides(sheets.cupsSides);
    if (!print.begin(printer, sheet, documentName)) {
        out.error = print.error();
        return out;
    }
    QList<Page> pages;
    QList<renderer::CellDraw> cells;
    for (int step = 0; step < sheets.order.size(); ++step) {
        const auto [k, sideIndex] = sheets.order[step];
        const SheetSide& side = sheets.sides[sideIndex];
        const QList<int>& onSheet = bySheet[k];
        pages.clear();
        cells.clear();
        pages.reserve(onSheet.size());
        for (int i : onSheet)
            pages << side.job->page(i);
        // Runs only once pages is full, because the cells point into it and a later append could
        // move its elements. plan.cells numbers cells across all sheets: with 4 to a sheet, cell 9
        // is cell 1 of its sheet.
        for (qsizetype j = 0; j < onSheet.size(); ++j)
            cells << renderer::CellDraw{side.origin(plan.cells[onSheet[j]] % perSheet), &pages[j]};
        const auto marks = [&](QPainter& painter) {
            if (plan.outlines)
                renderer::drawCellOutlines(painter, side.frames);
            if (plan.cropMarks)
                renderer::drawCropMarks(painter, side.frames, sheetMm);
        };
        // Set again at each step, since consecutive entries may belong to different sides.
        print.setCalibration(side.calibration);
        // PrintJob counts sheets here while out.printed counts records, so the two cannot be
        // compared as in printPages.
        const int before = print.pagesPrinted();
        if (!print.printCells(sheet, cells, marks)) {
            out.error = print.error();
            out.failedPage = onSheet.first();
            print.end();
            return out;
        }
        // Sheets outside the print dialog's page range are passed over, not printed.
        if (print.pagesPrinted() > before) {
            if (sideIndex == 0) {
                out.printed += int(onSheet.size());
                ++out.sheets;
            } else {
                out.backs += int(onSheet.size());
                ++out.backSheets;
            }
            for (const Page& page : pages)
                out.addUndrawable(page.undrawablePictures());
        }
        if (after && !after(step)) {
            out.cancelled = step + 1 < sheets.order.size();
            break;
        }
    }
    return finish(print, out);
}
