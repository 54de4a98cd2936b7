// The MySQL module's one entry: MysqlSession as data/MysqlSession.cpp makes it, behind the
// table the program calls (data/MysqlModule.h). Built into printdesk-mysql.so.
#include "data/MysqlModule.h"

#include <new>

extern "C" __attribute__((visibility("default"))) const MysqlModule* printdesk_mysql_module() {
    static const MysqlModule module{
        [](MysqlSession& s, const MysqlSession::Options& o) { return s.open(o); },
        [](MysqlSession& s, const QString& statement) { return s.exec(statement); },
        [](const MysqlSession& s) { return s.columnNames(); },
        [](MysqlSession& s) { return s.next(); },
        [](const MysqlSession& s, int c) { return s.value(c); },
        [](MysqlSession& s) { return s.tableNames(); },
        // The module's destructor closes the connection; the program's then finds an empty
        // session to destroy.
        [](MysqlSession& s) {
            s.~MysqlSession();
            new (&s) MysqlSession;
        },
    };
    return &module;
}
