#pragma once

#include "store/PrintHistory.h"

class MergeJob;
class QPrinter;
struct PrintOutcome;

// The history's record of a print that was started: what was printed from where, to which
// printer or file, and how it ended. `source` is 单个打印, 批量打印, 重新打印 or 命令行.
PrintRecord describePrint(const QString& source, const MergeJob& job, const QPrinter& printer,
                          const PrintOutcome& outcome);
