/*
 * Exercises the template store, the id helpers and the layout of the program's home folder against
 * real files and real SQLite databases. The store tests take a temporary home, open a store on its
 * database, write rows and read them back, and some close and reopen the store or look at the file
 * through a connection of their own to see what reached the disk. An open store holds its database
 * against a second one, so the order of open and close matters throughout. ASSERT guards the steps
 * later lines depend on, such as an open or an optional about to be dereferenced, while EXPECT
 * lets the test go on.
 */
#include "RowBuilders.h"
#include "TestHelpers.h"
#include "store/Identifiers.h"
#include "store/ProgramHome.h"
#include "store/TemplateStore.h"

#include <QDir>
#include <QFile>
#include <QRectF>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <tuple>

using testing_helpers::TempHome;

using testing_helpers::templateRow;
using testing_helpers::textRow;

TEST(Identifiers, NextIdPadsAndNeverCuts) {
    EXPECT_EQ(ids::nextId("MB", 3, 0), "MB001");
    EXPECT_EQ(ids::nextId("MB", 3, 9), "MB010");
    EXPECT_EQ(ids::nextId("MB", 3, 999), "MB1000");
    EXPECT_EQ(ids::nextId("MB001WB", 3, 999), "MB001WB1000");
    EXPECT_EQ(ids::leadingInteger("12.7"), 12);
    EXPECT_EQ(ids::leadingInteger("abc"), 0);
    EXPECT_EQ(ids::leadingInteger("238mm"), 238);
    EXPECT_EQ(ids::leadingInteger("-50"), -50);
    // Goes the other way from nextId. The prefix has digits of its own, so the counter must be
    // read after the whole prefix: MB001WB1000 gives 1000, not 1.
    EXPECT_EQ(ids::counterAfterPrefix("MB001WB1000", "MB001WB"), 1000);
}

// Goes through the reasons open can give for refusing a file, then shows that a good file clears
// the reason to None. The same store object is used again after each refusal, so a failed open
// must not spoil the next one.
TEST(TemplateStore, OpenRefusesMissingDamagedForeignAndLockedFiles) {
    TempHome home;
    TemplateStore store;
    using Failure = TemplateStore::OpenFailure;
    EXPECT_FALSE(store.open(home.path() + "/data/none.db"));
    EXPECT_EQ(store.openFailure(), Failure::Missing);
    EXPECT_FALSE(QFile::exists(home.path() + "/data/none.db")) << "open must never create";

    const QString damaged = home.path() + "/damaged.db";
    QByteArray bytes = testing_helpers::readFile(home.dbPath());
    // The first 16 bytes of an SQLite file hold its format marker. Overwriting just those leaves
    // the size and the rest of the content as they were, so the refusal has to come from the
    // content and not from a short file.
    bytes.replace(0, 16, QByteArray(16, 'x'));
    testing_helpers::writeFile(damaged, bytes);
    EXPECT_FALSE(store.open(damaged));
    EXPECT_EQ(store.openFailure(), Failure::NotTemplateDatabase);

    const QString text = home.path() + "/text.db";
    testing_helpers::writeFile(text, "not a database at all");
    EXPECT_FALSE(store.open(text));
    EXPECT_EQ(store.openFailure(), Failure::NotTemplateDatabase);

    const QString foreign = home.path() + "/foreign.db";
    {
        // The inner block makes the connection handle go out of scope before removeDatabase is
        // called. Qt requires this order, as removing a connection that is still referred to
        // leaves that handle unusable.
        auto db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
        db.setDatabaseName(foreign);
        ASSERT_TRUE(db.open());
        // This is a healthy SQLite file that even has a table of the expected name, but with a
        // single column. Finding the table name alone is therefore not enough for a file to count
        // as a template database.
        QSqlQuery(db).exec("CREATE TABLE 模板主表 (编号 TEXT)");
        db.close();
    }
    QSqlDatabase::removeDatabase("foreign");
    EXPECT_FALSE(store.open(foreign));
    EXPECT_EQ(store.openFailure(), Failure::NotTemplateDatabase);

    ASSERT_TRUE(store.open(home.dbPath()));
    EXPECT_EQ(store.openFailure(), Failure::None);
    TemplateStore second; // a second copy of the program on the same home
    EXPECT_FALSE(second.open(home.dbPath()));
    EXPECT_EQ(second.openFailure(), Failure::Locked);
    // Closing gives up the lock, so the second store, refused a moment ago, can open the same file
    // without being created anew.
    store.close();
    EXPECT_TRUE(second.open(home.dbPath()));
}

// Two stores in one process could be told apart by state inside the program. Here the lock is held
// by a separate process, so the refusal has to come from the lock on the file itself.
TEST(TemplateStore, LockedByAnotherProcessIsRefused) {
    if (QProcess::execute("sh", {"-c", "command -v python3 >/dev/null"}) != 0)
        GTEST_SKIP() << "python3 is needed to hold a lock from another process";
    TempHome home;
    QProcess holder;
    // With isolation_level None the Python module starts no transactions of its own, so the
    // explicit BEGIN EXCLUSIVE is what takes the lock. The sleep keeps the process, and with it
    // the lock, alive while the store tries to open the file.
    holder.start("python3", {"-c",
                             "import sqlite3,sys,time\n"
                             "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                             "c.execute('BEGIN EXCLUSIVE')\nprint('locked',flush=True)\n"
                             "time.sleep(30)\n",
                             home.dbPath()});
    // The script prints only once it has the lock. Waiting for that output rules out a race in
    // which the store opens the file first and the test fails by chance.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    TemplateStore store;
    EXPECT_FALSE(store.open(home.dbPath()));
    EXPECT_EQ(store.openFailure(), TemplateStore::OpenFailure::Locked);
    // The operating system drops a process's file locks when it ends. waitForFinished makes sure
    // it has ended before the next open is tried.
    holder.kill();
    holder.waitForFinished();
    EXPECT_TRUE(store.open(home.dbPath()));
}

