#include "store/CodeTables.h"

#include "store/ExtraTables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace code_tables {

namespace {

bool run(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error) {
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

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
    QString sql = QStringLiteral("SELECT 文本编号 FROM 文本内容表 WHERE 模板编号 = :t");
    if (extra_tables::exists(db, kCodeTable))
        sql += QStringLiteral(" UNION SELECT 条码编号 FROM 条码表 WHERE 模板编号 = :t");
    return sql;
}

} // namespace

bool ensureCodeTable(QSqlDatabase& db, QString* error) {
    return run(db,
               QStringLiteral("CREATE TABLE IF NOT EXISTS 条码表(ID INTEGER PRIMARY KEY "
                              "AUTOINCREMENT, 模板编号 TEXT NOT NULL, 条码编号 TEXT NOT NULL "
                              "UNIQUE, 条码名称 TEXT, 码制 TEXT, 条码内容 TEXT, 纠错级别 TEXT, "
                              "条码左起 REAL, 条码上起 REAL, 条码宽度 REAL, 条码高度 REAL, "
                              "条码角度 INTEGER, 条码颜色 INTEGER, 显示文字 INTEGER, "
                              "条码显示 INTEGER)"),
               {}, error) &&
           run(db,
               QStringLiteral("CREATE INDEX IF NOT EXISTS 条码表_模板编号 ON 条码表(模板编号)"),
               {}, error);
}

bool ensureCounterTable(QSqlDatabase& db, QString* error) {
    return run(db,
               QStringLiteral("CREATE TABLE IF NOT EXISTS 计数表(项目编号 TEXT PRIMARY KEY, "
                              "前缀 TEXT, 起始 INTEGER, 步长 INTEGER, 位数 INTEGER, 后缀 TEXT)"),
               {}, error);
}

QHash<QString, CounterRow> counters(const QSqlDatabase& db, const QString& templateId) {
    QHash<QString, CounterRow> out;
    if (!extra_tables::exists(db, kCounterTable))
        return out;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM 计数表 WHERE 项目编号 IN (%1)").arg(itemsOfTemplate(db)));
    q.bindValue(QStringLiteral(":t"), templateId);
    if (q.exec())
        while (q.next()) {
            const CounterRow c = counterFromQuery(q);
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
    if (!q.exec() || !q.next())
        return std::nullopt;
    return counterFromQuery(q);
}

bool writeCounter(QSqlDatabase& db, const QString& itemId, const std::optional<CounterRow>& row,
                  QString* error) {
    if (!row) {
        return !extra_tables::exists(db, kCounterTable) ||
               run(db, QStringLiteral("DELETE FROM 计数表 WHERE 项目编号 = ?"), {itemId}, error);
    }
    const CounterRow& c = *row;
    return ensureCounterTable(db, error) &&
           run(db,
               QStringLiteral("INSERT OR REPLACE INTO 计数表 (项目编号, 前缀, 起始, 步长, 位数, "
                              "后缀) VALUES (?, ?, ?, ?, ?, ?)"),
               {itemId, c.prefix, c.start, c.step, c.digits, c.suffix}, error);
}

} // namespace code_tables
