#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

struct st_mysql;
struct st_mysql_res;

// A MySQL or MariaDB connection through the client library itself. Qt's driver stores a whole
// result in the client (mysql_store_result) before the first row; here the rows come from the
// server one at a time (mysql_use_result), so a large table is held only as the data table
// holds it. The values are the ones Qt's driver gives for the same columns, so the cells read
// the same either way. Everything runs inside a read-only transaction, rolled back at the end.
class MysqlSession {
public:
    struct Options {
        QString host;     // "" for the library's default; a path that begins with / is a socket
        int port = -1;    // -1 for the default
        QString database;
        QString user;     // "" for the option files' or the library's default
        QString password; // "" lets the option files (~/.my.cnf) give one
    };

    MysqlSession() = default;
    ~MysqlSession();
    MysqlSession(const MysqlSession&) = delete;
    MysqlSession& operator=(const MysqlSession&) = delete;

    // Connects and begins the read-only transaction; on failure errorText() says why.
    bool open(const Options& options);
    // Whether a failed open() got as far as a connection (the transaction was refused).
    bool connected() const { return m_connected; }
    // Sends one statement and starts reading its rows; at most one result is open at a time.
    bool exec(const QString& statement);
    QStringList columnNames() const;
    // Each column's type as Qt's driver names it (Double for exact numbers too).
    const QList<QMetaType::Type>& columnTypes() const { return m_types; }
    // The next row of the result; false at its end or on an error (errorText() then says it).
    bool next();
    // Column `c` of the current row as Qt's driver gives it: null for NULL, exact numbers as
    // their decimal text.
    QVariant value(int c) const;
    // The library's message of the last failure, "" when there was none.
    QString errorText() const;
    // The database's tables and views.
    std::optional<QStringList> tableNames();
    // `name` as a quoted identifier, `a.b` as two; a name quoted already is kept.
    static QString quoteIdentifier(const QString& name);

private:
    void finishResult();
    st_mysql* m_mysql = nullptr;
    st_mysql_res* m_result = nullptr;
    char** m_row = nullptr;
    unsigned long* m_lengths = nullptr;
    QList<QMetaType::Type> m_types;
    QString m_error;
    bool m_connected = false;
};
