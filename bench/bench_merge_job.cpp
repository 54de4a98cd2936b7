// The certificate batch of bench_batch_pdf, but as the program prints it: template rows and
// a data table through MergeJob (links, filling, PageBuilder) and printMergeJob, to PDF.
//   bench_merge_job                runs 1,000 and 10,000 rows, plain and with codes, each in
//                                  its own process
//   bench_merge_job ROWS [codes]   runs one size; "codes" adds a verification QR code linked
//                                  to a column (a new symbol on every page) and a running
//                                  certificate number, and checks every row's code first as
//                                  the window and the command line do
//   bench_merge_job ROWS fields    every text holds two fields (each cell split in two
//                                  columns) in place of its link, and every row's fields are
//                                  checked first as the command line does; the pages print
//                                  the same words as plain
//   bench_merge_job ROWS cards     the same rows on a name card of 90 x 54 mm, one a sheet
//   bench_merge_job ROWS sheet     the same cards ten to an A4 sheet (2 x 5): records per
//                                  second against one a sheet
// Prints pages per second and peak RSS, to set beside bench_batch_pdf's.
#include "PeakRss.h"
#include "document/MergeJob.h"
#include "document/SheetLayout.h"
#include "print/MergePrinting.h"
#include "print/PrintJob.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

QByteArray sealPng() {
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(QColor(200, 20, 20), 10));
    p.drawEllipse(QRectF(10, 10, 280, 280));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

TextItemRow text(const QString& id, const QString& name, double x, double y, double size,
                 const QString& font) {
    TextItemRow t;
    t.templateId = QStringLiteral("MB001");
    t.id = id;
    t.name = name;
    t.font = font;
    t.size = size;
    t.left = x;
    t.top = y;
    return t;
}

