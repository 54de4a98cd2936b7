#pragma once

#include "print/PrintJob.h"
#include "render/Page.h"

#include <QPrinter>
#include <QProcess>
#include <QString>
#include <QStringList>

// The poppler tools and PDF jobs the render tests share.
namespace pdf_tools {

// A tool's standard output; empty when it fails.
inline QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One line of `pdfimages -list`.
struct ImageRow {
    int page;
    QString type; // image, mask, smask
    int width, height;
    QString enc; // jpeg, image, ...
    int object;
};

inline QList<ImageRow> images(const QString& pdf) {
    QList<ImageRow> rows;
    const QStringList lines = run("pdfimages", {"-list", pdf}).split('\n');
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() >= 11)
            rows.append({f[0].toInt(), f[2], f[3].toInt(), f[4].toInt(), f[8], f[10].toInt()});
    }
    return rows;
}

inline TextDraw text(const QString& s, double x, double y, double size = 16,
                     const QString& font = "Noto Sans CJK SC") {
    TextDraw t;
    t.text = s;
    t.font = font;
    t.size = size;
    t.pos = QPointF(x, y);
    return t;
}

inline Page page(double w, double h, bool portrait, QList<TextDraw> texts = {}) {
    Page p;
    p.widthMm = w;
    p.heightMm = h;
    p.portrait = portrait;
    p.drawBackground = false;
    p.texts = std::move(texts);
    return p;
}

// Prints the pages as one job on `printer`; empty on success, else the job's message.
inline QString printOn(QPrinter& printer, const QList<Page>& pages, const QString& name = "test") {
    PrintJob job;
    bool ok = job.begin(printer, pages.first(), name);
    for (const Page& p : pages)
        ok = ok && job.printPage(p);
    ok = ok && job.end();
    return ok ? QString() : job.error() + " ";
}

inline QString printPdf(const QString& path, const QList<Page>& pages, const QString& name = "test") {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return printOn(printer, pages, name);
}

} // namespace pdf_tools
