#pragma once

#include "document/SheetLayout.h"
#include "render/Calibration.h"
#include "render/Page.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class MergeJob;
class QPrinter;

// How a print of a merge job ended.
struct PrintOutcome {
    bool ok = false;
    int printed = 0;        // pages put on paper (within the print dialog's page range)
    int sheets = 0;         // laid out several to a sheet: the sheets those pages went on
    bool cancelled = false; // stopped by the progress callback before the last page
    int failedPage = -1;    // the page that failed, or -1
    QString error;          // why it failed, for the user
    QStringList undrawable; // stored or linked pictures the printed pages went out without
    int backs = 0;          // of a two-sided print: the backs put on paper
    int backSheets = 0;     // laid out, the back sheets those backs went on

    // Adds pictures the pages went out without, each once.
    void addUndrawable(const QStringList& labels);
    // A print in two jobs (the user turns the stack between them): how the second ended is how
    // the whole ended; its pictures are added to the first's.
    void endWith(const PrintOutcome& second);
};

// Prints every page of `job` on `printer` (a printer or a PDF file, already chosen) as one
// job. The job's own copies are all the copies: the printer's copy count is set to 1, so a
// number chosen in an earlier dialog never multiplies them. `progress(done, total)` runs after
// each page; returning false ends the job cleanly after the page in hand. `calibration` moves
// and scales every page: give it only for a printer (calibration_settings::forTarget), never
// for a PDF file.
// A job with a sheet plan puts its pages in their cells, a sheet at a time: the calibration
// then moves each sheet once, page ranges count sheets, and `printed` is the pages of the
// sheets printed.
PrintOutcome printMergeJob(MergeJob& job, QPrinter& printer, const QString& documentName,
                           const std::function<bool(int done, int total)>& progress = {},
                           const Calibration& calibration = {});

// The pages of one job in the order they go out, each drawn under its own calibration (a
// printer's backs take another path through it than its fronts).
struct PageSequence {
    int count = 0;
    std::function<Page(int)> page;
    std::function<Calibration(int)> calibration; // none: the job's one calibration
    // The CUPS sides option the job asks for (two-sided-long-edge); empty: as the printer is
    // set up.
    QByteArray sides;
};

// printMergeJob over any sequence of pages; `progress` counts the sequence's pages.
PrintOutcome printPages(const PageSequence& pages, QPrinter& printer, const QString& documentName,
                        const std::function<bool(int done, int total)>& progress = {},
                        const Calibration& calibration = {});

// One side of the sheets of a laid-out print: whose pages it draws, where the page of each
// front cell goes on it, its cell outlines and its calibration.
struct SheetSide {
    MergeJob* job = nullptr;
    std::function<QPointF(int cell)> origin; // front cell (within the sheet) to a corner, mm
    QList<QRectF> frames;                    // its cells, for outlines and crop marks
    Calibration calibration;
};

// The sheet sides of a laid-out print in the order they go out, as one job: `order` holds
// (sheet, side), the sheet counted over those of the plan that hold a record, the side an
// index into `sides` (0: the front). Both sides' jobs have the same pages.
struct SheetSequence {
    const sheet_layout::Plan* plan = nullptr;
    QList<SheetSide> sides;
    QList<std::pair<int, int>> order;
    QByteArray cupsSides; // as PageSequence's
};

// The front of the plan's sheets: `job`'s pages in their own cells.
SheetSide frontSide(const sheet_layout::Plan& plan, MergeJob& job, const Calibration& calibration);

// The plan's pages sheet by sheet, as printSheetSequence counts its sheets.
QList<QList<int>> planSheets(const sheet_layout::Plan& plan);

// Prints the sequence. `after(step)` runs after each entry of `order`; its false ends the job
// there. `printed` and `sheets` count the front's records and sheets, `backs` and
// `backSheets` those of the other side; a failed page is the failed sheet's first record.
PrintOutcome printSheetSequence(const SheetSequence& sheets, QPrinter& printer,
                                const QString& documentName,
                                const std::function<bool(int step)>& after = {});
