#include "CodeReader.h"
#include "RowBuilders.h"
#include "print/CodeStandIns.h"
#include "print/PrintJob.h"
#include "render/CodeSymbol.h"
#include "render/PageBuilder.h"
#include "render/Renderer.h"

#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

namespace {

CodeItemRow codeRow(const QString& symbology, const QString& content, QRectF box, int angle = 0) {
    static int n = 0;
    return testing_helpers::codeRow("MB001", QStringLiteral("MB001TM%1").arg(++n, 3, 10, QChar('0')),
                                    symbology, content, box, angle);
}

TemplateRow paper(double w, double h) {
    TemplateRow t;
    t.id = "MB001";
    t.width = w;
    t.height = h;
    t.orientation = "横向";
    return t;
}

bool printPdf(const QList<Page>& pages, const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    PrintJob job;
    if (!job.begin(printer, pages.first(), "codes"))
        return false;
    for (const Page& p : pages)
        if (!job.printPage(p))
            return false;
    return job.end();
}

// The part of a 300-dpi page raster under a canvas rectangle, with a margin around it.
QImage crop(const QImage& page, const QRectF& canvas, double marginPx = 12) {
    const double k = 300.0 / 96.0;
    const QRectF r = canvas.adjusted(-marginPx, -marginPx, marginPx, marginPx);
    return page.copy(QRectF(r.left() * k, r.top() * k, r.width() * k, r.height() * k).toRect());
}

} // namespace

// Every symbology printed to PDF, rasterised at 300 dpi and read back by a scanner library:
// each box holds exactly the content it was given.
TEST(Codes, EverySymbologyDecodesFromThePrintedPage) {
    struct Case {
        const char* symbology;
        QString content;
        QRectF box;
        int angle;
        const char* format;
        QString expected;
    };
    const QString chinese = QString::fromUtf8("蓝舟排印台证书 NO.2025-0001 王小明");
    const QList<Case> cases = {
        {"QR", chinese, {20, 20, 150, 150}, 0, "QRCode", chinese},
        {"DataMatrix", QString::fromUtf8("数据矩阵 DM-42"), {200, 20, 120, 120}, 0, "DataMatrix",
         QString::fromUtf8("数据矩阵 DM-42")},
        {"PDF417", QString::fromUtf8("PDF417 证书 0042"), {350, 20, 300, 100}, 0, "PDF417",
         QString::fromUtf8("PDF417 证书 0042")},
        {"Code128", "ABC-123-xyz", {20, 220, 300, 90}, 0, "Code128", "ABC-123-xyz"},
        // Turned a quarter: the box is tall, the bars run across it.
        {"Code128", "ROT90-0001", {360, 180, 90, 280}, 90, "Code128", "ROT90-0001"},
        {"Code39", "CODE39 TEST", {480, 180, 260, 90}, 180, "Code39", "CODE39 TEST"},
        // 12 digits get their check digit: 6+0+2+4+6+8 + 3 × (9+1+3+5+7+9) = 128, so 2.
        {"EAN13", "690123456789", {20, 360, 260, 130}, 0, "EAN-13", "6901234567892"},
        {"EAN13", "4006381333931", {480, 300, 260, 130}, 270, "EAN-13", "4006381333931"},
        {"GS1-128", "[01]09501101530003", {20, 540, 360, 100}, 0, "Code128",
         "0109501101530003"},
    };
    PageBuilder builder;
    QList<CodeItemRow> rows;
    for (const Case& c : cases)
        rows << codeRow(c.symbology, c.content, c.box, c.angle);
    const Page page = builder.build(paper(210, 180), {}, {}, rows, false);
    for (int i = 0; i < page.codes.size(); ++i)
        ASSERT_TRUE(page.codes[i].symbol && page.codes[i].symbol->ok())
            << cases[i].symbology << ": " << qPrintable(page.codes[i].symbol->error());

    QTemporaryDir dir;
    const QString pdf = dir.filePath("codes.pdf");
    ASSERT_TRUE(printPdf({page}, pdf));
    const QList<QImage> raster = code_reader::rasterise(pdf, 1, 1);
    ASSERT_EQ(raster.size(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbology + QStringLiteral(" %1°").arg(c.angle).toStdString());
        const QList<code_reader::Decoded> found = code_reader::decode(crop(raster[0], c.box));
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].format, QString(c.format));
        EXPECT_EQ(found[0].text, c.expected);
        // Chinese goes as UTF-8 bytes with the ECI that names them.
        EXPECT_EQ(found[0].eci, c.content.toUtf8().size() != c.content.size());
    }
}

