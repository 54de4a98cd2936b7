// The database as a data source, against real servers: SQLite files, an ODBC data source
// name, and a PostgreSQL and a MariaDB server that each test starts in a temporary folder and stops after. A server that
// cannot start skips its test with the reason.
#include "DataFixtures.h"
#include "RowBuilders.h"
#include "TestHelpers.h"
#include "data/DatabaseSource.h"
#include "data/SpreadsheetReader.h"
#include "store/TemplateStore.h"

#include <QDir>
#include <QMap>
#include <QStandardPaths>
#include <QSqlRecord>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <unistd.h>

using Kind = DatabaseSource::Kind;

namespace {

// Has to stay free of single quotes and backslashes: start() of the MariaDB server pastes it into
// a CREATE USER literal, and the option file test writes it after `password=` without quoting. It
// goes into files as UTF-8, so sign-in with non-ASCII characters is exercised too.
const QString kPassword = QStringLiteral("秘密-pw-1");
// Counts the five named columns as well. The table, its rows and the CSV each fill columns 6 up to
// this number, so it cannot drop below 5.
constexpr int kColumns = 100;

// ---- The same people as a database table and as a CSV -------------------------------------

struct Person {
    QString id, name, birth, score, note; // as SQL literals; "NULL" for none
};

// Chinese text, a quote and a `;` inside data, dates, numbers padded to the column's scale,
// NULLs, and a row with nothing in it (no data: skipped by both).
const QList<Person>& people() {
    // Positions matter here: extraLiteral picks rows by index (1 and 3), and the row whose id is
    // NULL is the one both readers must skip. Adding or removing a row with data also changes the
    // page count the command line test expects.
    static const QList<Person> rows = {
        {"1", "'张三'", "'2001-02-03'", "90.50", "'班长'"},
        {"2", "'李四'", "'1999-12-31'", "85.00", "NULL"},
        {"3", "'O''Brien; \"欧\"'", "'2010-07-08'", "-3.10", "''"},
        {"NULL", "NULL", "NULL", "NULL", "NULL"},
        {"5", "'王五'", "NULL", "0.00", "'备注，含逗号'"},
    };
    return rows;
}

// Turns an SQL literal into the CSV field that must read the same. For row 3's name the outer
// quotes go, the doubled single quote becomes one, and the double quotes inside force CSV quoting,
// which gives "O'Brien; ""欧""" with the quotes around it.
QString csvField(const QString& literal) {
    // NULL becomes an empty field, the same result the literal '' gives further down, so the
    // comparison does not tell the two apart.
    if (literal == u"NULL")
        return {};
    QString text = literal;
    if (text.startsWith(u'\''))
        text = text.mid(1, text.size() - 2).replace("''", "'");
    // What the database shows for the NUMERIC(10,2) values.
    static const QMap<QString, QString> shown = {
        {"90.50", "90.5"}, {"85.00", "85"}, {"-3.10", "-3.1"}, {"0.00", "0"}};
    // The lookup runs over every field, not just the scores; a text that is not one of the four
    // keys passes through unchanged.
    text = shown.value(text, text);
    // Only an ASCII comma or a double quote calls for quoting. The full-width comma in row 5's
    // note is a different character and stays bare, and so would a `;`. Line breaks are not
    // handled, so the data must not hold them.
    if (text.contains(u',') || text.contains(u'"'))
        text = u'"' + QString(text).replace("\"", "\"\"") + u'"';
    return text;
}

// Column k (1-based) past the first five: a whole number, NULL in row 2.
QString extraLiteral(int row, int column) {
    // The row is counted from 0, unlike the column: row 4, column 6 gives 4006, and row 0, column
    // 6 gives 6. Index 1 puts NULLs beside real values, index 3 is the row that must stay empty
    // throughout.
    return row == 1 || row == 3 ? QStringLiteral("NULL") : QString::number(row * 1000 + column);
}

// Serves as both the table's column list and the CSV's header line, so the headers of the two can
// only differ through the reading code.
QStringList columnNames() {
    QStringList names = {"编号", "姓名", "生日", "分数", "备注"};
    for (int c = 6; c <= kColumns; ++c)
        names << QStringLiteral("c%1").arg(c);
    return names;
}

// The CREATE TABLE comes first and the INSERTs follow in the order of people(), so runAll must
// execute the list front to back. The tests compare rows by position with the CSV, which is
// written in the same order.
QStringList schemaAndRows(Kind kind) {
    // By default MySQL and MariaDB take double quotes as string delimiters, so their column names
    // need backticks; the other kinds accept the standard double quotes.
    const QString quote = kind == Kind::MySQL ? "`" : "\"";
    const QStringList names = columnNames();
    QStringList columns;
    const QStringList types = {"INTEGER", "VARCHAR(100)", "DATE", "NUMERIC(10,2)",
                               "VARCHAR(100)"};
    // Here the column is counted from 0, so indexes 0 to 4 take the listed types and everything
    // from c6 on is an INTEGER.
    for (int c = 0; c < kColumns; ++c)
        columns << quote + names[c] + quote + u' ' + (c < 5 ? types[c] : "INTEGER");
    QStringList sql = {QStringLiteral("CREATE TABLE people (%1)").arg(columns.join(", "))};
    for (int r = 0; r < people().size(); ++r) {
        const Person& p = people()[r];
        QStringList values = {p.id, p.name, p.birth, p.score, p.note};
        // A NULL id marks the row with nothing in it. peopleCsv makes the same test, so the row is
        // empty on both sides.
        for (int c = 6; c <= kColumns; ++c)
            values << (p.id == u"NULL" ? QStringLiteral("NULL") : extraLiteral(r, c));
        sql << QStringLiteral("INSERT INTO people VALUES (%1)").arg(values.join(", "));
    }
    return sql;
}

// Builds the expected side of the comparison from the same literals as the INSERTs. The empty
// person becomes a line of 99 commas, which the CSV reader has to count as one skipped row.
QByteArray peopleCsv() {
    QStringList lines = {columnNames().join(u',')};
    for (int r = 0; r < people().size(); ++r) {
        const Person& p = people()[r];
        QStringList fields = {csvField(p.id), csvField(p.name), csvField(p.birth),
                              csvField(p.score), csvField(p.note)};
        for (int c = 6; c <= kColumns; ++c)
            fields << csvField(p.id == u"NULL" ? QStringLiteral("NULL") : extraLiteral(r, c));
        lines << fields.join(u',');
    }
    return (lines.join(u'\n') + u'\n').toUtf8();
}

// Runs the statements one at a time and stops at the first failure, leaving the earlier ones in
// effect. `error` must point to a string; it is written only on failure, with the first 80
// characters of the statement and the driver's message.
bool runAll(QSqlDatabase& db, const QStringList& statements, QString* error) {
    QSqlQuery q(db);
    for (const QString& s : statements)
        if (!q.exec(s)) {
            *error = s.left(80) + ": " + q.lastError().text();
            return false;
        }
    return true;
}

// The table's content as the test's own connection reads it, to see that nothing changed.
QString contentOf(QSqlDatabase& db) {
    QSqlQuery q(db);
    // A failed read comes back as text starting with "error", which callers must rule out before
    // comparing two results, or two equal failures would look like an unchanged table.
    if (!q.exec(QStringLiteral("SELECT * FROM people")))
        return "error: " + q.lastError().text();
    QString all;
    // Values are joined with a bar and rows are not separated, which is enough to compare two
    // reads of one table. NULL and an empty string both leave nothing between the bars.
    while (q.next())
        for (int c = 0; c < q.record().count(); ++c)
            all += q.value(c).toString() + u'|';
    return all;
}

// ---- Servers in temporary folders ---------------------------------------------------------

QString run(const QString& program, const QStringList& args, int* code = nullptr,
            const QString& tmpdir = {}) {
    QProcess p;
    // setProcessEnvironment replaces the child's whole environment, so TMPDIR is added to a copy
    // of the current one; otherwise PATH and the rest would be missing.
    if (!tmpdir.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmpdir);
        p.setProcessEnvironment(env);
    }
    // Error output is folded into the returned text, because callers quote the end of it as the
    // reason for a skip.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000))
        p.kill();
    // The exit code means nothing after a crash, so -1 takes its place and the callers' `code !=
    // 0` checks see a failure.
    if (code)
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// A server the test owns: its folder, how to reach it, and what to say when it cannot start.
class Server {
public:
    // makeServer hands out the derived classes as Server pointers; without a virtual destructor,
    // deleting one would not run the code that stops its server.
    virtual ~Server() = default;
    // On false, skipReason says why, and the fixtures turn that into a skipped test instead of a
    // failed one.
    virtual bool start() = 0;
    // The test's own connection, allowed to write.
    virtual bool connectOwner(QSqlDatabase& db) = 0;
    // Names the place and the user only. The caller adds a table or a query, and the password is
    // passed separately to each read.
    virtual DatabaseSource source() const = 0;
    QString skipReason;
    Kind kind = Kind::SQLite;

protected:
    // Returns false so that start() can record the reason and give up in one `return refuse(...)`.
    bool refuse(const QString& why) {
        skipReason = why;
        return false;
    }
};

// A cluster made by initdb and run by pg_ctl as an unprivileged user, reached only through a
// socket in its folder, with password (SCRAM) sign-in.
class PostgresServer : public Server {
public:
    PostgresServer() { kind = Kind::PostgreSQL; }
    ~PostgresServer() override {
        // Immediate mode drops connections and skips the orderly shutdown, which is fine for data
        // about to be deleted. The -w waits until the server is gone, since m_dir removes the
        // folder right after this body ends.
        if (m_started)
            asServer(m_bin + "/pg_ctl", {"-D", m_data, "-m", "immediate", "-w", "stop"});
    }
    // Looks for the binaries and the Qt driver before doing the slow work, then creates the
    // cluster and starts it. Each step that fails ends in refuse, so a machine without PostgreSQL
    // skips the tests.
    bool start() override {
        const QDir lib("/usr/lib/postgresql");
        QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Sorts by number, newest first: as text "9" would come before "15". A folder whose name
        // is not a number counts as 0 and lands at the end.
        std::sort(versions.begin(), versions.end(),
                  [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        for (const QString& v : versions)
            if (QFileInfo(lib.filePath(v + "/bin/initdb")).isExecutable()) {
                // The first hit is the newest version that has an executable initdb; a version
                // folder without one is passed over.
                m_bin = lib.filePath(v + "/bin");
                break;
            }
        if (m_bin.isEmpty())
            return refuse("PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb)");
        if (!QSqlDatabase::isDriverAvailable("QPSQL"))
            return refuse("Qt's QPSQL driver is not installed (libqt6sql6-psql)");
        if (!m_dir.isValid())
            return refuse("no temporary folder");
        // initdb refuses to run as root: the cluster belongs to nobody.
        if (::geteuid() == 0) {
            // QTemporaryDir gives the owner alone access to the folder, so nobody could not even
            // enter it until it is handed over. getpwnam returns null where that user does not
            // exist.
            const passwd* pw = ::getpwnam("nobody");
            if (!pw || ::chown(qPrintable(m_dir.path()), pw->pw_uid, pw->pw_gid) != 0)
                return refuse("cannot hand the temporary folder to the user nobody");
            // From here on asServer runs every program as nobody, the stop in the destructor
            // included.
            m_asNobody = true;
        }
        m_data = m_dir.path() + "/data";
        // This is a folder, not a socket file: libpq takes a host that starts with a slash as the
        // directory holding the server's socket.
        m_socket = m_dir.path();
        const QString pwfile = m_dir.path() + "/pw";
        testing_helpers::writeFile(pwfile, kPassword.toUtf8());
        // The file belongs to the user running the test. When initdb runs as nobody it is neither
        // owner nor group, so it needs the read bit for others.
        QFile::setPermissions(pwfile, QFile::ReadOwner | QFile::ReadOther | QFile::WriteOwner);
        int code = 0;
        // SCRAM is set for all connections, local ones too; with initdb's default of trusting
        // local users, the wrong password test could not fail as it must. UTF8 with the C.UTF-8
        // locale lets the Chinese data in whatever the machine's locale is, and -N skips the sync
        // to disk.
        QString out = asServer(m_bin + "/initdb", {"-D", m_data, "-U", "printdesk", "--pwfile",
                                                   pwfile, "-A", "scram-sha-256", "-E", "UTF8",
                                                   "--locale=C.UTF-8", "-N"},
                               &code);
        if (code != 0)
            return refuse("initdb failed: " + out.right(400));
        // With -w and -t 60, pg_ctl returns once the server accepts connections, or fails after a
        // minute, so no polling is needed here. The empty listen_addresses turns TCP off, and -k
        // puts the socket into the test's folder. The -o text is split at spaces, so the folder's
        // path must have none.
        out = asServer(m_bin + "/pg_ctl",
                       {"-D", m_data, "-l", m_dir.path() + "/log", "-w", "-t", "60", "-o",
                        QStringLiteral("-k %1 -c listen_addresses= -c fsync=off").arg(m_socket),
                        "start"},
                       &code);
        // pg_ctl itself says little about the cause, so the end of the server's own log is added
        // to the reason.
        if (code != 0)
            return refuse("pg_ctl start failed: " + out.right(400) +
                          QString::fromUtf8(testing_helpers::readFile(m_dir.path() + "/log"))
                              .right(400));
        // Set only after a successful start, so that the destructor does not try to stop a cluster
        // that never ran.
        m_started = true;
        return true;
    }
    bool connectOwner(QSqlDatabase& db) override {
        // The connection name "owner" is the same for all kinds of server, and the fixtures'
        // TearDown removes it by that name. The database "postgres" is one initdb creates, so none
        // has to be made.
        db = QSqlDatabase::addDatabase("QPSQL", "owner");
        db.setHostName(m_socket);
        db.setDatabaseName("postgres");
        db.setUserName("printdesk");
        db.setPassword(kPassword);
        return db.open();
    }
    // Reads with the same superuser that writes the test data. A write that fails in the tests
    // therefore fails because it was refused, not because the user lacks rights.
    DatabaseSource source() const override {
        DatabaseSource s;
        s.kind = Kind::PostgreSQL;
        s.host = m_socket;
        s.database = "postgres";
        s.user = "printdesk";
        return s;
    }

private:
    // Under root, a call for pg_ctl with -D becomes `runuser -u nobody -- pg_ctl -D ...`; the `--`
    // keeps runuser from taking the program's options as its own.
    QString asServer(const QString& program, const QStringList& args, int* code = nullptr) {
        if (!m_asNobody)
            return run(program, args, code);
        return run("runuser", QStringList{"-u", "nobody", "--", program} + args, code);
    }
    // Deleted with everything in it when the object goes, which is after the destructor's body has
    // stopped the server.
    QTemporaryDir m_dir;
    QString m_bin, m_data, m_socket;
    bool m_asNobody = false, m_started = false;
};

// A MariaDB data folder made by mariadb-install-db, the server on a socket in it, no network;
// the test signs in as root through the socket and reads as a user with a password. Its
// temporary files stay in its folder too: servers of tests run side by side collide in /tmp.
class MariaServer : public Server {
public:
    MariaServer() { kind = Kind::MySQL; }
    ~MariaServer() override {
        // Also covers a start() that launched the server and then gave up. Terminate lets the
        // server shut down in order for up to 30 seconds before it is killed, and the last wait
        // lets the process end before m_dir deletes the files under it.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(30000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    bool start() override {
        // Tries the mariadb- name first and the older mysql_ name second, as installations carry
        // one or both.
        QString installer = QStandardPaths::findExecutable("mariadb-install-db");
        if (installer.isEmpty())
            installer = QStandardPaths::findExecutable("mysql_install_db");
        // Given explicit folders, findExecutable searches those instead of PATH; /usr/sbin is
        // often missing from an ordinary user's PATH.
        QString server = QStandardPaths::findExecutable("mariadbd", {"/usr/sbin", "/usr/bin"});
        if (server.isEmpty())
            server = QStandardPaths::findExecutable("mysqld", {"/usr/sbin", "/usr/bin"});
        if (installer.isEmpty() || server.isEmpty())
            return refuse("MariaDB is not installed (mariadb-install-db, mariadbd)");
        if (!QSqlDatabase::isDriverAvailable("QMYSQL"))
            return refuse("Qt's QMYSQL driver is not installed (libqt6sql6-mysql)");
        if (!m_dir.isValid())
            return refuse("no temporary folder");
        const QString data = m_dir.path() + "/data";
        m_socket = m_dir.path() + "/mysqld.sock";
        // The server refuses to run as root unless told so by name, hence the explicit option in
        // that case.
        const QString user = ::geteuid() == 0 ? "--user=root" : "--user=" + qEnvironmentVariable("USER");
        int code = 0;
        // --no-defaults has to be the first argument and keeps the machine's option files out. The
        // "normal" root authentication gives a root account without a password, where the default
        // could tie it to the system user root and lock out a test run by someone else. The last
        // argument of run points TMPDIR at the test's folder.
        const QString out =
            run(installer, {"--no-defaults", "--datadir=" + data, user,
                            "--auth-root-authentication-method=normal", "--skip-test-db"},
                &code, m_dir.path());
        if (code != 0)
            return refuse("mariadb-install-db failed: " + out.right(400));
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // Sends the server's output, errors included, to a file that the failure message below can
        // quote. Nothing reads the process's pipe while the tests run.
        m_server.setStandardOutputFile(m_dir.path() + "/server.log");
        m_server.start(server, {"--no-defaults", "--datadir=" + data, "--socket=" + m_socket,
                                "--skip-networking", "--pid-file=" + m_dir.path() + "/pid",
                                "--innodb-buffer-pool-size=16M", "--skip-log-bin",
                                "--tmpdir=" + m_dir.path(), user});
        // Tells only that the process was launched. Whether the server is ready shows in the loop
        // below, when its socket appears.
        if (!m_server.waitForStarted(10000))
            return refuse("mariadbd did not start");
        QElapsedTimer waited;
        waited.start();
        // Checks every 100 ms for up to a minute, and gives up at once when the process has ended,
        // so a server that dies early does not cost the full wait.
        while (!QFileInfo::exists(m_socket)) {
            if (m_server.state() == QProcess::NotRunning || waited.elapsed() > 60000)
                return refuse("mariadbd did not come up: " +
                              QString::fromUtf8(testing_helpers::readFile(m_dir.path() +
                                                                          "/server.log"))
                                  .right(400));
            QThread::msleep(100);
        }
        QSqlDatabase root = QSqlDatabase::addDatabase("QMYSQL", "root");
        root.setConnectOptions("UNIX_SOCKET=" + m_socket);
        root.setUserName("root");
        QString error;
        // Short-circuits: without a connection no statement runs. The user is made for
        // 'localhost', which is how the server sees a connection through the socket.
        const bool made =
            root.open() &&
            runAll(root,
                   {"CREATE DATABASE people_db CHARACTER SET utf8mb4",
                    QStringLiteral("CREATE USER 'printdesk'@'localhost' IDENTIFIED BY '%1'")
                        .arg(kPassword),
                    "GRANT ALL ON people_db.* TO 'printdesk'@'localhost'"},
                   &error);
        // runAll fills `error` only for a failed statement; when opening itself failed, the reason
        // has to be taken from the connection before it is dropped.
        if (!root.isOpen())
            error = root.lastError().text();
        root.close();
        // Qt wants no QSqlDatabase object left on a connection when it is removed, so the handle
        // is emptied first.
        root = QSqlDatabase();
        QSqlDatabase::removeDatabase("root");
        if (!made)
            return refuse("cannot set up the database: " + error);
        return true;
    }
    // Signs in as the ordinary user, not as root. The grant on people_db covers creating tables
    // and sequences, and this user is also the one source() reads with, so a refused write is not
    // a matter of rights.
    bool connectOwner(QSqlDatabase& db) override {
        db = QSqlDatabase::addDatabase("QMYSQL", "owner");
        db.setConnectOptions("UNIX_SOCKET=" + m_socket);
        db.setDatabaseName("people_db");
        db.setUserName("printdesk");
        db.setPassword(kPassword);
        return db.open();
    }
    DatabaseSource source() const override {
        DatabaseSource s;
        s.kind = Kind::MySQL;
        // For MariaDB the host is the socket file itself, where the PostgreSQL source names the
        // folder that holds the socket.
        s.host = m_socket;
        s.database = "people_db";
        s.user = "printdesk";
        return s;
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_server;
};

// A SQLite file: no server, no password.
class SqliteFile : public Server {
public:
    SqliteFile() { kind = Kind::SQLite; }
    // There is nothing to launch: SQLite creates the file when the owner connection first writes.
    // refuse returns false, so the expression is false exactly when the folder is missing.
    bool start() override { return m_dir.isValid() || refuse("no temporary folder"); }
    bool connectOwner(QSqlDatabase& db) override {
        db = QSqlDatabase::addDatabase("QSQLITE", "owner");
        db.setDatabaseName(path());
        return db.open();
    }
    DatabaseSource source() const override {
        DatabaseSource s;
        s.kind = Kind::SQLite;
        s.database = path();
        return s;
    }

private:
    // The Chinese file name travels through the source's address and the command line in the print
    // test, so both must carry non-ASCII paths.
    QString path() const { return m_dir.path() + "/名单.sqlite"; }
    QTemporaryDir m_dir;
};

// An ODBC data source name over a SQLite file (unixODBC and the SQLite ODBC driver), set up
// in a user odbc.ini of the test's own: the source is reached by the name only.
class OdbcDsn : public Server {
public:
    OdbcDsn() { kind = Kind::ODBC; }
    bool start() override {
        // A fixed path for 64-bit x86 systems with the Debian layout; anywhere else the tests of
        // this kind are skipped.
        const QString driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
        if (!QFileInfo::exists(driver))
            return refuse("the SQLite ODBC driver is not installed (libsqliteodbc)");
        if (!QSqlDatabase::isDriverAvailable("QODBC"))
            return refuse("Qt's QODBC driver is not installed (libqt6sql6-odbc)");
#ifdef __SANITIZE_ADDRESS__
        // Its connect keeps memory through a module it unloads again, past any suppression.
        return refuse("the SQLite ODBC driver leaks at connect, which the leak check reports");
#endif
        if (!m_dir.isValid())
            return refuse("no temporary folder");
        // The driver by name, as a system's setup has it.
        testing_helpers::writeFile(
            m_dir.filePath("odbcinst.ini"),
            QStringLiteral("[SQLite3]\nDriver=%1\n").arg(driver).toUtf8());
        // The names form a chain: source() asks for people_dsn, its section here names the driver
        // SQLite3, and that section in odbcinst.ini gives the library to load. All three must
        // agree.
        const QString ini = m_dir.filePath("odbc.ini");
        testing_helpers::writeFile(
            ini, QStringLiteral("[people_dsn]\nDriver=SQLite3\nDatabase=%1\n").arg(path()).toUtf8());
        // unixODBC reads the data sources from here; the printing child inherits it.
        qputenv("ODBCSYSINI", QFile::encodeName(m_dir.path()));
        // ODBCSYSINI names the folder with odbcinst.ini, ODBCINI the file with the data sources.
        // They apply to the whole process, and each start() points them to its own folder before
        // anything connects.
        qputenv("ODBCINI", QFile::encodeName(ini));
        return true;
    }
    bool connectOwner(QSqlDatabase& db) override {
        // Writes straight into the SQLite file, past ODBC. Both sides meet in path(), which
        // odbc.ini names as the database.
        db = QSqlDatabase::addDatabase("QSQLITE", "owner");
        db.setDatabaseName(path());
        return db.open();
    }
    DatabaseSource source() const override {
        DatabaseSource s;
        s.kind = Kind::ODBC;
        s.database = "people_dsn";
        return s;
    }

private:
    QString path() const { return m_dir.path() + "/people.sqlite"; }
    QTemporaryDir m_dir;
};

std::unique_ptr<Server> makeServer(Kind kind) {
    switch (kind) {
    case Kind::PostgreSQL:
        return std::make_unique<PostgresServer>();
    case Kind::MySQL:
        return std::make_unique<MariaServer>();
    case Kind::ODBC:
        return std::make_unique<OdbcDsn>();
    default:
        return std::make_unique<SqliteFile>();
    }
}

// The result also becomes part of the test names, where GoogleTest allows only letters, digits and
// underscores, and it must differ for each kind.
QString kindName(Kind kind) {
    return kind == Kind::PostgreSQL ? "PostgreSQL"
           : kind == Kind::MySQL    ? "MariaDB"
           : kind == Kind::ODBC     ? "ODBC"
                                    : "SQLite";
}

// The server started and the people table in it; the owner connection open.
class DatabaseSourceTest : public ::testing::TestWithParam<Kind> {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs,
    // so it must cope with a connection that was never made.
    void SetUp() override {
        server = makeServer(GetParam());
        if (!server->start())
            GTEST_SKIP() << qPrintable(kindName(GetParam())) << " cannot be started here: "
                         << qPrintable(server->skipReason);
        ASSERT_TRUE(server->connectOwner(owner)) << qPrintable(owner.lastError().text());
        QString error;
        ASSERT_TRUE(runAll(owner, schemaAndRows(GetParam()), &error)) << qPrintable(error);
        csv = home.path() + "/people.csv";
        ASSERT_TRUE(testing_helpers::writeFile(csv, peopleCsv()));
    }
    void TearDown() override {
        // The connection goes before the server: closed, its handle emptied, then removed by name.
        // After a skipped start `owner` is not valid, and removing an unknown name does nothing.
        if (owner.isValid()) {
            owner.close();
            owner = QSqlDatabase();
        }
        QSqlDatabase::removeDatabase("owner");
        // Stops the server and deletes its folder now that the test's own connection is closed.
        server.reset();
    }
    DatabaseSource withQuery(const QString& query) const {
        DatabaseSource s = server->source();
        s.query = query;
        return s;
    }
    // Only these two servers check a password. The others get an empty one, and the wrong password
    // part of the print test does not apply to them.
    bool signsIn() const { return GetParam() == Kind::PostgreSQL || GetParam() == Kind::MySQL; }
    QString password() const { return signsIn() ? kPassword : QString(); }

    testing_helpers::TempHome home;
    std::unique_ptr<Server> server;
    QSqlDatabase owner;
    QString csv;
};

// Uses expectations that do not stop the test, so one run shows all differences. Rows are compared
// up to the shorter table, which reports a missing row as a size difference without reading past
// the end.
void expectSameTable(const DataTable& got, const DataTable& want) {
    EXPECT_EQ(got.columns, want.columns);
    EXPECT_EQ(got.rows.size(), want.rows.size());
    for (qsizetype r = 0; r < std::min(got.rows.size(), want.rows.size()); ++r)
        EXPECT_EQ(got.rows.at(r), want.rows.at(r)) << "row " << r;
    EXPECT_EQ(got.skippedRows, want.skippedRows);
    // The row numbers must match too, so a skipped row has to leave the same gap in a database
    // table as in a CSV.
    EXPECT_EQ(got.sheetRows, want.sheetRows);
}

TEST_P(DatabaseSourceTest, TableAndQueryGiveTheRowsOfTheSameCsv) {
    QString error;
    const auto fromCsv = SpreadsheetReader::readTable(csv, {}, 1, &error);
    ASSERT_TRUE(fromCsv) << qPrintable(error);
    // Checks the CSV side first: if it came out short, a match with the database would prove
    // little. One of the five people is the empty row.
    ASSERT_EQ(fromCsv->columns.size(), kColumns);
    ASSERT_EQ(fromCsv->skippedRows, 1);

    DatabaseSource table = server->source();
    table.table = "people";
    const auto fromTable = table.read(password(), &error);
    ASSERT_TRUE(fromTable) << qPrintable(error);
    expectSameTable(*fromTable, *fromCsv);
    // Compares with written-out values as well, since two readers that went wrong in the same way
    // would still agree with each other. The score stored as 90.50 has to show as 90.5.
    EXPECT_EQ(fromTable->rows.at(0).mid(0, 5),
              QStringList({"1", "张三", "2001-02-03", "90.5", "班长"}));

    // A comment, a `;` inside quotes and a final `;`: still one statement.
    const auto fromQuery =
        withQuery("-- 名单；\n/* 全部 */ WITH p AS (SELECT * FROM people WHERE 1 = 1 OR "
                  "'；;' = 'x') SELECT * FROM p ;  -- 完\n")
            .read(password(), &error);
    ASSERT_TRUE(fromQuery) << qPrintable(error);
    // The query's condition holds for every row, as 1 = 1 is true, so the whole table has to come
    // back, the empty row again counted as skipped.
    expectSameTable(*fromQuery, *fromCsv);

    const auto first = table.readFirst(2, password(), &error);
    ASSERT_TRUE(first) << qPrintable(error);
    EXPECT_EQ(first->rows.size(), 2);

    const auto names = table.tableNames(password(), &error);
    ASSERT_TRUE(names) << qPrintable(error);
    // Looks for the one name instead of comparing the list, because a server may report other
    // tables as well.
    EXPECT_TRUE(names->contains("people")) << qPrintable(names->join(','));
}

TEST_P(DatabaseSourceTest, WritingAndJoinedStatementsAreRefusedAndNothingChanges) {
    const QString before = contentOf(owner);
    // Without this check, a failing SELECT would give the same error text before and after, and
    // the final comparison would pass.
    ASSERT_FALSE(before.startsWith("error")) << qPrintable(before);
    // Several of these begin like a read: a WITH that deletes, a SELECT that creates a table
    // through INTO, a second statement after the `;`. One closing `;` is allowed, two are not. In
    // the last one the doubled quote stands for a quote inside the text, so the literal never
    // ends.
    const QStringList refused = {
        "SELECT 1; DELETE FROM people",
        "SELECT * FROM people;SELECT 2",
        "UPDATE people SET 备注 = 'x'",
        "DELETE FROM people",
        "WITH d AS (DELETE FROM people RETURNING *) SELECT * FROM d",
        "SELECT * INTO copied FROM people",
        "SELECT * FROM people; ; ",
        "SELECT '1'';DELETE FROM people",
    };
    for (const QString& sql : refused) {
        // A wrong password too: the refusal comes before any connection is made.
        QString error;
        EXPECT_FALSE(withQuery(sql).read(QStringLiteral("wrong"), &error)) << qPrintable(sql);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains("connect", Qt::CaseInsensitive)) << qPrintable(error);
    }
    // A table name is quoted, not pasted: one made of SQL is just a table that is not there.
    DatabaseSource injected = server->source();
    injected.table = "people; DELETE FROM people";
    QString error;
    // The read has to fail because no table has that whole text as its name; the comparison below
    // shows that the DELETE inside it did not run.
    EXPECT_FALSE(injected.read(password(), &error));
    EXPECT_EQ(contentOf(owner), before);

    // The read-only transaction holds where the words do not show the write.
    if (GetParam() == Kind::PostgreSQL) {
        QString ddl;
        ASSERT_TRUE(runAll(owner, {"CREATE SEQUENCE counter"}, &ddl)) << qPrintable(ddl);
        // nextval moves the sequence on, which is a write, although the statement is a plain
        // SELECT that passes the check of the words. The server itself has to refuse it, and its
        // message is matched to show that the refusal came from there.
        EXPECT_FALSE(withQuery("SELECT nextval('counter')").read(password(), &error));
        EXPECT_TRUE(error.contains("read-only")) << qPrintable(error);
    }
    if (GetParam() == Kind::MySQL) {
        QString ddl;
        ASSERT_TRUE(runAll(owner, {"CREATE SEQUENCE counter"}, &ddl)) << qPrintable(ddl);
        // The same for MariaDB, which words its message in capitals; the match is case-sensitive.
        EXPECT_FALSE(withQuery("SELECT NEXTVAL(counter)").read(password(), &error));
        EXPECT_TRUE(error.contains("READ ONLY")) << qPrintable(error);
    }
}

TEST_P(DatabaseSourceTest, CommandLinePrintsTheRowsAndAWrongPasswordPrintsNothing) {
    {
        // The inner block closes the store before the program is started on the same home folder.
        TemplateStore store;
        ASSERT_TRUE(store.open(home.dbPath()));
        TemplateRow t = testing_helpers::templateRow("MB001", "名单");
        t.paperType.clear();
        ASSERT_TRUE(store.insertTemplate(t));
        // 姓名 is also a column of the people table, and the PDF is searched below for names out of
        // that column.
        ASSERT_TRUE(store.insertTextItem(
            testing_helpers::textRow("MB001", "MB001WB001", "姓名", "占位", 100, 100, 20)));
    }
    DatabaseSource s = server->source();
    s.table = "people";
    const QString pdf = home.path() + "/out.pdf";
    const auto print = [&](const QString& address, const QString& password) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The password reaches the program through its environment, so it does not appear among
        // the arguments or in the address.
        env.insert("PRINTDESK_DB_PASSWORD", password);
        // Points libpq at a password file that does not exist, so an entry in the user's own file
        // cannot affect the sign-in.
        env.insert("PGPASSFILE", "/nonexistent");
        p.setProcessEnvironment(env);
        p.start(PRINTDESK_EXE,
                {"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data", address});
        p.waitForFinished(60000);
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardError()));
    };
    auto [code, err] = print(s.address(), password());
    ASSERT_EQ(code, 0) << qPrintable(s.address()) << qPrintable(err);
    const QString text = testing_helpers::toolOutput("pdftotext", {pdf, "-"});
    // pdftotext ends each page with a form feed, so four pages split into five parts, and one is
    // taken off. Four is the five people less the empty row.
    EXPECT_EQ(text.split('\f').size() - 1, 4) << qPrintable(text);
    EXPECT_TRUE(text.contains("张三") && text.contains("王五")) << qPrintable(text);
    // The print record names the source as its address, without a password.
    QProcess history;
    history.start(PRINTDESK_EXE, {"--home", home.path(), "history", "--last", "1"});
    history.waitForFinished(60000);
    const QString record = QString::fromUtf8(history.readAllStandardOutput());
    EXPECT_TRUE(record.contains(s.address())) << qPrintable(record);
    EXPECT_FALSE(record.contains(kPassword));

