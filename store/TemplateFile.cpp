#include "store/TemplateFile.h"

#include "store/BackSides.h"
#include "store/ExtraTables.h"
#include "store/ItemTraits.h"
#include "store/Schema.h"
#include "store/TemplateStore.h"
#include "store/Transaction.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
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
constexpr int kVersion = 2; // 2: a template with its back; files of one template stay 1
const QString kBackTable = QStringLiteral("背面表");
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

// A connection of its own to another SQLite file, removed with this object. A file only read
// is opened immutable: SQLite then takes no lock and writes no journal, -wal or -shm beside it.
class OtherFile {
public:
    OtherFile(const QString& path, bool readOnly)
        : m_name(QStringLiteral("printdesk-pdt-") +
                 QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        url.setQuery(readOnly ? QStringLiteral("mode=ro&immutable=1") : QStringLiteral("mode=rwc"));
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

// A column as the schema makes it.
struct Column {
    QString type; // INTEGER, REAL, TEXT or BLOB
    bool notNull = false;
};
using Layout = QHash<QString, Column>;

// The columns of every table a .pdt holds as this version's schema makes them, read from a
// database the schema lays out in memory.
const QHash<QString, Layout>& schemaLayout() {
    static const QHash<QString, Layout> layout = [] {
        QHash<QString, Layout> out;
        const QString name = QStringLiteral("printdesk-pdt-schema");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            if (db.open()) {
                QSqlQuery q(db);
                for (const QString& statement : Schema::threeTables())
                    q.exec(statement);
                for (const QString& t : extra_tables::perTemplate())
                    Schema::ensure(db, t, nullptr);
                for (const QString& t : knownTables()) {
                    q.prepare(QStringLiteral(
                        "SELECT name, upper(type), \"notnull\" FROM pragma_table_info(?)"));
                    q.addBindValue(t);
                    if (q.exec())
                        while (q.next())
                            out[t].insert(q.value(0).toString(),
                                          Column{q.value(1).toString(), q.value(2).toBool()});
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (out.size() != knownTables().size())
            qFatal("the schema's tables cannot be laid out in memory");
        return out;
    }();
    return layout;
}

// Whether a value read from a file may stand in the column: NULL where the column allows it,
// numbers in number columns, text in text columns, bytes in picture columns.
bool fits(const QVariant& v, const Column& column) {
    if (v.isNull())
        return !column.notNull;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return column.type == QLatin1String("INTEGER") || column.type == QLatin1String("REAL");
    case QMetaType::QString:
        return column.type == QLatin1String("TEXT");
    case QMetaType::QByteArray:
        return column.type == QLatin1String("BLOB");
    default:
        return false;
    }
}

// What a column takes, in the words of a message.
QString wanted(const Column& column) {
    if (column.type == QLatin1String("TEXT"))
        return QStringLiteral("应为文字");
    if (column.type == QLatin1String("BLOB"))
        return QStringLiteral("应为图片数据");
    return QStringLiteral("应为数字");
}

// Why reading a file's tables stopped.
struct ReadError {
    QString why;
    bool tooLarge = false; // past the bounds, not damaged
};

// Whether `table` keeps within the bounds, asked of SQLite before any value is read: its rows,
// the longest value of each column and the bytes of all its values, added to `*total`.
bool withinBounds(const QSqlDatabase& db, const QString& schema, const QString& table,
                  const QStringList& columns, qint64* total, ReadError* error) {
    const auto refuse = [&](const QString& why) {
        *error = {why, true};
        return false;
    };
    const QString from = schema + QLatin1Char('.') + extra_tables::quoted(table);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(from)) || !q.next()) {
        *error = {q.lastError().text()};
        return false;
    }
    if (q.value(0).toLongLong() > TemplateFile::kMaxRows)
        return refuse(QStringLiteral("“%1”有 %2 行，最多 %3 行")
                          .arg(table)
                          .arg(q.value(0).toLongLong())
                          .arg(TemplateFile::kMaxRows));
    if (columns.isEmpty())
        return true;
    QStringList longest, sizes;
    for (const QString& c : columns) {
        longest << QStringLiteral("max(length(%1))").arg(extra_tables::quoted(c));
        sizes << QStringLiteral("total(length(CAST(%1 AS BLOB)))").arg(extra_tables::quoted(c));
    }
    if (!q.exec(QStringLiteral("SELECT %1, %2 FROM %3")
                    .arg(longest.join(QStringLiteral(", ")), sizes.join(QStringLiteral(" + ")),
                         from)) ||
        !q.next()) {
        *error = {q.lastError().text()};
        return false;
    }
    const Layout layout = schemaLayout().value(table);
    for (int i = 0; i < columns.size(); ++i) {
        const qint64 length = q.value(i).toLongLong();
        const bool picture = layout.value(columns[i]).type == QLatin1String("BLOB");
        if (picture && length > TemplateFile::kMaxPictureBytes)
            return refuse(QStringLiteral("“%1”中的一张图片有 %2 字节，最多 %3 字节")
                              .arg(table)
                              .arg(length)
                              .arg(TemplateFile::kMaxPictureBytes));
        if (!picture && length > TemplateFile::kMaxTextLength)
            return refuse(QStringLiteral("“%1”的“%2”中有一项长 %3 字，最多 %4 字")
                              .arg(table, columns[i])
                              .arg(length)
                              .arg(TemplateFile::kMaxTextLength));
    }
    *total += qint64(q.value(columns.size()).toDouble());
    if (*total > TemplateFile::kMaxFileBytes)
        return refuse(QStringLiteral("内容超过 %1 字节").arg(TemplateFile::kMaxFileBytes));
    return true;
}

// The tables of `schema` with all their rows, in a fixed order; nullopt with `error` when one
// cannot be read, is not one a .pdt holds, lacks a column of the schema, holds a value of the
// wrong type or is past the bounds.
std::optional<QList<TemplateFile::Table>> readTables(const QSqlDatabase& db, const QString& schema,
                                                     ReadError* error) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND "
                               "name NOT LIKE 'sqlite_%'")
                    .arg(schema))) {
        *error = {q.lastError().text()};
        return std::nullopt;
    }
    QStringList present;
    while (q.next())
        present << q.value(0).toString();
    present.removeAll(kInfoTable);
    for (const QString& name : present)
        if (!knownTables().contains(name)) {
            *error = {QStringLiteral("unknown table %1").arg(name)};
            return std::nullopt;
        }
    QList<TemplateFile::Table> tables;
    qint64 total = 0;
    for (const QString& name : knownTables()) {
        if (!present.contains(name))
            continue;
        TemplateFile::Table t;
        t.name = name;
        t.columns = columnsIn(db, schema, name);
        const Layout layout = schemaLayout().value(name);
        for (auto it = layout.begin(); it != layout.end(); ++it)
            if (!t.columns.contains(it.key())) {
                *error = {QStringLiteral("“%1”缺少“%2”").arg(name, it.key())};
                return std::nullopt;
            }
        if (!withinBounds(db, schema, name, t.columns, &total, error))
            return std::nullopt;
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
            *error = {rows.lastError().text()};
            return std::nullopt;
        }
        // Columns a later version adds are carried as they are; the schema's are typed.
        QList<std::optional<Column>> typed;
        for (const QString& c : t.columns)
            typed << (layout.contains(c) ? std::optional(layout.value(c)) : std::nullopt);
        while (rows.next()) {
            QVariantList values;
            for (int i = 0; i < t.columns.size(); ++i) {
                values << rows.value(i);
                if (typed[i] && !fits(values.last(), *typed[i])) {
                    *error = {QStringLiteral("“%1”的“%2”%3")
                                  .arg(name, t.columns[i], wanted(*typed[i]))};
                    return std::nullopt;
                }
            }
            t.rows << values;
        }
        tables << t;
    }
    return tables;
}

} // namespace

