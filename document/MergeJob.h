#pragma once

#include "data/DataTable.h"
#include "document/RowFill.h"
#include "document/SheetLayout.h"
#include "render/PageBuilder.h"
#include "store/PrintHistory.h"
#include "store/TemplateRows.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// A page on which texts ran over their boxes: its data row (0-based, -1 without data) and the
// names of the texts (their ids when unnamed).
struct TextOverflow {
    int dataRow = -1;
    QStringList texts;
};

// The pages of one print: a template and its items in grid order, filled from chosen rows of
// a data table through the links. Without data it is the one page of the items as they are.
// The window and the command line print through this, so both give the same pages.
class MergeJob {
public:
    MergeJob(TemplateRow tpl, QList<TextItemRow> texts, QList<PictureItemRow> pictures,
             bool drawBackground);
    // One page for each of `rows` (0-based data rows, in the order given).
    void setData(std::shared_ptr<const DataTable> table, DataLinks links, QList<int> rows);
    // Code items in grid order, drawn after the pictures.
    void setCodes(QList<CodeItemRow> codes) { m_codes = std::move(codes); }
    // Running numbers by item id, each by its mode: by data row, or the k-th sheet of the job
    // shows start + k × step. The copies of a sheet are the same certificate and share its
    // number.
    void setCounters(QHash<QString, CounterRow> counters) { m_counters = std::move(counters); }
    const QHash<QString, CounterRow>& counters() const { return m_counters; }
    // A reprint's numbers: by counter, then by sheet (0-based), the number the sheet's row had
    // on paper; sheets not given are numbered by the counter.
    void setRepeatedNumbers(QHash<QString, QHash<int, qint64>> numbers) {
        m_repeated = std::move(numbers);
    }
    // The number counter `c` gives page `i`.
    qint64 numberValue(const CounterRow& c, int i) const;
    // The numbers on the sheets of the first `pages` pages, a run for each unbroken stretch of
    // one counter (counters by item id), in sheet order.
    QList<IssuedNumbers> issuedNumbers(int pages) const;
    // Each sheet `copies` times, printed by the program itself: whole sets one after another
    // when collated (1 2 3 1 2 3), else each sheet's copies together (1 1 2 2 3 3).
    void setCopies(int copies, bool collate);
    int copies() const { return m_copies; }
    bool collated() const { return m_collate; }
    // Several records a sheet: each page of the job is then one cell of the plan's sheets.
    void setSheetPlan(std::optional<sheet_layout::Plan> plan) { m_sheetPlan = std::move(plan); }
    const std::optional<sheet_layout::Plan>& sheetPlan() const { return m_sheetPlan; }

    // Pages, copies included.
    int count() const;
    // The 0-based data row page `i` is filled from; -1 without data.
    int dataRow(int i) const;
    // The k of page `i`'s running numbers: its sheet, so copies share one number.
    int numberOf(int i) const;
    // How many running numbers the first `pages` pages of the job used (copies counted once):
    // what a counter advances by after a batch that stopped there.
    int numbersUsed(int pages) const;
    const QList<int>& rows() const { return m_rows; }
    const DataTable* table() const { return m_table.get(); }
    Page page(int i);
    // Linked picture files that could not be read for the pages built so far.
    QStringList missingFiles() const { return m_missing; }
    // The pages built so far whose texts did not fit their boxes even at their least size.
    QList<TextOverflow> overflows() const { return m_overflows.values(); }
    bool hasData() const { return m_table != nullptr; }

    // A visible code whose content cannot be encoded on some sheet.
    struct CodeFailure {
        int page = 0;     // 0-based page of the job: the sheet's first
        int dataRow = -1; // 0-based data row, -1 without data
        QString itemId;
        QString name;
        QString reason; // the encoder's
    };
    // Every sheet's codes, checked before printing (once a sheet, whatever its copies): cheaper
    // than building the pages.
    QList<CodeFailure> codeFailures() const;
    bool linksAnything() const;

    // A field of a text or code that cannot be filled on some sheet: its heading missing from
    // the data, or its cell unreadable by its format.
    struct FieldProblem {
        int dataRow = -1; // 0-based data row
        QString itemId;
        QString name;
        fields::Problem problem;
    };
    // Every sheet's fields, checked before printing; a missing heading is named once.
    QList<FieldProblem> fieldProblems() const;
    const TemplateRow& templateRow() const { return m_tpl; }
    // Whether the pages carry the reference picture: asked for, and the template has one.
    bool printsBackground() const { return m_background && !m_tpl.background.isEmpty(); }

