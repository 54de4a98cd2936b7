#pragma once

#include "store/SheetLayoutTable.h"

#include <QDialog>
#include <QSizeF>
#include <memory>
#include <optional>

namespace Ui {
class SheetLayoutDialog;
}
class Prompter;

// 拼版: lays the template's paper (one cell) out on a sheet: a stock sheet from the catalogue
// or any sheet, grid, margins, pitch and order, with a picture of the sheet as it stands. 确定
// keeps a layout whose cells fit the sheet (else it says by how much they miss); 不拼版 takes
// the layout away.
class SheetLayoutDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { Kept, Set, Removed };

    SheetLayoutDialog(Prompter& prompter, const QString& templateId,
                      const std::optional<SheetLayoutRow>& current, const QSizeF& cellMm,
                      QWidget* parent = nullptr);
    ~SheetLayoutDialog() override;

    Choice choice() const { return m_choice; }
    // The layout the fields hold now.
    SheetLayoutRow layout() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showLayout(const SheetLayoutRow& layout);
    void chooseSheet(int index);
    void edited();
    void confirm();
    void paintSheet();

    std::unique_ptr<Ui::SheetLayoutDialog> m_ui;
    Prompter& m_prompter;
    QString m_templateId;
    QSizeF m_cellMm;
    Choice m_choice = Choice::Kept;
    bool m_showing = false;
};
