#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class HelpWindow;
}

// 操作说明: shows the help file beside the program, in whatever encoding it was saved.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(const QString& helpFilePath, QWidget* parent = nullptr);
    ~HelpWindow() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<Ui::HelpWindow> m_ui;
};
