#include "print/PrintJob.h"

#include "print/CodeStandIns.h"
#include "print/JpegPassThrough.h"
#include "print/PdfRewrite.h"
#include "print/StoredStreams.h"
#include "render/Renderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <cmath>
#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/socket.h>
#include <malloc.h>

namespace {

// Fine enough that positions round to 0.02 mm; the PDF keeps text and pictures vector anyway.
constexpr int kPdfResolution = 1200;

QString tr(const char* text) {
    return QString::fromUtf8(text);
}

QPageLayout layoutFor(const Page& page) {
    // The driver is handed portrait paper W x H, or H x W turned landscape: either way the
    // sheet comes out W wide and H high, as the template shows it.
    const QSizeF paper =
        page.portrait ? QSizeF(page.widthMm, page.heightMm) : QSizeF(page.heightMm, page.widthMm);
    return QPageLayout(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       page.portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Where Qt's CUPS print engine keeps the options that its print dialog set (page set, number
// up, PPD choices such as InputSlot), as name, value, name, value.
constexpr auto kCupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// IPP media-source names for the trays QPrinter names; the others have no common name.
const char* mediaSource(QPrinter::PaperSource source) {
    switch (source) {
    case QPrinter::Upper: return "top";
    case QPrinter::Lower: return "bottom";
    case QPrinter::Middle: return "middle";
    case QPrinter::Manual: return "manual";
    case QPrinter::Envelope: return "envelope";
    case QPrinter::EnvelopeManual: return "manual-envelope";
    case QPrinter::Tractor: return "tractor";
    case QPrinter::LargeCapacity: return "large-capacity";
    case QPrinter::Cassette: return "main";
    default: return nullptr;
    }
}

void setOption(PrintJob::CupsOptions& options, const QByteArray& name, const QByteArray& value) {
    for (auto& option : options) {
        if (option.first == name) {
            option.second = value;
            return;
        }
    }
    options.append({name, value});
}

} // namespace

void tuneAllocatorForPrinting() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

void PrintJob::configurePrinter(QPrinter& printer, const Page& page) {
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(page));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (printer.outputFormat() == QPrinter::PdfFormat)
        printer.setResolution(kPdfResolution);
}

bool PrintJob::selectPrinter(QPrinter& printer, const QString& name, QString* error) {
    if (QPrinterInfo::availablePrinterNames().contains(name)) {
        printer.setPrinterName(name);
        if (printer.outputFormat() == QPrinter::NativeFormat && printer.printerName() == name)
            return true;
    }
    if (error)
        *error = tr("找不到打印机“%1”，不能打印！").arg(name);
    return false;
}

PrintJob::CupsOptions PrintJob::cupsOptions(const QPrinter& printer) {
    CupsOptions options;
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return options;
    const QPageLayout layout = printer.pageLayout();
    setOption(options, "media", layout.pageSize().key().toUtf8());
    if (layout.orientation() == QPageLayout::Landscape)
        setOption(options, "landscape", "");
    if (printer.copyCount() > 1) {
        setOption(options, "copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies())
            setOption(options, "Collate", "True");
    }
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        setOption(options, "sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
        setOption(options, "sides",
                  layout.orientation() == QPageLayout::Portrait ? "two-sided-long-edge"
                                                                : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide:
        setOption(options, "sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        setOption(options, "sides", "two-sided-short-edge");
        break;
    }
    if (const char* source = mediaSource(printer.paperSource()))
        setOption(options, "media-source", source);
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        setOption(options, "outputorder", "reverse");
    // The dialog's own choices come last and win; its tray replaces the one named above.
    const QStringList chosen = printer.printEngine()->property(kCupsOptionsProperty).toStringList();
    for (qsizetype i = 0; i + 1 < chosen.size(); i += 2) {
        if (chosen[i] == QLatin1String("InputSlot"))
            options.removeIf([](const auto& o) { return o.first == "media-source"; });
        setOption(options, chosen[i].toUtf8(), chosen[i + 1].toUtf8());
    }
    return options;
}

PrintJob::PrintJob() = default;
PrintJob::~PrintJob() = default;

bool PrintJob::fail(const QString& message) {
    m_error = message;
    return false;
}

bool PrintJob::begin(QPrinter& printer, const Page& first, const QString& documentName) {
    if (isActive())
        return fail(tr("上一个打印作业尚未结束，不能开始新的打印！"));
    m_error.clear();
    m_pages = 0;
    m_offered = 0;
    // Qt falls back to PDF output when the named printer is missing; without a file name that
    // is no printer at all.
    if (!printer.isValid() ||
        (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()))
        return fail(tr("没有可用的打印机，不能打印！"));
    // A 0 x 0 page would leave the paper to the driver's default: nothing would land where
    // the template puts it.
    if (first.canvasSize().isEmpty())
        return fail(tr("纸张宽度和高度必须大于 0，不能打印！"));
    configurePrinter(printer, first);
    // A queue that supports neither custom sizes nor this one drops the layout without a word,
    // and the job would go out on the driver's default paper: clipped and turned.
    const QSizeF got = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    if (std::abs(got.width() - first.widthMm) > 1.0 ||
        std::abs(got.height() - first.heightMm) > 1.0)
        return fail(tr("打印机不支持 %1×%2 mm 的纸张，未打印。请在打印机设置中添加该自定义纸张。")
                        .arg(first.widthMm)
                        .arg(first.heightMm));
    printer.setDocName(documentName);
    m_documentName = documentName;
    m_printerName = printer.printerName();
    m_ranges = printer.printRange() == QPrinter::PageRange ? printer.pageRanges() : QPageRanges();
    m_device = &printer;
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        // Qt's own CUPS output would send the PDF as Qt wrote it; the job goes through the same
        // rewrite as a PDF file and then to CUPS.
        m_spoolFile = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                       QStringLiteral("/printdesk-job-XXXXXX.pdf"));
        if (!m_spoolFile->open()) {
            release();
            return fail(tr("无法在打印机“%1”上开始打印！").arg(printer.printerName()));
        }
        m_spool = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_spool->setOutputFormat(QPrinter::PdfFormat);
        m_spool->setOutputFileName(m_spoolFile->fileName());
        m_spool->setColorMode(printer.colorMode());
        m_spool->setDocName(documentName);
        configurePrinter(*m_spool, first);
        m_cupsOptions = cupsOptions(printer);
        if (!m_sides.isEmpty())
            setOption(m_cupsOptions, "sides", m_sides);
        m_device = m_spool.get();
    } else {
        // A PDF file is written beside itself and renamed over the old one only when whole:
        // a print stopped at any moment leaves the old file as it was.
        m_target = printer.outputFileName();
        const QFileInfo target(m_target);
        m_spoolFile = std::make_unique<QTemporaryFile>(
            target.absolutePath() + QStringLiteral("/.") + target.fileName() +
            QStringLiteral(".XXXXXX.part"));
        if (!m_spoolFile->open()) {
            release();
            return fail(tr("无法创建PDF文件：%1").arg(target.filePath()));
        }
        printer.setOutputFileName(m_spoolFile->fileName());
    }
    // Qt writes grey pages by converting every colour; a JPEG passed through would stay colour.
    if (m_device->colorMode() == QPrinter::Color)
        m_jpegs = std::make_unique<JpegPassThrough>();
    m_codes = std::make_unique<CodeStandIns>();
    if (!m_painter.begin(m_device)) {
        const bool toFile = !m_spool;
        release();
        if (toFile)
            return fail(tr("无法创建PDF文件：%1").arg(printer.outputFileName()));
        return fail(tr("无法在打印机“%1”上开始打印！").arg(printer.printerName()));
    }
    m_follower =
        std::make_unique<StoredStreams::Follower>(m_device->outputFileName(), codesPutBack());
    m_printer = &printer;
    m_widthMm = first.widthMm;
    m_heightMm = first.heightMm;
    m_portrait = first.portrait;
    return true;
}

bool PrintJob::printPage(const Page& page) {
    return printDrawing(page, [this, &page](QPainter& painter) {
        renderer::render(withStandIns(page), painter);
    });
}

Page PrintJob::withStandIns(const Page& page) {
    const Page codes = m_codes ? m_codes->withStandIns(page) : page;
    return m_jpegs ? m_jpegs->withStandIns(codes) : codes;
}

// The codes' rectangles go in as a pass deflates the page streams: the follower's, or the
// one after the job when the follower could not follow.
StoredStreams::Edit PrintJob::codesPutBack() const {
    const CodeStandIns* codes = m_codes.get();
    return {CodeStandIns::marker(), [codes](QByteArrayView data, QByteArray& edited) {
                return codes->putBack(data, edited);
            }};
}

// A marker left in a page would leave its code out: every one drawn must have been put back.
bool PrintJob::putBackCodes(const QString& path, QString* error) {
    if (!m_codes || m_codes->drawn() == 0)
        return true;
    if (!m_codes->finish())
        return false;
    if (StoredStreams::takeWritten()) {
        m_codes->countAgain();
        if (!StoredStreams::deflateFile(path, error, codesPutBack()))
            return false;
    }
    if (!m_codes->allPutBack()) {
        if (error)
            *error = tr("PDF文件中的条码未能写入：%1").arg(path);
        return false;
    }
    m_codes->letGoOfStore();
    return true;
}

bool PrintJob::printCells(const Page& sheet, const QList<renderer::CellDraw>& cells,
                           const std::function<void(QPainter&)>& marks) {
    return printDrawing(sheet, [&](QPainter& painter) {
        renderer::renderCells(cells, painter,
                              [this](const Page& page) { return withStandIns(page); });
        if (marks)
            marks(painter);
    });
}

bool PrintJob::printDrawing(const Page& page, const std::function<void(QPainter&)>& draw) {
    if (!isActive())
        return fail(tr("打印作业尚未开始！"));
    ++m_offered;
    if (!m_ranges.isEmpty() && !m_ranges.contains(m_offered))
        return true;
    if (m_pages > 0) {
        if (page.widthMm != m_widthMm || page.heightMm != m_heightMm ||
            page.portrait != m_portrait) {
            if (m_spool || !m_device->setPageLayout(layoutFor(page)))
                return fail(tr("打印机不能在同一作业中更换纸张大小！"));
            m_widthMm = page.widthMm;
            m_heightMm = page.heightMm;
            m_portrait = page.portrait;
        }
        // Qt writes the page before now here: its stream is deflated by the follower.
        if (StoredStreams stored; !m_device->newPage())
            return fail(tr("打印机不能开始新的一页！"));
    }
    if (!m_painter.isActive())
        return fail(tr("打印已中断！"));
    drawPage(draw);
    ++m_pages;
    return true;
}

// The one place where a page meets the device, for PDF files and printers alike.
void PrintJob::drawPage(const std::function<void(QPainter&)>& draw) {
    m_painter.save();
    m_painter.resetTransform();
    // The printer's own offset and stretch, corrected about the paper's top-left corner. A
    // printer's pages are drawn on the job's PDF, so its resolution is the one that counts.
    if (!m_calibration.isIdentity())
        m_painter.setTransform(
            m_calibration.deviceTransform(m_device->logicalDpiX(), m_device->logicalDpiY()));
    // Canvas pixels are 1/96 inch; the renderer draws in them under this scale, so text stays
    // vector and positions keep the device's resolution.
    m_painter.scale(m_device->logicalDpiX() / 96.0, m_device->logicalDpiY() / 96.0);
    draw(m_painter);
    m_painter.restore();
}

bool PrintJob::end() {
    if (!isActive())
        return fail(tr("打印作业尚未开始！"));
    m_printer = nullptr;
    bool ended = false;
    {
        const StoredStreams stored; // the last page and the fonts, deflated by the follower
        ended = m_painter.end();
    }
    // The streams deflated while the pages were drawn: the rewrite has none left to deflate.
    // The follower's file is kept only with every code's marker put back.
    if (ended && m_follower && m_follower->finish([this] { return m_codes->allPutBack(); }))
        StoredStreams::takeWritten();
    m_follower.reset();
    const auto finish = [this](bool ok) {
        release();
        return ok;
    };
    if (!ended || m_device->printerState() == QPrinter::Error)
        return finish(fail(tr("打印作业未能完成！")));
    if (!m_ranges.isEmpty() && m_pages == 0)
        return finish(fail(tr("所选页码范围内没有要打印的页，未打印。")));
    // Qt does not report failed writes (a full disk): the file must be there and parse.
    const QString path = m_device->outputFileName();
    QString error;
    const QString named = m_spool ? path : m_target; // the file the user knows of
    if (QFileInfo(path).size() == 0 || (m_jpegs && !m_jpegs->finishMasks()) ||
        !putBackCodes(path, &error) || !PdfRewrite::rewriteFile(path, m_jpegs.get(), &error))
        return finish(fail(tr("PDF文件写入失败：%1")
                               .arg(error.isEmpty() ? named : error.replace(path, named))));
    if (!m_spool && !replaceTarget(path))
        return finish(fail(tr("PDF文件写入失败：%1").arg(m_target)));
    return finish(!m_spool || sendToPrinter(path));
}

// The written file takes the target's name in one step, with the permissions the target had
// (or a new file's), and both are on the disk before the print counts as done.
bool PrintJob::replaceTarget(const QString& written) {
    QFile file(written);
    const QFileInfo old(m_target);
    const QFileDevice::Permissions permissions =
        old.exists() ? old.permissions()
                     : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther;
    if (!file.open(QIODevice::ReadWrite) || !file.setPermissions(permissions) ||
        ::fsync(file.handle()) != 0)
        return false;
    file.close();
    // The file replaced is freed when the last reference to it goes: held open here, that is
    // on the pool, not in the rename (a batch of photos is many megabytes).
    const int replaced =
        ::open(QFile::encodeName(m_target).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const bool renamed = ::rename(QFile::encodeName(written).constData(),
                                  QFile::encodeName(m_target).constData()) == 0;
    closeOnPool(replaced);
    if (!renamed)
        return false;
    m_spoolFile->setAutoRemove(false);
    const int folder = ::open(QFile::encodeName(old.absolutePath()).constData(), O_RDONLY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void PrintJob::release() {
    // The user's printer names the user's file again, whatever happened.
    if (!m_target.isEmpty() && m_device)
        m_device->setOutputFileName(m_target);
    m_target.clear();
    m_follower.reset();
    m_jpegs.reset();
    m_codes.reset();
    m_spool.reset();
    m_spoolFile.reset(); // removes the temporary file
    m_device = nullptr;
    m_cupsOptions.clear();
}

bool PrintJob::sendToPrinter(const QString& pdf) {
    const auto cupsFailed = [this] {
        return fail(tr("无法把打印作业送到打印机“%1”：%2")
                        .arg(m_printerName, QString::fromUtf8(cupsLastErrorString())));
    };
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        return fail(tr("PDF文件写入失败：%1").arg(pdf));
    // A connection of our own: closing it is the only way to stop a document half sent.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                30000, nullptr);
    if (!http)
        return cupsFailed();
    const auto closeHttp = qScopeGuard([&] { httpClose(http); });
    // As with Qt's own CUPS output, the job goes to the queue: "queue/instance" names a set of
    // saved options on the client, not a queue.
    const QByteArray queue = m_printerName.section(QLatin1Char('/'), 0, 0).toUtf8();
    const QByteArray title = m_documentName.toUtf8();
    int count = 0;
    cups_option_t* options = nullptr;
    for (const auto& [name, value] : m_cupsOptions)
        count = cupsAddOption(name.constData(), value.constData(), count, &options);
    const int job = cupsCreateJob(http, queue.constData(), title.constData(), count, options);
    cupsFreeOptions(count, options);
    if (job == 0)
        return cupsFailed();
    const auto cancel = [&] {
        httpClose(http);
        http = nullptr;
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job, 1);
    };
    if (cupsStartDocument(http, queue.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE) {
        const bool failed = cupsFailed();
        cancel();
        return failed;
    }
    const qint64 total = file.size();
    qint64 sent = 0;
    for (QByteArray chunk; !(chunk = file.read(256 * 1024)).isEmpty();) {
        if (cupsWriteRequestData(http, chunk.constData(), size_t(chunk.size())) !=
            HTTP_STATUS_CONTINUE) {
            const bool failed = cupsFailed();
            cancel();
            return failed;
        }
        sent += chunk.size();
        if (m_sendProgress && !m_sendProgress(sent, total)) {
            cancel();
            return fail(tr("打印已取消，打印作业未送到打印机。"));
        }
    }
    if (sent != total) {
        cancel();
        return fail(tr("PDF文件写入失败：%1").arg(pdf));
    }
    if (cupsFinishDocument(http, queue.constData()) > IPP_STATUS_OK_CONFLICTING) {
        const bool failed = cupsFailed();
        cancel();
        return failed;
    }
    return true;
}
