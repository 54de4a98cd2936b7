#include "editing/TextItemDialog.h"

#include "widgets/Icons.h"
#include "widgets/Prompter.h"
#include "document/TemplateDocument.h"
#include "editing/ItemDialogSave.h"
#include "editing/TextItemFields.h"
#include "ui_TextItemDialog.h"

#include <cmath>

TextItemDialog::TextItemDialog(TemplateDocument& doc, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TextItemDialog>()), m_doc(doc),
      m_prompter(prompter) {
    m_ui->setupUi(this);
    applyIcons(this);
    m_ui->编辑框_所属模板->setText(m_doc.storedTemplate().name);
    TextItemFields* fields = m_ui->文本属性字段;
    fields->setPrompter(m_prompter);
    fields->setFieldNames([this] { return m_doc.fieldNames(); });
    // A new item starts as the form shows it, under the template's next id.
    TextItemRow fresh = fields->read();
    fresh.id = m_doc.nextItemId(TemplateDocument::Kind::Text);
    fields->fill(fresh);
    connect(m_ui->按钮_保存文本属性, &QPushButton::clicked, this, &TextItemDialog::save);
    // 所属模板 only names the template; typing starts with the item's name.
    fields->focusName();
}

TextItemDialog::~TextItemDialog() = default;

void TextItemDialog::startAt(const QRectF& place) {
    TextItemFields* fields = m_ui->文本属性字段;
    TextItemRow row = fields->read();
    row.left = std::round(place.left());
    row.top = std::round(place.top());
    fields->fill(row);
    m_box = place.width() >= 1 ? QSizeF(std::round(place.width()), std::round(place.height()))
                               : QSizeF();
    fields->focusName();
}

void TextItemDialog::save() {
    TextItemRow row = m_ui->文本属性字段->read();
    if (row.name.trimmed().isEmpty()) {
        m_prompter.message(this, QStringLiteral("为便于识别，请输入文本名称"));
        return;
    }
    if (row.id.trimmed().isEmpty()) {
        m_prompter.message(this, QStringLiteral("文本编号不能为空"));
        return;
    }
    if (!m_box.isEmpty()) {
        row.box.width = m_box.width();
        row.box.height = m_box.height();
    }
    // A taken id is refused there, with the message the user sees.
    addItemAndClose(*this, m_doc, m_prompter, row, m_savedId);
}
