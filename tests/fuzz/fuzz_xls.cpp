// .xls: the input is a compound file when it starts with the compound file signature,
// otherwise the workbook stream itself (BIFF8 or BIFF5 records, maybe locked).
#include "FuzzSupport.h"

#include "data/BiffReader.h"
#include "data/SheetGrid.h"
#include "data/XlsReader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz_support::bytes(data, size);
    QString error;
    if (input.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        XlsReader reader(input);
        fuzz_support::readSheets(reader, size);
        return 0;
    }
    SheetGrid grid;
    BiffReader reader(input);
    if (!reader.readGlobals(&grid, &error))
        return 0;
    for (qsizetype i = 0; i < reader.sheetNames().size() && i < 4; ++i) {
        SheetGrid sheet;
        if (reader.readSheet(i, sheet, &error))
            fuzz_support::takeAndCheck(sheet, (size + i) % 2 == 0);
    }
    return 0;
}
