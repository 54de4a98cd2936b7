#include "store/TemplateFile.h"

#include "store/ExtraTables.h"
#include "store/Schema.h"
#include "store/TemplateStore.h"
#include "store/Transaction.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QtEndian>

namespace {

// SQLite's application_id of a .pdt file: "PDT1".
constexpr qint32 kApplicationId = 0x50445431;
const QString kInfoTable = QStringLiteral("模板文件信息");
const QString kFormat = QStringLiteral("蓝舟排印台模板");
constexpr int kVersion = 1;
const QStringList kItemTables = {QStringLiteral("模板主表"), QStringLiteral("文本内容表"),
                                 QStringLiteral("图片表")};

QString foreignFile() {
    return QStringLiteral("所选文件不是蓝舟排印台的模板文件，未导入任何内容。");
}
QString damagedFile(const QString& why) {
    return QStringLiteral("模板文件已损坏（%1），未导入任何内容。").arg(why);
}

// Every table a .pdt may hold, in the order they are written and read back.
QStringList knownTables() {
    return kItemTables + extra_tables::perTemplate();
}

// A connection of its own to another SQLite file, removed with this object.
class OtherFile {
public:
    OtherFile(const QString& path, bool readOnly)
        : m_name(QStringLiteral("printdesk-pdt-") +
                 QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        url.setQuery(readOnly ? QStringLiteral("mode=ro") : QStringLiteral("mode=rwc"));
        m_db.setDatabaseName(url.toString(QUrl::FullyEncoded));
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        m_open = (!readOnly || QFileInfo(path).isFile()) && m_db.open();
    }
    ~OtherFile() {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    QSqlDatabase& db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
    bool m_open = false;
};

QStringList columnsIn(const QSqlDatabase& db, const QString& schema, const QString& table) {
    QStringList out;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?, ?)"));
    q.addBindValue(table);
    q.addBindValue(schema);
    if (q.exec())
        while (q.next())
            out << q.value(0).toString();
    return out;
}

// The tables of `schema` with all their rows, in a fixed order; nullopt with `error` when one
// cannot be read or is not one a .pdt holds.
std::optional<QList<TemplateFile::Table>> readTables(const QSqlDatabase& db, const QString& schema,
                                                     QString* error) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND "
                               "name NOT LIKE 'sqlite_%'")
                    .arg(schema))) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    QStringList present;
    while (q.next())
        present << q.value(0).toString();
    present.removeAll(kInfoTable);
    for (const QString& name : present)
        if (!knownTables().contains(name)) {
            *error = QStringLiteral("unknown table %1").arg(name);
            return std::nullopt;
        }
    QList<TemplateFile::Table> tables;
    for (const QString& name : knownTables()) {
        if (!present.contains(name))
            continue;
        TemplateFile::Table t;
        t.name = name;
        t.columns = columnsIn(db, schema, name);
        QStringList cols, order;
        for (int i = 0; i < t.columns.size(); ++i) {
            cols << extra_tables::quoted(t.columns[i]);
            order << QString::number(i + 1);
        }
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        if (!rows.exec(QStringLiteral("SELECT %1 FROM %2.%3 ORDER BY %4")
                           .arg(cols.join(QStringLiteral(", ")), schema, extra_tables::quoted(name),
                                order.join(QStringLiteral(", "))))) {
            *error = rows.lastError().text();
            return std::nullopt;
        }
        while (rows.next()) {
            QVariantList values;
            for (int i = 0; i < t.columns.size(); ++i)
                values << rows.value(i);
            t.rows << values;
        }
        tables << t;
    }
    return tables;
}

// SHA-256 over every table, column and value with its kind, so that any changed byte shows.
QString digest(const QList<TemplateFile::Table>& tables) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    const auto addNumber = [&](qint64 n) {
        const qint64 le = qToLittleEndian(n);
        h.addData(QByteArrayView(reinterpret_cast<const char*>(&le), sizeof le));
    };
    const auto addBytes = [&](char kind, const QByteArray& bytes) {
        h.addData(QByteArrayView(&kind, 1));
        addNumber(bytes.size());
        h.addData(bytes);
    };
    for (const TemplateFile::Table& t : tables) {
        addBytes('t', t.name.toUtf8());
        addNumber(t.columns.size());
        for (const QString& c : t.columns)
            addBytes('c', c.toUtf8());
        addNumber(t.rows.size());
        for (const QVariantList& row : t.rows)
            for (const QVariant& v : row) {
                if (v.isNull()) {
                    addBytes('n', {});
                    continue;
                }
                switch (v.typeId()) {
                case QMetaType::LongLong:
                case QMetaType::Int:
                    addBytes('i', QByteArray::number(v.toLongLong()));
                    break;
                case QMetaType::Double: {
                    const double d = v.toDouble();
                    addBytes('r', QByteArray(reinterpret_cast<const char*>(&d), sizeof d));
                    break;
                }
                case QMetaType::QByteArray:
                    addBytes('b', v.toByteArray());
                    break;
                default:
                    addBytes('s', v.toString().toUtf8());
                }
            }
    }
    return QString::fromLatin1(h.result().toHex());
}

