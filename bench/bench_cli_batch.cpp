// The command line as a user runs it: `printdesk print ID --pdf OUT --data rows.csv`, one process
// a run, timed from its start to its exit, on a template database in a fresh program home.
// The template: 238 x 170 mm, six fields merged from the CSV (one turned a quarter, two in a
// Latin face holding Chinese too) and a 900 x 900 JPEG photo of about 210 KB.
//   bench_cli_batch               10,000 rows three times (pages/s), then 100,000 rows (memory)
//   bench_cli_batch ROWS [RUNS]   one size
// Each size ends with a run that reads the whole CSV and prints its first page only.
//   bench_cli_batch bytes         PDF bytes: one page with a 175 KB photo, and a badge batch of
//                                 400 rows with 400 distinct 200 KB photos
// PRINTDESK_EXE names another build's program; PRINTDESK_BENCH_HOME=DIR keeps the home, the CSV
// and the PDF there (for perf or callgrind on the same command).
#include "store/TemplateStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

QString program() {
    const QString other = qEnvironmentVariable("PRINTDESK_EXE");
    return other.isEmpty() ? QStringLiteral(PRINTDESK_EXE) : other;
}

struct Run {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0; // user + system: steadier than the wall clock on a shared machine
    double peakMb = 0;     // the process's own peak resident memory
};

// Starts the program and waits for it; rusage gives the child's own peak RSS.
Run runProgram(const QStringList& args) {
    QList<QByteArray> storage{QFile::encodeName(program())};
    for (const QString& a : args)
        storage << a.toUtf8();
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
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
    bool makeTemplate(const QByteArray& photo, bool oneFace = false) {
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
        for (const Field& f : kFields) {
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

    // `rows` data rows; a 照片 column names a photo file when `photos` are given.
    bool writeCsv(const QString& path, int rows, const QStringList& photos = {}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QByteArray head;
        for (const Field& field : kFields)
            head += QByteArray(field.name) + ',';
        head += photos.isEmpty() ? "备注\n" : "照片\n";
        f.write(head);
        for (int r = 0; r < rows; ++r) {
            QString line;
            for (int i = 0; i < 6; ++i)
                line += fieldValue(i, r) + QLatin1Char(',');
            line += photos.isEmpty() ? QString() : photos[r % photos.size()];
            f.write(line.toUtf8() + '\n');
        }
        return f.error() == QFile::NoError;
    }

private:
    QTemporaryDir m_temp;
    QString m_path;
};

Run printCsv(const Home& home, const QString& csv, const QString& pdf,
             const QStringList& extra = {}) {
    return runProgram(QStringList{"--home", home.path(), "print", "MB001", "--pdf", pdf, "--data",
                                  csv} +
                      extra);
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

int bytes() {
    Home home;
    std::printf("program %s\n", qPrintable(program()));
    const QByteArray photo = photoJpeg(900, grainFor(175 * 1024, 2), 2, 85);
    for (bool oneFace : {false, true}) {
        const QString csv = home.file("one.csv");
        const QString pdf = home.file("one.pdf");
        if (!home.makeTemplate(photo, oneFace) || !home.writeCsv(csv, 1) ||
            !printCsv(home, csv, pdf).ok)
            return 1;
        QFile f(pdf);
        const QByteArray written = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        std::printf("one page, %s: photo %.1f KB, PDF %.1f KB (photo + %.1f KB), %d fonts, "
                    "the photo's bytes %s\n",
                    oneFace ? "every field in 宋体" : "the benchmark's faces", photo.size() / 1024.0,
                    written.size() / 1024.0, (written.size() - photo.size()) / 1024.0,
                    embeddedFonts(pdf),
                    written.contains(photo) ? "in it unchanged" : "not found");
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
        const Run run = printCsv(home, csv, pdf, {"--link", "MB001TP001=照片"});
        if (!run.ok)
            return 1;
        const qint64 size = QFileInfo(pdf).size();
        std::printf("badges: 400 rows, 400 distinct photos of %.1f MB in all, PDF %.1f MB "
                    "(%.0f KB a page), %.2f s, peak RSS %.1f MB\n",
                    total / 1e6, size / 1e6, size / 400.0 / 1024.0, run.seconds, run.peakMb);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QLatin1String("bytes"))
        return bytes();
    if (args.size() > 1) {
        const int rows = args[1].toInt();
        const int runs = args.size() > 2 ? args[2].toInt() : 1;
        if (rows <= 0 || runs <= 0) {
            std::fprintf(stderr, "usage: bench_cli_batch [ROWS [RUNS] | bytes]\n");
            return 2;
        }
        return speed({rows}, runs);
    }
    return speed({10000}, 3) || speed({100000}, 1);
}
