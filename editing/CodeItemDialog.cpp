#include "editing/CodeItemDialog.h"

#include "document/TemplateDocument.h"
#include "editing/ItemDialogSave.h"
#include "editing/CodeItemFields.h"
#include "render/CodeSymbol.h"
#include "render/PageBuilder.h"
#include "widgets/Icons.h"
#include "widgets/Prompter.h"
#include "ui_CodeItemDialog.h"

#include <cmath>

namespace {

// A new code's box: square for matrix codes, wide for bars and PDF417 (canvas px).
QSizeF defaultBox(const QString& symbology) {
    if (symbology == QLatin1String("QR") || symbology == QLatin1String("DataMatrix"))
        return QSizeF(120, 120);
    return QSizeF(260, 90);
}

} // namespace

CodeItemDialog::CodeItemDialog(TemplateDocument& doc, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CodeItemDialog>()), m_doc(doc),
      m_prompter(prompter) {
    m_ui->setupUi(this);
    applyIcons(this);
    m_ui->编辑框_所属模板->setText(m_doc.storedTemplate().name);
    m_itemId = m_doc.nextItemId(TemplateDocument::Kind::Code);
    CodeItemFields* fields = m_ui->条码属性字段;
    fields->setPrompter(prompter);
    CodeItemRow fresh;
    fresh.id = m_itemId;
    const QSizeF box = defaultBox(fresh.symbology);
    fresh.width = box.width();
    fresh.height = box.height();
    fields->fill(fresh);
    m_symbology = fresh.symbology;
    // A counter belongs to a saved item: set it from the panel once the item exists.
    fields->findChild<QWidget*>(QStringLiteral("按钮_条码计数器"))->setEnabled(false);
    connect(fields, &CodeItemFields::edited, this, &CodeItemDialog::edited);
    connect(m_ui->按钮_保存条码属性, &QPushButton::clicked, this, &CodeItemDialog::save);
}

CodeItemDialog::~CodeItemDialog() = default;

void CodeItemDialog::startAt(const QRectF& place) {
    CodeItemFields* fields = m_ui->条码属性字段;
    CodeItemRow row = fields->read();
    row.left = std::round(place.left());
    row.top = std::round(place.top());
    if (place.width() >= 1 && place.height() >= 1) {
        row.width = std::round(place.width());
        row.height = std::round(place.height());
    }
    fields->fill(row);
}

void CodeItemDialog::edited() {
    CodeItemFields* fields = m_ui->条码属性字段;
    CodeItemRow row = fields->read();
    // Boxes still holding the previous symbology's default follow the newly chosen one.
    if (row.symbology != m_symbology) {
        if (QSizeF(row.width, row.height) == defaultBox(m_symbology)) {
            const QSizeF box = defaultBox(row.symbology);
            row.width = box.width();
            row.height = box.height();
            fields->fill(row);
        }
        m_symbology = row.symbology;
    }
    fields->showError(row.content.isEmpty() ? QString() : codes::check(codeSpecFor(row)));
}

void CodeItemDialog::save() {
    CodeItemRow row = m_ui->条码属性字段->read();
    if (row.name.trimmed().isEmpty()) {
        m_prompter.message(this, QStringLiteral("为便于识别，请输入条码名称"));
        return;
    }
    // No box can change the id, so one taken meanwhile is replaced by the next free one.
    constexpr auto kind = TemplateDocument::Kind::Code;
    if (m_doc.itemIdTaken(kind, m_itemId))
        m_itemId = m_doc.nextItemId(kind);
    row.id = m_itemId;
    addItemAndClose(*this, m_doc, m_prompter, row, m_savedId);
}
