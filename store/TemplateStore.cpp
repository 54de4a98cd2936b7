#include "store/TemplateStore.h"

#include "store/CodeTables.h"
#include "store/ExtraTables.h"
#include "store/Identifiers.h"
#include "store/ItemBounds.h"
#include "store/ItemTraits.h"
#include "store/Schema.h"
#include "store/Transaction.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <tuple>
#include <type_traits>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Whether an item row stands where its template's paper allows (see item_bounds): the paper
// read alone, without its picture.
template <typename Row> bool fitsItsPaper(const QSqlDatabase& db, const Row& row) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 打印宽度, 打印高度 FROM 模板主表 WHERE 编号 = ?"));
    q.addBindValue(row.templateId);
    const bool found = q.exec() && q.next();
    return item_bounds::fits(found ? q.value(0).toDouble() : 0, found ? q.value(1).toDouble() : 0,
                             row);
}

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
const QString kFieldsTable = QStringLiteral("文本字段表");

TextBox boxFromQuery(const QSqlQuery& q) {
    const QSqlRecord r = q.record();
    TextBox b;
    b.width = r.value("框宽").toDouble();
    b.height = r.value("框高").toDouble();
    b.hAlign = std::clamp(r.value("水平对齐").toInt(), 0, 2);
    b.vAlign = std::clamp(r.value("垂直对齐").toInt(), 0, 2);
    b.mode = std::clamp(r.value("排版方式").toInt(), 0, int(TextBox::kLastMode));
    if (!r.value("最小字号").isNull())
        b.minSize = r.value("最小字号").toDouble();
    b.letterSpacing = r.value("字间距").toDouble();
    b.lineSpacing = r.value("行间距").toDouble();
    b.vertical = r.value("竖排").toInt() != 0;
    return b;
}

// A column name and the value written to it.
using Fields = QList<std::pair<QString, QVariant>>;

// How each type of member reaches SQL and comes back: yes/no as 0 or 1, bytes as a blob.
template <typename T> QVariant sqlValue(const T& v) {
    if constexpr (std::is_same_v<T, bool>)
        return int(v);
    else if constexpr (std::is_same_v<T, QByteArray>)
        return blobValue(v);
    else
        return QVariant(v);
}

template <typename T> void readSql(const QVariant& value, T& v) {
    if constexpr (std::is_same_v<T, bool>)
        v = value.toInt() != 0;
    else if constexpr (std::is_same_v<T, int>)
        v = value.toInt();
    else if constexpr (std::is_same_v<T, double>)
        v = value.toDouble();
    else if constexpr (std::is_same_v<T, QByteArray>)
        v = value.toByteArray();
    else
        v = value.toString();
}

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Every column of an item but ID, 模板编号 and its 编号.
template <typename Row> Fields fieldsOf(const Row& row) {
    Fields out;
    ItemTraits<Row>::fields(row, [&](const char* column, const char*, const auto& member) {
        out << std::make_pair(text(column), sqlValue(member));
    });
    return out;
}

template <typename Row> Row rowFrom(const QSqlRecord& r) {
    Row row;
    row.rowId = r.value("ID").toLongLong();
    row.templateId = r.value("模板编号").toString();
    row.id = r.value(text(ItemTraits<Row>::info.idColumn)).toString();
    ItemTraits<Row>::fields(row, [&](const char* column, const char*, auto& member) {
        readSql(r.value(text(column)), member);
    });
    return row;
}

} // namespace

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

// 条码表 is made by the first code written; a database without it has no codes.
template <typename Row> bool TemplateStore::hasItemTable() const {
    return !ItemTraits<Row>::info.ownTable || extra_tables::exists(m_db, text(ItemTraits<Row>::info.table));
}

template <typename Row> bool TemplateStore::ensureItemTable() {
    if constexpr (ItemTraits<Row>::info.ownTable) {
        QString error;
        return Schema::ensure(m_db, text(ItemTraits<Row>::info.table), &error) || fail(error);
    }
    return true;
}

