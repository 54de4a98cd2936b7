#pragma once

#include "scan/Scanner.h"

#include <QDialog>
#include <QImage>
#include <memory>

namespace Ui {
class ScanDialog;
}

// 扫描参考图: the scanner, 150 / 200 / 300 dpi, colour or grey, over the template's paper (cut
// to the glass); 扫描 scans and accepts with the picture, a failure stays open and says why.
class ScanDialog : public QDialog {
    Q_OBJECT
public:
    ScanDialog(const QList<ScanDevice>& devices, double widthMm, double heightMm,
               QWidget* parent = nullptr);
    ~ScanDialog() override;

    QImage scanned() const { return m_scanned; }

private:
    void scan();

    std::unique_ptr<Ui::ScanDialog> m_ui;
    QList<ScanDevice> m_devices;
    double m_widthMm;
    double m_heightMm;
    QImage m_scanned;
};
