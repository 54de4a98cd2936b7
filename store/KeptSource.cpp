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
    const extra_tables::Statement s =
        address.isEmpty()
            ? extra_tables::Statement{QStringLiteral("DELETE FROM 数据源表 WHERE 模板编号 = ?"),
                                      {templateId}}
            : extra_tables::Statement{
                  QStringLiteral("INSERT OR REPLACE INTO 数据源表 (模板编号, 地址) VALUES (?, ?)"),
                  {templateId, address}};
    return extra_tables::write(store.database(), kTable, {s}, address.isEmpty(), error);
}

} // namespace kept_source
