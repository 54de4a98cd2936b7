#include "editing/PrinterCalibrationDialog.h"

#include "print/CalibrationSettings.h"
#include "print/CalibrationSheet.h"
#include "document/TwoSided.h"
#include "print/PrintJob.h"
#include "store/TemplateRows.h"
#include "render/Page.h"
#include "ui_PrinterCalibrationDialog.h"
#include "widgets/Icons.h"
#include "widgets/Prompter.h"

#include <QDate>
#include <QPrinter>

namespace {

bool printOnQueue(const QString& printer, const CalibrationSheet& sheet, QString* error) {
    QPrinter target(QPrinter::HighResolution);
    if (!PrintJob::selectPrinter(target, printer, error))
        return false;
    return sheet.print(target, error);
}

bool printBothSidesOnQueue(const QString& printer, const CalibrationSheet& sheet,
                           const Calibration& back, QString* error) {
    QPrinter target(QPrinter::HighResolution);
    if (!PrintJob::selectPrinter(target, printer, error))
        return false;
    TemplateRow paper;
    paper.orientation = sheet.portrait() ? QStringLiteral("纵向") : QStringLiteral("横向");
    return sheet.printBothSides(target, back, two_sided::cupsSides(two_sided::defaultFlip(paper)),
                                error);
}

} // namespace

PrinterCalibrationDialog::PrinterCalibrationDialog(const QStringList& printers, const Page& paper,
                                                   QString iniPath, Prompter& prompter,
                                                   QWidget* parent, const QString& selected)
    : QDialog(parent), m_ui(std::make_unique<Ui::PrinterCalibrationDialog>()), m_prompter(prompter),
      m_iniPath(std::move(iniPath)), m_sheetPrinter(printOnQueue),
      m_bothSides(printBothSidesOnQueue) {
    m_ui->setupUi(this);
    applyIcons(this);
    // Which side's calibration: the backs of two-sided prints take their own path.
    m_side = new QComboBox(this);
    m_side->setObjectName(QStringLiteral("组合框_校准面"));
    m_side->addItems({tr("正面"), tr("背面")});
    m_side->setToolTip(tr("背面：双面打印时背面用的校准值，校准页印在纸的两面"));
    const QRect printerBox = m_ui->组合框_打印机->geometry();
    m_ui->组合框_打印机->setGeometry(printerBox.adjusted(0, 0, -76, 0));
    m_side->setGeometry(printerBox.right() - 71, printerBox.top(), 72, printerBox.height());
    QString paperText;
    if (paper.canvasSize().isEmpty()) {
        paperText = tr("纸张：A4 210×297 mm，纵向（没有选中有纸张大小的模板）");
    } else {
        m_widthMm = paper.widthMm;
        m_heightMm = paper.heightMm;
        m_portrait = paper.portrait;
        paperText = tr("纸张：%1×%2 mm，%3（当前模板的纸张）")
                        .arg(m_widthMm)
                        .arg(m_heightMm)
                        .arg(m_portrait ? tr("纵向") : tr("横向"));
    }
    m_ui->标签_纸张->setText(paperText);
    m_ui->组合框_打印机->addItems(printers);
    if (printers.contains(selected))
        m_ui->组合框_打印机->setCurrentText(selected);
    loadPrinter();
    connect(m_ui->组合框_打印机, &QComboBox::currentIndexChanged, this,
            &PrinterCalibrationDialog::loadPrinter);
    connect(m_side, &QComboBox::currentIndexChanged, this, &PrinterCalibrationDialog::loadPrinter);
    connect(m_ui->按钮_打印校准页, &QPushButton::clicked, this,
            &PrinterCalibrationDialog::printSheet);
    connect(m_ui->按钮_计算, &QPushButton::clicked, this,
            &PrinterCalibrationDialog::computeFromMeasurement);
    connect(m_ui->按钮_保存, &QPushButton::clicked, this, [this] { save(); });
    connect(m_ui->按钮_关闭, &QPushButton::clicked, this, &PrinterCalibrationDialog::closeDialog);
}