// cells: 0 the certificate, 1 a name card a sheet, 10 name cards ten a sheet.
int runOnce(int rows, bool withCodes, bool withFields, int cells, const QString& out) {
    TemplateRow tpl;
    tpl.id = QStringLiteral("MB001");
    tpl.width = 238;
    tpl.height = 170;
    tpl.orientation = QStringLiteral("横向");
    QList<TextItemRow> texts = {
        text("MB001WB001", "姓名", 180, 210, 28, "宋体"),
        text("MB001WB002", "评语", 110, 300, 16, "宋体"),
        text("MB001WB003", "课程", 110, 360, 14, "黑体"),
        text("MB001WB004", "日期", 560, 520, 14, "宋体"),
        text("MB001WB005", "证号", 110, 560, 10.5, "Noto Sans CJK SC"),
        text("MB001WB006", "序号", 860, 560, 9, "Noto Sans CJK SC"),
    };
    texts[5].angle = 90;
    PictureItemRow seal;
    seal.id = QStringLiteral("MB001TP001");
    seal.content = sealPng();
    seal.left = 600;
    seal.top = 380;
    seal.width = seal.height = 113;
    if (cells > 0) {
        // The same items, smaller, on a card.
        tpl.width = 90;
        tpl.height = 54;
        texts = {text("MB001WB001", "姓名", 20, 14, 16, "宋体"),
                 text("MB001WB002", "评语", 20, 60, 6, "宋体"),
                 text("MB001WB003", "课程", 20, 90, 8, "黑体"),
                 text("MB001WB004", "日期", 20, 120, 8, "宋体"),
                 text("MB001WB005", "证号", 20, 160, 7, "Noto Sans CJK SC"),
                 text("MB001WB006", "序号", 320, 30, 6, "Noto Sans CJK SC")};
        texts[5].angle = 90;
        seal.left = 240;
        seal.top = 100;
        seal.width = seal.height = 60;
    }

    auto table = std::make_shared<DataTable>();
    table->columns = {"姓名", "评语", "课程", "日期", "证号", "序号"};
    const QStringList surnames = QString::fromUtf8("王李张刘陈杨黄赵吴周").split(QString(), Qt::SkipEmptyParts);
    for (int i = 0; i < rows; ++i) {
        QStringList cells{
            surnames[i % surnames.size()] + QString::fromUtf8("小明"),
            QString::fromUtf8("在二〇二四年度职业技能培训中成绩优异，经考核合格，特发此证书"),
            QString::fromUtf8("第%1期 计算机应用能力").arg(i % 40 + 1),
            QString::fromUtf8("二〇二四年%1月%2日").arg(i % 12 + 1).arg(i % 28 + 1),
            QString("NO.2024%1").arg(i, 6, 10, QChar('0')),
            QString("SN %1").arg(i * 7919 % 1000003)};
        if (withCodes) // the QR code's column
            cells << QStringLiteral("https://verify.example.cn/c/2024%1").arg(i, 6, 10, QChar('0'));
        table->rows << cells;
    }
    DataLinks links;
    if (withFields) {
        // Each column again as two halves, and each text filled from both.
        const int plainColumns = int(table->columns.size());
        for (int c = 0; c < plainColumns; ++c)
            table->columns << table->columns[c] + "甲" << table->columns[c] + "乙";
        TextRows split;
        for (int r = 0; r < rows; ++r) {
            QStringList cells = table->rows.at(r);
            for (int c = 0; c < plainColumns; ++c) {
                const QString cell = table->rows.cell(r, c);
                cells << cell.left(cell.size() / 2) << cell.mid(cell.size() / 2);
            }
            split << cells;
        }
        table->rows = split;
        for (TextItemRow& t : texts)
            t.content = QString("${%1甲}${%1乙}").arg(t.name);
    } else {
        for (const TextItemRow& t : texts)
            links.textColumns.insert(t.id, t.name);
    }

    QList<CodeItemRow> codes;
    QHash<QString, CounterRow> counters;
    if (withCodes) {
        CodeItemRow qr;
        qr.templateId = tpl.id;
        qr.id = QStringLiteral("MB001TM001");
        qr.name = QStringLiteral("验证网址");
        qr.symbology = QStringLiteral("QR");
        qr.left = 760;
        qr.top = 380;
        qr.width = qr.height = 120;
        codes << qr;
        table->columns << qr.name;
        links.codeColumns.insert(qr.id, qr.name);
        texts << text("MB001WB007", "编号", 110, 600, 10.5, "Noto Sans CJK SC");
        counters.insert("MB001WB007", CounterRow{"MB001WB007", "NO.2025-", 1, 1, 5, ""});
    }

    MergeJob job(tpl, texts, {seal}, false);
    job.setData(table, links, rowRange(0, rows - 1, rows));
    job.setCodes(codes);
    job.setCounters(counters);
    if (cells == 10) {
        sheet_layout::Plan plan{*sheet_layout::fromCatalogue("a4-cards-2x5", QSizeF(90, 54)),
                                QSizeF(90, 54)};
        plan.cells = sheet_layout::consecutiveCells(job.count(), 0);
        job.setSheetPlan(plan);
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out);
    QElapsedTimer timer;
    timer.start();
    if (!job.codeFailures().isEmpty()) {
        std::fprintf(stderr, "a code failed to encode\n");
        return 1;
    }
    if (!job.fieldProblems().isEmpty()) {
        std::fprintf(stderr, "a field could not be filled\n");
        return 1;
    }
    const qint64 checkNs = timer.nsecsElapsed();
    const PrintOutcome outcome = printMergeJob(job, printer, documentNameFor(tpl.id));
    const qint64 ns = timer.nsecsElapsed();
    if (!outcome.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(outcome.error));
        return 1;
    }
    std::printf("rows %d%s: %.0f %s through MergeJob (code and field check %.3f s), peak RSS %.1f MB, "
                "%.0f bytes/record\n",
                rows,
                withCodes    ? ", one QR and one running number a page"
                : withFields ? ", two fields in every text"
                : cells == 1 ? ", name cards one a sheet"
                : cells == 10 ? ", name cards ten a sheet"
                             : ", plain",
                cells > 0 ? "records/s" : "pages/s",
                rows / (ns / 1e9), checkNs / 1e9, peakRssKb() / 1024.0,
                double(QFileInfo(out).size()) / rows);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    tuneAllocatorForPrinting();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir dir;
    if (args.size() < 2) {
        for (const char* variant : {"", "codes", "fields", "cards", "sheet"})
            for (int rows : {1000, 10000}) {
                QProcess p;
                p.setProcessChannelMode(QProcess::ForwardedChannels);
                QStringList a{QString::number(rows)};
                if (*variant)
                    a << variant;
                p.start(app.applicationFilePath(), a);
                if (!p.waitForFinished(-1) || p.exitCode() != 0)
                    return 1;
            }
        return 0;
    }
    const int rows = args[1].toInt();
    if (rows <= 0) {
        std::fprintf(stderr, "usage: bench_merge_job [ROWS [codes|fields|cards|sheet]]\n");
        return 2;
    }
    const QString variant = args.value(2);
    const int cells = variant == QLatin1String("sheet") ? 10
                      : variant == QLatin1String("cards") ? 1
                                                          : 0;
    return runOnce(rows, variant == QLatin1String("codes"), variant == QLatin1String("fields"),
                   cells, dir.filePath("batch.pdf"));
}
