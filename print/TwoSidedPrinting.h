#pragma once

#include "document/TwoSided.h"
#include "print/MergePrinting.h"

#include <QString>
#include <functional>

class MergeJob;
class QPrinter;

// A template's back in one print: its pages (one behind each page of the front, built from the
// same rows and copies), the sides that go on paper and how the sheet is turned.
struct BackPrint {
    MergeJob* back = nullptr;
    two_sided::Sides sides = two_sided::Sides::Both;
    two_sided::Flip flip = two_sided::Flip::LongEdge;
    two_sided::Turn turn = two_sided::Turn::Printer;
};

// Prints `front` with its back. Through the printer's duplex (and in a PDF file) each front is
// followed by its back, and a printer's job asks CUPS for two sides. A manual turn on a printer
// is two jobs: every front, then `turnStack` with how to put the stack back (false leaves the
// backs unprinted, as a cancel), then the backs in the same order; in a PDF file it is the
// fronts then the backs. Backs are drawn under `backCalibration`. `printed` counts sheets (the
// front's pages), `backs` the backs; a cancel from `progress`, which counts the front's pages,
// takes effect only once a sheet has both its sides.
// A front laid out on sheets keeps its plan on the back: each back sheet holds the same
// records as the front sheet it follows, each drawn in the cell behind its front
// (two_sided::BackSheet), with the back calibration once a back sheet; `printed` and `sheets`
// then count the fronts' records and sheets, `backs` and `backSheets` the backs'.
PrintOutcome printTwoSided(MergeJob& front, const BackPrint& back, QPrinter& printer,
                           const QString& documentName,
                           const std::function<bool(int done, int total)>& progress,
                           const Calibration& frontCalibration, const Calibration& backCalibration,
                           const std::function<bool(const QString& message)>& turnStack);