PrinterCalibrationDialog::~PrinterCalibrationDialog() = default;

QString PrinterCalibrationDialog::printerName() const {
    return m_ui->组合框_打印机->currentText();
}

bool PrinterCalibrationDialog::backSide() const {
    return m_side->currentIndex() == 1;
}

void PrinterCalibrationDialog::loadPrinter() {
    m_saved = Calibration();
    const QString printer = printerName();
    if (printer.isEmpty()) {
        m_ui->标签_已保存->setText(tr("本机没有打印机。"));
    } else {
        QString error;
        if (const auto saved = calibration_settings::read(m_iniPath, printer, &error, backSide())) {
            m_saved = *saved;
            m_ui->标签_已保存->setText((backSide() ? tr("背面已保存：") : tr("已保存：")) +
                                       calibration::describe(m_saved));
        } else {
            m_ui->标签_已保存->setText(error);
        }
    }
    m_ui->标签_已保存->setToolTip(m_ui->标签_已保存->text());
    showCalibration(m_saved);
    m_ui->标签_状态->clear();
}

void PrinterCalibrationDialog::showCalibration(const Calibration& c) {
    m_ui->编辑框_偏移X->setText(QString::number(c.offsetXMm + 0.0, 'f', 1));
    m_ui->编辑框_偏移Y->setText(QString::number(c.offsetYMm + 0.0, 'f', 1));
    m_ui->编辑框_缩放X->setText(QString::number(c.scaleXPercent, 'f', 2));
    m_ui->编辑框_缩放Y->setText(QString::number(c.scaleYPercent, 'f', 2));
}

std::optional<double> PrinterCalibrationDialog::number(QLineEdit* edit, const QString& what) {
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    if (!ok) {
        m_prompter.message(this, tr("请在“%1”中填写数值。").arg(what));
        edit->setFocus();
        return std::nullopt;
    }
    return v;
}

std::optional<Calibration> PrinterCalibrationDialog::typedCalibration() {
    Calibration c;
    const struct {
        QLineEdit* edit;
        double* field;
        const char* what;
    } fields[] = {
        {m_ui->编辑框_偏移X, &c.offsetXMm, "X 偏移"},
        {m_ui->编辑框_偏移Y, &c.offsetYMm, "Y 偏移"},
        {m_ui->编辑框_缩放X, &c.scaleXPercent, "X 缩放"},
        {m_ui->编辑框_缩放Y, &c.scaleYPercent, "Y 缩放"},
    };
    for (const auto& f : fields) {
        const auto v = number(f.edit, tr(f.what));
        if (!v)
            return std::nullopt;
        *f.field = *v;
    }
    if (const QString bad = calibration::check(c); !bad.isEmpty()) {
        m_prompter.message(this, bad);
        return std::nullopt;
    }
    return c;
}

bool PrinterCalibrationDialog::hasUnsavedChanges() const {
    const auto differs = [](QLineEdit* edit, double saved) {
        bool ok = false;
        const double v = edit->text().trimmed().toDouble(&ok);
        return !ok || std::abs(v - saved) > 1e-9;
    };
    return !printerName().isEmpty() && (differs(m_ui->编辑框_偏移X, m_saved.offsetXMm) ||
                                        differs(m_ui->编辑框_偏移Y, m_saved.offsetYMm) ||
                                        differs(m_ui->编辑框_缩放X, m_saved.scaleXPercent) ||
                                        differs(m_ui->编辑框_缩放Y, m_saved.scaleYPercent));
}