// Codes reach the PDF as filled outlines: no picture object, and text is no font either.
TEST(Codes, PdfHoldsCodesAsVectorPaths) {
    PageBuilder builder;
    CodeItemRow qr = codeRow("QR", "https://example.cn/v/0001", {20, 20, 150, 150});
    CodeItemRow bars = codeRow("Code128", "NO-0001", {200, 20, 300, 100});
    const Page page = builder.build(paper(150, 60), {}, {}, {qr, bars}, false);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("vector.pdf");
    ASSERT_TRUE(printPdf({page}, pdf));
    QProcess images;
    images.start("pdfimages", {"-list", pdf});
    ASSERT_TRUE(images.waitForFinished(30000));
    const QStringList lines =
        QString::fromUtf8(images.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 2) << "header lines only, no image:\n" << qPrintable(lines.join('\n'));
    QProcess fonts;
    fonts.start("pdffonts", {pdf});
    ASSERT_TRUE(fonts.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(fonts.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size(), 2);
}

// Linear codes fill their box (the bars take its height); matrix codes keep square modules and
// sit in the middle of it. Colour and the quiet zone come along.
TEST(Codes, SymbolsFitTheirBoxKeepingProportions) {
    const auto darkBounds = [](const QImage& image) {
        QRect bounds;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    bounds |= QRect(x, y, 1, 1);
        return bounds;
    };
    PageBuilder builder;
    CodeItemRow bars = codeRow("Code128", "NO-0001", {40, 40, 300, 100});
    bars.showText = false;
    CodeItemRow qr = codeRow("QR", "0001", {40, 200, 300, 100});
    qr.color = 0x800000; // dark blue
    const Page page = builder.build(paper(120, 90), {}, {}, {bars, qr}, false);
    const QImage image = renderer::renderToImage(page, page.canvasSize());

    const QRect b = darkBounds(image.copy(0, 0, image.width(), 180));
    EXPECT_NEAR(b.top(), 40, 1);
    EXPECT_NEAR(b.bottom(), 139, 1);
    // 10 modules of quiet zone each side of 90 modules + 2 of stop bar: inside the box.
    EXPECT_GT(b.left(), 45);
    EXPECT_LT(b.right(), 335);
    EXPECT_NEAR(b.left() - 40, 340 - b.right() - 1, 2) << "centred";

    const QRect q = darkBounds(image.copy(0, 180, image.width(), 140)).translated(0, 180);
    EXPECT_NEAR(q.width(), q.height(), 2) << "square modules";
    EXPECT_NEAR(q.center().x(), 190, 2);
    EXPECT_NEAR(q.center().y(), 250, 2);
    EXPECT_LT(q.height(), 100 - 2 * 8) << "the quiet zone stays inside the box";
    const QColor ink = image.pixelColor(q.left() + 2, q.top() + 2);
    EXPECT_LT(ink.red(), 60);
    EXPECT_GT(ink.blue(), 90);
}

// The check passes QR content up to kQrAlwaysFits bytes without encoding it: such content, of
// every kind, encodes at every level; a little past the largest symbol it is refused.
TEST(Codes, QrContentTheCheckPassesUnencodedAlwaysEncodes) {
    const qsizetype n = codes::kQrAlwaysFits;
    QString chinese = QString::fromUtf8("证").repeated(n / 3);
    chinese += QString(n - chinese.toUtf8().size(), QChar('a'));
    QString mixed;
    for (qsizetype i = 0; mixed.toUtf8().size() < n; ++i)
        mixed += QChar(ushort(0x21 + i * 37 % 94));
    const QString contents[] = {chinese, mixed, QString(n, QChar('9')), QString(n, QChar('Z'))};
    for (const QString& content : contents) {
        ASSERT_EQ(content.toUtf8().size(), n);
        for (const QString& level : codes::errorLevels()) {
            CodeSpec spec;
            spec.symbology = "QR";
            spec.content = content;
            spec.errorLevel = level;
            EXPECT_EQ(codes::check(spec), QString());
            const auto symbol = encodeCode(spec);
            EXPECT_TRUE(symbol->ok()) << qPrintable(level) << ": " << qPrintable(symbol->error());
        }
    }
    CodeSpec past;
    past.symbology = "QR";
    past.errorLevel = "H";
    past.content = QString::fromUtf8("证").repeated(1274 / 3 + 1);
    EXPECT_FALSE(codes::check(past).isEmpty());
}

// Content the symbology cannot hold keeps the encoder's reason; the preview marks the box with a
// red cross, while paper and exported pictures show nothing there.
TEST(Codes, UnencodableContentGivesReasonAndMarksPreviewOnly) {
    struct Case {
        const char* symbology;
        QString content;
        const char* reasonPart;
    };
    const QList<Case> cases = {
        {"EAN13", "12345abc9012", "EAN-13"},
        {"EAN13", "1234567890123", "check digit"},
        {"Code128", QString::fromUtf8("你好"), "8859-1"},
        {"Code39", "lower case", "Code 39"},
        {"QR", QString(8000, QChar('9')), "too long"},
        {"GS1-128", "no AI", "AI"},
        {"QR", "", "为空"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbology);
        CodeSpec spec;
        spec.symbology = c.symbology;
        spec.content = c.content;
        const QString checked = codes::check(spec);
        const auto symbol = encodeCode(spec);
        EXPECT_FALSE(symbol->ok());
        EXPECT_EQ(symbol->error(), checked);
        EXPECT_TRUE(checked.contains(c.reasonPart)) << qPrintable(checked);
    }

    PageBuilder builder;
    const Page page = builder.build(paper(60, 40), {}, {},
                                    {codeRow("EAN13", "12345abc9012", {20, 20, 120, 80})}, false);
    const auto redPixels = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        return n;
    };
    Page preview = page;
    preview.markErrors = true;
    const QImage marked = renderer::renderToImage(preview, preview.canvasSize());
    EXPECT_GT(redPixels(marked), 300);
    EXPECT_GT(redPixels(marked.copy(75, 55, 10, 10)), 0) << "the cross runs through the middle";
    EXPECT_EQ(redPixels(renderer::renderToImage(page, page.canvasSize())), 0);
}

