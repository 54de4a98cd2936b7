// A certificate batch printed to PDF through PrintJob, one page a data row.
//   bench_batch_pdf            runs 1,000 and 10,000 rows, each in its own process
//   bench_batch_pdf ROWS [OUT] runs one size (keeps the PDF at OUT when given)
//   --boxed (either form)      every text centred in a shrink-to-fit box, the overflow check
//                              of a batch included
//   --latin (either form)      the course and the number in a Latin face, so that the course's
//                              ideographs come from a filling face: mixed lines
// Prints pages per second (the text-map fix included), peak RSS and bytes per page.
#include "PeakRss.h"
#include "TextDraws.h"
#include "print/PrintJob.h"
#include "render/Renderer.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A red seal on white, as scanned; white prints transparent.
std::shared_ptr<ImageSource> seal() {
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 20, 20), 10));
    p.drawEllipse(QRectF(10, 10, 280, 280));
    p.setFont(QFont("Noto Sans CJK SC", 40));
    p.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8("★\n专用章"));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return ImageSource::fromBytes(png, ImageSource::Mode::WhiteTransparent);
}

struct Row {
    QString name, line, number, date, course, serial;
};

// Rows as an imported sheet gives them: every page's texts differ.
Row dataRow(int i) {
    static const QStringList surnames =
        QString::fromUtf8("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗")
            .split(QString(), Qt::SkipEmptyParts);
    static const QStringList given =
        QString::fromUtf8("小明建国秀英志强丽娟海燕文华宇轩子涵思远雨桐")
            .split(QString(), Qt::SkipEmptyParts);
    static const QString months = QString::fromUtf8("一二三四五六七八九十");
    Row r;
    r.name = surnames[i % surnames.size()] + given[(i / 3) % given.size()] +
             given[(i / 7 + 5) % given.size()];
    r.line =
        QString::fromUtf8("在二〇二四年度职业技能培训中成绩优异，经考核合格，特发此证书以资鼓励");
    r.line = r.line.left(30);
    r.number = QString("NO.2024%1").arg(i, 6, 10, QChar('0'));
    r.date = QString::fromUtf8("二〇二四年%1月%2日").arg(months[i % 10]).arg(i % 28 + 1);
    r.course = QString::fromUtf8("第%1期 计算机应用能力").arg(i % 40 + 1);
    r.serial = QString("SN %1").arg(i * 7919 % 1000003);
    return r;
}

bool g_boxed = false;
bool g_latin = false;

// Boxes a little narrower than the longer values, so that some rows shrink.
void putInBoxes(Page& page) {
    const double widths[] = {110, 560, 300, 260, 180, 120};
    for (qsizetype i = 0; i < page.texts.size(); ++i) {
        TextBox& b = page.texts[i].box;
        b.width = widths[i];
        b.hAlign = TextBox::Center;
        b.vAlign = TextBox::Center;
        b.height = page.texts[i].size * 2;
        b.mode = TextBox::ShrinkToFit;
    }
}

Page pageFor(const Row& row, const std::shared_ptr<ImageSource>& picture) {
    Page page;
    page.widthMm = 238;
    page.heightMm = 170;
    page.drawBackground = false;
    page.texts = {
        text(row.name, 180, 210, 28, "宋体"),
        text(row.line, 110, 300, 16, "宋体"),
        text(row.course, 110, 360, 14, "黑体"),
        text(row.date, 560, 520, 14, "宋体"),
        text(row.number, 110, 560, 10.5, "Noto Sans CJK SC"),
        text(row.serial, 860, 560, 9, "Noto Sans CJK SC"),
    };
    page.texts[5].angle = 90;
    if (g_latin)
        page.texts[2].font = page.texts[4].font = "DejaVu Sans";
    page.pictures << PictureDraw{picture, QRectF(600, 380, 113, 113), true};
    if (g_boxed)
        putInBoxes(page);
    return page;
}

int runOnce(int rows, const QString& out) {
    const auto picture = seal();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out);

    QElapsedTimer timer;
    timer.start();
    PrintJob job;
    bool ok = job.begin(printer, pageFor(dataRow(0), picture), "bench");
    int overflowing = 0;
    for (int i = 0; ok && i < rows; ++i) {
        const Page page = pageFor(dataRow(i), picture);
        // What a batch asks of every page to list the rows that ran over.
        if (g_boxed && !renderer::overflowingTexts(page).isEmpty())
            ++overflowing;
        ok = job.printPage(page);
    }
    const qint64 pagesNs = timer.nsecsElapsed();
    ok = ok && job.end();
    const qint64 totalNs = timer.nsecsElapsed();
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(job.error()));
        return 1;
    }
    const qint64 bytes = QFileInfo(out).size();
    std::printf("%srows %d: %.0f pages/s (pages %.2f s, end + text map %.3f s), peak RSS %.1f MB, "
                "%.0f bytes/page, file %.1f MB\n",
                g_boxed ? "boxed " : g_latin ? "latin " : "", rows, rows / (totalNs / 1e9), pagesNs / 1e9,
                (totalNs - pagesNs) / 1e9, peakRssKb() / 1024.0, double(bytes) / rows, bytes / 1e6);
    if (g_boxed)
        std::printf("  pages with a text over its box: %d\n", overflowing);
    return 0;
}

// Each size in a fresh process, so the peak RSS of one does not hide in the other.
int runBoth(const QString& self) {
    QTemporaryDir dir;
    QList<double> peaks;
    for (int rows : {1000, 10000}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QString::number(rows), dir.filePath("batch.pdf")};
        if (g_boxed)
            args << "--boxed";
        if (g_latin)
            args << "--latin";
        p.start(self, args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            return 1;
        const QString line = QString::fromUtf8(p.readAllStandardOutput());
        std::printf("%s", qPrintable(line));
        peaks << QRegularExpression(R"(peak RSS ([\d.]+) MB)").match(line).captured(1).toDouble();
    }
    std::printf("peak at 10,000 / peak at 1,000: %.2f\n", peaks[1] / peaks[0]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    tuneAllocatorForPrinting();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    g_boxed = args.removeAll("--boxed") > 0;
    g_latin = args.removeAll("--latin") > 0;
    if (args.size() < 2)
        return runBoth(app.applicationFilePath());
    const int rows = args[1].toInt();
    if (rows <= 0) {
        std::fprintf(stderr, "usage: bench_batch_pdf [ROWS [OUT.pdf]]\n");
        return 2;
    }
    QTemporaryDir dir;
    return runOnce(rows, args.size() > 2 ? args[2] : dir.filePath("batch.pdf"));
}
