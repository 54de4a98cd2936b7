#include "data/XlsReader.h"

#include "data/BiffReader.h"
#include "data/OleCompoundFile.h"
#include "data/ReadMessages.h"
#include "data/SheetGrid.h"

#include <optional>

namespace {

QString containerMessage(OleCompoundFile::Status status) {
    switch (status) {
    case OleCompoundFile::Status::CannotOpen:
        return readmsg::cannotOpen();
    case OleCompoundFile::Status::NotCompound:
    case OleCompoundFile::Status::Missing:
        return readmsg::notSpreadsheet();
    case OleCompoundFile::Status::TooLarge:
        return readmsg::tooLarge();
    default:
        return readmsg::damaged();
    }
}

// The workbook stream with its globals read; shared strings only when `grid` is given.
std::optional<BiffReader> openWorkbook(const QString& path, SheetGrid* grid, QString* error) {
    OleCompoundFile file(path);
    OleCompoundFile::Status status = file.open();
    if (status == OleCompoundFile::Status::Ok &&
        file.hasStream(QStringLiteral("EncryptedPackage"))) {
        *error = readmsg::encrypted();
        return std::nullopt;
    }
    QByteArray stream;
    if (status == OleCompoundFile::Status::Ok)
        status = file.readStream({QStringLiteral("Workbook"), QStringLiteral("Book")}, &stream);
    if (status != OleCompoundFile::Status::Ok) {
        *error = containerMessage(status);
        return std::nullopt;
    }
    BiffReader reader(std::move(stream));
    if (!reader.readGlobals(grid, error))
        return std::nullopt;
    return reader;
}

} // namespace

std::optional<QStringList> XlsReader::sheetNames(QString* error) const {
    const std::optional<BiffReader> reader = openWorkbook(m_path, nullptr, error);
    if (!reader)
        return std::nullopt;
    return reader->sheetNames();
}

bool XlsReader::readSheet(const QString& sheet, SheetGrid& grid, QString* chosen,
                          QString* error) const {
    const std::optional<BiffReader> reader = openWorkbook(m_path, &grid, error);
    if (!reader)
        return false;
    const QStringList names = reader->sheetNames();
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
    return reader->readSheet(index, grid, error);
}
