#pragma once

#include "document/TemplateDocument.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <array>
#include <functional>
#include <optional>
#include <utility>

class BasicPropertyFields;
class CodeItemPanel;
class ItemTableModel;
class PageView;
class PictureItemFields;
class Prompter;
class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QTableView;
class TextItemFields;

// The open template's items: the basic properties, the three item grids, their floating panels
// (open, close, placement beside the item, dragged by their body) and the page's choices, with
// add, save, delete, counters and the unsaved edits of a panel about to be left.
class ItemController : public QObject {
    Q_OBJECT
public:
    using Kind = TemplateDocument::Kind;

    // One kind's controls in the window.
    struct KindWidgets {
        QTableView* grid;
        QWidget* panel;
        QAbstractButton* add;
        QAbstractButton* save;
        QAbstractButton* remove;
        QAbstractButton* open;
        QAbstractButton* close;
    };
    struct Widgets {
        KindWidgets text, picture, code;
        TextItemFields* textFields;
        PictureItemFields* pictureFields;
        CodeItemPanel* codePanel;
        BasicPropertyFields* basicFields;
        QLineEdit* backgroundPath;         // 编辑框_参考背景
        QAbstractButton* chooseBackground; // 超级按钮_加入背景图
        QAbstractButton* saveBasic;        // 超级按钮_保存基本属性
        PageView* page;                    // 预览画面
        QScrollArea* pageBox;              // 图片框1
        QWidget* previewColumn;            // 分组框2, where the panels go when they fit
    };

    // `preview` draws the page again once an item was added.
    ItemController(TemplateDocument& doc, Prompter& prompter, QWidget* window,
                   const Widgets& widgets, std::function<void()> preview);

    // Asks about the open panel's unsaved edits before they are left; false to stay.
    bool leaveItem(Kind kind);
    bool leaveItems();
    // 模板信息编辑 took `path` as the template's reference picture: 编辑框_参考背景 names it
    // whenever that template is shown.
    void showBackgroundSource(const QString& templateId, const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What differs between the kinds, one entry a kind.
    struct KindView {
        Kind kind;
        QString noun; // 文本, 图片, 条码: in the messages
        KindWidgets w;
        ItemTableModel* model;
        std::function<void(int row, bool numbered)> fill; // the panel from the shown row
        std::function<void()> toDraft;                    // the panel into the draft
        std::function<void()> addDialog;
    };
    KindView& view(Kind kind) { return m_kinds[std::size_t(kind)]; }
    const KindView& view(Kind kind) const { return m_kinds[std::size_t(kind)]; }
    KindView textView();
    KindView pictureView();
    KindView codeView();
    void connectKind(const KindView& k);

    void setupGrid(const KindView& k);
    void gridReset(Kind kind);
    void showCurrentRow(Kind kind);
    void gridRowChosen(Kind kind, int row);
    void fillPanel(Kind kind);
    void panelEdited(Kind kind);
    // 计数…: the current text's or code's running number.
    void editCounter(Kind kind);
    void setPanelOpen(Kind kind, bool open);
    // A floating panel is open while it is not hidden; its open button's icon follows.
    bool isPanelOpen(Kind kind) const;
    // Moves the floating panel beside its item's place on the page, within the window and the
    // screen; `onlyIfCovering`: only when it lies over the item now.
    void placePanel(Kind kind, bool onlyIfCovering);
    void addItem(Kind kind);
    // Where a new item starts: the box drawn on the page, or the page's visible centre.
    QRectF newItemPlace() const;
    void savePanel(Kind kind);
    void deleteItem(Kind kind);

    void showBasicProperties();
    void showBackgroundNote();
    void basicEdited();
    void chooseBackground();
    void saveBasicProperties();
    void choosePanelPicture();
    // A picture file chosen and checked; nothing when cancelled or refused (with its message).
    std::optional<std::pair<QString, QByteArray>> choosePictureFile(const QString& title);

    TemplateDocument& m_doc;
    Prompter& m_prompter;
    QWidget* m_window;
    Widgets m_w;
    std::function<void()> m_preview;
    std::array<KindView, 3> m_kinds;
    // The file whose bytes the basic properties hold, as chosen; a path typed over it is read
    // when saving.
    QString m_chosenBackground;
    // Where each template's stored picture was taken from in this session, by template id, and
    // the template 编辑框_参考背景 was last filled for.
    QHash<QString, QString> m_backgroundSources;
    QString m_backgroundShownFor;
    QPoint m_dragStart;
    std::optional<QRectF> m_drawnBox; // while the box drawn on the page makes an item
};
