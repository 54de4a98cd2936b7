#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QSqlError;

// Every table of the template database and how it is made. The three tables of
// resources/schema.sql are the contract and never change. The others are made here, in the
// transaction of their first write, so a database that is only read stays byte for byte as it
// was; no table is ever made from SQL text found in a file.
//
// PRAGMA user_version numbers the layout of the tables beyond the three; the first write to one
// of them sets it. A database without them, or one the program before the number wrote, reads
// 0. Reading never upgrades, so a reader takes a column a later step adds as possibly missing.
class Schema {
public:
    // The layout this program writes: the version of its last upgrade step.
    static int version();
    // The database's PRAGMA user_version; -1 when it cannot be read.
    static int versionOf(const QSqlDatabase& db);

    // Every table the schema knows: the three, then the others in the order they were added.
    static const QStringList& tables();
    static bool knows(const QString& table);
    // The tables beyond the three that hold rows of one template: they travel and go with it.
    static const QStringList& perTemplate();

    // One change of the layout; the list of them is in Schema.cpp.
    struct Step {
        int version;
        QString table; // run only where this table exists; one made later gets it when made
        QStringList statements;
    };

    // Brings `db` to this version's layout (the pending upgrade steps, then user_version) and
    // makes `table` when it is missing. Run it inside the write's transaction, before the
    // write. Refuses a database of a newer version, with newerDatabase() as the error.
    static bool ensure(QSqlDatabase& db, const QString& table, QString* error);
    // The same over another list of steps, the last one's version being the layout's: how the
    // steps a later version adds will run.
    static bool ensure(QSqlDatabase& db, const QString& table, const QList<Step>& steps,
                       QString* error);
    // The statements that lay out the three tables of an empty database.
    static QStringList threeTables();

    // Why a database of a newer version takes no change.
    static QString newerDatabase();
    // Makes the connection refuse every change to a database of a newer version, whatever
    // writes it; reading, backing up and writing other files through it still work. False
    // only when the connection is not SQLite's.
    static bool guardNewer(QSqlDatabase& db);
    // An error's text, naming newerDatabase() where the guard refused the statement.
    static QString errorText(const QSqlError& error);
};
