#include "app/PrintHistoryWindow.h"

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

} // namespace

PrintHistoryWindow::PrintHistoryWindow(Prompter& prompter, QList<PrintRecord> records,
                                       QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::PrintHistoryWindow>()), m_prompter(prompter),
      m_records(std::move(records)) {
    m_ui->setupUi(this);
    QTableWidget* grid = m_ui->高级表格_打印记录;
    showCutCellsInToolTips(grid);
    const QStringList headings = {"时间", "方式",       "模板",      "数据文件", "打印行",
                                  "份数", "输出到",     "页数",      "结果",     "编号",
                                  "校准", "连背景打印", "超出文本框"};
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
        const QStringList cells = {p.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                   p.source,
                                   p.templateId + QLatin1Char(' ') + p.templateName,
                                   data,
                                   p.rows.isEmpty() ? QStringLiteral("—") : p.rows,
                                   copies,
                                   target,
                                   PrintHistory::pagesText(p),
                                   PrintHistory::outcomeText(p),
                                   PrintHistory::numbersText(p),
                                   p.calibration.isEmpty() ? QStringLiteral("无") : p.calibration,
                                   p.background ? QStringLiteral("是") : QStringLiteral("否"),
                                   overflowCell(p.overflows)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The whole path, and the whole overflow message, on hover.
            item->setToolTip(c == 3 ? p.dataFile : c == 12 ? p.overflows : cells[c]);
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
