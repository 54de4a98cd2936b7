/*
 * Checks that a template survives the trip from a database into a file and back, that altered
 * files are refused with the databases left alone, and that kept links and print history make
 * their tables on first use. fill() puts known rows into a store, TemplateFile::write, read and
 * import carry them on, and dump() and wholeDatabase() turn databases into text to compare before
 * and after. tamper() edits an exported file over a separate SQLite connection and seals it again,
 * so that checks beyond the checksum are reached. Each test works in temporary homes of its own.
 */
#include "RowBuilders.h"
#include "TemplateFileSeal.h"
#include "TestHelpers.h"
#include "store/ExtraTables.h"
#include "store/KeptLinks.h"
#include "store/PrintHistory.h"
#include "store/TemplateFile.h"
#include "store/TemplateStore.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

using testing_helpers::codeRow;
using testing_helpers::pictureRow;
using testing_helpers::TempHome;
using testing_helpers::templateRow;
using testing_helpers::textRow;

namespace {

// The tables the other features add, as their issues fix them.
const QStringList kOtherTables = {
    "CREATE TABLE IF NOT EXISTS 文本排版表(文本编号 TEXT PRIMARY KEY, 框宽 REAL, 框高 REAL, "
    "水平对齐 INTEGER, 垂直对齐 INTEGER, 排版方式 INTEGER, 最小字号 REAL, 字间距 REAL, "
    "行间距 REAL, 竖排 INTEGER)",
    "CREATE TABLE IF NOT EXISTS 条码表(ID INTEGER PRIMARY KEY AUTOINCREMENT, 模板编号 TEXT NOT "
    "NULL, 条码编号 TEXT NOT NULL UNIQUE, 条码名称 TEXT, 码制 TEXT, 条码内容 TEXT, 纠错级别 TEXT, "
    "条码左起 REAL, 条码上起 REAL, 条码宽度 REAL, 条码高度 REAL, 条码角度 INTEGER, 条码颜色 "
    "INTEGER, 显示文字 INTEGER, 条码显示 INTEGER)",
    "CREATE TABLE IF NOT EXISTS 计数表(项目编号 TEXT PRIMARY KEY, 前缀 TEXT, 起始 INTEGER, 步长 "
    "INTEGER, 位数 INTEGER, 后缀 TEXT)"};

// Binds the values to the placeholders in list order. A failure is recorded with EXPECT, which
// does not stop the caller, so fill() goes on to its next statement and the failed SQL shows in
// the test output.
bool exec(TemplateStore& store, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(store.database());
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    const bool ok = q.exec();
    EXPECT_TRUE(ok) << qPrintable(sql) << qPrintable(q.lastError().text());
    return ok;
}

// Paints pixels that all differ, so swapped rows or columns would change the bytes. The factors
// keep the channels within 0 to 255: the last column gives 29 * 8 = 232 and the last row 19 * 12 =
// 228. Tests call this again for the expected bytes, so each call must give the same result.
QByteArray pngBytes() {
    QImage image(30, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            image.setPixel(x, y, qRgb(x * 8, y * 12, 77));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Bytes no encoder would write: every byte value, and a marker to find them in a file by.
QByteArray oddBytes() {
    // The marker is 15 bytes and the values 0 to 255 follow, 271 bytes in all. The zero byte right
    // after the marker would cut the value short if it were handled as a C string, and the bytes
    // from 128 up would not survive a pass through UTF-8 text.
    QByteArray b("PICTURE-MARKER-");
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

// Template `id` with two texts, two pictures and rows in every other table; MB002 beside it.
void fill(TemplateStore& store, const QString& id) {
    // The id must not be MB002, which is inserted below as the neighbour. ASSERT_TRUE in a void
    // helper returns from the helper alone, so after a failed step the calling test still runs on,
    // with fewer rows than it expects.
    TemplateRow t = templateRow(id, "毕业证书");
    t.background = pngBytes();
    ASSERT_TRUE(store.insertTemplate(t));
    TextItemRow a = textRow(id, id + "WB001", "姓名", "王小明", 120, 80, 26);
    a.bold = true;
    a.color = 0x3366CC;
    a.angle = 15;
    ASSERT_TRUE(store.insertTextItem(a));
    ASSERT_TRUE(store.insertTextItem(textRow(id, id + "WB002", "编号", "NO.", 400, 300)));
    ASSERT_TRUE(
        store.insertPictureItem(pictureRow(id, id + "TP001", pngBytes(), {10, 20, 30, 40})));
    PictureItemRow odd = pictureRow(id, id + "TP002", oddBytes(), {50, 60, 70, 80}, "印章");
    odd.visible = false;
    odd.path = "/home/user/seal.png";
    ASSERT_TRUE(store.insertPictureItem(odd));
    ASSERT_TRUE(store.insertTemplate(templateRow("MB002", "别的模板")));
    ASSERT_TRUE(store.insertTextItem(textRow("MB002", "MB002WB001")));
    for (const QString& sql : kOtherTables)
        exec(store, sql);
    // Both templates get the same rows, so an export or a deletion that picks by more than the
    // template id would show in the neighbour's rows.
    for (const QString& owner : {id, QString("MB002")}) {
        exec(store, "INSERT INTO 文本排版表 VALUES (?, 300, 60, 1, 1, 2, 8, 0.5, 1.2, 0)",
             {owner + "WB001"});
        exec(
            store,
            "INSERT INTO 条码表 (模板编号, 条码编号, 条码名称, 码制, 条码内容, 条码左起, 条码上起, "
            "条码宽度, 条码高度) VALUES (?, ?, '二维码', 'QR', 'https://example.org/?n=1', 500, "
            "400, 90, 90)",
            {owner, owner + "TM001"});
        exec(store, "INSERT INTO 计数表 VALUES (?, 'NO.2025-', 1, 1, 4, '')", {owner + "TM001"});
        // One link has a column name and the other an empty one. The empty one is still a row,
        // which is why the tests below expect an entry with an empty value and count two links.
        ASSERT_TRUE(KeptLinks::write(store, owner, owner + "WB002", QString("证书编号"), nullptr));
        ASSERT_TRUE(KeptLinks::write(store, owner, owner + "WB001", QString(), nullptr));
    }
}

// Every value of template `id` in every table it has rows in, row ids left out and the
// template's id shown as <T>, so the same template under another id dumps the same. Rows keep
// their order where a row id gives them one.
QStringList dump(TemplateStore& store, const QString& id) {
    QStringList out;
    // Tables the database does not have are passed over, so a database without a table dumps like
    // one whose table has no rows for the template.
    const QStringList tables =
        QStringList{"模板主表", "文本内容表", "图片表"} + extra_tables::perTemplate();
    for (const QString& table : tables) {
        if (!extra_tables::exists(store.database(), table))
            continue;
        // There are three ways to find a template's rows: the main table has the id in 编号, others
        // have it in 模板编号, and for a table without that column, such as 文本排版表 with its text ids,
        // extra_tables::rowsOf gives the condition and its values.
        QString where = "模板编号 = ?";
        QVariantList values = {id};
        if (table == "模板主表") {
            where = "编号 = ?";
        } else if (!extra_tables::columns(store.database(), table).contains("模板编号")) {
            const auto sel = extra_tables::rowsOf(store.database(), "main", table, id);
            where = sel->where;
            values = sel->values;
        }
        QSqlQuery q(store.database());
        q.prepare(QString("SELECT * FROM %1 WHERE %2 ORDER BY rowid").arg(table, where));
        for (const QVariant& v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec());
        QStringList rows;
        // Where there is an ID column, rowid tells the order in which items were added, and that
        // order is kept. The other tables carry no such order and an import may insert their rows
        // differently, so they are sorted below.
        const bool ordered = extra_tables::columns(store.database(), table).contains("ID");
        while (q.next()) {
            QStringList cells{table};
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i) {
                if (r.fieldName(i) == "ID")
                    continue;
                const QVariant v = r.value(i);
                // A blob becomes its length and SHA-1, so a failed comparison prints one short
                // line and a single changed byte still shows.
                QString cell = v.typeId() == QMetaType::QByteArray
                                   ? QString("blob:%1:%2")
                                         .arg(v.toByteArray().size())
                                         .arg(QString(QCryptographicHash::hash(
                                                          v.toByteArray(), QCryptographicHash::Sha1)
                                                          .toHex()))
                                   : v.toString();
                // Replaced in id columns alone, so a text that happens to contain the id is
                // compared as it stands. MB001WB001 dumped for MB001 and MB003WB001 dumped for
                // MB003 give the same cell.
                if (r.fieldName(i).endsWith("编号"))
                    cell.replace(id, "<T>");
                cells << r.fieldName(i) + "=" + cell;
            }
            rows << cells.join('|');
        }
        if (!ordered)
            rows.sort();
        out << rows;
    }
    return out;
}

std::string lines(const QStringList& list) {
    return list.join('\n').toStdString();
}

// Everything in the database: what a refused import must leave as it was.
QStringList wholeDatabase(TemplateStore& store) {
    QStringList out;
    QSqlQuery tables(store.database());
    // The schema text is part of the list, so a table, index or trigger left behind by a refused
    // import shows even without rows. sqlite_master also names sqlite_sequence, which brings the
    // AUTOINCREMENT counters into the comparison.
    tables.exec("SELECT name, sql FROM sqlite_master ORDER BY name");
    while (tables.next()) {
        out << tables.value(1).toString();
        QSqlQuery rows(store.database());
        if (tables.value(1).toString().startsWith("CREATE TABLE") &&
            rows.exec(QString("SELECT * FROM \"%1\"").arg(tables.value(0).toString())))
            while (rows.next()) {
                QStringList cells;
                for (int i = 0; i < rows.record().count(); ++i)
                    cells << rows.value(i).toString();
                out << cells.join('|');
            }
    }
    return out;
}

} // namespace

TEST(TemplateFile, RoundTripIntoAnotherDatabaseAndUnderANewIdKeepsEveryRowAndPictureByte) {
    TempHome a, b;
    TemplateStore from, into;
    ASSERT_TRUE(from.open(a.dbPath()));
    ASSERT_TRUE(into.open(b.dbPath()));
    fill(from, "MB001");
    const QStringList original = dump(from, "MB001");
    // Ten rows: the template, two texts, two pictures, one text layout, one code, one running
    // number and two links. Without this count, two empty dumps would compare equal and prove
    // nothing.
    ASSERT_EQ(original.size(), 1 + 2 + 2 + 1 + 1 + 1 + 2) << qPrintable(original.join('\n'));
    const QString file = a.path() + "/证书.pdt";
    QString error;
    ASSERT_TRUE(TemplateFile::write(from, "MB001", file, &error)) << qPrintable(error);
    EXPECT_FALSE(QFile::exists(file + ".part"));
    // An export onto the open database's own path would put one template in place of the whole
    // database. MB002 still being there shows that nothing was overwritten.
    EXPECT_FALSE(TemplateFile::write(from, "MB001", a.dbPath(), &error));
    EXPECT_TRUE(error.contains("当前使用的数据库")) << qPrintable(error);
    EXPECT_TRUE(from.templateExists("MB002")) << "the database is still whole";

    // A database that has none of the other tables yet gets them from the file.
    const auto contents = TemplateFile::read(file, &error);
    ASSERT_TRUE(contents) << qPrintable(error);
    EXPECT_EQ(contents->templateId, "MB001");
    EXPECT_EQ(contents->templateName, "毕业证书");
    // The empty new id means that the template keeps the id the file carries.
    ASSERT_TRUE(TemplateFile::import(into, *contents, QString(), &error)) << qPrintable(error);
    EXPECT_EQ(lines(dump(into, "MB001")), lines(original));
    EXPECT_FALSE(into.templateExists("MB002")) << "only the chosen template travels";
    const auto pictures = into.pictureItems("MB001");
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_EQ(pictures[0].content, pngBytes());
    EXPECT_EQ(pictures[1].content, oddBytes());
    EXPECT_EQ(into.readTemplate("MB001")->background, pngBytes());
    EXPECT_EQ(KeptLinks::read(into, "MB001"),
              (QHash<QString, QString>{{"MB001WB002", "证书编号"}, {"MB001WB001", ""}}));

    // The id is taken where it came from: refused as it is, taken under a new id with its
    // items renumbered.
    const QStringList before = wholeDatabase(from);
    // No new id is given, so this asks for MB001, which the database still has. The whole database
    // is compared because a half-done import could leave rows or tables outside the template.
    EXPECT_FALSE(TemplateFile::import(from, *contents, QString(), &error));
    EXPECT_TRUE(error.contains("已存在")) << qPrintable(error);
    EXPECT_EQ(lines(wholeDatabase(from)), lines(before));
    const QString next = from.nextTemplateId();
    EXPECT_EQ(next, "MB003");
    ASSERT_TRUE(TemplateFile::import(from, *contents, next, &error)) << qPrintable(error);
    EXPECT_EQ(lines(dump(from, "MB003")), lines(original));
    EXPECT_TRUE(from.readTextItem("MB003WB001"));
    EXPECT_TRUE(from.readPictureItem("MB003TP002"));
    EXPECT_EQ(from.readPictureItem("MB003TP002")->content, oddBytes());
    EXPECT_EQ(KeptLinks::read(from, "MB003").value("MB003WB002"), "证书编号");
    EXPECT_EQ(lines(dump(from, "MB001")), lines(original)) << "the original stays as it was";
    // An item id that does not begin with the old template id has no prefix to swap, so the new id
    // goes in front of it: X9 becomes MB003X9, while MB001WB001 becomes MB003WB001.
    EXPECT_EQ(TemplateFile::renumbered("X9", "MB001", "MB003"), "MB003X9");
}

TEST(TemplateFile, DamagedOrForeignFilesAreRefusedAndNothingIsWritten) {
    TempHome a, b;
    const QString good = a.path() + "/good.pdt";
    QByteArray bytes;
    {
        // The scope ends the store, so the database file is closed before it is read whole as one
        // of the cases below.
        TemplateStore from;
        ASSERT_TRUE(from.open(a.dbPath()));
        fill(from, "MB001");
        ASSERT_TRUE(TemplateFile::write(from, "MB001", good, nullptr));
        bytes = testing_helpers::readFile(good);
    }
    const qsizetype marker = bytes.indexOf("PICTURE-MARKER-");
    ASSERT_GT(marker, 0);
    // Offset 40 lies in the run of values behind the 15-byte marker: 40 - 15 = 25, so the byte 25
    // becomes 24. The structure of the database stays intact, which leaves the checksum to notice
    // the change.
    QByteArray flipped = bytes;
    flipped[marker + 40] = char(flipped[marker + 40] ^ 0x01); // one bit of a picture
    QByteArray header = bytes;
    header.replace(0, 16, QByteArray(16, 'x'));

    // Each case pairs a file's bytes with a piece of the message that must come back. The whole
    // template database is a good SQLite file and is refused all the same: being readable as a
    // database is not enough.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"one bit of a picture changed", flipped, "已损坏"},
        {"cut off halfway", bytes.left(bytes.size() / 2), "未导入任何内容"},
        {"the header overwritten", header, "不是蓝舟排印台的模板文件"},
        {"a whole template database", testing_helpers::readFile(a.dbPath()),
         "不是蓝舟排印台的模板文件"},
        {"a text file", "模板编号,模板名称\nMB001,证书\n", "不是蓝舟排印台的模板文件"},
        {"an empty file", QByteArray(), "不是蓝舟排印台的模板文件"},
    };
    TemplateStore into;
    ASSERT_TRUE(into.open(b.dbPath()));
    const QStringList before = wholeDatabase(into);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = b.path() + "/bad.pdt";
        ASSERT_TRUE(testing_helpers::writeFile(path, c.bytes));
        QString error;
        EXPECT_FALSE(TemplateFile::read(path, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << qPrintable(error);
        EXPECT_EQ(lines(wholeDatabase(into)), lines(before));
    }
    QString error;
    EXPECT_FALSE(TemplateFile::read(b.path() + "/none.pdt", &error));
    EXPECT_FALSE(error.isEmpty());
    // A reader that refused everything would pass the cases above, so the untouched export has to
    // be accepted at the end.
    EXPECT_TRUE(TemplateFile::read(good, &error)) << "the good file still reads";
}

namespace {

// A copy of `good` at `path` changed by `statements` and sealed again with a right checksum.
void tamper(const QString& good, const QString& path, const QStringList& statements) {
    // QFile::copy() does not overwrite, and the hostile cases use one path again and again.
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(good, path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        // The connection object and its query live in this inner scope, because removeDatabase()
        // has to run when no object using the connection is left.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tamper");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& sql : statements)
            ASSERT_TRUE(q.exec(sql)) << qPrintable(sql + ": " + q.lastError().text());
        db.close();
    }
    QSqlDatabase::removeDatabase("tamper");
    // With the checksum right again, a refusal has to come from the rule the statements break.
    // Otherwise the cases would stop at the checksum and show nothing about that rule.
    ASSERT_TRUE(testing_helpers::resealTemplateFile(path));
}

// MB001 of fill() exported to `path`.
void exportFilled(const TempHome& home, const QString& path) {
    TemplateStore from;
    ASSERT_TRUE(from.open(home.dbPath()));
    fill(from, "MB001");
    QString error;
    ASSERT_TRUE(TemplateFile::write(from, "MB001", path, &error)) << qPrintable(error);
}

// Hidden files count and the names are sorted, so two listings compare directly. Subfolders are
// left out.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Files an attacker builds, with a right checksum: every one is refused, whether imported
// under its own id or another, into a database with the other tables or one without them;
// the database stays byte for byte as it was and nothing appears beside the file.
TEST(TemplateFile, HostileFilesAreRefusedAndLeaveTheDatabaseAndTheFileAlone) {
    TempHome a;
    const QString good = a.path() + "/good.pdt";
    exportFilled(a, good);
    // The victims: MB002 with rows in every table, and MB002 in a database of the three only.
    TempHome full, bare;
    TemplateStore withAll, withThree;
    ASSERT_TRUE(withAll.open(full.dbPath()));
    // MB001 is added and deleted again: its rows go, while the other tables and MB002's rows in
    // them stay. MB001 is then free in both databases, so a refusal cannot be put down to a taken
    // id.
    fill(withAll, "MB001");
    ASSERT_TRUE(withAll.deleteTemplate("MB001"));
    ASSERT_TRUE(withThree.open(bare.dbPath()));
    ASSERT_TRUE(withThree.insertTemplate(templateRow("MB002")));
    ASSERT_TRUE(withThree.insertTextItem(textRow("MB002", "MB002WB001")));

    const QString big = QString(TemplateFile::kMaxTextLength + 1, QChar(u'字'));
    // Each case changes an otherwise good export and names a piece of the expected message. The
    // size cases go just past their limits: the recursive query starts at 1 and adds a row while i
    // <= kMaxRows, so it yields kMaxRows + 1 rows. Their ids begin with MB001, so that ownership
    // is not what is wrong with them.
    const struct {
        const char* what;
        QStringList statements;
        const char* says;
    } cases[] = {
        {"a second template row", {"INSERT INTO 模板主表 (编号, 模板名称) VALUES ('MB002', 'x')"},
         "模板行不符"},
        {"a text of another template",
         {"INSERT INTO 文本内容表 (模板编号, 文本编号) VALUES ('MB002', 'MB002WB009')"},
         "不属于该模板"},
        {"a picture of another template",
         {"INSERT INTO 图片表 (模板编号, 图片编号) VALUES ('MB002', 'MB002TP009')"},
         "不属于该模板"},
        {"a code of another template",
         {"INSERT INTO 条码表 (模板编号, 条码编号, 码制, 条码内容) VALUES ('MB002', "
          "'MB002TM009', 'QR', 'planted')"},
         "不属于该模板"},
        {"a box on another template's text",
         {"INSERT INTO 文本排版表 (文本编号, 框宽, 框高) VALUES ('MB002WB001', 900, 90)"},
         "不属于该模板"},
        {"a link of another template",
         {"INSERT INTO 链接表 VALUES ('MB002', 'MB002WB001', '姓名')"}, "不属于该模板"},
        {"a running number on another template's code",
         {"INSERT INTO 计数表 VALUES ('MB002TM001', 'X', 1, 1, 4, '')"}, "不属于该模板"},
        {"a running number on an item the file does not hold",
         {"INSERT INTO 计数表 VALUES ('MB001TM404', 'X', 1, 1, 4, '')"}, "不属于该模板"},
        {"a column made a generated picture",
         {"ALTER TABLE 条码表 RENAME TO 旧",
          "CREATE TABLE 条码表 (ID INTEGER PRIMARY KEY, 模板编号 TEXT, 条码编号 TEXT, 条码名称 "
          "TEXT, 码制 TEXT, 条码内容 BLOB GENERATED ALWAYS AS (zeroblob(400000000)), 纠错级别 "
          "TEXT, 条码左起 REAL, 条码上起 REAL, 条码宽度 REAL, 条码高度 REAL, 条码角度 INTEGER, "
          "条码颜色 INTEGER, 显示文字 INTEGER, 条码显示 INTEGER)",
          "DROP TABLE 旧"},
         "缺少"},
        {"a picture where a number goes", {"UPDATE 文本内容表 SET 文本字号 = X'00FF'"},
         "“文本字号”应为数字"},
        {"words where a number goes", {"UPDATE 文本内容表 SET 文本左起 = '左边'"}, "应为数字"},
        {"a number where a picture goes", {"UPDATE 图片表 SET 图片内容 = 7"}, "应为图片数据"},
        {"WAL mode", {"PRAGMA journal_mode = WAL"}, "预写日志"},
        {"past the rows of a table",
         {QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i <= %1) "
                  "INSERT INTO 文本内容表 (模板编号, 文本编号) SELECT 'MB001', 'MB001WX' || i "
                  "FROM n")
              .arg(TemplateFile::kMaxRows)},
         "超出"},
        {"past the bytes of a picture",
         {QString("UPDATE 图片表 SET 图片内容 = zeroblob(%1) WHERE 图片编号 = 'MB001TP001'")
              .arg(TemplateFile::kMaxPictureBytes + 1)},
         "超出"},
        {"past the length of a text",
         {QString("UPDATE 文本内容表 SET 文本内容 = '%1' WHERE 文本编号 = 'MB001WB001'").arg(big)},
         "超出"},
    };
    // The edited file gets a folder to itself, so whatever a read leaves beside it shows in the
    // listing. A database in WAL mode, for one, is given -wal and -shm files when SQLite opens it.
    const QString folder = a.path() + "/hostile";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/hostile.pdt";
    const QByteArray allBytes = testing_helpers::readFile(full.dbPath());
    const QByteArray threeBytes = testing_helpers::readFile(bare.dbPath());
    // Reads whatever stands at path, so the file has to be put there first. The piece of text
    // given by the case is expected along with the sentence that nothing was imported.
    const auto refused = [&](const char* says) {
        const QStringList beside = filesIn(folder);
        QString error;
        const auto contents = TemplateFile::read(path, &error);
        EXPECT_FALSE(contents);
        EXPECT_TRUE(error.contains(QString::fromUtf8(says))) << qPrintable(error);
        EXPECT_TRUE(error.contains("未导入任何内容")) << qPrintable(error);
        EXPECT_EQ(filesIn(folder), beside) << "nothing is written beside the file";
        if (contents) { // what the reader let through, the writer still refuses
            // Both the file's own id and a free one are tried, since renumbering the items could
            // hide an id that is not the template's.
            for (TemplateStore* store : {&withAll, &withThree})
                for (const QString& as : {QString(), QString("MB009")}) {
                    EXPECT_FALSE(TemplateFile::import(*store, *contents, as, &error));
                }
        }
        EXPECT_EQ(testing_helpers::readFile(full.dbPath()), allBytes);
        EXPECT_EQ(testing_helpers::readFile(bare.dbPath()), threeBytes);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tamper(good, path, c.statements);
        refused(c.says);
    }
    {
        SCOPED_TRACE("a file past the bytes of a file, read no further than its size");
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(good, path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(TemplateFile::kMaxFileBytes + 1)); // sparse: no real bytes
        file.close();
        refused("超出");
    }

    // An item id the file brings that a template of the database holds already: said in words.
    QString error;
    const auto contents = TemplateFile::read(good, &error);
    ASSERT_TRUE(contents) << qPrintable(error);
    // MB001 is free in this database, but one of its item ids now belongs to a text of MB002. The
    // import under the file's own id would need that id a second time.
    ASSERT_TRUE(withThree.insertTextItem(textRow("MB002", "MB001WB002")));
    const QByteArray before = testing_helpers::readFile(bare.dbPath());
    EXPECT_FALSE(TemplateFile::import(withThree, *contents, QString(), &error));
    EXPECT_EQ(error, "导入失败：编号“MB001WB002”在“文本内容表”中已被占用，未导入任何内容。");
    EXPECT_EQ(testing_helpers::readFile(bare.dbPath()), before);
    EXPECT_EQ(filesIn(a.path()), (QStringList{"good.pdt"})) << "reading left nothing beside it";
}

// A file whose tables carry their own description (a check naming the template, a generated
// column of 400 MB, an index whose expression fails) is read for its values only, running none
// of its expressions, and the tables are made as the schema makes them.
TEST(TemplateFile, TablesDescribedByTheFileAreMadeAsTheSchemaMakesThem) {
    TempHome a;
    const QString good = a.path() + "/good.pdt";
    exportFilled(a, good);
    const QString planted = a.path() + "/planted.pdt";
    // The tables are renamed, created anew with additions and filled from the renamed ones, so the
    // rows stay as exported. chopped(1) takes off the closing bracket so that more columns and
    // checks can follow. The index is first created over a plain column and then has its stored
    // text swapped, because creating it with the failing expression would stop at once: json()
    // rejects a value such as xMB001TM001.
    tamper(good, planted,
           {"ALTER TABLE 条码表 RENAME TO 旧条码", "ALTER TABLE 计数表 RENAME TO 旧计数",
            QString(kOtherTables[1])
                    .replace("CREATE TABLE IF NOT EXISTS 条码表(", "CREATE TABLE 条码表(")
                    .chopped(1) +
                ", 大 BLOB GENERATED ALWAYS AS (zeroblob(400000000)), CHECK (条码编号 LIKE "
                "'MB001%'))",
            QString(kOtherTables[2])
                    .replace("CREATE TABLE IF NOT EXISTS 计数表(", "CREATE TABLE 计数表(")
                    .chopped(1) +
                ", CHECK (项目编号 LIKE 'MB001%'))",
            "INSERT INTO 条码表 SELECT * FROM 旧条码", "INSERT INTO 计数表 SELECT * FROM 旧计数",
            "DROP TABLE 旧条码", "DROP TABLE 旧计数",
            // An index whose expression fails on every row, planted without being built: a
            // reader that checked the structure would run it.
            "CREATE INDEX 大 ON 条码表(模板编号)", "PRAGMA writable_schema = ON",
            "UPDATE sqlite_master SET sql = 'CREATE INDEX 大 ON 条码表(json(''x'' || 条码编号))' "
            "WHERE name = '大'"});
    // Two databases to compare: store gets its tables through the import, byProgram through
    // ordinary writes of a code and a running number.
    TempHome home, made;
    TemplateStore store, byProgram;
    ASSERT_TRUE(store.open(home.dbPath()));
    ASSERT_TRUE(byProgram.open(made.dbPath()));
    ASSERT_TRUE(byProgram.insertTemplate(templateRow("MB002")));
    ASSERT_TRUE(byProgram.insertCodeItem(codeRow("MB002", "MB002TM001", "QR", "x", {0, 0, 9, 9})));
    RowChange counter;
    counter.counters = {{"MB002TM001", CounterRow{"MB002TM001", "NO.", 1, 1, 4, ""}}};
    ASSERT_TRUE(byProgram.applyRows(counter));

    QString error;
    const auto contents = TemplateFile::read(planted, &error);
    ASSERT_TRUE(contents) << qPrintable(error);
    // Under MB005 the item ids no longer begin with MB001, so the file's checks would refuse these
    // rows if they had come along.
    ASSERT_TRUE(TemplateFile::import(store, *contents, "MB005", &error)) << qPrintable(error);
    // Gives the CREATE statements word for word, so an extra column or check shows up. Selecting
    // by tbl_name brings in the indexes of both tables too.
    const auto layout = [](TemplateStore& s) {
        QStringList out;
        QSqlQuery q(s.database());
        q.exec("SELECT sql FROM sqlite_master WHERE tbl_name IN ('条码表', '计数表') ORDER BY name");
        while (q.next())
            out << q.value(0).toString();
        return out;
    };
    EXPECT_EQ(layout(store), layout(byProgram));
    EXPECT_EQ(store.codeItems("MB005").size(), 1);
    // Rows the planted check would refuse go in, and the template exports at its own size.
    ASSERT_TRUE(store.insertTemplate(templateRow("MB002")));
    ASSERT_TRUE(store.insertCodeItem(codeRow("MB002", "MB002TM001", "QR", "x", {0, 0, 9, 9})));
    ASSERT_TRUE(store.applyRows(counter)) << qPrintable(store.lastError());
    const QString back = home.path() + "/back.pdt";
    ASSERT_TRUE(TemplateFile::write(store, "MB005", back, &error)) << qPrintable(error);
    EXPECT_LT(QFileInfo(back).size(), 2 * QFileInfo(good).size());
}

TEST(KeptLinks, MadeOnFirstUseKeptPerTemplateAndRemovedWithTheTemplate) {
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    // Neither reading nor removing needs the table: without it a read gives an empty hash, and
    // removing a link that is not there counts as success.
    EXPECT_TRUE(KeptLinks::read(store, "MB001").isEmpty());
    EXPECT_TRUE(KeptLinks::write(store, "MB001", "MB001WB001", std::nullopt, nullptr));
    EXPECT_FALSE(extra_tables::exists(store.database(), "链接表"))
        << "reading and forgetting make no table";

    fill(store, "MB001");
    ASSERT_TRUE(KeptLinks::write(store, "MB001", "MB001TP001", QString("照片"), nullptr));
    // fill() has linked this text to 证书编号 already. A second write for the same item replaces the
    // column name and adds no row.
    ASSERT_TRUE(KeptLinks::write(store, "MB001", "MB001WB002", QString("学号"), nullptr));
    EXPECT_EQ(KeptLinks::read(store, "MB001"),
              (QHash<QString, QString>{
                  {"MB001WB001", ""}, {"MB001WB002", "学号"}, {"MB001TP001", "照片"}}));
    // std::nullopt takes the row away, unlike the empty string, which keeps an entry without a
    // column name.
    ASSERT_TRUE(KeptLinks::write(store, "MB001", "MB001WB001", std::nullopt, nullptr));
    EXPECT_FALSE(KeptLinks::read(store, "MB001").contains("MB001WB001"));
    EXPECT_EQ(KeptLinks::read(store, "MB002").value("MB002WB002"), "证书编号");
    // The start-up check still asks for the three tables only.
    store.close();
    EXPECT_TRUE(TemplateStore::isTemplateDatabase(home.dbPath()));
    ASSERT_TRUE(store.open(home.dbPath()));

    // A template made later under the same id starts with nothing of the old one.
    const QStringList other = dump(store, "MB002");
    ASSERT_TRUE(store.deleteTemplate("MB001"));
    EXPECT_TRUE(dump(store, "MB001").isEmpty());
    EXPECT_TRUE(KeptLinks::read(store, "MB001").isEmpty());
    EXPECT_EQ(lines(dump(store, "MB002")), lines(other));
}

TEST(PrintHistory, KeepsEveryFieldNewestFirstFromTheFirstPrintOn) {
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    EXPECT_TRUE(PrintHistory::newestFirst(store).isEmpty());
    EXPECT_FALSE(extra_tables::exists(store.database(), "打印记录表"));

    PrintRecord r;
    // The three records share this time, so the order expected below can come from the order of
    // appending alone.
    r.time = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 5));
    r.source = "批量打印";
    r.templateId = "MB001";
    r.templateName = "毕业证书";
    r.dataFile = "/home/user/名单.xlsx";
    r.sheet = "三班";
    r.headerRow = 0;
    r.rows = "3,5,9-12";
    r.copies = 2;
    r.collate = false;
    r.output = "打印机";
    r.target = "HP-LaserJet";
    r.pages = 7;
    r.outcome = PrintRecord::Outcome::Failed;
    r.stopRow = 11;
    r.message = "打印机不能开始新的一页！";
    ASSERT_TRUE(PrintHistory::append(store, r, nullptr));
    PrintRecord done = r;
    done.source = "命令行";
    done.outcome = PrintRecord::Outcome::Done;
    done.stopRow = 0;
    done.message.clear();
    ASSERT_TRUE(PrintHistory::append(store, done, nullptr));
    // Copied from the failed record and still carrying its message, which the text for a cancelled
    // print below does not show.
    PrintRecord cancelled = r;
    cancelled.outcome = PrintRecord::Outcome::Cancelled;
    cancelled.stopRow = 5;
    ASSERT_TRUE(PrintHistory::append(store, cancelled, nullptr));

    const QList<PrintRecord> all = PrintHistory::newestFirst(store);
    ASSERT_EQ(all.size(), 3);
    // Appended as failed, done, cancelled, the records come back the other way round. The row
    // number appears where a print stopped, 5 and 11, and a finished print shows none.
    EXPECT_EQ(PrintHistory::outcomeText(all[0]), "已取消（停在第 5 条）");
    EXPECT_EQ(PrintHistory::outcomeText(all[1]), "完成");
    EXPECT_EQ(PrintHistory::outcomeText(all[2]), "失败（第 11 条）：打印机不能开始新的一页！");
    const PrintRecord& back = all[2];
    EXPECT_EQ(back.time, r.time);
    EXPECT_EQ(back.source, r.source);
    EXPECT_EQ(back.templateId, r.templateId);
    EXPECT_EQ(back.templateName, r.templateName);
    EXPECT_EQ(back.dataFile, r.dataFile);
    EXPECT_EQ(back.sheet, r.sheet);
    EXPECT_EQ(back.headerRow, 0);
    EXPECT_EQ(back.rows, r.rows);
    EXPECT_EQ(back.copies, 2);
    EXPECT_FALSE(back.collate);
    EXPECT_EQ(back.output, r.output);
    EXPECT_EQ(back.target, r.target);
    EXPECT_EQ(back.pages, 7);
    EXPECT_EQ(back.outcome, PrintRecord::Outcome::Failed);
    EXPECT_EQ(back.stopRow, 11);
    EXPECT_EQ(back.message, r.message);
    EXPECT_EQ(PrintHistory::newestFirst(store, 2).size(), 2);
    EXPECT_EQ(PrintHistory::record(store, all[1].id)->source, "命令行");

    // Backup copies the whole file: the history goes with it.
    const QString backup = home.path() + "/backup.db";
    ASSERT_TRUE(store.backupTo(backup));
    TemplateStore copy;
    store.close();
    ASSERT_TRUE(copy.open(backup));
    EXPECT_EQ(PrintHistory::newestFirst(copy).size(), 3);
}
