#include "editing/CounterDialog.h"

#include "document/RunningNumber.h"
#include "store/Identifiers.h"
#include "ui_CounterDialog.h"

#include <algorithm>

CounterDialog::CounterDialog(const QString& itemName, const std::optional<CounterRow>& counter,
                             QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CounterDialog>()) {
    m_ui->setupUi(this);
    if (!itemName.isEmpty())
        setWindowTitle(QStringLiteral("计数器设置 - %1").arg(itemName));
    // A new counter numbers by data row: a row's number stays its own whatever rows are
    // printed. An existing counter keeps its mode.
    CounterRow fresh;
    fresh.mode = CounterMode::ByRow;
    const CounterRow shown = counter.value_or(fresh);
    m_ui->下拉框_计数方式->setCurrentIndex(shown.mode == CounterMode::ByRow ? 0 : 1);
    m_ui->选择框_使用计数器->setChecked(counter.has_value());
    m_ui->编辑框_计数前缀->setText(shown.prefix);
    m_ui->编辑框_计数起始->setText(QString::number(shown.start));
    m_ui->编辑框_计数步长->setText(QString::number(shown.step));
    m_ui->编辑框_计数位数->setText(QString::number(shown.digits));
    m_ui->编辑框_计数后缀->setText(shown.suffix);
    for (QLineEdit* e : {m_ui->编辑框_计数前缀, m_ui->编辑框_计数起始, m_ui->编辑框_计数步长,
                         m_ui->编辑框_计数位数, m_ui->编辑框_计数后缀})
        connect(e, &QLineEdit::textChanged, this, &CounterDialog::showExample);
    connect(m_ui->选择框_使用计数器, &QCheckBox::toggled, this, &CounterDialog::showExample);
    connect(m_ui->下拉框_计数方式, &QComboBox::currentIndexChanged, this,
            &CounterDialog::showExample);
    connect(m_ui->按钮_保存计数器, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->按钮_取消计数器, &QPushButton::clicked, this, &QDialog::reject);
    showExample();
}

CounterDialog::~CounterDialog() = default;

std::optional<CounterRow> CounterDialog::counter() const {
    if (!m_ui->选择框_使用计数器->isChecked())
        return std::nullopt;
    CounterRow c;
    c.prefix = m_ui->编辑框_计数前缀->text();
    c.start = ids::leadingInteger(m_ui->编辑框_计数起始->text());
    c.step = ids::leadingInteger(m_ui->编辑框_计数步长->text());
    c.digits = int(std::clamp<qint64>(ids::leadingInteger(m_ui->编辑框_计数位数->text()), 0, 18));
    c.suffix = m_ui->编辑框_计数后缀->text();
    c.mode = m_ui->下拉框_计数方式->currentIndex() == 0 ? CounterMode::ByRow : CounterMode::ByOrder;
    return c;
}

void CounterDialog::showExample() {
    const auto c = counter();
    for (QLineEdit* w : {m_ui->编辑框_计数前缀, m_ui->编辑框_计数起始, m_ui->编辑框_计数步长,
                         m_ui->编辑框_计数位数, m_ui->编辑框_计数后缀})
        w->setEnabled(c.has_value());
    m_ui->下拉框_计数方式->setEnabled(c.has_value());
    QLabel* example = m_ui->标签_计数示例;
    if (!c) {
        example->clear();
        example->setToolTip(QString());
        return;
    }
    const QString first = running_number::text(*c, 0);
    const QString whole =
        first + QStringLiteral("，") + running_number::text(*c, 1) + QStringLiteral("…");
    // Whole numbers where they fit: both, else the first, else the first cut at its end; the
    // tool tip has both.
    const QFontMetrics metrics = example->fontMetrics();
    const int room = example->contentsRect().width();
    QString shown = whole;
    if (metrics.horizontalAdvance(shown) > room)
        shown = first + QStringLiteral("…");
    if (metrics.horizontalAdvance(shown) > room)
        shown = metrics.elidedText(first, Qt::ElideRight, room);
    example->setText(shown);
    example->setToolTip(shown == whole ? QString() : whole);
}