    if (!signsIn())
        return;
    // The first run's file has to go, or the last check could not tell whether the failed run
    // wrote one.
    QFile::remove(pdf);
    std::tie(code, err) = print(s.address(), "wrong");
    EXPECT_EQ(code, 1);
    // The message has two parts: the program's own sentence, and below it the server's reason,
    // which differs between the two servers.
    EXPECT_TRUE(err.contains("无法连接数据库")) << qPrintable(err);
    // The driver's own words.
    EXPECT_TRUE(err.contains(GetParam() == Kind::PostgreSQL ? "password authentication failed"
                                                            : "Access denied"))
        << qPrintable(err);
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

INSTANTIATE_TEST_SUITE_P(Servers, DatabaseSourceTest,
                         ::testing::Values(Kind::SQLite, Kind::PostgreSQL, Kind::MySQL,
                                           Kind::ODBC),
                         [](const auto& info) { return kindName(info.param).toStdString(); });

// ---- MariaDB: every kind of column, a large table, the option files -------------------------

class MariaDbReadTest : public ::testing::Test {
protected:
    // Unlike the tests above, no table is made here; each test starts from an empty database and
    // creates what it needs.
    void SetUp() override {
        if (!server.start())
            GTEST_SKIP() << "MariaDB cannot be started here: " << qPrintable(server.skipReason);
        ASSERT_TRUE(server.connectOwner(owner)) << qPrintable(owner.lastError().text());
    }
    void TearDown() override {
        if (owner.isValid()) {
            owner.close();
            owner = QSqlDatabase();
        }
        QSqlDatabase::removeDatabase("owner");
    }
    DatabaseSource source(const QString& table) const {
        DatabaseSource s = server.source();
        s.table = table;
        return s;
    }
    // Held by value, so each test gets a fresh server, which is stopped when the fixture is
    // destroyed. That comes after TearDown has dropped the connection.
    MariaServer server;
    QSqlDatabase owner;
};

// Each column type reads as Qt's MySQL driver shows it: whole numbers of every width and sign,
// exact and binary fractions, dates and times (a zero date shows nothing), text and bytes,
// ENUM, SET, JSON, ZEROFILL and characters beyond the BMP. BIT reads as its number, where
// Qt 6.4's driver gave its raw bytes.
TEST_F(MariaDbReadTest, EveryColumnTypeReadsAsQtsDriverShowsIt) {
    QString error;
    ASSERT_TRUE(runAll(
        owner,
        {"CREATE TABLE kinds (t TINYINT, tu TINYINT UNSIGNED, s SMALLINT, m MEDIUMINT, i INT, "
         "bu BIGINT UNSIGNED, b BIGINT, f FLOAT, d DOUBLE, x DECIMAL(12,4), y YEAR, dt DATE, "
         "dtm DATETIME, dtm3 DATETIME(3), ts TIMESTAMP NULL, tm TIME, ch CHAR(5), "
         "vc VARCHAR(20), tx TEXT, bl BLOB, vb VARBINARY(10), en ENUM('甲','乙'), "
         "st SET('a','b'), js JSON, bt BIT(10), z INT(5) ZEROFILL, emoji VARCHAR(10))",
         "INSERT INTO kinds VALUES (-5, 250, -300, 8000000, -2147483648, 18446744073709551615, "
         "-9223372036854775808, 1.5, 0.1, 12.3400, 2024, '2024-02-29', '2024-02-29 13:14:15', "
         "'2024-02-29 13:14:15.250', '2024-02-29 13:14:15', '-838:59:59', 'ab', '中文', "
         "'长 文本', 'blob', 'bin', '乙', 'a,b', '{\"k\": 1}', b'1010', 42, '😀')",
         "INSERT INTO kinds VALUES (0, 0, 0, 0, 0, 0, 0, -2.5e-7, 1e300, -0.5000, 1901, "
         "'0000-00-00', '1999-12-31 23:59:59', '2000-01-01 00:00:00.000', NULL, '00:00:01', "
         "'', ' ', NULL, NULL, NULL, '甲', '', 'null', b'0', 0, NULL)"},
        &error))
        << qPrintable(error);
    // Worth noting: 12.3400 loses its padding, -2.5e-7 is written out while 1e300 keeps its
    // exponent, ZEROFILL shows 42 without the zeros, and DATETIME(3) shows .250 but drops a
    // fraction of .000. NULL, an empty text and the zero date all read as an empty string.
    const QList<QStringList> want = {
        {"-5", "250", "-300", "8000000", "-2147483648", "18446744073709551615",
         "-9223372036854775808", "1.5", "0.1", "12.34", "2024", "2024-02-29",
         "2024-02-29 13:14:15", "2024-02-29 13:14:15.250", "2024-02-29 13:14:15", "-838:59:59",
         "ab", "中文", "长 文本", "blob", "bin", "乙", "a,b", "{\"k\": 1}", "10", "42", "😀"},
        {"0", "0", "0", "0", "0", "0", "0", "-0.00000025", "1e300", "-0.5", "1901", "",
         "1999-12-31 23:59:59", "2000-01-01 00:00:00", "", "00:00:01", "", " ", "", "", "",
         "甲", "", "null", "0", "0", ""},
    };
    // Reads the same rows once by table name and once by query, as both ways must show each type
    // alike.
    DatabaseSource byQuery = server.source();
    byQuery.query = "SELECT * FROM kinds";
    for (const DatabaseSource& s : {source("kinds"), byQuery}) {
        const auto table = s.read(kPassword, &error);
        ASSERT_TRUE(table) << qPrintable(error);
        ASSERT_EQ(table->rows.size(), want.size());
        for (qsizetype r = 0; r < want.size(); ++r)
            EXPECT_EQ(table->rows.at(r), want[r]) << "row " << r;
    }
}

// 100,000 rows come row by row from the server (bench_database_source shows the memory they
// take): all of them, in order, and a preview stops at its few.
TEST_F(MariaDbReadTest, LargeTableReadsEveryRowInOrder) {
    constexpr int kRows = 100000;
    QString error;
    // The rows come from a recursive query, which the server would cut off at its limit on
    // iterations, so the limit is raised first in the same session. Row i gets 2000-01-01 plus i
    // days and the score i MOD 1000 / 10: row 1 has 2000-01-02 and 0.1, row 100000 has 0 and, as a
    // multiple of 5, a NULL note.
    ASSERT_TRUE(runAll(owner,
                       {"SET SESSION max_recursive_iterations = 1000000",
                        "CREATE TABLE big (id INT PRIMARY KEY, name VARCHAR(40), born DATE, "
                        "score DECIMAL(6,2), note VARCHAR(40))",
                        QStringLiteral("INSERT INTO big WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                                       "ALL SELECT i + 1 FROM n WHERE i < %1) SELECT i, "
                                       "CONCAT('学生', i), DATE_ADD('2000-01-01', INTERVAL i "
                                       "DAY), i MOD 1000 / 10, IF(i MOD 5 = 0, NULL, "
                                       "CONCAT('备注', i)) FROM n")
                            .arg(kRows)},
                       &error))
        << qPrintable(error);
    const auto table = source("big").read(kPassword, &error);
    ASSERT_TRUE(table) << qPrintable(error);
    ASSERT_EQ(table->rows.size(), kRows);
    EXPECT_EQ(table->rows.at(0), QStringList({"1", "学生1", "2000-01-02", "0.1", "备注1"}));
    EXPECT_EQ(table->rows.at(kRows - 1),
              QStringList({"100000", "学生100000", "2273-10-16", "0", ""}));
    // Row numbers count from 1 with the header as row 1, so the data row at index r is r + 2; the
    // last one, index 99999, is 100001.
    EXPECT_EQ(table->sheetRowOf(kRows - 1), kRows + 1);
    bool inOrder = true;
    // Stops at the first row out of place and reports once, instead of failing up to 100,000
    // times.
    for (int r = 0; r < kRows && inOrder; ++r)
        inOrder = table->rows.at(r).first() == QString::number(r + 1);
    EXPECT_TRUE(inOrder);

