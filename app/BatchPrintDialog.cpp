/*
 * Turns the state of the controls into a BatchChoice and resolves that to data rows. choice()
 * reads the widgets, rows() hands the result to batchRows() with the current row and the total,
 * and pages() multiplies by the copies. showSummary() works this out again after a change, so no
 * second copy of the choice has to be kept in step. showRowNumbers(), showCheck() and
 * showSheetCells() are optional additions made after construction, and confirm() stands between
 * the OK button and accept().
 */
#include "app/BatchPrintDialog.h"

#include "document/MergeJob.h"
#include "ui_BatchPrintDialog.h"
#include "widgets/CellToolTips.h"
#include "widgets/Prompter.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QSet>
#include <QSignalBlocker>

namespace {

// The data rows with a check box each: 条 (the row as the window counts it), 表格行 (the
// sheet's own number), 编号 (the row's own running numbers, when there are any), the cells.
class CheckedRowsModel : public QAbstractTableModel {
public:
    CheckedRowsModel(const DataTable& data, QObject* parent)
        : QAbstractTableModel(parent), m_data(data) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(m_data.rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : firstCell() + int(m_data.columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return QVariant();
        const int row = index.row();
        // Marks are stored under the 1-based number shown to the user, so model row 0 is looked up
        // as 1.
        if (index.column() == 0 && role == Qt::CheckStateRole)
            return m_checked.contains(row + 1) ? Qt::Checked : Qt::Unchecked;
        if (role != Qt::DisplayRole)
            return QVariant();
        if (index.column() == 0)
            return row + 1;
        if (index.column() == 1)
            return m_data.sheetRowOf(row);
        // With numbering on, firstCell() is 3 and column 2 holds the numbers. With it off,
        // firstCell() is 2 and this test fails for column 2, so an empty function is not called.
        if (index.column() < firstCell())
            return m_numbersOf(row);
        return m_data.rows.cell(row, index.column() - firstCell());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        if (section == 0)
            return QStringLiteral("条");
        if (section == 1)
            return QStringLiteral("表格行");
        if (section < firstCell())
            return QStringLiteral("编号");
        return m_data.columns.value(section - firstCell());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }
    // Takes nothing but a check mark in column 0. The dataChanged it emits is what makes the
    // dialog switch to the checked-rows choice.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (index.column() != 0 || role != Qt::CheckStateRole)
            return false;
        if (value.toInt() == Qt::Checked)
            m_checked.insert(index.row() + 1);
        else
            m_checked.remove(index.row() + 1);
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    QList<int> checked() const {
        // A QSet has no order, so the numbers are sorted: marks set on 5 and then 2 come back as
        // 2, 5.
        QList<int> rows(m_checked.begin(), m_checked.end());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Resets the model instead of emitting dataChanged, so filling in marks from code does not by
    // itself switch the dialog to the checked-rows choice. Duplicates in `rows` collapse in the
    // set.
    void setChecked(const QList<int>& rows) {
        beginResetModel();
        m_checked = QSet<int>(rows.begin(), rows.end());
        endResetModel();
    }
    // Counts from 1 to match the stored numbers; with `on` false the empty list removes the marks.
    void checkAll(bool on) {
        QList<int> rows;
        if (on)
            for (int r = 1; r <= rowCount(); ++r)
                rows << r;
        setChecked(rows);
    }

    void setNumbers(std::function<QString(int)> numbersOf) {
        // A full reset is needed because the column count changes: setting a function moves the
        // first cell from column 2 to column 3.
        beginResetModel();
        m_numbersOf = std::move(numbersOf);
        endResetModel();
    }

private:
    int firstCell() const { return m_numbersOf ? 3 : 2; }

    // Held by reference, as in the dialog, so the caller's table must outlive both.
    const DataTable& m_data;
    QSet<int> m_checked;
    std::function<QString(int)> m_numbersOf;
};

// The header knows the model only by its base class. The cast holds because the dialog's
// constructor stores a CheckedRowsModel in m_rows and nothing replaces it.
CheckedRowsModel* model(QAbstractTableModel* m) {
    return static_cast<CheckedRowsModel*>(m);
}

} // namespace

BatchPrintDialog::BatchPrintDialog(Prompter& prompter, const DataTable& data, int current,
                                   const BatchChoice& initial, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::BatchPrintDialog>()), m_prompter(prompter),
      m_data(data), m_current(current) {
    m_ui->setupUi(this);
    const int total = int(data.rows.size());
    m_ui->单选框_当前行到最后->setText(
        QStringLiteral("当前行到最后（第 %1 条起）").arg(current + 1));
    m_ui->单选框_全部->setText(QStringLiteral("全部（共 %1 条）").arg(total));
    // An empty table still gets the range 1 to 1, since a maximum of 0 would lie below the
    // minimum.
    for (QSpinBox* box : {m_ui->编辑框_起始条, m_ui->编辑框_结束条})
        box->setRange(1, std::max(total, 1));
    m_ui->编辑框_份数->setRange(1, BatchChoice::kMaxCopies);

    m_rows = new CheckedRowsModel(data, this);
    QTableView* list = m_ui->高级表格_数据行;
    list->setModel(m_rows);
    showCutCellsInToolTips(list);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->horizontalHeader()->setStretchLastSection(true);
    list->setColumnWidth(0, 64);
    list->setColumnWidth(1, 56);
    // Runs before the connections below, so that presetting the controls does not count as the
    // user touching them.
    showChoice(initial);

    // Touching a control of a choice takes that choice.
    const auto take = [this](QRadioButton* choice) {
        return [this, choice] {
            choice->setChecked(true);
            showSummary();
        };
    };
    connect(m_ui->编辑框_起始条, &QSpinBox::valueChanged, this, take(m_ui->单选框_从第到第));
    connect(m_ui->编辑框_结束条, &QSpinBox::valueChanged, this, take(m_ui->单选框_从第到第));
    connect(m_rows, &QAbstractItemModel::dataChanged, this, take(m_ui->单选框_勾选的行));
    connect(m_ui->按钮_全部勾选, &QPushButton::clicked, this, [this, take] {
        // checkAll() resets the model without dataChanged, so the choice has to be taken
        // explicitly on the next line.
        model(m_rows)->checkAll(true);
        take(m_ui->单选框_勾选的行)();
    });
    // Removing the marks leaves the chosen range as it is and refreshes only the count.
    connect(m_ui->按钮_全不勾选, &QPushButton::clicked, this, [this] {
        model(m_rows)->checkAll(false);
        showSummary();
    });
    for (QRadioButton* r : {m_ui->单选框_当前行到最后, m_ui->单选框_全部, m_ui->单选框_从第到第,
                            m_ui->单选框_勾选的行})
        connect(r, &QRadioButton::toggled, this, &BatchPrintDialog::showSummary);
    connect(m_ui->编辑框_份数, &QSpinBox::valueChanged, this, &BatchPrintDialog::showSummary);
    connect(m_ui->选择框_逐份打印, &QCheckBox::toggled, this, &BatchPrintDialog::showSummary);
    connect(m_ui->按钮_确定, &QPushButton::clicked, this, &BatchPrintDialog::confirm);
    connect(m_ui->按钮_取消, &QPushButton::clicked, this, &QDialog::reject);
    m_ui->按钮_确定->setDefault(true);
    showSummary();
}

BatchPrintDialog::~BatchPrintDialog() = default;

void BatchPrintDialog::showChoice(const BatchChoice& c) {
    const QSignalBlocker a(m_ui->编辑框_起始条), b(m_ui->编辑框_结束条);
    // For the other ranges the boxes are preset to the current row up to the last one: with
    // m_current 4 and 20 rows they show 5 and 20.
    m_ui->编辑框_起始条->setValue(c.range == BatchChoice::Range::FromTo ? c.from : m_current + 1);
    m_ui->编辑框_结束条->setValue(c.range == BatchChoice::Range::FromTo ? c.to
                                                                        : int(m_data.rows.size()));
    model(m_rows)->setChecked(c.checked);
    switch (c.range) {
    case BatchChoice::Range::FromCurrent:
        m_ui->单选框_当前行到最后->setChecked(true);
        break;
    case BatchChoice::Range::All:
        m_ui->单选框_全部->setChecked(true);
        break;
    case BatchChoice::Range::FromTo:
        m_ui->单选框_从第到第->setChecked(true);
        break;
    case BatchChoice::Range::Checked:
        m_ui->单选框_勾选的行->setChecked(true);
        break;
    }
    m_ui->编辑框_份数->setValue(c.copies);
    m_ui->选择框_逐份打印->setChecked(c.collate);
    // A reprint shows its first row.
    if (c.range == BatchChoice::Range::FromTo || !c.checked.isEmpty()) {
        // Record numbers are 1-based and model rows 0-based, so a batch beginning at record 7
        // scrolls to model row 6.
        const int first = c.range == BatchChoice::Range::FromTo ? c.from : c.checked.first();
        m_ui->高级表格_数据行->scrollTo(m_rows->index(first - 1, 0));
    }
}

void BatchPrintDialog::showRowNumbers(std::function<QString(int row)> numbersOf) {
    model(m_rows)->setNumbers(std::move(numbersOf));
}

// Can be called again to replace the function; the label and the extra height are added the first
// time only.
void BatchPrintDialog::showCheck(std::function<QString(const QList<int>& rows)> checkOf) {
    m_checkOf = std::move(checkOf);
    if (!m_checkLine) {
        // Below the buttons, the window grown by its height: the form's places stay.
        constexpr int kLine = 28;
        m_checkLine = new QLabel(this);
        m_checkLine->setObjectName(QStringLiteral("标签_打印前检查"));
        // Placed from the height before the resize: in a window 500 high the line starts at 496,
        // and the window then grows to 528.
        m_checkLine->setGeometry(12, height() - 4, width() - 24, kLine - 4);
        resize(width(), height() + kLine);
        setMinimumHeight(height());
    }
    showSummary();
}

// 当前行到最后 has no branch of its own, so the range then keeps the default of BatchChoice. The from
// and to numbers and the marks are filled in whatever the range is.
BatchChoice BatchPrintDialog::choice() const {
    BatchChoice c;
    if (m_ui->单选框_全部->isChecked())
        c.range = BatchChoice::Range::All;
    else if (m_ui->单选框_从第到第->isChecked())
        c.range = BatchChoice::Range::FromTo;
    else if (m_ui->单选框_勾选的行->isChecked())
        c.range = BatchChoice::Range::Checked;
    c.from = m_ui->编辑框_起始条->value();
    c.to = m_ui->编辑框_结束条->value();
    c.checked = model(m_rows)->checked();
    c.copies = m_ui->编辑框_份数->value();
    c.collate = m_ui->选择框_逐份打印->isChecked();
    return c;
}

// Call it once per dialog, as each call moves the buttons, grows the window by 34 and creates new
// widgets. It belongs before showCheck(), whose line is placed from the window height at that time
// and is not moved here.
void BatchPrintDialog::showSheetCells(int perSheet, int startCell) {
    // A row of its own under 分组框_份数; what lies below moves down to make room.
    constexpr int kRow = 34;
    const QRect copies = m_ui->分组框_份数->geometry();
    for (QWidget* w : {static_cast<QWidget*>(m_ui->标签_合计), static_cast<QWidget*>(m_ui->按钮_确定),
                       static_cast<QWidget*>(m_ui->按钮_取消)})
        w->move(w->x(), w->y() + kRow);
    resize(width(), height() + kRow);
    const int y = copies.bottom() + 8;
    auto* label = new QLabel(QStringLiteral("起始位置：第"), this);
    label->setObjectName(QStringLiteral("标签_起始位置"));
    label->setGeometry(copies.left() + 12, y, 80, 24);
    m_startCell = new QSpinBox(this);
    m_startCell->setObjectName(QStringLiteral("编辑框_起始位置"));
    m_startCell->setRange(1, std::max(perSheet, 1));
    // A start outside the sheet is pulled to its nearest cell: with 24 cells, 30 becomes 24 and 0
    // becomes 1.
    m_startCell->setValue(std::clamp(startCell, 1, std::max(perSheet, 1)));
    m_startCell->setGeometry(copies.left() + 92, y, 62, 24);
    auto* after = new QLabel(QStringLiteral("格（每张 %1 格）").arg(perSheet), this);
    after->setObjectName(QStringLiteral("标签_起始位置格"));
    after->setGeometry(copies.left() + 158, y, 130, 24);
    connect(m_startCell, &QSpinBox::valueChanged, this, &BatchPrintDialog::showSummary);
    m_outlines = new QCheckBox(QStringLiteral("打印格线（白纸试印对位）"), this);
    m_outlines->setObjectName(QStringLiteral("选择框_打印格线"));
    m_outlines->setGeometry(copies.left() + 300, y, 260, 24);
    showSummary();
}

int BatchPrintDialog::startCell() const {
    return m_startCell ? m_startCell->value() : 1;
}

bool BatchPrintDialog::outlines() const {
    return m_outlines && m_outlines->isChecked();
}

QList<int> BatchPrintDialog::rows() const {
    return batchRows(choice(), m_current, int(m_data.rows.size()));
}

// Counts one page for each row and copy, even with a layout: 10 rows in 2 copies make 20, although
// several may share a sheet of paper.
int BatchPrintDialog::pages() const {
    return int(rows().size()) * choice().copies;
}

void BatchPrintDialog::showSummary() {
    const BatchChoice c = choice();
    m_ui->单选框_勾选的行->setText(
        QStringLiteral("勾选的行（在下面的列表中勾选，已勾选 %1 条）").arg(c.checked.size()));
    const int sheets = int(rows().size());
    if (m_startCell) {
        // Laid out: cells, and the sheets they take from 起始位置 on.
        const int cells = sheets * c.copies;
        // The maximum of the start box doubles as the number of cells per sheet. showSheetCells()
        // keeps it at 1 or more, so the division below is defined.
        const int perSheet = m_startCell->maximum();
        // Cells skipped on the first sheet count as used: starting at cell 3 with 10 cells and 8
        // per sheet gives (2 + 9) / 8 + 1 = 2 sheets. No cells is a case apart, because (0 - 1) /
        // 8 + 1 truncates to 1.
        const int paper = cells > 0 ? (m_startCell->value() - 1 + cells - 1) / perSheet + 1 : 0;
        m_ui->标签_合计->setText(QStringLiteral("共 %1 条 × %2 份 = %3 格，%4 张纸")
                                     .arg(sheets)
                                     .arg(c.copies)
                                     .arg(cells)
                                     .arg(paper));
    } else {
        m_ui->标签_合计->setText(QStringLiteral("共 %1 条 × %2 份 = %3 页")
                                     .arg(sheets)
                                     .arg(c.copies)
                                     .arg(sheets * c.copies));
    }
    // Laid out, a record's copies take the cells after it: there are no sets to collate.
    m_ui->选择框_逐份打印->setEnabled(c.copies > 1 && !m_startCell);
    // The function runs on each refresh of the summary, so a slow one is felt at every change of a
    // control.
    if (m_checkOf && m_checkLine)
        m_checkLine->setText(m_checkOf(rows()));
}

// The mistakes tied to one range are tested first, each with its own message; the general test for
// zero pages then catches the rest, such as an empty table. A refusal returns without closing the
// dialog.
void BatchPrintDialog::confirm() {
    const BatchChoice c = choice();
    if (c.range == BatchChoice::Range::FromTo && c.from > c.to) {
        m_prompter.message(this, QStringLiteral("起始条号不能大于结束条号。"));
        return;
    }
    if (c.range == BatchChoice::Range::Checked && c.checked.isEmpty()) {
        m_prompter.message(this, QStringLiteral("请先在列表中勾选要打印的行。"));
        return;
    }
    // Copies count towards the limit as well: 30 rows in 10 copies are 300 pages.
    const int n = pages();
    if (n == 0) {
        m_prompter.message(this, print_messages::noRowsInRange());
        return;
    }
    // Paper is dear: a very long batch is started on purpose, not by a slip of the range.
    if (n > kPagesToAskAbout &&
        !m_prompter.confirm(this, QStringLiteral("将打印 %1 页，确定么？").arg(n)))
        return;
    accept();
}
