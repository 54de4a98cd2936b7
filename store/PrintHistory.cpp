#include "store/PrintHistory.h"

#include "store/ExtraTables.h"
#include "store/FaultPoint.h"
#include "store/Schema.h"
#include "store/TemplateStore.h"
#include "store/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <QSqlRecord>

#include <algorithm>

namespace {

const QString kTable = QStringLiteral("打印记录表");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kNumbersTable = QStringLiteral("打印编号表");
const QString kDetailsTable = QStringLiteral("打印记录详情表");
const QString kCellsTable = QStringLiteral("打印格位表");
const QString kSidesTable = QStringLiteral("打印面表");

// The records with the sides of those that printed two sides, once any did.
QString recordsFrom(const QSqlDatabase& db) {
    return extra_tables::exists(db, kSidesTable)
               ? QStringLiteral("打印记录表 LEFT JOIN 打印面表 ON 打印面表.记录编号 = 打印记录表.ID")
               : QStringLiteral("打印记录表");
}

IssuedNumbers numbersFromQuery(const QSqlQuery& q) {
    IssuedNumbers n;
    n.itemId = q.value("项目编号").toString();
    n.itemName = q.value("项目名称").toString();
    n.first = q.value("首号").toLongLong();
    n.last = q.value("末号").toLongLong();
    n.step = q.value("步长").toLongLong();
    n.firstText = q.value("首号文字").toString();
    n.lastText = q.value("末号文字").toString();
    return n;
}

// Runs `select` (with %1 for the record ids) on a table beside 打印记录表 and hands each row
// to `take` with the record it belongs to.
void attachRows(QSqlDatabase& db, QList<PrintRecord>& records, const QString& table,
                const QString& select,
                const std::function<void(PrintRecord&, const QSqlQuery&)>& take) {
    if (records.isEmpty() || !extra_tables::exists(db, table))
        return;
    QHash<qint64, int> at;
    QStringList ids;
    for (int i = 0; i < records.size(); ++i) {
        at.insert(records[i].id, i);
        ids << QString::number(records[i].id);
    }
    QSqlQuery q(db);
    if (!q.exec(select.arg(ids.join(QLatin1Char(',')))))
        return;
    while (q.next())
        if (const auto it = at.constFind(q.value("记录编号").toLongLong()); it != at.constEnd())
            take(records[*it], q);
}

// The numbers of each record, by record id.
void attachNumbers(QSqlDatabase& db, QList<PrintRecord>& records) {
    attachRows(db, records, kNumbersTable,
               QStringLiteral("SELECT * FROM 打印编号表 WHERE 记录编号 IN (%1) ORDER BY ID"),
               [](PrintRecord& r, const QSqlQuery& q) { r.numbers << numbersFromQuery(q); });
}

// The cells each record of a laid-out template filled.
void attachCells(QSqlDatabase& db, QList<PrintRecord>& records) {
    attachRows(db, records, kCellsTable,
               QStringLiteral("SELECT * FROM 打印格位表 WHERE 记录编号 IN (%1)"),
               [](PrintRecord& r, const QSqlQuery& q) {
                   r.cellsPerSheet = q.value("每版格数").toInt();
                   r.cells = q.value("格位").toString();
               });
}

bool hasDetails(const PrintRecord& r) {
    return !r.calibration.isEmpty() || r.background || !r.overflows.isEmpty();
}

// Each record's calibration, background and overflows, where it has a row of them.
void attachDetails(QSqlDatabase& db, QList<PrintRecord>& records) {
    attachRows(db, records, kDetailsTable,
               QStringLiteral("SELECT * FROM 打印记录详情表 WHERE 记录编号 IN (%1)"),
               [](PrintRecord& r, const QSqlQuery& q) {
                   r.calibration = q.value("校准").toString();
                   r.background = q.value("打印背景").toInt() != 0;
                   r.overflows = q.value("超出提示").toString();
               });
}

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
    if (r.indexOf(QStringLiteral("打印面")) >= 0)
        p.sides = r.value("打印面").toString();
    return p;
}

} // namespace

bool PrintHistory::append(TemplateStore& store, const PrintRecord& rec, QString* error) {
    QSqlDatabase& db = store.database();
    Transaction tx(db);
    if (!tx.begun()) {
        if (error)
            *error = tx.error();
        return false;
    }
    if (!insert(db, rec, error))
        return false;
    if (tx.commit())
        return true;
    if (error)
        *error = tx.error();
    return false;
}