    // A preview leaves the rest unread, and the connection closes cleanly after it.
    const auto first = source("big").readFirst(3, kPassword, &error);
    ASSERT_TRUE(first) << qPrintable(error);
    EXPECT_EQ(first->rows.size(), 3);
    EXPECT_EQ(first->rows.at(2).first(), "3");
}

// With no password given, the option files give it: ~/.my.cnf's [client] group.
TEST_F(MariaDbReadTest, OptionFileGivesThePassword) {
    QString error;
    ASSERT_TRUE(runAll(owner, {"CREATE TABLE one (a INT)", "INSERT INTO one VALUES (7)"}, &error))
        << qPrintable(error);
    QTemporaryDir home;
    ASSERT_TRUE(testing_helpers::writeFile(
        home.filePath(".my.cnf"), "[client]\npassword=" + kPassword.toUtf8() + "\n"));
    const QByteArray oldHome = qgetenv("HOME");
    const DatabaseSource s = source("one");
    // The control: without the option file the sign-in must fail, so the later success can only
    // come from the file.
    EXPECT_FALSE(s.read({}, &error)) << "the library signed in without a password";
    qputenv("HOME", QFile::encodeName(home.path()));
    const auto table = s.read({}, &error);
    // Put back before the assertion below, which may leave the test early and would otherwise pass
    // the temporary folder on to later tests.
    qputenv("HOME", oldHome);
    ASSERT_TRUE(table) << qPrintable(error);
    EXPECT_EQ(table->rows.at(0), QStringList({"7"}));
}

