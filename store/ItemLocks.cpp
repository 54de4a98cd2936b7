/*
 * Keeps a template's locked items as rows of 锁定表: a row means locked, no row means unlocked. read
 * collects the ids, and write turns each id into one statement, leaving the transaction and the
 * making of the table to extra_tables::write.
 */
#include "store/ItemLocks.h"

#include "store/ExtraTables.h"
#include "store/Schema.h"
#include "store/TemplateStore.h"
#include "store/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kTable = QStringLiteral("锁定表");

} // namespace

QSet<QString> ItemLocks::read(TemplateStore& store, const QString& templateId) {
    QSet<QString> locked;
    if (!extra_tables::exists(store.database(), kTable))
        return locked;
    QSqlQuery q(store.database());
    q.prepare(QStringLiteral("SELECT 项目编号 FROM 锁定表 WHERE 模板编号 = ?"));
    q.addBindValue(templateId);
    // A failed query gives an empty set, the same as a template with nothing locked.
    if (q.exec())
        while (q.next())
            locked.insert(q.value(0).toString());
    return locked;
}

bool ItemLocks::write(TemplateStore& store, const QString& templateId, const QStringList& itemIds,
                      bool locked, QString* error) {
    QList<extra_tables::Statement> statements;
    // Both statements take the template id first and the item id second, so one value list serves
    // either.
    for (const QString& id : itemIds)
        statements << extra_tables::Statement{
            locked ? QStringLiteral("INSERT OR REPLACE INTO 锁定表 (模板编号, 项目编号) VALUES (?, ?)")
                   : QStringLiteral("DELETE FROM 锁定表 WHERE 模板编号 = ? AND 项目编号 = ?"),
            {templateId, id}};
    // Nothing locked yet: nothing to unlock.
    return extra_tables::write(store.database(), kTable, statements, !locked, error);
}
