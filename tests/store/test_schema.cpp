/*
 * Checks how the tables beyond the basic three come into a database and how its layout number
 * decides what may be written. The layOut helpers build an old, a previous and a newer database
 * through File, a plain SQLite connection apart from the program's. readEverything() then runs the
 * operations that must leave the file's bytes alone, and everyWrite() lists the writes together
 * with the tables they make. The tests run these against the layouts and look at the result
 * through File again, closing the store first. The last two tests call Schema::ensure with steps
 * of their own and import a file with altered table descriptions.
 */
#include "RowBuilders.h"
#include "TestHelpers.h"
#include "store/KeptLinks.h"
#include "store/PrintHistory.h"
#include "store/Schema.h"
#include "store/TemplateFile.h"
#include "store/TemplateStore.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

using testing_helpers::codeRow;
using testing_helpers::pictureRow;
using testing_helpers::readFile;
using testing_helpers::TempHome;
using testing_helpers::templateRow;
using testing_helpers::textRow;

namespace {

// The tables a database has from the start. The tests add to this list the tables a write should
// make and expect nothing else.
const QStringList kThree = {"模板主表", "文本内容表", "图片表"};

// The tables beyond the three as the program before the layout number made them, each at its
// first write, and a row in each.
const QStringList kPreviousLayout = {
    "CREATE TABLE IF NOT EXISTS 文本排版表 (文本编号 TEXT PRIMARY KEY, 框宽 REAL, 框高 REAL, "
    "水平对齐 INTEGER, 垂直对齐 INTEGER, 排版方式 INTEGER, 最小字号 REAL, 字间距 REAL, 行间距 "
    "REAL, 竖排 INTEGER)",
    "CREATE TABLE IF NOT EXISTS 条码表(ID INTEGER PRIMARY KEY AUTOINCREMENT, 模板编号 TEXT NOT "
    "NULL, 条码编号 TEXT NOT NULL UNIQUE, 条码名称 TEXT, 码制 TEXT, 条码内容 TEXT, 纠错级别 TEXT, "
    "条码左起 REAL, 条码上起 REAL, 条码宽度 REAL, 条码高度 REAL, 条码角度 INTEGER, 条码颜色 "
    "INTEGER, 显示文字 INTEGER, 条码显示 INTEGER)",
    "CREATE INDEX IF NOT EXISTS 条码表_模板编号 ON 条码表(模板编号)",
    "CREATE TABLE IF NOT EXISTS 计数表(项目编号 TEXT PRIMARY KEY, 前缀 TEXT, 起始 INTEGER, 步长 "
    "INTEGER, 位数 INTEGER, 后缀 TEXT)",
    "CREATE TABLE IF NOT EXISTS 链接表 (模板编号 TEXT, 项目编号 TEXT, 列名 TEXT, PRIMARY "
    "KEY(模板编号, 项目编号))",
    "CREATE TABLE IF NOT EXISTS 打印记录表 (ID INTEGER PRIMARY KEY AUTOINCREMENT, 打印时间 TEXT "
    "NOT NULL, 打印方式 TEXT NOT NULL, 模板编号 TEXT NOT NULL, 模板名称 TEXT, 数据文件 TEXT, "
    "工作表 TEXT, 标题行 INTEGER, 打印行 TEXT, 份数 INTEGER, 逐份打印 INTEGER, 输出方式 TEXT, "
    "输出到 TEXT, 页数 INTEGER, 结果 TEXT, 停止行 INTEGER, 说明 TEXT)",
    "INSERT INTO 文本排版表 VALUES ('MB001WB001', 300, 60, 1, 1, 2, 8, 0.5, 1.2, 0)",
    "INSERT INTO 条码表 (模板编号, 条码编号, 条码名称, 码制, 条码内容, 条码左起, 条码上起, "
    "条码宽度, 条码高度, 条码显示) VALUES ('MB001', 'MB001TM001', '二维码', 'QR', "
    "'https://example.org/?n=1', 500, 400, 90, 90, 1)",
    "INSERT INTO 计数表 VALUES ('MB001TM001', 'NO.', 7, 1, 4, '')",
    "INSERT INTO 链接表 VALUES ('MB001', 'MB001WB001', '姓名列')",
    "INSERT INTO 打印记录表 (打印时间, 打印方式, 模板编号, 模板名称, 页数, 结果) VALUES "
    "('2025-06-01 08:00:00', '命令行', 'MB001', '毕业证书', 1, '完成')",
};

// The test's own connection to a database file, to lay one out as other programs did and to
// look at it the way SQLite sees it.
class File {
public:
    // Each object gets a connection name of its own, because several are open at once in some
    // tests and Qt finds connections by name.
    explicit File(const QString& path)
        : m_name(QStringLiteral("schema-test-") + QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open()) << qPrintable(db.lastError().text());
    }
    ~File() {
        // Passing false fetches the connection without opening it again. The temporary handle is
        // gone by the end of this line, as removeDatabase() needs. A handle taken from db() must
        // likewise be gone before its File is.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Prepares and runs one statement at a time, so a later one can use a table that an earlier
    // one made. The same values are bound to each statement in the list, so a call with values
    // passes a single statement.
    void exec(const QStringList& statements, const QVariantList& values = {}) {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        for (const QString& sql : statements) {
            q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            EXPECT_TRUE(q.exec()) << qPrintable(sql + "\n" + q.lastError().text());
        }
    }
    // Gives each row as one string, its cells joined by a bar and NULL as nothing. The expected
    // values in the tests are written in this form.
    QStringList values(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        EXPECT_TRUE(q.exec(sql)) << qPrintable(sql);
        QStringList out;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            out << cells.join('|');
        }
        return out;
    }
    QSqlDatabase db() { return QSqlDatabase::database(m_name, false); }
    // SQLite gives 0 for a database in which the number was never set.
    int version() { return values("PRAGMA user_version").value(0).toInt(); }
    // Leaves out SQLite's own tables, such as the sqlite_sequence that AUTOINCREMENT brings, so
    // the list compares directly with the tables a test names.
    QStringList tables() {
        return values("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                      "'sqlite_%' ORDER BY name");
    }
    // What a table is to the program: its columns with their types, constraints and keys, and
    // its indexes.
    QStringList layoutOf(const QString& table) {
        // The CREATE text itself is not compared, so its spacing may differ. A column line such as
        // 备注|TEXT|0||0 reads as name, type, NULL allowed, no default, not in the key.
        return values(QString("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                              "pragma_table_info('%1')")
                          .arg(table)) +
               values(QString("SELECT name, \"unique\" FROM pragma_index_list('%1') ORDER BY name")
                          .arg(table));
    }

private:
    QString m_name;
};

// Brings a list into the order that tables() gives. For the characters in these names, Qt's plain
// string comparison and SQLite's default order agree.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// A database as resources/schema.sql lays it out and another tool fills it: one template with
// a text and a picture, and nothing else.
void layOutOld(const TempHome& home) {
    QFile::remove(home.dbPath());
    QFile contract(":/schema.sql");
    ASSERT_TRUE(contract.open(QIODevice::ReadOnly));
    File file(home.dbPath());
    // A plain split, so the resource may hold no semicolon inside a literal, a comment or a
    // trigger.
    for (const QString& statement : QString::fromUtf8(contract.readAll()).split(';'))
        if (!statement.trimmed().isEmpty())
            file.exec({statement});
    file.exec(
        {"INSERT INTO 模板主表 VALUES ('MB001', '毕业证书', NULL, '', 238, 170, '横向')",
         "INSERT INTO 文本内容表 (模板编号, 文本编号, 文本名称, 文本内容, 文本字体, 文本字号, "
         "文本字色, 文本加粗, 文本倾斜, 文本删除线, 文本下划线, 文本角度, 文本左起, 文本上起, "
         "文本显示) VALUES ('MB001', 'MB001WB001', '姓名', '王小明', 'Noto Sans CJK SC', 28, "
         "0, 0, 0, 0, 0, 0, 100, 100, 1)"});
    // Run apart from the rows above because the picture is bound to a placeholder, and exec()
    // would bind it to the other statements as well.
    file.exec({"INSERT INTO 图片表 (模板编号, 图片编号, 图片名称, 图片内容, 图片宽度, 图片高度, "
               "图片左起, 图片上起, 图片显示) VALUES ('MB001', 'MB001TP001', '印章', ?, 10, 10, 0, "
               "0, 1)"},
              {testing_helpers::solidPng(4, 4, Qt::red)});
}

// The same, written on by the program before the layout number: every other table, a row in
// each, and no number.
void layOutPrevious(const TempHome& home) {
    layOutOld(home);
    // The temporary File closes at the end of this statement, so callers can read the bytes or
    // open a store right after.
    File(home.dbPath()).exec(kPreviousLayout);
}

void layOutNewer(const TempHome& home) {
    layOutPrevious(home);
    File(home.dbPath()).exec({QString("PRAGMA user_version = %1").arg(Schema::version() + 1)});
}

struct Outcome {
    // The value -1 marks a run that did not end normally, apart from the exit codes of one that
    // did.
    int code = -1;
    QString out;
    QString err;
};

Outcome printdesk(const TempHome& home, const QStringList& args) {
    QProcess p;
    p.start(PRINTDESK_EXE, QStringList{"--home", home.path()} + args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Prints template MB001 to a PDF on the command line and says what the PDF shows.
QString printedText(const TempHome& home, Outcome* run) {
    const QString pdf = home.path() + "/out.pdf";
    // A PDF left by an earlier run would otherwise be read again if this run wrote none.
    QFile::remove(pdf);
    *run = printdesk(home, {"print", "MB001", "--pdf", pdf});
    return testing_helpers::toolOutput("pdftotext", {pdf, "-"});
}

// Everything the program does with a database without changing it: the store's reads, a
// backup, a template file, and the command line's list, picture export and history.
void readEverything(const TempHome& home) {
    {
        // The inner scope closes the store before the command line opens the same database and
        // before callers compare the file's bytes.
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath())) << qPrintable(store.lastError());
        EXPECT_EQ(store.listTemplates().size(), 1);
        EXPECT_TRUE(store.readTemplate("MB001"));
        EXPECT_EQ(store.textItems("MB001").size(), 1);
        EXPECT_EQ(store.pictureItems("MB001").size(), 1);
        store.codeItems("MB001");
        store.counters("MB001");
        store.nextTextItemId("MB001");
        store.nextCodeItemId("MB001");
        KeptLinks::read(store, "MB001");
        PrintHistory::newestFirst(store);
        EXPECT_TRUE(store.backupTo(home.path() + "/backup.db")) << qPrintable(store.lastError());
        QString error;
        // The upgrade test imports this a.pdt later on, so its name is something a caller relies
        // on.
        EXPECT_TRUE(TemplateFile::write(store, "MB001", home.path() + "/a.pdt", &error))
            << qPrintable(error);
    }
    // The print command is not among these: it appends a record to the history and so writes to
    // the database.
    for (const QStringList& args :
         {QStringList{"list"}, QStringList{"export", "MB001", home.path() + "/page.png"},
          QStringList{"history"},
          QStringList{"export-template", "MB001", home.path() + "/b.pdt"}}) {
        const Outcome run = printdesk(home, args);
        EXPECT_EQ(run.code, 0) << qPrintable(args.join(' ') + ": " + run.err);
    }
}

// A write of each kind the store and its modules make, and the tables beyond the three that
// it needs in a database that has none.
struct Write {
    const char* what;
    std::function<bool(TemplateStore&, QString*)> run;
    QStringList makes;
};

QList<Write> everyWrite(const QString& templateFile) {
    // Turns a write that gives a bare bool into the common form by copying the store's last error
    // after it. The write is captured by value because the returned function outlives this call.
    const auto store = [](std::function<bool(TemplateStore&)> write) {
        return [write](TemplateStore& s, QString* error) {
            const bool ok = write(s);
            *error = s.lastError();
            return ok;
        };
    };
    // The order counts where a test runs the whole list on one database: the box and the move need
    // their text and picture still there, so the deletions come after them. The link and the print
    // record follow the deletion of MB001 and must succeed all the same.
    return {
        {"a template",
         store([](TemplateStore& s) { return s.insertTemplate(templateRow("MB002")); }),
         {}},
        {"a template's fields",
         store([](TemplateStore& s) {
             return s.updateTemplate("MB001", templateRow("MB001", "新名称"), true);
         }),
         {}},
        {"a text",
         store([](TemplateStore& s) { return s.insertTextItem(textRow("MB001", "MB001WB002")); }),
         {}},
        {"a text given a box",
         store([](TemplateStore& s) {
             TextItemRow t = *s.readTextItem("MB001WB001");
             t.box.width = 300;
             t.box.height = 40;
             return s.updateTextItem(t);
         }),
         {"文本排版表"}},
        {"a text deleted",
         store([](TemplateStore& s) { return s.deleteTextItem("MB001WB001"); }),
         {}},
        {"a picture",
         store([](TemplateStore& s) {
             return s.insertPictureItem(pictureRow("MB001", "MB001TP002", "x", {0, 0, 5, 5}));
         }),
         {}},
        {"a picture moved",
         store([](TemplateStore& s) {
             PictureItemRow p = *s.readPictureItem("MB001TP001");
             p.left = 40;
             return s.updatePictureItem(p);
         }),
         {}},
        {"a picture deleted",
         store([](TemplateStore& s) { return s.deleteItem<PictureItemRow>("MB001TP001"); }),
         {}},
        {"a code",
         store([](TemplateStore& s) {
             return s.insertCodeItem(codeRow("MB001", "MB001TM009", "QR", "x", {0, 0, 50, 50}));
         }),
         {"条码表"}},
        {"a code deleted",
         store([](TemplateStore& s) {
             // Deleting a code in a database without 条码表 succeeds with nothing to do and must not
             // make the table, hence the empty list below.
             RowChange change;
             change.codes = {{"MB001TM001", std::nullopt}};
             return s.applyRows(change);
         }),
         {}},
        {"a running number",
         store([](TemplateStore& s) {
             RowChange change;
             change.counters = {{"MB001WB001", CounterRow{"MB001WB001", "NO.", 1, 1, 4, ""}}};
             return s.applyRows(change);
         }),
         {"计数表"}},
        {"a template deleted",
         store([](TemplateStore& s) { return s.deleteTemplate("MB001"); }),
         {}},
        {"a kept link",
         [](TemplateStore& s, QString* error) {
             return KeptLinks::write(s, "MB001", "MB001TP001", QString("照片"), error);
         },
         {"链接表"}},
        {"a print record",
         [](TemplateStore& s, QString* error) {
             PrintRecord r;
             r.source = "命令行";
             r.templateId = "MB001";
             return PrintHistory::append(s, r, error);
         },
         {"打印记录表"}},
        {"a template file with a box, a code, a running number and a link",
         [templateFile](TemplateStore& s, QString* error) {
             // The file holds MB001, which the layouts above have too, so it goes in as MB005. A
             // failed read leaves its message in error and skips the import.
             const auto contents = TemplateFile::read(templateFile, error);
             return contents && TemplateFile::import(s, *contents, "MB005", error);
         },
         {"文本排版表", "条码表", "计数表", "链接表"}},
    };
}

// Replaces the database in the given home. The returned file lies inside that home, so the home
// has to outlive each use of the path.
QString previousTemplateFile(const TempHome& home) {
    layOutPrevious(home);
    TemplateStore store;
    EXPECT_TRUE(store.open(home.dbPath()));
    const QString path = home.path() + "/previous.pdt";
    QString error;
    EXPECT_TRUE(TemplateFile::write(store, "MB001", path, &error)) << qPrintable(error);
    return path;
}

} // namespace

TEST(Schema, AnOldDatabaseOpensPrintsUnchangedAndItsFirstWriteMakesOnlyTheTablesItNeeds) {
    TempHome home;
    layOutOld(home);
    // Bytes and not rows are compared, so a version number or an empty table written while reading
    // would show too.
    const QByteArray bytes = readFile(home.dbPath());
    readEverything(home);
    EXPECT_EQ(readFile(home.dbPath()), bytes) << "reading changes nothing";
    QStringList contract;
    {
        File file(home.dbPath());
        // Selecting by tbl_name brings the CREATE text of each table together with that of its
        // indexes.
        for (const QString& t : kThree)
            contract << file.values(QString("SELECT sql FROM sqlite_master WHERE tbl_name = '%1' "
                                            "ORDER BY name")
                                        .arg(t));
    }

    // A print appends its record: the history is the one table it needs.
    Outcome run;
    EXPECT_TRUE(printedText(home, &run).contains("王小明")) << qPrintable(run.err);
    EXPECT_EQ(run.code, 0) << qPrintable(run.err);
    {
        File file(home.dbPath());
        EXPECT_EQ(file.tables(), sorted(kThree + QStringList{"打印记录表"}));
        // The old layout carries no number. The first write sets the current one, although it
        // makes a single table.
        EXPECT_EQ(file.version(), Schema::version());
    }

    TempHome source;
    const QString pdt = previousTemplateFile(source);
    // Each write gets a database laid out afresh, so the tables found afterwards are due to that
    // write alone.
    for (const Write& write : everyWrite(pdt)) {
        SCOPED_TRACE(write.what);
        TempHome fresh;
        layOutOld(fresh);
        {
            TemplateStore store;
            ASSERT_TRUE(store.open(fresh.dbPath()));
            QString error;
            ASSERT_TRUE(write.run(store, &error)) << qPrintable(error);
        }
        File file(fresh.dbPath());
        EXPECT_EQ(file.tables(), sorted(kThree + write.makes));
        QStringList three;
        for (const QString& t : kThree)
            three << file.values(QString("SELECT sql FROM sqlite_master WHERE tbl_name = '%1' "
                                         "ORDER BY name")
                                     .arg(t));
        EXPECT_EQ(three, contract) << "the three tables never change";
    }
}

TEST(Schema, ADatabaseOfThePreviousVersionReadsUnchangedAndUpgradesAtItsFirstWriteKeepingItsRows) {
    TempHome home;
    layOutPrevious(home);
    // The layouts serve twice: against this database after its upgrade, and at the end against one
    // whose tables were made by the present code.
    QMap<QString, QStringList> layout, rows;
    {
        File file(home.dbPath());
        for (const QString& t : file.tables()) {
            layout[t] = file.layoutOf(t);
            rows[t] = file.values(QString("SELECT * FROM %1 ORDER BY rowid").arg(t));
        }
    }
    const QByteArray bytes = readFile(home.dbPath());
    readEverything(home);
    EXPECT_EQ(readFile(home.dbPath()), bytes) << "reading changes nothing";

    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        QString error;
        ASSERT_TRUE(KeptLinks::write(store, "MB001", "MB001TP001", QString("照片"), &error))
            << qPrintable(error);
        // These are the rows from kPreviousLayout, read through the program's own methods after
        // the write: 300 is the width of the box and 7 the start of the running number.
        EXPECT_EQ(store.readTextItem("MB001WB001")->box.width, 300);
        EXPECT_EQ(store.codeItems("MB001").value(0).content, "https://example.org/?n=1");
        EXPECT_EQ(store.readCounter("MB001TM001")->start, 7);
        EXPECT_EQ(KeptLinks::read(store, "MB001").value("MB001WB001"), "姓名列");
        EXPECT_EQ(PrintHistory::newestFirst(store).value(0).templateName, "毕业证书");
    }
    File file(home.dbPath());
    EXPECT_EQ(file.version(), Schema::version());
    for (const QString& t : layout.keys()) {
        SCOPED_TRACE(qPrintable(t));
        EXPECT_EQ(file.layoutOf(t), layout[t]);
        // The link written above is the one row that may be new. It is taken out, and the rest
        // must equal the old rows in their old order.
        QStringList now = file.values(QString("SELECT * FROM %1 ORDER BY rowid").arg(t));
        if (t == "链接表")
            now.removeAll("MB001|MB001TP001|照片");
        EXPECT_EQ(now, rows[t]);
    }

