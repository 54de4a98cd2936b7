#include "print/CalibrationSettings.h"

#include "data/IniFile.h"

#include <QPrinter>

namespace calibration_settings {

namespace {

const char* const kKeys[] = {"offsetX", "offsetY", "scaleX", "scaleY"};

} // namespace

QString sectionFor(const QString& printer, bool back) {
    return (back ? QStringLiteral("打印机背面校准:") : QStringLiteral("打印机校准:")) + printer;
}

std::optional<Calibration> read(const QString& iniPath, const QString& printer, QString* error,
                                bool back) {
    const IniFile ini(iniPath);
    Calibration c;
    double* fields[] = {&c.offsetXMm, &c.offsetYMm, &c.scaleXPercent, &c.scaleYPercent};
    for (int i = 0; i < 4; ++i) {
        const QString text = ini.value(sectionFor(printer, back), QLatin1String(kKeys[i]));
        if (text.isEmpty())
            continue;
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok) {
            if (error)
                *error = QStringLiteral("打印机“%1”的校准值 %2=%3 不是数值（%4）。请在“程序功能 > "
                                        "打印机校准…”中重新设置。")
                             .arg(printer, QLatin1String(kKeys[i]), text, iniPath);
            return std::nullopt;
        }
        *fields[i] = v;
    }
    if (const QString bad = calibration::check(c); !bad.isEmpty()) {
        if (error)
            *error = QStringLiteral("打印机“%1”保存的校准值无效：%2请在“程序功能 > 打印机校准…”"
                                    "中重新设置。")
                         .arg(printer, bad);
        return std::nullopt;
    }
    return c;
}

bool write(const QString& iniPath, const QString& printer, const Calibration& c, QString* error,
           bool back) {
    if (const QString bad = calibration::check(c); !bad.isEmpty()) {
        if (error)
            *error = bad;
        return false;
    }
    const QStringList offsets = calibration::offsetText(c).split(QLatin1Char(','));
    const QStringList scales = calibration::scaleText(c).split(QLatin1Char(','));
    const QString values[] = {offsets[0], offsets[1], scales[0], scales[1]};
    QList<QPair<QString, QString>> entries;
    for (int i = 0; i < 4; ++i)
        entries.append({QLatin1String(kKeys[i]), values[i]});
    if (!IniFile(iniPath).setValues(sectionFor(printer, back), entries)) {
        if (error)
            *error = QStringLiteral("无法保存校准值：%1").arg(iniPath);
        return false;
    }
    return true;
}

std::optional<Calibration> forTarget(const QString& iniPath, const QPrinter& printer,
                                     QString* error, bool back) {
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return Calibration();
    return read(iniPath, printer.printerName(), error, back);
}

} // namespace calibration_settings
