// What the name tables of the embedded fonts cost a one-page certificate in four faces, and
// what trimming them saves.
//   bench_font_names [OUT.pdf]   prints the page with Qt (keeps it at OUT when given), then for
//                                each embedded TrueType program its name table and the whole
//                                program, raw and deflated, before and after the trim; then the
//                                file written by qpdf with the programs as they are and trimmed.
// Deflated sizes are zlib at Qt's own level, as the FontFile2 streams hold them.
#include "TextDraws.h"
#include "print/PrintJob.h"
#include "render/FontProgram.h"
#include "render/Renderer.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <memory>

namespace {

Page certificate() {
    Page page;
    page.widthMm = 238;
    page.heightMm = 170;
    page.drawBackground = false;
    page.texts = {
        text(QString::fromUtf8("王小明"), 180, 210, 28, "Noto Serif CJK SC"),
        text(QString::fromUtf8("在二〇二四年度职业技能培训中成绩优异，经考核合格"), 110, 300, 16,
             "Noto Serif CJK SC"),
        text(QString::fromUtf8("第12期 计算机应用能力"), 110, 360, 14, "Noto Sans CJK SC"),
        text("Certificate of Completion", 110, 420, 14, "DejaVu Serif"),
        text("NO.2024000117", 110, 560, 10.5, "DejaVu Sans"),
        text("SN 926523", 860, 560, 9, "DejaVu Sans"),
    };
    return page;
}

qsizetype deflated(const QByteArray& data) {
    return qCompress(data).size() - 4; // less Qt's length prefix: the zlib stream itself
}

// The raw bytes of table `tag` in a font, empty when absent.
QByteArray table(const QByteArray& font, const char* tag) {
    const auto u16 = [&](qsizetype at) {
        return at + 2 <= font.size() ? quint16(quint8(font[at]) << 8 | quint8(font[at + 1])) : 0;
    };
    const auto u32 = [&](qsizetype at) { return quint32(u16(at)) << 16 | u16(at + 2); };
    for (int i = 0; i < u16(4); ++i) {
        const qsizetype at = 12 + i * 16;
        if (font.mid(at, 4) == tag)
            return font.mid(u32(at + 8), u32(at + 12));
    }
    return {};
}

QByteArray bytesOf(const std::shared_ptr<Buffer>& b) {
    return QByteArray(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()));
}

qint64 fileSize(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.size();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString pdf = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath("page.pdf");
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        const Page page = certificate();
        PrintJob::configurePrinter(printer, page);
        QPainter painter(&printer);
        painter.scale(printer.logicalDpiX() / 96.0, printer.logicalDpiY() / 96.0);
        renderer::render(page, painter);
    }

    QPDF doc;
    doc.processFile(pdf.toStdString().c_str());
    std::printf("%-30s %-18s %-18s %-20s %s\n", "bytes, before -> after", "name raw",
                "name deflated", "program raw", "program deflated");
    qint64 saved = 0;
    for (QPDFObjectHandle o : doc.getAllObjects()) {
        if (!o.isDictionary() || !o.hasKey("/FontFile2"))
            continue;
        QPDFObjectHandle stream = o.getKey("/FontFile2");
        const QByteArray before = bytesOf(stream.getStreamData());
        bool changed = false;
        const QByteArray after = FontProgram::trimmedForEmbedding(before, &changed);
        const QByteArray nameBefore = table(before, "name"), nameAfter = table(after, "name");
        const qsizetype stored = qsizetype(stream.getRawStreamData()->getSize());
        saved += stored - deflated(after);
        std::printf("%-30s %7lld -> %7lld %7lld -> %7lld %8lld -> %8lld %8lld -> %8lld%s\n",
                    o.getKey("/FontName").getName().c_str() + 1, qlonglong(nameBefore.size()),
                    qlonglong(nameAfter.size()), qlonglong(deflated(nameBefore)),
                    qlonglong(deflated(nameAfter)), qlonglong(before.size()),
                    qlonglong(after.size()), qlonglong(stored), qlonglong(deflated(after)),
                    changed ? "" : "  (unchanged)");
        if (stored != deflated(before))
            std::printf("  stored stream %lld bytes, not as deflated here\n", qlonglong(stored));
        // The trimmed program, deflated as Qt would have written it.
        stream.replaceStreamData(qCompress(after).mid(4).toStdString(),
                                 QPDFObjectHandle::newName("/FlateDecode"),
                                 QPDFObjectHandle::newNull());
        stream.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(after.size()));
    }
    // Both files through qpdf, stream data kept as it is, so that only the programs differ.
    const std::string plainOut = dir.filePath("plain.pdf").toStdString();
    const std::string trimmedOut = dir.filePath("trimmed.pdf").toStdString();
    {
        QPDF plain;
        plain.processFile(pdf.toStdString().c_str());
        QPDFWriter w(plain, plainOut.c_str());
        w.setStreamDataMode(qpdf_s_preserve);
        w.write();
    }
    {
        QPDFWriter w(doc, trimmedOut.c_str());
        w.setStreamDataMode(qpdf_s_preserve);
        w.write();
    }
    std::printf("page as Qt wrote it: %lld bytes\n", qlonglong(QFile(pdf).size()));
    std::printf("through qpdf: %lld bytes as it is, %lld with trimmed programs (%lld saved; "
                "sum of the streams' savings %lld)\n",
                qlonglong(fileSize(plainOut)), qlonglong(fileSize(trimmedOut)),
                qlonglong(fileSize(plainOut) - fileSize(trimmedOut)), qlonglong(saved));
    return 0;
}
