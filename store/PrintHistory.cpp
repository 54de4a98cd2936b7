#include "store/PrintHistory.h"

#include "store/ExtraTables.h"
#include "store/Schema.h"
#include "store/TemplateStore.h"
#include "store/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString kTable = QStringLiteral("打印记录表");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString outcomeName(PrintRecord::Outcome o) {
    switch (o) {
    case PrintRecord::Outcome::Done:
        return QStringLiteral("完成");
    case PrintRecord::Outcome::Cancelled:
        return QStringLiteral("取消");
    case PrintRecord::Outcome::Failed:
        return QStringLiteral("失败");
    }
    return QString();
}

PrintRecord::Outcome outcomeOf(const QString& name) {
    if (name == QStringLiteral("取消"))
        return PrintRecord::Outcome::Cancelled;
    if (name == QStringLiteral("失败"))
        return PrintRecord::Outcome::Failed;
    return PrintRecord::Outcome::Done;
}

PrintRecord fromQuery(const QSqlQuery& q) {
    const QSqlRecord r = q.record();
    PrintRecord p;
    p.id = r.value("ID").toLongLong();
    p.time = QDateTime::fromString(r.value("打印时间").toString(), kTimeFormat);
    p.source = r.value("打印方式").toString();
    p.templateId = r.value("模板编号").toString();
    p.templateName = r.value("模板名称").toString();
    p.dataFile = r.value("数据文件").toString();
    p.sheet = r.value("工作表").toString();
    p.headerRow = r.value("标题行").toInt();
    p.rows = r.value("打印行").toString();
    p.copies = r.value("份数").toInt();
    p.collate = r.value("逐份打印").toInt() != 0;
    p.output = r.value("输出方式").toString();
    p.target = r.value("输出到").toString();
    p.pages = r.value("页数").toInt();
    p.outcome = outcomeOf(r.value("结果").toString());
    p.stopRow = r.value("停止行").toInt();
    p.message = r.value("说明").toString();
    return p;
}

} // namespace

bool PrintHistory::append(TemplateStore& store, const PrintRecord& rec, QString* error) {
    QSqlDatabase& db = store.database();
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    Transaction tx(db);
    if (!tx.begun())
        return failed(tx.error());
    if (!Schema::ensure(db, kTable, error))
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO 打印记录表 (打印时间, 打印方式, 模板编号, 模板名称, 数据文件, 工作表, 标题行, "
        "打印行, 份数, 逐份打印, 输出方式, 输出到, 页数, 结果, 停止行, 说明) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDateTime time = rec.time.isValid() ? rec.time : QDateTime::currentDateTime();
    for (const QVariant& v :
         {QVariant(time.toString(kTimeFormat)), QVariant(rec.source), QVariant(rec.templateId),
          QVariant(rec.templateName), QVariant(rec.dataFile), QVariant(rec.sheet),
          QVariant(rec.headerRow), QVariant(rec.rows), QVariant(rec.copies),
          QVariant(int(rec.collate)), QVariant(rec.output), QVariant(rec.target),
          QVariant(rec.pages), QVariant(outcomeName(rec.outcome)), QVariant(rec.stopRow),
          QVariant(rec.message)})
        q.addBindValue(v);
    if (!q.exec())
        return failed(Schema::errorText(q.lastError()));
    return tx.commit() || failed(tx.error());
}

QList<PrintRecord> PrintHistory::newestFirst(TemplateStore& store, int last) {
    QList<PrintRecord> out;
    if (!extra_tables::exists(store.database(), kTable))
        return out;
    QSqlQuery q(store.database());
    q.prepare(QStringLiteral("SELECT * FROM 打印记录表 ORDER BY ID DESC LIMIT ?"));
    q.addBindValue(last > 0 ? last : -1);
    if (q.exec())
        while (q.next())
            out << fromQuery(q);
    return out;
}

std::optional<PrintRecord> PrintHistory::record(TemplateStore& store, qint64 id) {
    if (!extra_tables::exists(store.database(), kTable))
        return std::nullopt;
    QSqlQuery q(store.database());
    q.prepare(QStringLiteral("SELECT * FROM 打印记录表 WHERE ID = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return fromQuery(q);
}

QString PrintHistory::outcomeText(const PrintRecord& r) {
    switch (r.outcome) {
    case PrintRecord::Outcome::Done:
        // A note says what the pages went without (codes that could not be encoded).
        return r.message.isEmpty() ? QStringLiteral("完成")
                                   : QStringLiteral("完成：") + r.message;
    case PrintRecord::Outcome::Cancelled:
        return r.stopRow > 0 ? QStringLiteral("已取消（停在第 %1 条）").arg(r.stopRow)
                             : QStringLiteral("已取消");
    case PrintRecord::Outcome::Failed: {
        const QString at = r.stopRow > 0 ? QStringLiteral("失败（第 %1 条）").arg(r.stopRow)
                                         : QStringLiteral("失败");
        return r.message.isEmpty() ? at : at + QStringLiteral("：") + r.message;
    }
    }
    return QString();
}
