/*
 * Reads one table, or the result of one SELECT, from an SQLite, PostgreSQL, MySQL or ODBC database
 * into a DataTable, and converts a database's text address to a DatabaseSource and back. read()
 * and readFirst() share readRows: the statement must pass checkQuery, which judges the tokens that
 * tokenize finds, then it runs on a connection opened for reading, and tableOf turns the rows into
 * text. MySQL goes through MysqlSession, the other kinds through Connection, QSqlQuery and QtRows;
 * tableOf is a template so that both paths convert cells and number rows alike. Failures come back
 * as false or an empty optional, with a message when the caller passed an error pointer.
 */
#include "data/DatabaseSource.h"
#include "data/MysqlSession.h"

#include <QAtomicInt>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QUrl>

using Kind = DatabaseSource::Kind;

namespace {

// ---- One statement that only reads --------------------------------------------------------

struct Token {
    enum Type { Word, Semicolon, Other };
    Type type = Other;
    QString text;    // the word, upper-cased; the character for Other
    // checkQuery cuts the statement at a semicolon's start, so this index must count characters of
    // the text as given, not of the upper-cased word.
    qsizetype start; // where it begins in the statement
};

// `$` and digits count, so `a$b` and `$1` are single words. The PostgreSQL branches of tokenize
// use the same test to see whether an `E` or a `$` begins something new or ends a longer name.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Splits `sql` the way `kind`'s server reads it: words outside quotes and comments, `;`, and
// single other characters. Quoted text and comments leave no token. Where the servers differ
// the split takes the reading that sees more: an ODBC source may be any server, so only the
// standard quotes and comments are known there. False with a message for text a server could
// read in more than one way (a comment inside a comment, MySQL's executable comments) or that
// ends inside quotes or a comment.
bool tokenize(Kind kind, QStringView sql, QList<Token>& tokens, QString* error) {
    const bool mysql = kind == Kind::MySQL;
    const bool sqlite = kind == Kind::SQLite;
    const bool postgres = kind == Kind::PostgreSQL;
    const qsizetype n = sql.size();
    // Looks ahead without bounds checks at each call: past the end it gives a null character,
    // which equals none of the characters compared with it.
    const auto at = [&](qsizetype i) { return i < n ? sql[i] : QChar(); };
    const auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const QString unterminated = QStringLiteral("查询语句中的引号或注释没有结束。");
    // Text quoted by `quote` from i (just past the opening quote): a doubled quote stays
    // inside, and so does a backslash-escaped one where the server reads escapes. Returns the
    // index past the closing quote, or -1.
    const auto skipQuoted = [&](qsizetype i, QChar quote, bool backslash) -> qsizetype {
        // A backslash skips the character after it unseen, so in `'a\'b'` the middle quote does
        // not close the string where escapes apply. A skip that lands past the end just ends the
        // loop, and the string counts as unterminated.
        while (i < n) {
            const QChar c = sql[i];
            if (backslash && c == u'\\') {
                i += 2;
            } else if (c == quote) {
                if (at(i + 1) != quote)
                    return i + 1;
                i += 2;
            } else {
                ++i;
            }
        }
        return -1;
    };
    qsizetype i = 0;
    // The order of the branches matters: comments and quotes are tried before words and single
    // characters, because whatever is skipped here is never judged by checkQuery. Each branch
    // moves i forward or returns.
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && at(i + 1) == u'-' &&
                   (!mysql || i + 2 >= n || at(i + 2).isSpace() || at(i + 2).unicode() < 32)) {
            // MySQL reads `--` as a comment only before a space: `1--1` is 1 minus -1 there.
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'#' && mysql) {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && at(i + 1) == u'*') {
            if (mysql && (at(i + 2) == u'!' || (at(i + 2) == u'M' && at(i + 3) == u'!')))
                return fail(QStringLiteral("查询语句中不能有 /*! … */ 形式的注释（服务器会执行其中的内容）。"));
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            if (end < 0)
                return fail(unterminated);
            // PostgreSQL nests comments and the others do not: one inside another would be
            // read differently by the two.
            if (sql.mid(i + 2, end - i - 2).contains(u"/*"))
                return fail(QStringLiteral("查询语句中的注释里不能再有 /*。"));
            i = end + 2;
        } else if (c == u'\'') {
            // PostgreSQL reads backslashes only in E'…'; MySQL in every string.
            const bool escapes =
                mysql || (postgres && i > 0 && (sql[i - 1] == u'E' || sql[i - 1] == u'e') &&
                          (i < 2 || !isWordChar(sql[i - 2])));
            i = skipQuoted(i + 1, c, escapes);
            if (i < 0)
                return fail(unterminated);
        } else if (c == u'"' || (c == u'`' && (mysql || sqlite))) {
            // Backslash escapes apply to MySQL's double quotes, which hold strings there by
            // default; inside backticks, and in the other servers' quoted names, a backslash is an
            // ordinary character.
            i = skipQuoted(i + 1, c, mysql && c == u'"');
            if (i < 0)
                return fail(unterminated);
        } else if (c == u'[' && sqlite) {
            // Unlike the other quotes, a bracketed name has no doubled form: the first `]` closes
            // it.
            const qsizetype end = sql.indexOf(u']', i + 1);
            if (end < 0)
                return fail(unterminated);
            i = end + 1;
        } else if (c == u'$' && postgres && (i == 0 || !isWordChar(sql[i - 1])) &&
                   !at(i + 1).isDigit()) {
            // Dollar quoting: $tag$ … $tag$, the tag empty or a name.
            qsizetype t = i + 1;
            while (t < n && (sql[t].isLetterOrNumber() || sql[t] == u'_'))
                ++t;
            if (at(t) != u'$') {
                // No second `$` follows the name, so this is not a quote. Only the `$` is
                // consumed, and the name after it is read again as a word, which keeps it visible
                // to checkQuery.
                tokens.append({Token::Other, QString(c), i});
                ++i;
                continue;
            }
            // The tag includes both dollar signs, and only the identical tag closes the text: for
            // `$x$ a $$ b $x$` the tag is `$x$`, and the `$$` inside is passed over. With an empty
            // tag it is `$$`.
            const QStringView tag = sql.mid(i, t - i + 1);
            const qsizetype end = sql.indexOf(tag, t + 1);
            if (end < 0)
                return fail(unterminated);
            i = end + tag.size();
        } else if (c == u';') {
            tokens.append({Token::Semicolon, QString(c), i});
            ++i;
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(sql[i]))
                ++i;
            // Upper-cased so that checkQuery can compare with its capital keywords whatever the
            // case in the statement.
            tokens.append({Token::Word, sql.mid(start, i - start).toString().toUpper(), start});
        } else {
            tokens.append({Token::Other, QString(c), i});
            ++i;
        }
    }
    return true;
}