// Ids have to be compared by number. Sorted as text, MB1000 comes before MB999, so the highest
// would stay MB999 and MB1000 would be offered a second time.
TEST(TemplateStore, TemplateIdsFollowTheNumericallyHighest) {
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    EXPECT_EQ(store.nextTemplateId(), "MB001");
    ASSERT_TRUE(store.insertTemplate(templateRow("MB009")));
    EXPECT_EQ(store.nextTemplateId(), "MB010");
    ASSERT_TRUE(store.insertTemplate(templateRow("MB999")));
    EXPECT_EQ(store.nextTemplateId(), "MB1000");
    ASSERT_TRUE(store.insertTemplate(templateRow("MB1000")));
    EXPECT_EQ(store.nextTemplateId(), "MB1001");
    EXPECT_FALSE(store.insertTemplate(templateRow("MB1000"))) << "duplicate id must fail";
    EXPECT_FALSE(store.lastError().isEmpty());
}

// Item ids follow another rule than template ids: the row with the highest ID column, which is the
// last one added, gives the number to count from, even if an older row has a larger number.
TEST(TemplateStore, ItemIdsFollowTheMostRecentlyAddedItem) {
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    ASSERT_TRUE(store.insertTemplate(templateRow("MB001")));
    EXPECT_EQ(store.nextTextItemId("MB001"), "MB001WB001");
    EXPECT_EQ(store.nextItemId<PictureItemRow>("MB001"), "MB001TP001");
    for (const char* id : {"MB001WB001", "MB001WB005", "MB001WB002"})
        ASSERT_TRUE(store.insertTextItem(textRow("MB001", id)));
    EXPECT_EQ(store.nextTextItemId("MB001"), "MB001WB003") << "by ID, not by the highest id";
    // With 002 gone, the last row added is 005, so the next number is 006. The freed 002 is not
    // offered again.
    ASSERT_TRUE(store.deleteTextItem("MB001WB002"));
    EXPECT_EQ(store.nextTextItemId("MB001"), "MB001WB006");
    ASSERT_TRUE(store.insertTextItem(textRow("MB001", "MB001WB999")));
    EXPECT_EQ(store.nextTextItemId("MB001"), "MB001WB1000");
    // The next number already taken (typed by hand earlier) is stepped over.
    ASSERT_TRUE(store.insertTextItem(textRow("MB001", "MB001WB004")));
    // The last row is now 003. Its successor 004 is taken, and so is 005 from the loop above, so
    // the search goes on to 006 and does not continue from 999.
    ASSERT_TRUE(store.insertTextItem(textRow("MB001", "MB001WB003")));
    EXPECT_EQ(store.nextTextItemId("MB001"), "MB001WB006");
}

// The quotes and SQL fragments stand in ids, names and contents alike, so both the values written
// and the ids used to look rows up have to reach SQLite as bound data. Text pasted into a
// statement would break it or drop a table.
TEST(TemplateStore, ValuesWithQuotesAndSqlAreStoredVerbatim) {
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    const QString nasty = "O'Brien\"; DROP TABLE 模板主表; -- ' OR '1'='1";
    TemplateRow t = templateRow("MB'1", nasty);
    // The length is given because the data starts with a zero byte. Without it the array would end
    // before its first byte, and the test would no longer show that binary backgrounds survive.
    t.background = QByteArray("\0\x01\x02'", 4);
    ASSERT_TRUE(store.insertTemplate(t));
    TextItemRow text = textRow("MB'1", "MB'1WB001");
    text.content = nasty;
    text.name = "名称'); DELETE FROM 文本内容表; --";
    ASSERT_TRUE(store.insertTextItem(text));

    const auto back = store.readTemplate("MB'1");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, nasty);
    EXPECT_EQ(back->background, t.background);
    const auto item = store.readTextItem("MB'1WB001");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->content, nasty);
    EXPECT_EQ(item->name, text.name);
    EXPECT_EQ(store.listTemplates().size(), 1);
    EXPECT_EQ(store.itemList<TextItemRow>("MB'1").size(), 1);
}

// Two templates are filled so that deleting one can be checked both ways: its own texts and
// pictures go, and the other's text stays.
TEST(TemplateStore, RowsRoundTripAndDeleteTemplateRemovesEverything) {
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    ASSERT_TRUE(store.insertTemplate(templateRow("MB001")));
    ASSERT_TRUE(store.insertTemplate(templateRow("MB002")));
    TextItemRow t = textRow("MB001", "MB001WB001");
    // The values differ from one another, so two columns swapped between writing and reading would
    // show up as a wrong value.
    t.color = 0xFF8800;
    t.bold = t.underline = true;
    t.angle = 90;
    t.left = 12;
    t.top = 340;
    t.visible = false;
    ASSERT_TRUE(store.insertTextItem(t));
    PictureItemRow p;
    p.templateId = "MB001";
    p.id = "MB001TP001";
    p.name = "公章";
    p.path = "/tmp/seal.png";
    p.content = "PNGBYTES";
    p.width = 120;
    p.height = 80;
    ASSERT_TRUE(store.insertPictureItem(p));
    ASSERT_TRUE(store.insertTextItem(textRow("MB002", "MB002WB001")));

    const auto back = store.readTextItem("MB001WB001");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->color, 0xFF8800);
    // Two flags are set and the others are off, which also catches a flag that is read from its
    // neighbour's column.
    EXPECT_TRUE(back->bold && back->underline && !back->italic && !back->visible);
    EXPECT_EQ(back->angle, 90);
    EXPECT_EQ(back->top, 340);
    EXPECT_EQ(store.readPictureItem("MB001TP001")->content, QByteArray("PNGBYTES"));

    ASSERT_TRUE(store.deleteTemplate("MB001"));
    EXPECT_FALSE(store.readTemplate("MB001"));
    EXPECT_TRUE(store.textItems("MB001").isEmpty());
    EXPECT_TRUE(store.pictureItems("MB001").isEmpty());
    EXPECT_EQ(store.textItems("MB002").size(), 1) << "other templates keep their items";
}

