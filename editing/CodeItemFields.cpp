#include "editing/CodeItemFields.h"

#include "editing/ColorButton.h"
#include "editing/MmField.h"
#include "render/CodeSymbol.h"
#include "store/Identifiers.h"
#include "ui_CodeItemFields.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <cmath>

namespace {

QString wholeNumber(double value) {
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

void selectData(QComboBox* combo, const QString& value) {
    int index = combo->findData(value);
    if (index < 0) {
        // A value this program does not offer (typed into the database by hand) stays visible.
        combo->addItem(value, value);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

} // namespace

CodeItemFields::CodeItemFields(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::CodeItemFields>()) {
    m_ui->setupUi(this);
    for (QLineEdit* e : {m_ui->编辑框_条码横位, m_ui->编辑框_条码竖位, m_ui->编辑框_条码宽度,
                         m_ui->编辑框_条码高度})
        mm_field::attach(e);
    for (const QString& s : codes::symbologies())
        m_ui->组合框_码制->addItem(codes::displayName(s), s);
    for (const QString& level : codes::errorLevels())
        m_ui->组合框_纠错级别->addItem(level, level);
    m_ui->组合框_纠错级别->setCurrentIndex(1); // M
    for (int i = 0; i < m_ui->组合框_条码角度->count(); ++i)
        m_ui->组合框_条码角度->setItemData(i, m_ui->组合框_条码角度->itemText(i));
    symbologyChanged();

    const auto changed = [this] {
        if (!m_filling)
            emit edited();
    };
    for (QLineEdit* e : {m_ui->编辑框_条码名称, m_ui->编辑框_条码内容, m_ui->编辑框_条码横位,
                         m_ui->编辑框_条码竖位, m_ui->编辑框_条码宽度, m_ui->编辑框_条码高度})
        connect(e, &QLineEdit::textChanged, this, changed);
    for (QComboBox* c : {m_ui->组合框_码制, m_ui->组合框_纠错级别, m_ui->组合框_条码角度})
        connect(c, &QComboBox::currentIndexChanged, this, changed);
    connect(m_ui->组合框_码制, &QComboBox::currentIndexChanged, this,
            &CodeItemFields::symbologyChanged);
    for (QCheckBox* c : {m_ui->选择框_显示文字, m_ui->选择框_条码是否显示})
        connect(c, &QCheckBox::toggled, this, changed);
    connect(m_ui->按钮_条码计数器, &QPushButton::clicked, this, &CodeItemFields::counterRequested);
}

CodeItemFields::~CodeItemFields() = default;

void CodeItemFields::setPrompter(Prompter& prompter) {
    setupColorButton(m_ui->颜色选择器_条码颜色, prompter, [this](int) {
        if (!m_filling)
            emit edited();
    });
}

void CodeItemFields::symbologyChanged() {
    const QString s = m_ui->组合框_码制->currentData().toString();
    // The error level is QR's own; the text line belongs to linear codes.
    m_ui->组合框_纠错级别->setEnabled(s == QLatin1String("QR"));
    m_ui->选择框_显示文字->setEnabled(codes::isLinear(s));
}

CodeItemRow CodeItemFields::read() const {
    CodeItemRow row;
    row.id = m_ui->编辑框_条码编号->text();
    row.name = m_ui->编辑框_条码名称->text();
    row.symbology = m_ui->组合框_码制->currentData().toString();
    row.content = m_ui->编辑框_条码内容->text();
    row.errorLevel = m_ui->组合框_纠错级别->currentData().toString();
    row.left = double(ids::leadingInteger(m_ui->编辑框_条码横位->text()));
    row.top = double(ids::leadingInteger(m_ui->编辑框_条码竖位->text()));
    row.width = double(ids::leadingInteger(m_ui->编辑框_条码宽度->text()));
    row.height = double(ids::leadingInteger(m_ui->编辑框_条码高度->text()));
    row.angle = int(ids::leadingInteger(m_ui->组合框_条码角度->currentData().toString()));
    row.color = colorValue(m_ui->颜色选择器_条码颜色);
    row.showText = m_ui->选择框_显示文字->isChecked();
    row.visible = m_ui->选择框_条码是否显示->isChecked();
    return row;
}

void CodeItemFields::fill(const CodeItemRow& row) {
    const QScopedValueRollback filling(m_filling, true);
    m_ui->编辑框_条码编号->setText(row.id);
    m_ui->编辑框_条码名称->setText(row.name);
    selectData(m_ui->组合框_码制, row.symbology);
    m_ui->编辑框_条码内容->setText(row.content);
    selectData(m_ui->组合框_纠错级别, row.errorLevel.isEmpty() ? QStringLiteral("M") : row.errorLevel);
    m_ui->编辑框_条码横位->setText(wholeNumber(row.left));
    m_ui->编辑框_条码竖位->setText(wholeNumber(row.top));
    m_ui->编辑框_条码宽度->setText(wholeNumber(row.width));
    m_ui->编辑框_条码高度->setText(wholeNumber(row.height));
    selectData(m_ui->组合框_条码角度, QString::number(codes::quarterTurns(row.angle)));
    setColorValue(m_ui->颜色选择器_条码颜色, row.color);
    m_ui->选择框_显示文字->setChecked(row.showText);
    m_ui->选择框_条码是否显示->setChecked(row.visible);
}

void CodeItemFields::showError(const QString& reason) {
    m_ui->标签_条码错误->setText(reason.isEmpty() ? QString()
                                                  : QStringLiteral("无法编码：%1").arg(reason));
}

void CodeItemFields::setContentFixed(bool fixed, const QString& why) {
    m_ui->编辑框_条码内容->setReadOnly(fixed);
    m_ui->编辑框_条码内容->setToolTip(fixed ? why : QString());
}