// Words that write, lock or change something even inside a SELECT: a data-changing WITH part,
// SELECT … INTO a new table or a file, FOR UPDATE, and statements of their own.
const QSet<QString>& writingWords() {
    // Whole words are compared: a column `update_time` is one word and passes, while an unquoted
    // column called `lock` is refused. Written in the server's identifier quotes it passes, since
    // quoted text leaves no token.
    static const QSet<QString> words = {
        "INSERT", "UPDATE", "DELETE", "MERGE",  "UPSERT", "INTO",    "DROP",   "ALTER",
        "CREATE", "TRUNCATE", "GRANT", "REVOKE", "ATTACH", "DETACH", "PRAGMA", "COPY",
        "CALL",   "EXECUTE", "EXEC",   "VACUUM", "REINDEX", "LOCK",   "OUTFILE", "DUMPFILE"};
    return words;
}

// ---- Cells as text ------------------------------------------------------------------------

// "12.50" as 12.5 and "3.000" as 3: a fixed-point number without its trailing zeros.
QString withoutTrailingZeros(QString text) {
    // Zeros are removed only after a decimal point, so "100" stays as it is. Text with an exponent
    // is left alone too, because the zeros at its end may belong to the exponent.
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0 || text.contains(u'e', Qt::CaseInsensitive))
        return text;
    // For "12.50" the dot is at 2 and end goes from 5 to 4, leaving "12.5". For "3.000" end stops
    // at 2, just past the dot, and one more step takes the dot away as well.
    qsizetype end = text.size();
    while (end > dot + 1 && text[end - 1] == u'0')
        --end;
    if (end == dot + 1)
        --end;
    text.truncate(end);
    // "-0.00" has become "-0" by now; zero is shown without a sign.
    if (text == u"-0")
        text = QStringLiteral("0");
    return text;
}

