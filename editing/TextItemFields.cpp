#include "editing/TextItemFields.h"

#include "editing/ColorButton.h"
#include "editing/MmField.h"
#include "editing/TextBoxDialog.h"
#include "editing/TextItemControls.h"
#include "document/Fields.h"
#include "render/TextLayout.h"
#include "store/Identifiers.h"
#include "ui_TextItemDialogFields.h"
#include "ui_TextItemFields.h"
#include "widgets/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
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
    addFieldControls();
}

void TextItemFields::addFieldControls() {
    const Controls& c = m_controls;
    // 插入字段 takes the end of the 内容 row, as wide as its caption needs.
    const QRect content = c.content->geometry();
    m_insertField = new QPushButton(QStringLiteral("${}"), this);
    m_insertField->setObjectName(QStringLiteral("按钮_插入字段"));
    m_insertField->setToolTip(QStringLiteral("插入字段：表格中的一列，可选格式，插在光标处"));
    m_insertField->setStyleSheet(
        QStringLiteral("QPushButton { padding: 0 2px; } "
                       "QPushButton::menu-indicator { image: none; width: 0; }"));
    const int width = std::max(content.height(), m_insertField->fontMetrics().horizontalAdvance(
                                                     m_insertField->text()) + 12);
    c.content->setGeometry(content.adjusted(0, 0, -(width + 2), 0));
    m_insertField->setGeometry(content.right() - width + 1, content.y(), width, content.height());
    auto* menu = new QMenu(m_insertField);
    menu->setObjectName(QStringLiteral("菜单_插入字段"));
    m_insertField->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, &TextItemFields::fillFieldMenu);

    // 字段为空时不打印此项 shares the 是否显示 row, which keeps what its caption needs.
    const QRect visible = c.visible->geometry();
    const int half = std::min(visible.width() - 72, c.visible->sizeHint().width());
    c.visible->setGeometry(visible.x(), visible.y(), half, visible.height());
    m_hideWhenFieldsEmpty = new QCheckBox(QStringLiteral("空时不印"), this);
    m_hideWhenFieldsEmpty->setObjectName(QStringLiteral("选择框_字段为空不打印"));
    m_hideWhenFieldsEmpty->setToolTip(
        QStringLiteral("字段为空时不打印此项：这一项的字段全都为空的那一页不印它"));
    m_hideWhenFieldsEmpty->setGeometry(visible.x() + half, visible.y(), visible.width() - half,
                                       visible.height());
    connect(m_hideWhenFieldsEmpty, &QCheckBox::toggled, this, &TextItemFields::changed);
}

void TextItemFields::fillFieldMenu() {
    QMenu* menu = m_insertField->menu();
    menu->clear();
    const QStringList names = m_fieldNames ? m_fieldNames() : QStringList();
    // A heading, then its format as the second step.
    for (const QString& name : names) {
        QMenu* formats = menu->addMenu(name);
        formats->addAction(QStringLiteral("不加格式"), this, [this, name] { insertField(name); });
        formats->addSeparator();
        for (const QString& format : fields::namedFormats())
            formats->addAction(format, this, [this, name, format] { insertField(name, format); });
    }
    if (!names.isEmpty())
        menu->addSeparator();
    menu->addAction(QStringLiteral("输入列名…"), this, &TextItemFields::typeField);
}

void TextItemFields::typeField() {
    // Without a sheet the user names the column, and may pick a format.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("插入字段"));
    dialog.setWindowTitle(QStringLiteral("插入字段"));
    auto* layout = new QFormLayout(&dialog);
    auto* column = new QLineEdit(&dialog);
    column->setObjectName(QStringLiteral("编辑框_字段列名"));
    auto* format = new QComboBox(&dialog);
    format->setObjectName(QStringLiteral("组合框_字段格式"));
    format->setEditable(true);
    format->addItem(QString());
    format->addItems(fields::namedFormats());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(QStringLiteral("列名"), column);
    layout->addRow(QStringLiteral("格式"), format);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const int result = m_prompter ? m_prompter->exec(dialog) : dialog.exec();
    if (result != QDialog::Accepted || column->text().trimmed().isEmpty())
        return;
    insertField(column->text().trimmed(), format->currentText().trimmed());
}

void TextItemFields::insertField(const QString& column, const QString& format) {
    QLineEdit* content = m_controls.content;
    if (content->isReadOnly())
        return;
    const QString field = format.isEmpty() ? QStringLiteral("${%1}").arg(column)
                                           : QStringLiteral("${%1|%2}").arg(column, format);
    content->insert(field); // at the cursor, over a selection; an edit like typing
    content->setFocus(Qt::OtherFocusReason);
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
    row.hideWhenFieldsEmpty = m_hideWhenFieldsEmpty->isChecked();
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
    m_hideWhenFieldsEmpty->setChecked(row.hideWhenFieldsEmpty);
    showBox();
    showFaceNote(row.font); // the font was set quietly
}

void TextItemFields::setContentFixed(bool fixed, const QString& why) {
    m_controls.content->setReadOnly(fixed);
    m_controls.content->setToolTip(fixed ? why : QString());
    m_insertField->setEnabled(!fixed);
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
