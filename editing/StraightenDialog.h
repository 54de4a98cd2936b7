#pragma once

#include "scan/Straighten.h"

#include <QByteArray>
#include <QDialog>
#include <memory>

class Prompter;

namespace Ui {
class StraightenDialog;
}

// 校正参考图: the scan before and after 校正 side by side, with the turn and scale found or the
// reason nothing was changed; the user keeps either. When the sheet's edges do not show but the
// form's printed outer border does, its margins from the paper's edges are proposed for the
// user to confirm or correct, and 按印刷边框校正 corrects by them.
class StraightenDialog : public QDialog {
    Q_OBJECT
public:
    StraightenDialog(const QByteArray& scan, double widthMm, double heightMm,
                     QWidget* parent = nullptr);
    // The same for a 校正 already made.
    StraightenDialog(const QByteArray& scan, double widthMm, double heightMm,
                     const StraightenResult& result, QWidget* parent = nullptr);
    ~StraightenDialog() override;

    const StraightenResult& straightening() const { return m_result; }
    // The corrected picture after 用校正后的图 (accepted), the scan as it came otherwise.
    QByteArray kept() const;

private:
    void showResult();
    void straightenByBorder();

    std::unique_ptr<Ui::StraightenDialog> m_ui;
    QByteArray m_scan;
    double m_widthMm;
    double m_heightMm;
    StraightenResult m_result;
};

// The picture to use after one is chosen for a template of `widthMm` x `heightMm`: with
// `always` the dialog opens whatever 校正 found; otherwise only when the sheet's edges show,
// and a picture that is no scan on a bed is kept without a word.
QByteArray offerStraighten(Prompter& prompter, QWidget* parent, const QByteArray& picture,
                           double widthMm, double heightMm, bool always);
