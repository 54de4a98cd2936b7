#include "editing/BasicPropertyFields.h"

#include "editing/PaperTypeControls.h"
#include "store/Identifiers.h"
#include "ui_BasicPropertyFields.h"

#include <QScopedValueRollback>

BasicPropertyFields::BasicPropertyFields(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::BasicPropertyFields>()) {
    m_ui->setupUi(this);
    setupPaperTypeCombo(m_ui->组合框_证书纸型, m_ui->编辑框_打印宽度, m_ui->编辑框_打印高度);
    const auto changed = [this] {
        if (!m_filling)
            emit edited();
    };
    for (QLineEdit* e : {m_ui->编辑框_打印宽度, m_ui->编辑框_打印高度})
        connect(e, &QLineEdit::textChanged, this, changed);
    for (QComboBox* c : {m_ui->组合框_证书纸型, m_ui->组合框_纸张方向})
        connect(c, &QComboBox::currentTextChanged, this, changed);
}

BasicPropertyFields::~BasicPropertyFields() = default;

void BasicPropertyFields::fill(const TemplateRow& row) {
    const QScopedValueRollback filling(m_filling, true);
    setComboText(m_ui->组合框_证书纸型, row.paperType);
    m_ui->编辑框_打印宽度->setText(QString::number(qint64(row.width)));
    m_ui->编辑框_打印高度->setText(QString::number(qint64(row.height)));
    setComboText(m_ui->组合框_纸张方向, row.orientation);
}

void BasicPropertyFields::clear() {
    const QScopedValueRollback filling(m_filling, true);
    setComboText(m_ui->组合框_证书纸型, QString());
    m_ui->编辑框_打印宽度->clear();
    m_ui->编辑框_打印高度->clear();
    setComboText(m_ui->组合框_纸张方向, QString());
}

TemplateRow BasicPropertyFields::read(TemplateRow row) const {
    row.paperType = m_ui->组合框_证书纸型->currentText();
    row.orientation = m_ui->组合框_纸张方向->currentText();
    row.width = double(ids::leadingInteger(m_ui->编辑框_打印宽度->text()));
    row.height = double(ids::leadingInteger(m_ui->编辑框_打印高度->text()));
    return row;
}
