#pragma once

#include <QStringList>

// The verbs that run without a window. Errors go to stderr in the program's own words.
namespace command_line {

// The verb in the arguments (list, export, print, calibrate, calibration, history,
// export-template, import-template, add-sample), or empty for the desktop program.
QString verbOf(const QStringList& args);
// --home DIR, or empty.
QString homeOption(const QStringList& args);
// Exit code: 0 done, 1 failed, 2 bad arguments (the usage is printed).
int run(const QStringList& args, const QString& executableDir);
// The "usage:" part of --help, printed with bad arguments.
QString usage();
// What --help prints (resources/usage.txt, which the man page is made from too).
QString helpText();
// The files that start the window and are offered for import (printdesk FILE.pdt ...): every
// argument but --home DIR when none is a verb or an option and each is a file or ends in .pdt;
// empty otherwise. Absolute paths.
QStringList filesToOpen(const QStringList& args);

} // namespace command_line