// Changes the fields after the insert, so a column left out of the UPDATE statement would come
// back with its old value and make the tuples differ.
TEST(TemplateStore, ItemUpdatesWriteEveryFieldAndFailuresAreKept) {
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    ASSERT_TRUE(store.insertTemplate(templateRow("MB001")));
    TextItemRow t = textRow("MB001", "MB001WB001");
    ASSERT_TRUE(store.insertTextItem(t));
    t.name = "日期";
    t.content = "二月";
    t.font = "黑体";
    t.size = 20;
    t.color = 255;
    t.italic = t.strikeOut = true;
    t.angle = 45;
    t.left = 7;
    t.top = 9;
    t.visible = false;
    ASSERT_TRUE(store.updateTextItem(t));
    const auto text = store.readTextItem("MB001WB001");
    ASSERT_TRUE(text);
    EXPECT_EQ(std::tuple(text->name, text->content, text->font, text->size, text->color, text->bold,
                         text->italic, text->strikeOut, text->underline, text->angle, text->left,
                         text->top, text->visible),
              std::tuple(t.name, t.content, t.font, t.size, t.color, t.bold, t.italic, t.strikeOut,
                         t.underline, t.angle, t.left, t.top, t.visible));

    PictureItemRow p = testing_helpers::pictureRow("MB001", "MB001TP001", "OLD", QRectF());
    ASSERT_TRUE(store.insertPictureItem(p));
    p.name = "照片";
    p.path = "/tmp/a.png";
    p.content.clear(); // stored as NULL, read back empty
    p.width = 30;
    p.height = 40;
    p.left = 5;
    p.top = 6;
    p.visible = false;
    ASSERT_TRUE(store.updatePictureItem(p));
    const auto pic = store.readPictureItem("MB001TP001");
    ASSERT_TRUE(pic);
    EXPECT_EQ(
        std::tuple(pic->name, pic->path, pic->content, pic->width, pic->height, pic->left, pic->top,
                   pic->visible),
        std::tuple(p.name, p.path, QByteArray(), p.width, p.height, p.left, p.top, p.visible));
    // The short item list carries the path as its third value for pictures, and it must show the
    // updated path as well.
    EXPECT_EQ(store.itemList<PictureItemRow>("MB001").value(0).third, "/tmp/a.png");

    // Each kind of failure leaves its reason behind.
    t.id = "MB001WB404";
    // An UPDATE that matches no row is no error to SQLite. The store has to notice it by itself,
    // report failure and name the id it looked for.
    EXPECT_FALSE(store.updateTextItem(t));
    EXPECT_TRUE(store.lastError().contains("MB001WB404")) << qPrintable(store.lastError());
    p.id = "MB001TP404";
    EXPECT_FALSE(store.updatePictureItem(p));
    EXPECT_TRUE(store.lastError().contains("MB001TP404")) << qPrintable(store.lastError());
    EXPECT_FALSE(store.insertPictureItem(*pic)) << "duplicate 图片编号";
    EXPECT_TRUE(store.lastError().contains("UNIQUE")) << qPrintable(store.lastError());
    store.close();
    EXPECT_TRUE(store.listTemplates().isEmpty());
    EXPECT_FALSE(store.lastError().isEmpty()) << "a read on a closed store says why";
}

// The last argument asks for the stored background to be kept. The row passed in has an empty
// background, so an update that wrote every field would wipe SCAN, while the changed name still
// has to be saved.
TEST(TemplateStore, UpdateTemplateKeepsTheStoredBackgroundWhenAsked) {
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    TemplateRow t = templateRow("MB001");
    t.background = "SCAN";
    ASSERT_TRUE(store.insertTemplate(t));
    t.name = "新名称";
    t.background.clear();
    ASSERT_TRUE(store.updateTemplate("MB001", t, true));
    EXPECT_EQ(store.readTemplate("MB001")->background, QByteArray("SCAN"));
    EXPECT_EQ(store.readTemplate("MB001")->name, "新名称");
    EXPECT_FALSE(store.updateTemplate("MB404", t, true));
}

