// The main window's preview: a 238 x 170 mm template over a 600-dpi A4 scan (4960 x 7016 JPEG),
// 50 texts and 10 pictures, built from stored rows and painted at canvas size.
//   bench_preview [OUT.png]   first preview, 200 redraws (median, p95), peak RSS, each against
//                             its target; saves the first preview at OUT.png when given; then
//                             the frames of a drag on the page at 100% and 200%, of the kept
//                             layers alone and of the real window (mouse event, panel, rulers,
//                             read-out and paint), each against its target, and of ten
//                             selected items dragged together at 200%
// The scan is made in a child process, so its full-size pixels stay out of our peak RSS.
#include "app/MainWindow.h"
#include "editing/PageView.h"
#include "render/PageBuilder.h"
#include "render/PageLayers.h"
#include "render/Renderer.h"
#include "store/TemplateStore.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRedraws = 200;
constexpr double kRedrawMedianTargetMs = 8;
constexpr double kFirstPreviewTargetMs = 300;
constexpr double kPeakTargetMb = 250;
constexpr int kDragFrames = 300;
constexpr double kDragMedianTargetMs = 8;
constexpr double kDragP95TargetMs = 16;
// The preview box of a 1600 x 1000 window.
const QSize kWindowSize(1600, 1000);

double rssMb(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong() / 1024.0;
    return -1;
}

// A scanned form: paper-toned gradients, a ruled frame, printed captions and a little grain,
// so the JPEG is about as large as a real 600-dpi scan.
QByteArray makeScan() {
    QImage image(4960, 7016, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient paper(0, 0, image.width(), image.height());
    paper.setColorAt(0, QColor(0xF6, 0xF0, 0xE1));
    paper.setColorAt(0.5, QColor(0xFB, 0xF8, 0xEE));
    paper.setColorAt(1, QColor(0xEC, 0xE2, 0xCC));
    p.fillRect(image.rect(), paper);
    QRadialGradient seal(QPointF(3600, 5600), 900);
    seal.setColorAt(0, QColor(230, 180, 170, 160));
    seal.setColorAt(1, QColor(230, 180, 170, 0));
    p.fillRect(image.rect(), seal);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x8A, 0x5A, 0x2B), 28));
    p.drawRect(QRect(200, 200, 4560, 6616));
    p.setPen(QPen(QColor(0x8A, 0x5A, 0x2B), 8));
    p.drawRect(QRect(280, 280, 4400, 6456));
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 4));
    for (int y = 1200; y < 6600; y += 236)
        p.drawLine(500, y, 4460, y);
    for (int x = 500; x <= 4460; x += 990)
        p.drawLine(x, 1200, x, 6516);
    QFont title("Noto Serif CJK SC");
    title.setPixelSize(360);
    p.setFont(title);
    p.setPen(QColor(0x70, 0x20, 0x20));
    p.drawText(QRect(0, 400, image.width(), 600), Qt::AlignCenter,
               QString::fromUtf8("职业技能培训合格证书"));
    QFont body("Noto Sans CJK SC");
    body.setPixelSize(90);
    p.setFont(body);
    p.setPen(QColor(0x30, 0x30, 0x30));
    const QString captions =
        QString::fromUtf8("姓名 性别 出生日期 身份证号 培训项目 考核成绩 发证日期 "
                          "证书编号 Name Course Score Date No.");
    const QStringList words = captions.split(' ');
    int n = 0;
    for (int y = 1200; y < 6500; y += 236)
        for (int x = 500; x < 4460; x += 990)
            p.drawText(x + 40, y + 150, words[n++ % words.size()]);
    p.end();
    // Scanner grain: a few levels of noise on every pixel.
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int d = int(seed >> 29) - 4;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                           std::clamp(qBlue(c) + d, 0, 255));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return jpeg;
}

QByteArray scanFromChild(const QString& self) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {"--make-scan"});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return QByteArray();
    return child.readAllStandardOutput();
}

// A stamp or signature on white; white prints transparent.
QByteArray makeStamp(int i) {
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = QColor::fromHsv((i * 37) % 360, 200, 190);
    p.setPen(QPen(ink, 8));
    p.drawEllipse(QRectF(10 + i, 10 + i, 180 - 2 * i, 180 - 2 * i));
    p.setFont(QFont("Noto Sans CJK SC", 28));
    p.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8("专用章\n%1").arg(i + 1));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

struct Rows {
    TemplateRow tpl;
    QList<TextItemRow> texts;
    QList<PictureItemRow> pictures;
};

