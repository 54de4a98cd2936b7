#pragma once

#include "document/PrintCheck.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class PrintCheckDialog;
}
class MergeJob;

// 打印前检查: what the check before paper found on the chosen sheets, a line each with a small
// picture of the sheet and the item framed on it. 仍然打印 accepts, 取消 rejects; a double
// click shows that data row in the main window's preview.
class PrintCheckDialog : public QDialog {
    Q_OBJECT
public:
    // `job` draws the small pictures; `showRow` takes a 0-based data row.
    PrintCheckDialog(MergeJob& job, const QList<print_check::Finding>& findings,
                     std::function<void(int row)> showRow, QWidget* parent = nullptr);
    ~PrintCheckDialog() override;

    // The one line above the list: how many sheets, how many findings of which kinds.
    static QString summaryLine(int sheets, const QList<print_check::Finding>& findings);

private:
    std::unique_ptr<Ui::PrintCheckDialog> m_ui;
};
