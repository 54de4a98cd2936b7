#include "app/PrintController.h"

#include "app/BatchPrintDialog.h"
#include "app/PrintHistoryWindow.h"
#include "app/WindowPrintDecisions.h"
#include "data/SpreadsheetReader.h"
#include "document/MergeJob.h"
#include "document/RunningNumber.h"
#include "document/TemplateDocument.h"
#include "print/MergePrinting.h"
#include "print/PrintJob.h"
#include "print/PrintRecording.h"
#include "print/PrintRun.h"
#include "render/PaperTypes.h"
#include "store/BackSides.h"
#include "store/PrintHistory.h"
#include "store/TemplateStore.h"
#include "widgets/Prompter.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

PrintController::PrintController(TemplateDocument& doc, TemplateStore& store,
                                 const ProgramHome& home, Prompter& prompter, QWidget* window,
                                 const Widgets& widgets, Hooks hooks)
    : QObject(window), m_doc(doc), m_store(store), m_home(home), m_prompter(prompter),
      m_window(window), m_hooks(std::move(hooks)) {
    connect(widgets.background, &QCheckBox::toggled, &m_doc, &TemplateDocument::setPrintBackground);
    connect(widgets.printOne, &QAbstractButton::clicked, this, &PrintController::printOne);
    connect(widgets.printBatch, &QAbstractButton::clicked, this, &PrintController::printBatch);
}

PrintController::~PrintController() = default;

std::optional<QString> PrintController::printerName() const {
    if (!m_printer)
        return std::nullopt;
    return m_printer->printerName();
}

bool PrintController::ensurePrinter(MergeJob& job, bool askAgain) {
    const Page page = job.page(0);
    PrintJob::configurePrinter(*m_printer, page);
    // A page range belongs to the job whose dialog chose it: a later single print reusing
    // the printer would otherwise print nothing, and the next dialog opens on all pages.
    m_printer->setPrintRange(QPrinter::AllPages);
    m_printer->setFromTo(0, 0);
    if (!m_printerChosen || askAgain) {
        // The dialog opens on this job's copies, never on what an earlier dialog chose.
        m_printer->setCopyCount(job.copies());
        m_printer->setCollateCopies(job.collated());
        if (!m_prompter.choosePrinter(m_window, *m_printer))
            return false;
        m_printerChosen = true;
        job.setCopies(std::max(m_printer->copyCount(), 1), m_printer->collateCopies());
        // The dialog may have changed the paper; the template's page is what prints.
        PrintJob::configurePrinter(*m_printer, page);
    }
    return true;
}

void PrintController::runPrint(MergeJob& job, const PrintPolicy& policy) {
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setDocName(documentNameFor(m_doc.templateId()));
    }
    // The back, filled from the same rows; how it goes through the printer is known once the
    // printer is chosen: the print dialog's duplex, else the back's orientation, and a turn by
    // hand on a printer without duplex.
    const QString backId = back_sides::backOf(m_store, m_doc.templateId());
    TemplateDocument backDoc(m_store);
    std::optional<MergeJob> backJob;
    if (!backId.isEmpty() && backDoc.open(backId)) {
        if (m_doc.hasData())
            backDoc.setData(m_doc.data());
        backJob = backDoc.mergeJob(m_doc.printBackground(), job.hasData() ? job.rows() : QList<int>{});
    }
    std::optional<PrintRun> run;
    WindowPrintDecisions decisions(m_prompter, m_window, [&](MergeJob& j, bool askAgain) {
        if (!ensurePrinter(j, askAgain))
            return false;
        if (backJob) {
            backJob->setCopies(j.copies(), j.collated());
            run->setBack(backFor(*backJob));
        }
        return true;
    });
    run.emplace(m_store, m_doc, m_home.iniPath(), policy, decisions);
    if (backJob)
        run->setBack(backFor(*backJob));
    run->run(job, {*m_printer});
}

BackPrint PrintController::backFor(MergeJob& back) const {
    BackPrint b;
    b.back = &back;
    switch (m_printer->duplex()) {
    case QPrinter::DuplexLongSide:
        b.flip = two_sided::Flip::LongEdge;
        break;
    case QPrinter::DuplexShortSide:
        b.flip = two_sided::Flip::ShortEdge;
        break;
    default:
        b.flip = two_sided::defaultFlip(back.templateRow());
    }
    const QList<QPrinter::DuplexMode> modes = QPrinterInfo(*m_printer).supportedDuplexModes();
    const bool duplex = std::any_of(modes.begin(), modes.end(), [](QPrinter::DuplexMode m) {
        return m != QPrinter::DuplexNone;
    });
    b.turn = m_printer->outputFormat() == QPrinter::NativeFormat && !duplex
                 ? two_sided::Turn::Manual
                 : two_sided::Turn::Printer;
    return b;
}

void PrintController::printOne() {
    if (m_beforePrint)
        m_beforePrint();
    if (!m_doc.isOpen()) {
        m_prompter.message(m_window, QStringLiteral("请先选择模板！"));
        return;
    }
    const bool background = m_doc.printBackground();
    MergeJob job = m_doc.mergeJob(background, {m_doc.dataRow()});
    if (job.page(0).canvasSize().isEmpty()) {
        m_prompter.message(m_window, print_messages::zeroPaper());
        return;
    }
    // One sheet, unless this job's own printer dialog asks for more.
    runPrint(job, print_policy::kSinglePrint);
}

