#include "FuzzSupport.h"

#include <QBuffer>
#include <cstdlib>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace fuzz_support {

QByteArray zip(const QList<std::pair<QString, QByteArray>>& entries) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip archive(&buffer);
    if (!archive.open(QuaZip::mdCreate))
        return {};
    for (const auto& [name, data] : entries) {
        QuaZipFile file(&archive);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, 0, 0))
            break;
        file.write(data);
        file.close();
    }
    archive.close();
    return bytes;
}

void takeAndCheck(SheetGrid& grid, bool padEmptyRows) {
    TextRows rows;
    if (!grid.takeRows(&rows, padEmptyRows))
        return;
    const qsizetype width = rows.isEmpty() ? 0 : rows.columnCount(rows.size() - 1);
    bool lastColumnUsed = width == 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const qsizetype n = rows.columnCount(r);
        if (n != width && (padEmptyRows || n != 0))
            std::abort(); // rows of different widths
        lastColumnUsed = lastColumnUsed || !rows.cellView(r, width - 1).isEmpty();
    }
    if (!lastColumnUsed)
        std::abort(); // a trailing empty column
    if (!rows.isEmpty()) {
        bool lastRowUsed = false;
        for (qsizetype c = 0; c < width; ++c)
            lastRowUsed = lastRowUsed || !rows.cellView(rows.size() - 1, c).isEmpty();
        if (!lastRowUsed)
            std::abort(); // a trailing empty row
    }
    // As lists and back: a string for every cell, so only for grids small enough to keep the
    // fuzzer fast.
    if (rows.size() * width > 65536)
        return;
    const QList<QStringList> lists = rows.toList();
    if (!(rows == lists) || !(TextRows(lists) == rows))
        std::abort();
}

void readSheets(SheetSource& source, size_t size) {
    QString error;
    const auto names = source.sheetNames(&error);
    for (qsizetype i = 0; names && i < names->size() && i < 4; ++i) {
        SheetGrid grid;
        if (source.readSheet(i, grid, &error))
            takeAndCheck(grid, (size + i) % 2 == 0);
    }
}

} // namespace fuzz_support
