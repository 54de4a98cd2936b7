#include "app/ImportExcelDialog.h"

#include "app/DatabaseImportDialog.h"
#include "widgets/CellToolTips.h"
#include "widgets/Prompter.h"
#include "data/ReadMessages.h"
#include "data/SpreadsheetReader.h"
#include "store/Identifiers.h"
#include "ui_ImportExcelDialog.h"

#include <QComboBox>
#include <QLabel>

namespace {
constexpr int kPreviewRows = 20;
}

ImportExcelDialog::ImportExcelDialog(Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ImportExcelDialog>()), m_prompter(prompter) {
    m_ui->setupUi(this);
    showCutCellsInToolTips(m_ui->高级表格_预览);
    connect(m_ui->按钮_选择文件, &QPushButton::clicked, this, &ImportExcelDialog::chooseFile);
    connect(m_ui->组合框_工作表, &QComboBox::currentTextChanged, this,
            &ImportExcelDialog::showPreview);
    connect(m_ui->按钮_导入, &QPushButton::clicked, this, &ImportExcelDialog::importTable);
    connect(m_ui->按钮_取消, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->按钮_从数据库导入, &QPushButton::clicked, this,
            &ImportExcelDialog::importFromDatabase);
    // A sheet without headings: every row is data, the columns are 第1列, 第2列, …
    connect(m_ui->选择框_无标题行, &QCheckBox::toggled, this,
            [this](bool noHeader) { m_ui->编辑框_行号->setEnabled(!noHeader); });
    m_ui->按钮_导入->setEnabled(false);
    // A text file's encoding: the one found, which the user may change when it reads wrong.
    m_encodingLabel = new QLabel(QStringLiteral("文字编码："), this);
    m_encodingLabel->setObjectName(QStringLiteral("标签_编码"));
    m_encodingLabel->setGeometry(320, 80, 80, 22);
    m_encoding = new QComboBox(this);
    m_encoding->setObjectName(QStringLiteral("组合框_编码"));
    m_encoding->setGeometry(400, 80, 188, 22);
    m_encoding->setEditable(true);
    m_encoding->addItems({QStringLiteral("自动识别"), QStringLiteral("UTF-8"),
                          QStringLiteral("GB18030"), QStringLiteral("Windows-1252"),
                          QStringLiteral("Big5")});
    m_encodingLabel->hide();
    m_encoding->hide();
    connect(m_encoding, &QComboBox::activated, this, &ImportExcelDialog::showPreview);
}

QString ImportExcelDialog::chosenEncoding() const {
    return m_encoding->currentIndex() <= 0 ? QString() : m_encoding->currentText().trimmed();
}

ImportExcelDialog::~ImportExcelDialog() = default;

void ImportExcelDialog::chooseFile() {
    const QString path = m_prompter.openFile(
        this, QStringLiteral("选择电子表格"),
        QStringLiteral("电子表格|*.xlsx;*.xls;*.ods;*.csv|CSV文件|*.csv;*.txt|所有文件|*.*"));
    if (!path.isEmpty())
        openFile(path);
}

bool ImportExcelDialog::openFile(const QString& path) {
    QString error;
    const auto sheets = SpreadsheetReader::sheetNames(path, &error);
    if (!sheets || sheets->isEmpty()) {
        m_prompter.message(this, error.isEmpty() ? QStringLiteral("该文件中没有工作表。") : error);
        return false;
    }
    m_path = path;
    m_ui->编辑框_文件路径->setText(path);
    m_ui->组合框_工作表->blockSignals(true);
    m_ui->组合框_工作表->clear();
    m_ui->组合框_工作表->addItems(*sheets);
    m_ui->组合框_工作表->blockSignals(false);
    m_ui->按钮_导入->setEnabled(true);
    m_encoding->setCurrentIndex(0);
    showPreview();
    return true;
}

void ImportExcelDialog::showPreview() {
    QTableWidget* grid = m_ui->高级表格_预览;
    grid->clear();
    grid->setRowCount(0);
    grid->setColumnCount(0);
    if (m_path.isEmpty())
        return;
    QString error;
    QString used;
    const auto rows = SpreadsheetReader::readRows(m_path, m_ui->组合框_工作表->currentText(),
                                                  kPreviewRows, &error, chosenEncoding(), &used);
    // Kept in sight after a name that could not be read, so that it can be changed.
    const bool text = !used.isEmpty() || !chosenEncoding().isEmpty();
    m_encodingLabel->setVisible(text);
    m_encoding->setVisible(text);
    if (m_encoding->currentIndex() <= 0)
        m_encoding->setItemText(0, used.isEmpty() ? QStringLiteral("自动识别")
                                                  : QStringLiteral("自动识别（%1）").arg(used));
    if (!rows) {
        m_prompter.message(this, error);
        return;
    }
    int columns = 0;
    for (const QStringList& r : *rows)
        columns = std::max(columns, int(r.size()));
    grid->setColumnCount(columns);
    grid->setRowCount(int(rows->size()));
    for (int r = 0; r < rows->size(); ++r)
        for (int c = 0; c < (*rows)[r].size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem((*rows)[r][c]));
}

void ImportExcelDialog::importTable() {
    if (m_path.isEmpty()) {
        m_prompter.message(this, QStringLiteral("请先选择要导入的电子表格文件。"));
        return;
    }
    const bool noHeader = m_ui->选择框_无标题行->isChecked();
    const qint64 headerRow = noHeader ? 0 : ids::leadingInteger(m_ui->编辑框_行号->text());
    if (!noHeader && headerRow < 1) {
        m_prompter.message(this, QStringLiteral("标题行号应为从 1 开始的整数。"));
        return;
    }
    QString error;
    auto table = SpreadsheetReader::readTable(m_path, m_ui->组合框_工作表->currentText(),
                                              int(headerRow), &error, chosenEncoding());
    if (!table) {
        m_prompter.message(this, error);
        return;
    }
    if (table->rows.isEmpty()) {
        m_prompter.message(this, noHeader ? QStringLiteral("表格中没有数据行。")
                                          : QStringLiteral("标题行下面没有数据行。"));
        return;
    }
    if (table->skippedRows > 0)
        m_prompter.message(this, readmsg::skippedEmptyRows(table->skippedRows));
    m_table = std::move(*table);
    accept();
}

void ImportExcelDialog::importFromDatabase() {
    DatabaseImportDialog dialog(m_prompter, this);
    if (!m_offeredDatabase.isEmpty())
        if (const auto kept = DatabaseSource::fromAddress(m_offeredDatabase, nullptr))
            dialog.offer(*kept);
    if (m_prompter.exec(dialog) != QDialog::Accepted || !dialog.table())
        return;
    m_table = *dialog.table();
    accept();
}
