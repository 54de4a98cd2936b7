#include "app/PrintController.h"

#include "app/BatchPrintDialog.h"
#include "app/DatabaseImportDialog.h"
#include "app/PrintCheckDialog.h"
#include "app/PrintHistoryWindow.h"
#include "app/WindowPrintDecisions.h"
#include "data/DatabaseSource.h"
#include "data/SpreadsheetReader.h"
#include "document/MergeJob.h"
#include "document/RunningNumber.h"
#include "document/SheetLayout.h"
#include "document/TemplateDocument.h"
#include "print/MergePrinting.h"
#include "print/PrintJob.h"
#include "print/PrintRecording.h"
#include "print/PrintRun.h"
#include "render/PaperTypes.h"
#include "store/BackSides.h"
#include "store/PrintHistory.h"
#include "store/SheetLayoutTable.h"
#include "store/TemplateStore.h"
#include "widgets/Prompter.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QMainWindow>
#include <QPrinter>
#include <QStatusBar>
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
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        m_status = main->statusBar();
        m_status->setObjectName(QStringLiteral("状态栏"));
    }
}

PrintController::~PrintController() = default;

std::optional<QString> PrintController::printerName() const {
    if (!m_printer)
        return std::nullopt;
    return m_printer->printerName();
}

bool PrintController::layOut(MergeJob& job, int startCell, bool fill, bool outlines) {
    const TemplateRow& tpl = m_doc.basic();
    const std::optional<SheetLayoutRow> layout = SheetLayoutTable::read(m_store, tpl.id);
    if (!layout)
        return true;
    sheet_layout::Plan plan{*layout, QSizeF(tpl.width, tpl.height)};
    if (const QString why = sheet_layout::check(plan.layout, plan.cellMm); !why.isEmpty()) {
        m_prompter.message(m_window, why);
        return false;
    }
    const int start = std::clamp(startCell, 1, plan.perSheet()) - 1;
    if (fill)
        job.setCopies(sheet_layout::fillSheetCopies(plan.perSheet(), start, 1).value_or(1), false);
    else
        job.setCopies(job.copies(), false); // a record's copies take cells one after another
    plan.cells = sheet_layout::consecutiveCells(job.count(), start);
    // A reprint: each record back into the cell it had, so the sheet that jammed comes out
    // again as it was.
    if (!m_reprintCells.isEmpty()) {
        QHash<int, int> taken;
        int next = 0; // rows the record lacks go after every cell it had
        for (const QList<int>& cells : std::as_const(m_reprintCells))
            for (int c : cells)
                next = std::max(next, c + 1);
        for (int i = 0; i < job.count(); ++i) {
            const QList<int> had = m_reprintCells.value(job.dataRow(i));
            const int k = taken[job.dataRow(i)]++;
            plan.cells[i] = k < had.size() ? had[k] : next++;
        }
    }
    plan.outlines = outlines;
    job.setSheetPlan(plan);
    return true;
}

bool PrintController::ensurePrinter(MergeJob& job, bool askAgain) {
    const Page page = job.sheetPlan() ? sheet_layout::sheetPage(job.sheetPlan()->layout)
                                      : job.page(0);
    PrintJob::configurePrinter(*m_printer, page);
    // A page range belongs to the job whose dialog chose it: a later single print reusing
    // the printer would otherwise print nothing, and the next dialog opens on all pages.
    m_printer->setPrintRange(QPrinter::AllPages);
    m_printer->setFromTo(0, 0);
    if (!m_printerChosen || askAgain) {
        // The dialog opens on this job's copies, never on what an earlier dialog chose. Laid
        // out, its copies are whole sets of the sheets.
        const bool sheets = job.sheetPlan().has_value();
        m_printer->setCopyCount(sheets ? 1 : job.copies());
        m_printer->setCollateCopies(job.collated());
        // The scan is meant for the screen: said before it goes onto pre-printed stationery.
        const bool toPaper = m_printer->outputFormat() == QPrinter::NativeFormat &&
                             m_printer->outputFileName().isEmpty();
        const QString warning = m_doc.printBackground() && toPaper
                                    ? QStringLiteral("连背景参考图一同打印：参考背景图会印到纸上")
                                    : QString();
        if (!m_prompter.choosePrinterWarning(m_window, *m_printer, warning))
            return false;
        m_printerChosen = true;
        if (sheets) {
            // The dialog's copies are more of each record, in the cells that follow it.
            if (const int more = m_printer->copyCount(); more > 1) {
                std::optional<sheet_layout::Plan> plan = job.sheetPlan();
                job.setCopies(std::min(job.copies() * more, BatchChoice::kMaxCopies), false);
                plan->cells = sheet_layout::consecutiveCells(job.count(), plan->cells.value(0));
                job.setSheetPlan(plan);
            }
        } else {
            job.setCopies(std::max(m_printer->copyCount(), 1), m_printer->collateCopies());
        }
        // The dialog may have changed the paper; the template's page is what prints.
        PrintJob::configurePrinter(*m_printer, page);
    }
    return true;
}

