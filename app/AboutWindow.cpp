/*
 * Builds a static about box: the constructor fills the form once and nothing changes afterwards.
 */
#include "app/AboutWindow.h"

#include "cli/Version.h"
#include "widgets/Icons.h"
#include "ui_AboutWindow.h"

#include <QPixmap>

AboutWindow::AboutWindow(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::AboutWindow>()) {
    m_ui->setupUi(this);
    applyIcons(this);
    m_ui->图片框1->setPixmap(QPixmap(QStringLiteral(":/icons/product.png")));
    m_ui->编辑框_软件名称->setText(QStringLiteral("程序名称：蓝舟排印台"));
    m_ui->编辑框_软件版本->setText(QStringLiteral("程序版本：") + kProgramVersion);
}

// Defaulted here because unique_ptr needs the complete Ui::AboutWindow to delete it.
AboutWindow::~AboutWindow() = default;
