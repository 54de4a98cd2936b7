/*
 * Finds, writes and deletes rows in the tables beside the three, asking SQLite itself which tables
 * and columns the database has. rowsOf turns a template id into a WHERE clause with its values,
 * and deleteRowsOf runs that clause on the per-template tables present. write has its own
 * transaction, while deleteRowsOf relies on the caller's.
 */
#include "store/ExtraTables.h"

#include "store/Schema.h"
#include "store/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace extra_tables {

namespace {

const QString kTemplateKey = QStringLiteral("模板编号");

// Id columns are recognised by their ending alone, as in 项目编号 or 条码编号.
bool isIdColumn(const QString& column) {
    return column.endsWith(QStringLiteral("编号"));
}

} // namespace

QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

bool exists(const QSqlDatabase& db, const QString& table) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    q.addBindValue(table);
    return q.exec() && q.next();
}

QStringList columns(const QSqlDatabase& db, const QString& table) {
    QStringList out;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    q.addBindValue(table);
    if (q.exec())
        while (q.next())
            out << q.value(0).toString();
    return out;
}

const QStringList& perTemplate() {
    return Schema::perTemplate();
}

std::optional<Selection> rowsOf(const QSqlDatabase& db, const QString& schema, const QString& table,
                                const QString& templateId) {
    const QStringList cols = columns(db, table);
    if (cols.contains(kTemplateKey))
        return Selection{quoted(kTemplateKey) + QStringLiteral(" = ?"), {templateId}};
    QString key;
    for (const QString& c : cols)
        if (isIdColumn(c)) {
            // Table order decides when several columns end in 编号.
            key = c;
            break;
        }
    if (key.isEmpty())
        return std::nullopt;
    // The template's item ids: its texts, its pictures, and the ids of every other table that
    // names its template (codes).
    QStringList sources = {
        QStringLiteral("SELECT 文本编号 FROM %1.文本内容表 WHERE 模板编号 = ?").arg(schema),
        QStringLiteral("SELECT 图片编号 FROM %1.图片表 WHERE 模板编号 = ?").arg(schema)};
    QVariantList values = {templateId, templateId};
    for (const QString& other : perTemplate()) {
        if (other == table || !exists(db, other))
            continue;
        const QStringList otherCols = columns(db, other);
        if (!otherCols.contains(kTemplateKey))
            continue;
        // Each source added needs its own templateId in values, as the ?s are bound by position.
        for (const QString& c : otherCols)
            if (isIdColumn(c) && c != kTemplateKey) {
                sources << QStringLiteral("SELECT %1 FROM %2.%3 WHERE 模板编号 = ?")
                               .arg(quoted(c), schema, quoted(other));
                values << templateId;
            }
    }
    // For a table keyed by 项目编号, with no other table adding ids, this gives "项目编号" IN (SELECT 文本编号
    // ... UNION SELECT 图片编号 ...) and two values.
    return Selection{quoted(key) + QStringLiteral(" IN (") +
                         sources.join(QStringLiteral(" UNION ")) + QLatin1Char(')'),
                     values};
}

bool write(QSqlDatabase& db, const QString& table, const QList<Statement>& statements,
           bool removesOnly, QString* error) {
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (removesOnly && !exists(db, table))
        return true;
    Transaction tx(db);
    if (!tx.begun())
        return failed(tx.error());
    // Runs inside the transaction, so a new table and its first rows are committed together.
    if (!Schema::ensure(db, table, error))
        return false;
    QSqlQuery q(db);
    for (const Statement& s : statements) {
        q.prepare(s.sql);
        for (const QVariant& v : s.values)
            q.addBindValue(v);
        // Leaving here skips commit, so the statements already run are not committed.
        if (!q.exec())
            return failed(Schema::errorText(q.lastError()));
    }
    return tx.commit() || failed(tx.error());
}

bool deleteRowsOf(QSqlDatabase& db, const QString& templateId, QString* error) {
    // Tables keyed by item id first: their selection asks the tables that name the template.
    QStringList order;
    // If both are listed, 计数表, keyed by 项目编号, goes to the front and 条码表, which has 模板编号, to the
    // back. In the other order the code rows would be gone before their counters are looked up,
    // and those counters would stay behind.
    for (const QString& t : perTemplate())
        if (exists(db, t))
            (columns(db, t).contains(kTemplateKey) ? order.append(t) : order.prepend(t));
    for (const QString& t : order) {
        const auto sel = rowsOf(db, QStringLiteral("main"), t, templateId);
        // Without an id column nothing links the table's rows to a template, so it is passed over.
        if (!sel)
            continue;
        QSqlQuery q(db);
        // A database of a newer version refuses the change when it is prepared.
        const bool prepared =
            q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(t), sel->where));
        for (const QVariant& v : sel->values)
            q.addBindValue(v);
        if (!prepared || !q.exec()) {
            if (error)
                *error = Schema::errorText(q.lastError());
            return false;
        }
    }
    return true;
}

} // namespace extra_tables
