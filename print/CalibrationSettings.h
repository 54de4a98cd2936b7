#pragma once

#include "render/Calibration.h"

#include <QString>
#include <optional>

class QPrinter;

// Each printer's calibration on this computer, in ini/sys.ini: one section a printer,
// [打印机校准:NAME], with offsetX and offsetY in mm and scaleX and scaleY in %. Not in the
// template database, which moves between computers while the printers stay. The backs of
// two-sided prints take another path through the printer and have their own calibration, in
// [打印机背面校准:NAME] with the same keys (`back`).
namespace calibration_settings {

QString sectionFor(const QString& printer, bool back = false);

// The printer's saved calibration; the identity when none is saved (an empty value counts as
// not saved). A value that does not read as a number, or lies outside its range, is refused
// with a message: printing on regardless would put every sheet off.
std::optional<Calibration> read(const QString& iniPath, const QString& printer, QString* error,
                                bool back = false);
// Refuses values outside their ranges or steps with the message of calibration::check.
bool write(const QString& iniPath, const QString& printer, const Calibration& c, QString* error,
           bool back = false);

// What a print job on `printer` applies: the saved calibration of the printer it is pointed
// at, none when it writes a PDF file.
std::optional<Calibration> forTarget(const QString& iniPath, const QPrinter& printer,
                                     QString* error, bool back = false);

} // namespace calibration_settings