    // The tables this version makes have the very columns the previous one made: the files
    // and databases it wrote rely on them.
    TempHome fresh;
    layOutOld(fresh);
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(fresh.dbPath()));
        // The writes go one after another into a single database and between them make all five
        // tables beyond the three. The template file is the one readEverything() exported above.
        for (const Write& write : everyWrite(home.path() + "/a.pdt")) {
            QString error;
            EXPECT_TRUE(write.run(store, &error)) << write.what << qPrintable(error);
        }
    }
    File made(fresh.dbPath());
    EXPECT_EQ(made.tables(), file.tables());
    for (const QString& t : layout.keys())
        EXPECT_EQ(made.layoutOf(t), layout[t]) << qPrintable(t);
}

TEST(Schema, ADatabaseOfANewerVersionRefusesEveryWriteWithTheMessageAndStillPrints) {
    TempHome home;
    layOutNewer(home);
    const QByteArray bytes = readFile(home.dbPath());
    readEverything(home);

    TempHome source;
    const QString pdt = previousTemplateFile(source);
    QList<Write> writes = everyWrite(pdt);
    // Goes round the store's methods, to show that the connection refuses the change and not just
    // the methods that usually make it.
    writes.append({"a statement on the connection itself",
                   [](TemplateStore& s, QString* error) {
                       QSqlQuery q(s.database());
                       const bool ok = q.exec("DELETE FROM 图片表");
                       *error = Schema::errorText(q.lastError());
                       return ok;
                   },
                   {}});
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath())) << qPrintable(store.lastError());
        for (const Write& write : writes) {
            SCOPED_TRACE(write.what);
            QString error;
            EXPECT_FALSE(write.run(store, &error));
            // The ending is compared because a writer may put words of its own before the message,
            // as the print command does below.
            EXPECT_TRUE(error.endsWith(Schema::newerDatabase())) << qPrintable(error);
        }
        EXPECT_EQ(store.textItems("MB001").size(), 1) << "the store still reads";
    }
    EXPECT_EQ(readFile(home.dbPath()), bytes);

    // The print goes out; only its record is refused, and said so.
    Outcome run;
    EXPECT_TRUE(printedText(home, &run).contains("王小明")) << qPrintable(run.err);
    // A print whose record could not be kept still ends with code 0, since the page itself was
    // made.
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.err.contains("打印记录未能保存：" + Schema::newerDatabase()))
        << qPrintable(run.err);
    EXPECT_EQ(readFile(home.dbPath()), bytes);
}

