#include "app/ItemController.h"

#include "document/ItemTableModel.h"
#include "editing/BasicPropertyFields.h"
#include "editing/CodeItemDialog.h"
#include "editing/CodeItemFields.h"
#include "editing/CodeItemPanel.h"
#include "editing/CounterDialog.h"
#include "editing/LinkColumnDelegate.h"
#include "editing/PageView.h"
#include "editing/PanelPlacement.h"
#include "editing/PictureItemControls.h"
#include "editing/PictureItemDialog.h"
#include "editing/PictureItemFields.h"
#include "editing/StraightenDialog.h"
#include "editing/TextItemDialog.h"
#include "editing/TextItemFields.h"
#include "render/PaperTypes.h"
#include "widgets/CellToolTips.h"
#include "widgets/Icons.h"
#include "widgets/Prompter.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableView>

namespace {

const QString kNumberedWhy = QStringLiteral("内容取自计数器，点“计数…”修改");

// The item's own dialog, which adds through the document and makes the item current.
// It starts at the place `where` gives: a box drawn on the page, or the page's visible centre.
template <typename Dialog>
std::function<void()> addDialog(TemplateDocument& doc, Prompter& prompter, QWidget* window,
                                std::function<QRectF()> where) {
    return [&doc, &prompter, window, where] {
        Dialog dialog(doc, prompter, window);
        dialog.startAt(where());
        prompter.exec(dialog);
    };
}

} // namespace

ItemController::ItemController(TemplateDocument& doc, Prompter& prompter, QWidget* window,
                               const Widgets& widgets, std::function<void()> preview)
    : QObject(window), m_doc(doc), m_prompter(prompter), m_window(window), m_w(widgets),
      m_preview(std::move(preview)), m_kinds{textView(), pictureView(), codeView()} {
    for (const KindView& k : m_kinds) {
        k.w.panel->installEventFilter(this);
        setupGrid(k);
    }

    // The page: select, drag, resize and nudge items, zoom; rulers and read-out over its box.
    PageView* page = m_w.page;
    page->attach(m_doc, m_w.pageBox);
    page->chooseItem = [this](Kind kind, int row) { gridRowChosen(kind, row); };
    connect(page, &PageView::deleteRequested, this, &ItemController::deleteItem);
    connect(page, &PageView::boxDrawn, this, [this](Kind kind, const QRectF& box) {
        m_drawnBox = box;
        addItem(kind);
        m_drawnBox.reset();
    });
    connect(page, &PageView::message, this,
            [this](const QString& text) { m_prompter.message(m_window, text); });
    connect(page, &PageView::selectionChanged, this, [this] {
        if (const auto sel = m_w.page->selection())
            placePanel(sel->kind, true);
    });

    connect(&m_doc, &TemplateDocument::opened, this, &ItemController::showBasicProperties);
    connect(&m_doc, &TemplateDocument::currentChanged, this, [this](Kind kind) {
        showCurrentRow(kind);
        fillPanel(kind);
    });
    connect(&m_doc, &TemplateDocument::valuesChanged, this, [this] {
        for (const KindView& k : m_kinds)
            fillPanel(k.kind);
    });
    // The page view follows pageChanged itself; the panel follows an item dragged on the page.
    connect(&m_doc, &TemplateDocument::placementChanged, this, &ItemController::fillPanel);
    // The code panel says at once why what it shows cannot be encoded.
    connect(&m_doc, &TemplateDocument::pageChanged, this, [this] {
        if (m_doc.current(Kind::Code) >= 0)
            m_w.codePanel->fields()->showError(m_doc.currentCodeError());
    });

    for (const KindView& k : m_kinds)
        connectKind(k);
    connect(m_w.pictureFields, &PictureItemFields::chooseFileRequested, this,
            &ItemController::choosePanelPicture);
    connect(m_w.chooseBackground, &QAbstractButton::clicked, this,
            &ItemController::chooseBackground);
    connect(m_w.saveBasic, &QAbstractButton::clicked, this, &ItemController::saveBasicProperties);
    connect(m_w.basicFields, &BasicPropertyFields::edited, this, &ItemController::basicEdited);
}

