#pragma once

#include "data/DataTable.h"
#include "document/BatchRows.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class BatchPrintDialog;
}
class Prompter;
class QAbstractTableModel;
class QCheckBox;
class QSpinBox;
class QLabel;

// 批量打印: which data rows a batch prints (当前行到最后, 全部, 从第…到第…条, 勾选的行 in the row
// list below) and how many copies of each sheet, before the printer dialog. A batch of more
// than kPagesToAskAbout pages asks before it is accepted.
class BatchPrintDialog : public QDialog {
    Q_OBJECT
public:
    // `current` is the current data row (0-based); `initial` the choice shown first.
    BatchPrintDialog(Prompter& prompter, const DataTable& data, int current,
                     const BatchChoice& initial, QWidget* parent = nullptr);
    ~BatchPrintDialog() override;

    // A column 编号 after 表格行: what row `row` (0-based) prints as its running numbers, for
    // counters that number by data row. Without it the list has no such column.
    void showRowNumbers(std::function<QString(int row)> numbersOf);
    // A line 标签_打印前检查 under the buttons: the check before paper of the rows chosen,
    // again whenever the choice changes. Without it the window has no such line.
    void showCheck(std::function<QString(const QList<int>& rows)> checkOf);

    // A template laid out `perSheet` to a sheet: 起始位置 (the cell of the first sheet the batch
    // starts at, from 1, so a partly used sheet is used up) and 打印格线, below the copies.
    void showSheetCells(int perSheet, int startCell);
    int startCell() const; // 1 without a layout
    bool outlines() const;

    // What is chosen now (after 打印…: what to print).
    BatchChoice choice() const;
    // The 0-based rows of the choice, in print order.
    QList<int> rows() const;
    int pages() const;

private:
    void showChoice(const BatchChoice& c);
    void showSummary();
    void confirm();

    std::unique_ptr<Ui::BatchPrintDialog> m_ui;
    Prompter& m_prompter;
    const DataTable& m_data;
    int m_current;
    QAbstractTableModel* m_rows = nullptr;
    QSpinBox* m_startCell = nullptr;
    QCheckBox* m_outlines = nullptr;
    std::function<QString(const QList<int>& rows)> m_checkOf;
    QLabel* m_checkLine = nullptr;
};
