#include "editing/TextItemDialog.h"

#include "widgets/Icons.h"
#include "widgets/Prompter.h"
#include "editing/TextItemFields.h"
#include "store/TemplateStore.h"
#include "ui_TextItemDialog.h"

TextItemDialog::TextItemDialog(TemplateStore& store, Prompter& prompter, const QString& templateId,
                               QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TextItemDialog>()), m_store(store),
      m_prompter(prompter), m_templateId(templateId) {
    m_ui->setupUi(this);
    applyIcons(this);
    if (const std::optional<TemplateRow> row = m_store.readTemplate(templateId))
        m_ui->编辑框_所属模板->setText(row->name);
    TextItemFields* fields = m_ui->文本属性字段;
    fields->setPrompter(m_prompter);
    // A new item starts as the form shows it, under the template's next id.
    TextItemRow fresh = fields->read();
    fresh.id = m_store.nextTextItemId(templateId);
    fields->fill(fresh);
    connect(m_ui->按钮_保存文本属性, &QPushButton::clicked, this, &TextItemDialog::save);
    // 所属模板 only names the template; typing starts with the item's name.
    fields->focusName();
}

TextItemDialog::~TextItemDialog() = default;

void TextItemDialog::save() {
    TextItemRow row = m_ui->文本属性字段->read();
    if (row.name.trimmed().isEmpty()) {
        m_prompter.message(this, QStringLiteral("为便于识别，请输入文本名称"));
        return;
    }
    row.templateId = m_templateId;
    if (row.id.trimmed().isEmpty()) {
        m_prompter.message(this, QStringLiteral("文本编号不能为空"));
        return;
    }
    if (m_store.textItemExists(row.id)) {
        m_prompter.message(this, QStringLiteral("文本编号“%1”已存在，请换一个编号。").arg(row.id));
        return;
    }
    if (!m_store.insertTextItem(row)) {
        m_prompter.message(this, QStringLiteral("保存失败：") + m_store.lastError());
        return;
    }
    m_savedId = row.id;
    accept();
}
