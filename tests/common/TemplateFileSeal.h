#pragma once

#include "store/Schema.h"
#include "store/TemplateFile.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace testing_helpers {

// Writes into a template file the checksum its tables give now, so that a file changed on
// purpose (as an attacker would, who can compute the checksum too) reaches the checks behind
// it. The tables are read as the program reads them: in the schema's order, columns in table
// order, rows sorted by every column. False when the file has no place for the checksum.
inline bool resealTemplateFile(const QString& path) {
    const QString name = QStringLiteral("reseal-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QList<TemplateFile::Table> tables;
            QSqlQuery q(db);
            for (const QString& table : Schema::tables().mid(0, 3) + Schema::perTemplate()) {
                TemplateFile::Table t{table, {}, {}};
                q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
                q.addBindValue(table);
                if (q.exec())
                    while (q.next())
                        t.columns << q.value(0).toString();
                if (t.columns.isEmpty())
                    continue;
                QStringList cols, order;
                for (int i = 0; i < t.columns.size(); ++i) {
                    cols << QLatin1Char('"') + t.columns[i] + QLatin1Char('"');
                    order << QString::number(i + 1);
                }
                if (q.exec(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY %3")
                               .arg(cols.join(QLatin1Char(',')), table, order.join(QLatin1Char(',')))))
                    while (q.next()) {
                        QVariantList row;
                        for (int i = 0; i < t.columns.size(); ++i)
                            row << q.value(i);
                        t.rows << row;
                    }
                tables << t;
            }
            q.prepare(QStringLiteral("UPDATE 模板文件信息 SET 值 = ? WHERE 键 = '校验'"));
            q.addBindValue(TemplateFile::checksum(tables));
            ok = q.exec() && q.numRowsAffected() == 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace testing_helpers
