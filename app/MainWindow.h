#pragma once

#include "data/DataTable.h"
#include "document/TemplateDocument.h"
#include "render/Page.h"
#include "store/ProgramHome.h"

#include <QMainWindow>
#include <memory>
#include <optional>
#include <utility>

namespace Ui {
class MainWindow;
}
namespace layout {
class PanelController;
}
class BackSideController;
class CodeItemPanel;
class ItemController;
class TemplateListController;
class PrintController;
class DataSourceController;
class MaintenanceController;
class Prompter;
class QAction;
class SheetController;
class TemplateStore;

// The one long-lived window: template list, property panels, data source, printing, preview.
// What prints lives in the TemplateDocument; the window shows it and passes edits on.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    using Kind = TemplateDocument::Kind;

    MainWindow(TemplateStore& store, const ProgramHome& home, Prompter& prompter,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Read by tests.
    QString currentTemplateId() const { return m_doc->templateId(); }
    QString currentTextId() const { return m_doc->currentId(Kind::Text); }
    QString currentPictureId() const { return m_doc->currentId(Kind::Picture); }
    QString currentCodeId() const { return m_doc->currentId(Kind::Code); }
    int templateListIndex() const;
    int currentDataRow() const { return m_doc->dataRow(); }
    const DataTable& data() const { return m_doc->data(); }
    bool dataImported() const { return m_doc->hasData(); }
    // The page as the preview shows it, drawn afresh at 1x (the view draws at its zoom).
    const QImage& previewImage() const;
    TemplateDocument& document() { return *m_doc; }

    // The page as the preview shows it now: saved rows, links, the open panels' edits.
    Page currentPage(bool drawBackground) { return m_doc->page(drawBackground); }

    void loadTemplateList();
    void preview();
    void reportUndrawablePictures();
    // Lays the page out below the hint line, which keeps clear of the scroll bar.
    void placePage();
    void fitHintLine();
    // Takes a sheet as the data source (the import window calls this).
    void useData(const DataTable& table);
    void setNoDataSource();
    void applyBackgroundColour();
    // A .pdt file named when the program starts (a double click on it): offered for import,
    // then imported as 导入模板… imports a chosen file. True when it was imported.
    bool importTemplateFile(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The menus and their actions, from one table.
    void buildMenus();
    void connectDocument();
    // Asks about the open panels' unsaved edits before they are left; false to stay.
    bool leaveItems();
    void undoOrRedo(bool undo);

    std::unique_ptr<Ui::MainWindow> m_ui;
    TemplateStore& m_store;
    ProgramHome m_home;
    Prompter& m_prompter;
    layout::PanelController* m_panels = nullptr;
    TemplateDocument* m_doc = nullptr;
    CodeItemPanel* m_codePanel = nullptr;
    DataSourceController* m_data = nullptr;
    ItemController* m_items = nullptr;
    MaintenanceController* m_maintenance = nullptr;
    PrintController* m_print = nullptr;
    SheetController* m_sheets = nullptr;
    TemplateListController* m_templates = nullptr;
    BackSideController* m_sides = nullptr; // 正面 / 背面 over the preview
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;

    QString m_undrawableReported; // the template whose undrawable pictures were named
    mutable QImage m_previewImage;
};
