#include "app/MainWindow.h"

#include "app/DataSourceController.h"
#include "app/MainLayout.h"
#include "app/MaintenanceController.h"
#include "app/PrintController.h"
#include "app/TemplateListController.h"
#include "cli/Version.h"
#include "document/ItemTableModel.h"
#include "editing/BasicPropertyFields.h"
#include "editing/CodeItemDialog.h"
#include "editing/CodeItemFields.h"
#include "editing/CodeItemPanel.h"
#include "editing/ColorButton.h"
#include "editing/CounterDialog.h"
#include "editing/LinkColumnDelegate.h"
#include "editing/PageView.h"
#include "editing/PanelPlacement.h"
#include "editing/PictureItemControls.h"
#include "editing/PictureItemDialog.h"
#include "editing/PictureItemFields.h"
#include "editing/TextItemDialog.h"
#include "editing/TextItemFields.h"
#include "print/CalibrationSettings.h"
#include "render/PaperTypes.h"
#include "render/Renderer.h"
#include "store/Identifiers.h"
#include "store/TemplateStore.h"
#include "ui_MainWindow.h"
#include "widgets/Icons.h"
#include "widgets/Prompter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QUndoStack>

namespace {

using Kind = TemplateDocument::Kind;

constexpr int kHintLineHeight = 34; // the form's: two lines of the hint's font

} // namespace

MainWindow::MainWindow(TemplateStore& store, const ProgramHome& home, Prompter& prompter,
                       QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>()), m_store(store), m_home(home),
      m_prompter(prompter) {
    m_ui->setupUi(this);
    setWindowTitle(kProgramTitle);
    applyIcons(this);
    setMinimumSize(layout::minimumWindowSize());
    m_doc = new TemplateDocument(store, this);

    m_ui->文本属性字段->setPrompter(m_prompter);
    // The code panel opens beside the text panel, over the preview like the other two.
    m_codePanel = new CodeItemPanel(m_prompter, m_ui->centralwidget);
    m_codePanel->move(m_ui->外形框_文本属性编辑->geometry().right() + 12,
                      m_ui->外形框_文本属性编辑->y());
    m_ui->外形框_文本属性编辑->installEventFilter(this);
    m_ui->外形框_图片属性编辑->installEventFilter(this);
    m_codePanel->installEventFilter(this);
    m_ui->外形框_文本属性编辑->raise();
    m_ui->外形框_图片属性编辑->raise();
    m_codePanel->raise();
    m_ui->透明标签5->raise();

    m_textModel = new ItemTableModel(*m_doc, Kind::Text, this);
    m_pictureModel = new ItemTableModel(*m_doc, Kind::Picture, this);
    setupGrid(m_ui->高级表格_文字组列表, m_textModel);
    setupGrid(m_ui->高级表格_图片组列表, m_pictureModel);
    m_codeModel = new ItemTableModel(*m_doc, Kind::Code, this);
    setupGrid(m_ui->高级表格_条码组列表, m_codeModel);

    // 编辑, beside 程序功能: undo and redo of the open template's changes.
    auto* editMenu = new QMenu(QStringLiteral("编辑"), this);
    editMenu->setObjectName(QStringLiteral("菜单_编辑"));
    menuBar()->insertMenu(m_ui->菜单_程序帮助->menuAction(), editMenu);
    m_undoAction = editMenu->addAction(QStringLiteral("撤销"));
    m_undoAction->setObjectName(QStringLiteral("菜单_撤销"));
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_redoAction = editMenu->addAction(QStringLiteral("重做"));
    m_redoAction->setObjectName(QStringLiteral("菜单_重做"));
    m_redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y),
                                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    m_undoAction->setEnabled(false);
    m_redoAction->setEnabled(false);

    // The page: select, drag, resize and nudge items, zoom; rulers and read-out over its box.
    PageView* page = m_ui->预览画面;
    page->attach(*m_doc, m_ui->图片框1);
    page->chooseItem = [this](Kind kind, int row) { gridRowChosen(kind, row); };
    connect(page, &PageView::deleteRequested, this, &MainWindow::deleteItem);
    connect(page, &PageView::message, this,
            [this](const QString& text) { m_prompter.message(this, text); });
    connect(page, &PageView::selectionChanged, this, [this] {
        if (const auto sel = m_ui->预览画面->selection())
            placePanel(sel->kind, true);
    });

    m_templates = new TemplateListController(
        *m_doc, store, m_prompter, this,
        {m_ui->列表框1, m_ui->超级按钮_添加模板, m_ui->超级按钮_修改模板, m_ui->超级按钮_删除模板},
        [this] { return leaveItems(); });
    m_data = new DataSourceController(*m_doc, m_prompter, this,
                                      {m_ui->单选框_本地, m_ui->单选框_外部, m_ui->按钮_导入EXCLE,
                                       m_ui->按钮_上一条, m_ui->按钮_下一条, m_ui->编辑框_转到条,
                                       m_ui->标签_数据行});
    m_print = new PrintController(
        *m_doc, store, m_home, m_prompter, this,
        {m_ui->按钮_单个打印, m_ui->按钮_批量打印, m_ui->选择框_背景打印},
        {[this](const QString& id) { return m_templates->selectTemplateById(id); },
         [this](const DataTable& table) { useData(table); }});
    m_maintenance = new MaintenanceController(
        *m_doc, store, m_home, m_prompter, this, {m_ui->颜色选择器_预览背景色, m_ui->图片框1},
        {[this] { return leaveItems(); },
         [this] { m_templates->loadFromFirst(); },
         [this] { return m_print->printerName(); }});

    m_panels = new layout::PanelController(this);
    m_panels->afterResizeLayout = [this] {
        applyBackgroundColour();
        fitHintLine();
    };
    connectDocument();
    connectHandlers();

    // Start-up: the list (which selects and previews the first template), then no data source.
    loadTemplateList();
    setNoDataSource();
    m_panels->relayout();
}