TEST(TemplateStore, BackupAndRestoreRoundTrip) {
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    ASSERT_TRUE(store.insertTemplate(templateRow("MB001", "毕业证书")));
    const QString backup = home.path() + "/backup.db";
    // The backup is made while the store is open. It holds MB001 only, and the changes that follow
    // make the live database differ, so it is clear afterwards which of the two is in use.
    ASSERT_TRUE(store.backupTo(backup));
    EXPECT_TRUE(TemplateStore::isTemplateDatabase(backup));

    ASSERT_TRUE(store.deleteTemplate("MB001"));
    ASSERT_TRUE(store.insertTemplate(templateRow("MB002", "荣誉证书")));
    QString kept;
    // On success kept receives the path of the copy made of the database that was replaced. The
    // store is usable straight after the restore, with no new call to open.
    ASSERT_TRUE(store.restoreFrom(backup, &kept)) << qPrintable(store.lastError());
    ASSERT_EQ(store.listTemplates().size(), 1);
    EXPECT_EQ(store.listTemplates()[0].name, "毕业证书");
    EXPECT_TRUE(store.insertTemplate(templateRow("MB003"))) << "restored database is writable";
    // New content is written under a name ending in part first. None of these may remain in the
    // data folder once the restore is done.
    EXPECT_EQ(QDir(home.path() + "/data").entryList({"*part"}, QDir::Files), QStringList());
    // The database that was replaced is kept beside it.
    {
        // The second store lives in its own block, so it is gone before the kept copy is used as
        // the source of the next restore.
        TemplateStore old;
        ASSERT_TRUE(old.open(kept));
        ASSERT_EQ(old.listTemplates().size(), 1);
        EXPECT_EQ(old.listTemplates()[0].id, "MB002");
    }
    // Restoring that kept copy undoes the restore and keeps a copy of its own.
    QString keptAgain;
    ASSERT_TRUE(store.restoreFrom(kept, &keptAgain)) << qPrintable(store.lastError());
    // Both restores can fall within the same second, so a time stamp alone would not keep the two
    // names apart. Reusing the name would overwrite the file being restored from.
    EXPECT_NE(keptAgain, kept);
    ASSERT_EQ(store.listTemplates().size(), 1);
    EXPECT_EQ(store.listTemplates()[0].id, "MB002");
    EXPECT_FALSE(store.restoreFrom(store.path())) << "the open file itself";
}

// The same file can be reached through a link or through a path with dots in it. Comparing paths
// as text would miss both, so the target has to be resolved before it is compared with the open
// file.
TEST(TemplateStore, BackupNeverReplacesTheOpenFileWhateverThePath) {
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    ASSERT_TRUE(store.insertTemplate(templateRow("MB001")));
    const QString link = home.path() + "/link.db";
    ASSERT_TRUE(QFile::link(home.dbPath(), link));
    EXPECT_FALSE(store.backupTo(link));
    EXPECT_FALSE(store.backupTo(home.path() + "/data/../data/mb.db"));
    // Had a backup replaced the file, the store would go on writing to the old one, which no
    // longer has a name. Only closing and opening again shows whether MB002 is in the file at that
    // path.
    ASSERT_TRUE(store.insertTemplate(templateRow("MB002")));
    store.close();
    ASSERT_TRUE(store.open(home.dbPath()));
    EXPECT_EQ(store.listTemplates().size(), 2) << "later changes reached the file";
}

// A restore has to check its source before it touches the current database. After both refusals
// the store must still be open, with its one template readable.
TEST(TemplateStore, RestoreRefusesFilesThatAreNotTemplateDatabases) {
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    ASSERT_TRUE(store.insertTemplate(templateRow("MB001")));
    const QString junk = home.path() + "/junk.db";
    testing_helpers::writeFile(junk, "SQLite format 3\0 but not really");
    EXPECT_FALSE(store.restoreFrom(junk));
    EXPECT_FALSE(store.lastError().isEmpty());
    EXPECT_FALSE(store.restoreFrom(home.path() + "/missing.db"));
    ASSERT_TRUE(store.isOpen());
    EXPECT_EQ(store.listTemplates().size(), 1) << "the current database is untouched";
}

namespace {

// HOME pointed at a fresh folder and PRINTDESK_HOME unset, for a first start; both put back.
struct FirstStart {
    // The members are initialised before this body runs, so home and chosen already hold the real
    // values when the variables are changed here.
    FirstStart() {
        qputenv("HOME", QFile::encodeName(fakeHome.path()));
        qunsetenv("PRINTDESK_HOME");
    }
    // An empty value means there was nothing to put back, so PRINTDESK_HOME then stays unset, as
    // the constructor left it. The temporary folder is removed after this body, when HOME no
    // longer points to it.
    ~FirstStart() {
        qputenv("HOME", home);
        if (!chosen.isEmpty())
            qputenv("PRINTDESK_HOME", chosen);
    }
    QString share() const { return fakeHome.path() + "/.local/share"; }
    QTemporaryDir fakeHome;
    const QByteArray home = qgetenv("HOME"), chosen = qgetenv("PRINTDESK_HOME");
};

} // namespace

TEST(ProgramHome, FirstStartLaysOutAWholeHomeAfterAKilledOne) {
    FirstStart start;
    // A first start killed half-way left the folder beside, without a database yet.
    const QString share = start.share();
    // Stands for the remains of an interrupted start. The layout has to cope with a part folder
    // that already exists, finish with a complete home under the final name and leave no part
    // folder behind.
    QDir().mkpath(share + "/printdesk.part/data");
    const ProgramHome laidOut = ProgramHome::resolve(QString(), QString());
    EXPECT_EQ(laidOut.dir, share + "/printdesk");
    EXPECT_TRUE(TemplateStore::isTemplateDatabase(laidOut.databasePath()));
    EXPECT_TRUE(QFile::exists(laidOut.helpPath()));
    EXPECT_FALSE(QFileInfo::exists(share + "/printdesk.part"));
}

