// The program as a desktop installs it: --help and --version, template files named at start,
// and the MIME type of .pdt files.
#include "RowBuilders.h"
#include "TestHelpers.h"
#include "cli/CommandLine.h"
#include "cli/Version.h"
#include "store/TemplateStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The code is -1 until a run has ended normally, so a crash cannot be taken for an exit code that
// a test expects.
struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

// Runs a program without a shell, so paths and Chinese names reach it unchanged, and waits up to a
// minute for it to end. Both output streams are read afterwards and kept apart, which lets a test
// demand that one of them is empty.
Outcome run(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Set by the build, so the README and the resources are found whatever folder the tests run from.
const QString kSourceDir = QStringLiteral(PRINTDESK_SOURCE_DIR);

} // namespace

TEST(DesktopProgram, HelpNamesEveryVerbAndOptionOfTheReadmeAndVersionIsTheProjects) {
    const Outcome help = run(PRINTDESK_EXE, {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, command_line::helpText());
    EXPECT_TRUE(help.err.isEmpty()) << qPrintable(help.err);

    // The README's command list: its verbs are in the synopsis, its options each have a line.
    const QString readme = QString::fromUtf8(testing_helpers::readFile(kSourceDir + "/README.md"));
    // The first fence after the heading opens the command list. The search for the closing one
    // starts three characters later; from the same place it would find the opening fence again and
    // the list would be empty.
    const qsizetype from = readme.indexOf("```", readme.indexOf("## Command line"));
    const QString commands = readme.mid(from, readme.indexOf("```", from + 3) - from);
    QStringList verbs, options;
    // A verb is the word that follows a closing bracket, so "[--home H] list" gives list. Options
    // are collected separately, and as several commands share them, duplicates are removed before
    // they are counted.
    for (const auto& m : QRegularExpression(R"(\] ([a-z-]+))").globalMatch(commands))
        verbs << m.captured(1);
    for (const auto& m : QRegularExpression(R"((--[a-z-]+))").globalMatch(commands))
        options << m.captured(1);
    options.removeDuplicates();
    // Minimum counts keep the loops below from passing with nothing to check, should the README's
    // layout change and the patterns match no more.
    ASSERT_GE(verbs.size(), 8);
    ASSERT_GE(options.size(), 20);
    for (const QString& verb : verbs)
        EXPECT_TRUE(help.out.contains("] " + verb + " ") || help.out.contains("] " + verb + "\n"))
            << qPrintable(verb);
    // An option has to begin a line indented by two spaces or follow a comma, and must end right
    // there. A mention inside another option's description, or a longer option that begins the
    // same way, does not count.
    for (const QString& option : options)
        EXPECT_TRUE(help.out.contains(
            QRegularExpression("(\\n  |, )" + QRegularExpression::escape(option) + "[ ,\\n]")))
            << qPrintable(option) << " has no line under options:";
    // Bad arguments show the synopsis only.
    EXPECT_TRUE(command_line::usage().startsWith("usage:\n"));
    EXPECT_FALSE(command_line::usage().contains("options:"));

    const Outcome version = run(PRINTDESK_EXE, {"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "printdesk " + kProgramVersionNumber + "\n");
    EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d+\.\d+$)").match(kProgramVersionNumber).hasMatch());
}

TEST(DesktopProgram, TemplateFilesNamedAtStartOpenTheWindowAndWordsStayVerbs) {
    QTemporaryDir dir;
    const QString named = dir.path() + "/证书";
    ASSERT_TRUE(testing_helpers::writeFile(named, "a template without its .pdt name"));
    const QString missing = dir.path() + "/missing.PDT";
    // A first word opens the window if it names an existing file or ends in .pdt, in either case
    // of letters, even when no such file exists. A relative name comes back absolute. A verb
    // before the file, or an option after it, gives an empty list.
    const struct {
        QStringList args;
        QStringList files;
    } cases[] = {
        {{"printdesk", "a.pdt"}, {QDir::current().absoluteFilePath("a.pdt")}},
        {{"printdesk", "--home", "H", named, missing}, {named, missing}},
        {{"printdesk", "list"}, {}},
        {{"printdesk", "import-template", named}, {}},
        {{"printdesk", "frobnicate"}, {}},
        {{"printdesk", named, "--size"}, {}},
        {{"printdesk", "--help"}, {}},
        {{"printdesk", "--home", "H"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(command_line::filesToOpen(c.args), c.files) << qPrintable(c.args.join(' '));

    // Without a display a file means the window, which says so; a word is still no verb.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so that the program finds no display even when the tests run on a desktop. The two
    // exit codes then tell the cases apart: 1 for a window that cannot open, 2 for a word that is
    // not a command.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    const Outcome window = run(PRINTDESK_EXE, {named}, env);
    EXPECT_EQ(window.code, 1);
    EXPECT_TRUE(window.err.contains("no display")) << qPrintable(window.err);
    const Outcome word = run(PRINTDESK_EXE, {"frobnicate"}, env);
    EXPECT_EQ(word.code, 2);
    EXPECT_TRUE(word.err.contains("unknown command frobnicate")) << qPrintable(word.err);
}

TEST(DesktopProgram, XdgMimeKnowsTemplateFilesOnceTheMimePackageIsInstalled) {
    for (const char* tool : {"xdg-mime", "update-mime-database", "mimetype"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is missing: scripts/packages.txt installs it (xdg-utils, "
                         << "shared-mime-info, libfile-mimeinfo-perl)";
    // The MIME package installed for this user only, as into ~/.local/share.
    QTemporaryDir xdg;
    QDir().mkpath(xdg.path() + "/mime/packages");
    ASSERT_TRUE(QFile::copy(kSourceDir + "/resources/desktop/cn.lanzhou.printdesk.xml",
                            xdg.path() + "/mime/packages/cn.lanzhou.printdesk.xml"));
    // The same environment goes to the update and to each query, so both use the temporary folder
    // and the user's own MIME database stays untouched.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", xdg.path());
    // xdg-mime asks the desktop's own tool when it finds one; here the shared database.
    env.insert("XDG_CURRENT_DESKTOP", "X-Generic");
    const Outcome update = run("update-mime-database", {xdg.path() + "/mime"}, env);
    ASSERT_EQ(update.code, 0) << qPrintable(update.err);
    EXPECT_TRUE(update.err.isEmpty()) << qPrintable(update.err);

    testing_helpers::TempHome home;
    {
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        ASSERT_TRUE(store.insertTemplate(testing_helpers::templateRow("MB001", "荣誉证书")));
    }
    const QString pdt = home.path() + "/certificate.pdt";
    const Outcome exported =
        run(PRINTDESK_EXE, {"--home", home.path(), "export-template", "MB001", pdt});
    ASSERT_EQ(exported.code, 0) << qPrintable(exported.err);
    // A copy without an extension can only be recognised by its content. The plain database begins
    // with the same SQLite header, so it shows that the header alone does not make a file a
    // template.
    ASSERT_TRUE(QFile::copy(pdt, home.path() + "/certificate"));
    ASSERT_TRUE(QFile::copy(home.dbPath(), home.path() + "/database"));
    const struct {
        const char* file;
        const char* type;
    } cases[] = {
        {"certificate.pdt", "application/x-printdesk-template"},
        // Without its name, by the SQLite header and the application id inside.
        {"certificate", "application/x-printdesk-template"},
        {"database", "application/vnd.sqlite3"},
    };
    for (const auto& c : cases) {
        const Outcome query =
            run("xdg-mime", {"query", "filetype", home.path() + "/" + c.file}, env);
        EXPECT_EQ(query.code, 0) << c.file << qPrintable(query.err);
        // xdg-mime ends its answer with a line break, which is trimmed before the comparison.
        EXPECT_EQ(query.out.trimmed().toStdString(), c.type) << c.file;
    }
}
