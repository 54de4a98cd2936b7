#pragma once

#include "data/DataTable.h"
#include "render/Page.h"
#include "render/PageBuilder.h"
#include "store/ProgramHome.h"
#include "store/TemplateRows.h"

#include <QHash>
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
class Prompter;
class QPrinter;
class QTableWidget;
class TemplateStore;

// The one long-lived window: template list, property panels, data source, printing, preview.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(TemplateStore& store, const ProgramHome& home, Prompter& prompter,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Program-wide state that the handlers share; read by tests.
    QString currentTemplateId() const { return m_currentTemplateId; }
    QString currentTextId() const { return m_currentTextId; }
    QString currentPictureId() const { return m_currentPictureId; }
    int templateListIndex() const { return m_templateListIndex; }
    int currentDataRow() const { return m_currentDataRow; }
    const DataTable& data() const { return m_data; }
    bool dataImported() const { return m_dataImported; }
    const QImage& previewImage() const { return m_previewImage; }

    // The page as the preview shows it now: saved rows, grid texts, the open panels' values.
    Page currentPage(bool drawBackground);

    void loadTemplateList();
    void preview();
    // Takes a sheet as the data source (the import window calls this).
    void useData(const DataTable& table);
    void setNoDataSource();
    void applyBackgroundColour();

private:
    void connectHandlers();
    void selectTemplate(int index);
    void fillTextGrid();
    void fillPictureGrid();
    void addLinkColumn(QTableWidget* grid);
    void textCellMoved(int row);
    void pictureCellMoved(int row);
    void textLinkChanged(int row);
    void pictureLinkChanged(int row);
    void removeGridRow(QTableWidget* grid, int row, void (MainWindow::*moved)(int));
    void selectRowWithId(QTableWidget* grid, const QString& id);
    void showDataRow();
    void stepDataRow(int delta);

    void addTemplate();
    void modifyTemplate();
    void deleteTemplate();
    void chooseBackground();
    void saveBasicProperties();
    void addText();
    void saveTextPanel();
    void deleteText();
    void addPicture();
    void savePicturePanel();
    void deletePicture();
    void choosePanelPicture();
    // A picture file chosen and checked; nothing when cancelled or refused (with its message).
    std::optional<std::pair<QString, QByteArray>> choosePictureFile(const QString& title);

    void printOne();
    void printBatch();
    bool ensurePrinter(const Page& page, bool askAgain);
    void importSpreadsheet();
    void exportPicture();
    void backupData();
    void restoreData();
    void showAbout();
    void showHelp();
    void chooseBackgroundColour();
    void livePreview();

    QList<TextItemRow> textsForPage();
    QList<PictureItemRow> picturesForPage();
    TemplateRow templateForPage() const;
    QHash<QString, QString> links(QTableWidget* grid) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<Ui::MainWindow> m_ui;
    TemplateStore& m_store;
    ProgramHome m_home;
    Prompter& m_prompter;
    layout::PanelController* m_panels = nullptr;
    PageBuilder m_builder;

    QString m_currentTemplateId;
    int m_templateListIndex = 0;
    QByteArray m_reference;
    QString m_currentTextId;
    int m_currentTextRow = -1;
    QString m_currentPictureId;
    int m_currentPictureRow = -1;
    QHash<QString, TextItemRow> m_textRows;
    QHash<QString, PictureItemRow> m_pictureRows;
    QHash<QString, QByteArray> m_panelPictureFiles; // a path typed or chosen in the panel

    bool m_dataImported = false;
    DataTable m_data;
    int m_currentDataRow = 0;

    std::unique_ptr<QPrinter> m_printer;
    bool m_printerChosen = false;
    qint64 m_exportWidth = 0;
    qint64 m_exportHeight = 0;

    bool m_filling = false; // controls are being filled by the program, not edited
    bool m_textPanelEdited = false;
    bool m_picturePanelEdited = false;
    QPoint m_dragStart;
    QImage m_previewImage;
};
