#pragma once

#include "data/MysqlSession.h"

#include <optional>

// MySQL's and MariaDB's client library (libmariadb, with the TLS and the rest it pulls in)
// lives in a module of its own (printdesk-mysql.so) that the program opens the first time a
// MySQL source is read: a print of a workbook never loads it. The module exports one C
// function, kMysqlModuleEntry, that gives this table of MysqlSession's calls;
// data/MysqlLoader.cpp finds the module and puts the session's methods through it.
struct MysqlModule {
    bool (*open)(MysqlSession& session, const MysqlSession::Options& options);
    bool (*exec)(MysqlSession& session, const QString& statement);
    QStringList (*columnNames)(const MysqlSession& session);
    bool (*next)(MysqlSession& session);
    QVariant (*value)(const MysqlSession& session, int c);
    std::optional<QStringList> (*tableNames)(MysqlSession& session);
    // Ends the connection as the destructor does, leaving an empty session behind.
    void (*close)(MysqlSession& session);
};

// The module's file name, and its one exported function:
// const MysqlModule* printdesk_mysql_module().
inline constexpr char kMysqlModuleFile[] = "printdesk-mysql.so";
inline constexpr char kMysqlModuleEntry[] = "printdesk_mysql_module";
