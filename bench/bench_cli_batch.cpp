// The command line as a user runs it: `printdesk print ID --pdf OUT --data rows.csv`, one process
// a run, timed from its start to its exit, on a template database in a fresh program home.
// The template: 238 x 170 mm, six fields merged from the CSV (one turned a quarter, two in a
// Latin face holding Chinese too) and a 900 x 900 JPEG photo of about 210 KB.
//   bench_cli_batch               10,000 rows three times (pages/s), then 100,000 rows (memory)
//   bench_cli_batch ROWS [RUNS]   one size
// Each size ends with a run that reads the whole CSV and prints its first page only.
//   bench_cli_batch bytes         PDF bytes: one page with a 175 KB photo, one with a 200 KB
//                                 photo and texts in seven faces (with where the bytes go), and
//                                 a badge batch of 400 rows with 400 distinct 200 KB photos
// Side by side, alternated in one run, each printing its ratio (the median of the rounds):
//   bench_cli_batch peer [ROWS [ROUNDS]]  the page above at 10,000 rows against a bare Qt loop
//                                 drawing the same page into a QPdfWriter in this process
//   bench_cli_batch badges [ROUNDS]  400 badges, each with its own 2000 x 1500 camera JPEG of
//                                 about 200 KB, against 400 badges sharing one such photo
//   bench_cli_batch qr [ROWS [ROUNDS]]  10,000 rows with a QR code linked to a column and a
//                                 running number, against the plain page
//   bench_cli_batch startup [ROUNDS]  --help's peak RSS, and a one-page print's time and peak
//                                 RSS: what the libraries loaded at start cost
// PRINTDESK_EXES=A:B runs these with each program in turn (a base build against this one).
// PRINTDESK_EXE names another build's program; PRINTDESK_BENCH_HOME=DIR keeps the home, the CSV
// and the PDF there (for perf or callgrind on the same command).
#include "store/CodeTables.h"
#include "store/TemplateStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QtConcurrent/QtConcurrentMap>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#define POINTERHOLDER_TRANSITION 4 // qpdf 11: std::shared_ptr throughout, no transition warning
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdio>
#include <fcntl.h>
#include <span>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

QString program() {
    const QString other = qEnvironmentVariable("PRINTDESK_EXE");
    return other.isEmpty() ? QStringLiteral(PRINTDESK_EXE) : other;
}

// The programs the side-by-side runs take in turn.
QStringList programs() {
    const QStringList listed =
        qEnvironmentVariable("PRINTDESK_EXES").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return listed.isEmpty() ? QStringList{program()} : listed;
}

struct Run {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0; // user + system: steadier than the wall clock on a shared machine
    double peakMb = 0;     // the process's own peak resident memory
};

// Starts the program and waits for it; rusage gives the child's own peak RSS.
Run spawnAndWait(char* const* argv) {
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return {};
    Run run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMb = usage.ru_maxrss / 1024.0;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
    return run;
}

bool writeAll(int fd, const void* data, size_t n) {
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::write(fd, static_cast<const char*>(data) + done, n - done);
        if (w <= 0)
            return false;
        done += size_t(w);
    }
    return true;
}

bool readAll(int fd, void* data, size_t n) {
    for (size_t done = 0; done < n;) {
        const ssize_t r = ::read(fd, static_cast<char*>(data) + done, n - done);
        if (r <= 0)
            return false;
        done += size_t(r);
    }
    return true;
}

// A spawned program's peak RSS starts from the peak of the process that spawns it: started by
// the bench, a program would count the bench's own photos and images as its memory. They are
// started by a small process forked before the bench grows, which takes argument lists in and
// gives runs back.
struct Spawner {
    int requests = -1;
    int runs = -1;
};

Spawner& spawner() {
    static Spawner s;
    return s;
}