TEST(Codes, AnglesTurnToQuarters) {
    for (auto [given, turned] : {std::pair{0, 0}, {90, 90}, {-90, 270}, {450, 90}, {100, 90},
                                 {180, 180}, {316, 0}, {270, 270}})
        EXPECT_EQ(codes::quarterTurns(given), turned) << given;
}

// A job draws each code with a marker and puts the symbol's rectangles in after Qt's write:
// every page's content is byte for byte what Qt writes when it draws the rectangles itself,
// for codes linked per page, a typed code on every page, a turned one, bars with their text,
// codes left out, and cells of a sheet alike.
TEST(Codes, AJobsPagesHoldTheRectanglesQtWritesItself) {
    PageBuilder builder;
    const CodeItemRow typed = codeRow("QR", "蓝舟排印台 TYPED", {20, 20, 120, 120});
    const CodeItemRow turned = codeRow("DataMatrix", "DM-0042", {160, 20, 100, 100}, 90);
    const CodeItemRow bars = codeRow("Code128", "NO-0001", {300, 20, 260, 90});
    const CodeItemRow ean = codeRow("EAN13", "690123456789", {20, 160, 250, 125}, 180);
    CodeItemRow hidden = codeRow("QR", "HIDDEN", {20, 200, 100, 100});
    hidden.visible = false;
    const CodeItemRow tiny = codeRow("QR", "TINY", {200, 200, 0.5, 0.5});
    QList<Page> pages;
    for (int i = 0; i < 5; ++i) {
        const CodeItemRow linked =
            codeRow("QR", QStringLiteral("https://example.cn/v/%1").arg(i * 7919), {400, 160, 150, 150});
        pages << builder.build(paper(160, 90), {}, {}, {typed, turned, bars, ean, hidden, tiny, linked},
                               false);
    }
    const QList<renderer::CellDraw> cells = {{QPointF(0, 0), &pages[0]}, {QPointF(80, 45), &pages[1]}};
    const Page sheet = builder.build(paper(160, 90), {}, {}, false);

    QTemporaryDir dir;
    const auto draw = [&](const QString& path, bool job) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        if (job) {
            PrintJob j;
            bool ok = j.begin(printer, pages.first(), "codes");
            for (const Page& p : pages)
                ok = ok && j.printPage(p);
            ok = ok && j.printCells(sheet, cells) && j.end();
            ASSERT_TRUE(ok) << qPrintable(j.error());
            return;
        }
        PrintJob::configurePrinter(printer, pages.first());
        QPainter painter(&printer);
        const auto page = [&](const std::function<void()>& drawIt) {
            painter.save();
            painter.resetTransform();
            painter.scale(printer.logicalDpiX() / 96.0, printer.logicalDpiY() / 96.0);
            drawIt();
            painter.restore();
        };
        for (const Page& p : pages) {
            if (&p != &pages.first())
                printer.newPage();
            page([&] { renderer::render(p, painter); });
        }
        printer.newPage();
        page([&] { renderer::renderCells(cells, painter); });
        painter.end();
    };
    const QString job = dir.filePath("job.pdf"), qt = dir.filePath("qt.pdf");
    draw(job, true);
    draw(qt, false);
    QPDF a, b;
    a.processFile(job.toStdString().c_str());
    b.processFile(qt.toStdString().c_str());
    const auto pagesA = a.getAllPages(), pagesB = b.getAllPages();
    ASSERT_EQ(pagesA.size(), 6u);
    ASSERT_EQ(pagesB.size(), 6u);
    const QByteArray marker = QByteArray::number(CodeStandIns::kMarkerX);
    for (size_t i = 0; i < pagesA.size(); ++i) {
        const auto content = [](QPDFObjectHandle page) {
            const auto data = page.getKey("/Contents").getStreamData();
            return QByteArray(reinterpret_cast<const char*>(data->getBuffer()),
                              qsizetype(data->getSize()));
        };
        const QByteArray got = content(pagesA[i]), want = content(pagesB[i]);
        EXPECT_FALSE(got.contains(marker)) << "page " << i + 1;
        EXPECT_GT(want.count(" re\n"), 100) << "page " << i + 1;
        EXPECT_EQ(got, want) << "page " << i + 1;
    }
}