Rows makeRows(const QByteArray& scan) {
    Rows r;
    r.tpl.id = "T0001";
    r.tpl.name = QString::fromUtf8("合格证书");
    r.tpl.background = scan;
    r.tpl.width = 238;
    r.tpl.height = 170;
    r.tpl.orientation = QString::fromUtf8("横向");

    const QStringList fonts = {QString::fromUtf8("宋体"), QString::fromUtf8("黑体"),
                               "Noto Sans CJK SC"};
    const QStringList contents = {
        QString::fromUtf8("王小明"),
        QString::fromUtf8("在二〇二四年度职业技能培训中成绩优异"),
        "NO.2024000123",
        QString::fromUtf8("二〇二四年六月十八日"),
        QString::fromUtf8("第12期 计算机应用能力"),
        "SN 7919-1000003",
        QString::fromUtf8("经考核合格，特发此证"),
        "Grade A / 95.5",
        QString::fromUtf8("男"),
        QString::fromUtf8("身份证号 110101199001011234"),
    };
    const double angles[] = {90, 45, -30, 270, 15};
    for (int i = 0; i < 50; ++i) {
        TextItemRow t;
        t.rowId = i + 1;
        t.templateId = r.tpl.id;
        t.id = QString("T%1").arg(i + 1, 3, 10, QChar('0'));
        t.name = t.id;
        t.content = contents[i % contents.size()];
        t.font = fonts[i % fonts.size()];
        t.size = 10 + (i * 13) % 27; // 10 .. 36
        t.color = (i * 0x2F1B7) & 0x7F7F7F;
        t.bold = i % 3 == 0;
        t.italic = i % 5 == 1;
        t.underline = i % 7 == 2;
        t.angle = i % 10 == 9 ? angles[(i / 10) % 5] : 0;
        t.left = 20 + (i % 5) * 170 + (i * 7) % 30;
        t.top = 15 + (i / 5) * 60 + (i * 11) % 20;
        r.texts << t;
    }
    for (int i = 0; i < 10; ++i) {
        PictureItemRow p;
        p.rowId = i + 1;
        p.templateId = r.tpl.id;
        p.id = QString("P%1").arg(i + 1, 3, 10, QChar('0'));
        p.name = p.id;
        p.path = QString("stamp%1.png").arg(i + 1);
        p.content = makeStamp(i);
        p.width = 60 + i * 10; // 60 .. 150
        p.height = 150 - i * 9;
        p.left = 30 + (i % 5) * 170;
        p.top = 380 + (i / 5) * 120;
        r.pictures << p;
    }
    return r;
}

// What the main window does on every paint.
QImage preview(PageBuilder& builder, const Rows& rows) {
    const Page page = builder.build(rows.tpl, rows.texts, rows.pictures, true);
    return renderer::renderToImage(page, page.canvasSize());
}

double ms(qint64 ns) {
    return ns / 1e6;
}

// kRedraws wall times of `paint` in ms, sorted.
template <typename Paint> std::vector<double> timed(Paint paint) {
    std::vector<double> times;
    times.reserve(kRedraws);
    QElapsedTimer timer;
    for (int i = 0; i < kRedraws; ++i) {
        timer.start();
        const QImage image = paint();
        times.push_back(ms(timer.nsecsElapsed()));
    }
    std::sort(times.begin(), times.end());
    return times;
}

const char* verdict(double value, double target) {
    return value <= target ? "PASS" : "MISS";
}

struct Spread {
    double median = 0;
    double p95 = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    return {(times[n / 2 - 1] + times[n / 2]) / 2, times[size_t(n * 0.95) - 1], times.back()};
}

// The pointer's path of a drag: small steps, as a hand moves a mouse, to and fro.
QPoint dragStep(int frame) {
    const int phase = frame % 80;
    const int along = phase < 40 ? phase : 80 - phase;
    return QPoint(along * 3, along * 2);
}

