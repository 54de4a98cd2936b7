#include "editing/TextItemFields.h"

#include "editing/ColorButton.h"
#include "editing/MmField.h"
#include "editing/TextBoxDialog.h"
#include "editing/TextItemControls.h"
#include "render/TextLayout.h"
#include "store/Identifiers.h"
#include "ui_TextItemDialogFields.h"
#include "ui_TextItemFields.h"
#include "widgets/Prompter.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <cmath>

namespace {

QString wholeNumber(double value) {
    // Truncated like the leading-integer reading, so showing and saving again changes nothing.
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

double leadingNumber(const QLineEdit* edit) {
    return double(ids::leadingInteger(edit->text()));
}

void setFontText(QComboBox* combo, const QString& font) {
    const QSignalBlocker blocker(combo);
    if (combo->isEditable()) {
        combo->setEditText(font);
        return;
    }
    int index = combo->findText(font);
    if (index < 0) {
        combo->addItem(font);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

} // namespace

// Both forms have every control under the same member name, so a control renamed in either
// fails to compile here instead of reading as empty.
template <class Form>
TextItemFields::Controls TextItemFields::controlsOf(const Form& f, QPushButton* counter) {
    return {f.编辑框_文本编号,   f.编辑框_文本名称,   f.编辑框_文本内容,   f.组合框_文本字体,
            f.编辑框_文本字号,   f.颜色选择器_文本字色, f.编辑框_文本角度,   f.编辑框_横位,
            f.编辑框_竖位,       f.选择框_文本加粗,   f.选择框_文本倾斜,   f.选择框_文本下划线,
            f.选择框_文本删除线, f.选择框_是否显示,   f.按钮_文本框,       f.标签_实际字体,
            counter};
}

TextItemFields::TextItemFields(QWidget* parent, Look look) : QWidget(parent) {
    if (look == Look::Panel) {
        Ui::TextItemFields form;
        form.setupUi(this);
        m_controls = controlsOf(form, form.按钮_文本计数器);
    } else {
        Ui::TextItemDialogFields form;
        form.setupUi(this);
        m_controls = controlsOf(form, nullptr);
    }
    const Controls& c = m_controls;
    setupFontCombo(c.font);
    // Positions in canvas pixels, read and typed in millimetres too.
    for (QLineEdit* e : {c.left, c.top})
        mm_field::attach(e);
    for (QLineEdit* e : {c.name, c.content, c.size, c.angle, c.left, c.top})
        connect(e, &QLineEdit::textChanged, this, &TextItemFields::changed);
    connect(c.font, &QComboBox::currentTextChanged, this, &TextItemFields::changed);
    for (QCheckBox* box : {c.bold, c.italic, c.underline, c.strikeOut, c.visible})
        connect(box, &QCheckBox::toggled, this, &TextItemFields::changed);
    connect(c.font, &QComboBox::currentTextChanged, this, &TextItemFields::showFaceNote);
    connect(c.font, &QComboBox::editTextChanged, this, &TextItemFields::showFaceNote);
    showFaceNote(c.font->currentText());
    if (c.counter)
        connect(c.counter, &QPushButton::clicked, this, &TextItemFields::counterRequested);
}

TextItemFields::~TextItemFields() = default;

void TextItemFields::setPrompter(Prompter& prompter) {
    m_prompter = &prompter;
    setupColorButton(m_controls.color, prompter, [this](int) { changed(); });
    connect(m_controls.box, &QPushButton::clicked, this, &TextItemFields::editBox);
}

void TextItemFields::changed() {
    if (!m_filling)
        emit edited();
}

TextItemRow TextItemFields::read() const {
    const Controls& c = m_controls;
    TextItemRow row;
    row.id = c.id->text();
    row.name = c.name->text();
    row.content = c.content->text();
    row.font = c.font->currentText();
    row.size = leadingNumber(c.size);
    row.angle = leadingNumber(c.angle);
    row.left = leadingNumber(c.left);
    row.top = leadingNumber(c.top);
    row.color = colorValue(c.color);
    row.bold = c.bold->isChecked();
    row.italic = c.italic->isChecked();
    row.underline = c.underline->isChecked();
    row.strikeOut = c.strikeOut->isChecked();
    row.visible = c.visible->isChecked();
    row.box = m_box;
    row.hideWhenFieldsEmpty = m_hideWhenFieldsEmpty;
    return row;
}

void TextItemFields::fill(const TextItemRow& row) {
    const QScopedValueRollback filling(m_filling, true);
    const Controls& c = m_controls;
    c.id->setText(row.id);
    c.name->setText(row.name);
    c.content->setText(row.content);
    setFontText(c.font, row.font);
    c.size->setText(wholeNumber(row.size));
    c.angle->setText(wholeNumber(row.angle));
    c.left->setText(wholeNumber(row.left));
    c.top->setText(wholeNumber(row.top));
    setColorValue(c.color, row.color);
    c.bold->setChecked(row.bold);
    c.italic->setChecked(row.italic);
    c.underline->setChecked(row.underline);
    c.strikeOut->setChecked(row.strikeOut);
    c.visible->setChecked(row.visible);
    m_box = row.box;
    m_hideWhenFieldsEmpty = row.hideWhenFieldsEmpty;
    showBox();
    showFaceNote(row.font); // the font was set quietly
}

void TextItemFields::setContentFixed(bool fixed, const QString& why) {
    m_controls.content->setReadOnly(fixed);
    m_controls.content->setToolTip(fixed ? why : QString());
}

void TextItemFields::focusName() {
    m_controls.name->setFocus(Qt::OtherFocusReason);
}

void TextItemFields::editBox() {
    TextBoxDialog dialog(m_box, this);
    if (m_prompter->exec(dialog) != QDialog::Accepted || dialog.box() == m_box)
        return;
    m_box = dialog.box();
    showBox();
    changed();
}

void TextItemFields::showBox() {
    m_controls.box->setText(m_box.hasBox() ? QStringLiteral("文本框 ✓")
                                           : QStringLiteral("文本框…"));
}

void TextItemFields::showFaceNote(const QString& family) {
    QLabel* label = m_controls.faceNote;
    // A narrow panel shows what fits; the whole line is the tooltip.
    const QString note = text_layout::faceNote(family);
    label->setText(label->fontMetrics().elidedText(note, Qt::ElideRight, label->width()));
    label->setToolTip(note);
}
