#pragma once

#include <QString>

// The program folder that holds data/mb.db, ini/sys.ini and help.txt.
struct ProgramHome {
    QString dir;

    QString databasePath() const { return dir + QStringLiteral("/data/mb.db"); }
    QString iniPath() const { return dir + QStringLiteral("/ini/sys.ini"); }
    QString helpPath() const { return dir + QStringLiteral("/help.txt"); }

    // --home, then PRINTDESK_HOME, then the executable's folder when it holds data/, then
    // ~/.local/share/printdesk, laid out on first start only from the delivered files: those in
    // share/printdesk/ beside the executable's folder (an installed program), or the program's
    // own copies. A chosen home is never created or repaired.
    static ProgramHome resolve(const QString& homeOption, const QString& executableDir);
};