// A text's box is read and written with its row; the other kinds keep nothing beside theirs.
void TemplateStore::readBeside(QList<TextItemRow>& rows, const QString& templateId,
                               const QString& textId) const {
    const QHash<QString, TextBox> boxes = textBoxes(templateId, textId);
    const QSet<QString> hidden = textsHiddenWhenEmpty(templateId, textId);
    for (TextItemRow& row : rows) {
        row.box = boxes.value(row.id);
        row.hideWhenFieldsEmpty = hidden.contains(row.id);
    }
}

bool TemplateStore::writeBeside(const QString& textId, const TextItemRow* row) {
    return writeTextBox(textId, row ? row->box : TextBox()) &&
           writeFieldsFlag(textId, row && row->hideWhenFieldsEmpty);
}

// Inside the caller's transaction; as for boxes, only a text that has the flag has a row.
bool TemplateStore::writeFieldsFlag(const QString& textId, bool hideWhenEmpty) {
    QSqlQuery q(m_db);
    if (extra_tables::exists(m_db, kFieldsTable) &&
        !exec(q, QStringLiteral("DELETE FROM 文本字段表 WHERE 文本编号 = ?"), {textId}))
        return false;
    if (!hideWhenEmpty)
        return true;
    QString error;
    if (!Schema::ensure(m_db, kFieldsTable, &error))
        return fail(error);
    return exec(q, QStringLiteral("INSERT INTO 文本字段表 (文本编号, 空时不打印) VALUES (?, 1)"),
                {textId});
}

QSet<QString> TemplateStore::textsHiddenWhenEmpty(const QString& templateId,
                                                  const QString& textId) const {
    QSet<QString> out;
    if (!extra_tables::exists(m_db, kFieldsTable))
        return out;
    QSqlQuery q(m_db);
    const bool ok =
        textId.isEmpty()
            ? exec(q,
                   QStringLiteral("SELECT f.文本编号 FROM 文本字段表 f JOIN 文本内容表 t "
                                  "ON t.文本编号 = f.文本编号 WHERE t.模板编号 = ? AND f.空时不打印 = 1"),
                   {templateId})
            : exec(q, QStringLiteral("SELECT 文本编号 FROM 文本字段表 WHERE 文本编号 = ? AND 空时不打印 = 1"),
                   {textId});
    if (ok)
        while (q.next())
            out.insert(q.value(0).toString());
    return out;
}

template <typename Row>
QList<Row> TemplateStore::selectItems(const QString& column, const QString& value) const {
    QList<Row> rows;
    QSqlQuery q(m_db);
    if (hasItemTable<Row>() &&
        exec(q,
             QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY ID ASC")
                 .arg(text(ItemTraits<Row>::info.table), column),
             {value}))
        while (q.next())
            rows << rowFrom<Row>(q.record());
    return rows;
}

template <typename Row> QList<Row> TemplateStore::items(const QString& templateId) const {
    QList<Row> rows = selectItems<Row>(QStringLiteral("模板编号"), templateId);
    readBeside(rows, templateId, QString());
    return rows;
}

template <typename Row> std::optional<Row> TemplateStore::readItem(const QString& id) const {
    QList<Row> rows = selectItems<Row>(text(ItemTraits<Row>::info.idColumn), id);
    if (rows.isEmpty())
        return std::nullopt;
    readBeside(rows, QString(), id);
    return rows.first();
}

template <typename Row>
QList<ItemListEntry> TemplateStore::itemList(const QString& templateId) const {
    using T = ItemTraits<Row>;
    QList<ItemListEntry> rows;
    QSqlQuery q(m_db);
    if (hasItemTable<Row>() &&
        exec(q,
             QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE 模板编号 = ? ORDER BY %1 ASC")
                 .arg(text(T::info.idColumn), text(T::info.nameColumn), text(T::info.valueColumn),
                      text(T::info.table)),
             {templateId}))
        while (q.next())
            rows << ItemListEntry{q.value(0).toString(), q.value(1).toString(),
                                  q.value(2).toString()};
    return rows;
}

