#pragma once

#include "data/DataTable.h"

#include <QString>
#include <QStringList>
#include <optional>

// A table or one query of a database as the data rows, through Qt's SQL drivers: SQLite files,
// PostgreSQL and ODBC data source names; MySQL/MariaDB through its client library (MysqlSession),
// whose rows come one at a time where Qt's driver would hold the whole result. The connection
// is read-only where the driver allows it, the rows are read inside a read-only transaction,
// and a query is accepted only when it is one SELECT (or WITH … SELECT) statement: anything
// else is refused before a byte of it reaches the server.
struct DatabaseSource {
    enum class Kind { SQLite, PostgreSQL, MySQL, ODBC };

    Kind kind = Kind::SQLite;
    QString host;     // "" for the driver's default (a local socket); a folder for a socket
    int port = -1;    // -1 for the driver's default
    QString database; // the file for SQLite, the data source name for ODBC
    QString user;
    QString table;    // the table to read, or
    QString query;    // the statement to run (one of the two is set)

    // `sqlite:PATH?table=NAME`, `sqlite:PATH?query=SQL`, `postgresql://user@host:port/db?…`,
    // `mysql://…`, `odbc:DSN?…`. The query text is taken as written, up to the end; the other
    // parts may be percent-encoded (a socket folder as host: `%2Ftmp%2Fpg`). A password in the
    // address is refused: it would stay in the shell history.
    static std::optional<DatabaseSource> fromAddress(const QString& address, QString* error);
    // Whether `text` is meant as a database address rather than a file name.
    static bool looksLikeAddress(const QString& text);
    // The address without password, as a template or print record keeps it.
    QString address() const;
    // The source as the user reads it in a message: kind and database, the table or "查询".
    QString describe() const;

    // The rows as a sheet of them would give: columns by the result's names, every cell as
    // text (dates yyyy-MM-dd, numbers without trailing zeros, NULL empty). `password` is used
    // only for this connection; empty lets the driver find one itself (~/.pgpass, ~/.my.cnf,
    // the ODBC configuration). A failure gives a message for the user with the driver's own words.
    std::optional<DataTable> read(const QString& password, QString* error) const;
    // The same for at most `limit` rows, for a preview.
    std::optional<DataTable> readFirst(qsizetype limit, const QString& password,
                                       QString* error) const;
    // The database's tables and views, for the user to choose from.
    std::optional<QStringList> tableNames(const QString& password, QString* error) const;

    // Whether `sql` is one statement that only reads: a SELECT or WITH … SELECT, at most a
    // final `;`, and no word that writes or changes anything outside quotes and comments. The
    // text is split the way `kind`'s server splits it (its quotes, comments and escapes).
    // On refusal `error` says why; on success `statement` holds the text without the final `;`.
    static bool checkQuery(Kind kind, const QString& sql, QString* statement, QString* error);
};