// A long batch of distinct codes: their rectangles go to the store a megabyte at a time while
// the pages are still drawn and deflated, and each page gets its own symbol's, whether still
// held or already written out.
TEST(Codes, ALongJobPutsEachPageItsOwnRectangles) {
    PageBuilder builder;
    QList<Page> pages;
    qint64 stored = 0;
    for (int i = 0; stored < 2 << 20; ++i) {
        const CodeItemRow linked = codeRow(
            "QR", QStringLiteral("https://example.cn/v/%1/").arg(i * 7919) + QString(300, QChar('A' + i % 26)),
            {20, 20, 300, 300});
        pages << builder.build(paper(160, 160), {}, {}, {linked}, false);
        ASSERT_TRUE(pages.last().codes[0].symbol && pages.last().codes[0].symbol->ok());
        stored += pages.last().codes[0].symbol->pdfRects().size();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("long.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    PrintJob job;
    bool ok = job.begin(printer, pages.first(), "codes");
    for (const Page& p : pages)
        ok = ok && job.printPage(p);
    ASSERT_TRUE(ok && job.end()) << qPrintable(job.error());
    QPDF pdf;
    pdf.processFile(path.toStdString().c_str());
    auto printed = pdf.getAllPages();
    ASSERT_EQ(printed.size(), size_t(pages.size()));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const auto data = printed[size_t(i)].getKey("/Contents").getStreamData();
        const QByteArray content(reinterpret_cast<const char*>(data->getBuffer()),
                                 qsizetype(data->getSize()));
        EXPECT_TRUE(content.contains(pages[i].codes[0].symbol->pdfRects())) << "page " << i + 1;
    }
}