bool PrinterCalibrationDialog::save() {
    const QString printer = printerName();
    if (printer.isEmpty()) {
        m_prompter.message(this, tr("本机没有打印机，不能保存校准值。"));
        return false;
    }
    const auto c = typedCalibration();
    if (!c)
        return false;
    QString error;
    if (!calibration_settings::write(m_iniPath, printer, *c, &error, backSide())) {
        m_prompter.message(this, error);
        return false;
    }
    m_saved = *c;
    showCalibration(m_saved);
    m_ui->标签_已保存->setText((backSide() ? tr("背面已保存：") : tr("已保存：")) +
                               calibration::describe(m_saved));
    m_ui->标签_状态->setText(
        backSide() ? tr("背面校准值已保存，打印机“%1”以后每张的背面都按它打印。").arg(printer)
                   : tr("校准值已保存，打印机“%1”以后的每一页都按它打印。").arg(printer));
    return true;
}

void PrinterCalibrationDialog::printSheet() {
    const QString printer = printerName();
    if (printer.isEmpty()) {
        m_prompter.message(this, tr("本机没有打印机，不能打印校准页。"));
        return;
    }
    // The sheet shows what prints get: the saved values. Changes are saved first or not at all.
    if (hasUnsavedChanges()) {
        if (!m_prompter.confirm(this, tr("校准值已改动但尚未保存。校准页按保存的校准值打印，"
                                         "要先保存改动再打印吗？")))
            return;
        if (!save())
            return;
    }
    QString error;
    // A damaged entry was shown when the printer was chosen; printing must not pass over it.
    // Both sides print with their saved values: the front's on the front, the back's behind.
    const auto front = calibration_settings::read(m_iniPath, printer, &error);
    if (!front || !calibration_settings::read(m_iniPath, printer, &error, backSide())) {
        m_prompter.message(this, error);
        return;
    }
    const CalibrationSheet sheet(m_widthMm, m_heightMm, m_portrait, printer, QDate::currentDate(),
                                 *front);
    if (const QString bad = sheet.checkPaper(); !bad.isEmpty()) {
        m_prompter.message(this, bad);
        return;
    }
    if (!(backSide() ? m_bothSides(printer, sheet, m_saved, &error)
                     : m_sheetPrinter(printer, sheet, &error))) {
        m_prompter.message(this, tr("校准页未能打印：%1").arg(error));
        return;
    }
    m_ui->标签_状态->setText(
        backSide() ? tr("双面校准页已送往打印机“%1”。请在背面一页上量出四个数值，点“计算”。")
                         .arg(printer)
                   : tr("校准页已送往打印机“%1”。请量出上面四个数值，点“计算”。").arg(printer));
}

void PrinterCalibrationDialog::computeFromMeasurement() {
    const struct {
        QLineEdit* edit;
        const char* what;
    } inputs[] = {
        {m_ui->编辑框_十字左距, "左上十字线中心到纸张左边的距离"},
        {m_ui->编辑框_十字上距, "左上十字线中心到纸张上边的距离"},
        {m_ui->编辑框_横条长度, "横条的长度"},
        {m_ui->编辑框_竖条长度, "竖条的长度"},
    };
    double values[4];
    for (int i = 0; i < 4; ++i) {
        const auto v = number(inputs[i].edit, tr(inputs[i].what));
        if (!v)
            return;
        values[i] = *v;
    }
    const CalibrationSheet sheet(m_widthMm, m_heightMm, m_portrait, printerName(), QDate(),
                                 m_saved);
    QString error;
    const auto c = calibration::fromMeasurement(
        m_saved, sheet.marks(), {values[0], values[1], values[2], values[3]}, &error);
    if (!c) {
        m_prompter.message(this, error);
        return;
    }
    showCalibration(*c);
    m_ui->标签_状态->setText(
        tr("已算出新的校准值：%1。保存后再打印一张校准页核对。").arg(calibration::describe(*c)));
}

void PrinterCalibrationDialog::closeDialog() {
    if (hasUnsavedChanges() &&
        !m_prompter.confirm(this, tr("校准值已改动但尚未保存，确定不保存就关闭吗？")))
        return;
    accept();
}
