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
    out.ok = true;
    return out;
}

PrintOutcome printSheets(MergeJob& job, QPrinter& printer, const QString& documentName,
                         const std::function<bool(int, int)>& progress,
                         const Calibration& calibration) {
    PrintOutcome out;
    const sheet_layout::Plan& plan = *job.sheetPlan();
    const int total = job.count();
    const Page sheet = sheet_layout::sheetPage(plan.layout);
    const sheet_layout::CellGrid grid = sheet_layout::gridOf(plan.layout);
    const QList<QRectF> frames = sheet_layout::cellRects(plan.layout, plan.cellMm);
    const QSizeF sheetMm(sheet.widthMm, sheet.heightMm);
    const auto marks = [&](QPainter& painter) {
        if (plan.outlines)
            renderer::drawCellOutlines(painter, frames);
        if (plan.cropMarks)
            renderer::drawCropMarks(painter, frames, sheetMm);
    };
    printer.setCopyCount(1);
    PrintJob print;
    print.setCalibration(calibration);
    if (!print.begin(printer, sheet, documentName)) {
        out.error = print.error();
        return out;
    }
    QList<Page> pages;
    QList<renderer::CellDraw> cells;
    for (const QList<int>& onSheet : sheet_layout::pagesBySheet(plan.cells, grid.cells())) {
        pages.clear();
        cells.clear();
        pages.reserve(onSheet.size());
        for (int i : onSheet)
            pages << job.page(i);
        for (qsizetype k = 0; k < onSheet.size(); ++k)
            cells << renderer::CellDraw{
                sheet_layout::cellOrigin(grid, plan.cells[onSheet[k]] % grid.cells()), &pages[k]};
        const int before = print.pagesPrinted();
        if (!print.printCells(sheet, cells, marks)) {
            out.error = print.error();
            out.failedPage = onSheet.first();
            print.end();
            return out;
        }
        // Sheets outside the print dialog's page range are passed over, not printed.
        if (print.pagesPrinted() > before) {
            out.printed += int(onSheet.size());
            ++out.sheets;
            for (const Page& page : pages)
                for (const QString& label : page.undrawablePictures())
                    if (!out.undrawable.contains(label))
                        out.undrawable << label;
        }
        const int done = onSheet.last() + 1;
        if (progress && !progress(done, total)) {
            out.cancelled = done < total;
            break;
        }
    }
    return finish(print, out);
}

} // namespace

PrintOutcome printMergeJob(MergeJob& job, QPrinter& printer, const QString& documentName,
                           const std::function<bool(int, int)>& progress,
                           const Calibration& calibration) {
    if (job.sheetPlan())
        return printSheets(job, printer, documentName, progress, calibration);
    return printPages({job.count(), [&job](int i) { return job.page(i); }, {}, {}}, printer,
                      documentName, progress, calibration);
}

PrintOutcome printPages(const PageSequence& pages, QPrinter& printer, const QString& documentName,
                        const std::function<bool(int, int)>& progress,
                        const Calibration& calibration) {
    PrintOutcome out;
    const int total = pages.count;
    if (total == 0) {
        out.error = print_messages::noRowsInRange();
        return out;
    }
    printer.setCopyCount(1);
    PrintJob print;
    print.setCalibration(pages.calibration ? pages.calibration(0) : calibration);
    print.setSides(pages.sides);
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
            print.end();
            return out;
        }
        // Pages outside the print dialog's page range are passed over, not printed.
        const bool drawn = print.pagesPrinted() > out.printed;
        out.printed = print.pagesPrinted();
        // Known for certain only now that the page's pictures were decoded.
        for (const QString& label : drawn ? page.undrawablePictures() : QStringList())
            if (!out.undrawable.contains(label))
                out.undrawable << label;
        if (progress && !progress(i + 1, total)) {
            out.cancelled = i + 1 < total;
            break;
        }
    }
    return finish(print, out);
}
