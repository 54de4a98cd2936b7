/*
 * Collects a scanner, a resolution and colour or grey, then runs one scan over the template's
 * paper plus a margin. A failed scan leaves its message in the dialog so the user can try again,
 * while a picture closes it as accepted and waits in m_scanned for the caller.
 */
#include "editing/ScanDialog.h"

#include "ui_ScanDialog.h"

#include <QApplication>

namespace {
// Scanned beyond the paper, so that its edges show against the bed all round.
constexpr double kMarginMm = 10;
} // namespace

ScanDialog::ScanDialog(const QList<ScanDevice>& devices, double widthMm, double heightMm,
                       QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ScanDialog>()), m_devices(devices),
      m_widthMm(widthMm), m_heightMm(heightMm) {
    m_ui->setupUi(this);
    for (const ScanDevice& d : m_devices)
        m_ui->组合框_扫描仪->addItem(QStringLiteral("%1（%2）").arg(d.label, d.name));
    for (int dpi : {150, 200, 300})
        m_ui->组合框_分辨率->addItem(QStringLiteral("%1 dpi").arg(dpi), dpi);
    // Index 2 is the third entry added above, so 300 dpi is preselected.
    m_ui->组合框_分辨率->setCurrentIndex(2);
    m_ui->标签_扫描范围->setText(
        QStringLiteral("扫描范围：从玻璃的左上角起 %1 × %2 mm（模板的纸张多 %3 mm）。请把纸张放在"
                       "离左上角几毫米处，盖上深色的衬纸，校正时才能找到纸张的边缘。")
            .arg(widthMm + kMarginMm)
            .arg(heightMm + kMarginMm)
            .arg(kMarginMm));
    connect(m_ui->按钮_扫描, &QPushButton::clicked, this, &ScanDialog::scan);
    connect(m_ui->按钮_取消, &QPushButton::clicked, this, &QDialog::reject);
    m_ui->按钮_扫描->setEnabled(!m_devices.isEmpty());
}

ScanDialog::~ScanDialog() = default;

void ScanDialog::scan() {
    const int i = m_ui->组合框_扫描仪->currentIndex();
    if (i < 0 || i >= m_devices.size())
        return;
    ScanRequest request;
    request.device = m_devices[i].name;
    request.dpi = m_ui->组合框_分辨率->currentData().toInt();
    request.colour = m_ui->单选框_彩色->isChecked();
    // The same sum as in the label: A4 paper of 210 × 297 mm asks for 220 × 307 mm.
    request.widthMm = m_widthMm + kMarginMm;
    request.heightMm = m_heightMm + kMarginMm;
    m_ui->标签_扫描状态->setText(QStringLiteral("正在扫描…"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    m_scanned = scanner::scan(request, &error);
    QApplication::restoreOverrideCursor();
    // A null image is the sign of failure; error then holds the text to show.
    if (m_scanned.isNull()) {
        m_ui->标签_扫描状态->setText(error);
        return;
    }
    accept();
}
