#include "data/XlsReader.h"

#include "data/CellFormat.h"
#include "data/ReadMessages.h"
#include "data/SheetGrid.h"

#include <QFile>
#include <freexl.h>

namespace {

// Closes the handle on every path; FreeXL wants it closed even after a failed open.
class FreeXlHandle {
public:
    ~FreeXlHandle() {
        if (m_handle)
            freexl_close(m_handle);
    }
    const void** out() { return &m_handle; }
    const void* get() const { return m_handle; }

private:
    const void* m_handle = nullptr;
};

QString openMessage(int rc) {
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
        return readmsg::cannotOpen();
    case FREEXL_INSUFFICIENT_MEMORY:
        return readmsg::tooLarge();
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return readmsg::notSpreadsheet();
    default:
        return readmsg::damaged();
    }
}

bool isEncrypted(const void* handle) {
    unsigned int info = 0;
    return freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
           info == FREEXL_BIFF_OBFUSCATED;
}

QStringList worksheetNames(const void* handle) {
    QStringList names;
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return names;
    for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) == FREEXL_OK)
            names.append(QString::fromUtf8(name ? name : ""));
        else
            names.append(QString());
    }
    return names;
}

QString cellText(const FreeXL_CellValue& cell) {
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return cellformat::numberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return QString::fromUtf8(cell.value.text_value ? cell.value.text_value : "");
    default:
        return {};
    }
}

} // namespace

std::optional<QStringList> XlsReader::sheetNames(QString* error) const {
    FreeXlHandle handle;
    const int rc = freexl_open_info(QFile::encodeName(m_path).constData(), handle.out());
    if (rc != FREEXL_OK) {
        *error = openMessage(rc);
        return std::nullopt;
    }
    if (isEncrypted(handle.get())) {
        *error = readmsg::encrypted();
        return std::nullopt;
    }
    return worksheetNames(handle.get());
}

bool XlsReader::readSheet(const QString& sheet, SheetGrid& grid, QString* chosen,
                          QString* error) const {
    FreeXlHandle handle;
    const int rc = freexl_open(QFile::encodeName(m_path).constData(), handle.out());
    if (rc != FREEXL_OK) {
        *error = openMessage(rc);
        return false;
    }
    if (isEncrypted(handle.get())) {
        *error = readmsg::encrypted();
        return false;
    }
    const QStringList names = worksheetNames(handle.get());
    if (names.isEmpty()) {
        *error = readmsg::noSheets();
        return false;
    }
    const qsizetype index = sheet.isEmpty() ? 0 : names.indexOf(sheet);
    if (index < 0) {
        *error = readmsg::noSuchSheet(sheet);
        return false;
    }
    *chosen = names.at(index);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle.get(), static_cast<unsigned short>(index)) !=
            FREEXL_OK ||
        freexl_worksheet_dimensions(handle.get(), &rows, &columns) != FREEXL_OK) {
        *error = readmsg::damaged();
        return false;
    }
    for (unsigned int r = 0; r < rows && grid.wantsRow(r); ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle.get(), r, c, &cell) != FREEXL_OK)
                continue;
            if (!grid.setCell(r, c, cellText(cell))) {
                *error = readmsg::tooLarge();
                return false;
            }
        }
    }
    return true;
}
