/*
 * Stores running numbers in two tables: 计数表 holds the parts of the number and 计数方式表 marks the
 * counters that go by data row. Both readers build a CounterRow from the first and then set its
 * mode from the second, so an item without a mark keeps CounterRow's default mode. writeCounter
 * updates the mark before the counter row, and makes a table only when it has a row to put in it.
 * It opens no transaction, so the caller's must cover the call for both tables to change together.
 */
#include "store/CodeTables.h"

#include "store/ExtraTables.h"
#include "store/Schema.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace code_tables {

namespace {

const QString kModeTable = QStringLiteral("计数方式表");
const QString kByRow = QStringLiteral("按数据行");

// The counters that number by data row.
QSet<QString> byRow(const QSqlDatabase& db) {
    // A missing table or a failed query gives an empty set, and no counter then reads as ByRow.
    QSet<QString> out;
    if (!extra_tables::exists(db, kModeTable))
        return out;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT 项目编号, 计数方式 FROM 计数方式表")))
        while (q.next())
            if (q.value(1).toString() == kByRow)
                out.insert(q.value(0).toString());
    return out;
}

bool run(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error) {
    QSqlQuery q(db);
    // A database of a newer version refuses a change when it is prepared.
    const bool prepared = q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (prepared && q.exec())
        return true;
    if (error)
        *error = Schema::errorText(q.lastError());
    return false;
}

// Columns are read by name, so SELECT * may return them in any order. The mode is not in this
// table; the callers add it.
CounterRow counterFromQuery(const QSqlQuery& q) {
    const QSqlRecord r = q.record();
    CounterRow c;
    c.itemId = r.value("项目编号").toString();
    c.prefix = r.value("前缀").toString();
    c.start = r.value("起始").toLongLong();
    c.step = r.value("步长").toLongLong();
    c.digits = r.value("位数").toInt();
    c.suffix = r.value("后缀").toString();
    return c;
}

// Texts' ids, and codes' ids where 条码表 exists: the items whose counters belong to a template.
QString itemsOfTemplate(const QSqlDatabase& db) {
    // Both halves use the name :t, so the one bindValue in counters serves the query with or
    // without the UNION.
    QString sql = QStringLiteral("SELECT 文本编号 FROM 文本内容表 WHERE 模板编号 = :t");
    if (extra_tables::exists(db, kCodeTable))
        sql += QStringLiteral(" UNION SELECT 条码编号 FROM 条码表 WHERE 模板编号 = :t");
    return sql;
}

} // namespace

QHash<QString, CounterRow> counters(const QSqlDatabase& db, const QString& templateId) {
    QHash<QString, CounterRow> out;
    if (!extra_tables::exists(db, kCounterTable))
        return out;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM 计数表 WHERE 项目编号 IN (%1)").arg(itemsOfTemplate(db)));
    q.bindValue(QStringLiteral(":t"), templateId);
    // Read once before the loop, not once for each counter.
    const QSet<QString> rowMode = byRow(db);
    if (q.exec())
        while (q.next()) {
            CounterRow c = counterFromQuery(q);
            if (rowMode.contains(c.itemId))
                c.mode = CounterMode::ByRow;
            out.insert(c.itemId, c);
        }
    return out;
}

std::optional<CounterRow> readCounter(const QSqlDatabase& db, const QString& itemId) {
    if (!extra_tables::exists(db, kCounterTable))
        return std::nullopt;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM 计数表 WHERE 项目编号 = ?"));
    q.addBindValue(itemId);
    // A failed query looks the same to the caller as an item without a counter.
    if (!q.exec() || !q.next())
        return std::nullopt;
    CounterRow c = counterFromQuery(q);
    if (byRow(db).contains(itemId))
        c.mode = CounterMode::ByRow;
    return c;
}

// The limits themselves are allowed, and the first value found outside them decides the message.
// Start and step may be negative, digits may not.
QString counterFault(const CounterRow& c) {
    if (c.start < -CounterRow::kMaxNumber || c.start > CounterRow::kMaxNumber)
        return QStringLiteral("计数器的起始值须在 %1 到 %2 之间。")
            .arg(-CounterRow::kMaxNumber)
            .arg(CounterRow::kMaxNumber);
    if (c.step < -CounterRow::kMaxStep || c.step > CounterRow::kMaxStep)
        return QStringLiteral("计数器的步长须在 %1 到 %2 之间。")
            .arg(-CounterRow::kMaxStep)
            .arg(CounterRow::kMaxStep);
    if (c.digits < 0 || c.digits > CounterRow::kMaxDigits)
        return QStringLiteral("计数器的位数须在 0 到 %1 之间。").arg(CounterRow::kMaxDigits);
    return {};
}

bool writeCounter(QSqlDatabase& db, const QString& itemId, const std::optional<CounterRow>& row,
                  QString* error) {
    // The mode's table is made by the first counter by data row only.
    const bool rowMode = row && row->mode == CounterMode::ByRow;
    // 按数据行 is the one mode written; any other is the lack of a row. A counter changed to another
    // mode, or removed, must therefore lose its row here, or readCounter would go on giving ByRow.
    if (rowMode) {
        if (!Schema::ensure(db, kModeTable, error) ||
            !run(db,
                 QStringLiteral(
                     "INSERT OR REPLACE INTO 计数方式表 (项目编号, 计数方式) VALUES (?, ?)"),
                 {itemId, kByRow}, error))
            return false;
    } else if (extra_tables::exists(db, kModeTable) &&
               !run(db, QStringLiteral("DELETE FROM 计数方式表 WHERE 项目编号 = ?"), {itemId},
                    error)) {
        return false;
    }
    if (!row) {
        // No table means no counter to remove, which counts as success.
        return !extra_tables::exists(db, kCounterTable) ||
               run(db, QStringLiteral("DELETE FROM 计数表 WHERE 项目编号 = ?"), {itemId}, error);
    }
    const CounterRow& c = *row;
    if (const QString bad = counterFault(c); !bad.isEmpty()) {
        if (error)
            *error = bad;
        return false;
    }
    // Schema::ensure comes first because the INSERT cannot be prepared against a missing table.
    return Schema::ensure(db, kCounterTable, error) &&
           run(db,
               QStringLiteral("INSERT OR REPLACE INTO 计数表 (项目编号, 前缀, 起始, 步长, 位数, "
                              "后缀) VALUES (?, ?, ?, ?, ?, ?)"),
               {itemId, c.prefix, c.start, c.step, c.digits, c.suffix}, error);
}

} // namespace code_tables
