#pragma once

#include "render/Calibration.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class PrinterCalibrationDialog;
}
class CalibrationSheet;
class Prompter;
class QComboBox;
class QLineEdit;
struct Page;

// 打印机校准: prints the calibration sheet on the chosen printer, on the current template's
// paper, computes the printer's calibration from what the user measured on it (or takes the
// four values as typed) and saves it in ini/sys.ini. The sheet always prints with the saved
// values, so a second sheet confirms them and its measurements build on them.
class PrinterCalibrationDialog : public QDialog {
    Q_OBJECT
public:
    // Prints one sheet on the named printer; false with a message when it cannot.
    using SheetPrinter =
        std::function<bool(const QString& printer, const CalibrationSheet& sheet, QString* error)>;

    // `paper`: the current template's page; only its size and orientation are used, and
    // without a size the sheet goes on A4 纵向. `selected` is chosen when it is in `printers`.
    PrinterCalibrationDialog(const QStringList& printers, const Page& paper, QString iniPath,
                             Prompter& prompter, QWidget* parent = nullptr,
                             const QString& selected = QString());
    ~PrinterCalibrationDialog() override;

    // Prints the sheet on both sides of one sheet, the back with `back`.
    using BothSidesPrinter = std::function<bool(const QString& printer, const CalibrationSheet& sheet,
                                                const Calibration& back, QString* error)>;

    // Tests print into a file instead of a queue.
    void setSheetPrinter(SheetPrinter printer) { m_sheetPrinter = std::move(printer); }
    void setBothSidesPrinter(BothSidesPrinter printer) { m_bothSides = std::move(printer); }

private:
    void loadPrinter();
    void printSheet();
    void computeFromMeasurement();
    bool save();
    void closeDialog();
    std::optional<double> number(QLineEdit* edit, const QString& what);
    std::optional<Calibration> typedCalibration();
    void showCalibration(const Calibration& c);
    bool hasUnsavedChanges() const;
    QString printerName() const;
    // 背面 chosen in 组合框_校准面: the values are the backs' of two-sided prints, and the
    // sheet prints on both sides.
    bool backSide() const;

    std::unique_ptr<Ui::PrinterCalibrationDialog> m_ui;
    Prompter& m_prompter;
    QString m_iniPath;
    double m_widthMm = 210;
    double m_heightMm = 297;
    bool m_portrait = true;
    Calibration m_saved; // the chosen printer's, as in the file
    SheetPrinter m_sheetPrinter;
    BothSidesPrinter m_bothSides;
    QComboBox* m_side = nullptr; // 组合框_校准面
};
