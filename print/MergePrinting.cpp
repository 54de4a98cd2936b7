#include "print/MergePrinting.h"

#include "document/MergeJob.h"
#include "print/PrintJob.h"

#include <QPrinter>

PrintOutcome printMergeJob(MergeJob& job, QPrinter& printer, const QString& documentName,
                           const std::function<bool(int, int)>& progress,
                           const Calibration& calibration) {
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
    if (!print.end()) {
        out.error = print.error();
        return out;
    }
    out.ok = true;
    return out;
}
