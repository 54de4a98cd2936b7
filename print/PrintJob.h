#pragma once

#include "print/StoredStreams.h"
#include "render/Calibration.h"
#include "render/Page.h"
#include "render/SheetRender.h"

#include <QByteArray>
#include <QList>
#include <QPageRanges>
#include <QPainter>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

class CodeStandIns;
class JpegPassThrough;
class QPrinter;
class QTemporaryFile;

// Sets glibc's thresholds so the PDF engine's two 16 MiB buffers a page come from a heap that
// is neither grown nor trimmed for every page; call once at program start.
void tuneAllocatorForPrinting();

// One print job of any number of pages on a printer or a PDF file. The printer must outlive
// the job. Every failure returns false and leaves a message for the user in error().
//
// Either way the pages are written as a PDF by Qt and then rewritten: text maps fixed, JPEG
// pictures put back as their own bytes. For a printer that PDF is a temporary file, sent to
// CUPS at end() with the options the user chose for the printer (copies, duplex, tray, media,
// the print dialog's CUPS options). Pages outside the printer's page range are skipped.
class PrintJob {
public:
    using CupsOptions = QList<std::pair<QByteArray, QByteArray>>;

    PrintJob();
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // Paper of the page's size, zero margins, full page; landscape unless the page is portrait
    // ("纵向"), so the printed sheet is always widthMm wide and heightMm high. PDF output gets a
    // fine resolution; a real printer keeps its own.
    static void configurePrinter(QPrinter& printer, const Page& page);

    // Points `printer` at the installed printer `name`. Qt itself would quietly print on the
    // default printer, or into a PDF file, when the name is unknown or CUPS is not running.
    static bool selectPrinter(QPrinter& printer, const QString& name, QString* error = nullptr);

    // The CUPS job options for `printer` as the user set it up: media and orientation of its
    // page layout, copies and collation, duplex, tray, page order, then the print dialog's own
    // CUPS options, which win. Empty for PDF-file output.
    static CupsOptions cupsOptions(const QPrinter& printer);

    // Starts the job on `printer` (already pointed at a printer or a PDF file), laid out for
    // `first`; nothing is drawn yet.
    bool begin(QPrinter& printer, const Page& first, const QString& documentName);
    // Draws `page` on a new sheet, or skips it when it lies outside the printer's page range
    // (page numbers count every page offered to the job). Pages of another size are
    // supported on PDF output only.
    bool printPage(const Page& page);
    // Draws with `draw`, in canvas pixels, on a new sheet of `page`'s size and orientation
    // (the calibration sheet, which is lines rather than a template's items). Page ranges
    // count it as printPage does.
    bool printDrawing(const Page& page, const std::function<void(QPainter&)>& draw);
    // Several pages on one sheet of `sheet`'s size, each in its cell, then `marks` (outlines,
    // crop marks) over them. One sheet for page ranges and the calibration.
    bool printCells(const Page& sheet, const QList<renderer::CellDraw>& cells,
                    const std::function<void(QPainter&)>& marks = {});

    // Moves and scales every following page for a printer's own misplacement. Set it only when
    // the job's target is a printer: PDF files, pictures and the preview show the template as
    // it is.
    void setCalibration(const Calibration& calibration) { m_calibration = calibration; }
    // The CUPS sides option of a printer's job, over what the printer was set up with: a
    // two-sided print asks for it whatever the queue's default. Empty keeps the printer's.
    // Set it before begin().
    void setSides(const QByteArray& sides) { m_sides = sides; }
    // Finishes the job: rewrites the PDF and, for a printer, sends it to CUPS.
    bool end();

    // Called while a printer's job is sent at end(), with the bytes sent and the total;
    // returning false cancels the job at CUPS and end() fails.
    void setSendProgress(std::function<bool(qint64 sent, qint64 total)> progress) {
        m_sendProgress = std::move(progress);
    }

    bool isActive() const { return m_printer != nullptr; }
    bool printsToPrinter() const { return m_spool != nullptr; }
    int pagesPrinted() const { return m_pages; }
    QString error() const { return m_error; }

private:
    bool fail(const QString& message);
    void drawPage(const std::function<void(QPainter&)>& draw);
    bool sendToPrinter(const QString& pdf);
    bool replaceTarget(const QString& written);
    void release();

    QPrinter* m_printer = nullptr; // the user's printer or PDF file
    // For a printer: Qt writes the job's PDF here, on a temporary file.
    std::unique_ptr<QPrinter> m_spool;
    // For a PDF file: the pages go to this file beside it, renamed over it once whole, and
    // m_spoolFile is that file.
    std::unique_ptr<QTemporaryFile> m_spoolFile;
    QString m_target; // the PDF file the user named; empty for a printer
    QPrinter* m_device = nullptr; // what the pages are drawn on: m_spool or m_printer
    std::unique_ptr<JpegPassThrough> m_jpegs;
    std::unique_ptr<CodeStandIns> m_codes;
    Page withStandIns(const Page& page);
    bool putBackCodes(const QString& path, QString* error);
    StoredStreams::Edit codesPutBack() const;
    // Deflates the stored page streams of m_device's file while the pages are drawn.
    std::unique_ptr<StoredStreams::Follower> m_follower;
    QPageRanges m_ranges; // empty: every page
    CupsOptions m_cupsOptions;
    QByteArray m_sides;
    QString m_documentName;
    QString m_printerName;
    std::function<bool(qint64, qint64)> m_sendProgress;
    QPainter m_painter;
    int m_offered = 0;
    int m_pages = 0;
    double m_widthMm = 0;
    double m_heightMm = 0;
    bool m_portrait = false;
    Calibration m_calibration;
    QString m_error;
};