[[noreturn]] void serveSpawns(int requests, int runs) {
    for (;;) {
        quint32 count = 0;
        if (!readAll(requests, &count, sizeof count))
            _exit(0);
        std::vector<std::string> strings(count);
        for (std::string& s : strings) {
            quint32 n = 0;
            if (!readAll(requests, &n, sizeof n))
                _exit(0);
            s.resize(n);
            if (n && !readAll(requests, s.data(), n))
                _exit(0);
        }
        std::vector<char*> argv;
        for (std::string& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        const Run run = spawnAndWait(argv.data());
        if (!writeAll(runs, &run, sizeof run))
            _exit(0);
    }
}

void startSpawner() {
    int down[2], up[2];
    if (pipe2(down, O_CLOEXEC) != 0)
        return;
    if (pipe2(up, O_CLOEXEC) != 0) {
        close(down[0]), close(down[1]);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(down[1]), close(up[0]);
        serveSpawns(down[0], up[1]);
    }
    close(down[0]), close(up[1]);
    if (pid < 0) {
        close(down[1]), close(up[0]);
        return;
    }
    spawner() = {down[1], up[0]};
}

Run runProgram(const QStringList& args, const QString& exe = program()) {
    QList<QByteArray> storage{QFile::encodeName(exe)};
    for (const QString& a : args)
        storage << a.toUtf8();
    const Spawner& s = spawner();
    if (s.requests < 0) {
        std::vector<char*> argv;
        for (QByteArray& a : storage)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        return spawnAndWait(argv.data());
    }
    const quint32 count = quint32(storage.size());
    bool sent = writeAll(s.requests, &count, sizeof count);
    for (const QByteArray& a : storage) {
        const quint32 n = quint32(a.size());
        sent = sent && writeAll(s.requests, &n, sizeof n) && writeAll(s.requests, a.data(), n);
    }
    Run run;
    return sent && readAll(s.runs, &run, sizeof run) ? run : Run{};
}

// A camera-like photo: colour fields, a face-coloured oval and grain; never pure white, so
// no part of it turns transparent. `grain` sets the JPEG's size.
QByteArray photoJpeg(int side, int grain, quint32 seed, int quality) {
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    const double cx = side * (0.4 + 0.2 * random.generateDouble()), cy = side * 0.45;
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int g = int(random.bounded(2 * grain + 1)) - grain;
            const bool face = std::pow((x - cx) / (side * 0.22), 2) +
                                  std::pow((y - cy) / (side * 0.3), 2) <
                              1;
            const int r = face ? 225 : 60 + 120 * x / side;
            const int gr = face ? 185 : 90 + 100 * y / side;
            const int b = face ? 150 : 170 - 60 * (x + y) / (2 * side);
            const auto c = [&](int v) { return std::clamp(v + g, 0, 250); };
            line[x] = qRgb(c(r), c(gr), c(b));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

// The grain that brings a 900 x 900 photo nearest `bytes`.
int grainFor(qint64 bytes, quint32 seed) {
    int lo = 0, hi = 80, best = 0;
    qint64 bestOff = -1;
    while (lo <= hi) {
        const int grain = (lo + hi) / 2;
        const qint64 size = photoJpeg(900, grain, seed, 85).size();
        if (bestOff < 0 || std::abs(size - bytes) < bestOff)
            best = grain, bestOff = std::abs(size - bytes);
        if (size < bytes)
            lo = grain + 1;
        else
            hi = grain - 1;
    }
    return best;
}

struct Field {
    const char* name;
    const char* font;
    double size, left, top, angle;
};

// Column headings equal the items' names, so the fields link by name.
const Field kFields[] = {
    {"姓名", "宋体", 28, 180, 210, 0},
    {"内容", "宋体", 16, 110, 300, 0},
    {"课程", "黑体", 14, 110, 360, 0},
    {"日期", "宋体", 14, 560, 520, 0},
    {"编号", "DejaVu Serif", 10.5, 110, 560, 0},
    {"英文名", "DejaVu Sans", 9, 860, 590, 90},
};

// The same fields in seven distinct faces, the four Chinese styles and three Latin faces; the
// seventh links to no column and prints its own words.
const Field kSevenFaces[] = {
    {"姓名", "楷体", 28, 180, 210, 0},
    {"内容", "宋体", 16, 110, 300, 0},
    {"课程", "黑体", 14, 110, 360, 0},
    {"日期", "仿宋", 14, 560, 520, 0},
    {"编号", "DejaVu Serif", 10.5, 110, 560, 0},
    {"英文名", "DejaVu Sans", 9, 860, 590, 90},
    {"Form C-7", "DejaVu Sans Mono", 8, 110, 600, 0},
};

QString fieldValue(int field, int row) {
    static const QStringList surnames = QString::fromUtf8("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗")
                                            .split(QString(), Qt::SkipEmptyParts);
    static const QStringList given = QString::fromUtf8("小明建国秀英志强丽娟海燕文华宇轩子涵思远雨桐")
                                         .split(QString(), Qt::SkipEmptyParts);
    static const QString months = QString::fromUtf8("一二三四五六七八九十");
    const QString name = surnames[row % surnames.size()] + given[(row / 3) % given.size()] +
                         given[(row / 7 + 5) % given.size()];
    switch (field) {
    case 0:
        return name;
    case 1:
        return QString::fromUtf8("在二〇二四年度职业技能培训中成绩优异，经考核合格，特发此证书");
    case 2:
        return QString::fromUtf8("第%1期 计算机应用能力").arg(row % 40 + 1);
    case 3:
        return QString::fromUtf8("二〇二四年%1月%2日").arg(months[row % 10]).arg(row % 28 + 1);
    case 4:
        return QString::fromUtf8("证书编号：NO.2024%1").arg(row, 6, 10, QChar('0'));
    default:
        return QString::fromUtf8("SN %1 %2").arg(row * 7919 % 1000003).arg(name);
    }
}

class Home {
public:
    Home() {
        const QString kept = qEnvironmentVariable("PRINTDESK_BENCH_HOME");
        m_path = kept.isEmpty() ? m_temp.path() : kept;
        QDir(m_path).mkpath("data");
        QDir(m_path).mkpath("ini");
    }
    QString path() const { return m_path; }
    QString file(const QString& name) const { return m_path + QLatin1Char('/') + name; }
    QString db() const { return file("data/mb.db"); }

    // The template, with the photo stored in the database as a picture item's content;
    // `oneFace` sets every field in 宋体.
    bool makeTemplate(const QByteArray& photo, bool oneFace = false,
                      std::span<const Field> fields = kFields) {
        QFile::remove(db());
        TemplateStore store;
        if (!TemplateStore::createEmpty(db()) || !store.open(db()))
            return false;
        TemplateRow t;
        t.id = "MB001";
        t.name = QString::fromUtf8("培训证书");
        t.width = 238;
        t.height = 170;
        t.orientation = QString::fromUtf8("横向");
        bool ok = store.insertTemplate(t);
        int n = 0;
        for (const Field& f : fields) {
            TextItemRow row;
            row.templateId = "MB001";
            row.id = QString("MB001WB%1").arg(++n, 3, 10, QChar('0'));
            row.name = QString::fromUtf8(f.name);
            row.content = row.name;
            row.font = QString::fromUtf8(oneFace ? "宋体" : f.font);
            row.size = f.size;
            row.left = f.left;
            row.top = f.top;
            row.angle = f.angle;
            ok = ok && store.insertTextItem(row);
        }
        PictureItemRow picture;
        picture.templateId = "MB001";
        picture.id = "MB001TP001";
        picture.name = QString::fromUtf8("照片");
        picture.content = photo;
        picture.width = 150;
        picture.height = 150;
        picture.left = 640;
        picture.top = 150;
        return ok && store.insertPictureItem(picture);
    }

    // Adds to the template a QR code named 验证网址, which links to that column, and a text
    // holding a running number.
    bool addCodeAndCounter() {
        TemplateStore store;
        if (!store.open(db()))
            return false;
        CodeItemRow qr;
        qr.templateId = "MB001";
        qr.id = "MB001TM001";
        qr.name = QString::fromUtf8("验证网址");
        qr.content = qr.name;
        qr.left = 760;
        qr.top = 380;
        qr.width = qr.height = 120;
        TextItemRow number;
        number.templateId = "MB001";
        number.id = "MB001WB007";
        number.name = QString::fromUtf8("流水号");
        number.content = number.name;
        number.font = QString::fromUtf8("黑体");
        number.size = 10.5;
        number.left = 110;
        number.top = 600;
        QString error;
        return store.insertCodeItem(qr) && store.insertTextItem(number) &&
               code_tables::writeCounter(store.database(), number.id,
                                         CounterRow{number.id, "NO.2025-", 1, 1, 5, ""}, &error);
    }

    // `rows` data rows; a 照片 column names a photo file when `photos` are given; with `urls`,
    // a 验证网址 column holds a web address for a QR code.
    bool writeCsv(const QString& path, int rows, const QStringList& photos = {},
                  bool urls = false) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QByteArray head;
        for (const Field& field : kFields)
            head += QByteArray(field.name) + ',';
        head += !photos.isEmpty() ? "照片\n" : urls ? "验证网址\n" : "备注\n";
        f.write(head);
        for (int r = 0; r < rows; ++r) {
            QString line;
            for (int i = 0; i < 6; ++i)
                line += fieldValue(i, r) + QLatin1Char(',');
            if (!photos.isEmpty())
                line += photos[r % photos.size()];
            else if (urls)
                line += QStringLiteral("https://verify.example.cn/c/2024%1").arg(r, 6, 10, QChar('0'));
            f.write(line.toUtf8() + '\n');
        }
        return f.error() == QFile::NoError;
    }

private:
    QTemporaryDir m_temp;
    QString m_path;
};

Run printCsv(const Home& home, const QString& csv, const QString& pdf,
             const QStringList& extra = {}, const QString& exe = program()) {
    return runProgram(QStringList{"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data",
                                  csv} +
                          extra,
                      exe);
}

int speed(const QList<int>& sizes, int runs) {
    Home home;
    const QByteArray photo = photoJpeg(900, grainFor(210'000, 1), 1, 85);
    if (!home.makeTemplate(photo)) {
        std::fprintf(stderr, "cannot make the template database\n");
        return 1;
    }
    std::printf("program %s\nphoto 900 x 900, %.0f KB\n", qPrintable(program()),
                photo.size() / 1024.0);
    for (int rows : sizes) {
        const QString csv = home.file(QString("rows-%1.csv").arg(rows));
        if (!home.writeCsv(csv, rows))
            return 1;
        QList<double> rates;
        for (int i = 0; i < runs; ++i) {
            const QString pdf = home.file("batch.pdf");
            const Run run = printCsv(home, csv, pdf);
            if (!run.ok) {
                std::fprintf(stderr, "printdesk failed at %d rows\n", rows);
                return 1;
            }
            const qint64 bytes = QFileInfo(pdf).size();
            rates << rows / run.seconds;
            std::printf("rows %d: %.2f s from start to exit (cpu %.2f s), %.0f pages/s, peak RSS "
                        "%.1f MB, file %.1f MB (%.0f bytes/page)\n",
                        rows, run.seconds, run.cpuSeconds, rows / run.seconds, run.peakMb,
                        bytes / 1e6, double(bytes) / rows);
        }
        if (runs > 1) {
            std::sort(rates.begin(), rates.end());
            std::printf("rows %d: median %.0f pages/s, best %.0f pages/s\n", rows,
                        rates[rates.size() / 2], rates.last());
        }
        // The whole file read, one page printed: what reading the data costs on its own.
        const Run first = printCsv(home, csv, home.file("first.pdf"), {"--to", "1"});
        if (!first.ok) {
            std::fprintf(stderr, "printdesk failed printing the first of %d rows\n", rows);
            return 1;
        }
        std::printf("rows %d, the first page only: %.2f s, peak RSS %.1f MB\n", rows,
                    first.seconds, first.peakMb);
    }
    return 0;
}

// The fonts embedded in a PDF, as pdffonts lists them (its objects may sit in compressed
// object streams, out of reach of a byte search); -1 without pdffonts.
int embeddedFonts(const QString& pdf) {
    QProcess p;
    p.start("pdffonts", {pdf});
    if (!p.waitForFinished() || p.exitCode() != 0)
        return -1;
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    return int(std::count_if(lines.begin() + std::min<qsizetype>(2, lines.size()), lines.end(),
                             [](const QByteArray& l) { return !l.trimmed().isEmpty(); }));
}

// Where a PDF's bytes go: the streams' data as stored, by what each stream is, and the rest
// (the objects' own text, the object and xref streams, the file's frame). The /W arrays sit
// inside the objects: their text is counted before the object streams compress it.
struct Parts {
    qint64 file = 0, photo = 0, fonts = 0, toUnicode = 0, content = 0, cidSets = 0, others = 0;
    qint64 widthsText = 0;
    qint64 objects() const { return file - photo - fonts - toUnicode - content - cidSets - others; }
};

Parts partsOf(const QString& pdf) {
    Parts parts;
    parts.file = QFileInfo(pdf).size();
    QPDF doc;
    doc.setSuppressWarnings(true);
    try {
        doc.processFile(QFile::encodeName(pdf).constData());
        std::map<QPDFObjGen, qint64*> roles;
        const std::vector<QPDFObjectHandle> all = doc.getAllObjects();
        for (QPDFObjectHandle o : all) {
            QPDFObjectHandle dict = o.isStream() ? o.getDict() : o;
            if (!dict.isDictionary())
                continue;
            const auto role = [&](const char* key, qint64* part) {
                QPDFObjectHandle v = dict.getKey(key);
                for (QPDFObjectHandle item :
                     v.isArray() ? v.getArrayAsVector() : std::vector<QPDFObjectHandle>{v})
                    if (item.isIndirect())
                        roles[item.getObjGen()] = part;
            };
            role("/FontFile2", &parts.fonts);
            role("/FontFile3", &parts.fonts);
            role("/ToUnicode", &parts.toUnicode);
            role("/CIDSet", &parts.cidSets);
            if (dict.getKey("/Type").isNameAndEquals("/Page"))
                role("/Contents", &parts.content);
            if (dict.getKey("/W").isArray() && dict.getKey("/Subtype").isName() &&
                dict.getKey("/Subtype").getName().rfind("/CIDFontType", 0) == 0)
                parts.widthsText += qint64(dict.getKey("/W").unparse().size());
        }
        for (QPDFObjectHandle o : all) {
            if (!o.isStream())
                continue;
            QPDFObjectHandle dict = o.getDict();
            const qint64 length = qint64(o.getRawStreamData()->getSize());
            const auto role = roles.find(o.getObjGen());
            if (role != roles.end())
                *role->second += length;
            else if (dict.getKey("/Subtype").isNameAndEquals("/Image") &&
                     dict.getKey("/Filter").isNameAndEquals("/DCTDecode"))
                parts.photo += length;
            else if (!dict.getKey("/Type").isNameAndEquals("/ObjStm") &&
                     !dict.getKey("/Type").isNameAndEquals("/XRef"))
                parts.others += length;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(pdf), e.what());
    }
    return parts;
}

int bytes() {
    Home home;
    const QByteArray photo = photoJpeg(900, grainFor(175 * 1024, 2), 2, 85);
    const QByteArray largerPhoto = photoJpeg(900, grainFor(200 * 1024, 4), 4, 85);
    const struct {
        const char* what;
        const QByteArray& photo;
        bool oneFace;
        std::span<const Field> fields;
    } pages[] = {
        {"the benchmark's faces", photo, false, kFields},
        {"every field in 宋体", photo, true, kFields},
        {"seven faces", largerPhoto, false, kSevenFaces},
    };
    const QStringList exes = programs();
    for (int e = 0; e < exes.size(); ++e) {
        const QString& exe = exes[e];
        std::printf("program %s\n", qPrintable(exe));
        for (const auto& page : pages) {
            const QString csv = home.file("one.csv");
            // Each page and program its own file, for a look at them afterwards.
            const QString pdf = home.file(QString("one-%1-%2.pdf").arg(&page - pages).arg(e));
            if (!home.makeTemplate(page.photo, page.oneFace, page.fields) ||
                !home.writeCsv(csv, 1) || !printCsv(home, csv, pdf, {}, exe).ok)
                return 1;
            QFile f(pdf);
            const QByteArray written = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            const double kb = 1024.0;
            std::printf("one page, %s: photo %.1f KB, PDF %.1f KB (photo + %.1f KB), %d fonts, "
                        "the photo's bytes %s\n",
                        page.what, page.photo.size() / kb, written.size() / kb,
                        (written.size() - page.photo.size()) / kb, embeddedFonts(pdf),
                        written.contains(page.photo) ? "in it unchanged" : "not found");
            const Parts p = partsOf(pdf);
            std::printf("  where the bytes go: font programs %.1f KB, ToUnicode %.1f KB, content "
                        "%.1f KB, CIDSet %.2f KB, other streams %.1f KB, objects and xref %.1f KB "
                        "(of which /W arrays %.2f KB as text)\n",
                        p.fonts / kb, p.toUnicode / kb, p.content / kb, p.cidSets / kb,
                        p.others / kb, p.objects() / kb, p.widthsText / kb);
        }
    }
    {
        QDir(home.path()).mkpath("photos");
        QStringList photos;
        qint64 total = 0;
        const int grain = grainFor(200 * 1024, 3);
        for (int i = 0; i < 400; ++i) {
            const QString path = home.file(QString("photos/%1.jpg").arg(i, 3, 10, QChar('0')));
            const QByteArray jpeg = photoJpeg(900, grain, 1000 + i, 85);
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
                return 1;
            photos << path;
            total += jpeg.size();
        }
        const QString csv = home.file("badges.csv");
        const QString pdf = home.file("badges.pdf");
        if (!home.makeTemplate(QByteArray()) || !home.writeCsv(csv, 400, photos))
            return 1;
        for (const QString& exe : exes) {
            const Run run = printCsv(home, csv, pdf, {"--link", "MB001TP001=照片"}, exe);
            if (!run.ok)
                return 1;
            const qint64 size = QFileInfo(pdf).size();
            std::printf("program %s\nbadges: 400 rows, 400 distinct photos of %.1f MB in all, "
                        "PDF %.1f MB (%.0f KB a page), %.2f s, peak RSS %.1f MB\n",
                        qPrintable(exe), total / 1e6, size / 1e6, size / 400.0 / 1024.0,
                        run.seconds, run.peakMb);
        }
    }
    return 0;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// The faces the program draws 宋体 and 黑体 with.
QString bareFamily(const char* font) {
    const QString f = QString::fromUtf8(font);
    return f == QString::fromUtf8("宋体")   ? QStringLiteral("Noto Serif CJK SC")
           : f == QString::fromUtf8("黑体") ? QStringLiteral("Noto Sans CJK SC")
                                            : f;
}

// The floor: Qt alone drawing the same page, row after row, into a QPdfWriter, in canvas
// pixels (96 dpi), the photo decoded once. Seconds, or -1.
double bareLoop(const QString& pdf, int rows, const QByteArray& photoBytes) {
    QElapsedTimer timer;
    timer.start();
    const QImage photo = QImage::fromData(photoBytes, "JPG");
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QSizeF(238, 170), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(96);
    QPainter p(&writer);
    if (!p.isActive() || photo.isNull())
        return -1;
    QList<QFont> fonts;
    for (const Field& f : kFields) {
        QFont font(bareFamily(f.font));
        font.setPixelSize(qRound(f.size * 96 / 72));
        fonts << font;
    }
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < 6; ++i) {
            const Field& f = kFields[i];
            p.setFont(fonts[i]);
            const double ascent = QFontMetricsF(fonts[i]).ascent();
            p.save();
            p.translate(f.left, f.top);
            p.rotate(f.angle);
            p.drawText(QPointF(0, ascent), fieldValue(i, r));
            p.restore();
        }
        p.drawImage(QRectF(640, 150, 150, 150), photo);
        if (r + 1 < rows)
            writer.newPage();
    }
    p.end();
    return timer.nsecsElapsed() / 1e9;
}

// The peer's page through the command line against the bare loop, alternated.
int peer(int rows, int rounds) {
    Home home;
    const QByteArray photo = photoJpeg(900, grainFor(210'000, 1), 1, 85);
    const QString csv = home.file("rows.csv");
    if (!home.makeTemplate(photo) || !home.writeCsv(csv, rows))
        return 1;
    const QStringList exes = programs();
    QList<QList<double>> cli(exes.size());
    QList<double> bare;
    for (int round = 0; round < rounds; ++round) {
        for (int e = 0; e < exes.size(); ++e) {
            const Run run = printCsv(home, csv, home.file("batch.pdf"), {}, exes[e]);
            if (!run.ok)
                return std::fprintf(stderr, "%s failed\n", qPrintable(exes[e])), 1;
            cli[e] << run.seconds;
            std::printf("round %d, %s: %.3f s (cpu %.2f s), peak RSS %.1f MB\n", round + 1,
                        qPrintable(exes[e]), run.seconds, run.cpuSeconds, run.peakMb);
            bare << bareLoop(home.file("bare.pdf"), rows, photo);
            if (bare.last() < 0)
                return 1;
            std::printf("round %d, bare Qt loop: %.3f s\n", round + 1, bare.last());
        }
    }
    for (int e = 0; e < exes.size(); ++e)
        std::printf("peer page, %d rows, %s: %.3f s, bare Qt loop %.3f s, ratio %.3f\n", rows,
                    qPrintable(exes[e]), median(cli[e]), median(bare),
                    median(cli[e]) / median(bare));
    return 0;
}

// A camera photo, width x height: smooth light, a face, fine grain; never pure white.
QByteArray cameraJpeg(int width, int height, int grain, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = seed * 2654435761u + 1;
    const double cx = width * (0.35 + 0.3 * ((seed * 37) % 100) / 100.0), cy = height * 0.45;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            const int g = grain ? int(state % (2 * grain + 1)) - grain : 0;
            const double dx = (x - cx) / (width * 0.18), dy = (y - cy) / (height * 0.3);
            const bool face = dx * dx + dy * dy < 1;
            const int r = face ? 225 : 60 + 120 * x / width;
            const int gr = face ? 185 : 90 + 100 * y / height;
            const int b = face ? 150 : 170 - 60 * (x + y) / (width + height);
            const auto c = [&](int v) { return std::clamp(v + g, 0, 250); };
            line[x] = qRgb(c(r), c(gr), c(b));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes;
}

// 400 badges with 400 distinct photos against 400 sharing one, alternated.
int badges(int rounds) {
    Home home;
    QDir(home.path()).mkpath("photos");
    int lo = 0, hi = 40, grain = 0;
    while (lo <= hi) { // the grain that brings a photo nearest 200 KB
        const int mid = (lo + hi) / 2;
        if (cameraJpeg(2000, 1500, mid, 1).size() < 200 * 1024)
            grain = mid, lo = mid + 1;
        else
            hi = mid - 1;
    }
    QList<int> numbers;
    for (int i = 0; i < 400; ++i)
        numbers << i;
    const QList<QByteArray> jpegs = QtConcurrent::blockingMapped(
        numbers, [grain](int i) { return cameraJpeg(2000, 1500, grain, quint32(1000 + i)); });
    QStringList photos;
    qint64 total = 0;
    for (int i = 0; i < 400; ++i) {
        const QString path = home.file(QString("photos/%1.jpg").arg(i, 3, 10, QChar('0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(jpegs[i]) != jpegs[i].size())
            return 1;
        photos << path;
        total += jpegs[i].size();
    }
    const QString distinct = home.file("distinct.csv"), shared = home.file("shared.csv");
    if (!home.makeTemplate(QByteArray()) || !home.writeCsv(distinct, 400, photos) ||
        !home.writeCsv(shared, 400, {photos.first()}))
        return 1;
    std::printf("400 photos 2000 x 1500, %.0f KB each on average\n", total / 400.0 / 1024);
    const QStringList exes = programs();
    QList<QList<double>> apart(exes.size()), one(exes.size());
    const QStringList link{"--link", QString::fromUtf8("MB001TP001=照片")};
    for (int round = 0; round < rounds; ++round) {
        for (int e = 0; e < exes.size(); ++e) {
            const Run a = printCsv(home, distinct, home.file("distinct.pdf"), link, exes[e]);
            const Run b = printCsv(home, shared, home.file("shared.pdf"), link, exes[e]);
            if (!a.ok || !b.ok)
                return std::fprintf(stderr, "%s failed\n", qPrintable(exes[e])), 1;
            apart[e] << a.seconds;
            one[e] << b.seconds;
            std::printf("round %d, %s: distinct %.3f s (cpu %.2f s, %.1f MB), shared %.3f s "
                        "(cpu %.2f s)\n",
                        round + 1, qPrintable(exes[e]), a.seconds, a.cpuSeconds, a.peakMb,
                        b.seconds, b.cpuSeconds);
        }
    }
    for (int e = 0; e < exes.size(); ++e)
        std::printf("badges, %s: distinct photos %.3f s, one shared photo %.3f s, ratio %.2f\n",
                    qPrintable(exes[e]), median(apart[e]), median(one[e]),
                    median(apart[e]) / median(one[e]));
    return 0;
}

// The peer's page with a QR code and a running number against the plain page, alternated.
int qr(int rows, int rounds) {
    Home plainHome, codeHome;
    const QByteArray photo = photoJpeg(900, grainFor(210'000, 1), 1, 85);
    const QString plainCsv = plainHome.file("rows.csv"), codeCsv = codeHome.file("rows.csv");
    if (!plainHome.makeTemplate(photo) || !plainHome.writeCsv(plainCsv, rows, {}, true) ||
        !codeHome.makeTemplate(photo) || !codeHome.addCodeAndCounter() ||
        !codeHome.writeCsv(codeCsv, rows, {}, true))
        return 1;
    const QStringList exes = programs();
    QList<QList<double>> plain(exes.size()), coded(exes.size());
    QList<double> codedPeak;
    for (int round = 0; round < rounds; ++round) {
        for (int e = 0; e < exes.size(); ++e) {
            const Run a = printCsv(codeHome, codeCsv, codeHome.file("qr.pdf"), {}, exes[e]);
            const Run b = printCsv(plainHome, plainCsv, plainHome.file("plain.pdf"), {}, exes[e]);
            if (!a.ok || !b.ok)
                return std::fprintf(stderr, "%s failed\n", qPrintable(exes[e])), 1;
            coded[e] << a.seconds;
            plain[e] << b.seconds;
            std::printf("round %d, %s: QR %.3f s (cpu %.2f s, peak RSS %.1f MB, %.0f bytes/page), "
                        "plain %.3f s (cpu %.2f s)\n",
                        round + 1, qPrintable(exes[e]), a.seconds, a.cpuSeconds, a.peakMb,
                        double(QFileInfo(codeHome.file("qr.pdf")).size()) / rows, b.seconds,
                        b.cpuSeconds);
        }
    }
    for (int e = 0; e < exes.size(); ++e)
        std::printf("QR, %d rows, %s: QR and running number %.3f s, plain %.3f s, ratio %.2f\n",
                    rows, qPrintable(exes[e]), median(coded[e]), median(plain[e]),
                    median(coded[e]) / median(plain[e]));
    return 0;
}

} // namespace

// What a start costs, each program in turn: --help and a one-page print of the peer page. The
// shared libraries a program loads at start show in both; the medians of the rounds.
int startup(int rounds) {
    Home home;
    const QByteArray photo = photoJpeg(900, grainFor(210'000, 1), 1, 85);
    const QString csv = home.file("one.csv");
    if (!home.makeTemplate(photo) || !home.writeCsv(csv, 1))
        return 1;
    const QStringList exes = programs();
    QList<QList<double>> helpRss(exes.size()), pageSeconds(exes.size()), pageRss(exes.size());
    for (int round = 0; round < rounds; ++round) {
        for (int e = 0; e < exes.size(); ++e) {
            const Run help = runProgram({"--help"}, exes[e]);
            const Run page = printCsv(home, csv, home.file("one.pdf"), {}, exes[e]);
            if (!help.ok || !page.ok)
                return std::fprintf(stderr, "%s failed\n", qPrintable(exes[e])), 1;
            helpRss[e] << help.peakMb;
            pageSeconds[e] << page.seconds;
            pageRss[e] << page.peakMb;
            std::printf("round %d, %s: --help peak RSS %.1f MB; one page %.3f s (cpu %.2f s), "
                        "peak RSS %.1f MB\n",
                        round + 1, qPrintable(exes[e]), help.peakMb, page.seconds,
                        page.cpuSeconds, page.peakMb);
        }
    }
    for (int e = 0; e < exes.size(); ++e)
        std::printf("startup, %s: --help peak RSS %.1f MB, one page %.3f s, peak RSS %.1f MB\n",
                    qPrintable(exes[e]), median(helpRss[e]), median(pageSeconds[e]),
                    median(pageRss[e]));
    return 0;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    startSpawner(); // before the bench holds anything
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QLatin1String("bytes"))
        return bytes();
    const auto number = [&](int at, int fallback) {
        return args.size() > at ? std::max(1, args[at].toInt()) : fallback;
    };
    if (args.size() > 1 && args[1] == QLatin1String("peer"))
        return peer(number(2, 10000), number(3, 3));
    if (args.size() > 1 && args[1] == QLatin1String("badges"))
        return badges(number(2, 3));
    if (args.size() > 1 && args[1] == QLatin1String("qr"))
        return qr(number(2, 10000), number(3, 3));
    if (args.size() > 1 && args[1] == QLatin1String("startup"))
        return startup(number(2, 10));
    if (args.size() > 1) {
        const int rows = args[1].toInt();
        const int runs = args.size() > 2 ? args[2].toInt() : 1;
        if (rows <= 0 || runs <= 0) {
            std::fprintf(stderr, "usage: bench_cli_batch [ROWS [RUNS] | bytes | peer | badges | qr | startup]\n");
            return 2;
        }
        return speed({rows}, runs);
    }
    return speed({10000}, 3) || speed({100000}, 1);
}