// ---- Without a server: the statement check and the address --------------------------------

TEST(DatabaseQueryCheck, OneReadingStatementAsEachServerSplitsIt) {
    const struct {
        Kind kind;
        const char* sql;
        bool accepted;
    } cases[] = {
        {Kind::SQLite, "SELECT 1", true},
        {Kind::SQLite, "  select * from t ;  -- end", true},
        {Kind::SQLite, "(SELECT 1) UNION (SELECT 2)", true},
        {Kind::SQLite, "WITH a AS (SELECT 1) SELECT * FROM a", true},
        {Kind::SQLite, "SELECT ';' AS x, \"a;b\", [c;d], `e;f`", true},
        {Kind::SQLite, "SELECT replace(name, 'a', 'b') FROM t", true},
        {Kind::SQLite, "SELECT 1 /* ; */", true},
        {Kind::SQLite, "SELECT \"update\" FROM t", true},
        {Kind::SQLite, "", false},
        {Kind::SQLite, " -- nothing\n", false},
        {Kind::SQLite, "SELECT 1; SELECT 2", false},
        {Kind::SQLite, "SELECT 1;;", false},
        {Kind::SQLite, "PRAGMA table_info(t)", false},
        {Kind::SQLite, "ATTACH 'x.db' AS x", false},
        {Kind::SQLite, "VALUES (1)", false},
        {Kind::SQLite, "SELECT 'open", false},
        {Kind::SQLite, "SELECT 1 /* open", false},
        {Kind::SQLite, "SELECT 1 /* /* */ ; DELETE FROM t */", false},
        {Kind::SQLite, "select * from t for update", false},
        // Backslashes: only MySQL and PostgreSQL's E'' read them.
        {Kind::SQLite, "SELECT 'a\\'; DELETE FROM t", false},
        {Kind::PostgreSQL, "SELECT 'a\\'; DELETE FROM t", false},
        {Kind::PostgreSQL, "SELECT E'a\\'; x' AS y", true},
        {Kind::PostgreSQL, "SELECT $$;$$, $q$ ; DELETE $q$", true},
        {Kind::PostgreSQL, "SELECT $1; DELETE FROM t", false},
        {Kind::PostgreSQL, "SELECT 1 # 2; DELETE FROM t", false},
        {Kind::PostgreSQL, "SELECT `a;b`", false},
        {Kind::PostgreSQL, "SELECT * FROM t FETCH FIRST 3 ROWS ONLY", true},
        {Kind::MySQL, "SELECT 'a\\'; x' AS y", true},
        {Kind::MySQL, "SELECT 1 # ; DELETE\n", true},
        {Kind::MySQL, "SELECT 1--1; DELETE FROM t", false},
        {Kind::MySQL, "SELECT 1 -- ; DELETE FROM t", true},
        {Kind::MySQL, "SELECT 1 /*! ; DELETE FROM t */", false},
        {Kind::MySQL, "SELECT * FROM t INTO OUTFILE '/tmp/x'", false},
        {Kind::ODBC, "SELECT 'a\\'; DELETE FROM t", false},
    };
    for (const auto& c : cases) {
        QString statement, error;
        EXPECT_EQ(DatabaseSource::checkQuery(c.kind, QString::fromUtf8(c.sql), &statement, &error),
                  c.accepted)
            << c.sql << " → " << qPrintable(error);
        // The error has to be empty exactly when the query is accepted, so neither a silent
        // refusal nor a leftover message passes.
        EXPECT_EQ(error.isEmpty(), c.accepted) << c.sql;
    }
    QString statement;
    // The statement handed back is cut before the final `;`, without the space in front of it or
    // the comment behind. A caller who does not want the message may pass null for it.
    ASSERT_TRUE(DatabaseSource::checkQuery(Kind::SQLite, "SELECT 1 ;  -- end", &statement, nullptr));
    EXPECT_EQ(statement, "SELECT 1");
}

