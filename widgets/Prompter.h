#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

class QDialog;
class QFileDialog;
class QPrintDialog;
class QPrinter;
class QWidget;

// A progress window for a long loop; update() returns false once the user cancelled.
class Progress {
public:
    virtual ~Progress() = default;
    virtual bool update(int done, const QString& label) = 0;
};

// Every message box, question, file dialog, colour dialog, print dialog and modal window opens
// through here, so handlers run in tests with scripted answers and never block.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void message(QWidget* parent, const QString& text) = 0;
    // OK / Cancel; true for OK.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    // 保存 / 不保存 / 取消, for unsaved edits about to be left.
    enum class SaveAnswer { Save, Discard, Cancel };
    virtual SaveAnswer askSave(QWidget* parent, const QString& text) = 0;
    // Filters in the "JPG图片|*.jpg|PNG图片|*.png" form. Empty when cancelled.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& filter) = 0;
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                             const QString& defaultSuffix) = 0;
    virtual std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) = 0;
    // The printer dialog; true when the user chose to print.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer) = 0;
    // The same with a warning on what is about to print (its title and a line beside its
    // buttons say it); an empty `warning` is the plain dialog.
    virtual bool choosePrinterWarning(QWidget* parent, QPrinter& printer, const QString& warning);
    // Runs a modal window; returns its result code.
    virtual int exec(QDialog& dialog) = 0;
    virtual std::unique_ptr<Progress> progress(QWidget* parent, const QString& title,
                                               int total) = 0;
};

// "A|*.a|B|*.b" to Qt's "A (*.a);;B (*.b)".
QString qtFilter(const QString& filter);

// The program's own file dialog: its dates in the program's locale (QLocale()), which Qt's
// file list would otherwise write in the machine's.
std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const QString& title,
                                            const QString& filter);
// The printer dialog, with `warning` (when not empty) in its title and beside its buttons.
std::unique_ptr<QPrintDialog> makePrintDialog(QPrinter& printer, QWidget* parent,
                                              const QString& warning);

class WidgetPrompter : public Prompter {
public:
    void message(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;
    SaveAnswer askSave(QWidget* parent, const QString& text) override;
    QString openFile(QWidget* parent, const QString& title, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                     const QString& defaultSuffix) override;
    std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;
    bool choosePrinterWarning(QWidget* parent, QPrinter& printer, const QString& warning) override;
    int exec(QDialog& dialog) override;
    std::unique_ptr<Progress> progress(QWidget* parent, const QString& title, int total) override;

private:
    // One message box at a time: a message asked for while one is open (from an event its
    // loop delivered) waits until it closes, and they come in the order asked.
    void showQueuedMessages();
    int m_open = 0;
    QList<std::pair<QPointer<QWidget>, QString>> m_waiting;
};
