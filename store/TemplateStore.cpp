#include "store/TemplateStore.h"

#include "store/CodeTables.h"
#include "store/ExtraTables.h"
#include "store/Identifiers.h"
#include "store/Schema.h"
#include "store/Transaction.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUuid>
#include <algorithm>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QStringList kTemplateColumns = {"编号",     "模板名称", "参考图片", "证书纸型",
                                      "打印宽度", "打印高度", "纸张方向"};
const QStringList kTextColumns = {"ID",       "模板编号", "文本编号",   "文本名称",
                                  "文本内容", "文本字体", "文本字号",   "文本字色",
                                  "文本加粗", "文本倾斜", "文本删除线", "文本下划线",
                                  "文本角度", "文本左起", "文本上起",   "文本显示"};
const QStringList kPictureColumns = {"ID",       "模板编号", "图片编号", "图片名称",
                                     "图片路径", "图片内容", "图片宽度", "图片高度",
                                     "图片左起", "图片上起", "图片显示"};

QString newConnectionName() {
    return QStringLiteral("printdesk-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Opens `path` without ever creating it: SQLite's mode=rw refuses a missing file.
bool openExisting(QSqlDatabase& db, const QString& path, bool readOnly) {
    if (!QFileInfo(path).isFile())
        return false;
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery(readOnly ? QStringLiteral("mode=ro") : QStringLiteral("mode=rw"));
    db.setDatabaseName(url.toString(QUrl::FullyEncoded));
    // A lock held elsewhere fails at once instead of after the default 5 s wait.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=200"));
    return db.open();
}

// The three tables with every column the program reads.
bool hasTemplateSchema(const QSqlDatabase& db) {
    const auto check = [&](const QString& table, const QStringList& columns) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        q.addBindValue(table);
        if (!q.exec())
            return false;
        QStringList found;
        while (q.next())
            found << q.value(0).toString();
        for (const QString& c : columns)
            if (!found.contains(c))
                return false;
        return true;
    };
    return check("模板主表", kTemplateColumns) && check("文本内容表", kTextColumns) &&
           check("图片表", kPictureColumns);
}

// A NULL blob would read back as "no picture" just like an empty one; store empty as NULL.
QVariant blobValue(const QByteArray& bytes) {
    return bytes.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes);
}

const QString kBoxTable = QStringLiteral("文本排版表");

TextBox boxFromQuery(const QSqlQuery& q) {
    const QSqlRecord r = q.record();
    TextBox b;
    b.width = r.value("框宽").toDouble();
    b.height = r.value("框高").toDouble();
    b.hAlign = std::clamp(r.value("水平对齐").toInt(), 0, 2);
    b.vAlign = std::clamp(r.value("垂直对齐").toInt(), 0, 2);
    b.mode = std::clamp(r.value("排版方式").toInt(), 0, 2);
    if (!r.value("最小字号").isNull())
        b.minSize = r.value("最小字号").toDouble();
    b.letterSpacing = r.value("字间距").toDouble();
    b.lineSpacing = r.value("行间距").toDouble();
    b.vertical = r.value("竖排").toInt() != 0;
    return b;
}

// A column name and the value written to it.
using Fields = QList<std::pair<QString, QVariant>>;

template <typename Row> struct ItemColumns;

