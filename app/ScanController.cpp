#include "app/ScanController.h"

#include "document/TemplateDocument.h"
#include "editing/FindFieldsDialog.h"
#include "editing/ScanDialog.h"
#include "editing/StraightenDialog.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QBuffer>

ScanController::ScanController(TemplateDocument& doc, Prompter& prompter, QWidget* window,
                               std::function<bool()> leaveItems)
    : QObject(window), m_doc(doc), m_prompter(prompter), m_window(window),
      m_leaveItems(std::move(leaveItems)) {}

bool ScanController::ready() {
    if (!m_doc.isOpen()) {
        m_prompter.message(m_window, QStringLiteral("请先选择模板！"));
        return false;
    }
    return !m_leaveItems || m_leaveItems();
}

void ScanController::setBackground(const QByteArray& bytes) {
    TemplateRow row = m_doc.storedTemplate();
    if (row.background == bytes)
        return;
    row.background = bytes;
    QString error;
    if (!m_doc.editTemplate(row, false, &error))
        m_prompter.message(m_window, error);
}

void ScanController::scanBackground() {
    if (!ready())
        return;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QList<ScanDevice> devices = scanner::devices(&error);
    QApplication::restoreOverrideCursor();
    if (devices.isEmpty()) {
        m_prompter.message(m_window, error);
        return;
    }
    const TemplateRow& tpl = m_doc.storedTemplate();
    ScanDialog dialog(devices, tpl.width, tpl.height, m_window);
    if (m_prompter.exec(dialog) != QDialog::Accepted || dialog.scanned().isNull())
        return;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    dialog.scanned().save(&buffer, "JPG", 92);
    setBackground(offerStraighten(m_prompter, m_window, jpeg, tpl.width, tpl.height, true));
}

void ScanController::straightenBackground() {
    if (!ready())
        return;
    const TemplateRow& tpl = m_doc.storedTemplate();
    if (tpl.background.isEmpty()) {
        m_prompter.message(m_window, QStringLiteral("当前模板没有参考图片。"));
        return;
    }
    setBackground(offerStraighten(m_prompter, m_window, tpl.background, tpl.width, tpl.height, true));
}

void ScanController::findFields() {
    if (!ready())
        return;
    const TemplateRow tpl = m_doc.storedTemplate();
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QList<FieldProposal> found =
        field_finder::find(tpl.background, tpl.width, tpl.height, &error);
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        m_prompter.message(m_window, error);
        return;
    }
    if (found.isEmpty()) {
        m_prompter.message(m_window, QStringLiteral("参考图片上没有找到填写位置（以“：”结尾、后面"
                                                    "留空的标签，或照片框）。"));
        return;
    }
    FindFieldsDialog dialog(tpl.background, tpl.width, tpl.height, found, m_window);
    if (m_prompter.exec(dialog) != QDialog::Accepted)
        return;
    QList<TextItemRow> texts;
    QList<PictureItemRow> pictures;
    for (const FieldProposal& p : dialog.ticked()) {
        if (p.kind == FieldProposal::Kind::Text)
            texts << field_finder::textItem(p);
        else
            pictures << field_finder::pictureItem(p);
    }
    if ((!texts.isEmpty() || !pictures.isEmpty()) &&
        !m_doc.addItems(texts, pictures, QStringLiteral("识别填写位置"), &error))
        m_prompter.message(m_window, error);
}
