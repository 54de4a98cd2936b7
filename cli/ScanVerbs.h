#pragma once

#include <QStringList>

// The verbs of the scanned form: its reference picture set (and 校正), its writing places.
namespace command_line {

// `background ID FILE [--straighten]`
int runBackground(const QStringList& args, const QString& executableDir);
// `find-fields ID [--add]`
int runFindFields(const QStringList& args, const QString& executableDir);

} // namespace command_line