template <> struct ItemColumns<TextItemRow> {
    // Every column but ID, 模板编号 and 文本编号.
    static Fields fields(const TextItemRow& t) {
        return {{"文本名称", t.name},
                {"文本内容", t.content},
                {"文本字体", t.font},
                {"文本字号", t.size},
                {"文本字色", t.color},
                {"文本加粗", int(t.bold)},
                {"文本倾斜", int(t.italic)},
                {"文本删除线", int(t.strikeOut)},
                {"文本下划线", int(t.underline)},
                {"文本角度", t.angle},
                {"文本左起", t.left},
                {"文本上起", t.top},
                {"文本显示", int(t.visible)}};
    }
    static TextItemRow fromRecord(const QSqlRecord& r) {
        TextItemRow t;
        t.rowId = r.value("ID").toLongLong();
        t.templateId = r.value("模板编号").toString();
        t.id = r.value("文本编号").toString();
        t.name = r.value("文本名称").toString();
        t.content = r.value("文本内容").toString();
        t.font = r.value("文本字体").toString();
        t.size = r.value("文本字号").toDouble();
        t.color = r.value("文本字色").toInt();
        t.bold = r.value("文本加粗").toInt() != 0;
        t.italic = r.value("文本倾斜").toInt() != 0;
        t.strikeOut = r.value("文本删除线").toInt() != 0;
        t.underline = r.value("文本下划线").toInt() != 0;
        t.angle = r.value("文本角度").toDouble();
        t.left = r.value("文本左起").toDouble();
        t.top = r.value("文本上起").toDouble();
        t.visible = r.value("文本显示").toInt() != 0;
        return t;
    }
};

template <> struct ItemColumns<PictureItemRow> {
    // Every column but ID, 模板编号 and 图片编号.
    static Fields fields(const PictureItemRow& p) {
        return {
            {"图片名称", p.name},  {"图片路径", p.path},        {"图片内容", blobValue(p.content)},
            {"图片宽度", p.width}, {"图片高度", p.height},      {"图片左起", p.left},
            {"图片上起", p.top},   {"图片显示", int(p.visible)}};
    }
    static PictureItemRow fromRecord(const QSqlRecord& r) {
        PictureItemRow p;
        p.rowId = r.value("ID").toLongLong();
        p.templateId = r.value("模板编号").toString();
        p.id = r.value("图片编号").toString();
        p.name = r.value("图片名称").toString();
        p.path = r.value("图片路径").toString();
        p.content = r.value("图片内容").toByteArray();
        p.width = r.value("图片宽度").toDouble();
        p.height = r.value("图片高度").toDouble();
        p.left = r.value("图片左起").toDouble();
        p.top = r.value("图片上起").toDouble();
        p.visible = r.value("图片显示").toInt() != 0;
        return p;
    }
};

} // namespace

// What differs between 文本内容表 and 图片表 in the queries they share.
struct TemplateStore::ItemTable {
    QString table;
    QString idField;
    QString nameField;
    QString thirdField; // the item list's third column
    QString infix;      // between the template id and the counter of a new item id
    QString what;       // for messages
};

template <> const TemplateStore::ItemTable& TemplateStore::tableOf<TextItemRow>() {
    static const ItemTable table{"文本内容表", "文本编号", "文本名称",
                                 "文本内容",   "WB",       "text item"};
    return table;
}

template <> const TemplateStore::ItemTable& TemplateStore::tableOf<PictureItemRow>() {
    static const ItemTable table{"图片表",   "图片编号", "图片名称",
                                 "图片路径", "TP",       "picture item"};
    return table;
}

// Codes are read and written by code_tables; the description serves their new ids.
template <> const TemplateStore::ItemTable& TemplateStore::tableOf<CodeItemRow>() {
    static const ItemTable table{"条码表", "条码编号", "条码名称", "条码内容", "TM", "code item"};
    return table;
}

bool TemplateStore::hasBoxTable() const {
    return extra_tables::exists(m_db, kBoxTable);
}

// Inside the caller's transaction. No row means no box, so a default box leaves none behind and
// a database that never had a box never gets the table.
bool TemplateStore::writeTextBox(const QString& textId, const TextBox& box) {
    const bool exists = hasBoxTable();
    QSqlQuery q(m_db);
    if (exists && !exec(q, QStringLiteral("DELETE FROM 文本排版表 WHERE 文本编号 = ?"), {textId}))
        return false;
    if (box == TextBox())
        return true;
    QString error;
    if (!Schema::ensure(m_db, kBoxTable, &error))
        return fail(error);
    return exec(q,
                QStringLiteral("INSERT INTO 文本排版表 (文本编号, 框宽, 框高, 水平对齐, 垂直对齐, "
                               "排版方式, 最小字号, 字间距, 行间距, 竖排) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {textId, box.width, box.height, box.hAlign, box.vAlign, box.mode, box.minSize,
                 box.letterSpacing, box.lineSpacing, int(box.vertical)});
}

