#pragma once

#include "data/SheetGrid.h"
#include "data/SheetSource.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <cstddef>
#include <cstdint>

// What every fuzz target shares: the Qt application object the readers expect, the input
// as bytes, and inputs split into parts at NUL bytes (one part each for the parts of a
// package, so the fuzzer reaches the XML instead of stopping at zip checksums).
namespace fuzz_support {

// Never destroyed: libFuzzer ends the process from within exit(), after Qt's own globals
// are gone.
inline void startApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QList<QByteArray> parts(const QByteArray& input, int count) {
    QList<QByteArray> out = input.split('\0');
    out.resize(count);
    return out;
}

// A zip with the given entries, stored, built in memory.
QByteArray zip(const QList<std::pair<QString, QByteArray>>& entries);

// Takes the grid's rows (rows without cells padded or not, as `padEmptyRows`) and aborts
// when they break what the grid promises: rows of one width, no trailing empty row or
// column, and (for small grids) the same rows once copied out as lists and back.
void takeAndCheck(SheetGrid& grid, bool padEmptyRows);
// Reads the first four sheets of `source` and checks each grid; `size` picks the padding.
void readSheets(SheetSource& source, size_t size);

} // namespace fuzz_support