bool execBound(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* error) {
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}

} // namespace

QString TemplateFile::renumbered(const QString& id, const QString& from, const QString& to) {
    if (from == to)
        return id;
    if (id.startsWith(from))
        return to + id.mid(from.size());
    return to + id; // an id typed by hand still becomes the new template's own
}

bool TemplateFile::write(TemplateStore& store, const QString& templateId, const QString& path,
                         QString* error) {
    QString why;
    const auto failed = [&](const QString& message) {
        if (error)
            *error = QStringLiteral("导出失败：%1").arg(message);
        return false;
    };
    if (!store.templateExists(templateId))
        return failed(QStringLiteral("没有编号为“%1”的模板。").arg(templateId));
    // Writing over the open database would replace every template with this one.
    if (QFileInfo(path).exists() &&
        QFileInfo(path).canonicalFilePath() == QFileInfo(store.path()).canonicalFilePath())
        return failed(QStringLiteral("不能导出到当前使用的数据库文件。"));
    QSqlDatabase& db = store.database();
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    if (!TemplateStore::createEmpty(part, &why))
        return failed(why);
    // The other tables this database has, laid out by the schema as this version makes them.
    QStringList extras;
    for (const QString& t : extra_tables::perTemplate())
        if (extra_tables::exists(db, t))
            extras << t;
    {
        OtherFile file(part, false);
        QSqlQuery q(file.db());
        bool ok = file.isOpen();
        for (const QString& t : extras)
            ok = ok && Schema::ensure(file.db(), t, &why);
        ok =
            ok &&
            q.exec(
                QStringLiteral("CREATE TABLE %1 (键 TEXT PRIMARY KEY, 值 TEXT)").arg(kInfoTable)) &&
            q.exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId));
        if (!ok) {
            why += q.lastError().text() + file.db().lastError().text();
            QFile::remove(part);
            return failed(why);
        }
    }
    bool ok = true;
    {
        QSqlQuery q(db);
        ok = execBound(q, QStringLiteral("ATTACH DATABASE ? AS pdt"), {part}, &why);
        if (ok) {
            Transaction tx(db);
            ok = tx.begun();
            const auto copy = [&](const QString& table, const QString& where,
                                  const QVariantList& values) {
                // The columns both have: a table of an older layout that was only read lacks
                // the columns later steps add.
                const QStringList here = columnsIn(db, QStringLiteral("main"), table);
                QStringList cols;
                for (const QString& c : columnsIn(db, QStringLiteral("pdt"), table))
                    if (here.contains(c))
                        cols << extra_tables::quoted(c);
                const QString list = cols.join(QStringLiteral(", "));
                return execBound(q,
                                 QStringLiteral("INSERT INTO pdt.%1 (%2) SELECT %2 FROM main.%1 "
                                                "WHERE %3")
                                     .arg(extra_tables::quoted(table), list, where),
                                 values, &why);
            };
            ok = ok && copy(QStringLiteral("模板主表"), QStringLiteral("编号 = ?"), {templateId}) &&
                 copy(QStringLiteral("文本内容表"), QStringLiteral("模板编号 = ?"), {templateId}) &&
                 copy(QStringLiteral("图片表"), QStringLiteral("模板编号 = ?"), {templateId});
            for (const QString& t : extras) {
                if (!ok)
                    break;
                const auto sel = extra_tables::rowsOf(db, QStringLiteral("main"), t, templateId);
                if (sel)
                    ok = copy(t, sel->where, sel->values);
            }
            std::optional<QList<Table>> tables;
            if (ok) {
                tables = readTables(db, QStringLiteral("pdt"), &why);
                ok = tables.has_value();
            }
            if (ok) {
                const auto name = store.readTemplate(templateId);
                const QList<std::pair<QString, QString>> info = {
                    {QStringLiteral("格式"), kFormat},
                    {QStringLiteral("版本"), QString::number(kVersion)},
                    {QStringLiteral("模板编号"), templateId},
                    {QStringLiteral("模板名称"), name ? name->name : QString()},
                    {QStringLiteral("校验"), digest(*tables)}};
                for (const auto& [key, value] : info)
                    ok = ok && execBound(q,
                                         QStringLiteral("INSERT INTO pdt.%1 (键, 值) VALUES (?, ?)")
                                             .arg(kInfoTable),
                                         {key, value}, &why);
            }
            if (ok && !tx.commit()) {
                why = tx.error();
                ok = false;
            }
        }
        q.exec(QStringLiteral("DETACH DATABASE pdt"));
    }
    if (ok && QFileInfo::exists(path) && !QFile::remove(path)) {
        why = QStringLiteral("cannot replace %1").arg(path);
        ok = false;
    }
    if (ok && !QFile::rename(part, path)) {
        why = QStringLiteral("cannot write %1").arg(path);
        ok = false;
    }
    if (!ok) {
        QFile::remove(part);
        return failed(why);
    }
    return true;
}