MainWindow::~MainWindow() = default;

int MainWindow::templateListIndex() const {
    return m_templates->templateListIndex();
}

void MainWindow::loadTemplateList() {
    m_templates->loadTemplateList();
}

bool MainWindow::importTemplateFile(const QString& path) {
    return m_templates->importTemplateFile(path);
}

void MainWindow::setupGrid(QTableView* grid, ItemTableModel* model) {
    grid->setModel(model);
    grid->setItemDelegateForColumn(ItemTableModel::kLinkColumn, new LinkColumnDelegate(grid));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const Kind kind = model->kind();
    connect(model, &QAbstractItemModel::modelReset, this, [this, kind] { gridReset(kind); });
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, kind](const QModelIndex& now, const QModelIndex& before) {
                if (now.row() != before.row())
                    gridRowChosen(kind, now.row());
            });
}

QTableView* MainWindow::gridOf(Kind kind) const {
    return kind == Kind::Text      ? m_ui->高级表格_文字组列表
           : kind == Kind::Picture ? m_ui->高级表格_图片组列表
                                   : m_ui->高级表格_条码组列表;
}

void MainWindow::gridReset(Kind kind) {
    QTableView* grid = gridOf(kind);
    QAbstractItemModel* model = grid->model();
    // The link drop-downs are shown in every row, as the user expects to find them.
    if (model->columnCount() > ItemTableModel::kLinkColumn)
        for (int r = 0; r < model->rowCount(); ++r)
            grid->openPersistentEditor(model->index(r, ItemTableModel::kLinkColumn));
    // 名称, 内容 and EXCEL列 all show in the narrow grid; the id, cut short, has its tool tip.
    QHeaderView* header = grid->horizontalHeader();
    header->setMinimumSectionSize(24);
    for (int c = 0; c < model->columnCount(); ++c)
        header->setSectionResizeMode(c, c == ItemTableModel::kValueColumn ? QHeaderView::Stretch
                                                                         : QHeaderView::Interactive);
    grid->setColumnWidth(ItemTableModel::kIdColumn, 62);
    grid->setColumnWidth(ItemTableModel::kNameColumn, 54);
    if (model->columnCount() > ItemTableModel::kLinkColumn)
        grid->setColumnWidth(ItemTableModel::kLinkColumn, 74);
    showCurrentRow(kind);
    fillPanel(kind);
}

