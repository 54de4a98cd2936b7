#pragma once

#include "data/DataTable.h"
#include "document/Clock.h"
#include "document/MergeJob.h"
#include "document/RowFill.h"
#include "render/Page.h"
#include "render/PageBuilder.h"
#include "store/ItemTraits.h"
#include "store/TemplateRows.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class QUndoCommand;
class QUndoStack;
class TemplateStore;

// The open template: its basic properties, its text, picture and code items in grid order,
// each item's link to a data column or running number and the value it shows, the imported
// data and its current row, and the open panels' unsaved edits. Every page the program prints,
// previews or exports is built from here. Every change to the stored templates is written
// through here; each change a user makes to the open template is one undo step, written in one
// transaction; its undo writes the rows back as they were, ids included.
class TemplateDocument : public QObject {
    Q_OBJECT
public:
    using Kind = ItemKind; // Text, Picture, Code

    explicit TemplateDocument(TemplateStore& store, QObject* parent = nullptr);
    ~TemplateDocument() override;

    // Opens template `id` from the store. Another template starts at its first items and with
    // an empty history, except while a step adding a whole template is done, undone or
    // redone; the same one keeps its current items. False when it cannot be read:
    // the document keeps what it had.
    bool open(const QString& id);
    // Reads the open template again, after something else wrote to it.
    void reload();
    // No template open (none left in the list, or the database was replaced).
    void close();
    bool isOpen() const { return !m_stored.id.isEmpty(); }
    QString templateId() const { return m_stored.id; }
    const TemplateRow& storedTemplate() const { return m_stored; }

    // Basic properties as the panel shows them, saved or not: what the page is drawn on.
    const TemplateRow& basic() const { return m_basic; }
    // `redraw` false: the page keeps what it shows until it is drawn again for another reason.
    void setBasicDraft(const TemplateRow& row, bool redraw = true);
    // Writes the basic properties; `keepBackground` leaves the stored picture as it is.
    bool saveBasic(const TemplateRow& row, bool keepBackground, QString* error);
    // The template window's name and paper of the open template (its 编号 stays): one undo step.
    bool editTemplate(const TemplateRow& row, bool keepBackground, QString* error);
    // A new template beside the open one, which stays open. No undo step, nor is deleting one:
    // the history belongs to the open template.
    bool addTemplate(const TemplateRow& row, QString* error);
    // A whole new template with its items and counters (`rows`, the template row given):
    // written in one transaction and opened, as one undo step on the history the user was in.
    // Undoing it takes the template away again, asks for the list to be read again and opens
    // the template open before; redoing it brings it back and opens it. The history stays
    // through both, so the step can be redone.
    bool addWholeTemplate(const RowChange& rows, const QString& step, QString* error);
    // Deletes the open template with everything it holds, and closes it.
    bool deleteTemplate(QString* error);
    QString nextTemplateId() const;
    bool templateExists(const QString& id) const;

    // Items as stored, in grid order (by id), of the kind `Row` names (TextItemRow, ...).
    template <typename Row> const QList<Row>& items() const { return set<Row>().rows; }
    const QList<TextItemRow>& texts() const { return items<TextItemRow>(); }
    const QList<PictureItemRow>& pictures() const { return items<PictureItemRow>(); }
    const QList<CodeItemRow>& codes() const { return items<CodeItemRow>(); }
    int count(Kind kind) const;
    QString nameAt(Kind kind, int row) const;
    int current(Kind kind) const;
    QString currentId(Kind kind) const;
    // Makes grid row `row` the open item (-1 for none) and drops the panel's unsaved edits.
    void setCurrent(Kind kind, int row);
    int rowOf(Kind kind, const QString& id) const;
    QString idAt(Kind kind, int row) const;
    // What the grid shows in its third column: the running number the current data row gets,
    // the linked cell of the current data row, or the item's own text (picture: its path).
    QString shownValue(Kind kind, int row) const;

    // The headings the fields inside item `row` name, in order; empty when it holds none. Such
    // an item is filled field by field and never linked wholesale.
    QStringList fieldColumns(Kind kind, int row) const;
    // The headings a field may name, each once: the loaded sheet's, then those the fields of
    // the open template's texts and codes use.
    QStringList fieldNames() const;
    // The fields that cannot be filled from the loaded data, a line each (缺“奖项”列, cells a
    // format cannot read with their row); empty without data.
    QStringList fieldProblemLines() const;