ItemController::KindView ItemController::textView() {
    constexpr Kind kind = Kind::Text;
    TextItemFields* fields = m_w.textFields;
    // The page follows the panels as they are edited.
    connect(fields, &TextItemFields::edited, this, [this] { panelEdited(kind); });
    connect(fields, &TextItemFields::counterRequested, this, [this] { editCounter(kind); });
    fields->setFieldNames([this] { return m_doc.fieldNames(); });
    return {
        kind,
        QStringLiteral("文本"),
        m_w.text,
        new ItemTableModel(m_doc, kind, this),
        [this, fields](int row, bool numbered) {
            fields->fill(m_doc.shownText(row));
            fields->setContentFixed(numbered, kNumberedWhy);
        },
        [this, fields] { m_doc.setTextDraft(fields->read()); },
        addDialog<TextItemDialog>(m_doc, m_prompter, m_window, [this] { return newItemPlace(); })};
}

ItemController::KindView ItemController::pictureView() {
    constexpr Kind kind = Kind::Picture;
    PictureItemFields* fields = m_w.pictureFields;
    connect(fields, &PictureItemFields::edited, this, [this] { panelEdited(kind); });
    return {kind,
            QStringLiteral("图片"),
            m_w.picture,
            new ItemTableModel(m_doc, kind, this),
            [this, fields](int row, bool) { fields->fill(m_doc.shownPicture(row)); },
            [this, fields] { m_doc.setPictureDraft(fields->read()); },
            addDialog<PictureItemDialog>(m_doc, m_prompter, m_window,
                                         [this] { return newItemPlace(); })};
}

ItemController::KindView ItemController::codeView() {
    constexpr Kind kind = Kind::Code;
    CodeItemFields* fields = m_w.codePanel->fields();
    connect(fields, &CodeItemFields::edited, this, [this] { panelEdited(kind); });
    connect(fields, &CodeItemFields::counterRequested, this, [this] { editCounter(kind); });
    return {
        kind,
        QStringLiteral("条码"),
        m_w.code,
        new ItemTableModel(m_doc, kind, this),
        [this, fields](int row, bool numbered) {
            fields->fill(m_doc.shownCode(row));
            fields->setContentFixed(numbered, kNumberedWhy);
            fields->showError(m_doc.currentCodeError());
        },
        [this, fields] { m_doc.setCodeDraft(fields->read()); },
        addDialog<CodeItemDialog>(m_doc, m_prompter, m_window, [this] { return newItemPlace(); })};
}

void ItemController::connectKind(const KindView& k) {
    const Kind kind = k.kind;
    connect(k.w.add, &QAbstractButton::clicked, this, [this, kind] { addItem(kind); });
    connect(k.w.save, &QAbstractButton::clicked, this, [this, kind] { savePanel(kind); });
    connect(k.w.remove, &QAbstractButton::clicked, this, [this, kind] { deleteItem(kind); });
    connect(k.w.open, &QAbstractButton::clicked, this,
            [this, kind] { setPanelOpen(kind, !isPanelOpen(kind)); });
    connect(k.w.close, &QAbstractButton::clicked, this,
            [this, kind] { setPanelOpen(kind, false); });
}

void ItemController::setupGrid(const KindView& k) {
    QTableView* grid = k.w.grid;
    grid->setModel(k.model);
    grid->setItemDelegateForColumn(ItemTableModel::kLinkColumn, new LinkColumnDelegate(grid));
    showCutCellsInToolTips(grid);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const Kind kind = k.kind;
    connect(k.model, &QAbstractItemModel::modelReset, this, [this, kind] { gridReset(kind); });
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, kind](const QModelIndex& now, const QModelIndex& before) {
                if (now.row() != before.row())
                    gridRowChosen(kind, now.row());
            });
}