// The kept layers alone: what the page view paints for each frame of a drag, the area the item
// left and the area it now covers, into a viewport-sized backing store.
void benchLayers(const Page& page, double zoom, PageLayers::DrawRef ref, const char* what) {
    PageLayers layers;
    layers.setPage(page);
    layers.setScale(zoom);
    const bool picture = ref.layer == PageLayers::Layer::Picture;
    const QRectF start =
        picture ? page.pictures[ref.index].rect : QRectF(page.texts[ref.index].pos, QSizeF());
    // Scrolled so the item shows in the middle of the viewport.
    const QSize viewport = kWindowSize - QSize(322 + 14 + 20, 65 + 50);
    const QPoint itemAt = (start.topLeft() * zoom).toPoint();
    QRect visible(itemAt - QPoint(viewport.width() / 3, viewport.height() / 3), viewport);
    visible &= QRect(QPoint(0, 0), layers.size());
    const QRect keep = visible.adjusted(-256, -256, 256, 256) & QRect(QPoint(0, 0), layers.size());
    QImage backing(viewport, QImage::Format_ARGB32_Premultiplied);
    backing.fill(Qt::gray);
    QPainter painter(&backing);
    painter.translate(-visible.topLeft());
    layers.paint(painter, visible, keep);

    QElapsedTimer timer;
    timer.start();
    layers.lift(ref);
    layers.paint(painter, visible, keep);
    const double liftMs = ms(timer.nsecsElapsed());

    std::vector<double> frames, full;
    for (int i = 0; i < kDragFrames; ++i) {
        const QPointF d = QPointF(dragStep(i)) / zoom;
        timer.restart();
        const QRect before = layers.liftedArea();
        if (picture) {
            PictureDraw p = page.pictures[ref.index];
            p.rect.translate(d);
            layers.setLiftedPicture(p);
        } else {
            TextDraw t = page.texts[ref.index];
            t.pos += d;
            layers.setLiftedText(t);
        }
        layers.paint(painter, before | layers.liftedArea(), keep);
        frames.push_back(ms(timer.nsecsElapsed()));
        timer.restart();
        layers.paint(painter, visible, keep);
        full.push_back(ms(timer.nsecsElapsed()));
    }
    painter.end();
    const Spread f = spreadOf(frames);
    const Spread v = spreadOf(full);
    std::printf("drag frame, layers, %3.0f%%, %-7s: median %.2f ms, p95 %.2f ms, max %.2f ms; "
                "whole viewport %d x %d: median %.2f ms, p95 %.2f ms; lift %.1f ms\n",
                zoom * 100, what, f.median, f.p95, f.max, viewport.width(), viewport.height(),
                v.median, v.p95, liftMs);
}

constexpr double kSelectionDragMedianTargetMs = 4;

// Ten items chosen with Ctrl+click (five texts and five pictures) dragged together at 200%:
// each frame is one mouse move and the paint it causes.
bool benchSelectionDrag(QWidget& window, const Rows& rows) {
    auto* view = window.findChild<PageView*>(QStringLiteral("预览画面"));
    auto* box = window.findChild<QScrollArea*>(QStringLiteral("图片框1"));
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                          Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(view, &e);
    };
    view->setZoom(2.0);
    QList<QPointF> grabs;
    for (int i = 20; i < 25; ++i)
        grabs << QPointF(rows.texts[i].left + 4, rows.texts[i].top + 6);
    for (int i = 0; i < 5; ++i)
        grabs << QPointF(rows.pictures[i].left + 20, rows.pictures[i].top + 20);
    const QPointF w = view->widgetFromCanvas(grabs.last());
    box->horizontalScrollBar()->setValue(int(w.x()) - box->viewport()->width() / 3);
    box->verticalScrollBar()->setValue(int(w.y()) - box->viewport()->height() / 3);
    QKeyEvent clear(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier); // none selected
    QApplication::sendEvent(view, &clear);
    QApplication::processEvents();
    for (const QPointF& g : grabs) {
        const QPoint at = view->widgetFromCanvas(g).toPoint();
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::ControlModifier);
        send(QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::ControlModifier);
    }
    QApplication::processEvents();
    const int selected = int(view->selectedItems().size());
    const QPoint from = view->widgetFromCanvas(grabs.last()).toPoint();
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    QApplication::processEvents();
    std::vector<double> frames;
    QElapsedTimer timer;
    for (int i = 0; i < kDragFrames; ++i) {
        timer.start();
        send(QEvent::MouseMove, from + QPoint(4, 4) + dragStep(i), Qt::LeftButton);
        QApplication::processEvents();
        frames.push_back(ms(timer.nsecsElapsed()));
    }
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(view, &esc);
    send(QEvent::MouseButtonRelease, from, Qt::NoButton);
    QApplication::processEvents();
    const Spread f = spreadOf(frames);
    const bool met = selected == 10 && f.median <= kSelectionDragMedianTargetMs;
    std::printf("drag frame, window, 200%%, %d items selected: median %.2f ms, p95 %.2f ms, "
                "max %.2f ms  target median <= %.0f ms  %s\n",
                selected, f.median, f.p95, f.max, kSelectionDragMedianTargetMs,
                met ? "PASS" : "MISS");
    return met;
}

