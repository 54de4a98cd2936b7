/*
 * Runs the window's commands around the open template: picture export, backup, restore, printer
 * calibration, help, about and the preview's background colour. Each command asks through the
 * prompter, does its work through the store, renderer or a dialog, and reports failures in a
 * message. An empty path from a file dialog ends the command quietly. The colour lives in the ini
 * file, which is read again whenever it is applied. Restoring replaces the database under the open
 * document, so it relies on the window's hooks to leave the edits first and rebuild the list
 * afterwards.
 */
#include "app/MaintenanceController.h"

#include "app/AboutWindow.h"
#include "app/HelpWindow.h"
#include "app/Settings.h"
#include "document/TemplateDocument.h"
#include "editing/ColorButton.h"
#include "editing/ExportSizeDialog.h"
#include "editing/PrinterCalibrationDialog.h"
#include "render/PictureExport.h"
#include "render/Renderer.h"
#include "store/TemplateStore.h"
#include "widgets/Prompter.h"

#include <QFileInfo>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>

MaintenanceController::MaintenanceController(TemplateDocument& doc, TemplateStore& store,
                                             const ProgramHome& home, Prompter& prompter,
                                             QWidget* window, const Widgets& widgets, Hooks hooks)
    : QObject(window), m_doc(doc), m_store(store), m_home(home), m_prompter(prompter),
      m_window(window), m_w(widgets), m_hooks(std::move(hooks)) {
    // Only the button gets the stored colour here; the preview keeps its palette until
    // applyBackgroundColour() runs.
    setColorValue(m_w.colourButton, readBackgroundColour(m_home.iniPath()));
    // Without auto fill the viewport would not paint its palette's Window colour, and the setting
    // would not show.
    m_w.previewBox->viewport()->setAutoFillBackground(true);
    setupColorButton(m_w.colourButton, m_prompter, [this](int value) {
        if (!writeBackgroundColour(m_home.iniPath(), value))
            m_prompter.message(m_window,
                               QStringLiteral("无法保存预览背景色设置：%1").arg(m_home.iniPath()));
        // Runs after a failed write too: the colour is read back from the ini file, so button and
        // preview show what is stored, not the pick that was lost.
        applyBackgroundColour();
    });
}

void MaintenanceController::applyBackgroundColour() {
    const QColor colour = renderer::colorFromValue(readBackgroundColour(m_home.iniPath()));
    for (QWidget* w : {static_cast<QWidget*>(m_w.previewBox), m_w.previewBox->viewport()}) {
        // A copy of the widget's own palette with one role changed, so its other colours stay as
        // they were.
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, colour);
        w->setPalette(palette);
    }
    setColorValue(m_w.colourButton, renderer::valueFromColor(colour));
}

void MaintenanceController::exportPicture() {
    // Taken once, with the background, so the size offered, the size resolved and the picture
    // drawn all come from the same page.
    const Page page = m_doc.page(true);
    ExportSizeDialog sizeDialog(page.canvasSize(), m_window);
    m_prompter.exec(sizeDialog);
    if (sizeDialog.confirmed()) {
        // Kept in members: when the size dialog is left unconfirmed, the export goes on with the
        // size last confirmed, or 0 by 0 if there was none yet.
        m_exportWidth = sizeDialog.exportWidth();
        m_exportHeight = sizeDialog.exportHeight();
    }
    const QString path = m_prompter.saveFile(
        m_window, QStringLiteral("导出图片"),
        QStringLiteral("JPG图片|*.jpg|PNG图片|*.png|BMP图片|*.bmp"), QStringLiteral("jpg"));
    if (path.isEmpty())
        return;
    const auto size = picture_export::resolveSize(m_exportWidth, m_exportHeight, page.canvasSize());
    if (!size) {
        m_prompter.message(m_window, QStringLiteral("图片尺寸无效，未生成图片。"));
        return;
    }
    QString error;
    if (!picture_export::writeImage(renderer::renderToImage(page, *size), path, &error))
        m_prompter.message(m_window, error);
}

void MaintenanceController::backupData() {
    const QString path =
        m_prompter.saveFile(m_window, QStringLiteral("数据备份"),
                            QStringLiteral("模板数据库|*.db|所有文件|*.*"), QStringLiteral("db"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).absoluteFilePath() == m_store.path()) {
        m_prompter.message(m_window, QStringLiteral("不能备份到当前使用的数据库文件。"));
        return;
    }
    if (m_store.backupTo(path))
        m_prompter.message(m_window, QStringLiteral("数据备份完成：%1").arg(path));
    else
        m_prompter.message(m_window, QStringLiteral("数据备份失败：%1").arg(m_store.lastError()));
}

void MaintenanceController::restoreData() {
    const QString path = m_prompter.openFile(m_window, QStringLiteral("数据恢复"),
                                             QStringLiteral("模板数据库|*.db|所有文件|*.*"));
    if (path.isEmpty())
        return;
    if (!TemplateStore::isTemplateDatabase(path)) {
        m_prompter.message(m_window,
                           QStringLiteral("所选文件不是有效的模板数据库，未做任何改动。"));
        return;
    }
    // Asked before leaveItems(), so a user who declines the restore is not first made to decide
    // about unsaved edits. Nothing has been changed up to restoreFrom().
    if (!m_prompter.confirm(m_window, QStringLiteral("恢复数据将用所选备份替换当前的全部模板，"
                                                     "当前数据库会另存一份副本。确定要恢复么？")))
        return;
    if (!m_hooks.leaveItems())
        return;
    QString kept;
    if (!m_store.restoreFrom(path, &kept)) {
        m_prompter.message(m_window, QStringLiteral("数据恢复失败：%1").arg(m_store.lastError()));
        return;
    }
    // Only after a successful restore: the open document came from the replaced database. It is
    // closed before restored() reloads the list, which then opens on the new data. After a failure
    // the document stays open.
    m_doc.close();
    m_hooks.restored();
    m_prompter.message(m_window, QStringLiteral("数据恢复完成。原数据库已另存为：%1").arg(kept));
}

// The dialog starts on the printer last used in this session, or on the system's default before
// the first print. With no template open it gets an empty Page.
void MaintenanceController::calibratePrinter() {
    // The sheet goes on the open template's paper, so it is measured on the paper in use.
    PrinterCalibrationDialog dialog(
        QPrinterInfo::availablePrinterNames(), m_doc.isOpen() ? m_doc.page(false) : Page(),
        m_home.iniPath(), m_prompter, m_window,
        m_hooks.printerName().value_or(QPrinterInfo::defaultPrinterName()));
    m_prompter.exec(dialog);
}

void MaintenanceController::showAbout() {
    AboutWindow about(m_window);
    m_prompter.exec(about);
}

void MaintenanceController::showHelp() {
    HelpWindow help(m_home.helpPath(), m_window);
    m_prompter.exec(help);
}
