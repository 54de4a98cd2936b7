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
    const extra_tables::Statement s =
        column ? extra_tables::Statement{QStringLiteral("INSERT OR REPLACE INTO 链接表 (模板编号, "
                                                        "项目编号, 列名) VALUES (?, ?, ?)"),
                                         {templateId, itemId, *column}}
               : extra_tables::Statement{
                     QStringLiteral("DELETE FROM 链接表 WHERE 模板编号 = ? AND 项目编号 = ?"),
                     {templateId, itemId}};
    // Forgetting a link that was never kept has nothing to do.
    return extra_tables::write(store.database(), kTable, {s}, !column, error);
}