    // What sheet `page` shows, filled as its page would be but without reading a picture or
    // encoding a code: the check before paper looks at every sheet this way.
    struct SheetItems {
        QList<TextItemRow> texts;
        QList<PictureItemRow> pictures; // a linked picture's path is the file its cell names
        QList<CodeItemRow> codes;
    };
    SheetItems sheetItems(int page) const;
    // The items as the template holds them, before any row fills them.
    const QList<TextItemRow>& typedTexts() const { return m_texts; }
    const QList<PictureItemRow>& typedPictures() const { return m_pictures; }
    const QList<CodeItemRow>& typedCodes() const { return m_codes; }
    const DataLinks& links() const { return m_links; }
    // The first page of each sheet, in sheet order: copies are the same sheet.
    QList<int> sheetPages() const;

private:
    QList<CodeItemRow> codesFor(int i) const;
    ItemNumber numbersOf(int i) const;
    int sheets() const;
    int sheetOf(int page) const;

    TemplateRow m_tpl;
    QList<TextItemRow> m_texts;
    QList<PictureItemRow> m_pictures;
    QList<CodeItemRow> m_codes;
    QHash<QString, CounterRow> m_counters;
    QHash<QString, QHash<int, qint64>> m_repeated;
    bool m_background;
    int m_copies = 1;
    bool m_collate = true;
    std::optional<sheet_layout::Plan> m_sheetPlan;
    std::shared_ptr<const DataTable> m_table;
    DataLinks m_links;
    QList<int> m_rows;
    PageBuilder m_builder;
    int m_preparedFrom = -1; // the first page of the block whose codes were last taken
    // The next block's first page and its codes, encoding meanwhile.
    std::optional<std::pair<int, PageBuilder::SymbolsAhead>> m_ahead;
    QStringList m_missing;
    QMap<int, TextOverflow> m_overflows; // by page
};

// 0-based rows first..last of a table of `total` rows, clamped; empty when none is left.
QList<int> rowRange(qsizetype first, qsizetype last, qsizetype total);

// The print job's name as the queue shows it: "printdesk-" and the template id, in letters,
// digits and "-" only.
QString documentNameFor(const QString& templateId);

// The messages the window and the command line give about a print, in one place.
namespace print_messages {
QString failed(const QString& error);                            // 打印失败：…
QString failedAtRow(int row, const QString& error, int printed); // row is 1-based
QString cancelled(int printed, int total);
QString missingPictures(const QStringList& paths);
QString missingPicture(const QString& path);
// Pictures that are damaged, not pictures or too large (Page::undrawablePictures labels).
QString undrawablePictures(const QStringList& labels); // the window: all in one message
QString undrawablePicture(const QString& label);       // the command line: one a line
QString overflowed(const QList<TextOverflow>& pages);
QString noRowsInRange();
// The pages whose codes cannot be encoded, a line each (row 1-based when there is data).
QStringList codeFailureLines(const QList<MergeJob::CodeFailure>& failures);
QString codeFailuresQuestion(const QList<MergeJob::CodeFailure>& failures);
QString codeFailuresRefused(const QList<MergeJob::CodeFailure>& failures);
// One line for the print history: where the codes were left out, the first few named.
QString codeFailuresNote(const QList<MergeJob::CodeFailure>& failures);
// The fields that cannot be filled, a line each: 缺“奖项”列 once, and each unreadable cell
// with its data row (1-based) and item.
QStringList fieldProblemLines(const QList<MergeJob::FieldProblem>& problems);
// The window's message of those lines, the first few of them and how many there are.
QString fieldsUnfilled(const QStringList& lines);
// "下次从 0151 开始？" for the counters of a finished batch: item names and their next starts.
QString advanceQuestion(const QList<std::pair<QString, QString>>& nextStarts);
QString zeroPaper();
// "证书编号 ZS2027-0003 已于 2027-01-01 打印过"
QString reissuedNumber(const QString& item, const QString& number, const QDate& printed);
// The command line's refusal after those lines.
QString reissueRefused();
// The progress window's line after `done` of `total` pages: the data row and the sheet's own
// number of it, so the sheet can be found on paper.
QString progress(int done, int total, const MergeJob& job);
} // namespace print_messages
