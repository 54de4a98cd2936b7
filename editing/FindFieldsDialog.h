#pragma once

#include "scan/FieldFinder.h"

#include <QDialog>
#include <QList>
#include <memory>

namespace Ui {
class FindFieldsDialog;
}

// 识别填写位置: the writing places found on the reference picture, marked on it, one ticked line
// each; 添加 accepts with the ticked ones.
class FindFieldsDialog : public QDialog {
    Q_OBJECT
public:
    FindFieldsDialog(const QByteArray& picture, double widthMm, double heightMm,
                     const QList<FieldProposal>& proposals, QWidget* parent = nullptr);
    ~FindFieldsDialog() override;

    QList<FieldProposal> ticked() const;

private:
    void showPicture(const QByteArray& picture, double widthMm, double heightMm);

    std::unique_ptr<Ui::FindFieldsDialog> m_ui;
    QList<FieldProposal> m_proposals;
};