    // Links to data columns; empty when not linked or no data is loaded.
    QString link(Kind kind, int row) const;
    // A link kept for the item whose heading the loaded sheet does not have; the item shows
    // as unlinked. Empty otherwise.
    QString missingLink(Kind kind, int row) const;
    // One undo step. A link chosen by hand is kept with the template in the database (链接表)
    // and applies whenever a sheet with that heading is loaded, across switching templates
    // and restarts.
    void setLink(Kind kind, int row, const QString& column);
    DataLinks links() const;

    // Running numbers of texts and codes (none for pictures). The current data row is the first
    // page of a batch started from it, so the page shows the counter's start.
    std::optional<CounterRow> counter(Kind kind, int row) const;
    const QHash<QString, CounterRow>& counters() const { return m_counters; }
    // Sets (or with nullopt removes) the counter of item `row`: one undo step.
    bool setCounter(Kind kind, int row, const std::optional<CounterRow>& counter, QString* error);
    // After `printed` pages went to a printer: every counter starts past its last number. One
    // undo step. `nextStarts` gets each item's name and its new start, padded.
    QList<std::pair<QString, QString>> nextStarts(int printed) const;
    bool advanceCounters(int printed, QString* error);
    // The same with each counter's new start given (by item id; the others stay), and
    // `alongside` written in the same transaction (the print's record): both or neither.
    QList<std::pair<QString, QString>> nextStarts(const QHash<QString, qint64>& starts) const;
    bool advanceCounters(const QHash<QString, qint64>& starts, QString* error,
                         const std::function<bool(QString*)>& alongside = {});

    // The open panel's unsaved edits of the current item; the page shows them at once. For a
    // picture, `row.content` holds the bytes of a file chosen in the panel, empty when none was
    // chosen.
    template <typename Row> void setDraft(const Row& row);
    void setTextDraft(const TextItemRow& row) { setDraft(row); }
    void setCodeDraft(const CodeItemRow& row) { setDraft(row); }
    void setPictureDraft(const PictureItemRow& row) { setDraft(row); }
    bool hasDraft(Kind kind) const;
    template <typename Row> const std::optional<Row>& draft() const { return set<Row>().draft; }
    const std::optional<TextItemRow>& textDraft() const { return draft<TextItemRow>(); }
    const std::optional<PictureItemRow>& pictureDraft() const { return draft<PictureItemRow>(); }
    const std::optional<CodeItemRow>& codeDraft() const { return draft<CodeItemRow>(); }
    // The current code as the panel shows it: why it cannot be encoded, or empty.
    QString currentCodeError() const;
    void discardDraft(Kind kind);
    // The name the unsaved-edit question names: the current item's 名称.
    QString currentName(Kind kind) const;
    // Saves the panel's edits of the current item: one undo step. `error` gets the message for
    // the user.
    bool saveDraft(Kind kind, QString* error);
    // Deletes the current item: one undo step.
    bool deleteCurrent(Kind kind, QString* error);
    // Ids of new items of the open template; item ids are unique across all templates.
    QString nextItemId(Kind kind) const;
    bool itemIdTaken(Kind kind, const QString& id) const;
    // Adds an item window's new item to the open template under `row.id`: one undo step, and it
    // becomes current. A taken id is refused; `error` gets the message for the user.
    template <typename Row> bool addItem(const Row& row, QString* error);
    // Adds a copy of an item of this template or another under a new id: one undo step named
    // `step`, and it becomes current.
    template <typename Row> bool addCopy(Row row, const QString& step, QString* error);

    // Adds new text and picture items together under fresh ids, in order (识别填写位置…): one
    // undo step named `step`. The rows' ids are not read.
    bool addItems(const QList<TextItemRow>& texts, const QList<PictureItemRow>& pictures,
                  const QString& step, QString* error);
    // The item as its panel shows it: the unsaved edits, or the stored row with the grid's
    // value; at its live place while a drag runs.
    template <typename Row> Row shown(int row) const;
    TextItemRow shownText(int row) const { return shown<TextItemRow>(row); }
    PictureItemRow shownPicture(int row) const { return shown<PictureItemRow>(row); }
    CodeItemRow shownCode(int row) const { return shown<CodeItemRow>(row); }