// fieldType is the column's type, which can differ from the value's own: a decimal column may
// deliver strings, and only the column tells "1.50" as a number, shown as 1.5, from "1.50" as
// text, which keeps its zero. NULL becomes an empty string, so tableOf treats it like an empty
// cell.
QString cellText(const QVariant& value, QMetaType::Type fieldType) {
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime t = value.toDateTime();
        // Milliseconds are written only when there are some. The time is written even at midnight,
        // so the cells of a date-time column keep the same form.
        return t.toString(t.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                          : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        // Fixed notation with the fewest digits that still read back as the same double: 0.1 gives
        // "0.1", and 1e21 is written out in full, without an exponent.
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        // Bytes are read as UTF-8; sequences that are not valid UTF-8 come out as replacement
        // characters.
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::QString:
        // Exact numbers come as their decimal text, padded to the column's scale.
        if (fieldType == QMetaType::Double || fieldType == QMetaType::Float)
            return withoutTrailingZeros(value.toString());
        return value.toString();
    default:
        return value.toString();
    }
}

// ---- The connection -----------------------------------------------------------------------

QString driverName(Kind kind) {
    switch (kind) {
    case Kind::SQLite:
        return QStringLiteral("QSQLITE");
    case Kind::PostgreSQL:
        return QStringLiteral("QPSQL");
    case Kind::MySQL:
        return QStringLiteral("QMYSQL");
    case Kind::ODBC:
        return QStringLiteral("QODBC");
    }
    return {};
}

// Named in the message when the plugin from driverName is not available, so the two switches must
// agree on each kind. The names are those of Debian-style packages.
QString packageOf(Kind kind) {
    switch (kind) {
    case Kind::SQLite:
        return QStringLiteral("libqt6sql6-sqlite");
    case Kind::PostgreSQL:
        return QStringLiteral("libqt6sql6-psql");
    case Kind::MySQL:
        return QStringLiteral("libqt6sql6-mysql");
    case Kind::ODBC:
        return QStringLiteral("libqt6sql6-odbc");
    }
    return {};
}

QString driverMessage(const QSqlError& e) {
    // Trimmed before line breaks are replaced, so a break at the end does not turn into a trailing
    // space. The result is never empty, which lets QtRows::errorText use an empty string for "no
    // error".
    QString text = e.text().trimmed();
    text.replace(QStringLiteral("\n"), QStringLiteral(" "));
    return text.isEmpty() ? QStringLiteral("（驱动没有给出原因）") : text;
}

