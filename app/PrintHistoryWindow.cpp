#include "app/PrintHistoryWindow.h"

#include "document/BatchRows.h"
#include "ui_PrintHistoryWindow.h"
#include "widgets/CellToolTips.h"
#include "widgets/Prompter.h"

#include <QFileInfo>
#include <QHeaderView>

namespace {

// The pages named in an overflow message, on one line, without the message's heading line
// ("…请检查这些页："); "—" for a print without any.
QString overflowCell(const QString& message) {
    if (message.isEmpty())
        return QStringLiteral("—");
    QString pages = message;
    if (const qsizetype end = message.indexOf(QLatin1Char('\n'));
        end > 0 && message[end - 1] == QChar(u'：'))
        pages = message.mid(end + 1);
    return pages.replace(QLatin1Char('\n'), QStringLiteral("；"));
}

// Where a laid-out print put its pages: the cells used on each sheet ("第 1 张 9-10；第 2 张
// 1-3"), and on hover each record's cell ("第 3 条：第 2 张第 1 格"); "—" for a print of one
// record a sheet.
struct CellsShown {
    QString text;
    QString toolTip;
};

CellsShown cellsShown(const PrintRecord& p) {
    const auto cells = p.cellsPerSheet > 0 ? parseRowList(p.cells) : std::nullopt;
    if (!cells || cells->isEmpty())
        return {QStringLiteral("—"), QStringLiteral("没有拼版")};
    const int per = p.cellsPerSheet;
    QList<std::pair<int, QList<int>>> sheets; // sheet, its cells in print order
    for (int c : *cells) {
        const int sheet = (c - 1) / per + 1;
        if (sheets.isEmpty() || sheets.last().first != sheet)
            sheets.append(std::make_pair(sheet, QList<int>()));
        sheets.last().second << (c - 1) % per + 1;
    }
    QStringList onSheets;
    for (const auto& [sheet, in] : sheets)
        onSheets << QStringLiteral("第 %1 张 %2").arg(sheet).arg(formatRowList(in));
    // A record's copies take the cells after its own, as the print laid them out.
    const QList<int> rows = parseRowList(p.rows).value_or(QList<int>());
    const int copies = std::max(1, p.copies);
    constexpr int kShownLines = 100; // a long batch: its first cells, then how many more
    QStringList lines{QStringLiteral("每张 %1 格").arg(per)};
    for (int i = 0; i < cells->size() && i < kShownLines; ++i) {
        const int c = cells->at(i);
        const QString where =
            QStringLiteral("第 %1 张第 %2 格").arg((c - 1) / per + 1).arg((c - 1) % per + 1);
        const int row = rows.value(i / copies, 0);
        lines << (row > 0 ? QStringLiteral("第 %1 条：%2").arg(row).arg(where) : where);
    }
    if (cells->size() > kShownLines)
        lines << QStringLiteral("……共 %1 格").arg(cells->size());
    return {onSheets.join(QStringLiteral("；")), lines.join(QLatin1Char('\n'))};
}

} // namespace

PrintHistoryWindow::PrintHistoryWindow(Prompter& prompter, QList<PrintRecord> records,
                                       QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::PrintHistoryWindow>()), m_prompter(prompter),
      m_records(std::move(records)) {
    m_ui->setupUi(this);
    QTableWidget* grid = m_ui->高级表格_打印记录;
    showCutCellsInToolTips(grid);
    // 格位 comes after 结果, so that the columns before it stay where they were.
    const QStringList headings = {"时间", "方式",   "模板",       "数据文件",  "打印行",
                                  "份数", "输出到", "页数",       "结果",      "格位",
                                  "编号", "校准",   "连背景打印", "超出文本框"};
    const int kDataColumn = 3, kCellsColumn = 9, kOverflowColumn = 13;
    grid->setColumnCount(int(headings.size()));
    grid->setHorizontalHeaderLabels(headings);
    grid->setRowCount(int(m_records.size()));
    grid->verticalHeader()->hide();
    for (int r = 0; r < m_records.size(); ++r) {
        const PrintRecord& p = m_records[r];
        QString data = QFileInfo(p.dataFile).fileName();
        if (!p.sheet.isEmpty() && !data.isEmpty())
            data += QStringLiteral(" · ") + p.sheet;
        QString copies = QString::number(p.copies);
        if (p.copies > 1)
            copies += p.collate ? QStringLiteral("（逐份）") : QStringLiteral("（不逐份）");
        const QString target = p.output + QStringLiteral("：") + p.target;
        const CellsShown inCells = cellsShown(p);
        const QStringList cells = {p.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                   p.source,
                                   p.templateId + QLatin1Char(' ') + p.templateName,
                                   data,
                                   p.rows.isEmpty() ? QStringLiteral("—") : p.rows,
                                   copies,
                                   target,
                                   PrintHistory::pagesText(p),
                                   PrintHistory::outcomeText(p),
                                   inCells.text,
                                   PrintHistory::numbersText(p),
                                   p.calibration.isEmpty() ? QStringLiteral("无") : p.calibration,
                                   p.background ? QStringLiteral("是") : QStringLiteral("否"),
                                   overflowCell(p.overflows)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The whole path, each record's cell and the whole overflow message on hover.
            item->setToolTip(c == kDataColumn       ? p.dataFile
                             : c == kCellsColumn    ? inCells.toolTip
                             : c == kOverflowColumn ? p.overflows
                                                    : cells[c]);
            grid->setItem(r, c, item);
        }
    }
    // Long paths, messages and number lists are cut short; the whole text shows on hover. The
    // overflows take what room is left.
    grid->resizeColumnsToContents();
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnWidth(c, std::min(grid->columnWidth(c), 200));
    grid->horizontalHeader()->setStretchLastSection(true);
    if (!m_records.isEmpty())
        grid->selectRow(0);
    m_ui->按钮_重新打印->setEnabled(!m_records.isEmpty());
    connect(m_ui->按钮_重新打印, &QPushButton::clicked, this, &PrintHistoryWindow::chooseReprint);
    connect(grid, &QTableWidget::cellDoubleClicked, this, &PrintHistoryWindow::chooseReprint);
    connect(m_ui->按钮_关闭, &QPushButton::clicked, this, &QDialog::reject);
}

PrintHistoryWindow::~PrintHistoryWindow() = default;

void PrintHistoryWindow::chooseReprint() {
    const int row = m_ui->高级表格_打印记录->currentRow();
    if (row < 0 || row >= m_records.size()) {
        m_prompter.message(this, QStringLiteral("请先选中一条打印记录。"));
        return;
    }
    if (m_records[row].dataFile.isEmpty()) {
        m_prompter.message(this,
                           QStringLiteral("这条记录没有使用数据表，请直接用“单个打印”再打印。"));
        return;
    }
    m_reprint = m_records[row];
    accept();
}
