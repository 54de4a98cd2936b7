// Data rows from a database beside the same rows from a CSV: 100,000 rows of six columns
// (names, a date, a score, a number, a class, a note with NULLs).
//   bench_database_source          reading alone (rows/s, peak RSS, each in its own process),
//                                  then `printdesk print --pdf` of every row (pages/s, its peak RSS)
//   bench_database_source ROWS     another row count
// PRINTDESK_BENCH_PG=postgresql://USER@HOST:PORT/DB?table=bench_people adds a PostgreSQL
// server, PRINTDESK_BENCH_MYSQL=mysql://USER@%2Fpath%2Fto.sock/DB?table=bench_people a
// MariaDB or MySQL one: the table is made there (PRINTDESK_DB_PASSWORD gives the password).
// "peak RSS" is the reading process's high-water mark; "above start" leaves out what the
// process held before it read (Qt, the libraries); "text" is the data table's own cells.
#include "PeakRss.h"
#include "data/DatabaseSource.h"
#include "data/SpreadsheetReader.h"
#include "store/TemplateStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>
#include <tuple>

namespace {

// The order is shared by hand: rowOf() returns its cells in it, and fillTable() spells out the
// same names and inserts by position, so a column added or moved here must change there too.
const char* const kColumns[] = {"姓名", "生日", "分数", "编号", "班级", "备注"};

// Each cell follows from i alone, so the CSV and every database table hold identical rows. For i =
// 5 the row is 杨明小, 2005-06-06, 0.5, NO.2024000005, 6班 and a null note.
QStringList rowOf(int i) {
    // Splitting on an empty separator yields the single characters with an empty string at either
    // end; SkipEmptyParts drops those, so index 0 is the first character.
    static const QStringList surnames =
        QString::fromUtf8("王李张刘陈杨黄赵吴周").split(QString(), Qt::SkipEmptyParts);
    static const QStringList given =
        QString::fromUtf8("小明建国秀英志强丽娟海燕").split(QString(), Qt::SkipEmptyParts);
    // Days stay within 1 to 28, so the date exists in every month, and scores run from 0 to 99.9,
    // which fits NUMERIC(6,2). Every fifth note is a null string: an empty last field in the CSV,
    // NULL in a table.
    return {surnames[i % 10] + given[(i / 3) % 10] + given[(i / 7) % 10],
            QStringLiteral("20%1-%2-%3")
                .arg(i % 20, 2, 10, QChar('0'))
                .arg(i % 12 + 1, 2, 10, QChar('0'))
                .arg(i % 28 + 1, 2, 10, QChar('0')),
            QString::number((i % 1000) / 10.0, 'f', QLocale::FloatingPointShortest),
            QStringLiteral("NO.2024%1").arg(i, 6, 10, QChar('0')),
            QStringLiteral("%1班").arg(i % 40 + 1),
            i % 5 ? QStringLiteral("备注%1").arg(i) : QString()};
}

bool writeCsv(const QString& path, int rows) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QStringList head;
    for (const char* c : kColumns)
        head << QString::fromUtf8(c);
    // Cells are joined without quoting, which holds only while no heading or value contains a
    // comma, a quote or a line break.
    f.write(head.join(u',').toUtf8() + '\n');
    for (int i = 0; i < rows; ++i)
        f.write(rowOf(i).join(u',').toUtf8() + '\n');
    return true;
}

