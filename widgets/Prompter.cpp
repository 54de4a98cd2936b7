#include "widgets/Prompter.h"

#include <QApplication>
#include <QBoxLayout>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QPrintDialog>
#include <QProgressDialog>

QString qtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
    return out.join(QStringLiteral(";;"));
}

namespace {

// Counts the message box open for as long as it is.
class OpenBox {
public:
    explicit OpenBox(int& open) : m_open(open) { ++m_open; }
    ~OpenBox() { --m_open; }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;

private:
    int& m_open;
};

// Qt's file list writes its dates and sizes in the machine's locale; these are the program's.
class ProgramLocaleDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex file = mapToSource(index);
        if (index.column() == kModifiedColumn)
            return QLocale().toString(files->lastModified(file), QLocale::ShortFormat);
        if (index.column() == kSizeColumn && !files->isDir(file))
            return QLocale().formattedDataSize(files->size(file));
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kSizeColumn = 1;     // QFileSystemModel's 大小
    static constexpr int kModifiedColumn = 3; // and 修改日期
};

} // namespace

std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const QString& title,
                                            const QString& filter) {
    auto dialog = std::make_unique<QFileDialog>(parent, title, QString(), qtFilter(filter));
    // Used by Qt's own dialog; a desktop's native one follows the desktop.
    if (QLocale() != QLocale::system())
        dialog->setProxyModel(new ProgramLocaleDates(dialog.get()));
    return dialog;
}

std::unique_ptr<QPrintDialog> makePrintDialog(QPrinter& printer, QWidget* parent,
                                              const QString& warning) {
    auto dialog = std::make_unique<QPrintDialog>(&printer, parent);
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    if (warning.isEmpty())
        return dialog;
    dialog->setWindowTitle(QStringLiteral("%1 — %2").arg(dialog->windowTitle(), warning));
    // Beside the buttons too, where the eye is when printing is pressed.
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
        if (auto* layout = qobject_cast<QBoxLayout*>(buttons->parentWidget()->layout())) {
            auto* line = new QLabel(warning, buttons->parentWidget());
            line->setObjectName(QStringLiteral("标签_打印提醒"));
            line->setWordWrap(true);
            line->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
            layout->insertWidget(layout->indexOf(buttons), line);
        }
    return dialog;
}

void WidgetPrompter::message(QWidget* parent, const QString& text) {
    if (m_open > 0) {
        m_waiting << std::make_pair(QPointer<QWidget>(parent), text);
        return;
    }
    {
        const OpenBox open(m_open);
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("蓝舟排印台"), text, QMessageBox::Ok,
                        parent);
        box.exec();
    }
    showQueuedMessages();
}

void WidgetPrompter::showQueuedMessages() {
    while (m_open == 0 && !m_waiting.isEmpty()) {
        const auto [parent, text] = m_waiting.takeFirst();
        message(parent, text);
    }
}

bool WidgetPrompter::confirm(QWidget* parent, const QString& text) {
    bool ok = false;
    {
        const OpenBox open(m_open);
        QMessageBox box(QMessageBox::Question, QStringLiteral("蓝舟排印台"), text,
                        QMessageBox::Ok | QMessageBox::Cancel, parent);
        box.setDefaultButton(QMessageBox::Cancel);
        ok = box.exec() == QMessageBox::Ok;
    }
    showQueuedMessages();
    return ok;
}

Prompter::SaveAnswer WidgetPrompter::askSave(QWidget* parent, const QString& text) {
    SaveAnswer answer = SaveAnswer::Cancel;
    {
        const OpenBox open(m_open);
        QMessageBox box(QMessageBox::Question, QStringLiteral("蓝舟排印台"), text,
                        QMessageBox::NoButton, parent);
        QPushButton* save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
        QPushButton* discard =
            box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setDefaultButton(save);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == save)
            answer = SaveAnswer::Save;
        else if (box.clickedButton() == discard)
            answer = SaveAnswer::Discard;
    }
    showQueuedMessages();
    return answer;
}

QString WidgetPrompter::openFile(QWidget* parent, const QString& title, const QString& filter) {
    const auto dialog = makeFileDialog(parent, title, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().first();
}

QString WidgetPrompter::saveFile(QWidget* parent, const QString& title, const QString& filter,
                                 const QString& defaultSuffix) {
    const auto dialog = makeFileDialog(parent, title, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(defaultSuffix);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().first();
}

std::optional<QColor> WidgetPrompter::chooseColor(QWidget* parent, const QColor& initial) {
    const QColor c = QColorDialog::getColor(initial, parent);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

bool Prompter::choosePrinterWarning(QWidget* parent, QPrinter& printer, const QString&) {
    return choosePrinter(parent, printer);
}

bool WidgetPrompter::choosePrinter(QWidget* parent, QPrinter& printer) {
    return choosePrinterWarning(parent, printer, QString());
}

bool WidgetPrompter::choosePrinterWarning(QWidget* parent, QPrinter& printer,
                                          const QString& warning) {
    return makePrintDialog(printer, parent, warning)->exec() == QDialog::Accepted;
}

int WidgetPrompter::exec(QDialog& dialog) {
    return dialog.exec();
}

namespace {

class DialogProgress : public Progress {
public:
    DialogProgress(QWidget* parent, const QString& title, int total)
        : m_dialog(title, QStringLiteral("取消"), 0, total, parent) {
        m_dialog.setWindowTitle(title);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.show();
    }
    bool update(int done, const QString& label) override {
        m_dialog.setValue(done);
        m_dialog.setLabelText(label);
        QApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

std::unique_ptr<Progress> WidgetPrompter::progress(QWidget* parent, const QString& title,
                                                   int total) {
    return std::make_unique<DialogProgress>(parent, title, total);
}