QString TemplateFile::checksum(const QList<Table>& tables) {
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

namespace {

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
    const QString backId = back_sides::backOf(store, templateId);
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
            for (const QString& one : QStringList{templateId, backId}) {
                if (one.isEmpty())
                    continue;
                ok = ok && copy(QStringLiteral("模板主表"), QStringLiteral("编号 = ?"), {one}) &&
                     copy(QStringLiteral("文本内容表"), QStringLiteral("模板编号 = ?"), {one}) &&
                     copy(QStringLiteral("图片表"), QStringLiteral("模板编号 = ?"), {one});
                for (const QString& t : extras) {
                    if (!ok)
                        break;
                    const auto sel = extra_tables::rowsOf(db, QStringLiteral("main"), t, one);
                    if (sel)
                        ok = copy(t, sel->where, sel->values);
                }
            }
            std::optional<QList<Table>> tables;
            if (ok) {
                ReadError readError;
                tables = readTables(db, QStringLiteral("pdt"), &readError);
                ok = tables.has_value();
                if (!ok)
                    why = readError.why;
            }
            if (ok) {
                const auto name = store.readTemplate(templateId);
                QList<std::pair<QString, QString>> info = {
                    {QStringLiteral("格式"), kFormat},
                    {QStringLiteral("版本"), QString::number(backId.isEmpty() ? 1 : kVersion)},
                    {QStringLiteral("模板编号"), templateId},
                    {QStringLiteral("模板名称"), name ? name->name : QString()},
                    {QStringLiteral("校验"), checksum(*tables)}};
                if (const auto back = backId.isEmpty() ? std::nullopt : store.readTemplate(backId))
                    info << std::pair{QStringLiteral("背面模板编号"), backId}
                         << std::pair{QStringLiteral("背面模板名称"), back->name};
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

namespace {

// The column of `table`'s rows that names what a row is: the template's 编号, an item's id, or
// for a table keyed by item (a box, a running number, a link) that item's id.
int keyColumn(const TemplateFile::Table& table) {
    if (table.name == kItemTables[0])
        return table.columns.indexOf(QStringLiteral("编号"));
    for (int i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].endsWith(QStringLiteral("编号")) &&
            table.columns[i] != QStringLiteral("模板编号"))
            return i;
    return -1;
}

// Why a row of the file is not its template's own; empty when every row is: the one row of
// 模板主表 is the template, every row naming a template names it, and every row of a table
// keyed by item is keyed by one of the file's texts, pictures or codes.
QString foreignRow(const TemplateFile::Contents& c) {
    if (c.templateId.isEmpty() || c.tables.size() < 3)
        return QStringLiteral("模板行不符");
    for (int i = 0; i < 3; ++i)
        if (c.tables[i].name != kItemTables[i])
            return QStringLiteral("缺少“%1”").arg(kItemTables[i]);
    const TemplateFile::Table& tpl = c.tables[0];
    const int idAt = keyColumn(tpl);
    if (idAt < 0 || tpl.rows.size() != 1 || tpl.rows[0][idAt].toString() != c.templateId)
        return QStringLiteral("模板行不符");
    QSet<QString> items;
    forEachItemRow([&](auto kind) {
        using Row = typename decltype(kind)::type;
        const QString table = QString::fromUtf8(ItemTraits<Row>::info.table);
        for (const TemplateFile::Table& t : c.tables) {
            const int at = t.columns.indexOf(QString::fromUtf8(ItemTraits<Row>::info.idColumn));
            if (t.name == table && at >= 0)
                for (const QVariantList& row : t.rows)
                    items.insert(row[at].toString());
        }
    });
    for (const TemplateFile::Table& t : c.tables.mid(1)) {
        const int owner = t.columns.indexOf(QStringLiteral("模板编号"));
        const int key = keyColumn(t);
        if (owner < 0 && key < 0)
            return QStringLiteral("“%1”的行无法对应到模板").arg(t.name);
        for (const QVariantList& row : t.rows)
            if (owner >= 0 ? row[owner].toString() != c.templateId
                           : !items.contains(row[key].toString()))
                return QStringLiteral("“%1”中有不属于该模板的行").arg(t.name);
    }
    return {};
}

// The rows of `all` that are template `id`'s: its row of 模板主表, rows naming it in 模板编号,
// and rows keyed by one of its items.
TemplateFile::Contents rowsOf(const TemplateFile::Contents& all, const QString& id,
                              const QString& name) {
    QSet<QString> items;
    forEachItemRow([&](auto kind) {
        using Row = typename decltype(kind)::type;
        const QString table = QString::fromUtf8(ItemTraits<Row>::info.table);
        for (const TemplateFile::Table& t : all.tables) {
            const int at = t.columns.indexOf(QString::fromUtf8(ItemTraits<Row>::info.idColumn));
            const int owner = t.columns.indexOf(QStringLiteral("模板编号"));
            if (t.name == table && at >= 0 && owner >= 0)
                for (const QVariantList& row : t.rows)
                    if (row[owner].toString() == id)
                        items.insert(row[at].toString());
        }
    });
    TemplateFile::Contents mine;
    mine.templateId = id;
    mine.templateName = name;
    for (const TemplateFile::Table& t : all.tables) {
        TemplateFile::Table part{t.name, t.columns, {}};
        const int owner = t.name == kItemTables[0] ? keyColumn(t)
                                                   : t.columns.indexOf(QStringLiteral("模板编号"));
        const int key = keyColumn(t);
        for (const QVariantList& row : t.rows)
            if (owner >= 0 ? row[owner].toString() == id
                           : key >= 0 && items.contains(row[key].toString()))
                part.rows << row;
        mine.tables << part;
    }
    return mine;
}

qsizetype rowCount(const TemplateFile::Contents& c) {
    qsizetype n = 0;
    for (const TemplateFile::Table& t : c.tables)
        n += t.rows.size();
    return n;
}

// The first bytes of an SQLite file: its magic, and the write and read versions, 2 for WAL.
enum class Header { NotSqlite, Rollback, Wal };
Header headerOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Header::NotSqlite;
    const QByteArray head = file.read(100);
    if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return Header::NotSqlite;
    return head[18] == 2 || head[19] == 2 ? Header::Wal : Header::Rollback;
}

QString tooLarge(const QString& why) {
    return QStringLiteral("模板文件超出程序能导入的大小（%1），未导入任何内容。").arg(why);
}

} // namespace

std::optional<TemplateFile::Contents> TemplateFile::read(const QString& path, QString* error) {
    const auto refuse = [&](const QString& message) -> std::optional<Contents> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (!QFileInfo(path).isFile())
        return refuse(QStringLiteral("找不到文件：%1").arg(path));
    if (QFileInfo(path).size() > kMaxFileBytes)
        return refuse(tooLarge(QStringLiteral("文件有 %1 字节，最多 %2 字节")
                                   .arg(QFileInfo(path).size())
                                   .arg(kMaxFileBytes)));
    // This program writes files in rollback mode only; one in WAL mode was changed elsewhere,
    // and what it holds may be partly in a -wal file that an immutable reader never sees.
    switch (headerOf(path)) {
    case Header::NotSqlite:
        return refuse(foreignFile());
    case Header::Wal:
        return refuse(damagedFile(QStringLiteral("文件处于预写日志模式，不是蓝舟排印台写出的")));
    case Header::Rollback:
        break;
    }
    OtherFile file(path, true);
    if (!file.isOpen())
        return refuse(foreignFile());
    QSqlQuery q(file.db());
    // Not SQLite at all fails on the first read of the header.
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next())
        return refuse(foreignFile());
    if (q.value(0).toInt() != kApplicationId)
        return refuse(foreignFile());
    // No integrity_check: it would run the file's own CHECK, generated column and index
    // expressions, which can take gigabytes and hours. A file cut short is seen by its size;
    // other damage to the structure fails a read below or changes what is read, and the
    // checksum then does not match.
    qint64 pages = -1, pageSize = -1;
    if (q.exec(QStringLiteral("PRAGMA page_count")) && q.next())
        pages = q.value(0).toLongLong();
    if (q.exec(QStringLiteral("PRAGMA page_size")) && q.next())
        pageSize = q.value(0).toLongLong();
    if (pages < 0 || pageSize <= 0 || pages * pageSize != QFileInfo(path).size())
        return refuse(damagedFile(QStringLiteral("文件不完整")));
    ReadError why;
    qint64 total = 0;
    const QStringList infoColumns = {QStringLiteral("键"), QStringLiteral("值")};
    if (!extra_tables::exists(file.db(), kInfoTable) ||
        columnsIn(file.db(), QStringLiteral("main"), kInfoTable) != infoColumns)
        return refuse(foreignFile());
    if (!withinBounds(file.db(), QStringLiteral("main"), kInfoTable, infoColumns, &total, &why))
        return refuse(why.tooLarge ? tooLarge(why.why) : foreignFile());
    QHash<QString, QString> info;
    if (!q.exec(QStringLiteral("SELECT 键, 值 FROM %1").arg(kInfoTable)))
        return refuse(foreignFile());
    while (q.next())
        info.insert(q.value(0).toString(), q.value(1).toString());
    if (info.value(QStringLiteral("格式")) != kFormat)
        return refuse(foreignFile());
    if (info.value(QStringLiteral("版本")).toInt() > kVersion)
        return refuse(QStringLiteral("该模板文件来自更新版本的蓝舟排印台，未导入任何内容。"));

    auto tables = readTables(file.db(), QStringLiteral("main"), &why);
    if (!tables)
        return refuse(why.tooLarge ? tooLarge(why.why) : damagedFile(why.why));
    if (checksum(*tables) != info.value(QStringLiteral("校验")))
        return refuse(damagedFile(QStringLiteral("校验不符")));

    Contents c;
    c.templateId = info.value(QStringLiteral("模板编号"));
    c.templateName = info.value(QStringLiteral("模板名称"));
    c.tables = std::move(*tables);
    const QString backId = info.value(QStringLiteral("背面模板编号"));
    if (!backId.isEmpty()) {
        // The pair: every row is the template's or its back's, never both or neither.
        if (backId == c.templateId)
            return refuse(damagedFile(QStringLiteral("背面模板行不符")));
        const qsizetype rows = rowCount(c);
        auto back = std::make_shared<Contents>(
            rowsOf(c, backId, info.value(QStringLiteral("背面模板名称"))));
        c = rowsOf(c, c.templateId, c.templateName);
        if (rowCount(c) + rowCount(*back) != rows)
            return refuse(damagedFile(QStringLiteral("有不属于这两个模板的行")));
        if (const QString foreign = foreignRow(*back); !foreign.isEmpty())
            return refuse(damagedFile(QStringLiteral("背面：") + foreign));
        c.back = std::move(back);
    }
    const QString foreign = foreignRow(c);
    if (!foreign.isEmpty())
        return refuse(damagedFile(foreign));
    return c;
}

