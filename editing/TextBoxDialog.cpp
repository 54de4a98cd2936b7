#include "editing/TextBoxDialog.h"

#include "editing/MmField.h"
#include "ui_TextBoxDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>

namespace {

// The leading decimal number of a box's text ("12.5px" gives 12.5, "abc" gives `fallback`).
double leadingNumber(const QLineEdit* edit, double fallback) {
    static const QRegularExpression number(QStringLiteral("^\\s*(-?\\d+(\\.\\d*)?)"));
    const auto m = number.match(edit->text());
    return m.hasMatch() ? m.captured(1).toDouble() : fallback;
}

QString shortNumber(double value) {
    return QString::number(value, 'g', 10);
}

} // namespace

TextBoxDialog::TextBoxDialog(const TextBox& box, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TextBoxDialog>()), m_shown(box) {
    m_ui->setupUi(this);
    for (QLineEdit* e : {m_ui->编辑框_框宽, m_ui->编辑框_框高})
        mm_field::attach(e);
    m_ui->编辑框_框宽->setText(shortNumber(box.width));
    m_ui->编辑框_框高->setText(shortNumber(box.height));
    m_ui->组合框_水平对齐->setCurrentIndex(std::clamp(box.hAlign, 0, 2));
    m_ui->组合框_垂直对齐->setCurrentIndex(std::clamp(box.vAlign, 0, 2));
    m_ui->组合框_排版方式->setCurrentIndex(std::clamp(box.mode, 0, int(TextBox::kLastMode)));
    m_ui->编辑框_最小字号->setText(shortNumber(box.minSize));
    m_ui->编辑框_字间距->setText(shortNumber(box.letterSpacing));
    m_ui->编辑框_行间距->setText(shortNumber(box.lineSpacing));
    m_ui->选择框_竖排->setChecked(box.vertical);
    connect(m_ui->按钮_确定, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->按钮_取消, &QPushButton::clicked, this, &QDialog::reject);
}

TextBoxDialog::~TextBoxDialog() = default;

TextBox TextBoxDialog::box() const {
    TextBox b;
    b.width = std::max(0.0, leadingNumber(m_ui->编辑框_框宽, 0));
    b.height = std::max(0.0, leadingNumber(m_ui->编辑框_框高, 0));
    b.hAlign = m_ui->组合框_水平对齐->currentIndex();
    b.vAlign = m_ui->组合框_垂直对齐->currentIndex();
    b.mode = m_ui->组合框_排版方式->currentIndex();
    b.minSize = leadingNumber(m_ui->编辑框_最小字号, 6);
    if (!(b.minSize > 0))
        b.minSize = 6;
    b.letterSpacing = leadingNumber(m_ui->编辑框_字间距, 0);
    b.lineSpacing = leadingNumber(m_ui->编辑框_行间距, 0);
    b.vertical = m_ui->选择框_竖排->isChecked();
    // A number shows shortened: one left as shown keeps its own value, so a window closed
    // unchanged gives back the box it was opened on.
    const auto keep = [](const QLineEdit* edit, double shown, double& value) {
        if (edit->text() == shortNumber(shown))
            value = shown;
    };
    keep(m_ui->编辑框_框宽, m_shown.width, b.width);
    keep(m_ui->编辑框_框高, m_shown.height, b.height);
    keep(m_ui->编辑框_最小字号, m_shown.minSize, b.minSize);
    keep(m_ui->编辑框_字间距, m_shown.letterSpacing, b.letterSpacing);
    keep(m_ui->编辑框_行间距, m_shown.lineSpacing, b.lineSpacing);
    return b;
}