// The boxes of a template's texts (or of the one text `textId`), by 文本编号.
QHash<QString, TextBox> TemplateStore::textBoxes(const QString& templateId,
                                                 const QString& textId) const {
    QHash<QString, TextBox> boxes;
    if (!hasBoxTable())
        return boxes;
    QSqlQuery q(m_db);
    const bool ok =
        textId.isEmpty()
            ? exec(q,
                   QStringLiteral("SELECT b.* FROM 文本排版表 b JOIN 文本内容表 t "
                                  "ON t.文本编号 = b.文本编号 WHERE t.模板编号 = ?"),
                   {templateId})
            : exec(q, QStringLiteral("SELECT * FROM 文本排版表 WHERE 文本编号 = ?"), {textId});
    if (ok)
        while (q.next())
            boxes.insert(q.value("文本编号").toString(), boxFromQuery(q));
    return boxes;
}

bool TemplateStore::inTransaction(const std::function<bool()>& write) {
    Transaction tx(m_db);
    if (!tx.begun())
        return fail(tx.error());
    return write() && (tx.commit() || fail(tx.error()));
}

TemplateStore::TemplateStore() : m_connectionName(newConnectionName()) {}

TemplateStore::~TemplateStore() {
    close();
}

bool TemplateStore::fail(const QString& message) const {
    m_lastError = message;
    return false;
}

bool TemplateStore::failOpen(OpenFailure why, const QString& message) {
    close();
    m_openFailure = why;
    return fail(message);
}

bool TemplateStore::open(const QString& path) {
    close();
    m_openFailure = OpenFailure::None;
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (!openExisting(m_db, path, false)) {
        const QString err = m_db.lastError().text();
        return failOpen(QFileInfo(path).isFile() ? OpenFailure::NotTemplateDatabase
                                                 : OpenFailure::Missing,
                        err.isEmpty() ? QStringLiteral("no database file at %1").arg(path) : err);
    }
    QSqlQuery q(m_db);
    // Holding the lock for the connection's life keeps a second copy of the program out.
    bool ok = q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")) &&
              q.exec(QStringLiteral("PRAGMA foreign_keys=OFF")) &&
              q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    if (!ok) {
        // SQLITE_BUSY or SQLITE_LOCKED: another connection holds the file.
        const QString code = q.lastError().nativeErrorCode();
        const bool locked = code == QLatin1String("5") || code == QLatin1String("6");
        return failOpen(locked ? OpenFailure::Locked : OpenFailure::NotTemplateDatabase,
                        q.lastError().text());
    }
    ok = hasTemplateSchema(m_db);
    q.exec(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    if (!ok)
        return failOpen(OpenFailure::NotTemplateDatabase,
                        QStringLiteral("not a template database: %1").arg(path));
    // One check for every write, whichever module makes it: the connection itself refuses.
    if (!Schema::guardNewer(m_db))
        return failOpen(OpenFailure::NotTemplateDatabase, Schema::newerDatabase());
    m_path = QFileInfo(path).absoluteFilePath();
    removeLeftovers();
    return true;
}

void TemplateStore::close() {
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_path.clear();
}

bool TemplateStore::isOpen() const {
    return m_db.isValid() && m_db.isOpen();
}

bool TemplateStore::createEmpty(const QString& path, QString* error) {
    const auto setError = [&](const QString& e) {
        if (error)
            *error = e;
        return false;
    };
    if (QFileInfo::exists(path))
        return setError(QStringLiteral("%1 exists").arg(path));
    const QString tmp = path + QStringLiteral(".tmp");
    QFile::remove(tmp);
    bool ok = true;
    QString err;
    {
        const QString name = newConnectionName();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(tmp);
            ok = db.open();
            QSqlQuery q(db);
            for (const QString& statement : Schema::threeTables())
                ok = ok && q.exec(statement);
            if (!ok)
                err = q.lastError().text() + db.lastError().text();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (!ok || !QFile::rename(tmp, path)) {
        QFile::remove(tmp);
        return setError(err.isEmpty() ? QStringLiteral("cannot write %1").arg(path) : err);
    }
    return true;
}

bool TemplateStore::isTemplateDatabase(const QString& path, QString* error) {
    bool ok = false;
    QString err;
    const QString name = newConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        if (openExisting(db, path, true)) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next() &&
                q.value(0).toString() == QLatin1String("ok")) {
                ok = hasTemplateSchema(db);
                if (!ok)
                    err = QStringLiteral("the file does not hold the template tables");
            } else {
                err = QStringLiteral("the file is not an intact SQLite database");
            }
            q.finish();
        } else {
            err = QStringLiteral("the file cannot be opened");
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok && error)
        *error = err;
    return ok;
}