bool TemplateFile::import(TemplateStore& store, const Contents& contents, const QString& newId,
                          QString* error, QString* backId) {
    const QString id = newId.isEmpty() ? contents.templateId : newId;
    const auto failed = [&](const QString& message) {
        if (error)
            *error = QStringLiteral("导入失败：%1").arg(message);
        return false;
    };
    if (id.trimmed().isEmpty())
        return failed(QStringLiteral("模板编号不能为空"));
    if (store.templateExists(id))
        return failed(QStringLiteral("模板编号“%1”已存在，未导入任何内容。").arg(id));
    // Only the template's own rows, whoever made the contents.
    for (const Contents* one : {&contents, contents.back.get()})
        if (one)
            if (const QString foreign = foreignRow(*one); !foreign.isEmpty())
                return failed(QStringLiteral("%1，未导入任何内容。").arg(foreign));
    QSqlDatabase& db = store.database();
    Transaction tx(db);
    if (!tx.begun())
        return failed(tx.error());
    QString why;
    if (!importRows(store, contents, id, &why))
        return failed(why);
    if (contents.back) {
        // The back keeps its id where it is free; it never takes the front's.
        QString back = contents.back->templateId;
        if (store.templateExists(back) || back == id)
            back = store.nextTemplateId();
        if (!importRows(store, *contents.back, back, &why))
            return failed(why);
        QSqlQuery q(db);
        if (!Schema::ensure(db, kBackTable, &why) ||
            !execBound(q,
                       QStringLiteral("INSERT OR REPLACE INTO 背面表 (模板编号, 背面模板编号) "
                                      "VALUES (?, ?)"),
                       {id, back}, &why))
            return failed(why);
        if (backId)
            *backId = back;
    }
    return tx.commit() || failed(tx.error());
}