template <typename Row> bool TemplateStore::itemExists(const QString& id) const {
    QSqlQuery q(m_db);
    return hasItemTable<Row>() &&
           exec(q,
                QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                    .arg(text(ItemTraits<Row>::info.table), text(ItemTraits<Row>::info.idColumn)),
                {id}) &&
           q.next();
}

// Inside the caller's transaction.
template <typename Row> bool TemplateStore::insertRow(const Row& row, bool keepRowId) {
    if (!fitsItsPaper(m_db, row))
        return fail(item_bounds::refused(row.id));
    // A NULL ID takes the next one.
    QStringList columns{QStringLiteral("ID"), QStringLiteral("模板编号"),
                        text(ItemTraits<Row>::info.idColumn)};
    QVariantList values{keepRowId && row.rowId > 0 ? QVariant(row.rowId) : QVariant(),
                        row.templateId, row.id};
    for (const auto& [column, value] : fieldsOf(row)) {
        columns << column;
        values << value;
    }
    const QStringList marks(columns.size(), QStringLiteral("?"));
    QSqlQuery q(m_db);
    return ensureItemTable<Row>() &&
           exec(q,
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(text(ItemTraits<Row>::info.table), columns.join(QStringLiteral(", ")),
                         marks.join(QStringLiteral(", "))),
                values);
}

template <typename Row> bool TemplateStore::deleteRow(const QString& id) {
    QSqlQuery q(m_db);
    return !hasItemTable<Row>() ||
           exec(q,
                QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                    .arg(text(ItemTraits<Row>::info.table), text(ItemTraits<Row>::info.idColumn)),
                {id});
}

// Inside the caller's transaction: item `id` gets exactly `row`, its ID too, or none, so an
// undone delete is the very row it was.
template <typename Row>
bool TemplateStore::writeItem(const QString& id, const std::optional<Row>& row) {
    return deleteRow<Row>(id) && (!row || insertRow(*row, true)) &&
           writeBeside(id, row ? &*row : nullptr);
}

// The table's UNIQUE 编号 refuses an id taken in any template.
template <typename Row> bool TemplateStore::insertItem(const Row& row) {
    return inTransaction([&] { return insertRow(row, false) && writeBeside(row.id, &row); });
}

template <typename Row> bool TemplateStore::updateItem(const Row& row) {
    using T = ItemTraits<Row>;
    QStringList assignments;
    QVariantList values;
    for (const auto& [column, value] : fieldsOf(row)) {
        assignments << column + QStringLiteral(" = ?");
        values << value;
    }
    values << row.id;
    if (!fitsItsPaper(m_db, row))
        return fail(item_bounds::refused(row.id));
    return inTransaction([&] {
        return execOne(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                           .arg(text(T::info.table), assignments.join(QStringLiteral(", ")),
                                text(T::info.idColumn)),
                       values, QStringLiteral("no %1 item %2").arg(text(T::info.clipKind), row.id)) &&
               writeBeside(row.id, &row);
    });
}

template <typename Row> bool TemplateStore::deleteItem(const QString& id) {
    return inTransaction(
        [&] { return deleteRow<Row>(id) && writeBeside(id, static_cast<const Row*>(nullptr)); });
}

template <typename Row> QString TemplateStore::nextItemId(const QString& templateId) const {
    using T = ItemTraits<Row>;
    const QString prefix = templateId + text(T::info.idInfix);
    QSqlQuery q(m_db);
    qint64 n = 0;
    if (hasItemTable<Row>() &&
        exec(q,
             QStringLiteral("SELECT %1 FROM %2 WHERE 模板编号 = ? ORDER BY ID DESC LIMIT 1")
                 .arg(text(T::info.idColumn), text(T::info.table)),
             {templateId}) &&
        q.next())
        n = ids::counterAfterPrefix(q.value(0).toString(), prefix);
    QString id = ids::nextId(prefix, 3, n);
    // Ids are unique across the table; a hand-typed id may already hold the next number.
    while (itemExists<Row>(id))
        id = ids::nextId(prefix, 3, ids::counterAfterPrefix(id, prefix));
    return id;
}