bool PrintHistory::insert(QSqlDatabase& db, const PrintRecord& rec, QString* error) {
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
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
    const qint64 id = q.lastInsertId().toLongLong();
    if (hasDetails(rec)) {
        if (!Schema::ensure(db, kDetailsTable, error))
            return false;
        QSqlQuery d(db);
        d.prepare(QStringLiteral("INSERT INTO 打印记录详情表 (记录编号, 校准, 打印背景, 超出提示) "
                                 "VALUES (?, ?, ?, ?)"));
        for (const QVariant& v : {QVariant(id), QVariant(rec.calibration),
                                  QVariant(int(rec.background)), QVariant(rec.overflows)})
            d.addBindValue(v);
        if (!d.exec())
            return failed(Schema::errorText(d.lastError()));
    }
    if (!rec.sides.isEmpty()) {
        if (!Schema::ensure(db, kSidesTable, error))
            return false;
        QSqlQuery w(db);
        w.prepare(QStringLiteral("INSERT INTO 打印面表 (记录编号, 打印面) VALUES (?, ?)"));
        w.addBindValue(id);
        w.addBindValue(rec.sides);
        if (!w.exec())
            return failed(Schema::errorText(w.lastError()));
    }
    if (!rec.numbers.isEmpty() && !Schema::ensure(db, kNumbersTable, error))
        return false;
    for (const IssuedNumbers& n : rec.numbers) {
        QSqlQuery w(db);
        w.prepare(
            QStringLiteral("INSERT INTO 打印编号表 (记录编号, 项目编号, 项目名称, 首号, 末号, "
                           "步长, 首号文字, 末号文字) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariant& v :
             {QVariant(id), QVariant(n.itemId), QVariant(n.itemName), QVariant(n.first),
              QVariant(n.last), QVariant(n.step), QVariant(n.firstText), QVariant(n.lastText)})
            w.addBindValue(v);
        if (!w.exec())
            return failed(Schema::errorText(w.lastError()));
    }
    if (rec.cellsPerSheet > 0) {
        if (!Schema::ensure(db, kCellsTable, error))
            return false;
        QSqlQuery w(db);
        w.prepare(QStringLiteral("INSERT INTO 打印格位表 (记录编号, 每版格数, 格位) VALUES (?, ?, ?)"));
        w.addBindValue(id);
        w.addBindValue(rec.cellsPerSheet);
        w.addBindValue(rec.cells);
        if (!w.exec())
            return failed(Schema::errorText(w.lastError()));
    }
    // What goes with the record in the caller's transaction comes after this point.
    fault_point::reach("print-history-written");
    return true;
}

QList<IssuedEarlier> PrintHistory::issued(TemplateStore& store, const QString& itemId) {
    QList<IssuedEarlier> out;
    if (!extra_tables::exists(store.database(), kNumbersTable))
        return out;
    QSqlQuery q(store.database());
    q.prepare(QStringLiteral("SELECT n.*, r.打印时间 FROM 打印编号表 n JOIN 打印记录表 r ON "
                             "r.ID = n.记录编号 WHERE n.项目编号 = ? ORDER BY n.ID"));
    q.addBindValue(itemId);
    if (q.exec())
        while (q.next())
            out << IssuedEarlier{
                numbersFromQuery(q), q.value("记录编号").toLongLong(),
                QDateTime::fromString(q.value("打印时间").toString(), kTimeFormat)};
    return out;
}

bool IssuedEarlier::holds(qint64 value) const {
    const IssuedNumbers& n = numbers;
    if (value < std::min(n.first, n.last) || value > std::max(n.first, n.last))
        return false;
    return n.step == 0 || (value - n.first) % n.step == 0;
}

QString PrintHistory::numbersText(const PrintRecord& record) {
    // The runs of one counter together, in the order the counters first came.
    QStringList itemOrder;
    QHash<QString, QStringList> runs;
    for (const IssuedNumbers& n : record.numbers) {
        if (!runs.contains(n.itemId))
            itemOrder << n.itemId;
        runs[n.itemId] << (n.first == n.last ? n.firstText
                                             : n.firstText + QStringLiteral("–") + n.lastText);
    }
    QStringList out;
    for (const QString& id : itemOrder) {
        const auto it = std::find_if(record.numbers.begin(), record.numbers.end(),
                                     [&](const IssuedNumbers& n) { return n.itemId == id; });
        const QString name = it->itemName.isEmpty() ? id : it->itemName;
        out << name + QLatin1Char(' ') + runs[id].join(QStringLiteral(", "));
    }
    return out.join(QStringLiteral("; "));
}

QList<PrintRecord> PrintHistory::newestFirst(TemplateStore& store, int last) {
    QList<PrintRecord> out;
    if (!extra_tables::exists(store.database(), kTable))
        return out;
    QSqlQuery q(store.database());
    q.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY ID DESC LIMIT ?")
                  .arg(recordsFrom(store.database())));
    q.addBindValue(last > 0 ? last : -1);
    if (q.exec())
        while (q.next())
            out << fromQuery(q);
    attachNumbers(store.database(), out);
    attachDetails(store.database(), out);
    attachCells(store.database(), out);
    return out;
}

std::optional<PrintRecord> PrintHistory::record(TemplateStore& store, qint64 id) {
    if (!extra_tables::exists(store.database(), kTable))
        return std::nullopt;
    QSqlQuery q(store.database());
    q.prepare(QStringLiteral("SELECT * FROM %1 WHERE ID = ?").arg(recordsFrom(store.database())));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    QList<PrintRecord> one{fromQuery(q)};
    attachNumbers(store.database(), one);
    attachDetails(store.database(), one);
    attachCells(store.database(), one);
    return one.first();
}

QString PrintHistory::pagesText(const PrintRecord& r) {
    const QString pages = QString::number(r.pages);
    return r.sides.isEmpty() ? pages : pages + QStringLiteral("（%1）").arg(r.sides);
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