bool TemplateFile::importRows(TemplateStore& store, const Contents& contents, const QString& id,
                              QString* error) {
    QString why;
    const auto failed = [&](const QString& message) {
        *error = message;
        return false;
    };
    QSqlDatabase& db = store.database();
    QSqlQuery q(db);
    for (const Table& t : contents.tables) {
        // The back a template names is the one that came with it in the file, if any.
        if (t.name == kBackTable)
            continue;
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
        const int key = keyColumn(t);
        for (const QVariantList& row : t.rows) {
            QVariantList values;
            for (int i : taken) {
                const QVariant& v = row[i];
                const bool isId = t.columns[i].endsWith(QStringLiteral("编号")) && !v.isNull();
                values << (isId ? QVariant(renumbered(v.toString(), contents.templateId, id)) : v);
            }
            q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            if (q.exec())
                continue;
            // SQLITE_CONSTRAINT, in its primary or extended code: a key already in the
            // database (an item of another template, a stray row) or twice in the file.
            if ((q.lastError().nativeErrorCode().toInt() & 0xff) == 19 && key >= 0)
                return failed(QStringLiteral("编号“%1”在“%2”中已被占用，未导入任何内容。")
                                  .arg(renumbered(row[key].toString(), contents.templateId, id),
                                       t.name));
            return failed(Schema::errorText(q.lastError()));
        }
    }
    return true;
}