void ItemController::gridReset(Kind kind) {
    QTableView* grid = view(kind).w.grid;
    QAbstractItemModel* model = grid->model();
    // The link drop-downs are shown in every row, as the user expects to find them.
    if (model->columnCount() > ItemTableModel::kLinkColumn)
        for (int r = 0; r < model->rowCount(); ++r)
            grid->openPersistentEditor(model->index(r, ItemTableModel::kLinkColumn));
    // 名称, 内容 and EXCEL列 all show in the narrow grid; the id, cut short, has its tool tip.
    QHeaderView* header = grid->horizontalHeader();
    header->setMinimumSectionSize(24);
    for (int c = 0; c < model->columnCount(); ++c)
        header->setSectionResizeMode(
            c, c == ItemTableModel::kValueColumn ? QHeaderView::Stretch : QHeaderView::Interactive);
    grid->setColumnWidth(ItemTableModel::kIdColumn, 62);
    grid->setColumnWidth(ItemTableModel::kNameColumn, 54);
    if (model->columnCount() > ItemTableModel::kLinkColumn)
        grid->setColumnWidth(ItemTableModel::kLinkColumn, 74);
    showCurrentRow(kind);
    fillPanel(kind);
}

void ItemController::showCurrentRow(Kind kind) {
    QTableView* grid = view(kind).w.grid;
    const QSignalBlocker quiet(grid->selectionModel()); // showing the row is not choosing it
    const int row = m_doc.current(kind);
    if (row < 0)
        grid->selectionModel()->clear();
    else
        grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    grid->viewport()->update();
}

void ItemController::gridRowChosen(Kind kind, int row) {
    if (row == m_doc.current(kind))
        return;
    if (!leaveItem(kind)) {
        showCurrentRow(kind);
        return;
    }
    m_doc.setCurrent(kind, row);
    // A row chosen in the grid selects its item on the page.
    m_w.page->select(kind, m_doc.current(kind));
}

bool ItemController::leaveItem(Kind kind) {
    if (!m_doc.hasDraft(kind))
        return true;
    const QString question = QStringLiteral("是否保存对“%1”的修改？").arg(m_doc.currentName(kind));
    switch (m_prompter.askSave(m_window, question)) {
    case Prompter::SaveAnswer::Save: {
        QString error;
        if (!m_doc.saveDraft(kind, &error)) {
            m_prompter.message(m_window, error);
            return false;
        }
        return true;
    }
    case Prompter::SaveAnswer::Discard:
        m_doc.discardDraft(kind);
        fillPanel(kind);
        return true;
    case Prompter::SaveAnswer::Cancel:
        break;
    }
    return false;
}

bool ItemController::leaveItems() {
    for (const KindView& k : m_kinds)
        if (!leaveItem(k.kind))
            return false;
    return true;
}

void ItemController::fillPanel(Kind kind) {
    const int row = m_doc.current(kind);
    // A row without an id leaves the panel as it was.
    if (row < 0 || m_doc.currentId(kind).isEmpty())
        return;
    // Unsaved edits stay in the panel; otherwise it shows the item as stored.
    // A numbered item shows its number; what was typed stays saved underneath.
    view(kind).fill(row, m_doc.counter(kind, row).has_value());
}

void ItemController::panelEdited(Kind kind) {
    if (m_doc.current(kind) < 0)
        return;
    view(kind).toDraft();
}

void ItemController::editCounter(Kind kind) {
    const int row = m_doc.current(kind);
    if (row < 0) {
        m_prompter.message(m_window, QStringLiteral("没有选择%1数据！").arg(view(kind).noun));
        return;
    }
    CounterDialog dialog(m_doc.nameAt(kind, row), m_doc.counter(kind, row), m_window);
    if (m_prompter.exec(dialog) != QDialog::Accepted)
        return;
    QString error;
    if (!m_doc.setCounter(kind, row, dialog.counter(), &error))
        m_prompter.message(m_window, error);
}