TEST(DatabaseAddress, KindsPartsAndPasswordsRefused) {
    QString error;
    // The space and the Chinese characters stand in the address as typed, without percent
    // encoding.
    auto s = DatabaseSource::fromAddress("sqlite:/srv/名单 2024.db?table=学生", &error);
    ASSERT_TRUE(s) << qPrintable(error);
    EXPECT_EQ(s->kind, Kind::SQLite);
    EXPECT_EQ(s->database, "/srv/名单 2024.db");
    EXPECT_EQ(s->table, "学生");

    s = DatabaseSource::fromAddress(
        "postgresql://教务@db.school:5433/students?query=SELECT a&b, '?=' FROM t", &error);
    ASSERT_TRUE(s) << qPrintable(error);
    EXPECT_EQ(s->kind, Kind::PostgreSQL);
    EXPECT_EQ(s->user, "教务");
    EXPECT_EQ(s->host, "db.school");
    EXPECT_EQ(s->port, 5433);
    EXPECT_EQ(s->database, "students");
    // The & and the ?= inside the SQL belong to the query and do not start another parameter.
    EXPECT_EQ(s->query, "SELECT a&b, '?=' FROM t");
    // An address written out and read again must give the same source and the same text; the print
    // history relies on that text to name the source.
    const auto again = DatabaseSource::fromAddress(s->address(), &error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->address(), s->address());
    EXPECT_EQ(again->host, s->host);

    // The slashes of a socket path are written as %2F, since a plain one would end the host and
    // begin the database name. With no port in the address, port is -1.
    s = DatabaseSource::fromAddress("mysql://hr@%2Frun%2Fmysqld%2Fmysqld.sock/hr?table=staff",
                                    &error);
    ASSERT_TRUE(s) << qPrintable(error);
    EXPECT_EQ(s->kind, Kind::MySQL);
    EXPECT_EQ(s->host, "/run/mysqld/mysqld.sock");
    EXPECT_EQ(s->port, -1);

    // Before the @ stands the user, after it the data source name, which is kept in `database`.
    s = DatabaseSource::fromAddress("odbc:office@名册?table=people", &error);
    ASSERT_TRUE(s) << qPrintable(error);
    EXPECT_EQ(s->kind, Kind::ODBC);
    EXPECT_EQ(s->database, "名册");
    EXPECT_EQ(s->user, "office");

    // In order: a password in the address, in both forms; neither table nor query; both at once;
    // an unknown parameter; a port above 65535; an unknown scheme.
    for (const char* bad : {"postgresql://u:secret@h/db?table=t", "odbc:u:pw@dsn?table=t",
                            "sqlite:/x.db", "sqlite:/x.db?table=a&query=SELECT 1",
                            "sqlite:/x.db?sheet=a", "mysql://h:99999/db?table=t",
                            "ftp://h/db?table=t"})
        EXPECT_FALSE(DatabaseSource::fromAddress(bad, &error)) << bad;
    EXPECT_FALSE(DatabaseSource::looksLikeAddress("/home/a/名单.csv"));
    // The scheme is recognised whatever its case, while a plain file path must not be taken for an
    // address.
    EXPECT_TRUE(DatabaseSource::looksLikeAddress("PostgreSQL://h/db?table=t"));
}

} // namespace
