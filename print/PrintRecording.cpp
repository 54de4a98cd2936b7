#include "print/PrintRecording.h"

#include "data/DatabaseSource.h"
#include "document/BatchRows.h"
#include "document/MergeJob.h"
#include "print/MergePrinting.h"

#include <QFileInfo>
#include <QPrinter>

PrintRecord describePrint(const QString& source, const MergeJob& job, const QPrinter& printer,
                          const PrintOutcome& out) {
    PrintRecord r;
    r.time = QDateTime::currentDateTime();
    r.source = source;
    r.templateId = job.templateRow().id;
    r.templateName = job.templateRow().name;
    if (const DataTable* table = job.table()) {
        // Whole, so that a reprint finds the file from wherever it was started; a database
        // address (never with its password) as it is.
        r.dataFile = table->sourcePath.isEmpty() ? QString()
                     : DatabaseSource::looksLikeAddress(table->sourcePath)
                         ? table->sourcePath
                         : QFileInfo(table->sourcePath).absoluteFilePath();
        r.sheet = table->sheet;
        r.headerRow = table->headerRow;
        QList<int> rows;
        for (int row : job.rows())
            rows << row + 1;
        r.rows = formatRowList(rows);
    }
    r.background = job.printsBackground();
    // What the user was told of the pages built, whole or not.
    if (const QList<TextOverflow> over = job.overflows(); !over.isEmpty())
        r.overflows = print_messages::overflowed(over);
    r.copies = job.copies();
    r.collate = job.collated();
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    r.output = toFile ? QStringLiteral("PDF文件") : QStringLiteral("打印机");
    r.target = toFile ? printer.outputFileName() : printer.printerName();
    r.pages = out.printed;
    if (const auto& plan = job.sheetPlan()) {
        r.pages = out.sheets;
        r.cellsPerSheet = plan->perSheet();
        QList<int> cells;
        for (int c : plan->cells)
            cells << c + 1;
        r.cells = formatRowList(cells);
    }
    const auto rowOf = [&](int page) { return job.dataRow(page) + 1; }; // 0 without data
    if (out.ok && !out.cancelled) {
        r.outcome = PrintRecord::Outcome::Done;
    } else if (out.ok) {
        r.outcome = PrintRecord::Outcome::Cancelled;
        r.stopRow = out.printed > 0 ? rowOf(out.printed - 1) : 0;
    } else {
        r.outcome = PrintRecord::Outcome::Failed;
        r.message = out.error;
        // A job that could not start failed at its first row; one that failed as it ended
        // failed at no row of its own.
        if (out.failedPage >= 0)
            r.stopRow = rowOf(out.failedPage);
        else if (out.printed == 0)
            r.stopRow = rowOf(0);
    }
    return r;
}
