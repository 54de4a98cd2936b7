#include "store/Schema.h"

#include "store/ExtraTables.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace {

struct Table {
    QString name;
    bool perTemplate = false;
    QStringList statements; // CREATE TABLE and its indexes, as version 1 made them
};

using Step = Schema::Step;

// The changes of the layout, one a version, in order. Every table is made as version 1 made it
// and then taken through each step that names it, so a table made today and one upgraded from
// an old database are the same. Adding a column is one entry, for instance
//     {2, "条码表", {"ALTER TABLE 条码表 ADD COLUMN 边距 REAL"}},
// and a later table is one entry in allTables(), made at its first write whatever the version.
// Steps never touch the three tables.
const QList<Step>& steps() {
    static const QList<Step> list = {
        // The first layout with a number. The program before it made the tables beyond the
        // three with these very columns, so its databases only take the number.
        {1, {}, {}},
    };
    return list;
}

// The three tables, as resources/schema.sql lays them out, each with its indexes.
QList<Table> threeFromContract() {
    QFile file(QStringLiteral(":/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the schema resource is missing");
    static const QRegularExpression owner(
        QStringLiteral(
            "^\\s*CREATE\\s+(?:TABLE\\s+(\\S+)\\s*\\(|INDEX\\s+\\S+\\s+ON\\s+([^\\s(]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QList<Table> three;
    for (const QString& s : QString::fromUtf8(file.readAll()).split(';', Qt::SkipEmptyParts)) {
        const QString statement = s.trimmed();
        if (statement.isEmpty())
            continue;
        const auto m = owner.match(statement);
        if (!m.hasMatch())
            qFatal("schema resource: a statement that makes no table or index");
        const QString table = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        auto it = std::find_if(three.begin(), three.end(),
                               [&](const Table& t) { return t.name == table; });
        if (it == three.end())
            it = three.insert(three.end(), Table{table, false, {}});
        it->statements << statement;
    }
    return three;
}

const QList<Table>& allTables() {
    static const QList<Table> list =
        threeFromContract() +
        QList<Table>{
            {QStringLiteral("文本排版表"),
             true,
             {QStringLiteral(
                 "CREATE TABLE 文本排版表 (文本编号 TEXT PRIMARY KEY, 框宽 REAL, 框高 REAL, "
                 "水平对齐 INTEGER, 垂直对齐 INTEGER, 排版方式 INTEGER, 最小字号 REAL, "
                 "字间距 REAL, 行间距 REAL, 竖排 INTEGER)")}},
            {QStringLiteral("条码表"),
             true,
             {QStringLiteral(
                  "CREATE TABLE 条码表(ID INTEGER PRIMARY KEY AUTOINCREMENT, 模板编号 TEXT "
                  "NOT NULL, 条码编号 TEXT NOT NULL UNIQUE, 条码名称 TEXT, 码制 TEXT, "
                  "条码内容 TEXT, 纠错级别 TEXT, 条码左起 REAL, 条码上起 REAL, 条码宽度 "
                  "REAL, 条码高度 REAL, 条码角度 INTEGER, 条码颜色 INTEGER, 显示文字 "
                  "INTEGER, 条码显示 INTEGER)"),
              QStringLiteral("CREATE INDEX 条码表_模板编号 ON 条码表(模板编号)")}},
            {QStringLiteral("计数表"),
             true,
             {QStringLiteral(
                 "CREATE TABLE 计数表(项目编号 TEXT PRIMARY KEY, 前缀 TEXT, 起始 INTEGER, "
                 "步长 INTEGER, 位数 INTEGER, 后缀 TEXT)")}},
            // The counters that number by data row; a counter without a row here numbers by
            // print order, as every counter did before the mode was kept.
            {QStringLiteral("计数方式表"),
             true,
             {QStringLiteral(
                 "CREATE TABLE 计数方式表 (项目编号 TEXT PRIMARY KEY, 计数方式 TEXT NOT NULL)")}},
            {QStringLiteral("链接表"),
             true,
             {QStringLiteral("CREATE TABLE 链接表 (模板编号 TEXT, 项目编号 TEXT, 列名 TEXT, "
                             "PRIMARY KEY(模板编号, 项目编号))")}},
            {QStringLiteral("打印记录表"),
             false,
             {QStringLiteral(
                 "CREATE TABLE 打印记录表 (ID INTEGER PRIMARY KEY AUTOINCREMENT, 打印时间 "
                 "TEXT NOT NULL, 打印方式 TEXT NOT NULL, 模板编号 TEXT NOT NULL, 模板名称 "
                 "TEXT, 数据文件 TEXT, 工作表 TEXT, 标题行 INTEGER, 打印行 TEXT, 份数 "
                 "INTEGER, 逐份打印 INTEGER, 输出方式 TEXT, 输出到 TEXT, 页数 INTEGER, "
                 "结果 TEXT, 停止行 INTEGER, 说明 TEXT)")}},
            {QStringLiteral("文本字段表"),
             true,
             {QStringLiteral(
                 "CREATE TABLE 文本字段表 (文本编号 TEXT PRIMARY KEY, 空时不打印 INTEGER)")}},
            // The running numbers a print put on paper: a row for each unbroken run of one
            // counter's numbers, in the order they were printed.
            {QStringLiteral("打印编号表"),
             false,
             {QStringLiteral(
                  "CREATE TABLE 打印编号表 (ID INTEGER PRIMARY KEY AUTOINCREMENT, 记录编号 "
                  "INTEGER NOT NULL, 项目编号 TEXT NOT NULL, 项目名称 TEXT, 首号 INTEGER NOT "
                  "NULL, 末号 INTEGER NOT NULL, 步长 INTEGER, 首号文字 TEXT, 末号文字 TEXT)"),
              QStringLiteral("CREATE INDEX 打印编号表_项目编号 ON 打印编号表(项目编号)")}},
            // The database a template's rows were last imported from (never a password).
            {QStringLiteral("数据源表"),
             true,
             {QStringLiteral("CREATE TABLE 数据源表 (模板编号 TEXT PRIMARY KEY, 地址 TEXT NOT NULL)")}},
            // How a print's pages went out, for the records that have something to say: the
            // calibration applied, the reference picture printed, the texts over their boxes.
            {QStringLiteral("打印记录详情表"),
             false,
             {QStringLiteral(
                 "CREATE TABLE 打印记录详情表 (记录编号 INTEGER PRIMARY KEY, 校准 TEXT, "
                 "打印背景 INTEGER, 超出提示 TEXT)")}},
            // A template's paper laid out as one cell of a bigger sheet, several records a
            // sheet.
            {QStringLiteral("拼版表"),
             true,
             {QStringLiteral(
                 "CREATE TABLE 拼版表 (模板编号 TEXT PRIMARY KEY, 纸型 TEXT, 纸张宽度 REAL, "
                 "纸张高度 REAL, 纸张方向 TEXT, 列数 INTEGER, 行数 INTEGER, 左边距 REAL, "
                 "上边距 REAL, 列距 REAL, 行距 REAL, 排列顺序 TEXT)")}},
            // The cells a print of a laid-out template filled: for each record of 打印记录表,
            // the cells of a sheet and the cell (from 1, counted over the sheets) of each
            // page of the job in order, so a reprint puts each record where it was.
            {QStringLiteral("打印格位表"),
             false,
             {QStringLiteral(
                 "CREATE TABLE 打印格位表 (记录编号 INTEGER PRIMARY KEY, 每版格数 INTEGER NOT "
                 "NULL, 格位 TEXT NOT NULL)")}},
            // The sides a two-sided print put on paper, by its record; a record without a row
            // here printed one side.
            {QStringLiteral("打印面表"),
             false,
             {QStringLiteral("CREATE TABLE 打印面表 (记录编号 INTEGER PRIMARY KEY, 打印面 TEXT "
                             "NOT NULL)")}},
            // A template's back: another template printed behind it from the same data row.
            {QStringLiteral("背面表"),
             true,
             {QStringLiteral("CREATE TABLE 背面表 (模板编号 TEXT PRIMARY KEY, 背面模板编号 TEXT "
                             "NOT NULL)")}},
            // Items locked on the page: not selected or moved there; grids and panels still
            // edit them.
            {QStringLiteral("锁定表"),
             true,
             {QStringLiteral("CREATE TABLE 锁定表 (模板编号 TEXT, 项目编号 TEXT, "
                             "PRIMARY KEY(模板编号, 项目编号))")}},
        };
    return list;
}

const Table* find(const QString& name) {
    for (const Table& t : allTables())
        if (t.name == name)
            return &t;
    return nullptr;
}

bool runAll(QSqlDatabase& db, const QStringList& statements, QString* error) {
    QSqlQuery q(db);
    for (const QString& sql : statements)
        if (!q.exec(sql)) {
            if (error)
                *error = Schema::errorText(q.lastError());
            return false;
        }
    return true;
}

bool isMain(const char* database) {
    return database && qstrcmp(database, "main") == 0;
}

// SQLite asks this for every statement it prepares on a guarded connection: changes to the
// database itself are denied, changes to attached files (a template file being written) and
// to the copy VACUUM INTO writes are not.
int refuseChanges(void*, int action, const char* arg1, const char* arg2, const char* database,
                  const char*) {
    switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE:
        return isMain(database) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_ALTER_TABLE:
        return isMain(arg1) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA: {
        // Only a pragma given a value writes; these write the file's header.
        const bool sets = arg2 != nullptr && (database == nullptr || isMain(database));
        const QByteArray name = QByteArray(arg1).toLower();
        return sets && (name == "user_version" || name == "application_id" ||
                        name == "journal_mode")
                   ? SQLITE_DENY
                   : SQLITE_OK;
    }
    default:
        return SQLITE_OK;
    }
}

} // namespace

int Schema::version() {
    return steps().last().version;
}

int Schema::versionOf(const QSqlDatabase& db) {
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA user_version")) && q.next() ? q.value(0).toInt() : -1;
}

const QStringList& Schema::tables() {
    static const QStringList names = [] {
        QStringList out;
        for (const Table& t : allTables())
            out << t.name;
        return out;
    }();
    return names;
}

bool Schema::knows(const QString& table) {
    return find(table) != nullptr;
}

const QStringList& Schema::perTemplate() {
    static const QStringList names = [] {
        QStringList out;
        for (const Table& t : allTables())
            if (t.perTemplate)
                out << t.name;
        return out;
    }();
    return names;
}

QStringList Schema::threeTables() {
    QStringList out;
    for (const Table& t : allTables().mid(0, 3))
        out << t.statements;
    return out;
}

bool Schema::ensure(QSqlDatabase& db, const QString& table, QString* error) {
    return ensure(db, table, steps(), error);
}

bool Schema::ensure(QSqlDatabase& db, const QString& table, const QList<Step>& steps,
                    QString* error) {
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const Table* wanted = find(table);
    if (!wanted)
        return failed(QStringLiteral("unknown table %1").arg(table));
    const int have = versionOf(db);
    const int current = steps.last().version;
    if (have < 0)
        return failed(db.lastError().text());
    if (have > current)
        return failed(newerDatabase());
    if (have < current) {
        for (const Step& step : steps)
            if (step.version > have && !step.statements.isEmpty() &&
                extra_tables::exists(db, step.table) && !runAll(db, step.statements, error))
                return false;
        if (!runAll(db, {QStringLiteral("PRAGMA user_version = %1").arg(current)}, error))
            return false;
    }
    if (extra_tables::exists(db, table))
        return true;
    if (!runAll(db, wanted->statements, error))
        return false;
    for (const Step& step : steps)
        if (step.table == table && !runAll(db, step.statements, error))
            return false;
    return true;
}

QString Schema::newerDatabase() {
    return QStringLiteral("该模板数据库由更新版本的蓝舟排印台写入，本版本只能查看和打印其中的模板，"
                          "不能修改。");
}

bool Schema::guardNewer(QSqlDatabase& db) {
    if (versionOf(db) <= version())
        return true;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    return connection && sqlite3_set_authorizer(connection, &refuseChanges, nullptr) == SQLITE_OK;
}

QString Schema::errorText(const QSqlError& error) {
    // SQLITE_AUTH: only the guard denies statements on the store's connection.
    return error.nativeErrorCode() == QLatin1String("23") ? newerDatabase() : error.text();
}
