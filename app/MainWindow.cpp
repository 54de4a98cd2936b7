#include "app/MainWindow.h"

#include "app/BackSideController.h"
#include "app/DataSourceController.h"
#include "app/ItemController.h"
#include "app/MainLayout.h"
#include "app/MaintenanceController.h"
#include "app/PrintController.h"
#include "app/SheetController.h"
#include "app/ScanController.h"
#include "app/TemplateListController.h"
#include "cli/Version.h"
#include "editing/CodeItemPanel.h"
#include "editing/PageView.h"
#include "render/Renderer.h"
#include "store/TemplateStore.h"
#include "ui_MainWindow.h"
#include "widgets/Icons.h"
#include "widgets/Prompter.h"

#include <QCloseEvent>
#include <QUndoStack>

namespace {

constexpr int kHintLineHeight = 34; // the form's: two lines of the hint's font

// A menu made here, not in the form: its object name, title, and the menu it goes before.
struct MenuMade {
    const char* name;
    const char* title;
    const char* before;
};
const MenuMade kMenusMade[] = {
    {"菜单_编辑", "编辑", "菜单_程序帮助"}, // undo and redo of the open template's changes
};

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
    m_ui->外形框_文本属性编辑->raise();
    m_ui->外形框_图片属性编辑->raise();
    m_codePanel->raise();
    m_ui->透明标签5->raise();

    auto* ui = m_ui.get();
    m_items = new ItemController(
        *m_doc, m_prompter, this,
        {{ui->高级表格_文字组列表, ui->外形框_文本属性编辑, ui->超级按钮_添加文本,
          ui->超级按钮_保存文本属性, ui->超级按钮_删除文本, ui->超级按钮_打开文本属性面板,
          ui->超级按钮_关闭文本属性面板},
         {ui->高级表格_图片组列表, ui->外形框_图片属性编辑, ui->超级按钮_添加图片,
          ui->超级按钮_保存图片属性, ui->超级按钮_删除图片, ui->超级按钮_打开图片属性面板,
          ui->超级按钮_关闭图片属性面板},
         {ui->高级表格_条码组列表, m_codePanel, ui->超级按钮_添加条码, m_codePanel->saveButton(),
          ui->超级按钮_删除条码, ui->超级按钮_打开条码属性面板, m_codePanel->closeButton()},
         ui->文本属性字段,
         ui->图片属性字段,
         m_codePanel,
         ui->基本属性字段,
         ui->编辑框_参考背景,
         ui->超级按钮_加入背景图,
         ui->超级按钮_保存基本属性,
         ui->预览画面,
         ui->图片框1,
         ui->分组框2},
        [this] { preview(); });

    m_templates = new TemplateListController(
        *m_doc, store, m_prompter, this,
        {m_ui->列表框1, m_ui->超级按钮_添加模板, m_ui->超级按钮_修改模板, m_ui->超级按钮_删除模板},
        [this] {
            // The list acts on the template it shows: the front of a pair, not its back.
            if (!leaveItems())
                return false;
            if (m_sides)
                m_sides->showFront();
            return true;
        });
    connect(m_templates, &TemplateListController::backgroundTaken, m_items,
            &ItemController::showBackgroundSource);
    m_data = new DataSourceController(*m_doc, m_prompter, this,
                                      {m_ui->单选框_本地, m_ui->单选框_外部, m_ui->按钮_导入EXCLE,
                                       m_ui->按钮_上一条, m_ui->按钮_下一条, m_ui->编辑框_转到条,
                                       m_ui->标签_数据行});
    m_print = new PrintController(
        *m_doc, store, m_home, m_prompter, this,
        {m_ui->按钮_单个打印, m_ui->按钮_批量打印, m_ui->选择框_背景打印},
        {[this](const QString& id) { return m_templates->selectTemplateById(id); },
         [this](const DataTable& table) { useData(table); }});
    m_sheets = new SheetController(*m_doc, store, m_prompter, *m_print, this,
                                   {m_ui->图片框1, m_ui->外形框_基本属性标题,
                                    m_ui->超级按钮_保存基本属性});
    m_maintenance = new MaintenanceController(
        *m_doc, store, m_home, m_prompter, this, {m_ui->颜色选择器_预览背景色, m_ui->图片框1},
        {[this] { return leaveItems(); }, [this] { m_templates->loadFromFirst(); },
         [this] { return m_print->printerName(); }});

    m_sides = new BackSideController(*m_doc, store, m_prompter, m_ui->图片框1,
                                     [this] { return leaveItems(); });
    // A print is of the front with its back, whichever side the window shows.
    m_print->setBeforePrint([this] { m_sides->showFront(); });
    m_sheets->setSideSwitch(m_sides);
    new ScanController(*m_doc, m_prompter, this, [this] { return leaveItems(); });