TEST(Schema, ALaterStepReachesAnOldTableAndOneMadeLaterAlikeOnceInTheWritesTransaction) {
    // Version 2 as a later change would write it: a column for 条码表 and one for 计数表.
    QList<Schema::Step> steps = {{1, {}, {}},
                                 {2, "条码表", {"ALTER TABLE 条码表 ADD COLUMN 边距 REAL"}},
                                 {2, "计数表", {"ALTER TABLE 计数表 ADD COLUMN 备注 TEXT"}}};
    TempHome home;
    layOutOld(home);
    File file(home.dbPath());
    // Picked from kPreviousLayout by position: 1 makes the table, 2 its index and 7 inserts the
    // row. A statement added before them would shift these numbers.
    file.exec({kPreviousLayout[1], kPreviousLayout[2], kPreviousLayout[7]}); // 条码表 and a row
    QSqlDatabase db = file.db();
    QString error;

    // Taken back with the write: nothing of the upgrade stays.
    ASSERT_TRUE(db.transaction());
    ASSERT_TRUE(Schema::ensure(db, "链接表", steps, &error)) << qPrintable(error);
    ASSERT_TRUE(db.rollback());
    EXPECT_EQ(file.version(), 0);
    EXPECT_EQ(file.tables(), sorted(kThree + QStringList{"条码表"}));

    ASSERT_TRUE(db.transaction());
    ASSERT_TRUE(Schema::ensure(db, "链接表", steps, &error)) << qPrintable(error);
    ASSERT_TRUE(db.commit());
    EXPECT_EQ(file.version(), 2);
    EXPECT_EQ(file.tables(), sorted(kThree + QStringList{"条码表", "链接表"}))
        << "a step makes no table of its own";
    // The row from before the upgrade stays, with NULL in the new column.
    EXPECT_EQ(file.values("SELECT 条码编号, 边距 FROM 条码表"), QStringList{"MB001TM001|"});
    // Made later, 计数表 gets its column when made; 条码表 is not taken through it twice.
    ASSERT_TRUE(Schema::ensure(db, "计数表", steps, &error)) << qPrintable(error);
    EXPECT_TRUE(file.layoutOf("计数表").contains("备注|TEXT|0||0"));

    TempHome other;
    File made(other.dbPath());
    QSqlDatabase madeDb = made.db();
    // Starts from an empty database: a table made new and an old one altered must end up alike,
    // down to the order of their columns.
    ASSERT_TRUE(Schema::ensure(madeDb, "条码表", steps, &error)) << qPrintable(error);
    EXPECT_EQ(made.layoutOf("条码表"), file.layoutOf("条码表"));

    // This version's own steps stop at a lower version: the database is newer than it knows.
    EXPECT_FALSE(Schema::ensure(db, "打印记录表", &error));
    EXPECT_EQ(error, Schema::newerDatabase());
}

