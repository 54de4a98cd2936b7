// .ods: the input is a whole package when it starts as a zip does, otherwise content.xml.
#include "FuzzSupport.h"

#include "data/OdsReader.h"
#include "data/SheetGrid.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz_support::bytes(data, size);
    auto zip = std::make_unique<ZipPackage>(
        input.startsWith("PK")
            ? input
            : fuzz_support::zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                 {"content.xml", input}}));
    if (!zip->open() || !OdsReader::isSpreadsheet(*zip))
        return 0;
    OdsReader reader(std::move(zip));
    QString error;
    const auto names = reader.sheetNames(&error);
    for (qsizetype i = 0; names && i < names->size() && i < 4; ++i) {
        SheetGrid grid;
        if (reader.readSheet(i, grid, &error))
            fuzz_support::takeAndCheck(grid, (size + i) % 2 == 0);
    }
    return 0;
}
