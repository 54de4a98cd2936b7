#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <optional>

class QPrinter;

// The part of the paper a printer can reach, in millimetres from the paper's top-left corner
// (the template's paper as it lies: width across, height down).
namespace printable_area {

// From a PPD's text: the *ImageableArea of the page size whose *PaperDimension is the paper's
// (either way round), else the *HWMargins that custom sizes get. None when it names neither.
std::optional<QRectF> fromPpd(const QByteArray& ppd, double widthMm, double heightMm);

// The queue's own: its driver's margins as the print system reports them (PPD or IPP
// attributes) for the page the printer is set to. None for a file, which has no margins.
std::optional<QRectF> forPrinter(const QPrinter& printer, double widthMm, double heightMm);

} // namespace printable_area