    m_panels = new layout::PanelController(this);
    m_panels->afterResizeLayout = [this] {
        applyBackgroundColour();
        fitHintLine();
    };
    buildMenus();
    connectDocument();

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

bool MainWindow::leaveItems() {
    return m_items->leaveItems();
}

void MainWindow::connectDocument() {
    connect(m_doc, &TemplateDocument::opened, this, [this] {
        if (m_doc->templateId() != m_undrawableReported)
            m_undrawableReported.clear();
    });
    connect(m_ui->预览画面, &PageView::pageHasUndrawablePictures, this,
            &MainWindow::reportUndrawablePictures);
    connect(m_ui->按钮_预览, &QPushButton::clicked, this, &MainWindow::preview);
    connect(m_doc, &TemplateDocument::failed, this,
            [this](const QString& message) { m_prompter.message(this, message); });
    // A sheet that lacks a heading a text's fields name is said when it is loaded, before paper.
    connect(m_doc, &TemplateDocument::fieldsUnfilled, this,
            [this](const QString& message) { m_prompter.message(this, message); });
    QUndoStack* undo = m_doc->undoStack();
    connect(undo, &QUndoStack::canUndoChanged, m_undoAction, &QAction::setEnabled);
    connect(undo, &QUndoStack::canRedoChanged, m_redoAction, &QAction::setEnabled);
}

void MainWindow::undoOrRedo(bool undo) {
    if (!leaveItems())
        return;
    QUndoStack* stack = m_doc->undoStack();
    undo ? stack->undo() : stack->redo();
}

void MainWindow::buildMenus() {
    // One line an action, in menu order. An action the form holds is found by its object name
    // and keeps the form's text and shortcut (left empty here); the others are made from the
    // line, in `menu`, before the action `before` or at the menu's end.
    struct MenuAction {
        const char* menu;
        const char* name;
        const char* text;
        QList<QKeySequence> shortcuts;
        const char* before;
        std::function<void()> slot;
    };
    // clang-format off
    const MenuAction actions[] = {
        {"菜单_程序功能", "菜单_导出图片", "", {}, "", [this] { m_maintenance->exportPicture(); }},
        {"菜单_程序功能", "菜单_数据备份", "", {}, "", [this] { m_maintenance->backupData(); }},
        {"菜单_程序功能", "菜单_数据恢复", "", {}, "", [this] { m_maintenance->restoreData(); }},
        {"菜单_程序功能", "菜单_打印记录", "", {}, "", [this] { m_print->showPrintHistory(); }},
        {"菜单_程序功能", "菜单_导出模板", "", {}, "", [this] { m_templates->exportTemplate(); }},
        {"菜单_程序功能", "菜单_导入模板", "", {}, "", [this] { m_templates->importTemplate(); }},
        {"菜单_程序功能", "菜单_添加示例模板", "添加示例模板", {}, "菜单_退出程序",
         [this] { m_templates->addSampleTemplate(); }},
        {"菜单_程序功能", "菜单_打印机校准", "打印机校准…", {}, "菜单_退出程序",
         [this] { m_maintenance->calibratePrinter(); }},
        {"菜单_程序功能", "菜单_拼版", "拼版…", {}, "菜单_退出程序",
         [this] { m_sheets->editLayout(); }},
        {"菜单_程序功能", "菜单_扫描参考图", "扫描参考图…", {}, "菜单_退出程序",
         [this] { findChild<ScanController*>()->scanBackground(); }},
        {"菜单_程序功能", "菜单_校正参考图", "校正参考图…", {}, "菜单_退出程序",
         [this] { findChild<ScanController*>()->straightenBackground(); }},
        {"菜单_程序功能", "菜单_识别填写位置", "识别填写位置…", {}, "菜单_退出程序",
         [this] { findChild<ScanController*>()->findFields(); }},
        {"菜单_程序功能", "菜单_退出程序", "", {}, "", [this] { close(); }},
        {"菜单_编辑", "菜单_撤销", "撤销", {QKeySequence(QKeySequence::Undo)}, "",
         [this] { undoOrRedo(true); }},
        {"菜单_编辑", "菜单_重做", "重做",
         {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
         "", [this] { undoOrRedo(false); }},
        {"菜单_程序帮助", "菜单_关于程序", "", {}, "", [this] { m_maintenance->showAbout(); }},
        {"菜单_程序帮助", "菜单_操作说明", "", {}, "", [this] { m_maintenance->showHelp(); }},
    };
    // clang-format on
    for (const MenuMade& m : kMenusMade) {
        auto* menu = new QMenu(QString::fromUtf8(m.title), this);
        menu->setObjectName(QString::fromUtf8(m.name));
        auto* before = findChild<QMenu*>(QString::fromUtf8(m.before));
        menuBar()->insertMenu(before ? before->menuAction() : nullptr, menu);
    }
    for (const MenuAction& a : actions) {
        auto* action = findChild<QAction*>(QString::fromUtf8(a.name));
        if (!action) {
            auto* menu = findChild<QMenu*>(QString::fromUtf8(a.menu));
            action = new QAction(QString::fromUtf8(a.text), menu);
            action->setObjectName(QString::fromUtf8(a.name));
            action->setShortcuts(a.shortcuts);
            QAction* before =
                *a.before ? findChild<QAction*>(QString::fromUtf8(a.before)) : nullptr;
            menu->insertAction(before, action);
        }
        connect(action, &QAction::triggered, this, a.slot);
    }
    // The page's 排列 menu, before the help menu; its snapping choice is kept in sys.ini.
    m_ui->预览画面->setSettingsFile(m_home.iniPath());
    menuBar()->insertMenu(findChild<QMenu*>(QStringLiteral("菜单_程序帮助"))->menuAction(),
                          m_ui->预览画面->arrangeMenu(this));
    m_undoAction = findChild<QAction*>(QStringLiteral("菜单_撤销"));
    m_redoAction = findChild<QAction*>(QStringLiteral("菜单_重做"));
    m_undoAction->setEnabled(false);
    m_redoAction->setEnabled(false);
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

void MainWindow::preview() {
    m_ui->预览画面->refresh();
    m_sheets->refresh();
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
    page.markErrors = true;    // the red crossed box is for the screen only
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
