// The check before paper on a certificate batch: six linked texts (a name, a wrapped comment in
// its box, a course, a date, two numbers), a seal and a photo column, 10,000 rows.
//   bench_print_check [ROWS]   times the check alone, the print alone to a PDF file, and
//                              prints what the check adds to the print
// Targets: the check of 10,000 rows within 1 s, adding no more than 10 % to their print.
#include "PeakRss.h"
#include "document/MergeJob.h"
#include "document/PrintCheck.h"
#include "print/MergePrinting.h"
#include "print/PrintJob.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>
#include <cstdio>

namespace {

TextItemRow text(const QString& id, const QString& name, double x, double y, double size) {
    TextItemRow t;
    t.templateId = QStringLiteral("MB001");
    t.id = id;
    t.name = name;
    t.font = QStringLiteral("宋体");
    t.size = size;
    t.left = x;
    t.top = y;
    return t;
}

MergeJob certificates(int rows, const QString& dir) {
    TemplateRow tpl;
    tpl.id = QStringLiteral("MB001");
    tpl.width = 238;
    tpl.height = 170;
    tpl.orientation = QStringLiteral("横向");
    QList<TextItemRow> texts = {
        text("MB001WB001", "姓名", 180, 210, 28), text("MB001WB002", "评语", 110, 300, 16),
        text("MB001WB003", "课程", 110, 360, 14), text("MB001WB004", "日期", 560, 520, 14),
        text("MB001WB005", "证号", 110, 560, 10.5), text("MB001WB006", "序号", 760, 560, 9)};
    texts[1].box.width = 600;
    texts[1].box.height = 50;
    texts[1].box.mode = TextBox::Wrap;
    PictureItemRow photo;
    photo.id = QStringLiteral("MB001TP001");
    photo.name = QStringLiteral("照片");
    photo.left = 700;
    photo.top = 150;
    photo.width = 90;
    photo.height = 120;
    QImage face(90, 120, QImage::Format_RGB32);
    face.fill(Qt::darkCyan);
    face.save(dir + "/photo.png");

    auto table = std::make_shared<DataTable>();
    table->sourcePath = dir + "/list.csv";
    table->columns = {"姓名", "评语", "课程", "日期", "证号", "序号", "照片"};
    const QStringList surnames = QStringLiteral("王李张刘陈杨黄赵吴周").split(QString(), Qt::SkipEmptyParts);
    for (int i = 0; i < rows; ++i)
        table->rows << QStringList{surnames[i % surnames.size()] + QStringLiteral("小明"),
                                   QStringLiteral("在二〇二四年度职业技能培训中成绩优异，经考核合格"),
                                   QStringLiteral("第%1期 计算机应用能力").arg(i % 40 + 1),
                                   QStringLiteral("二〇二四年%1月%2日").arg(i % 12 + 1).arg(i % 28 + 1),
                                   QStringLiteral("NO.2024%1").arg(i, 6, 10, QChar('0')),
                                   QStringLiteral("SN %1").arg(i * 7919 % 1000003),
                                   QStringLiteral("photo.png")};
    DataLinks links;
    for (const TextItemRow& t : texts)
        links.textColumns.insert(t.id, t.name);
    links.pictureColumns.insert(photo.id, photo.name);
    MergeJob job(tpl, texts, {photo}, false);
    job.setData(table, links, rowRange(0, rows - 1, rows));
    return job;
}

} // namespace

int main(int argc, char** argv) {
    tuneAllocatorForPrinting();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: bench_print_check [ROWS]\n");
        return 2;
    }
    QTemporaryDir dir;
    print_check::Target target;
    target.printableMm = QRectF(5, 5, 228, 160);
    target.printerName = QStringLiteral("bench");
    target.issued = [](const QString&) { return QList<IssuedEarlier>(); };

    // The faces open once, as they would for the first page of any print.
    MergeJob warm = certificates(1, dir.path());
    print_check::run(warm, target);

    MergeJob checked = certificates(rows, dir.path());
    QElapsedTimer timer;
    timer.start();
    const QList<print_check::Finding> findings = print_check::run(checked, target);
    const double checkS = timer.nsecsElapsed() / 1e9;
    if (!findings.isEmpty()) {
        std::fprintf(stderr, "unexpected finding: %s\n", qPrintable(print_check::line(findings[0])));
        return 1;
    }

    MergeJob printed = certificates(rows, dir.path());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("batch.pdf"));
    timer.restart();
    const PrintOutcome outcome = printMergeJob(printed, printer, QStringLiteral("bench"));
    const double printS = timer.nsecsElapsed() / 1e9;
    if (!outcome.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
        return 1;
    }
    std::printf("rows %d, six linked texts and a photo: check %.3f s (target <= 1 s), print to PDF "
                "%.3f s, the check adds %.1f %% (target <= 10 %%), peak RSS %.1f MB\n",
                rows, checkS, printS, 100 * checkS / printS, peakRssKb() / 1024.0);
    return 0;
}
