#pragma once

#include <QString>
#include <optional>

class TemplateStore;

// One row of 拼版表: how a template's paper (one cell) is laid out on a bigger sheet. Lengths
// are millimetres; the sheet follows the template's own convention: widthMm × heightMm as it
// is seen, handed to the driver portrait when orientation is "纵向", else turned landscape.
struct SheetLayoutRow {
    QString templateId;
    QString sheetName; // the catalogue entry it was made from, or 自定义
    double widthMm = 210;
    double heightMm = 297;
    QString orientation = QStringLiteral("纵向");
    int columns = 1;
    int rows = 1;
    double leftMm = 0;
    double topMm = 0;
    double pitchXMm = 0; // from one column's left edge to the next one's
    double pitchYMm = 0; // from one row's top edge to the next one's
    bool downFirst = false; // 排列顺序: fills each column top to bottom before the next
    bool operator==(const SheetLayoutRow&) const = default;
};

// 拼版表, one row a template, made on the first write; it travels in template files and goes
// with its template like the other per-template tables.
class SheetLayoutTable {
public:
    // nullopt: the template prints one record a sheet (no table, or no row).
    static std::optional<SheetLayoutRow> read(TemplateStore& store, const QString& templateId);
    static bool write(TemplateStore& store, const SheetLayoutRow& row, QString* error);
    static bool remove(TemplateStore& store, const QString& templateId, QString* error);
};