// Every kind's functions, for the callers outside this file.
#define PRINTDESK_ITEM_FUNCTIONS(Row)                                                          \
    template QList<Row> TemplateStore::items<Row>(const QString&) const;                       \
    template QList<ItemListEntry> TemplateStore::itemList<Row>(const QString&) const;          \
    template std::optional<Row> TemplateStore::readItem<Row>(const QString&) const;            \
    template bool TemplateStore::insertItem<Row>(const Row&);                                  \
    template bool TemplateStore::updateItem<Row>(const Row&);                                  \
    template bool TemplateStore::deleteItem<Row>(const QString&);                              \
    template bool TemplateStore::itemExists<Row>(const QString&) const;                        \
    template QString TemplateStore::nextItemId<Row>(const QString&) const;
PRINTDESK_ITEM_FUNCTIONS(TextItemRow)
PRINTDESK_ITEM_FUNCTIONS(PictureItemRow)
PRINTDESK_ITEM_FUNCTIONS(CodeItemRow)
#undef PRINTDESK_ITEM_FUNCTIONS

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
    // A part file and the journal SQLite kept beside it while writing the part; never the
    // database's own journal, which SQLite needs to roll back a cut-off write.
    const auto removePart = [](const QString& part) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
    };
    removePart(restorePartOf(m_path));
    const QFileInfo db(m_path);
    QDir folder = db.absoluteDir();
    for (const QString& name :
         folder.entryList({db.fileName() + QStringLiteral(".before-restore-*.part"),
                           db.fileName() + QStringLiteral(".before-restore-*.part-journal")},
                          QDir::Files))
        folder.remove(name);
    QFile note(backupNoteOf(m_path));
    if (note.open(QIODevice::ReadOnly)) {
        const QString part = QString::fromUtf8(note.readAll());
        note.close();
        if (part.endsWith(QLatin1String(".part")))
            removePart(part);
        note.remove();
    }
    // Kept copies beyond the newest few: each is a whole database, and restores repeated (or
    // killed and run again) would otherwise fill the disk.
    const QRegularExpression kept(QStringLiteral("^%1\\.before-restore-(\\d{8}-\\d{6})(?:~(\\d+))?$")
                                      .arg(QRegularExpression::escape(db.fileName())));
    QList<std::tuple<QString, int, QString>> copies; // time, number within the second, name
    for (const QString& name :
         folder.entryList({db.fileName() + QStringLiteral(".before-restore-*")}, QDir::Files)) {
        const auto m = kept.match(name);
        if (m.hasMatch())
            copies.append({m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt(),
                           name});
    }
    std::sort(copies.begin(), copies.end(), std::greater<>());
    for (qsizetype i = kKeptCopies; i < copies.size(); ++i)
        folder.remove(std::get<2>(copies[i]));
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
    return applyRows(change, {});
}

bool TemplateStore::applyRows(const RowChange& change,
                              const std::function<bool(QString* error)>& alongside) {
    Transaction transaction(m_db);
    if (!transaction.begun())
        return fail(transaction.error());
    if (alongside) {
        QString error;
        if (!alongside(&error))
            return fail(error);
    }
    if (change.tpl && !writeTemplate(*change.tpl, change.tplWrite))
        return false;
    bool ok = true;
    forEachItemRow([&](auto kind) {
        using Row = typename decltype(kind)::type;
        for (const auto& [id, row] : itemsOf<Row>(change))
            ok = ok && writeItem<Row>(id, row);
    });
    if (!ok)
        return false;
    QString error;
    for (const auto& [id, row] : change.counters)
        if (!code_tables::writeCounter(m_db, id, row, &error))
            return fail(error);
    return transaction.commit() || fail(transaction.error());
}