    // Placing items on the page. While a drag runs the item shows at `rect` (canvas pixels; a
    // text takes only the corner) on the page and in its panel, and nothing is written.
    void setLivePlacement(Kind kind, int row, const QRectF& rect);
    void endLivePlacement();
    enum class Placement { Move, Resize, Nudge };
    // Writes the item's place (a picture's or code's size too): one undo step. Unsaved panel edits
    // of the item stay and take the new place. Nudges of one item within half a second merge. A
    // text's Resize gives it the box `rect` has (框宽/框高); its other placements take only the
    // corner.
    bool place(Kind kind, int row, const QRectF& rect, Placement how, QString* error);
    // Several items at once: each at its place, shown live or written as one undo step in one
    // transaction, named `step` when given (an arrange command), else by `how`. Nudges of the
    // same items within half a second merge.
    struct ItemPlace {
        Kind kind;
        int row;
        QRectF rect;
    };
    void setLivePlacements(const QList<ItemPlace>& places, Placement how = Placement::Move);
    bool placeAll(const QList<ItemPlace>& places, Placement how, QString* error,
                  const QString& step = {});
    // Deletes the items (kind and grid row) with their running numbers: one undo step.
    bool deleteItems(const QList<std::pair<Kind, int>>& items, QString* error);
    // Adds copies of `rows` under new ids as one undo step named `step`; the last becomes
    // current. `added` gets each copy's kind and grid row.
    bool addCopies(const QList<AnyItemRow>& rows, const QString& step, QString* error,
                   QList<std::pair<Kind, int>>* added = nullptr);
    // The clock that tells quick nudges from a pause; the steady clock unless set.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // 锁定: a locked item is not selected or moved on the page; the grids and panels still
    // edit it. Kept with the template in the database (锁定表); no undo step.
    bool isLocked(Kind kind, int row) const;
    bool setLocked(const QList<std::pair<Kind, int>>& items, bool locked, QString* error);

    // Imported data.
    void setData(const DataTable& table);
    void clearData();
    bool hasData() const { return m_table != nullptr; }
    const DataTable& data() const;
    int dataRow() const { return m_dataRow; }
    void setDataRow(int row);
    // The database address (no password) the open template's rows were last imported from;
    // empty when none is kept.
    QString keptDataSource() const;
    // Keeps `address` for the open template, so that its next import offers it.
    void keepDataSource(const QString& address);
    // Rows ticked in the batch window's row list (1-based), kept while this data is loaded.
    const QList<int>& checkedRows() const { return m_checkedRows; }
    void setCheckedRows(const QList<int>& rows) { m_checkedRows = rows; }
    // 连背景参考图一同打印: whether printed pages carry the reference picture. Set when the box
    // is ticked, so a print never reads a control; kept across templates.
    bool printBackground() const { return m_printBackground; }
    void setPrintBackground(bool on) { m_printBackground = on; }

    QUndoStack* undoStack() const { return m_undo.get(); }

    // The page as the preview shows it now: saved rows, links, the open panels' edits.
    Page page(bool drawBackground);
    // The pages of data rows `rows` (0-based), or without data the one page as it shows now.
    MergeJob mergeJob(bool drawBackground, const QList<int>& rows) const;

