/*
 * Shows a scan beside its straightened copy and lets the user decide which to keep. The current
 * attempt lives in m_result; showResult() redraws from it, first for the automatic result and
 * again after each correction by the printed border. offerStraighten() wraps the whole exchange:
 * it straightens, opens the dialog when there is reason to, and returns the bytes that kept()
 * selects.
 */
#include "editing/StraightenDialog.h"

#include "widgets/Prompter.h"
#include "ui_StraightenDialog.h"

#include <QDoubleValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

namespace {

void showPicture(QLabel* box, const QByteArray& bytes) {
    QPixmap picture;
    // Bytes that cannot be decoded, empty ones included, give a text in place of the picture.
    if (!picture.loadFromData(bytes)) {
        box->setText(QStringLiteral("（无法显示）"));
        return;
    }
    box->setPixmap(picture.scaled(box->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                  Qt::SmoothTransformation));
}

} // namespace

StraightenDialog::StraightenDialog(const QByteArray& scan, double widthMm, double heightMm,
                                   QWidget* parent)
    : StraightenDialog(scan, widthMm, heightMm, straighten::straighten(scan, widthMm, heightMm),
                       parent) {}

StraightenDialog::StraightenDialog(const QByteArray& scan, double widthMm, double heightMm,
                                   const StraightenResult& result, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::StraightenDialog>()), m_scan(scan),
      m_widthMm(widthMm), m_heightMm(heightMm), m_result(result) {
    m_ui->setupUi(this);
    connect(m_ui->按钮_用校正图, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->按钮_保留原图, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->按钮_按边框校正, &QPushButton::clicked, this,
            &StraightenDialog::straightenByBorder);
    QLineEdit* const margins[] = {m_ui->编辑框_边距左, m_ui->编辑框_边距上, m_ui->编辑框_边距右,
                                  m_ui->编辑框_边距下};
    // Margins are proposed just when the result reports a border. Without a proposal the boxes
    // hold 0.0 and are hidden, together with their label and button.
    const std::optional<BorderMargins> proposed =
        m_result.borderFound ? straighten::borderMargins(scan, widthMm, heightMm) : std::nullopt;
    const double values[] = {proposed ? proposed->left : 0, proposed ? proposed->top : 0,
                             proposed ? proposed->right : 0, proposed ? proposed->bottom : 0};
    for (int i = 0; i < 4; ++i) {
        margins[i]->setValidator(new QDoubleValidator(0, 200, 1, margins[i]));
        // Shown to one decimal, as the validator allows: a proposal of 12.34 appears as 12.3, and
        // that rounded figure is what straightenByBorder() reads back.
        margins[i]->setText(QString::number(values[i], 'f', 1));
        margins[i]->setVisible(proposed.has_value());
    }
    m_ui->标签_边框边距->setVisible(proposed.has_value());
    m_ui->按钮_按边框校正->setVisible(proposed.has_value());
    showPicture(m_ui->图片框_校正前, scan);
    showResult();
}

StraightenDialog::~StraightenDialog() = default;

void StraightenDialog::showResult() {
    showPicture(m_ui->图片框_校正后, m_result.picture);
    QString text = straighten::summary(m_result);
    // isHidden() tells whether the button was hidden explicitly. isVisible() would still be false
    // here when the constructor calls this, because the dialog is not on screen yet.
    if (!m_result.changed && !m_ui->按钮_按边框校正->isHidden())
        text += QStringLiteral("可以按表格印刷的外边框校正：请量出外边框距纸边的距离，确认后点"
                               "“按印刷边框校正”。");
    m_ui->标签_校正结果->setText(text);
    // An unchanged result cannot be accepted; the default button then moves to keeping the scan.
    m_ui->按钮_用校正图->setEnabled(m_result.changed);
    (m_result.changed ? m_ui->按钮_用校正图 : m_ui->按钮_保留原图)->setDefault(true);
}

void StraightenDialog::straightenByBorder() {
    const auto mm = [](QLineEdit* box) { return box->text().toDouble(); };
    const BorderMargins margins{mm(m_ui->编辑框_边距左), mm(m_ui->编辑框_边距上),
                                mm(m_ui->编辑框_边距右), mm(m_ui->编辑框_边距下)};
    // Works from the original scan, not from the last result, so repeated tries with other margins
    // do not add up. The new result replaces the old one even when it changed nothing.
    m_result = straighten::straightenByBorder(m_scan, m_widthMm, m_heightMm, margins);
    showResult();
}

QByteArray StraightenDialog::kept() const {
    // Both conditions are needed: a rejected dialog may hold a changed picture, and before the
    // dialog has been accepted result() is not Accepted, so the scan is returned.
    return QDialog::result() == QDialog::Accepted && m_result.changed ? m_result.picture : m_scan;
}

QByteArray offerStraighten(Prompter& prompter, QWidget* parent, const QByteArray& picture,
                           double widthMm, double heightMm, bool always) {
    const StraightenResult result = straighten::straighten(picture, widthMm, heightMm);
    if (!always && !result.changed)
        return picture;
    // Hands over the result already computed, so the picture is not straightened a second time.
    StraightenDialog dialog(picture, widthMm, heightMm, result, parent);
    prompter.exec(dialog);
    return dialog.kept();
}
