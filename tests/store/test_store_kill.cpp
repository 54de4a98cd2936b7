#include "RowBuilders.h"
#include "TestHelpers.h"
#include "store/TemplateStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

// A backup or a restore ended by kill -9 at any moment leaves a database to start on (the old
// or the restored one, intact) and a backup that is whole or was never reported.
namespace {

// Large enough that copying and syncing take a good part of the kill window.
constexpr int kBackgroundBytes = 2 * 1024 * 1024;
constexpr int kKills = 100;

void makeDatabase(const QString& path, const QString& id) {
    ASSERT_TRUE(TemplateStore::createEmpty(path));
    TemplateStore store;
    ASSERT_TRUE(store.open(path));
    TemplateRow t = testing_helpers::templateRow(id, id);
    t.background.resize(kBackgroundBytes);
    QRandomGenerator(id.size()).fillRange(reinterpret_cast<quint32*>(t.background.data()),
                                          kBackgroundBytes / 4);
    ASSERT_TRUE(store.insertTemplate(t));
}

// The single template id in an intact template database at `path`; empty when the file is
// absent, damaged or holds anything else.
QString soleTemplate(const QString& path) {
    if (!TemplateStore::isTemplateDatabase(path))
        return {};
    TemplateStore store;
    if (!store.open(path))
        return {};
    const auto list = store.listTemplates();
    return list.size() == 1 && list[0].background.isEmpty() ? list[0].id : QString();
}

// Part files and the journals SQLite keeps beside them while it writes them.
QStringList partFiles(const QString& folder) {
    return QDir(folder).entryList({"*.part", "*-part", "*.part-journal", "*-part-journal"},
                                  QDir::Files | QDir::Hidden);
}

struct WorkerRun {
    bool reported = false;    // the worker said the operation succeeded
    bool interrupted = false; // killed before it could say so
    qint64 elapsedUs = 0;     // from "started" to the end of the process
};

WorkerRun runWorker(const QString& op, const QString& db, const QString& file, qint64 killAfterUs) {
    QProcess worker;
    worker.start(STORE_WORKER, {op, db, file});
    WorkerRun run;
    if (!worker.waitForStarted())
        return run;
    QByteArray out;
    while (!out.contains("started\n") && worker.waitForReadyRead(20000))
        out += worker.readAllStandardOutput();
    QElapsedTimer clock;
    clock.start();
    if (killAfterUs >= 0) {
        QThread::usleep(killAfterUs);
        worker.kill();
    }
    worker.waitForFinished(60000);
    run.elapsedUs = clock.nsecsElapsed() / 1000;
    out += worker.readAllStandardOutput();
    run.reported = out.contains("done\n");
    run.interrupted = !run.reported && worker.exitStatus() == QProcess::CrashExit;
    return run;
}

class KillTest : public ::testing::Test {
protected:
    void SetUp() override {
        makeDatabase(m_dir.path() + "/old.db", "MB001");
        makeDatabase(m_dir.path() + "/new.db", "MB002");
    }
    QString path(const QString& name) const { return m_dir.path() + "/" + name; }

    // A fresh home holding old.db as its database.
    QString freshHome() {
        const QString home = path("home");
        QDir(home).removeRecursively();
        QDir().mkpath(home + "/data");
        EXPECT_TRUE(QFile::copy(path("old.db"), home + "/data/mb.db"));
        return home;
    }

    // Kill moments spread over the whole operation as an uninterrupted run takes it here,
    // and never less than 1 to 20 ms.
    qint64 killWindowUs(const QString& op, const QString& file) {
        const QString home = freshHome();
        const WorkerRun whole = runWorker(op, home + "/data/mb.db", file, -1);
        EXPECT_TRUE(whole.reported) << "the operation works when left alone";
        return std::max<qint64>(whole.elapsedUs, 20000);
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(KillTest, RestoreLeavesTheOldOrTheRestoredDatabaseNeverNeither) {
    const qint64 windowUs = killWindowUs("restore", path("new.db"));
    QRandomGenerator random(13);
    int interrupted = 0, restored = 0;
    for (int i = 0; i < kKills; ++i) {
        const QString home = freshHome();
        const QString db = home + "/data/mb.db";
        const WorkerRun run =
            runWorker("restore", db, path("new.db"), random.bounded(1000, windowUs));
        interrupted += run.interrupted;
        // As the next start finds it, before it tidies anything.
        ASSERT_TRUE(QFile::exists(db)) << "kill " << i;
        ASSERT_TRUE(TemplateStore::isTemplateDatabase(db)) << "kill " << i;
        const QString id = soleTemplate(db); // opening tidies the leftovers
        ASSERT_TRUE(id == "MB001" || id == "MB002") << "kill " << i << ": " << qPrintable(id);
        if (run.reported) {
            ASSERT_EQ(id, "MB002") << "kill " << i;
        }
        restored += id == "MB002";
        EXPECT_EQ(partFiles(home + "/data"), QStringList()) << "kill " << i;
    }
    std::printf("restore: %d of %d kills inside the operation (window %lld us), %d restored\n",
                interrupted, kKills, windowUs, restored);
    EXPECT_GT(interrupted, kKills / 4) << "the kills must land inside the operation";
}

TEST_F(KillTest, BackupIsWholeOrAbsentAndNeverReportedWhenCut) {
    const QString target = path("backup.db");
    QFile::remove(target);
    const qint64 windowUs = killWindowUs("backup", target);
    QRandomGenerator random(31);
    int interrupted = 0;
    for (int i = 0; i < kKills; ++i) {
        const QString home = freshHome();
        const QString db = home + "/data/mb.db";
        // Every other run replaces an older backup (new.db stands in for it).
        QFile::remove(target);
        const bool hadOlder = i % 2 == 1;
        if (hadOlder) {
            ASSERT_TRUE(QFile::copy(path("new.db"), target));
        }
        const WorkerRun run = runWorker("backup", db, target, random.bounded(1000, windowUs));
        interrupted += run.interrupted;
        EXPECT_EQ(soleTemplate(db), "MB001") << "kill " << i << ": the database is untouched";
        const QString backedUp = soleTemplate(target);
        if (run.reported) {
            ASSERT_EQ(backedUp, "MB001") << "kill " << i;
        } else if (hadOlder) {
            ASSERT_TRUE(backedUp == "MB001" || backedUp == "MB002") << "kill " << i;
        } else {
            ASSERT_TRUE(!QFile::exists(target) || backedUp == "MB001") << "kill " << i;
        }
        // Opening the database (as the next start does) removed the cut copy's part file.
        EXPECT_FALSE(QFile::exists(target + ".part")) << "kill " << i;
        EXPECT_FALSE(QFile::exists(target + ".part-journal")) << "kill " << i;
        EXPECT_EQ(partFiles(home + "/data"), QStringList()) << "kill " << i;
    }
    std::printf("backup: %d of %d kills inside the operation (window %lld us)\n", interrupted,
                kKills, windowUs);
    EXPECT_GT(interrupted, kKills / 4) << "the kills must land inside the operation";
}
