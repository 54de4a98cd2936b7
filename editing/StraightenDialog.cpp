#include "editing/StraightenDialog.h"

#include "widgets/Prompter.h"
#include "ui_StraightenDialog.h"

#include <QLabel>
#include <QPixmap>

namespace {

void showPicture(QLabel* box, const QByteArray& bytes) {
    QPixmap picture;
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
    : StraightenDialog(scan, straighten::straighten(scan, widthMm, heightMm), parent) {}

StraightenDialog::StraightenDialog(const QByteArray& scan, const StraightenResult& result,
                                   QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::StraightenDialog>()), m_scan(scan),
      m_result(result) {
    m_ui->setupUi(this);
    connect(m_ui->按钮_用校正图, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->按钮_保留原图, &QPushButton::clicked, this, &QDialog::reject);
    showPictures(scan);
}

StraightenDialog::~StraightenDialog() = default;

void StraightenDialog::showPictures(const QByteArray& scan) {
    showPicture(m_ui->图片框_校正前, scan);
    showPicture(m_ui->图片框_校正后, m_result.picture);
    m_ui->标签_校正结果->setText(straighten::summary(m_result));
    m_ui->按钮_用校正图->setEnabled(m_result.changed);
    (m_result.changed ? m_ui->按钮_用校正图 : m_ui->按钮_保留原图)->setDefault(true);
}

QByteArray StraightenDialog::kept() const {
    return QDialog::result() == QDialog::Accepted && m_result.changed ? m_result.picture : m_scan;
}

QByteArray offerStraighten(Prompter& prompter, QWidget* parent, const QByteArray& picture,
                           double widthMm, double heightMm, bool always) {
    const StraightenResult result = straighten::straighten(picture, widthMm, heightMm);
    if (!always && !result.changed)
        return picture;
    StraightenDialog dialog(picture, result, parent);
    prompter.exec(dialog);
    return dialog.kept();
}
