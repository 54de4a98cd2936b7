#include "editing/TextItemDialog.h"

#include "widgets/Icons.h"
#include "widgets/Prompter.h"
#include "editing/ColorButton.h"
#include "editing/TextItemControls.h"
#include "document/TemplateDocument.h"
#include "editing/ItemDialogSave.h"
#include "ui_TextItemDialog.h"

TextItemDialog::TextItemDialog(TemplateDocument& doc, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TextItemDialog>()), m_doc(doc),
      m_prompter(prompter) {
    m_ui->setupUi(this);
    applyIcons(this);
    m_ui->编辑框_所属模板->setText(m_doc.storedTemplate().name);
    m_ui->编辑框_文本编号->setText(m_doc.nextItemId(TemplateDocument::Kind::Text));
    setupFontCombo(m_ui->组合框_文本字体);
    setupTextBoxButton(this, m_prompter);
    setColorValue(m_ui->颜色选择器_文本字色, 0);
    setupColorButton(m_ui->颜色选择器_文本字色, m_prompter, {});
    connect(m_ui->按钮_保存文本属性, &QPushButton::clicked, this, &TextItemDialog::save);
    // 所属模板 only names the template; typing starts with the item's name.
    m_ui->编辑框_文本名称->setFocus(Qt::OtherFocusReason);
}

TextItemDialog::~TextItemDialog() = default;

void TextItemDialog::save() {
    if (m_ui->编辑框_文本名称->text().trimmed().isEmpty()) {
        m_prompter.message(this, QStringLiteral("为便于识别，请输入文本名称"));
        return;
    }
    TextItemRow row = readTextItemControls(this);
    if (row.id.trimmed().isEmpty()) {
        m_prompter.message(this, QStringLiteral("文本编号不能为空"));
        return;
    }
    // A taken id is refused there, with the message the user sees.
    addItemAndClose(*this, m_doc, m_prompter, row, m_savedId);
}
