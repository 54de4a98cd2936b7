#pragma once

#include "store/SheetLayoutTable.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <optional>

class BackSideController;
class Prompter;
class PrintController;
class QCheckBox;
class QFrame;
class QLabel;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QWidget;
class TemplateDocument;
class TemplateStore;

// Several records on one sheet, in the window: 拼版… (the menu and the basic-properties
// panel), the preview's 单张 / 整版 switch, and where a single print goes on the sheet.
class SheetController : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        QWidget* preview;      // 图片框1: 整版 stands over it
        QWidget* titleBar;     // 外形框_基本属性标题: 拼版… goes beside its save button
        QWidget* saveBasic;    // 超级按钮_保存基本属性
    };
    SheetController(TemplateDocument& doc, TemplateStore& store, Prompter& prompter,
                    PrintController& print, QWidget* window, const Widgets& widgets);

    // The 正面 / 背面 switch: while a front's back is shown, the front's sheet is the one shown
    // and edited, 整版 draws the backs in their mirrored cells, and the switch stands in the bar.
    void setSideSwitch(BackSideController* sides);
    // 拼版…: the dialog on the open template's layout; what it chose is written at once.
    void editLayout();
    // Follows the open template and its data: the switch shows only for a laid-out template,
    // and 整版 is drawn again.
    void refresh();
    // 整版 as it is shown, at one canvas pixel a pixel: the sheet with the current row and the
    // following ones in their cells from 起始位置, cell frames drawn for the screen. With the
    // back shown, the back of that sheet: each record's back in the cell behind its front, the
    // sheet turned as it is by default.
    QImage sheetImage() const;
    bool showsSheet() const;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void place();
    void optionsChanged();
    // The template whose sheet the window shows: the front, when its back is open.
    QString laidOutId() const;

    TemplateDocument& m_doc;
    TemplateStore& m_store;
    Prompter& m_prompter;
    PrintController& m_print;
    QWidget* m_window;
    Widgets m_w;
    BackSideController* m_sides = nullptr;
    std::optional<SheetLayoutRow> m_layout;
    QFrame* m_bar = nullptr;
    QPointer<QWidget> m_readout;
    QRadioButton* m_single = nullptr;
    QRadioButton* m_sheet = nullptr;
    QSpinBox* m_startCell = nullptr;
    QCheckBox* m_fill = nullptr;
    QCheckBox* m_outlines = nullptr;
    QScrollArea* m_sheetView = nullptr;
    QLabel* m_sheetPicture = nullptr;
};