TEST(ProgramHome, AnInstalledProgramLaysOutTheHomeFromItsDeliveredFiles) {
    // bin/printdesk with share/printdesk/ beside, read-only as a package installs them.
    QTemporaryDir prefix;
    QDir().mkpath(prefix.path() + "/bin");
    const QString delivered = prefix.path() + "/share/printdesk";
    QDir().mkpath(delivered);
    ASSERT_TRUE(TemplateStore::createEmpty(delivered + "/mb.db"));
    {
        // The block closes the store before the files are made read-only and before the delivered
        // database is copied into the new home.
        TemplateStore store;
        ASSERT_TRUE(store.open(delivered + "/mb.db"));
        ASSERT_TRUE(store.insertTemplate(templateRow("MB001", "delivered")));
    }
    ASSERT_TRUE(testing_helpers::writeFile(delivered + "/sys.ini", "[程序配置]\nbgcolor=255\n"));
    ASSERT_TRUE(testing_helpers::writeFile(delivered + "/help.txt", "delivered help"));
    // QFile::copy carries permissions over to the copy. Files delivered read-only would thus give
    // a home that cannot be written, which is why the write permission of the copies is checked
    // below.
    for (const char* name : {"mb.db", "sys.ini", "help.txt"})
        QFile::setPermissions(delivered + "/" + name,
                              QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    FirstStart start;
    // The second argument is the folder of the program. The delivered files are found from there,
    // in share/printdesk beside bin.
    const ProgramHome home = ProgramHome::resolve(QString(), prefix.path() + "/bin");
    EXPECT_EQ(home.dir, start.share() + "/printdesk");
    EXPECT_EQ(testing_helpers::readFile(home.iniPath()), "[程序配置]\nbgcolor=255\n");
    EXPECT_EQ(testing_helpers::readFile(home.helpPath()), "delivered help");
    for (const QString& file : {home.databasePath(), home.iniPath(), home.helpPath()})
        EXPECT_TRUE(QFile::permissions(file) & QFile::WriteOwner) << qPrintable(file);
    TemplateStore store;
    ASSERT_TRUE(store.open(home.databasePath()));
    ASSERT_EQ(store.listTemplates().size(), 1) << "the delivered database, not a new one";
    EXPECT_EQ(store.listTemplates()[0].name, "delivered");
}

// The journals SQLite keeps beside a part file while writing it go with the part file; of the
// kept copies only the newest few stay, and a restore keeps its own among them.
TEST(TemplateStore, OpeningRemovesJournalsOfPartFilesAndKeepsOnlyTheNewestCopies) {
    TempHome home;
    const QString db = home.dbPath();
    const QString elsewhere = home.path() + "/usb/backup.db.part";
    QDir().mkpath(home.path() + "/usb");
    const QStringList journals = {db + ".restore-part-journal",
                                  db + ".before-restore-20240101-080000.part-journal",
                                  db + ".before-restore-20240101-080000~2.part-journal",
                                  elsewhere + "-journal"};
    for (const QString& f : journals)
        ASSERT_TRUE(testing_helpers::writeFile(f, "journal of a cut copy"));
    // A backup may be written to any folder, so the store leaves a note beside its database with
    // the path of the part file. Opening reads this note to find the journal under usb, which a
    // search of the data folder would miss.
    ASSERT_TRUE(testing_helpers::writeFile(db + ".backup-part", elsewhere.toUtf8()));
    // Newest first by time, then by the number a second copy in the same second gets.
    const QStringList copies = {"20250301-090000",    "20240101-080000~10", "20240101-080000~2",
                                "20240101-080000",    "20231231-235959",    "20231231-235958",
                                "20230101-000000~3"};
    for (const QString& stamp : copies)
        ASSERT_TRUE(QFile::copy(db, db + ".before-restore-" + stamp));
    // These names resemble the store's own files but do not have their exact form, so the clean-up
    // must match the whole name and not just its beginning.
    const QStringList notCopies = {db + ".before-restore-notes.txt", db + "-journal.bak"};
    for (const QString& f : notCopies)
        ASSERT_TRUE(testing_helpers::writeFile(f, "mine"));
    // Lists the stamps of the kept copies. The 2 in the filter is the first digit of the year and
    // leaves out the notes file, which shares the prefix.
    const auto keptCopies = [&] {
        QStringList out;
        for (const QString& name :
             QDir(home.path() + "/data").entryList({"mb.db.before-restore-2*"}, QDir::Files))
            out << name.mid(QString("mb.db.before-restore-").size());
        std::sort(out.begin(), out.end());
        return out;
    };
    // The list of copies runs from newest to oldest, while keptCopies sorts by text. Sorting both
    // in the same way compares which copies are there and not their order.
    const auto sorted = [](QStringList l) {
        std::sort(l.begin(), l.end());
        return l;
    };

    TemplateStore store;
    ASSERT_TRUE(store.open(db));
    for (const QString& f : journals)
        EXPECT_FALSE(QFile::exists(f)) << qPrintable(f);
    for (const QString& f : notCopies)
        EXPECT_TRUE(QFile::exists(f)) << qPrintable(f);
    ASSERT_EQ(TemplateStore::kKeptCopies, 5);
    // The first five stay, so 20231231-235958 and 20230101-000000~3 go. The numbers after the
    // tilde count as numbers, with ~10 newer than ~2, and a stamp without one is the oldest of its
    // second.
    EXPECT_EQ(keptCopies(), sorted(copies.mid(0, TemplateStore::kKeptCopies)));

    // A restore keeps its copy and takes the oldest away.
    ASSERT_TRUE(store.insertTemplate(templateRow("MB001")));
    const QString backup = home.path() + "/backup.db";
    ASSERT_TRUE(store.backupTo(backup));
    QString kept;
    ASSERT_TRUE(store.restoreFrom(backup, &kept)) << qPrintable(store.lastError());
    const QString made = QFileInfo(kept).fileName().mid(QString("mb.db.before-restore-").size());
    // The new copy takes one of the five places, so only the first four of the old ones remain and
    // 20231231-235959 is removed.
    EXPECT_EQ(keptCopies(), sorted(QStringList{made} + copies.mid(0, 4)));
}

TEST(TemplateStore, OpeningRemovesWhatAKilledBackupOrRestoreLeft) {
    TempHome home;
    const QString db = home.dbPath();
    const QString elsewhere = home.path() + "/usb/backup.db.part";
    QDir().mkpath(home.path() + "/usb");
    const QStringList leftovers = {
        db + ".restore-part", db + ".before-restore-20240101-080000.part",
        db + ".before-restore-20240101-080000~2.part", elsewhere, db + ".backup-part"};
    // The note gets the path of the part file under usb as its content, the others just some text.
    // Only a path named in the note is removed outside the data folder, so notes.part in the same
    // folder has to stay.
    for (const QString& f : leftovers)
        ASSERT_TRUE(testing_helpers::writeFile(f, f == db + ".backup-part" ? elsewhere.toUtf8()
                                                                           : "cut short"));
    const QString kept = db + ".before-restore-20240101-080000"; // a whole kept copy stays
    ASSERT_TRUE(QFile::copy(db, kept));
    const QString unrelated = home.path() + "/usb/notes.part"; // not ours to remove
    ASSERT_TRUE(testing_helpers::writeFile(unrelated, "mine"));

    TemplateStore store;
    ASSERT_TRUE(store.open(db));
    for (const QString& f : leftovers)
        EXPECT_FALSE(QFile::exists(f)) << qPrintable(f);
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(QFile::exists(unrelated));

    // A second copy refused by the lock touches nothing of the first one's.
    ASSERT_TRUE(testing_helpers::writeFile(db + ".restore-part", "the first copy's restore"));
    TemplateStore second;
    // The clean-up may run only after the lock is obtained. Otherwise a second program would
    // delete the part file of a restore that the first one is still writing.
    EXPECT_FALSE(second.open(db));
    EXPECT_TRUE(QFile::exists(db + ".restore-part"));
}

namespace {

// Looks at the schema through a connection of its own, read-only so that the check cannot change
// the file. A file that cannot be opened or queried gives false as well. The callers close their
// store first.
bool hasBoxTable(const QString& dbPath) {
    const QString name = "inspect-boxes";
    bool found = false;
    {
        auto db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(dbPath);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery q(db);
            found = q.exec("SELECT 1 FROM sqlite_master WHERE name = '文本排版表'") && q.next();
        }
        db.close();
    }
    // The query and the connection handle have gone out of scope by now, which Qt needs before a
    // connection is removed by name.
    QSqlDatabase::removeDatabase(name);
    return found;
}

} // namespace