bool TemplateStore::exec(QSqlQuery& q, const QString& sql, const QVariantList& values) const {
    // A database of a newer version refuses the change when it is prepared.
    if (!q.prepare(sql))
        return fail(Schema::errorText(q.lastError()));
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec() || fail(Schema::errorText(q.lastError()));
}

bool TemplateStore::execOne(const QString& sql, const QVariantList& values,
                            const QString& missing) {
    QSqlQuery q(m_db);
    if (!exec(q, sql, values))
        return false;
    return q.numRowsAffected() == 1 || fail(missing);
}

QList<TemplateRow> TemplateStore::listTemplates() const {
    QList<TemplateRow> rows;
    QSqlQuery q(m_db);
    if (!exec(q, QStringLiteral("SELECT 编号, 模板名称 FROM 模板主表")))
        return rows;
    while (q.next()) {
        TemplateRow r;
        r.id = q.value(0).toString();
        r.name = q.value(1).toString();
        rows << r;
    }
    return rows;
}

std::optional<TemplateRow> TemplateStore::readTemplate(const QString& id) const {
    QSqlQuery q(m_db);
    if (!exec(q, QStringLiteral("SELECT * FROM 模板主表 WHERE 编号 = ?"), {id}) || !q.next())
        return std::nullopt;
    const QSqlRecord r = q.record();
    TemplateRow t;
    t.id = r.value("编号").toString();
    t.name = r.value("模板名称").toString();
    t.background = r.value("参考图片").toByteArray();
    t.paperType = r.value("证书纸型").toString();
    t.width = r.value("打印宽度").toDouble();
    t.height = r.value("打印高度").toDouble();
    t.orientation = r.value("纸张方向").toString();
    return t;
}

bool TemplateStore::templateExists(const QString& id) const {
    QSqlQuery q(m_db);
    return exec(q, QStringLiteral("SELECT 1 FROM 模板主表 WHERE 编号 = ?"), {id}) && q.next();
}

bool TemplateStore::insertTemplate(const TemplateRow& row) {
    QSqlQuery q(m_db);
    return exec(q,
                QStringLiteral("INSERT INTO 模板主表 (编号, 模板名称, 参考图片, 证书纸型, "
                               "打印宽度, 打印高度, 纸张方向) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {row.id, row.name, blobValue(row.background), row.paperType, row.width, row.height,
                 row.orientation});
}

bool TemplateStore::updateTemplate(const QString& id, const TemplateRow& row, bool keepBackground) {
    QVariantList values{row.name};
    if (!keepBackground)
        values << blobValue(row.background);
    values << row.paperType << row.orientation << row.width << row.height << id;
    const QString background = keepBackground ? QString() : QStringLiteral("参考图片 = ?, ");
    return execOne(QStringLiteral("UPDATE 模板主表 SET 模板名称 = ?, %1证书纸型 = ?, 纸张方向 = ?, "
                                  "打印宽度 = ?, 打印高度 = ? WHERE 编号 = ?")
                       .arg(background),
                   values, QStringLiteral("no template %1").arg(id));
}

