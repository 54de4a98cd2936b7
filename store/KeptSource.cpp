#include "store/KeptSource.h"

#include "store/ExtraTables.h"
#include "store/Schema.h"
#include "store/TemplateStore.h"
#include "store/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kept_source {

namespace {
const QString kTable = QStringLiteral("数据源表");
} // namespace

QString read(TemplateStore& store, const QString& templateId) {
    if (templateId.isEmpty() || !extra_tables::exists(store.database(), kTable))
        return {};
    QSqlQuery q(store.database());
    q.prepare(QStringLiteral("SELECT 地址 FROM 数据源表 WHERE 模板编号 = ?"));
    q.addBindValue(templateId);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

bool write(TemplateStore& store, const QString& templateId, const QString& address,
           QString* error) {
    QSqlDatabase& db = store.database();
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (address.isEmpty() && !extra_tables::exists(db, kTable))
        return true; // nothing kept, nothing to forget
    Transaction tx(db);
    if (!tx.begun())
        return failed(tx.error());
    if (!Schema::ensure(db, kTable, error))
        return false;
    QSqlQuery q(db);
    if (address.isEmpty()) {
        q.prepare(QStringLiteral("DELETE FROM 数据源表 WHERE 模板编号 = ?"));
        q.addBindValue(templateId);
    } else {
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO 数据源表 (模板编号, 地址) VALUES (?, ?)"));
        q.addBindValue(templateId);
        q.addBindValue(address);
    }
    if (!q.exec())
        return failed(Schema::errorText(q.lastError()));
    return tx.commit() || failed(tx.error());
}

} // namespace kept_source