// 文本排版表 is made by the first write of a box, rows follow their texts, and a text without a
// row reads back as no box: what every database made before it holds.
TEST(TemplateStore, TextBoxesLiveInTheirOwnTableMadeOnFirstWrite) {
    TempHome home;
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        ASSERT_TRUE(store.insertTemplate(templateRow("MB001")));
        ASSERT_TRUE(store.insertTextItem(textRow("MB001", "MB001WB001")));
        EXPECT_EQ(store.readTextItem("MB001WB001")->box, TextBox());
    }
    EXPECT_FALSE(hasBoxTable(home.dbPath())) << "a text without a box leaves the schema alone";

    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    TextItemRow boxed = textRow("MB001", "MB001WB002", "姓名", "欧阳'; DROP TABLE 文本内容表;--");
    boxed.box.width = 320.5;
    boxed.box.height = 60;
    boxed.box.hAlign = TextBox::Center;
    boxed.box.vAlign = TextBox::End;
    boxed.box.mode = TextBox::ShrinkToFit;
    boxed.box.minSize = 8.5;
    boxed.box.letterSpacing = 12;
    boxed.box.lineSpacing = 4;
    boxed.box.vertical = true;
    // This is the first text with a box, so this insert also creates the table. The text stored
    // earlier gets no row and keeps reading as a default box.
    ASSERT_TRUE(store.insertTextItem(boxed));
    EXPECT_EQ(store.readTextItem("MB001WB002")->box, boxed.box);
    const QList<TextItemRow> items = store.textItems("MB001");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].box, TextBox());
    EXPECT_EQ(items[1].box, boxed.box);

    // The fields as other tools read them.
    QSqlQuery q(store.database());
    ASSERT_TRUE(q.exec("SELECT 文本编号, 框宽, 框高, 水平对齐, 垂直对齐, 排版方式, 最小字号, "
                       "字间距, 行间距, 竖排 FROM 文本排版表"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "MB001WB002");
    EXPECT_EQ(q.value(1).toDouble(), 320.5);
    // The alignments and the mode are stored as the numbers of their enum values: Center is 1, End
    // is 2 and ShrinkToFit is 2. Renumbering an enum would change the meaning of files already
    // written.
    EXPECT_EQ(q.value(3).toInt(), 1);
    EXPECT_EQ(q.value(4).toInt(), 2);
    EXPECT_EQ(q.value(5).toInt(), 2);
    EXPECT_EQ(q.value(6).toDouble(), 8.5);
    EXPECT_EQ(q.value(9).toInt(), 1);
    // There are two texts but a single row, as a text with a default box takes no row at all.
    EXPECT_FALSE(q.next());
    // Ends the SELECT on the connection shared with the store, so that no read is left open when
    // the store writes next.
    q.finish();

    // Taking the box away removes the row; a row another tool left with NULLs reads as defaults.
    boxed.box = TextBox();
    ASSERT_TRUE(store.updateTextItem(boxed));
    EXPECT_EQ(store.readTextItem("MB001WB002")->box, TextBox());
    // Only the width is given, so the other columns are NULL. Reading has to turn each of them
    // into the default of its field, which makes the result equal to a default box with width 100.
    ASSERT_TRUE(q.exec("INSERT INTO 文本排版表 (文本编号, 框宽) VALUES ('MB001WB001', 100)"));
    TextBox expected;
    expected.width = 100;
    EXPECT_EQ(store.readTextItem("MB001WB001")->box, expected);
    ASSERT_TRUE(store.deleteTextItem("MB001WB001"));
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM 文本排版表") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0) << "the box went with its text";
    q.finish();

    // A whole template's boxes go with it, in the same transaction.
    boxed.box.width = 200;
    // Writes a box row again, so that deleting the template has one to remove. Without it the
    // count of 0 below would prove nothing.
    ASSERT_TRUE(store.updateTextItem(boxed));
    ASSERT_TRUE(store.deleteTemplate("MB001"));
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM 文本排版表") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    q.finish();
    store.close();
    // The additional table must not make the file look foreign, or it could not be opened or
    // restored from any more.
    EXPECT_TRUE(TemplateStore::isTemplateDatabase(home.dbPath()));
}

