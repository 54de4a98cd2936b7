#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

// Tables beyond the three. Each is made by Schema::ensure in the transaction of its first
// write, so a database without them opens and prints as before.
namespace extra_tables {

// SQL text for a table or column name: in double quotes, quotes doubled.
QString quoted(const QString& name);
bool exists(const QSqlDatabase& db, const QString& table);
// Column names in table order; empty when the table is missing.
QStringList columns(const QSqlDatabase& db, const QString& table);

// The tables that hold rows of one template beside the three: they travel and go with it.
const QStringList& perTemplate();

// The rows of `table` that belong to template `templateId`: by its 模板编号 where it has one,
// otherwise by its first *编号 column holding one of the template's item ids. Column names are
// unqualified; `schema` names the database ("main") whose item tables are asked.
struct Selection {
    QString where;
    QVariantList values;
};
std::optional<Selection> rowsOf(const QSqlDatabase& db, const QString& schema, const QString& table,
                                const QString& templateId);

// One statement of a write: its SQL and the values bound to its `?`s in order.
struct Statement {
    QString sql;
    QVariantList values;
};
// Runs `statements` in one transaction on `table`, made first (Schema::ensure) when it is
// missing. A write that only removes rows from a table that does not exist yet has nothing to
// do: pass `removesOnly` and nothing is made.
bool write(QSqlDatabase& db, const QString& table, const QList<Statement>& statements,
           bool removesOnly, QString* error);

// Deletes template `templateId`'s rows from the per-template tables that exist; run it inside
// the caller's transaction, before the items themselves are deleted.
bool deleteRowsOf(QSqlDatabase& db, const QString& templateId, QString* error);

} // namespace extra_tables
