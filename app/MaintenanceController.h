#pragma once

#include "store/ProgramHome.h"

#include <QObject>
#include <functional>
#include <optional>

class Prompter;
class QPushButton;
class QScrollArea;
class TemplateDocument;
class TemplateStore;

// The database and the program around the templates: export of the page as a picture, backup,
// restore, printer calibration, help, about, and the preview's background colour.
class MaintenanceController : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        QPushButton* colourButton; // 颜色选择器_预览背景色
        QScrollArea* previewBox;   // 图片框1, which the colour fills
    };
    // What the controller asks of the rest of the window.
    struct Hooks {
        std::function<bool()> leaveItems; // false to stay with the unsaved edits
        std::function<void()> restored;   // the list again, from its first template
        std::function<std::optional<QString>()> printerName; // none before the first print
    };

    MaintenanceController(TemplateDocument& doc, TemplateStore& store, const ProgramHome& home,
                          Prompter& prompter, QWidget* window, const Widgets& widgets, Hooks hooks);

    void exportPicture();
    void backupData();
    void restoreData();
    void calibratePrinter();
    void showAbout();
    void showHelp();
    void applyBackgroundColour();

private:
    TemplateDocument& m_doc;
    TemplateStore& m_store;
    ProgramHome m_home;
    Prompter& m_prompter;
    QWidget* m_window;
    Widgets m_w;
    Hooks m_hooks;
    qint64 m_exportWidth = 0;
    qint64 m_exportHeight = 0;
};
