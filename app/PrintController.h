#pragma once

#include "document/BatchRows.h"
#include "store/ProgramHome.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class MergeJob;
class Prompter;
class QAbstractButton;
class QCheckBox;
class QPrinter;
class QStatusBar;
class TemplateDocument;
class TemplateStore;
struct DataTable;
struct PrintPolicy;
struct PrintRecord;
struct BackPrint;

// Printing from the window: one sheet, a batch of data rows, the print history and a reprint
// of one of its records, on the window's one printer.
class PrintController : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        QAbstractButton* printOne;   // 按钮_单个打印
        QAbstractButton* printBatch; // 按钮_批量打印
        QCheckBox* background;       // 选择框_背景打印
    };
    // What a reprint asks of the rest of the window.
    struct Hooks {
        // Makes the template with this id the selected one; false when it is not in the list or
        // the user stayed on the one shown.
        std::function<bool(const QString& id)> selectTemplate;
        std::function<void(const DataTable&)> useData;
    };

    PrintController(TemplateDocument& doc, TemplateStore& store, const ProgramHome& home,
                    Prompter& prompter, QWidget* window, const Widgets& widgets, Hooks hooks);
    ~PrintController() override;

    void printOne();
    void printBatch();
    void showPrintHistory();
    // 重新打印… of a record: its template and data file, then the batch window on its rows.
    void reprint(const PrintRecord& record);
    // The printer in use; none before the first print.
    std::optional<QString> printerName() const;
    // Runs before every print: the window shows the front of a pair again, so that what
    // prints is the front with its back.
    void setBeforePrint(std::function<void()> beforePrint) { m_beforePrint = std::move(beforePrint); }

    // A template laid out several to a sheet: the cell a single print goes into (from 1), or
    // the whole sheet with the current row; and whether the cells' outlines print too.
    struct SheetOptions {
        int startCell = 1;
        bool fillSheet = false;
        bool outlines = false;
    };
    void setSheetOptions(const SheetOptions& options) { m_sheet = options; }
    const SheetOptions& sheetOptions() const { return m_sheet; }

private:
    // The batch window (opened on `preset` when given), then the print run.
    void runBatch(const std::optional<BatchChoice>& preset, const PrintPolicy& policy);
    // Each data row's own running numbers for the batch window's 编号 column; empty when no
    // counter numbers by data row.
    std::function<QString(int)> rowNumbers() const;
    // Points the printer at the job's page; shows the printer dialog the first time or when
    // `askAgain`, opened on the job's copies and collation, which take what it chose.
    bool ensurePrinter(MergeJob& job, bool askAgain);
    // Puts the job's pages into the cells of the template's layout, from cell `startCell`
    // (from 1), each record `fill`ing the sheet when asked; a reprint's rows go back into the
    // cells they had. True when the job may print (with or without a layout).
    bool layOut(MergeJob& job, int startCell, bool fill, bool outlines);
    // The job through one print run, on the window's printer, with the user's answers; what
    // went out.
    int runPrint(MergeJob& job, const PrintPolicy& policy);
    // How `back` goes through the printer now chosen, behind `front`.
    BackPrint backFor(const MergeJob& front, MergeJob& back) const;

    TemplateDocument& m_doc;
    TemplateStore& m_store;
    ProgramHome m_home;
    Prompter& m_prompter;
    QWidget* m_window;
    Hooks m_hooks;
    std::unique_ptr<QPrinter> m_printer;
    bool m_printerChosen = false;
    SheetOptions m_sheet;
    // While a reprint runs: each data row (0-based) of the record and the cells it filled.
    QHash<int, QList<int>> m_reprintCells;
    QStatusBar* m_status = nullptr; // the window's status line, where a single print is said
    std::function<void()> m_beforePrint;
};