// One connection of its own, closed and removed when it goes.
class Connection {
public:
    explicit Connection(const DatabaseSource& source) : m_source(source) {
        // Qt keeps connections in a registry by name, and adding a name again replaces the earlier
        // connection. The atomic counter gives each object its own name, also when several are
        // made in different threads.
        static QAtomicInt serial;
        m_name = QStringLiteral("printdesk-data-%1").arg(serial.fetchAndAddRelaxed(1));
    }
    ~Connection() {
        // Invalid when open() was never called or returned before addDatabase; nothing is
        // registered under the name then.
        if (m_db.isValid()) {
            if (m_db.isOpen()) {
                // The transaction is ended the way open() began it: through the driver for ODBC,
                // by a statement for the others. Nothing is committed.
                if (m_source.kind == Kind::ODBC)
                    m_db.rollback();
                else
                    QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
                m_db.close();
            }
            // The handle must be let go before removeDatabase, which expects no QSqlDatabase or
            // QSqlQuery to use the connection any more. Queries made on it must therefore be
            // destroyed before this object.
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open(const QString& password, QString* error);
    QSqlDatabase& db() { return m_db; }

private:
    bool fail(const QString& message, QString* error) {
        if (error)
            *error = message;
        return false;
    }
    // Held by reference: the source must outlive the connection.
    const DatabaseSource& m_source;
    QString m_name;
    QSqlDatabase m_db;
};

// Read-only mode is set up in two steps: connect options, which take effect only when set before
// m_db.open(), then a transaction begun before the caller runs anything. When a step after
// addDatabase fails, the destructor cleans up.
bool Connection::open(const QString& password, QString* error) {
    const Kind kind = m_source.kind;
    const QString driver = driverName(kind);
    if (!QSqlDatabase::isDriverAvailable(driver))
        return fail(QStringLiteral("没有安装读取该数据库的驱动（%1），请安装 %2 软件包。")
                        .arg(driver, packageOf(kind)),
                    error);
    // Checked first so that a wrong path gets a clear message of its own; a folder or an empty
    // name fails here too.
    if (kind == Kind::SQLite && !QFileInfo(m_source.database).isFile())
        return fail(QStringLiteral("找不到数据库文件“%1”。").arg(m_source.database), error);
    m_db = QSqlDatabase::addDatabase(driver, m_name);
    m_db.setDatabaseName(m_source.database);
    // A folder as host is the server's socket: libpq takes it as the host.
    if (!m_source.host.isEmpty())
        m_db.setHostName(m_source.host);
    // Port 0 means none was given, and the driver uses its default.
    if (m_source.port > 0)
        m_db.setPort(m_source.port);
    if (!m_source.user.isEmpty())
        m_db.setUserName(m_source.user);
    if (!password.isEmpty())
        m_db.setPassword(password);
    // Read-only from the first moment, where the driver can say so.
    switch (kind) {
    case Kind::SQLite:
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        break;
    case Kind::PostgreSQL:
        // Qt hands the parts between semicolons to libpq. The default set here holds for the whole
        // session, so even a transaction begun without READ ONLY would be read-only; the timeout
        // is in seconds.
        m_db.setConnectOptions(
            QStringLiteral("connect_timeout=10;options=-cdefault_transaction_read_only=on"));
        break;
    case Kind::MySQL: // read through MysqlSession instead
        break;
    case Kind::ODBC:
        m_db.setConnectOptions(
            QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY;SQL_ATTR_LOGIN_TIMEOUT=10"));
        break;
    }
    if (!m_db.open())
        return fail(QStringLiteral("无法连接数据库（%1）：%2")
                        .arg(m_source.describe(), driverMessage(m_db.lastError())),
                    error);
    // Then a read-only transaction around everything read.
    QSqlQuery q(m_db);
    bool begun = true;
    switch (kind) {
    case Kind::SQLite:
        // The && stops at the first failure, so q.lastError() below belongs to the statement that
        // failed.
        begun = q.exec(QStringLiteral("PRAGMA query_only = ON")) &&
                q.exec(QStringLiteral("BEGIN"));
        break;
    case Kind::PostgreSQL:
    case Kind::MySQL:
        begun = q.exec(QStringLiteral("START TRANSACTION READ ONLY"));
        break;
    case Kind::ODBC:
        m_db.transaction(); // the access mode above already keeps it read-only
        break;
    }
    if (!begun)
        return fail(QStringLiteral("无法以只读方式打开数据库（%1）：%2")
                        .arg(m_source.describe(), driverMessage(q.lastError())),
                    error);
    return true;
}

// A Qt query as the rows readRows takes, in the words of MysqlSession.
class QtRows {
public:
    // Needs a query that has already run, since the columns are taken from its record. The query
    // is held by reference and must outlive this object.
    explicit QtRows(QSqlQuery& query) : m_query(query) {
        const QSqlRecord record = query.record();
        for (int c = 0; c < record.count(); ++c) {
            // Some ODBC drivers count a name's length in bytes: the characters past its end
            // are what lay behind it in memory, after a NUL.
            QString name = record.fieldName(c);
            if (const qsizetype nul = name.indexOf(QChar(0)); nul >= 0)
                name.truncate(nul);
            m_names << name;
            // The type the driver declares for the column, kept once for all rows; cellText needs
            // it beside each value.
            m_types << QMetaType::Type(record.field(c).metaType().id());
        }
    }
    QStringList columnNames() const { return m_names; }
    const QList<QMetaType::Type>& columnTypes() const { return m_types; }
    bool next() { return m_query.next(); }
    QVariant value(int c) const { return m_query.value(c); }
    // next() returns false both at the end of the rows and on an error; this text tells the two
    // apart, and it is empty when nothing went wrong.
    QString errorText() const {
        return m_query.lastError().isValid() ? driverMessage(m_query.lastError()) : QString();
    }

private:
    QSqlQuery& m_query;
    QStringList m_names;
    QList<QMetaType::Type> m_types;
};

// The rows of a result as the data table, at most `limit` of them (-1: all).
template <typename Rows>
std::optional<DataTable> tableOf(const DatabaseSource& source, Rows& result, qsizetype limit,
                                 QString* error) {
    // Rows can be any type with columnNames, columnTypes, next, value and errorText. The columns
    // are filled in before the first row is fetched, so an empty result still yields its column
    // names.
    DataTable table;
    table.sourcePath = source.address();
    table.sheet = source.table;
    table.columns = result.columnNames();
    const QList<QMetaType::Type> types = result.columnTypes();
    const int width = int(types.size());
    QStringList cells(width);
    qsizetype resultRow = 0;
    // The limit is tested before next(), so no row beyond it is fetched. It counts the rows kept,
    // not the empty ones skipped; a limit of 0 gives the columns alone.
    while ((limit < 0 || table.rows.size() < limit) && result.next()) {
        ++resultRow;
        bool empty = true;
        for (int c = 0; c < width; ++c) {
            cells[c] = cellText(result.value(c), types[c]);
            empty = empty && cells[c].isEmpty();
        }
        // As in a sheet: a row with nothing in it is no data and prints no page.
        if (empty) {
            ++table.skippedRows;
            continue;
        }
        table.rows.append(cells);
        // resultRow counts skipped rows too, so numbers stay true to the result. With headerRow 1
        // and three rows of which the second is empty, the two rows kept get 2 and 4, and
        // skippedRows is 1.
        table.sheetRows << int(table.headerRow + resultRow);
    }
    // An error in the middle gives up the rows already read, so a cut-off result is never taken
    // for the whole table.
    if (const QString failure = result.errorText(); !failure.isEmpty()) {
        if (error)
            *error = QStringLiteral("读取数据库（%1）时出错：%2").arg(source.describe(), failure);
        return std::nullopt;
    }
    return table;
}

QString failedQuery(const DatabaseSource& source, const QString& why) {
    return QStringLiteral("数据库（%1）无法执行查询：%2").arg(source.describe(), why);
}

MysqlSession::Options mysqlOptions(const DatabaseSource& source, const QString& password) {
    return {source.host, source.port, source.database, source.user, password};
}

// Opens `session`; false with the message for the user.
bool openMysql(MysqlSession& session, const DatabaseSource& source, const QString& password,
               QString* error) {
    if (session.open(mysqlOptions(source, password)))
        return true;
    // The two messages tell a server that could not be reached or refused the login from one that
    // was connected but did not enter read-only mode.
    if (error)
        *error = (session.connected() ? QStringLiteral("无法以只读方式打开数据库（%1）：%2")
                                      : QStringLiteral("无法连接数据库（%1）：%2"))
                     .arg(source.describe(), session.errorText());
    return false;
}

std::optional<DataTable> readRows(const DatabaseSource& source, qsizetype limit,
                                  const QString& password, QString* error) {
    const auto fail = [&](const QString& message) -> std::optional<DataTable> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    // A query is judged before any connection is made.
    QString statement;
    // When a table is named, the query is ignored and the statement is built further down, once
    // the name can be quoted.
    if (source.table.isEmpty() &&
        !DatabaseSource::checkQuery(source.kind, source.query, &statement, error))
        return std::nullopt;
    // The quoted name is judged too: a name that looks quoted already is left as it is.
    const auto tableStatement = [&](const QString& quoted) {
        // Quoting leaves no token, so a table whose name is a keyword such as `update` passes once
        // quoted. The message of checkQuery is dropped because the callers report the table name
        // instead.
        return DatabaseSource::checkQuery(source.kind, QStringLiteral("SELECT * FROM ") + quoted,
                                          &statement, nullptr);
    };
    const QString badTable = QStringLiteral("表名“%1”无效。").arg(source.table);
    if (source.kind == Kind::MySQL) {
        // Through the client library, row by row: Qt's driver would hold the whole result.
        if (!source.table.isEmpty() &&
            !tableStatement(MysqlSession::quoteIdentifier(source.table)))
            return fail(badTable);
        MysqlSession session;
        if (!openMysql(session, source, password, error))
            return std::nullopt;
        if (!session.exec(statement))
            return fail(failedQuery(source, session.errorText()));
        return tableOf(source, session, limit, error);
    }
    Connection connection(source);
    if (!connection.open(password, error))
        return std::nullopt;
    // The quoting rules belong to the driver, so for these kinds the table name can be checked
    // only after connecting.
    if (!source.table.isEmpty() &&
        !tableStatement(
            connection.db().driver()->escapeIdentifier(source.table, QSqlDriver::TableName)))
        return fail(badTable);
    // Declared after `connection` and so destroyed before it, as Connection's destructor needs.
    // Forward-only mode and the precision policy must both be set before exec; the first spares
    // the driver from keeping rows already passed.
    QSqlQuery q(connection.db());
    q.setForwardOnly(true);
    // Exact numbers as their decimal text; SQLite keeps binary doubles, shown shortest.
    q.setNumericalPrecisionPolicy(source.kind == Kind::SQLite ? QSql::LowPrecisionDouble
                                                              : QSql::HighPrecision);
    if (!q.exec(statement))
        return fail(failedQuery(source, driverMessage(q.lastError())));
    QtRows rows(q);
    return tableOf(source, rows, limit, error);
}

} // namespace

// Accepts one statement that begins with SELECT or WITH and holds none of the writing words. On
// success `statement` gets the text without its closing semicolon and whatever follows it; on
// failure it is left untouched.
bool DatabaseSource::checkQuery(Kind kind, const QString& sql, QString* statement,
                                QString* error) {
    QList<Token> tokens;
    if (!tokenize(kind, sql, tokens, error))
        return false;
    const auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    qsizetype end = sql.size();
    for (qsizetype t = 0; t < tokens.size(); ++t) {
        if (tokens[t].type != Token::Semicolon)
            continue;
        // Comments leave no token, so `SELECT 1; -- note` passes and is cut to `SELECT 1`, while a
        // second semicolon or any word after the first is refused.
        if (t + 1 < tokens.size())
            return fail(QStringLiteral("只能执行一条查询语句：分号后面还有内容。"));
        end = tokens[t].start;
        // The semicolon was the last token, so removing it also ends the loop. A lone `;` leaves
        // no tokens and is reported as an empty query below.
        tokens.removeLast();
    }
    qsizetype first = 0;
    // Opening brackets are passed over so that `(SELECT 1) UNION (SELECT 2)` is accepted.
    while (first < tokens.size() && tokens[first].text == u"(")
        ++first;
    if (first >= tokens.size())
        return fail(QStringLiteral("查询语句是空的。"));
    if (tokens[first].text != u"SELECT" && tokens[first].text != u"WITH")
        return fail(QStringLiteral("只能执行 SELECT 查询语句（或 WITH … SELECT）。"));
    // The first word is not enough: a WITH can hold a DELETE, and a SELECT can end in FOR UPDATE.
    for (const Token& t : tokens)
        if (t.type == Token::Word && writingWords().contains(t.text))
            return fail(
                QStringLiteral("查询语句中有“%1”：只能执行只读的 SELECT 查询。").arg(t.text));
    if (statement)
        *statement = sql.left(end).trimmed();
    return true;
}

// Looks at the beginning only; fromAddress may still refuse the text. Schemes listed here need a
// branch there, and both ignore case.
bool DatabaseSource::looksLikeAddress(const QString& text) {
    for (const char* prefix : {"sqlite:", "postgresql://", "postgres://", "mysql://",
                               "mariadb://", "odbc:"})
        if (text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    return false;
}

std::optional<DatabaseSource> DatabaseSource::fromAddress(const QString& address,
                                                          QString* error) {
    const auto fail = [&](const QString& message) -> std::optional<DatabaseSource> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    const QString usage = QStringLiteral(
        "数据库地址应为 sqlite:文件?table=表名、postgresql://用户@主机:端口/库名?table=表名、"
        "mysql://…、odbc:数据源名?table=表名，或以 query=查询语句 代替 table=。");
    DatabaseSource s;
    const qsizetype colon = address.indexOf(u':');
    if (colon < 0)
        return fail(usage);
    const QString scheme = address.left(colon).toLower();
    QString rest = address.mid(colon + 1);
    // Parameters: table=NAME and query=SQL, the query last, taken to the end as written.
    const qsizetype ask = rest.indexOf(u'?');
    // The first `?` ends the location, so later ones, as in a query's text, stay in the
    // parameters.
    if (ask < 0)
        return fail(usage);
    QString params = rest.mid(ask + 1);
    rest.truncate(ask);
    while (!params.isEmpty()) {
        // The query keeps its `&` and `%` signs because nothing after `query=` is split or
        // decoded. A table name is percent-decoded, so an `&` inside it has to be written `%26`.
        if (params.startsWith(QLatin1String("query="))) {
            s.query = params.mid(6);
            break;
        }
        const qsizetype amp = params.indexOf(u'&');
        const QString param = params.left(amp < 0 ? params.size() : amp);
        params = amp < 0 ? QString() : params.mid(amp + 1);
        if (param.startsWith(QLatin1String("table=")))
            s.table = QUrl::fromPercentEncoding(param.mid(6).toUtf8());
        else
            return fail(QStringLiteral("数据库地址中的“%1”无法识别。").arg(param) + usage);
    }
    // True when both are missing and when both are given. An empty `table=` counts as missing.
    if (s.table.isEmpty() == s.query.isEmpty())
        return fail(QStringLiteral("请给出 table=表名 或 query=查询语句 二者之一。"));

    if (scheme == u"sqlite" || scheme == u"odbc") {
        s.kind = scheme == u"sqlite" ? Kind::SQLite : Kind::ODBC;
        // A file path or data source name is taken as written, without percent-decoding, and
        // address() writes it back the same way.
        s.database = rest;
        if (s.kind == Kind::ODBC) {
            // The last `@` separates the user, so a user name may itself contain one.
            const qsizetype at = rest.lastIndexOf(u'@');
            if (at >= 0) {
                s.user = QUrl::fromPercentEncoding(rest.left(at).toUtf8());
                s.database = rest.mid(at + 1);
            }
            if (s.user.contains(u':'))
                return fail(QStringLiteral("密码不能写在数据库地址中：请用环境变量 "
                                           "PRINTDESK_DB_PASSWORD 或驱动自己的配置文件。"));
        }
        if (s.database.isEmpty())
            return fail(usage);
        return s;
    }
    if (scheme == u"postgresql" || scheme == u"postgres")
        s.kind = Kind::PostgreSQL;
    else if (scheme == u"mysql" || scheme == u"mariadb")
        s.kind = Kind::MySQL;
    else
        return fail(usage);
    if (!rest.startsWith(QLatin1String("//")))
        return fail(usage);
    rest = rest.mid(2);
    // The first slash ends the host part. A socket folder as host therefore needs its slashes
    // encoded: `%2Ftmp` passes here whole and becomes `/tmp` when the host is decoded below.
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0)
        return fail(usage);
    QString authority = rest.left(slash);
    s.database = QUrl::fromPercentEncoding(rest.mid(slash + 1).toUtf8());
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        const QString user = authority.left(at);
        // Tested before decoding: a bare colon would start a password, while `%3A` is part of the
        // user name.
        if (user.contains(u':'))
            return fail(QStringLiteral("密码不能写在数据库地址中：请用环境变量 "
                                       "PRINTDESK_DB_PASSWORD 或驱动自己的配置文件。"));
        s.user = QUrl::fromPercentEncoding(user.toUtf8());
        authority = authority.mid(at + 1);
    }
    const qsizetype portColon = authority.lastIndexOf(u':');
    // From `db:5433` come host `db` and port 5433. A host that ends in `]`, such as `[::1]`, is an
    // IPv6 address without a port, and its colons must stay. A colon with nothing after it is
    // refused as an invalid port.
    if (portColon >= 0 && !authority.endsWith(u']')) {
        bool ok = false;
        s.port = authority.mid(portColon + 1).toInt(&ok);
        if (!ok || s.port <= 0 || s.port > 65535)
            return fail(QStringLiteral("数据库地址中的端口“%1”无效。")
                            .arg(authority.mid(portColon + 1)));
        authority.truncate(portColon);
    }
    s.host = QUrl::fromPercentEncoding(authority.toUtf8());
    if (s.database.isEmpty())
        return fail(usage);
    return s;
}

// Writes the form fromAddress reads, with one spelling for each kind: `postgres` comes back as
// `postgresql` and `mariadb` as `mysql`. A port of 0 is left out. tableOf stores the result as the
// table's sourcePath.
QString DatabaseSource::address() const {
    const auto enc = [](const QString& t) {
        return QString::fromUtf8(QUrl::toPercentEncoding(t));
    };
    QString a;
    switch (kind) {
    case Kind::SQLite:
        a = QStringLiteral("sqlite:") + database;
        break;
    case Kind::ODBC:
        a = QStringLiteral("odbc:") + (user.isEmpty() ? QString() : enc(user) + u'@') + database;
        break;
    case Kind::PostgreSQL:
    case Kind::MySQL:
        a = (kind == Kind::PostgreSQL ? QStringLiteral("postgresql://")
                                      : QStringLiteral("mysql://")) +
            (user.isEmpty() ? QString() : enc(user) + u'@') + enc(host) +
            (port > 0 ? QStringLiteral(":%1").arg(port) : QString()) + u'/' + enc(database);
        break;
    }
    // The query goes last and unencoded, because fromAddress takes everything after `query=` as it
    // stands.
    return a + (table.isEmpty() ? QStringLiteral("?query=") + query
                                : QStringLiteral("?table=") + enc(table));
}

QString DatabaseSource::describe() const {
    // Indexed by the value of `kind`, so the order must follow the enum's declaration.
    static const char* const names[] = {"SQLite", "PostgreSQL", "MySQL", "ODBC"};
    QString where = database;
    if (!host.isEmpty())
        where = host + (port > 0 ? QStringLiteral(":%1").arg(port) : QString()) + u'/' + where;
    return QStringLiteral("%1 %2，%3")
        .arg(QLatin1String(names[int(kind)]), where,
             table.isEmpty() ? QStringLiteral("查询") : QStringLiteral("表“%1”").arg(table));
}

std::optional<DataTable> DatabaseSource::read(const QString& password, QString* error) const {
    return readRows(*this, -1, password, error);
}

// The statement is sent without a LIMIT of its own, whose syntax differs between servers; tableOf
// stops fetching instead.
std::optional<DataTable> DatabaseSource::readFirst(qsizetype limit, const QString& password,
                                                   QString* error) const {
    return readRows(*this, limit, password, error);
}

// Uses only the connection details; the source's table and query play no part, so the names can be
// listed before either is chosen.
std::optional<QStringList> DatabaseSource::tableNames(const QString& password,
                                                      QString* error) const {
    if (kind == Kind::MySQL) {
        MysqlSession session;
        if (!openMysql(session, *this, password, error))
            return std::nullopt;
        auto names = session.tableNames();
        if (!names) {
            if (error)
                *error = failedQuery(*this, session.errorText());
            return std::nullopt;
        }
        names->sort(Qt::CaseInsensitive);
        return names;
    }
    Connection connection(*this);
    if (!connection.open(password, error))
        return std::nullopt;
    // Tables and views come as two lists, merged by the case-insensitive sort below.
    QStringList names = connection.db().tables(QSql::Tables) + connection.db().tables(QSql::Views);
    names.sort(Qt::CaseInsensitive);
    return names;
}