bool TemplateStore::deleteTemplate(const QString& id) {
    return inTransaction([&] { return deleteTemplateRows(id); });
}

// Inside the caller's transaction.
bool TemplateStore::deleteTemplateRows(const QString& id) {
    // A template made later under the same id must not inherit these rows (its codes, and the
    // running numbers of its texts and codes among them).
    QString error;
    if (!extra_tables::deleteRowsOf(m_db, id, &error))
        return fail(error);
    for (const QString& sql : {QStringLiteral("DELETE FROM 文本内容表 WHERE 模板编号 = ?"),
                               QStringLiteral("DELETE FROM 图片表 WHERE 模板编号 = ?"),
                               QStringLiteral("DELETE FROM 模板主表 WHERE 编号 = ?")}) {
        QSqlQuery q(m_db);
        if (!exec(q, sql, {id}))
            return false;
    }
    return true;
}

bool TemplateStore::writeTemplate(const TemplateRow& row, RowChange::TemplateWrite how) {
    switch (how) {
    case RowChange::TemplateWrite::Insert:
        return insertTemplate(row);
    case RowChange::TemplateWrite::Delete:
        return deleteTemplateRows(row.id);
    case RowChange::TemplateWrite::Update:
        break;
    }
    return updateTemplate(row.id, row, false);
}

QString TemplateStore::nextTemplateId() const {
    // Numerically highest, so MB999 is followed by MB1000 and then MB1001.
    QSqlQuery q(m_db);
    qint64 highest = 0;
    if (exec(q, QStringLiteral("SELECT 编号 FROM 模板主表 WHERE 编号 LIKE 'MB%'"))) {
        while (q.next())
            highest = std::max(highest, ids::counterAfterPrefix(q.value(0).toString(), "MB"));
    }
    QString id = ids::nextId(QStringLiteral("MB"), 3, highest);
    // An id typed by hand (MB01) could still collide; step past it.
    while (templateExists(id))
        id = ids::nextId(QStringLiteral("MB"), 3, ids::counterAfterPrefix(id, "MB"));
    return id;
}

QList<ItemListEntry> TemplateStore::itemList(const ItemTable& t, const QString& templateId) const {
    QList<ItemListEntry> rows;
    QSqlQuery q(m_db);
    if (exec(q,
             QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE 模板编号 = ? ORDER BY %1 ASC")
                 .arg(t.idField, t.nameField, t.thirdField, t.table),
             {templateId}))
        while (q.next())
            rows << ItemListEntry{q.value(0).toString(), q.value(1).toString(),
                                  q.value(2).toString()};
    return rows;
}

template <typename Row> QList<Row> TemplateStore::itemRows(const QString& templateId) const {
    QList<Row> rows;
    QSqlQuery q(m_db);
    if (exec(q,
             QStringLiteral("SELECT * FROM %1 WHERE 模板编号 = ? ORDER BY ID ASC")
                 .arg(tableOf<Row>().table),
             {templateId}))
        while (q.next())
            rows << ItemColumns<Row>::fromRecord(q.record());
    return rows;
}

template <typename Row> std::optional<Row> TemplateStore::readItem(const QString& id) const {
    const ItemTable& t = tableOf<Row>();
    QSqlQuery q(m_db);
    if (!exec(q, QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(t.table, t.idField), {id}) ||
        !q.next())
        return std::nullopt;
    return ItemColumns<Row>::fromRecord(q.record());
}

bool TemplateStore::itemExists(const ItemTable& t, const QString& id) const {
    QSqlQuery q(m_db);
    return exec(q, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(t.table, t.idField), {id}) &&
           q.next();
}

