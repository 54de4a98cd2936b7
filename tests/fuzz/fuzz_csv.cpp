// CSV: encoding detection (byte order marks, NUL patterns, UTF-8, GB18030), separator
// detection and parsing.
#include "FuzzSupport.h"

#include "data/CsvReader.h"
#include "data/SheetGrid.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SheetGrid grid;
    QString error;
    if (csv::readBytes(fuzz_support::bytes(data, size), grid, &error))
        fuzz_support::takeAndCheck(grid, size % 2 == 0);
    return 0;
}