// The table is made in the transaction of the write that needs it: a step that fails after
// the box was written leaves neither the box nor the table behind.
TEST(TemplateStore, AFailedFirstBoxWriteLeavesNoTable) {
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    ASSERT_TRUE(store.insertTemplate(templateRow("MB001")));
    ASSERT_TRUE(store.insertTextItem(textRow("MB001", "MB001WB001")));
    PictureItemRow seal;
    seal.templateId = "MB001";
    seal.id = "MB001TP001";
    ASSERT_TRUE(store.insertPictureItem(seal));
    RowChange change;
    TextItemRow boxed = *store.readTextItem("MB001WB001");
    boxed.box.width = 100;
    // A RowChange pairs an id with an optional row. A row that is present is written, and an empty
    // optional deletes the row with that id.
    change.texts << std::make_pair(boxed.id, std::optional<TextItemRow>(boxed));
    PictureItemRow clash = *store.readPictureItem("MB001TP001");
    clash.id = "MB001TP002"; // a new id under the ID of the row that stays: the insert fails
    change.pictures << std::make_pair(clash.id, std::optional<PictureItemRow>(clash));
    // The picture clashes with the primary key of the stored one, so the whole change is rolled
    // back. SQLite undoes CREATE TABLE in a rollback too, which is why the table can vanish with
    // the box.
    EXPECT_FALSE(store.applyRows(change));
    EXPECT_EQ(store.readTextItem("MB001WB001")->box, TextBox());
    store.close();
    EXPECT_FALSE(hasBoxTable(home.dbPath()));
}

namespace {

// Column names and declared types of a table, in order.
QStringList columnsOf(const QString& dbPath, const QString& table) {
    QStringList out;
    {
        auto db = QSqlDatabase::addDatabase("QSQLITE", "columns");
        db.setDatabaseName(dbPath);
        db.open();
        QSqlQuery q(db);
        q.prepare("SELECT name, type, pk FROM pragma_table_info(?)");
        q.addBindValue(table);
        q.exec();
        while (q.next())
            out << q.value(0).toString() + ' ' + q.value(1).toString() +
                       (q.value(2).toInt() ? " PK" : "");
        db.close();
    }
    QSqlDatabase::removeDatabase("columns");
    return out;
}

// Builds on the helper of the same name and sets the remaining fields. The four numbers of the
// rectangle differ, so a mix-up of position and size shows when the row is read back.
CodeItemRow codeRow(const QString& templateId, const QString& id) {
    CodeItemRow c = testing_helpers::codeRow(templateId, id, "EAN13", "690123456789",
                                             QRectF(12, 34, 200, 90), 270, "验证码");
    c.errorLevel = "H";
    c.color = 0x0000FF;
    c.showText = false;
    c.visible = false;
    return c;
}

} // namespace

