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
    fuzz_support::readSheets(reader, size);
    return 0;
}