// The same rows as a table, with the types a student system would give them.
bool fillTable(QSqlDatabase& db, const QString& table, int rows) {
    QSqlQuery q(db);
    // A server keeps its table between runs, so the old one goes first and the row count always
    // matches this run.
    q.exec("DROP TABLE IF EXISTS " + table);
    QString create = QStringLiteral("CREATE TABLE %1 (\"姓名\" VARCHAR(40), \"生日\" DATE, "
                                    "\"分数\" NUMERIC(6,2), \"编号\" VARCHAR(20), "
                                    "\"班级\" VARCHAR(20), \"备注\" VARCHAR(40))")
                         .arg(table);
    // MySQL by default reads double quotes as string delimiters, so its column names need
    // backticks.
    if (db.driverName() == u"QMYSQL")
        create.replace(u'"', u'`');
    // One transaction spans all the inserts; otherwise each row would be committed by itself,
    // which is far slower.
    if (!q.exec(create) || !db.transaction())
        return false;
    q.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?)").arg(table));
    for (int i = 0; i < rows; ++i) {
        const QStringList r = rowOf(i);
        // An invalid QVariant is bound as NULL. Only the note column gets this; the other values
        // go in as text, and the database converts them to DATE and NUMERIC.
        for (int c = 0; c < 6; ++c)
            q.bindValue(c, c == 5 && r[c].isEmpty() ? QVariant() : QVariant(r[c]));
        // The error belongs to q, which is gone once this returns, so it is printed here. Leaving
        // early skips the commit.
        if (!q.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

bool makeTemplate(const QString& dbPath) {
    TemplateStore store;
    if (!TemplateStore::createEmpty(dbPath) || !store.open(dbPath))
        return false;
    TemplateRow t;
    t.id = "MB001";
    t.name = QString::fromUtf8("名单证书");
    t.width = 238;
    t.height = 170;
    t.orientation = QString::fromUtf8("横向");
    // From here on ok only turns from true to false: after one failed insert the && skips the
    // remaining ones.
    bool ok = store.insertTemplate(t);
    int n = 0;
    for (const char* c : kColumns) {
        TextItemRow row;
        row.templateId = "MB001";
        // ++n has to come before the top offset below uses n: the first item is MB001WB001 at 130,
        // the sixth MB001WB006 at 480.
        row.id = QString("MB001WB%1").arg(++n, 3, 10, QChar('0'));
        row.name = row.content = QString::fromUtf8(c);
        row.font = QString::fromUtf8("宋体");
        row.size = 14;
        row.left = 100;
        row.top = 60 + 70 * n;
        ok = ok && store.insertTextItem(row);
    }
    return ok;
}

// One read, in this process: rows/s and the peak RSS it reached.
int readOnce(const QString& data) {
    QElapsedTimer timer;
    timer.start();
    QString error;
    std::optional<DataTable> table;
    // Taken before the source is opened, so that "above start" covers connecting as well as
    // reading.
    const long startKb = currentRssKb();
    if (DatabaseSource::looksLikeAddress(data)) {
        const auto source = DatabaseSource::fromAddress(data, &error);
        // A refused address leaves table unset, so it ends in the same error exit as a failed
        // read.
        if (source)
            table = source->read(qEnvironmentVariable("PRINTDESK_DB_PASSWORD"), &error);
    } else {
        table = SpreadsheetReader::readTable(data, {}, 1, &error);
    }
    if (!table) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The time includes opening the file or connecting to the server, not just fetching rows.
    const double s = timer.nsecsElapsed() / 1e9;
    std::printf("%.0f rows/s (%.2f s), peak RSS %.1f MB (%.1f above start), text %.1f MB\n",
                table->rows.size() / s, s, peakRssKb() / 1024.0, (peakRssKb() - startKb) / 1024.0,
                table->rows.textSize() * 2 / 1e6);
    return 0;
}

// Runs PROGRAM ARGS… and prints the peak RSS it reached: this process has no other child.
int peakOfChild(const QString& program, const QStringList& args) {
    QProcess p;
    // The program's notes on every row would drown the figures.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    // Nothing is printed on failure; the exit code alone tells runChild() that there is no figure.
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return 1;
    // RUSAGE_CHILDREN counts only children that have ended and been waited for, and ru_maxrss is
    // the largest among them. So this must follow waitForFinished(), and each measured program
    // needs a fresh process around it.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%.1f\n", usage.ru_maxrss / 1024.0);
    return 0;
}

// Makes `address`'s table on its server with the rows; false with the reason.
bool fillServer(const QString& address, const QString& driver, int rows, QString* error) {
    const auto source = DatabaseSource::fromAddress(address, error);
    if (!source)
        return false;
    bool filled = false;
    {
        // The inner block destroys db before removeDatabase() below; removing a connection that is
        // still referenced makes Qt warn and breaks its queries.
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, "fillserver");
        // The MySQL driver takes a socket path as a connect option. For PostgreSQL a host starting
        // with a slash can stay the host name, since libpq reads it as a socket directory.
        const bool socket = driver == u"QMYSQL" && source->host.startsWith(u'/');
        if (socket)
            db.setConnectOptions("UNIX_SOCKET=" + source->host);
        else
            db.setHostName(source->host);
        // Without a port in the address the driver's default applies.
        if (source->port > 0)
            db.setPort(source->port);
        db.setDatabaseName(source->database);
        db.setUserName(source->user);
        db.setPassword(qEnvironmentVariable("PRINTDESK_DB_PASSWORD"));
        filled = db.open() && fillTable(db, source->table, rows);
        if (!filled)
            *error = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase("fillserver");
    return filled;
}

// Returns the child's trimmed standard output, or nothing if it could not start or exited with an
// error. seconds is set either way and covers the whole life of the process, start-up included.
std::optional<QString> runChild(const QString& program, const QStringList& args,
                                double* seconds) {
    QProcess p;
    // The child's error messages go straight to the terminal, so they don't mix with the captured
    // result.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    // -1 lifts the default limit of 30 seconds, which a large row count could exceed.
    const bool ok = p.waitForFinished(-1) && p.exitCode() == 0;
    *seconds = timer.nsecsElapsed() / 1e9;
    if (!ok)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// The executable plays three parts. Started normally it builds the sources and then calls itself:
// "read" measures one read, "peak-of" wraps one print run. Peak memory never falls within a
// process, so sharing one would let an earlier source hide a later one's figure.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "read")
        return readOnce(args[2]);
    if (args.size() > 2 && args[1] == "peak-of")
        return peakOfChild(args[2], args.mid(3));
    // toInt() gives 0 for text that is not a number, so a mistyped count ends at the usage
    // message.
    const int rows = args.size() > 1 ? args[1].toInt() : 100000;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: bench_database_source [ROWS]\n");
        return 2;
    }
    // Holds the CSV, the SQLite file, the template store and the PDF, and deletes them when main
    // returns.
    QTemporaryDir dir;
    const QString csv = dir.filePath("rows.csv"), sqlite = dir.filePath("rows.sqlite");
    QList<std::pair<QString, QString>> sources = {{"CSV", csv},
                                                  {"SQLite", "sqlite:" + sqlite + "?table=people"}};
    bool ok = writeCsv(csv, rows);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(sqlite);
        ok = ok && db.open() && fillTable(db, "people", rows);
        db.close();
    }
    QSqlDatabase::removeDatabase("fill");
    // The servers are optional: an unset variable skips one silently and a failed fill leaves it
    // out with the reason, without touching ok.
    for (const auto& [name, variable, driver] :
         {std::tuple{"PostgreSQL", "PRINTDESK_BENCH_PG", "QPSQL"},
          std::tuple{"MariaDB", "PRINTDESK_BENCH_MYSQL", "QMYSQL"}}) {
        const QString address = qEnvironmentVariable(variable);
        if (address.isEmpty())
            continue;
        QString error;
        if (fillServer(address, driver, rows, &error))
            sources << std::make_pair(QString::fromUtf8(name), address);
        else
            std::printf("%s left out: %s\n", name, qPrintable(error));
    }
    // The store sits under data/ because the print runs below get this directory as --home.
    if (!ok || !QDir().mkpath(dir.filePath("data")) || !makeTemplate(dir.filePath("data/mb.db"))) {
        std::fprintf(stderr, "cannot set up the bench\n");
        return 1;
    }
    std::printf("%d rows, six columns\n", rows);
    for (const auto& [name, data] : sources) {
        double s = 0;
        // The child prints its own rate, so process start-up stays out of the read figures; s is
        // not used here.
        const auto line = runChild(app.applicationFilePath(), {"read", data}, &s);
        std::printf("read   %-10s %s\n", qPrintable(name),
                    line ? qPrintable(*line) : "failed");
    }
    for (const auto& [name, data] : sources) {
        double s = 0;
        // Two processes deep: this program as "peak-of", which in turn runs the print program and
        // hands back its peak as a bare number.
        const auto peak = runChild(app.applicationFilePath(),
                                   {"peak-of", PRINTDESK_EXE, "--home", dir.path(), "print",
                                    "MB001", "--pdf", dir.filePath("out.pdf"), "--data", data},
                                   &s);
        // Each row is one page, so 100,000 rows in 50 s give 2000 pages/s, with program start and
        // data reading counted in.
        if (!peak)
            std::printf("print  %-10s failed\n", qPrintable(name));
        else
            std::printf("print  %-10s %.0f pages/s (%.1f s, whole run), peak RSS %s MB\n",
                        qPrintable(name), rows / s, s, qPrintable(*peak));
    }
    return 0;
}