// A database made before codes existed opens, reads as having none and is not changed by
// reading; the first write creates exactly the table the format names.
TEST(CodeTables, CreatedOnFirstUseWithTheirExactColumns) {
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    ASSERT_TRUE(store.insertTemplate(templateRow("MB001")));
    // These calls run while neither table exists. A missing table has to read as no rows, and
    // deleting a template must not fail on it either.
    EXPECT_TRUE(store.codeItems("MB001").isEmpty());
    EXPECT_TRUE(store.counters("MB001").isEmpty());
    EXPECT_FALSE(store.readCodeItem("MB001TM001"));
    EXPECT_EQ(store.nextCodeItemId("MB001"), "MB001TM001");
    ASSERT_TRUE(store.deleteTemplate("MB001")) << qPrintable(store.lastError());
    ASSERT_TRUE(store.insertTemplate(templateRow("MB001")));
    store.close();
    // The store is closed first, then the file is examined. Reading, asking for the next id and
    // deleting a template have created neither table.
    EXPECT_TRUE(columnsOf(home.dbPath(), "条码表").isEmpty());
    EXPECT_TRUE(columnsOf(home.dbPath(), "计数表").isEmpty());

    ASSERT_TRUE(store.open(home.dbPath()));
    const CodeItemRow code = codeRow("MB001", store.nextCodeItemId("MB001"));
    ASSERT_TRUE(store.insertCodeItem(code)) << qPrintable(store.lastError());
    EXPECT_FALSE(store.insertCodeItem(code)) << "ids are unique";
    RowChange counter;
    // The values follow the order of the columns: item id, prefix, start 151, step 5, 4 digits and
    // suffix. This first counter creates its table, separately from the one for codes.
    counter.counters << std::make_pair(QString("MB001TM001"),
                                       std::optional<CounterRow>(CounterRow{
                                           "MB001TM001", "NO.2025-", 151, 5, 4, "号"}));
    ASSERT_TRUE(store.applyRows(counter)) << qPrintable(store.lastError());
    store.close();
    // Compares names, declared types and order together, so a renamed, moved or retyped column
    // fails here. Other programs and older files depend on this exact form.
    EXPECT_EQ(columnsOf(home.dbPath(), "条码表"),
              QStringList({"ID INTEGER PK", "模板编号 TEXT", "条码编号 TEXT", "条码名称 TEXT",
                           "码制 TEXT", "条码内容 TEXT", "纠错级别 TEXT", "条码左起 REAL",
                           "条码上起 REAL", "条码宽度 REAL", "条码高度 REAL", "条码角度 INTEGER",
                           "条码颜色 INTEGER", "显示文字 INTEGER", "条码显示 INTEGER"}));
    EXPECT_EQ(columnsOf(home.dbPath(), "计数表"),
              QStringList({"项目编号 TEXT PK", "前缀 TEXT", "起始 INTEGER", "步长 INTEGER",
                           "位数 INTEGER", "后缀 TEXT"}));
    EXPECT_TRUE(TemplateStore::isTemplateDatabase(home.dbPath()));

    ASSERT_TRUE(store.open(home.dbPath()));
    const auto back = store.readCodeItem("MB001TM001");
    ASSERT_TRUE(back);
    EXPECT_GT(back->rowId, 0);
    for (auto [got, want] : {std::pair{back->name, code.name}, {back->symbology, code.symbology},
                             {back->content, code.content}, {back->errorLevel, code.errorLevel}})
        EXPECT_EQ(got, want);
    EXPECT_EQ(QRectF(back->left, back->top, back->width, back->height), QRectF(12, 34, 200, 90));
    EXPECT_EQ(back->angle, 270);
    EXPECT_EQ(back->color, 0x0000FF);
    EXPECT_FALSE(back->showText);
    EXPECT_FALSE(back->visible);
    EXPECT_EQ(store.nextCodeItemId("MB001"), "MB001TM002");
    EXPECT_EQ(store.readCounter("MB001TM001"), (CounterRow{"MB001TM001", "NO.2025-", 151, 5, 4, "号"}));
}

// Undo puts a deleted code back with its ID; deleting a template takes its codes and the
// counters of its texts and codes, and nothing of another template's.
TEST(CodeTables, RowChangesAndTemplateDeletion) {
    TempHome home;
    TemplateStore store;
    ASSERT_TRUE(store.open(home.dbPath()));
    // Gives both templates the same content: one text, one code and a counter for each of these
    // two. Whatever happens to MB001 can then be compared with an untouched MB002.
    for (const char* id : {"MB001", "MB002"}) {
        ASSERT_TRUE(store.insertTemplate(templateRow(id)));
        ASSERT_TRUE(store.insertTextItem(textRow(id, QString(id) + "WB001")));
        ASSERT_TRUE(store.insertCodeItem(codeRow(id, QString(id) + "TM001")));
        RowChange c;
        for (const QString& item : {QString(id) + "WB001", QString(id) + "TM001"})
            c.counters << std::make_pair(item, std::optional<CounterRow>(CounterRow{item, "", 1, 1, 3, ""}));
        ASSERT_TRUE(store.applyRows(c));
    }
    EXPECT_EQ(store.counters("MB001").keys().size(), 2);

    // The row is read back from the store because only the stored one has its ID. That ID is
    // needed to put the row back in its old place after the deletion.
    const CodeItemRow stored = *store.readCodeItem("MB001TM001");
    RowChange remove;
    remove.codes << std::make_pair(stored.id, std::optional<CodeItemRow>());
    remove.counters << std::make_pair(stored.id, std::optional<CounterRow>());
    ASSERT_TRUE(store.applyRows(remove));
    EXPECT_FALSE(store.readCodeItem("MB001TM001"));
    EXPECT_FALSE(store.readCounter("MB001TM001"));
    RowChange restore;
    // Only the code is put back. Its counter was removed by a separate entry of the change and
    // would need an entry of its own to return.
    restore.codes << std::make_pair(stored.id, std::optional<CodeItemRow>(stored));
    ASSERT_TRUE(store.applyRows(restore));
    EXPECT_EQ(store.readCodeItem("MB001TM001")->rowId, stored.rowId);

    // A change that fails half-way writes nothing of it.
    RowChange broken;
    // This first row is valid and could be stored alone. It has to disappear because the second
    // one fails, which shows that the change is one transaction and not a series of separate
    // writes.
    broken.codes << std::make_pair(QString("MB001TM009"),
                                   std::optional<CodeItemRow>(codeRow("MB001", "MB001TM009")));
    CodeItemRow clash = codeRow("MB001", "MB001TM010");
    clash.rowId = stored.rowId; // the ID is taken
    broken.codes << std::make_pair(clash.id, std::optional<CodeItemRow>(clash));
    EXPECT_FALSE(store.applyRows(broken));
    EXPECT_FALSE(store.readCodeItem("MB001TM009"));

    // Counters carry no template id, only the id of their item, so their removal has to go by the
    // template's texts and codes. The two counters of MB002 must survive it.
    ASSERT_TRUE(store.deleteTemplate("MB001")) << qPrintable(store.lastError());
    EXPECT_TRUE(store.codeItems("MB001").isEmpty());
    EXPECT_FALSE(store.readCounter("MB001WB001"));
    EXPECT_EQ(store.codeItems("MB002").size(), 1);
    EXPECT_EQ(store.counters("MB002").keys().size(), 2);
}