void ItemController::placePanel(Kind kind, bool onlyIfCovering) {
    QWidget* panel = view(kind).w.panel;
    QWidget* area = panel->parentWidget();
    if (panel->isHidden() || !area)
        return;
    const QRect item = m_w.page->visibleItemRect(PageItem{kind, m_doc.current(kind)}, area);
    if (onlyIfCovering && !panel->geometry().intersects(item))
        return;
    // Over the preview column where it has room, and never off the screen.
    QRect bounds = area->rect();
    if (const QScreen* screen = area->screen()) {
        const QRect available = screen->availableGeometry();
        const QRect onScreen =
            QRect(area->mapFromGlobal(available.topLeft()), available.size()) & bounds;
        if (onScreen.width() >= panel->width() && onScreen.height() >= panel->height())
            bounds = onScreen;
    }
    QWidget* columnBox = m_w.previewColumn;
    const QRect column = QRect(columnBox->mapTo(area, QPoint(0, 0)), columnBox->size()) & bounds;
    if (column.width() >= panel->width() && column.height() >= panel->height())
        bounds = column;
    const QRect to = item.isEmpty() ? panel_placement::within(panel->geometry(), bounds)
                                    : panel_placement::beside(item, panel->size(), bounds);
    panel->move(to.topLeft());
}

bool ItemController::isPanelOpen(Kind kind) const {
    return !view(kind).w.panel->isHidden();
}

void ItemController::setPanelOpen(Kind kind, bool open) {
    const KindView& k = view(kind);
    if (!open && isPanelOpen(kind) && !leaveItem(kind))
        return;
    const bool opening = open && !isPanelOpen(kind);
    k.w.panel->setVisible(open);
    if (opening)
        placePanel(kind, false);
    if (open)
        k.w.panel->raise();
    k.w.open->setIcon(
        loadIcon(open ? QStringLiteral("panel-open") : QStringLiteral("panel-closed")));
}

void ItemController::addItem(Kind kind) {
    if (!m_doc.isOpen()) {
        m_prompter.message(m_window, QStringLiteral("请先选择模板！"));
        return;
    }
    if (!leaveItem(kind))
        return;
    const int before = m_doc.count(kind);
    view(kind).addDialog();
    m_preview();
    // The new item is selected on the page.
    if (m_doc.count(kind) > before)
        m_w.page->select(kind, m_doc.current(kind));
}

QRectF ItemController::newItemPlace() const {
    return m_drawnBox ? *m_drawnBox : QRectF(m_w.page->visibleCentre(), QSizeF());
}

void ItemController::savePanel(Kind kind) {
    if (m_doc.currentId(kind).isEmpty()) {
        m_prompter.message(m_window,
                           QStringLiteral("没有选择要保存的%1数据！").arg(view(kind).noun));
        return;
    }
    // What the panel shows is what is saved, whole numbers included.
    panelEdited(kind);
    QString error;
    if (!m_doc.saveDraft(kind, &error))
        m_prompter.message(m_window, error);
}

void ItemController::deleteItem(Kind kind) {
    const QString& what = view(kind).noun;
    if (m_doc.currentId(kind).isEmpty()) {
        m_prompter.message(m_window, QStringLiteral("没有选择可删除的%1数据！").arg(what));
        return;
    }
    if (!m_prompter.confirm(m_window, QStringLiteral("确定要删除当前选中的%1么？").arg(what)))
        return;
    QString error;
    if (!m_doc.deleteCurrent(kind, &error))
        m_prompter.message(m_window, error);
}

std::optional<std::pair<QString, QByteArray>>
ItemController::choosePictureFile(const QString& title) {
    const QString path = m_prompter.openFile(m_window, title, kPictureFileFilter);
    if (path.isEmpty())
        return std::nullopt;
    QString error;
    const auto bytes = readPictureFile(path, nullptr, &error);
    if (!bytes) {
        m_prompter.message(m_window, error);
        return std::nullopt;
    }
    return std::make_pair(path, *bytes);
}

void ItemController::choosePanelPicture() {
    const auto chosen = choosePictureFile(kPictureFileTitle);
    if (!chosen)
        return;
    m_w.pictureFields->setChosenFile(chosen->first, chosen->second);
}

void ItemController::showBasicProperties() {
    if (!m_doc.isOpen()) {
        m_w.basicFields->clear();
        m_w.backgroundPath->clear();
        m_chosenBackground.clear();
        return;
    }
    m_w.basicFields->fill(m_doc.storedTemplate());
    const QString id = m_doc.templateId();
    // Another template: the box names its picture's file, never the last one's.
    if (id != m_backgroundShownFor) {
        m_backgroundShownFor = id;
        m_chosenBackground = m_backgroundSources.value(id);
        m_w.backgroundPath->setText(m_chosenBackground);
    }
    showBackgroundNote();
}