class SilentPrompter : public Prompter {
public:
    void message(QWidget*, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool confirm(QWidget*, const QString&) override { return false; }
    SaveAnswer askSave(QWidget*, const QString&) override { return SaveAnswer::Cancel; }
    QString openFile(QWidget*, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    std::optional<QColor> chooseColor(QWidget*, const QColor&) override { return {}; }
    bool choosePrinter(QWidget*, QPrinter&) override { return false; }
    int exec(QDialog&) override { return 0; }
    std::unique_ptr<Progress> progress(QWidget*, const QString&, int) override { return {}; }
};

// The real window: each frame is one mouse move on the page and the paint it causes, with the
// panel, the rulers and the read-out following.
bool benchWindow(const Rows& rows) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("data");
    QDir(dir.path()).mkpath("ini");
    ProgramHome home;
    home.dir = dir.path();
    QString error;
    TemplateStore store;
    if (!TemplateStore::createEmpty(home.databasePath(), &error) ||
        !store.open(home.databasePath())) {
        std::fprintf(stderr, "could not make the database: %s\n", qPrintable(error));
        return false;
    }
    bool ok = store.insertTemplate(rows.tpl);
    for (const TextItemRow& t : rows.texts)
        ok = ok && store.insertTextItem(t);
    for (const PictureItemRow& p : rows.pictures)
        ok = ok && store.insertPictureItem(p);
    if (!ok) {
        std::fprintf(stderr, "could not store the rows: %s\n", qPrintable(store.lastError()));
        return false;
    }
    SilentPrompter prompter;
    MainWindow window(store, home, prompter);
    window.resize(kWindowSize);
    window.show();
    for (int i = 0; i < 200 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    auto* view = window.findChild<PageView*>(QStringLiteral("预览画面"));
    auto* box = window.findChild<QScrollArea*>(QStringLiteral("图片框1"));
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    };
    const struct {
        const char* what;
        QPointF grab; // canvas point on the item
    } items[] = {
        {"text", QPointF(rows.texts[25].left + 4, rows.texts[25].top + 6)},
        {"picture", QPointF(rows.pictures[5].left + 20, rows.pictures[5].top + 20)},
    };
    bool allMet = true;
    for (double zoom : {1.0, 2.0}) {
        for (const auto& item : items) {
            view->setZoom(zoom);
            // The item in the middle of the viewport.
            const QPointF w = view->widgetFromCanvas(item.grab);
            box->horizontalScrollBar()->setValue(int(w.x()) - box->viewport()->width() / 3);
            box->verticalScrollBar()->setValue(int(w.y()) - box->viewport()->height() / 3);
            QApplication::processEvents();
            const QPoint from = w.toPoint();
            send(QEvent::MouseButtonPress, from, Qt::LeftButton);
            QApplication::processEvents();
            std::vector<double> frames;
            QElapsedTimer timer;
            for (int i = 0; i < kDragFrames; ++i) {
                timer.start();
                send(QEvent::MouseMove, from + QPoint(4, 4) + dragStep(i), Qt::LeftButton);
                QApplication::processEvents();
                frames.push_back(ms(timer.nsecsElapsed()));
            }
            // Esc: the rows stay as they were for the next case.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(view, &esc);
            send(QEvent::MouseButtonRelease, from, Qt::NoButton);
            QApplication::processEvents();
            const Spread f = spreadOf(frames);
            const bool met = f.median <= kDragMedianTargetMs && f.p95 <= kDragP95TargetMs;
            allMet = allMet && met;
            std::printf("drag frame, window, %3.0f%%, %-7s: median %.2f ms, p95 %.2f ms, "
                        "max %.2f ms  target median <= %.0f ms, p95 <= %.0f ms  %s\n",
                        zoom * 100, item.what, f.median, f.p95, f.max, kDragMedianTargetMs,
                        kDragP95TargetMs, met ? "PASS" : "MISS");
        }
    }
    allMet = benchSelectionDrag(window, rows) && allMet;
    return allMet;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    renderer::registerFontSubstitutions();
    if (app.arguments().contains("--make-scan")) {
        const QByteArray jpeg = makeScan();
        return std::fwrite(jpeg.constData(), 1, jpeg.size(), stdout) == size_t(jpeg.size()) ? 0 : 1;
    }

    const QByteArray scan = scanFromChild(app.applicationFilePath());
    if (scan.isEmpty()) {
        std::fprintf(stderr, "could not make the background scan\n");
        return 1;
    }
    const Rows rows = makeRows(scan);
    const QSize scanSize = ImageSource::fromBytes(scan, ImageSource::Mode::Opaque)->sourceSize();
    std::printf("background %d x %d JPEG, %.2f MB; canvas %d x %d; %lld texts, %lld pictures\n",
                scanSize.width(), scanSize.height(), scan.size() / 1048576.0,
                canvasPixels(rows.tpl.width), canvasPixels(rows.tpl.height),
                qlonglong(rows.texts.size()), qlonglong(rows.pictures.size()));
    std::printf("RSS before the first preview: %.1f MB\n", rssMb("VmRSS:"));

    PageBuilder builder;
    QElapsedTimer timer;
    timer.start();
    const Page first = builder.build(rows.tpl, rows.texts, rows.pictures, true);
    const qint64 buildNs = timer.nsecsElapsed();
    const QImage firstImage = renderer::renderToImage(first, first.canvasSize());
    const double firstMs = ms(timer.nsecsElapsed());
    if (firstImage.size() != QSize(900, 643))
        std::fprintf(stderr, "unexpected preview size %d x %d\n", firstImage.width(),
                     firstImage.height());
    std::printf("first preview: %.1f ms (build %.2f ms, render %.1f ms)  target <= %.0f ms  %s\n",
                firstMs, ms(buildNs), firstMs - ms(buildNs), kFirstPreviewTargetMs,
                verdict(firstMs, kFirstPreviewTargetMs));

    const QStringList args = app.arguments();
    if (args.size() > 1 && !firstImage.save(args[1]))
        std::fprintf(stderr, "could not save %s\n", qPrintable(args[1]));

    const std::vector<double> times = timed([&] { return preview(builder, rows); });
    const double median = (times[kRedraws / 2 - 1] + times[kRedraws / 2]) / 2;
    const double p95 = times[size_t(kRedraws * 0.95) - 1];
    std::printf("redraw x %d: median %.2f ms, p95 %.2f ms, min %.2f ms, max %.2f ms  "
                "target median <= %.0f ms  %s\n",
                kRedraws, median, p95, times.front(), times.back(), kRedrawMedianTargetMs,
                verdict(median, kRedrawMedianTargetMs));

    // Where a redraw goes: each layer of the same page painted alone (medians).
    const Page page = builder.build(rows.tpl, rows.texts, rows.pictures, true);
    Page backgroundOnly = page;
    backgroundOnly.texts.clear();
    backgroundOnly.pictures.clear();
    Page textsOnly = page;
    textsOnly.drawBackground = false;
    textsOnly.pictures.clear();
    Page picturesOnly = page;
    picturesOnly.drawBackground = false;
    picturesOnly.texts.clear();
    const auto medianOf = [&](const Page& part) {
        const std::vector<double> t =
            timed([&] { return renderer::renderToImage(part, part.canvasSize()); });
        return (t[kRedraws / 2 - 1] + t[kRedraws / 2]) / 2;
    };
    const std::vector<double> builds = timed([&] {
        builder.build(rows.tpl, rows.texts, rows.pictures, true);
        return QImage();
    });
    std::printf("  of which (medians): build %.3f ms, background %.2f ms, texts %.2f ms, "
                "pictures %.2f ms\n",
                builds[kRedraws / 2], medianOf(backgroundOnly), medianOf(textsOnly),
                medianOf(picturesOnly));

    const double peak = rssMb("VmHWM:");
    std::printf("peak RSS (VmHWM): %.1f MB  target <= %.0f MB  %s\n", peak, kPeakTargetMb,
                verdict(peak, kPeakTargetMb));
    // The share of the first preview that is the background decode, with a fresh source.
    timer.restart();
    const QImage decoded =
        ImageSource::fromBytes(scan, ImageSource::Mode::Opaque)->imageFor(first.canvasSize());
    std::printf("  background decode alone: %.1f ms (to %d x %d)\n", ms(timer.nsecsElapsed()),
                decoded.width(), decoded.height());

    // Dragging an item on the page: a text from the middle of the stack (25 texts under it,
    // 24 texts and 10 pictures over it) and a picture (5 under it, 4 over it).
    for (double zoom : {1.0, 2.0}) {
        benchLayers(page, zoom, PageLayers::DrawRef{PageLayers::Layer::Text, 25}, "text");
        benchLayers(page, zoom, PageLayers::DrawRef{PageLayers::Layer::Picture, 5}, "picture");
    }
    benchWindow(rows);
    return 0;
}