void PrintController::printBatch() {
    runBatch(std::nullopt, print_policy::kBatchPrint);
}

std::function<QString(int)> PrintController::rowNumbers() const {
    // Only a counter that numbers by data row gives a row its number before it is printed.
    QList<std::pair<QString, CounterRow>> byRow;
    QStringList ids = m_doc.counters().keys();
    ids.sort();
    for (const QString& id : ids) {
        const CounterRow& c = m_doc.counters()[id];
        if (c.mode != CounterMode::ByRow)
            continue;
        QString name;
        for (const ItemKind kind : {ItemKind::Text, ItemKind::Code})
            if (const int row = m_doc.rowOf(kind, id); row >= 0)
                name = m_doc.nameAt(kind, row);
        byRow << std::make_pair(name, c);
    }
    if (byRow.isEmpty())
        return {};
    return [byRow](int row) {
        QStringList numbers;
        for (const auto& [name, c] : byRow) {
            const QString number = running_number::shown(c, running_number::valueFor(c, row, 0));
            numbers << (byRow.size() == 1 ? number : name + QLatin1Char(' ') + number);
        }
        return numbers.join(QStringLiteral("；"));
    };
}

void PrintController::runBatch(const std::optional<BatchChoice>& preset,
                               const PrintPolicy& policy) {
    if (m_beforePrint)
        m_beforePrint();
    if (!m_doc.hasData() || m_doc.data().rows.isEmpty()) {
        m_prompter.message(
            m_window,
            QStringLiteral("批量打印前需先导入EXCEL，并设置好需链接EXCEL的内容！当前检测到无"
                           "EXCEL数据，不能执行批量打印！"));
        return;
    }
    if (!m_doc.isOpen()) {
        m_prompter.message(m_window, QStringLiteral("请先选择模板！"));
        return;
    }
    const TemplateRow& tpl = m_doc.basic();
    if (canvasPixels(tpl.width) == 0 || canvasPixels(tpl.height) == 0) {
        m_prompter.message(m_window, print_messages::zeroPaper());
        return;
    }
    BatchChoice initial;
    initial.checked = m_doc.checkedRows();
    BatchPrintDialog rowsWindow(m_prompter, m_doc.data(), m_doc.dataRow(), preset.value_or(initial),
                                m_window);
    if (auto numbers = rowNumbers())
        rowsWindow.showRowNumbers(std::move(numbers));
    if (m_prompter.exec(rowsWindow) != QDialog::Accepted)
        return;
    const BatchChoice choice = rowsWindow.choice();
    m_doc.setCheckedRows(choice.checked);
    const bool background = m_doc.printBackground();
    MergeJob job = m_doc.mergeJob(background, rowsWindow.rows());
    job.setCopies(choice.copies, choice.collate);
    if (!job.linksAnything() &&
        !m_prompter.confirm(m_window,
                            QStringLiteral("当前没有任何项目链接到EXCEL列，%1 页将完全相同。"
                                           "确定要继续批量打印么？")
                                .arg(job.count())))
        return;
    // One job for the whole batch; the printer dialog once, at its start.
    runPrint(job, policy);
}

void PrintController::showPrintHistory() {
    PrintHistoryWindow history(m_prompter, PrintHistory::newestFirst(m_store), m_window);
    m_prompter.exec(history);
    if (history.reprint())
        reprint(*history.reprint());
}

void PrintController::reprint(const PrintRecord& record) {
    if (!m_hooks.selectTemplate(record.templateId)) {
        if (!m_store.templateExists(record.templateId))
            m_prompter.message(
                m_window,
                QStringLiteral("模板“%1”已不存在，不能重新打印。").arg(record.templateId));
        return;
    }
    const DataTable& loaded = m_doc.data();
    const bool sameData = m_doc.hasData() &&
                          QFileInfo(loaded.sourcePath) == QFileInfo(record.dataFile) &&
                          loaded.sheet == record.sheet && loaded.headerRow == record.headerRow;
    if (!sameData) {
        QString error;
        const auto table =
            SpreadsheetReader::readTable(record.dataFile, record.sheet, record.headerRow, &error);
        if (!table) {
            m_prompter.message(
                m_window,
                QStringLiteral("无法载入这条记录的数据文件“%1”：%2").arg(record.dataFile, error));
            return;
        }
        m_hooks.useData(*table);
    }
    const QList<int> rows = parseRowList(record.rows).value_or(QList<int>());
    // The file may have changed since: say so before any paper is used.
    const int total = int(m_doc.data().rows.size());
    if (const int outside = firstRowOutside(rows, total))
        m_prompter.message(m_window,
                           QStringLiteral("这条记录打印过第 %1 条，但数据文件现在只有 %2 条，"
                                          "请核对要打印的行。")
                               .arg(outside)
                               .arg(total));
    runBatch(choiceFor(rows, record.copies, record.collate), print_policy::kReprint);
}
