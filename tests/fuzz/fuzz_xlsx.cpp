// .xlsx: the input is a whole package when it starts as a zip does, otherwise the sheet,
// shared strings, styles and workbook parts, separated by NUL bytes.
#include "FuzzSupport.h"

#include "data/SheetGrid.h"
#include "data/XlsxReader.h"

namespace {

const char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

QByteArray package(const QByteArray& input) {
    if (input.startsWith("PK"))
        return input;
    const QList<QByteArray> p = fuzz_support::parts(input, 4);
    const QByteArray rel(kRel);
    const QByteArray workbook =
        p[3].isEmpty() ? "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                         "main\" xmlns:r=\"" +
                             rel +
                             "\"><sheets><sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                             "</workbook>"
                       : p[3];
    return fuzz_support::zip(
        {{"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                             "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml", workbook},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
              "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
              rel +
              "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" "
              "Type=\"" +
              rel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", p[0]},
         {"xl/sharedStrings.xml", p[1]},
         {"xl/styles.xml", p[2]}});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto zip = std::make_unique<ZipPackage>(package(fuzz_support::bytes(data, size)));
    if (!zip->open() || !XlsxReader::isWorkbook(*zip))
        return 0;
    XlsxReader reader(std::move(zip));
    fuzz_support::readSheets(reader, size);
    return 0;
}
