#include "store/ProgramHome.h"

#include "store/TemplateStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ProgramHome ProgramHome::resolve(const QString& homeOption, const QString& executableDir) {
    ProgramHome home;
    if (!homeOption.isEmpty()) {
        home.dir = QFileInfo(homeOption).absoluteFilePath();
        return home;
    }
    const QString fromEnv = qEnvironmentVariable("PRINTDESK_HOME");
    if (!fromEnv.isEmpty()) {
        home.dir = QFileInfo(fromEnv).absoluteFilePath();
        return home;
    }
    if (!executableDir.isEmpty() && QFileInfo(executableDir + QStringLiteral("/data")).isDir()) {
        home.dir = QFileInfo(executableDir).absoluteFilePath();
        return home;
    }
    home.dir = QDir::homePath() + QStringLiteral("/.local/share/printdesk");
    // First start only: an existing folder (even one whose database was lost) is left alone,
    // so the start-up message tells the user instead of an empty database hiding the loss.
    // It is laid out beside and renamed into place, so a start killed half-way lays it out
    // again next time instead of leaving a folder without its database.
    if (!QFileInfo::exists(home.dir)) {
        ProgramHome fresh{home.dir + QStringLiteral(".part")};
        QDir(fresh.dir).removeRecursively();
        QDir().mkpath(fresh.dir + QStringLiteral("/data"));
        QDir().mkpath(fresh.dir + QStringLiteral("/ini"));
        // An installed program (bin/printdesk) has its delivered files in share/printdesk/;
        // without them the program's own copies serve.
        const QString delivered =
            executableDir.isEmpty()
                ? QString()
                : QDir::cleanPath(executableDir + QStringLiteral("/../share/printdesk"));
        const auto deliveredFile = [&](const QString& name) {
            const QString path = delivered + QLatin1Char('/') + name;
            return !delivered.isEmpty() && QFileInfo(path).isFile() ? path : QString();
        };
        const QString help = deliveredFile(QStringLiteral("help.txt"));
        QFile::copy(help.isEmpty() ? QStringLiteral(":/help.txt") : help, fresh.helpPath());
        const QString ini = deliveredFile(QStringLiteral("sys.ini"));
        if (!ini.isEmpty())
            QFile::copy(ini, fresh.iniPath());
        const QString database = deliveredFile(QStringLiteral("mb.db"));
        const bool laidOut = database.isEmpty()
                                 ? TemplateStore::createEmpty(fresh.databasePath())
                                 : QFile::copy(database, fresh.databasePath());
        // The copies are the user's own, whatever the delivered files allow.
        for (const QString& file : {fresh.helpPath(), fresh.iniPath(), fresh.databasePath()})
            if (QFileInfo::exists(file))
                QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther);
        if (laidOut)
            QDir().rename(fresh.dir, home.dir);
    }
    return home;
}