template <typename Row> bool TemplateStore::insertItem(const Row& row, bool keepRowId) {
    const ItemTable& t = tableOf<Row>();
    // A NULL ID takes the next one.
    QStringList columns{QStringLiteral("ID"), QStringLiteral("模板编号"), t.idField};
    QVariantList values{keepRowId && row.rowId > 0 ? QVariant(row.rowId) : QVariant(),
                        row.templateId, row.id};
    for (const auto& [column, value] : ItemColumns<Row>::fields(row)) {
        columns << column;
        values << value;
    }
    const QStringList marks(columns.size(), QStringLiteral("?"));
    QSqlQuery q(m_db);
    return exec(
        q,
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(t.table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        values);
}

template <typename Row> bool TemplateStore::updateItem(const Row& row) {
    const ItemTable& t = tableOf<Row>();
    QStringList assignments;
    QVariantList values;
    for (const auto& [column, value] : ItemColumns<Row>::fields(row)) {
        assignments << column + QStringLiteral(" = ?");
        values << value;
    }
    values << row.id;
    return execOne(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                       .arg(t.table, assignments.join(QStringLiteral(", ")), t.idField),
                   values, QStringLiteral("no %1 %2").arg(t.what, row.id));
}

bool TemplateStore::deleteItem(const ItemTable& t, const QString& id) {
    QSqlQuery q(m_db);
    return exec(q, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(t.table, t.idField), {id});
}

QString TemplateStore::nextItemId(const ItemTable& t, const QString& templateId) const {
    const QString prefix = templateId + t.infix;
    QSqlQuery q(m_db);
    qint64 n = 0;
    if (exec(q,
             QStringLiteral("SELECT %1 FROM %2 WHERE 模板编号 = ? ORDER BY ID DESC LIMIT 1")
                 .arg(t.idField, t.table),
             {templateId}) &&
        q.next())
        n = ids::counterAfterPrefix(q.value(0).toString(), prefix);
    QString id = ids::nextId(prefix, 3, n);
    // Ids are unique across the table; a hand-typed id may already hold the next number.
    while (itemExists(t, id))
        id = ids::nextId(prefix, 3, ids::counterAfterPrefix(id, prefix));
    return id;
}

QList<ItemListEntry> TemplateStore::textItemList(const QString& templateId) const {
    return itemList(tableOf<TextItemRow>(), templateId);
}
// A text's box is read and written with its row.
QList<TextItemRow> TemplateStore::textItems(const QString& templateId) const {
    QList<TextItemRow> rows = itemRows<TextItemRow>(templateId);
    const QHash<QString, TextBox> boxes = textBoxes(templateId);
    for (TextItemRow& row : rows)
        row.box = boxes.value(row.id);
    return rows;
}
std::optional<TextItemRow> TemplateStore::readTextItem(const QString& id) const {
    std::optional<TextItemRow> row = readItem<TextItemRow>(id);
    if (row)
        row->box = textBoxes(QString(), id).value(id);
    return row;
}
bool TemplateStore::insertTextItem(const TextItemRow& row) {
    return inTransaction([&] { return insertItem(row) && writeTextBox(row.id, row.box); });
}
bool TemplateStore::updateTextItem(const TextItemRow& row) {
    return inTransaction([&] { return updateItem(row) && writeTextBox(row.id, row.box); });
}
bool TemplateStore::deleteTextItem(const QString& id) {
    return inTransaction(
        [&] { return deleteItem(tableOf<TextItemRow>(), id) && writeTextBox(id, TextBox()); });
}
bool TemplateStore::textItemExists(const QString& id) const {
    return itemExists(tableOf<TextItemRow>(), id);
}
QString TemplateStore::nextTextItemId(const QString& templateId) const {
    return nextItemId(tableOf<TextItemRow>(), templateId);
}

QList<ItemListEntry> TemplateStore::pictureItemList(const QString& templateId) const {
    return itemList(tableOf<PictureItemRow>(), templateId);
}
QList<PictureItemRow> TemplateStore::pictureItems(const QString& templateId) const {
    return itemRows<PictureItemRow>(templateId);
}
std::optional<PictureItemRow> TemplateStore::readPictureItem(const QString& id) const {
    return readItem<PictureItemRow>(id);
}
bool TemplateStore::insertPictureItem(const PictureItemRow& row) {
    return insertItem(row);
}
bool TemplateStore::updatePictureItem(const PictureItemRow& row) {
    return updateItem(row);
}
bool TemplateStore::deletePictureItem(const QString& id) {
    return deleteItem(tableOf<PictureItemRow>(), id);
}
bool TemplateStore::pictureItemExists(const QString& id) const {
    return itemExists(tableOf<PictureItemRow>(), id);
}
QString TemplateStore::nextPictureItemId(const QString& templateId) const {
    return nextItemId(tableOf<PictureItemRow>(), templateId);
}

QList<CodeItemRow> TemplateStore::codeItems(const QString& templateId) const {
    return code_tables::codeItems(m_db, templateId);
}

std::optional<CodeItemRow> TemplateStore::readCodeItem(const QString& id) const {
    return code_tables::readCodeItem(m_db, id);
}

bool TemplateStore::codeItemExists(const QString& id) const {
    return readCodeItem(id).has_value();
}

bool TemplateStore::insertCodeItem(const CodeItemRow& row) {
    if (codeItemExists(row.id))
        return fail(QStringLiteral("条码编号“%1”已存在").arg(row.id));
    Transaction tx(m_db);
    if (!tx.begun())
        return fail(tx.error());
    CodeItemRow fresh = row;
    fresh.rowId = 0;
    QString error;
    if (!code_tables::writeCode(m_db, row.id, fresh, &error))
        return fail(error);
    return tx.commit() || fail(tx.error());
}

QString TemplateStore::nextCodeItemId(const QString& templateId) const {
    if (!extra_tables::exists(m_db, code_tables::kCodeTable))
        return ids::nextId(templateId + QStringLiteral("TM"), 3, 0);
    return nextItemId(tableOf<CodeItemRow>(), templateId);
}

QHash<QString, CounterRow> TemplateStore::counters(const QString& templateId) const {
    return code_tables::counters(m_db, templateId);
}

std::optional<CounterRow> TemplateStore::readCounter(const QString& itemId) const {
    return code_tables::readCounter(m_db, itemId);
}

namespace {

// The file a path names once links are followed; for a file not there yet, its folder's.
QString resolvedPath(const QString& path) {
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return dir.isEmpty() ? info.absoluteFilePath() : dir + QLatin1Char('/') + info.fileName();
}

// Puts what was written to a file, or a folder's names, on the disk.
bool syncToDisk(const QString& path, bool folder) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Syncs `from`, renames it over `to` in one step (rename replaces atomically, so `to` is at
// every moment the old file or the new one) and syncs the folder so the new name lasts.
bool replaceDurably(const QString& from, const QString& to) {
    if (!syncToDisk(from, false) ||
        std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    syncToDisk(QFileInfo(to).absolutePath(), true);
    return true;
}

QString restorePartOf(const QString& dbPath) {
    return dbPath + QStringLiteral(".restore-part");
}

// Names the part file of a running backup, wherever it is, so a later start can remove it.
QString backupNoteOf(const QString& dbPath) {
    return dbPath + QStringLiteral(".backup-part");
}

} // namespace

void TemplateStore::removeLeftovers() const {
    QFile::remove(restorePartOf(m_path));
    const QFileInfo db(m_path);
    QDir folder = db.absoluteDir();
    for (const QString& name :
         folder.entryList({db.fileName() + QStringLiteral(".before-restore-*.part")}, QDir::Files))
        folder.remove(name);
    QFile note(backupNoteOf(m_path));
    if (note.open(QIODevice::ReadOnly)) {
        const QString part = QString::fromUtf8(note.readAll());
        note.close();
        if (part.endsWith(QLatin1String(".part")))
            QFile::remove(part);
        note.remove();
    }
}

QString TemplateStore::strandedCopyOf(const QString& path) {
    const QString part = restorePartOf(path);
    return !QFileInfo::exists(path) && isTemplateDatabase(part) ? part : QString();
}

bool TemplateStore::backupTo(const QString& target) {
    if (!isOpen())
        return fail(QStringLiteral("no database is open"));
    // Replacing the open file would send every later change to a deleted file.
    if (resolvedPath(target) == resolvedPath(m_path))
        return fail(QStringLiteral("不能备份到当前使用的数据库文件。"));
    const QString tmp = target + QStringLiteral(".part");
    QFile::remove(tmp);
    QFile note(backupNoteOf(m_path));
    if (note.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        note.write(QFileInfo(tmp).absoluteFilePath().toUtf8());
        note.close();
    }
    QSqlQuery q(m_db);
    bool ok = exec(q, QStringLiteral("VACUUM INTO ?"), {tmp});
    if (ok && !replaceDurably(tmp, target))
        ok = fail(QStringLiteral("cannot write %1").arg(target));
    if (!ok)
        QFile::remove(tmp);
    note.remove();
    return ok;
}

bool TemplateStore::restoreFrom(const QString& source, QString* keptCopy) {
    QString why;
    if (!isTemplateDatabase(source, &why))
        return fail(why);
    const QString current = m_path;
    if (resolvedPath(source) == resolvedPath(current))
        return fail(QStringLiteral("所选文件就是当前使用的数据库。"));
    // The source is taken first (it may itself be an earlier kept copy), and the copy is what
    // gets checked: it is the file that will be renamed into place.
    const QString incoming = restorePartOf(current);
    QFile::remove(incoming);
    if (!QFile::copy(source, incoming) || !isTemplateDatabase(incoming, &why)) {
        QFile::remove(incoming);
        return fail(why.isEmpty() ? QStringLiteral("cannot copy %1").arg(source) : why);
    }
    // Every restore keeps its own copy of what it replaced; none overwrites another.
    QString kept = current + QStringLiteral(".before-restore-") +
                   QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = kept.section(QLatin1Char('~'), 0, 0) + QStringLiteral("~%1").arg(n);
    // The kept copy is a consistent snapshot taken through the open connection, on the disk
    // before the current file is replaced.
    if (!backupTo(kept)) {
        QFile::remove(incoming);
        return false;
    }
    close();
    if (!replaceDurably(incoming, current)) {
        QFile::remove(incoming);
        open(current);
        return fail(QStringLiteral("cannot replace %1").arg(current));
    }
    if (!open(current)) {
        // The checked copy would not open: put the kept copy back the same way.
        const QString err = m_lastError;
        if (QFile::copy(kept, incoming))
            replaceDurably(incoming, current);
        open(current);
        return fail(err);
    }
    if (keptCopy)
        *keptCopy = kept;
    return true;
}

bool TemplateStore::applyRows(const RowChange& change) {
    Transaction transaction(m_db);
    if (!transaction.begun())
        return fail(transaction.error());
    if (change.tpl && !writeTemplate(*change.tpl, change.tplWrite))
        return false;
    // The same ID as before, so an undone delete is the very row it was.
    for (const auto& [id, row] : change.texts)
        if (!deleteItem(tableOf<TextItemRow>(), id) || (row && !insertItem(*row, true)))
            return false;
    // The boxes go with their rows: written, replaced and taken away in the same step.
    for (const auto& [id, row] : change.texts)
        if (!writeTextBox(id, row ? row->box : TextBox()))
            return false;
    for (const auto& [id, row] : change.pictures)
        if (!deleteItem(tableOf<PictureItemRow>(), id) || (row && !insertItem(*row, true)))
            return false;
    QString error;
    for (const auto& [id, row] : change.codes)
        if (!code_tables::writeCode(m_db, id, row, &error))
            return fail(error);
    for (const auto& [id, row] : change.counters)
        if (!code_tables::writeCounter(m_db, id, row, &error))
            return fail(error);
    return transaction.commit() || fail(transaction.error());
}
