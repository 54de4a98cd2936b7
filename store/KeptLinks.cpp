#include "store/KeptLinks.h"

#include "store/ExtraTables.h"
#include "store/Schema.h"
#include "store/TemplateStore.h"
#include "store/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kTable = QStringLiteral("链接表");

} // namespace

QHash<QString, QString> KeptLinks::read(TemplateStore& store, const QString& templateId) {
    QHash<QString, QString> links;
    if (!extra_tables::exists(store.database(), kTable))
        return links;
    QSqlQuery q(store.database());
    q.prepare(QStringLiteral("SELECT 项目编号, 列名 FROM 链接表 WHERE 模板编号 = ?"));
    q.addBindValue(templateId);
    if (q.exec())
        while (q.next())
            links.insert(q.value(0).toString(), q.value(1).toString());
    return links;
}

bool KeptLinks::write(TemplateStore& store, const QString& templateId, const QString& itemId,
                      const std::optional<QString>& column, QString* error) {
    QSqlDatabase& db = store.database();
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!column && !extra_tables::exists(db, kTable))
        return true; // nothing kept, nothing to forget
    Transaction tx(db);
    if (!tx.begun())
        return failed(tx.error());
    if (!Schema::ensure(db, kTable, error))
        return false;
    QSqlQuery q(db);
    if (column) {
        q.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO 链接表 (模板编号, 项目编号, 列名) VALUES (?, ?, ?)"));
        q.addBindValue(templateId);
        q.addBindValue(itemId);
        q.addBindValue(*column);
    } else {
        q.prepare(QStringLiteral("DELETE FROM 链接表 WHERE 模板编号 = ? AND 项目编号 = ?"));
        q.addBindValue(templateId);
        q.addBindValue(itemId);
    }
    if (!q.exec())
        return failed(Schema::errorText(q.lastError()));
    return tx.commit() || failed(tx.error());
}