void ItemController::showBackgroundNote() {
    // An empty box keeps the stored picture: it says that there is one.
    m_w.backgroundPath->setPlaceholderText(
        m_doc.storedTemplate().background.isEmpty() ? QString() : QStringLiteral("已有背景图"));
}

void ItemController::showBackgroundSource(const QString& templateId, const QString& path) {
    m_backgroundSources.insert(templateId, path);
    if (m_doc.isOpen() && m_doc.templateId() == templateId) {
        m_backgroundShownFor = templateId;
        m_chosenBackground = path;
        m_w.backgroundPath->setText(path);
    }
    // Otherwise the box fills when the template is opened.
}

void ItemController::basicEdited() {
    if (!m_doc.isOpen())
        return;
    // The paper typed or chosen prints, but the page takes it only on 预览 or once saved.
    m_doc.setBasicDraft(m_w.basicFields->read(m_doc.basic()), false);
}

void ItemController::chooseBackground() {
    const auto chosen = choosePictureFile(QStringLiteral("选择要作为背景参考图的图片"));
    if (!chosen || !m_doc.isOpen())
        return;
    m_w.backgroundPath->setText(chosen->first);
    m_chosenBackground = chosen->first;
    TemplateRow row = m_doc.basic();
    // A scan on a darker bed is offered 校正 (before and after; the user keeps either).
    row.background =
        offerStraighten(m_prompter, m_window, chosen->second, row.width, row.height, false);
    // An edit of 基本属性 as the paper is: it prints, but the page takes it only on 预览 or
    // once saved, so a paper typed and not saved does not show through it.
    m_doc.setBasicDraft(row, false);
}

void ItemController::saveBasicProperties() {
    if (!m_doc.isOpen()) {
        m_prompter.message(m_window, QStringLiteral("请先选择模板！"));
        return;
    }
    basicEdited();
    const TemplateRow& row = m_doc.basic();
    if (row.width <= 0 || row.height <= 0) {
        m_prompter.message(m_window, kZeroPaperMessage);
        return;
    }
    // An empty picture box keeps the stored picture; the built-in one is never written. A path
    // typed by hand is read now, with the checks of a chosen one.
    const QString path = m_w.backgroundPath->text();
    const bool keep = path.isEmpty();
    if (!keep && path != m_chosenBackground) {
        QString error;
        const auto bytes = readPictureFile(path, nullptr, &error);
        if (!bytes) {
            m_prompter.message(m_window, error);
            return;
        }
        TemplateRow typed = row;
        typed.background = *bytes;
        m_doc.setBasicDraft(typed);
        m_chosenBackground = path;
    }
    QString error;
    if (!m_doc.saveBasic(m_doc.basic(), keep, &error)) {
        m_prompter.message(m_window, error);
        return;
    }
    if (!keep)
        m_backgroundSources.insert(m_doc.templateId(), path);
    m_w.backgroundPath->clear();
    m_chosenBackground.clear();
    showBackgroundNote();
}

// The floating panels are dragged by their body.
bool ItemController::eventFilter(QObject* watched, QEvent* event) {
    auto* panel = qobject_cast<QWidget*>(watched);
    const bool isPanel =
        panel && std::any_of(m_kinds.begin(), m_kinds.end(),
                             [panel](const KindView& k) { return k.w.panel == panel; });
    if (isPanel) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                m_dragStart = e->globalPosition().toPoint() - panel->pos();
                panel->raise();
                return true;
            }
        } else if (event->type() == QEvent::MouseMove) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->buttons() & Qt::LeftButton) {
                QPoint to = e->globalPosition().toPoint() - m_dragStart;
                const QRect area = panel->parentWidget()->rect();
                to.setX(std::clamp(to.x(), 0, std::max(0, area.width() - 40)));
                to.setY(std::clamp(to.y(), 0, std::max(0, area.height() - 24)));
                panel->move(to);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
