/*
 * Stores how a template's cells are laid out on a larger sheet, one database row per template id.
 * Reading and removing first check that the table exists and never create it. Writing passes one
 * parameterised statement to the shared extra-table writer, and the two order words link the
 * stored text to the downFirst flag.
 */
#include "store/SheetLayoutTable.h"

#include "store/ExtraTables.h"
#include "store/Schema.h"
#include "store/TemplateStore.h"
#include "store/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString kTable = QStringLiteral("拼版表");
// Stored in rows as text, so changing this word would make existing column-first layouts read back
// as row-first.
const QString kDown = QStringLiteral("竖排");
const QString kAcross = QStringLiteral("横排");

} // namespace

std::optional<SheetLayoutRow> SheetLayoutTable::read(TemplateStore& store,
                                                     const QString& templateId) {
    if (!extra_tables::exists(store.database(), kTable))
        return std::nullopt;
    QSqlQuery q(store.database());
    q.prepare(QStringLiteral("SELECT * FROM 拼版表 WHERE 模板编号 = ?"));
    q.addBindValue(templateId);
    // A failed query looks the same to the caller as a template without a layout.
    if (!q.exec() || !q.next())
        return std::nullopt;
    SheetLayoutRow r;
    r.templateId = templateId;
    // Values are fetched by column name, so column order is irrelevant; a NULL number becomes 0,
    // not the struct's default.
    r.sheetName = q.value("纸型").toString();
    r.widthMm = q.value("纸张宽度").toDouble();
    r.heightMm = q.value("纸张高度").toDouble();
    r.orientation = q.value("纸张方向").toString();
    r.columns = q.value("列数").toInt();
    r.rows = q.value("行数").toInt();
    r.leftMm = q.value("左边距").toDouble();
    r.topMm = q.value("上边距").toDouble();
    r.pitchXMm = q.value("列距").toDouble();
    r.pitchYMm = q.value("行距").toDouble();
    r.downFirst = q.value("排列顺序").toString() == kDown;
    return r;
}

bool SheetLayoutTable::write(TemplateStore& store, const SheetLayoutRow& row, QString* error) {
    // The bound values must keep the order of the column list, since the placeholders are
    // positional.
    return extra_tables::write(
        store.database(), kTable,
        {{QStringLiteral("INSERT OR REPLACE INTO 拼版表 (模板编号, 纸型, 纸张宽度, 纸张高度, 纸张方向, "
                         "列数, 行数, 左边距, 上边距, 列距, 行距, 排列顺序) VALUES (?, ?, ?, ?, ?, ?, "
                         "?, ?, ?, ?, ?, ?)"),
          {row.templateId, row.sheetName, row.widthMm, row.heightMm, row.orientation, row.columns,
           row.rows, row.leftMm, row.topMm, row.pitchXMm, row.pitchYMm,
           row.downFirst ? kDown : kAcross}}},
        false, error);
}

bool SheetLayoutTable::remove(TemplateStore& store, const QString& templateId, QString* error) {
    QSqlDatabase& db = store.database();
    if (!extra_tables::exists(db, kTable))
        return true;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM 拼版表 WHERE 模板编号 = ?"));
    q.addBindValue(templateId);
    // Deleting no rows also succeeds, so removal can be repeated.
    if (q.exec())
        return true;
    if (error)
        *error = Schema::errorText(q.lastError());
    return false;
}
