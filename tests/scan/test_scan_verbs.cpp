/*
 * Runs the printdesk program as a child process on a temporary home and checks its exit code, its
 * output and what it leaves in the database. ScanHome seeds one template, MB001, and the tests
 * feed it pictures drawn by scan_samples. Program and test take turns with the database: the
 * test's store is closed before a run and reopened afterwards to look at the result. The last test
 * starts no process and works on an open store through TemplateDocument.
 */
#include "ScanSamples.h"

#include "TestHelpers.h"
#include "document/TemplateDocument.h"
#include "store/TemplateStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace scan_samples;

namespace {

// A code of -1 marks a child that crashed, which keeps it apart from the exit codes 0, 1 and 2
// that the tests expect.
struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

// Blocks for up to 60 seconds while the child runs, then reads both streams as UTF-8. Passing
// `exe` runs another copy of the program on the same home.
Outcome printdesk(const QString& home, QStringList args, const QString& exe = PRINTDESK_EXE) {
    QProcess p;
    p.start(exe, QStringList{"--home", home} + args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Four labels and one empty photo box, hence the five proposals expected of find-fields.
Form certificate() {
    Form form;
    form.labels = {QStringLiteral("姓名："), QStringLiteral("证书编号："), QStringLiteral("日期："),
                   QStringLiteral("颁发单位：")};
    form.photoBoxMm = QRectF(180, 40, 25, 35);
    return form;
}

// `home` is declared before `store` so that the directory is there first and, as members are
// destroyed in reverse order, outlives the store.
struct ScanHome {
    testing_helpers::TempHome home;
    TemplateStore store;
    ScanHome() {
        // ASSERT_ macros return from the function and cannot be used in a constructor, so a failed
        // set-up is recorded here and the test runs on.
        EXPECT_TRUE(store.open(home.dbPath()));
        TemplateRow row;
        row.id = "MB001";
        row.name = "证书";
        // The same millimetres as Form's defaults; straightening refuses a sheet whose size
        // differs from the template's.
        row.width = 238;
        row.height = 170;
        row.orientation = "横向";
        EXPECT_TRUE(store.insertTemplate(row));
        store.close(); // the command line takes the database's lock
    }
    // Leaves the store closed again, so the next printdesk run can take the lock.
    QByteArray storedBackground() {
        EXPECT_TRUE(store.open(home.dbPath()));
        const QByteArray bytes = store.readTemplate("MB001")->background;
        store.close();
        return bytes;
    }
};

// `background --straighten` stores the corrected picture and says what it found; without it
// the file goes in as it is; a scan without edges goes in unchanged with the reason.
TEST(ScanVerbs, BackgroundStoresTheScanStraightenedOrAsItIs) {
    ScanHome h;
    Scan scan;
    scan.dpi = 150;
    scan.degrees = 1.5;
    scan.scaleX = scan.scaleY = 0.985;
    const QString file = h.home.path() + "/scan.jpg";
    const QByteArray bytes = scanOf(certificate(), scan);
    ASSERT_TRUE(testing_helpers::writeFile(file, bytes));

    Outcome o = printdesk(h.home.path(), {"background", "MB001", file, "--straighten"});
    EXPECT_EQ(o.code, 0) << qPrintable(o.err);
    // The turn and the stretch put into the scan come back, 0.985 as 98.5. Further digits are left
    // open: 1.52 would pass, 1.49 would not.
    EXPECT_TRUE(o.out.startsWith(QStringLiteral("倾斜 1.5"))) << qPrintable(o.out);
    EXPECT_TRUE(o.out.contains(QStringLiteral("缩放 98.5"))) << qPrintable(o.out);
    const QImage stored = QImage::fromData(h.storedBackground());
    // The picture now covers just the paper at the scan's own dpi: 238 mm gives 1405.5, so 1406
    // pixels, and 170 mm gives 1004.
    EXPECT_EQ(stored.size(), QSize(qRound(238 / 25.4 * 150), qRound(170 / 25.4 * 150)));

    o = printdesk(h.home.path(), {"background", "MB001", file});
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(o.out.isEmpty());
    // Equal byte for byte, so the file was not encoded anew, and it has replaced the straightened
    // picture.
    EXPECT_EQ(h.storedBackground(), bytes);

    // A bed at grey 255 does not stand out from the white sheet. The run still counts as a
    // success, with the reason on standard output.
    scan.bed = 255;
    const QByteArray onTheLid = scanOf(certificate(), scan);
    ASSERT_TRUE(testing_helpers::writeFile(file, onTheLid));
    o = printdesk(h.home.path(), {"background", "MB001", file, "--straighten"});
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(o.out.contains(QStringLiteral("未作校正"))) << qPrintable(o.out);
    EXPECT_EQ(h.storedBackground(), onTheLid);

    // Exit code 1 is for a template that is not in the store, 2 for a wrong command line: an
    // unknown option or no file.
    EXPECT_EQ(printdesk(h.home.path(), {"background", "MB009", file}).code, 1);
    EXPECT_EQ(printdesk(h.home.path(), {"background", "MB001", file, "--straight"}).code, 2);
    EXPECT_EQ(printdesk(h.home.path(), {"background", "MB001"}).code, 2);
}

// find-fields prints one line a proposal; --add writes them, named after the labels.
TEST(ScanVerbs, FindFieldsPrintsAndAddsTheProposals) {
    ScanHome h;
    const QString file = h.home.path() + "/form.png";
    ASSERT_TRUE(paperOf(certificate(), 200).save(file));
    ASSERT_EQ(printdesk(h.home.path(), {"background", "MB001", file}).code, 0);

    Outcome o = printdesk(h.home.path(), {"find-fields", "MB001"});
    EXPECT_EQ(o.code, 0) << qPrintable(o.err);
    const QStringList lines = o.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << qPrintable(o.out);
    EXPECT_TRUE(o.out.contains(QRegularExpression(
        QStringLiteral("文本\t姓名\t横位 \\d+ px [\\d.]+ mm\t竖位 \\d+ px [\\d.]+ mm\t字号 "))))
        << qPrintable(o.out);
    EXPECT_TRUE(o.out.contains(QStringLiteral("图片\t照片\t")));

    o = printdesk(h.home.path(), {"find-fields", "MB001", "--add"});
    EXPECT_EQ(o.code, 0) << qPrintable(o.err);
    ASSERT_TRUE(h.store.open(h.home.dbPath()));
    QStringList names;
    for (const TextItemRow& t : h.store.textItems("MB001"))
        names << t.name;
    // The exact list also shows that the earlier run without --add wrote nothing, or the names
    // would appear twice.
    EXPECT_EQ(names, (QStringList{"姓名", "证书编号", "日期", "颁发单位"}));
    ASSERT_EQ(h.store.pictureItems("MB001").size(), 1);
    EXPECT_EQ(h.store.pictureItems("MB001").first().name, QStringLiteral("照片"));
    // Closed before the print run below, which needs the database's lock.
    h.store.close();

    // The items print as they are, the photo waiting for a picture from its column.
    const QString pdf = h.home.path() + "/out.pdf";
    o = printdesk(h.home.path(), {"print", "MB001", "--pdf", pdf});
    EXPECT_EQ(o.code, 0) << qPrintable(o.err);
    EXPECT_TRUE(o.err.isEmpty()) << qPrintable(o.err);
    EXPECT_TRUE(QFile::exists(pdf));
}

// The program opens the scan module and the MySQL module only when a verb needs them: a copy
// of the program without them beside it (and none installed) prints, and a verb that needs one
// fails with the module's path, the scan given back unchanged.
TEST(ScanVerbs, WithoutItsModulesTheProgramPrintsAndSaysWhichItLacks) {
    // A module in this directory would be loaded by the copy too, and the failures expected below
    // would not come.
    for (const char* file : {"printdesk-scan.so", "printdesk-mysql.so"})
        if (QFileInfo::exists(QStringLiteral(PRINTDESK_MODULE_DIR "/") + file))
            GTEST_SKIP() << "a module is installed in " PRINTDESK_MODULE_DIR;
    ScanHome h;
    const QString alone = h.home.path() + "/alone";
    ASSERT_TRUE(QDir().mkpath(alone));
    // QFile::copy does not create directories, hence mkpath first; it carries the permissions
    // over, so the copy can be run.
    ASSERT_TRUE(QFile::copy(PRINTDESK_EXE, alone + "/printdesk"));
    const QString exe = alone + "/printdesk";
    const QString picture = h.home.path() + "/form.png";
    ASSERT_TRUE(paperOf(certificate(), 150).save(picture));
    const QString pdf = h.home.path() + "/out.pdf";

    Outcome o = printdesk(h.home.path(), {"background", "MB001", picture}, exe);
    ASSERT_EQ(o.code, 0) << qPrintable(o.err);
    // Kept to show later that a --straighten run without the module stores the same bytes as a
    // plain one.
    const QByteArray stored = h.storedBackground();
    o = printdesk(h.home.path(), {"print", "MB001", "--pdf", pdf}, exe);
    EXPECT_EQ(o.code, 0) << qPrintable(o.err);
    EXPECT_TRUE(QFile::exists(pdf));

    const QString scanMissing =
        QStringLiteral("扫描模块无法加载：" PRINTDESK_MODULE_DIR "/printdesk-scan.so");
    o = printdesk(h.home.path(), {"find-fields", "MB001"}, exe);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err.trimmed(), scanMissing);
    // The same missing module ends differently here: find-fields has nothing to give and fails on
    // standard error, while this verb can still store the picture, so it exits with 0 and puts the
    // message on standard output.
    o = printdesk(h.home.path(), {"background", "MB001", picture, "--straighten"}, exe);
    EXPECT_EQ(o.code, 0) << qPrintable(o.err);
    EXPECT_EQ(o.out.trimmed(), scanMissing);
    EXPECT_EQ(h.storedBackground(), stored);

    // No server needs to answer at this address: the message expected is about loading the module,
    // not about a connection.
    const QString noServer = QStringLiteral("mysql://nobody@127.0.0.1:1/none?table=t");
    o = printdesk(h.home.path(), {"print", "MB001", "--pdf", pdf, "--data", noServer}, exe);
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(o.err.contains(
        QStringLiteral("MySQL 模块无法加载：" PRINTDESK_MODULE_DIR "/printdesk-mysql.so")))
        << qPrintable(o.err);
}

// The window adds the ticked proposals as one step: one undo takes them all away again, and
// a second addition numbers on past the first.
TEST(ScanVerbs, ProposalsAddedTogetherAreOneUndoStep) {
    ScanHome h;
    // The store stays open to the end, as no child process needs the lock here.
    ASSERT_TRUE(h.store.open(h.home.dbPath()));
    TemplateDocument doc(h.store);
    ASSERT_TRUE(doc.open("MB001"));
    TextItemRow a, b;
    a.name = "姓名";
    b.name = "日期";
    PictureItemRow photo;
    photo.name = "照片";
    photo.width = photo.height = 50;
    QString error;
    ASSERT_TRUE(doc.addItems({a, b}, {photo}, "识别填写位置", &error)) << qPrintable(error);
    ASSERT_EQ(doc.texts().size(), 2);
    EXPECT_EQ(doc.texts()[0].id, "MB001WB001");
    EXPECT_EQ(doc.texts()[1].id, "MB001WB002");
    EXPECT_EQ(doc.pictures().size(), 1);
    EXPECT_EQ(doc.undoStack()->count(), 1);
    doc.undoStack()->undo();
    // Read from the store rather than the document, so undo has to reach the database as well.
    EXPECT_TRUE(h.store.textItems("MB001").isEmpty());
    EXPECT_TRUE(h.store.pictureItems("MB001").isEmpty());
    doc.undoStack()->redo();
    EXPECT_EQ(h.store.textItems("MB001").size(), 2);
    // The redo has brought 001 and 002 back, so the next id is 003; the name is used a second time
    // and only the id differs.
    ASSERT_TRUE(doc.addItems({a}, {}, "识别填写位置", &error));
    EXPECT_EQ(doc.texts().last().id, "MB001WB003");
}

} // namespace
