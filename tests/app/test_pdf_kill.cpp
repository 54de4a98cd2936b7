#include "PdfProbe.h"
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

// A print to a PDF file ended by kill -9 at any moment leaves the file that was there before,
// whole and readable.
namespace {

constexpr int kKills = 100;

// The pages of the PDF at `path` as qpdf reads it, 0 when it cannot be read.
int readablePages(const QString& path) {
    return int(pdf_probe::placements(path).size());
}

// Microseconds the print ran until it ended or was killed `killAfterUs` after it started.
qint64 runPrint(const QStringList& args, qint64 killAfterUs, bool* finished) {
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(PRINTDESK_EXE, args);
    p.waitForStarted();
    if (killAfterUs >= 0) {
        QThread::usleep(killAfterUs);
        p.kill();
    }
    p.waitForFinished(60000);
    *finished = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return clock.nsecsElapsed() / 1000;
}

} // namespace

TEST(PdfKill, AKilledPrintLeavesTheOldPdfWhole) {
    testing_helpers::TempHome home;
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        ASSERT_TRUE(store.insertTemplate(testing_helpers::templateRow("MB001", "证书")));
        ASSERT_TRUE(store.insertTextItem(
            testing_helpers::textRow("MB001", "MB001WB001", "name", "Placeholder", 100, 100, 20)));
    }
    QByteArray csv = "name\n";
    for (int i = 1; i <= 300; ++i)
        csv += "名字" + QByteArray::number(i) + "\n";
    const QString data = home.path() + "/names.csv";
    ASSERT_TRUE(testing_helpers::writeFile(data, csv));
    const QString out = home.path() + "/out.pdf";
    const QString old = home.path() + "/old.pdf";
    const QStringList base = {"--home", home.path(), "print", "MB001", "--pdf", out, "--data",
                              data, "--link", "MB001WB001=name"};
    bool finished = false;
    runPrint(base + QStringList{"--rows", "1-3"}, -1, &finished);
    ASSERT_TRUE(finished);
    ASSERT_EQ(readablePages(out), 3);
    ASSERT_TRUE(QFile::copy(out, old));
    const qint64 windowUs = std::max<qint64>(runPrint(base, -1, &finished), 20000);
    ASSERT_TRUE(finished) << "the whole print works when left alone";
    ASSERT_EQ(readablePages(out), 300);
    EXPECT_TRUE(QDir(home.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden).isEmpty())
        << "a finished print leaves nothing beside its file";
    const QByteArray whole = pdf_probe::withoutCreationDate(testing_helpers::readFile(out));

    QRandomGenerator random(7);
    int completed = 0;
    for (int i = 0; i < kKills; ++i) {
        QFile::remove(out);
        ASSERT_TRUE(QFile::copy(old, out));
        runPrint(base, random.bounded(qint64(1000), windowUs), &finished);
        completed += finished;
        // The old file byte for byte, or the new one whole; nothing in between.
        const QByteArray now = testing_helpers::readFile(out);
        if (finished || now != testing_helpers::readFile(old))
            ASSERT_EQ(pdf_probe::withoutCreationDate(now), whole)
                << "kill " << i << ": " << readablePages(out) << " pages";
    }
    EXPECT_LT(completed, kKills) << "some kills must land inside the print";
}