std::optional<TemplateFile::Contents> TemplateFile::read(const QString& path, QString* error) {
    const auto refuse = [&](const QString& message) -> std::optional<Contents> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (!QFileInfo(path).isFile())
        return refuse(QStringLiteral("找不到文件：%1").arg(path));
    OtherFile file(path, true);
    if (!file.isOpen())
        return refuse(foreignFile());
    QSqlQuery q(file.db());
    // Not SQLite at all fails on the first read of the header.
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next())
        return refuse(foreignFile());
    if (q.value(0).toInt() != kApplicationId)
        return refuse(foreignFile());
    if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next() ||
        q.value(0).toString() != QLatin1String("ok"))
        return refuse(damagedFile(QStringLiteral("数据库结构不完整")));
    QHash<QString, QString> info;
    if (!q.exec(QStringLiteral("SELECT 键, 值 FROM %1").arg(kInfoTable)))
        return refuse(foreignFile());
    while (q.next())
        info.insert(q.value(0).toString(), q.value(1).toString());
    if (info.value(QStringLiteral("格式")) != kFormat)
        return refuse(foreignFile());
    if (info.value(QStringLiteral("版本")).toInt() > kVersion)
        return refuse(QStringLiteral("该模板文件来自更新版本的蓝舟排印台，未导入任何内容。"));

    QString why;
    auto tables = readTables(file.db(), QStringLiteral("main"), &why);
    if (!tables)
        return refuse(damagedFile(why));
    if (digest(*tables) != info.value(QStringLiteral("校验")))
        return refuse(damagedFile(QStringLiteral("校验不符")));

    Contents c;
    c.templateId = info.value(QStringLiteral("模板编号"));
    c.templateName = info.value(QStringLiteral("模板名称"));
    // The three tables with every column the program reads, one template, its own items.
    const auto column = [&](const Table& t, const QString& name) {
        return t.columns.indexOf(name);
    };
    if (tables->size() < 3 || (*tables)[0].name != kItemTables[0] ||
        (*tables)[1].name != kItemTables[1] || (*tables)[2].name != kItemTables[2])
        return refuse(foreignFile());
    const Table& tpl = (*tables)[0];
    const int idAt = column(tpl, QStringLiteral("编号"));
    if (idAt < 0 || tpl.rows.size() != 1 || tpl.rows[0][idAt].toString() != c.templateId ||
        c.templateId.isEmpty())
        return refuse(damagedFile(QStringLiteral("模板行不符")));
    for (int i = 1; i <= 2; ++i) {
        const int owner = column((*tables)[i], QStringLiteral("模板编号"));
        if (owner < 0)
            return refuse(foreignFile());
        for (const QVariantList& row : (*tables)[i].rows)
            if (row[owner].toString() != c.templateId)
                return refuse(damagedFile(QStringLiteral("项目不属于该模板")));
    }
    c.tables = std::move(*tables);
    return c;
}

bool TemplateFile::import(TemplateStore& store, const Contents& contents, const QString& newId,
                          QString* error) {
    const QString id = newId.isEmpty() ? contents.templateId : newId;
    QString why;
    const auto failed = [&](const QString& message) {
        if (error)
            *error = QStringLiteral("导入失败：%1").arg(message);
        return false;
    };
    if (id.trimmed().isEmpty())
        return failed(QStringLiteral("模板编号不能为空"));
    if (store.templateExists(id))
        return failed(QStringLiteral("模板编号“%1”已存在，未导入任何内容。").arg(id));
    QSqlDatabase& db = store.database();
    Transaction tx(db);
    if (!tx.begun())
        return failed(tx.error());
    QSqlQuery q(db);
    for (const Table& t : contents.tables) {
        // Tables are made by the schema, never from the file's own description of them.
        if (!Schema::knows(t.name))
            return failed(QStringLiteral("表“%1”的结构无法识别").arg(t.name));
        if (!Schema::ensure(db, t.name, &why))
            return failed(why);
        // Row ids are this database's own; ids of the template and its items follow the new id.
        const QStringList here = extra_tables::columns(db, t.name);
        QList<int> taken;
        QStringList names;
        for (int i = 0; i < t.columns.size(); ++i)
            if (t.columns[i] != QLatin1String("ID") && here.contains(t.columns[i])) {
                taken << i;
                names << extra_tables::quoted(t.columns[i]);
            }
        if (names.isEmpty())
            continue;
        const QString sql =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(extra_tables::quoted(t.name), names.join(QStringLiteral(", ")),
                     QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        for (const QVariantList& row : t.rows) {
            QVariantList values;
            for (int i : taken) {
                const QVariant& v = row[i];
                const bool isId = t.columns[i].endsWith(QStringLiteral("编号")) && !v.isNull();
                values << (isId ? QVariant(renumbered(v.toString(), contents.templateId, id)) : v);
            }
            if (!execBound(q, sql, values, &why))
                return failed(why);
        }
    }
    return tx.commit() || failed(tx.error());
}
