#pragma once

#include <QDialog>
#include <QSize>
#include <memory>

namespace Ui {
class ExportSizeDialog;
}

// 设置图像像素: the pixel size of an exported picture, starting at the preview surface's size.
// 0 and negative values are kept as typed; the export gives them their meaning.
class ExportSizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportSizeDialog(QSize surface, QWidget* parent = nullptr);
    ~ExportSizeDialog() override;

    // False when the window was closed without 按钮_确定; the export size then stays as it was.
    bool confirmed() const { return m_confirmed; }
    qint64 exportWidth() const { return m_width; }
    qint64 exportHeight() const { return m_height; }

private:
    void confirm();

    std::unique_ptr<Ui::ExportSizeDialog> m_ui;
    bool m_confirmed = false;
    qint64 m_width = 0;
    qint64 m_height = 0;
};