    // Undo and redo write through here; also used by the steps themselves.
    bool apply(const RowChange& change);
    // The undo (`present` false, opening `reopen` after) and redo of addWholeTemplate.
    bool applyWholeTemplate(const RowChange& rows, bool present, const QString& reopen = {});
    // `keep` false links for this document only, as the command line's --link does.
    void applyLink(Kind kind, const QString& id, const std::optional<QString>& column,
                   bool keep = true);

signals:
    void opened();             // another template, or none
    // Templates were added or taken away by an undo step: the list is read again, and the
    // template `select` (when given) opened.
    void templateListChanged(const QString& select);
    void itemsReset();         // rows, links or the data changed: the grids read everything again
    void valuesChanged();      // the shown values changed (another data row)
    void currentChanged(Kind kind);
    void placementChanged(Kind kind); // an item's place changed, live or written
    void pageChanged();        // the preview must be drawn again
    void dataChanged();        // data loaded, dropped or another row
    void failed(const QString& message); // an undo or redo could not be written
    // A sheet was loaded whose headings or cells do not fill every field of the template: the
    // message for the window (缺“奖项”列, and the cells a format could not read).
    void fieldsUnfilled(const QString& message);

private:
    // One kind's items: as stored, in grid order; the open one (-1 for none); the open panel's
    // unsaved edits of it.
    template <typename Row> struct ItemSet {
        using RowType = Row;
        QList<Row> rows;
        int current = -1;
        std::optional<Row> draft;
    };
    template <typename... Rows> static std::tuple<ItemSet<Rows>...> setsOf(std::variant<Rows...>*);
    using ItemSets = decltype(setsOf(static_cast<AnyItemRow*>(nullptr)));

    template <typename Row> ItemSet<Row>& set() { return std::get<ItemSet<Row>>(m_items); }
    template <typename Row> const ItemSet<Row>& set() const {
        return std::get<ItemSet<Row>>(m_items);
    }
    // The one place a kind becomes its items: runs f(set) on the set of `kind`.
    template <typename F> decltype(auto) onSet(Kind kind, F&& f);
    template <typename F> decltype(auto) onSet(Kind kind, F&& f) const;
    // Runs f(set) on every kind's set, in kind order.
    template <typename F> void forEachSet(F&& f);
    template <typename F> void forEachSet(F&& f) const;

    // Each counter's start once `printed` sheets used up its numbers, by item id.
    QHash<QString, qint64> startsAfter(int printed) const;
    void loadRows();
    void forgetLocks(const QStringList& ids);
    void keepCurrent(Kind kind, const QString& id, int fallbackRow);
    // Each kind's open item (id and grid row), in kind order, to find again after a reload.
    QList<std::pair<QString, int>> openItems() const;
    void reopenItems(const QList<std::pair<QString, int>>& items);
    bool takesValues(Kind kind) const;
    template <typename Row> QList<Row> pageRows() const;
    template <typename Set> void showLinkedValue(Set& set);
    QString keptColumn(Kind kind, int row, bool* kept) const;
    // Makes the undo step of a written change from its rows before and after.
    using MakeStep = std::function<QUndoCommand*(RowChange before, RowChange after)>;
    // The one way a change reaches the store. `after` is written in one transaction; only once
    // it is written does the step `make` builds go on the undo stack, done already, so that
    // its first redo writes nothing. Without `make` the change is no undo step. A failure puts
    // `failure` with the store's reason into `error`.
    // `alongside` is written in the same transaction, first.
    bool write(RowChange before, RowChange after, const MakeStep& make, const QString& failure,
               QString* error, const std::function<bool(QString*)>& alongside = {});
    // A step named `text` whose undo writes the rows before back.
    MakeStep named(const QString& text);
    bool writeTemplateRow(const TemplateRow& row, bool keepBackground, const QString& step,
                          QString* error);
    template <typename Row> bool insertNew(Row row, const QString& step, QString* error);

    TemplateStore& m_store;
    std::unique_ptr<QUndoStack> m_undo;
    // While a whole-template step opens or closes templates: the history is kept.
    bool m_keepHistory = false;
    PageBuilder m_builder;

    TemplateRow m_stored;
    TemplateRow m_basic;
    ItemSets m_items;
    QHash<QString, CounterRow> m_counters; // by item id
    QSet<QString> m_locked;                // item ids locked on the page
    // The items a drag is moving, and where they are now.
    struct Live {
        Kind kind;
        int row;
        QRectF rect;
        Placement how;
    };
    QList<Live> m_live;
    const Live* liveOf(Kind kind, int row) const;
    Clock m_clock = steadyClockMs;

    std::shared_ptr<DataTable> m_table;
    int m_dataRow = 0;
    QList<int> m_checkedRows;
    bool m_printBackground = false;
    // Links chosen by hand as the database keeps them, per template: item id to heading; an
    // empty heading is a link taken away.
    QHash<QString, QHash<QString, QString>> m_handLinks;
};