TEST(Schema, ATemplateFileMakesItsTablesAsTheSchemaLaysThemOutNotAsTheFileDescribesThem) {
    TempHome source;
    const QString pdt = previousTemplateFile(source);
    // The same rows and columns (so the checksum holds) under another description: no key,
    // other types, and a trigger that would write elsewhere.
    {
        File file(pdt);
        // The trigger is created after the rows are copied back, so it does not fire in this file.
        // Carried along, it would fire on the import's inserts and empty 模板主表.
        file.exec({"ALTER TABLE 链接表 RENAME TO 旧",
                   "CREATE TABLE 链接表 (模板编号 BLOB, 项目编号 BLOB, 列名 BLOB)",
                   "INSERT INTO 链接表 SELECT * FROM 旧", "DROP TABLE 旧",
                   "CREATE TRIGGER 触发 AFTER INSERT ON 链接表 BEGIN DELETE FROM 模板主表; END"});
    }
    QString error;
    const auto contents = TemplateFile::read(pdt, &error);
    ASSERT_TRUE(contents) << qPrintable(error);
    TempHome home;
    layOutOld(home);
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        // MB001 exists in this database, so the template goes in as MB005, and the link's item
        // turns from MB001WB001 into MB005WB001.
        ASSERT_TRUE(TemplateFile::import(store, *contents, "MB005", &error)) << qPrintable(error);
        EXPECT_EQ(KeptLinks::read(store, "MB005").value("MB005WB001"), "姓名列");
    }
    TempHome made;
    layOutOld(made);
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(made.dbPath()));
        // An ordinary link write makes the table as the schema lays it out, which gives the
        // measure for the imported one.
        ASSERT_TRUE(KeptLinks::write(store, "MB001", "MB001WB001", QString("列"), &error));
    }
    File file(home.dbPath());
    EXPECT_EQ(file.layoutOf("链接表"), File(made.dbPath()).layoutOf("链接表"));
    EXPECT_EQ(file.values("SELECT name FROM sqlite_master WHERE type = 'trigger'"), QStringList());
    // Both templates still being here shows that the trigger's DELETE did not run during the
    // import.
    EXPECT_EQ(file.values("SELECT 编号 FROM 模板主表 ORDER BY 编号"),
              (QStringList{"MB001", "MB005"}));
}