int PrintController::runPrint(MergeJob& job, const PrintPolicy& policy) {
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
            run->setBack(backFor(j, *backJob));
        }
        return true;
    });
    decisions.setShowRow([this](int row) { m_doc.setDataRow(row); });
    run.emplace(m_store, m_doc, m_home.iniPath(), policy, decisions);
    if (backJob)
        run->setBack(backFor(job, *backJob));
    const PrintRun::Outcome out = run->run(job, {*m_printer});
    return out.end == PrintRun::Outcome::End::Done || out.end == PrintRun::Outcome::End::Cancelled
               ? out.pages.printed
               : -1;
}

BackPrint PrintController::backFor(const MergeJob& front, MergeJob& back) const {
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
        b.flip = front.sheetPlan() ? two_sided::defaultFlip(front.sheetPlan()->layout)
                                   : two_sided::defaultFlip(back.templateRow());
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
    if (!layOut(job, m_sheet.startCell, m_sheet.fillSheet, m_sheet.outlines))
        return;
    // One sheet, unless this job's own printer dialog asks for more.
    const int sheets = runPrint(job, print_policy::kSinglePrint);
    if (sheets < 0 || !m_status)
        return;
    // Said where the batch's progress is said, so a print that made no noise is seen to be done.
    const QString file = m_printer->outputFileName();
    m_status->showMessage(
        file.isEmpty()
            ? QStringLiteral("已发送到打印机 %1：%2 张").arg(m_printer->printerName()).arg(sheets)
            : QStringLiteral("已保存到 PDF 文件 %1：%2 张")
                  .arg(QFileInfo(file).fileName())
                  .arg(sheets));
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
    if (const auto layout = SheetLayoutTable::read(m_store, tpl.id))
        rowsWindow.showSheetCells(sheet_layout::gridOf(*layout).cells(), m_sheet.startCell);
    // The chosen rows checked as the window opens, against the paper and the numbers already
    // printed; the printer's own area is checked once it is chosen.
    // The back, printed behind the same rows, is checked with them.
    TemplateDocument backDoc(m_store);
    const QString backId = back_sides::backOf(m_store, tpl.id);
    const bool withBack = !backId.isEmpty() && backDoc.open(backId);
    if (withBack)
        backDoc.setData(m_doc.data());
    rowsWindow.showCheck([this, &backDoc, withBack](const QList<int>& rows) {
        const MergeJob job = m_doc.mergeJob(m_doc.printBackground(), rows);
        print_check::Target paper;
        paper.issued = [this](const QString& itemId) {
            return PrintHistory::issued(m_store, itemId);
        };
        QList<print_check::Finding> findings = print_check::run(job, paper);
        if (withBack) {
            MergeJob back = backDoc.mergeJob(m_doc.printBackground(), rows);
            print_check::addBack(findings, back, paper);
        }
        return PrintCheckDialog::summaryLine(int(rows.size()), findings);
    });
    if (m_prompter.exec(rowsWindow) != QDialog::Accepted)
        return;
    const BatchChoice choice = rowsWindow.choice();
    m_doc.setCheckedRows(choice.checked);
    const bool background = m_doc.printBackground();
    MergeJob job = m_doc.mergeJob(background, rowsWindow.rows());
    job.setCopies(choice.copies, choice.collate);
    if (!layOut(job, rowsWindow.startCell(), false, rowsWindow.outlines()))
        return;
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
    const bool fromDatabase = DatabaseSource::looksLikeAddress(record.dataFile);
    const bool sameData =
        m_doc.hasData() &&
        (fromDatabase ? loaded.sourcePath == record.dataFile
                      : QFileInfo(loaded.sourcePath) == QFileInfo(record.dataFile) &&
                            loaded.sheet == record.sheet && loaded.headerRow == record.headerRow);
    if (!sameData) {
        QString error;
        std::optional<DataTable> table;
        if (!fromDatabase) {
            table = SpreadsheetReader::readTable(record.dataFile, record.sheet, record.headerRow,
                                                 &error);
        } else if (const auto source = DatabaseSource::fromAddress(record.dataFile, &error)) {
            // The record keeps no password: ask for it, as the import did.
            QString password;
            if (source->kind != DatabaseSource::Kind::SQLite &&
                !askDatabasePassword(m_prompter, m_window, source->database, &password))
                return;
            table = source->read(password, &error);
            password.fill(QChar(0));
        }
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
    // Laid out: each row's cells as the record has them, pages of the job in order.
    m_reprintCells.clear();
    if (record.cellsPerSheet > 0)
        if (const auto cells = parseRowList(record.cells); cells && record.copies > 0)
            for (int i = 0; i < cells->size(); ++i)
                if (const int row = rows.value(i / record.copies, 0) - 1; row >= 0)
                    m_reprintCells[row] << cells->at(i) - 1;
    runBatch(choiceFor(rows, record.copies, record.collate), print_policy::kReprint);
    m_reprintCells.clear();
}