void MainWindow::showCurrentRow(Kind kind) {
    QTableView* grid = gridOf(kind);
    const QSignalBlocker quiet(grid->selectionModel()); // showing the row is not choosing it
    const int row = m_doc->current(kind);
    if (row < 0)
        grid->selectionModel()->clear();
    else
        grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    grid->viewport()->update();
}

void MainWindow::gridRowChosen(Kind kind, int row) {
    if (row == m_doc->current(kind))
        return;
    if (!leaveItem(kind)) {
        showCurrentRow(kind);
        return;
    }
    m_doc->setCurrent(kind, row);
    // A row chosen in the grid selects its item on the page.
    m_ui->预览画面->select(kind, m_doc->current(kind));
}

bool MainWindow::leaveItem(Kind kind) {
    if (!m_doc->hasDraft(kind))
        return true;
    const QString question =
        QStringLiteral("是否保存对“%1”的修改？").arg(m_doc->currentName(kind));
    switch (m_prompter.askSave(this, question)) {
    case Prompter::SaveAnswer::Save: {
        QString error;
        if (!m_doc->saveDraft(kind, &error)) {
            m_prompter.message(this, error);
            return false;
        }
        return true;
    }
    case Prompter::SaveAnswer::Discard:
        m_doc->discardDraft(kind);
        fillPanel(kind);
        return true;
    case Prompter::SaveAnswer::Cancel:
        break;
    }
    return false;
}

bool MainWindow::leaveItems() {
    return leaveItem(Kind::Text) && leaveItem(Kind::Picture) && leaveItem(Kind::Code);
}

void MainWindow::connectDocument() {
    connect(m_doc, &TemplateDocument::opened, this, &MainWindow::showBasicProperties);
    connect(m_doc, &TemplateDocument::opened, this, [this] {
        if (m_doc->templateId() != m_undrawableReported)
            m_undrawableReported.clear();
    });
    connect(m_ui->预览画面, &PageView::pageHasUndrawablePictures, this,
            &MainWindow::reportUndrawablePictures);
    connect(m_doc, &TemplateDocument::currentChanged, this, [this](Kind kind) {
        showCurrentRow(kind);
        fillPanel(kind);
    });
    connect(m_doc, &TemplateDocument::valuesChanged, this, [this] {
        fillPanel(Kind::Text);
        fillPanel(Kind::Picture);
        fillPanel(Kind::Code);
    });
    // The page view follows pageChanged itself; the panel follows an item dragged on the page.
    connect(m_doc, &TemplateDocument::placementChanged, this, &MainWindow::fillPanel);
    // The code panel says at once why what it shows cannot be encoded.
    connect(m_doc, &TemplateDocument::pageChanged, this, [this] {
        if (m_doc->current(Kind::Code) >= 0)
            m_codePanel->fields()->showError(m_doc->currentCodeError());
    });
    connect(m_doc, &TemplateDocument::failed, this,
            [this](const QString& message) { m_prompter.message(this, message); });
    QUndoStack* undo = m_doc->undoStack();
    connect(undo, &QUndoStack::canUndoChanged, m_undoAction, &QAction::setEnabled);
    connect(undo, &QUndoStack::canRedoChanged, m_redoAction, &QAction::setEnabled);
    connect(m_undoAction, &QAction::triggered, this, [this] { undoOrRedo(true); });
    connect(m_redoAction, &QAction::triggered, this, [this] { undoOrRedo(false); });
}

void MainWindow::undoOrRedo(bool undo) {
    if (!leaveItems())
        return;
    QUndoStack* stack = m_doc->undoStack();
    undo ? stack->undo() : stack->redo();
}

void MainWindow::connectHandlers() {
    auto* ui = m_ui.get();
    connect(ui->超级按钮_加入背景图, &QToolButton::clicked, this, &MainWindow::chooseBackground);
    connect(ui->超级按钮_保存基本属性, &QToolButton::clicked, this,
            &MainWindow::saveBasicProperties);

    connect(ui->超级按钮_添加文本, &QToolButton::clicked, this, [this] { addItem(Kind::Text); });
    connect(ui->超级按钮_保存文本属性, &QToolButton::clicked, this,
            [this] { savePanel(Kind::Text); });
    connect(ui->超级按钮_删除文本, &QToolButton::clicked, this, [this] { deleteItem(Kind::Text); });
    connect(ui->超级按钮_打开文本属性面板, &QToolButton::clicked, this,
            [this] { setPanelOpen(Kind::Text, !isPanelOpen(Kind::Text)); });
    connect(ui->超级按钮_关闭文本属性面板, &QToolButton::clicked, this,
            [this] { setPanelOpen(Kind::Text, false); });
    connect(ui->超级按钮_添加图片, &QToolButton::clicked, this,
            [this] { addItem(Kind::Picture); });
    connect(ui->超级按钮_保存图片属性, &QToolButton::clicked, this,
            [this] { savePanel(Kind::Picture); });
    connect(ui->超级按钮_删除图片, &QToolButton::clicked, this,
            [this] { deleteItem(Kind::Picture); });
    connect(ui->超级按钮_打开图片属性面板, &QToolButton::clicked, this,
            [this] { setPanelOpen(Kind::Picture, !isPanelOpen(Kind::Picture)); });
    connect(ui->超级按钮_关闭图片属性面板, &QToolButton::clicked, this,
            [this] { setPanelOpen(Kind::Picture, false); });
    connect(ui->图片属性字段, &PictureItemFields::chooseFileRequested, this,
            &MainWindow::choosePanelPicture);
    connect(ui->超级按钮_添加条码, &QToolButton::clicked, this, [this] { addItem(Kind::Code); });
    connect(m_codePanel->saveButton(), &QToolButton::clicked, this,
            [this] { savePanel(Kind::Code); });
    connect(ui->超级按钮_删除条码, &QToolButton::clicked, this, [this] { deleteItem(Kind::Code); });
    connect(ui->超级按钮_打开条码属性面板, &QToolButton::clicked, this,
            [this] { setPanelOpen(Kind::Code, !isPanelOpen(Kind::Code)); });
    connect(m_codePanel->closeButton(), &QToolButton::clicked, this,
            [this] { setPanelOpen(Kind::Code, false); });
    connect(m_codePanel->fields(), &CodeItemFields::edited, this, &MainWindow::codePanelEdited);
    connect(m_codePanel->fields(), &CodeItemFields::counterRequested, this,
            [this] { editCounter(Kind::Code); });
    connect(ui->文本属性字段, &TextItemFields::counterRequested, this,
            [this] { editCounter(Kind::Text); });

    // The page follows the panels as they are edited.
    connect(ui->文本属性字段, &TextItemFields::edited, this, &MainWindow::textPanelEdited);
    connect(ui->图片属性字段, &PictureItemFields::edited, this, &MainWindow::picturePanelEdited);
    connect(ui->基本属性字段, &BasicPropertyFields::edited, this, &MainWindow::basicEdited);

    connect(ui->按钮_预览, &QPushButton::clicked, this, &MainWindow::preview);

    connect(ui->菜单_导出图片, &QAction::triggered, m_maintenance, &MaintenanceController::exportPicture);
    connect(ui->菜单_数据备份, &QAction::triggered, m_maintenance, &MaintenanceController::backupData);
    connect(ui->菜单_数据恢复, &QAction::triggered, m_maintenance, &MaintenanceController::restoreData);
    connect(ui->菜单_打印记录, &QAction::triggered, m_print, &PrintController::showPrintHistory);
    connect(ui->菜单_导出模板, &QAction::triggered, m_templates, &TemplateListController::exportTemplate);
    connect(ui->菜单_导入模板, &QAction::triggered, m_templates, &TemplateListController::importTemplate);
    connect(ui->菜单_退出程序, &QAction::triggered, this, &QMainWindow::close);
    // 程序功能 > 打印机校准…, before 退出程序.
    auto* calibrate = new QAction(QStringLiteral("打印机校准…"), this);
    calibrate->setObjectName(QStringLiteral("菜单_打印机校准"));
    ui->菜单_程序功能->insertAction(ui->菜单_退出程序, calibrate);
    connect(calibrate, &QAction::triggered, m_maintenance, &MaintenanceController::calibratePrinter);
    connect(ui->菜单_关于程序, &QAction::triggered, m_maintenance, &MaintenanceController::showAbout);
    connect(ui->菜单_操作说明, &QAction::triggered, m_maintenance, &MaintenanceController::showHelp);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!leaveItems()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::applyBackgroundColour() {
    m_maintenance->applyBackgroundColour();
}

QWidget* MainWindow::panelOf(Kind kind) const {
    return kind == Kind::Text      ? static_cast<QWidget*>(m_ui->外形框_文本属性编辑)
           : kind == Kind::Picture ? m_ui->外形框_图片属性编辑
                                   : m_codePanel;
}

void MainWindow::placePanel(Kind kind, bool onlyIfCovering) {
    QWidget* panel = panelOf(kind);
    QWidget* area = panel->parentWidget();
    if (panel->isHidden() || !area)
        return;
    const QRect item = m_ui->预览画面->visibleItemRect(PageItem{kind, m_doc->current(kind)}, area);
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
    const QRect column =
        QRect(m_ui->分组框2->mapTo(area, QPoint(0, 0)), m_ui->分组框2->size()) & bounds;
    if (column.width() >= panel->width() && column.height() >= panel->height())
        bounds = column;
    const QRect to = item.isEmpty() ? panel_placement::within(panel->geometry(), bounds)
                                    : panel_placement::beside(item, panel->size(), bounds);
    panel->move(to.topLeft());
}

bool MainWindow::isPanelOpen(Kind kind) const {
    return !panelOf(kind)->isHidden();
}

void MainWindow::setPanelOpen(Kind kind, bool open) {
    QToolButton* button = kind == Kind::Text      ? m_ui->超级按钮_打开文本属性面板
                          : kind == Kind::Picture ? m_ui->超级按钮_打开图片属性面板
                                                  : m_ui->超级按钮_打开条码属性面板;
    QWidget* panel = panelOf(kind);
    if (!open && isPanelOpen(kind) && !leaveItem(kind))
        return;
    const bool opening = open && !isPanelOpen(kind);
    panel->setVisible(open);
    if (opening)
        placePanel(kind, false);
    if (open)
        panel->raise();
    button->setIcon(loadIcon(open ? QStringLiteral("panel-open") : QStringLiteral("panel-closed")));
}



void MainWindow::showBasicProperties() {
    const TemplateRow& tpl = m_doc->storedTemplate();
    if (!m_doc->isOpen())
        return;
    m_ui->基本属性字段->fill(tpl);
}

void MainWindow::basicEdited() {
    if (!m_doc->isOpen())
        return;
    m_doc->setBasicDraft(m_ui->基本属性字段->read(m_doc->basic()));
}

void MainWindow::fillPanel(Kind kind) {
    const int row = m_doc->current(kind);
    // A row without an id leaves the panel as it was.
    if (row < 0 || m_doc->currentId(kind).isEmpty())
        return;
    // Unsaved edits stay in the panel; otherwise it shows the item as stored.
    // A numbered item shows its number; what was typed stays saved underneath.
    const bool numbered = m_doc->counter(kind, row).has_value();
    const QString numberedWhy = QStringLiteral("内容取自计数器，点“计数…”修改");
    if (kind == Kind::Text) {
        m_ui->文本属性字段->fill(m_doc->shownText(row));
        m_ui->文本属性字段->setContentFixed(numbered, numberedWhy);
    } else if (kind == Kind::Code) {
        m_codePanel->fields()->fill(m_doc->shownCode(row));
        m_codePanel->fields()->setContentFixed(numbered, numberedWhy);
        m_codePanel->fields()->showError(m_doc->currentCodeError());
    } else {
        m_ui->图片属性字段->fill(m_doc->shownPicture(row));
    }
}

void MainWindow::textPanelEdited() {
    if (m_doc->current(Kind::Text) < 0)
        return;
    m_doc->setTextDraft(m_ui->文本属性字段->read());
}

void MainWindow::codePanelEdited() {
    if (m_doc->current(Kind::Code) < 0)
        return;
    m_doc->setCodeDraft(m_codePanel->fields()->read());
}

void MainWindow::editCounter(Kind kind) {
    const int row = m_doc->current(kind);
    if (row < 0) {
        m_prompter.message(this, kind == Kind::Text ? QStringLiteral("没有选择文本数据！")
                                                    : QStringLiteral("没有选择条码数据！"));
        return;
    }
    CounterDialog dialog(m_doc->nameAt(kind, row), m_doc->counter(kind, row), this);
    if (m_prompter.exec(dialog) != QDialog::Accepted)
        return;
    QString error;
    if (!m_doc->setCounter(kind, row, dialog.counter(), &error))
        m_prompter.message(this, error);
}

void MainWindow::picturePanelEdited() {
    if (m_doc->current(Kind::Picture) < 0)
        return;
    m_doc->setPictureDraft(m_ui->图片属性字段->read());
}

// Items

void MainWindow::addItem(Kind kind) {
    if (!m_doc->isOpen()) {
        m_prompter.message(this, QStringLiteral("请先选择模板！"));
        return;
    }
    if (!leaveItem(kind))
        return;
    // The window adds its item through the document, which makes it current.
    if (kind == Kind::Text) {
        TextItemDialog dialog(*m_doc, m_prompter, this);
        m_prompter.exec(dialog);
    } else if (kind == Kind::Code) {
        CodeItemDialog dialog(*m_doc, m_prompter, this);
        m_prompter.exec(dialog);
    } else {
        PictureItemDialog dialog(*m_doc, m_prompter, this);
        m_prompter.exec(dialog);
    }
    preview();
}

void MainWindow::savePanel(Kind kind) {
    if (m_doc->currentId(kind).isEmpty()) {
        m_prompter.message(this, kind == Kind::Text      ? QStringLiteral("没有选择要保存的文本数据！")
                                 : kind == Kind::Picture ? QStringLiteral("没有选择要保存的图片数据！")
                                                         : QStringLiteral("没有选择要保存的条码数据！"));
        return;
    }
    // What the panel shows is what is saved, whole numbers included.
    if (kind == Kind::Text)
        textPanelEdited();
    else if (kind == Kind::Picture)
        picturePanelEdited();
    else
        codePanelEdited();
    QString error;
    if (!m_doc->saveDraft(kind, &error))
        m_prompter.message(this, error);
}

void MainWindow::deleteItem(Kind kind) {
    const QString what = kind == Kind::Text      ? QStringLiteral("文本")
                         : kind == Kind::Picture ? QStringLiteral("图片")
                                                 : QStringLiteral("条码");
    if (m_doc->currentId(kind).isEmpty()) {
        m_prompter.message(this, QStringLiteral("没有选择可删除的%1数据！").arg(what));
        return;
    }
    if (!m_prompter.confirm(this, QStringLiteral("确定要删除当前选中的%1么？").arg(what)))
        return;
    QString error;
    if (!m_doc->deleteCurrent(kind, &error))
        m_prompter.message(this, error);
}

std::optional<std::pair<QString, QByteArray>> MainWindow::choosePictureFile(const QString& title) {
    const QString path = m_prompter.openFile(this, title, kPictureFileFilter);
    if (path.isEmpty())
        return std::nullopt;
    QString error;
    const auto bytes = readPictureFile(path, nullptr, &error);
    if (!bytes) {
        m_prompter.message(this, error);
        return std::nullopt;
    }
    return std::make_pair(path, *bytes);
}

void MainWindow::choosePanelPicture() {
    const auto chosen = choosePictureFile(kPictureFileTitle);
    if (!chosen)
        return;
    m_ui->图片属性字段->setChosenFile(chosen->first, chosen->second);
}




void MainWindow::chooseBackground() {
    const auto chosen = choosePictureFile(QStringLiteral("选择要作为背景参考图的图片"));
    if (!chosen || !m_doc->isOpen())
        return;
    m_ui->编辑框_参考背景->setText(chosen->first);
    m_chosenBackground = chosen->first;
    TemplateRow row = m_doc->basic();
    row.background = chosen->second;
    m_doc->setBasicDraft(row);
}

void MainWindow::saveBasicProperties() {
    if (!m_doc->isOpen()) {
        m_prompter.message(this, QStringLiteral("请先选择模板！"));
        return;
    }
    basicEdited();
    const TemplateRow& row = m_doc->basic();
    if (row.width <= 0 || row.height <= 0) {
        m_prompter.message(this, kZeroPaperMessage);
        return;
    }
    // An empty picture box keeps the stored picture; the built-in one is never written. A path
    // typed by hand is read now, with the checks of a chosen one.
    const QString path = m_ui->编辑框_参考背景->text();
    const bool keep = path.isEmpty();
    if (!keep && path != m_chosenBackground) {
        QString error;
        const auto bytes = readPictureFile(path, nullptr, &error);
        if (!bytes) {
            m_prompter.message(this, error);
            return;
        }
        TemplateRow typed = row;
        typed.background = *bytes;
        m_doc->setBasicDraft(typed);
        m_chosenBackground = path;
    }
    QString error;
    if (!m_doc->saveBasic(m_doc->basic(), keep, &error)) {
        m_prompter.message(this, error);
        return;
    }
    m_ui->编辑框_参考背景->clear();
    m_chosenBackground.clear();
}

// Rendering

void MainWindow::preview() {
    m_ui->预览画面->refresh();
    // Said after the handler that redrew the page, not in the middle of it.
    QMetaObject::invokeMethod(this, &MainWindow::reportUndrawablePictures, Qt::QueuedConnection);
}

void MainWindow::reportUndrawablePictures() {
    // Once for each template opened: the preview is drawn again on every edit.
    const QStringList labels = m_ui->预览画面->page().undrawablePictures();
    if (labels.isEmpty() || !m_doc->isOpen() || m_undrawableReported == m_doc->templateId())
        return;
    m_undrawableReported = m_doc->templateId();
    m_prompter.message(this, print_messages::undrawablePictures(labels));
}

const QImage& MainWindow::previewImage() const {
    Page page = m_doc->page(true);
    page.markErrors = true; // the red crossed box is for the screen only
    page.showTextBoxes = true; // as the preview shows it
    const QSize size = page.canvasSize();
    m_previewImage = size.isEmpty() ? QImage() : renderer::renderToImage(page, size);
    return m_previewImage;
}

void MainWindow::placePage() {
    // The hint line lies over the top of the preview box; the page and its rulers start below it.
    m_ui->预览画面->setTopInset(m_ui->透明标签5->isHidden() ? 0 : m_ui->透明标签5->height());
}

void MainWindow::fitHintLine() {
    // Clear of the preview's scroll bar, and as high as its wrapped lines need.
    QLabel* hint = m_ui->透明标签5;
    const int bar = m_ui->图片框1->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int width = std::max(0, m_ui->图片框1->width() - bar - 2);
    hint->setGeometry(0, 0, width, std::max(kHintLineHeight, hint->heightForWidth(width)));
    placePage();
}


void MainWindow::useData(const DataTable& table) {
    m_data->useData(table);
}

void MainWindow::setNoDataSource() {
    m_data->setNoDataSource();
}















// Export, backup, help







// The floating panels are dragged by their body.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* panel = qobject_cast<QWidget*>(watched);
    if (panel && (panel == m_ui->外形框_文本属性编辑 || panel == m_ui->外形框_图片属性编辑 ||
                  panel == m_codePanel)) {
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
    return QMainWindow::eventFilter(watched, event);
}
