/*
 * Keeps one open template in memory as stored rows, unsaved drafts and live drag places, and turns
 * edits into writes to the store. An undoable edit builds a before and an after RowChange; write()
 * stores the after and pushes a command, which later hands one of the two to apply() or its
 * whole-template counterpart. Memory follows once the store has accepted the change, and then the
 * signals go out. page() and mergeJob() read items through shown(), so drafts and live places
 * appear in both. Whole-template steps must hold m_keepHistory while they open or close, or the
 * undo stack is cleared.
 */
#include "document/TemplateDocument.h"

#include "document/PlacementCommand.h"
#include "document/RunningNumber.h"
#include "render/CodeSymbol.h"
#include "render/PictureFile.h"
#include "store/Identifiers.h"
#include "store/ItemLocks.h"
#include "store/KeptLinks.h"
#include "store/KeptSource.h"
#include "store/TemplateStore.h"

#include <QScopedValueRollback>
#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>
#include <type_traits>

namespace {

using Kind = TemplateDocument::Kind;

// %1 takes the reason, from the store's last error in write() or from the lock writer in
// setLocked.
const QString kSaveFailed = QStringLiteral("保存失败：%1");
const QString kDeleteFailed = QStringLiteral("删除失败：%1");

// The row type of an item set, and what is known of its kind.
template <typename Set> using RowOf = typename std::decay_t<Set>::RowType;
template <typename Set> using TraitsOf = ItemTraits<RowOf<Set>>;

// Row numbers throughout this class index this order. Ids compare as text, so "a10" comes before
// "a2". Adding or deleting an item can shift the rows after it, so code that reloads must hold on
// to an id and look its row up again.
template <typename Row> QList<Row> inGridOrder(QList<Row> rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.id < b.id; });
    return rows;
}

// Puts an item at `rect`: its corner, and its size unless it is a text; a text resized takes
// the size as its box.
template <typename Row>
void placeAt(Row& row, const QRectF& rect,
             TemplateDocument::Placement how = TemplateDocument::Placement::Move) {
    row.left = rect.left();
    row.top = rect.top();
    if constexpr (ItemTraits<Row>::info.sized) {
        row.width = rect.width();
        row.height = rect.height();
    } else if constexpr (std::is_same_v<Row, TextItemRow>) {
        // Move and Nudge leave a text's box alone. A resize to 0.4 by -3 gives a box of 1 by 0, as
        // the width is held to at least 1 and the height to at least 0.
        if (how == TemplateDocument::Placement::Resize) {
            row.box.width = std::max(1.0, rect.width());
            row.box.height = std::max(0.0, rect.height());
        }
    }
}

// The panel's row as the unsaved edits of `stored`, whose ids it keeps.
template <typename Row> Row asDraft(const Row& stored, const Row& edited) {
    // The three ids come from the stored row, so whatever the panel sends, saving the draft still
    // writes to the item it was opened from.
    Row draft = edited;
    draft.id = stored.id;
    draft.templateId = stored.templateId;
    draft.rowId = stored.rowId;
    return draft;
}

// The picture panel edits the place, the size, whether it shows, and the file: `edited.content`
// holds the bytes of a file chosen there, empty when none was chosen.
PictureItemRow asDraft(const PictureItemRow& stored, const PictureItemRow& edited) {
    // This starts from the stored row, the reverse of the template above, so a field not copied
    // below keeps its stored value even if the panel's row differs. As a plain function it is
    // preferred over the template for pictures.
    PictureItemRow draft = stored;
    draft.left = edited.left;
    draft.top = edited.top;
    draft.width = edited.width;
    draft.height = edited.height;
    draft.visible = edited.visible;
    // With the path unchanged the stored bytes must stay, since the panel's content is then empty
    // and copying it would wipe the picture.
    if (edited.path != stored.path) {
        draft.path = edited.path;
        draft.content = edited.content;
    }
    return draft;
}

// What saving the panel's edits needs beyond the row itself; false with the user's message.
template <typename Row> bool readyToSave(Row&, const Row&, QString*) {
    return true;
}

// Chosen over the template for pictures. Nothing is read when the path is unchanged or the draft
// already carries bytes from a chosen file. A failed read returns false, and saveDraft then stops
// before anything is written.
bool readyToSave(PictureItemRow& saved, const PictureItemRow& stored, QString* error) {
    if (saved.path == stored.path || !saved.content.isEmpty())
        return true;
    // A path typed into the panel: its bytes are stored, so the picture keeps printing once the
    // file is gone.
    QString why;
    const auto bytes = readPictureFile(saved.path, nullptr, &why);
    if (!bytes) {
        if (error)
            *error = why;
        return false;
    }
    saved.content = *bytes;
    return true;
}

// A change of stored rows: done when it is pushed, so its first redo does nothing.
class RowsCommand : public QUndoCommand {
public:
    RowsCommand(TemplateDocument& doc, RowChange before, RowChange after, const QString& text)
        : QUndoCommand(text), m_doc(doc), m_before(std::move(before)), m_after(std::move(after)) {}
    void undo() override { m_doc.apply(m_before); }
    void redo() override {
        if (m_done)
            m_doc.apply(m_after);
        m_done = true;
    }

private:
    TemplateDocument& m_doc;
    // Each side holds the affected rows as (id, row) pairs, where an empty row means the item does
    // not exist on that side. An added item is thus empty in the before, a deleted one in the
    // after.
    RowChange m_before;
    RowChange m_after;
    bool m_done = false;
};

// A whole template added (the sample): undo takes it away with all it holds and opens the
// template that was open before (`before`, empty for none); redo puts it back and opens it.
class WholeTemplateCommand : public QUndoCommand {
public:
    WholeTemplateCommand(TemplateDocument& doc, RowChange rows, QString before, const QString& text)
        : QUndoCommand(text), m_doc(doc), m_rows(std::move(rows)), m_before(std::move(before)) {}
    void undo() override { m_doc.applyWholeTemplate(m_rows, false, m_before); }
    void redo() override {
        if (m_done)
            m_doc.applyWholeTemplate(m_rows, true);
        m_done = true;
    }

private:
    TemplateDocument& m_doc;
    // Holds the whole template with its items, because undo deletes it from the store and redo has
    // nothing else to rebuild it from.
    RowChange m_rows;
    QString m_before;
    bool m_done = false;
};

// A link chosen or taken away by hand; nullopt is "as the item's name gives it".
class LinkCommand : public QUndoCommand {
public:
    LinkCommand(TemplateDocument& doc, Kind kind, QString id, std::optional<QString> before,
                std::optional<QString> after)
        : QUndoCommand(QStringLiteral("链接")), m_doc(doc), m_kind(kind), m_id(std::move(id)),
          m_before(std::move(before)), m_after(std::move(after)) {}
    void undo() override { m_doc.applyLink(m_kind, m_id, m_before); }
    // There is no done flag here: setLink changes nothing itself, and the redo that runs when the
    // command is pushed makes the change.
    void redo() override { m_doc.applyLink(m_kind, m_id, m_after); }

private:
    TemplateDocument& m_doc;
    Kind m_kind;
    QString m_id;
    std::optional<QString> m_before;
    std::optional<QString> m_after;
};

} // namespace

// Turns a run-time kind into its item set. withItemRow passes a tag whose `type` is the row type,
// and f runs on the set of that type. f is compiled for every kind, so it must return the same
// type for each, and code that suits some kinds needs `if constexpr`.
template <typename F> decltype(auto) TemplateDocument::onSet(Kind kind, F&& f) {
    return withItemRow(kind, [&](auto row) -> decltype(auto) {
        return f(set<typename decltype(row)::type>());
    });
}

template <typename F> decltype(auto) TemplateDocument::onSet(Kind kind, F&& f) const {
    return withItemRow(kind, [&](auto row) -> decltype(auto) {
        return f(set<typename decltype(row)::type>());
    });
}

// Runs f on the sets one after another in the order of the m_items tuple; f is compiled anew for
// each set type.
template <typename F> void TemplateDocument::forEachSet(F&& f) {
    std::apply([&](auto&... sets) { (f(sets), ...); }, m_items);
}

template <typename F> void TemplateDocument::forEachSet(F&& f) const {
    std::apply([&](const auto&... sets) { (f(sets), ...); }, m_items);
}

TemplateDocument::TemplateDocument(TemplateStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_undo(std::make_unique<QUndoStack>()) {}

TemplateDocument::~TemplateDocument() = default;

// Opens a template, or reads the open one again. A failed read returns before anything has
// changed, so the former template stays open. Reading the same template again keeps its undo steps
// and current items but drops its drafts.
bool TemplateDocument::open(const QString& id) {
    const auto tpl = m_store.readTemplate(id);
    if (!tpl)
        return false;
    // Must be worked out before m_stored is overwritten below.
    const bool another = id != m_stored.id;
    m_stored = *tpl;
    m_basic = *tpl;
    forEachSet([](auto& set) { set.draft.reset(); });
    // Taken before loadRows, while the row numbers still belong to the old rows. Another template
    // gets an empty id and fallback row 0 for each kind, which makes its first item current.
    const auto kept = another ? QList<std::pair<QString, int>>(kItemKindCount, {QString(), 0})
                              : openItems();
    loadRows();
    // Links are held per template id and read from the store on each open, replacing what memory
    // had for this id.
    m_handLinks.insert(id, KeptLinks::read(m_store, id));
    reopenItems(kept);
    // The steps refer to the former template's rows, so they go when another one opens, unless a
    // whole-template step is in progress and needs them.
    if (another && !m_keepHistory)
        m_undo->clear();
    emit opened();
    emit itemsReset();
    emit pageChanged();
    return true;
}

// If the store no longer has the template, open() fails and the document closes instead of showing
// stale rows.
void TemplateDocument::reload() {
    if (isOpen() && !open(m_stored.id))
        close();
}

// Empties what belongs to the template. The data table, its current row and the links in
// m_handLinks stay, so a template opened next is shown with the same data.
void TemplateDocument::close() {
    m_stored = TemplateRow();
    m_basic = TemplateRow();
    m_items = ItemSets();
    m_counters.clear();
    m_locked.clear();
    m_live.clear();
    m_builder.clear();
    if (!m_keepHistory)
        m_undo->clear();
    emit opened();
    emit itemsReset();
    emit pageChanged();
}

// Reads the items, counters and locks of the open template again. Drafts and current rows are left
// as they are, so a caller that adds or removes items must reset the drafts and put the current
// rows right afterwards.
void TemplateDocument::loadRows() {
    // Live places name items by row number, which may mean another item once the rows are
    // replaced.
    m_live.clear();
    forEachSet([&](auto& set) {
        set.rows = inGridOrder(m_store.items<RowOf<decltype(set)>>(m_stored.id));
    });
    m_counters = m_store.counters(m_stored.id);
    m_locked = ItemLocks::read(m_store, m_stored.id);
}

void TemplateDocument::forgetLocks(const QStringList& ids) {
    // A later item given a deleted one's id starts unlocked.
    QStringList locked;
    for (const QString& id : ids)
        if (m_locked.contains(id))
            locked << id;
    // Memory drops the locks once the store has done so; with no locked id in the list nothing is
    // written.
    if (!locked.isEmpty() && ItemLocks::write(m_store, m_stored.id, locked, false, nullptr))
        for (const QString& id : locked)
            m_locked.remove(id);
}

bool TemplateDocument::isLocked(Kind kind, int row) const {
    const QString id = idAt(kind, row);
    return !id.isEmpty() && m_locked.contains(id);
}

// Locks or unlocks several items in one write. Rows out of range are skipped, and the call fails
// if no item is left. Locking pushes no undo step.
bool TemplateDocument::setLocked(const QList<std::pair<Kind, int>>& items, bool locked,
                                 QString* error) {
    QStringList ids;
    for (const auto& [kind, row] : items)
        if (const QString id = idAt(kind, row); !id.isEmpty())
            ids << id;
    if (!isOpen() || ids.isEmpty())
        return false;
    QString why;
    if (!ItemLocks::write(m_store, m_stored.id, ids, locked, &why)) {
        if (error)
            *error = kSaveFailed.arg(why);
        return false;
    }
    // Read back from the store, so memory holds exactly what was kept there.
    m_locked = ItemLocks::read(m_store, m_stored.id);
    emit itemsReset();
    return true;
}

// Notes the current item of each kind as its id and its row. reopenItems picks entries by
// int(kind), so this list must follow the numeric order of Kind.
QList<std::pair<QString, int>> TemplateDocument::openItems() const {
    QList<std::pair<QString, int>> items;
    for (Kind kind : kItemKinds)
        items << std::make_pair(currentId(kind), current(kind));
    return items;
}

void TemplateDocument::reopenItems(const QList<std::pair<QString, int>>& items) {
    for (Kind kind : kItemKinds)
        keepCurrent(kind, items[int(kind)].first, items[int(kind)].second);
}

// Makes the item with this id current; if it is gone or the id is empty, the fallback row is used,
// held within the range. With 5 items and row 4 deleted, fallback 4 becomes 3. A fallback of -1
// becomes row 0, and a kind with no items gets -1. No signal is sent, so callers announce the
// change themselves.
void TemplateDocument::keepCurrent(Kind kind, const QString& id, int fallbackRow) {
    const int n = count(kind);
    int row = id.isEmpty() ? -1 : rowOf(kind, id);
    if (row < 0)
        row = n == 0 ? -1 : std::clamp(fallbackRow, 0, n - 1);
    onSet(kind, [row](auto& set) { set.current = row; });
}

// m_basic is the template row that page() and mergeJob() draw from, while m_stored stays as saved.
// Unsaved page settings therefore show at once, and the id cannot be changed through the draft.
void TemplateDocument::setBasicDraft(const TemplateRow& row, bool redraw) {
    m_basic = row;
    m_basic.id = m_stored.id;
    if (redraw)
        emit pageChanged();
}

bool TemplateDocument::saveBasic(const TemplateRow& row, bool keepBackground, QString* error) {
    TemplateRow basic = row;
    // This path does not rename: a name in `row` is replaced by the stored one. editTemplate is
    // the way to change it.
    basic.name = m_stored.name;
    return writeTemplateRow(basic, keepBackground, QStringLiteral("基本属性"), error);
}

bool TemplateDocument::editTemplate(const TemplateRow& row, bool keepBackground, QString* error) {
    if (!writeTemplateRow(row, keepBackground, QStringLiteral("模板信息"), error))
        return false;
    emit opened(); // the name and paper shown everywhere follow
    return true;
}

// Shared by saveBasic and editTemplate; `step` is the text of the undo step. With keepBackground
// the stored background replaces the one in `row`. On failure m_stored and m_basic keep their
// values.
bool TemplateDocument::writeTemplateRow(const TemplateRow& row, bool keepBackground,
                                        const QString& step, QString* error) {
    if (!isOpen())
        return false;
    RowChange before, after;
    before.tpl = m_stored;
    TemplateRow saved = row;
    saved.id = m_stored.id;
    if (keepBackground)
        saved.background = m_stored.background;
    after.tpl = saved;
    if (!write(std::move(before), std::move(after), named(step), kSaveFailed, error))
        return false;
    // Set here because the pushed command does nothing on its first redo, so apply() does not run
    // for this change.
    m_stored = saved;
    m_basic = saved;
    emit pageChanged();
    return true;
}

// Stores the row without opening it. The null step maker means no undo step, so adding a template
// this way cannot be undone.
bool TemplateDocument::addTemplate(const TemplateRow& row, QString* error) {
    RowChange added;
    added.tpl = row;
    added.tplWrite = RowChange::TemplateWrite::Insert;
    return write({}, std::move(added), nullptr, kSaveFailed, error);
}

// Stores a template with its items, opens it and pushes one step for the whole. It needs rows.tpl.
// The history is left uncleared, unlike in a plain open() of another template.
bool TemplateDocument::addWholeTemplate(const RowChange& rows, const QString& step,
                                        QString* error) {
    if (!rows.tpl)
        return false;
    RowChange added = rows;
    added.tplWrite = RowChange::TemplateWrite::Insert;
    // `added` is copied here, not moved, since the command below needs it for redo.
    if (!write({}, added, nullptr, kSaveFailed, error))
        return false;
    // Adding it is a step on the history the user was in: undoing it goes back to the
    // template open before, with that template's steps still below it.
    const QString before = m_stored.id;
    {
        const QScopedValueRollback keep(m_keepHistory, true);
        if (!open(added.tpl->id))
            return false;
    }
    m_undo->push(new WholeTemplateCommand(*this, std::move(added), before, step));
    return true;
}

// The store half of a whole-template step: with `present` it inserts the rows again, otherwise it
// deletes the template. If the store refuses, the user is told and the open template stays as it
// is.
bool TemplateDocument::applyWholeTemplate(const RowChange& rows, bool present,
                                          const QString& reopen) {
    RowChange change = rows;
    if (!present) {
        // A delete carries just the template row; the items listed in `rows` are not passed on.
        change = RowChange();
        change.tpl = rows.tpl;
        change.tplWrite = RowChange::TemplateWrite::Delete;
    }
    if (!m_store.applyRows(change)) {
        emit failed(QStringLiteral("撤销或重做失败：%1").arg(m_store.lastError()));
        return false;
    }
    // The list opens the template the step leaves open once the step is done; the history
    // stays, so that the step can be redone or undone again.
    const QString select = present ? rows.tpl->id : reopen;
    // Queued so that the undo stack has finished this step before a template is opened or closed.
    // `select` is captured by value because `rows` belongs to the command, which may no longer
    // exist when the call runs.
    QMetaObject::invokeMethod(
        this,
        [this, select] {
            // The guard stands inside the queued call, because one set in the outer function would
            // have ended by then. It also covers listeners that open the template directly from
            // the signal.
            const QScopedValueRollback keep(m_keepHistory, true);
            if (select.isEmpty())
                close();
            emit templateListChanged(select);
        },
        Qt::QueuedConnection);
    return true;
}

// Deletes the open template for good: no undo step is pushed, and closing clears the history
// unless m_keepHistory is set.
bool TemplateDocument::deleteTemplate(QString* error) {
    if (!isOpen())
        return false;
    RowChange gone;
    gone.tpl = m_stored;
    gone.tplWrite = RowChange::TemplateWrite::Delete;
    if (!write({}, std::move(gone), nullptr, kDeleteFailed, error))
        return false;
    // Must come before close(), which empties m_stored and with it the id needed here.
    m_handLinks.remove(m_stored.id);
    close();
    return true;
}

QString TemplateDocument::nextTemplateId() const {
    return m_store.nextTemplateId();
}

bool TemplateDocument::templateExists(const QString& id) const {
    return m_store.templateExists(id);
}

int TemplateDocument::count(Kind kind) const {
    return onSet(kind, [](const auto& set) { return int(set.rows.size()); });
}

int TemplateDocument::current(Kind kind) const {
    return onSet(kind, [](const auto& set) { return set.current; });
}

// A row out of range, including the -1 that stands for no current item, gives an empty string, so
// callers can pass current() unchecked.
QString TemplateDocument::idAt(Kind kind, int row) const {
    return onSet(kind, [row](const auto& set) {
        return row >= 0 && row < set.rows.size() ? set.rows[row].id : QString();
    });
}

QString TemplateDocument::nameAt(Kind kind, int row) const {
    return onSet(kind, [row](const auto& set) {
        return row >= 0 && row < set.rows.size() ? set.rows[row].name : QString();
    });
}

QString TemplateDocument::currentId(Kind kind) const {
    return idAt(kind, current(kind));
}

// Gives -1 when no item has this id. Used after a reload to find where a known item now stands.
int TemplateDocument::rowOf(Kind kind, const QString& id) const {
    for (int r = 0; r < count(kind); ++r)
        if (idAt(kind, r) == id)
            return r;
    return -1;
}

// Makes a row current and drops the unsaved edits of that kind. A row out of range becomes -1, no
// current item.
void TemplateDocument::setCurrent(Kind kind, int row) {
    if (row < -1 || row >= count(kind))
        row = -1;
    onSet(kind, [row](auto& set) { set.current = row; });
    // Read before discardDraft, which would leave nothing to tell that there had been a draft.
    const bool hadDraft = hasDraft(kind);
    discardDraft(kind);
    emit currentChanged(kind);
    if (hadDraft)
        emit pageChanged();
}

bool TemplateDocument::takesValues(Kind kind) const {
    return onSet(kind, [](const auto& set) { return TraitsOf<decltype(set)>::info.takesValues; });
}

// The value an item shows for the current data row, taken from its stored row, not its draft.
// Fields in the typed text come first, then a running number, then the linked column's cell, then
// the text as stored. An item with both a counter and a link therefore shows its number.
QString TemplateDocument::shownValue(Kind kind, int row) const {
    return onSet(kind, [&](const auto& set) {
        using T = TraitsOf<decltype(set)>;
        if (row < 0 || row >= set.rows.size())
            return QString();
        if constexpr (T::info.takesValues) {
            // The shown data row's own number, or the first sheet's.
            const auto c = counter(kind, row);
            // Without a table the data row is passed as -1, so the number does not depend on a row
            // left over from earlier data.
            const std::optional<QString> number =
                c ? std::optional<QString>(running_number::shown(
                        *c, running_number::valueFor(*c, m_table ? m_dataRow : -1, 0)))
                  : std::nullopt;
            if (const QString& typed = T::value(set.rows[row]); fields::hasFields(typed))
                return fillItemFields(typed, m_table.get(), m_dataRow, number).text;
            if (number)
                return *number;
            const QString column = link(kind, row);
            // link() gives a heading only while a table is loaded, so m_table is set here.
            if (!column.isEmpty())
                return cellValue(*m_table, m_dataRow, column);
        }
        return T::value(set.rows[row]);
    });
}

std::optional<CounterRow> TemplateDocument::counter(Kind kind, int row) const {
    if (!takesValues(kind))
        return std::nullopt;
    const auto it = m_counters.constFind(idAt(kind, row));
    return it == m_counters.constEnd() ? std::nullopt : std::optional<CounterRow>(*it);
}

// Gives an item a running number, or takes it away with nullopt, as one undo step. Setting what is
// already there succeeds without a write or a step.
bool TemplateDocument::setCounter(Kind kind, int row, const std::optional<CounterRow>& counter,
                                  QString* error) {
    if (!takesValues(kind) || row < 0 || row >= count(kind))
        return false;
    const QString id = idAt(kind, row);
    std::optional<CounterRow> after = counter;
    // The counter is tied to this row's item whatever id the caller filled in, and this happens
    // before the comparison so that a differing id alone does not count as a change.
    if (after)
        after->itemId = id;
    const std::optional<CounterRow> before = this->counter(kind, row);
    if (before == after)
        return true;
    RowChange b, a;
    b.counters << std::make_pair(id, before);
    a.counters << std::make_pair(id, after);
    if (!write(std::move(b), std::move(a), named(QStringLiteral("计数器")), kSaveFailed, error))
        return false;
    m_counters = m_store.counters(m_stored.id);
    // A numbered item open in the panel shows its number, keeping its other edits.
    onSet(kind, [this](auto& set) { showLinkedValue(set); });
    emit valuesChanged();
    emit pageChanged();
    return true;
}

// Works out where each counter would stand after `printed` sheets, without changing any.
// nextStarts turns the result into text for the user and advanceCounters stores it.
QHash<QString, qint64> TemplateDocument::startsAfter(int printed) const {
    QHash<QString, qint64> starts;
    for (const CounterRow& c : std::as_const(m_counters))
        starts.insert(c.itemId, running_number::advanced(c, printed).start);
    return starts;
}

QList<std::pair<QString, QString>> TemplateDocument::nextStarts(int printed) const {
    return nextStarts(startsAfter(printed));
}

bool TemplateDocument::advanceCounters(int printed, QString* error) {
    // With nothing printed there is nothing to advance, which counts as success.
    return printed <= 0 || advanceCounters(startsAfter(printed), error);
}

// One pair per numbered item that has an entry in `starts`: its name, or its id when the name is
// empty, and the padded next number. Pairs run by kind, then in grid order.
QList<std::pair<QString, QString>>
TemplateDocument::nextStarts(const QHash<QString, qint64>& starts) const {
    QList<std::pair<QString, QString>> out;
    for (Kind kind : kItemKinds)
        for (int r = 0; r < count(kind); ++r)
            if (const auto c = counter(kind, r); c && starts.contains(c->itemId))
                out << std::make_pair(nameAt(kind, r).isEmpty() ? c->itemId : nameAt(kind, r),
                                      running_number::padded(*c, starts.value(c->itemId)));
    return out;
}

// Moves the counters listed in `starts` in one step, so a single undo brings them all back.
// `alongside` goes to the store together with the change. If no counter is listed, the call
// returns true without a write and without running `alongside`.
bool TemplateDocument::advanceCounters(const QHash<QString, qint64>& starts, QString* error,
                                       const std::function<bool(QString*)>& alongside) {
    RowChange b, a;
    for (const CounterRow& c : std::as_const(m_counters))
        if (starts.contains(c.itemId)) {
            CounterRow next = c;
            next.start = starts.value(c.itemId);
            b.counters << std::make_pair(c.itemId, std::optional<CounterRow>(c));
            a.counters << std::make_pair(c.itemId, std::optional<CounterRow>(next));
        }
    if (a.counters.isEmpty())
        return true;
    if (!write(std::move(b), std::move(a), named(QStringLiteral("计数器")), kSaveFailed, error,
               alongside))
        return false;
    m_counters = m_store.counters(m_stored.id);
    forEachSet([this](auto& set) { showLinkedValue(set); });
    emit valuesChanged();
    emit pageChanged();
    return true;
}

// Puts the shown value into an open draft after the data row, a counter or the table has changed.
// It leaves the draft alone when the stored text has fields, or when the item has neither a number
// nor a link, since the text is then the user's own typing.
template <typename Set> void TemplateDocument::showLinkedValue(Set& set) {
    using T = TraitsOf<Set>;
    if constexpr (T::info.takesValues) {
        const int row = set.current;
        if (set.draft && row >= 0 && !fields::hasFields(T::value(set.rows[row])) &&
            (counter(T::info.kind, row) || !link(T::info.kind, row).isEmpty()))
            T::value(*set.draft) = shownValue(T::info.kind, row);
    }
}

// The heading kept for the item in grid row `row`; `kept` says whether one is kept at all
// (an empty heading kept is a link taken away).
QString TemplateDocument::keptColumn(Kind kind, int row, bool* kept) const {
    // constFind adds no entry, so a template with no links by hand stays absent from m_handLinks.
    const auto it = m_handLinks.constFind(m_stored.id);
    const QString id = idAt(kind, row);
    *kept = it != m_handLinks.constEnd() && it->contains(id);
    return *kept ? it->value(id) : QString();
}

// The columns named by fields in the stored text; a draft is not looked at. Kinds that take no
// values, and rows out of range, give an empty list.
QStringList TemplateDocument::fieldColumns(Kind kind, int row) const {
    return onSet(kind, [&](const auto& set) {
        using T = TraitsOf<decltype(set)>;
        if constexpr (T::info.takesValues)
            if (row >= 0 && row < set.rows.size())
                return fields::columnsOf(T::value(set.rows[row]));
        return QStringList();
    });
}

// The table's headings come first, then names used in items that the table may lack.
// removeDuplicates keeps the first of equal names, so the order holds.
QStringList TemplateDocument::fieldNames() const {
    QStringList names = m_table ? m_table->columns : QStringList();
    for (Kind kind : kItemKinds)
        for (int row = 0; row < count(kind); ++row)
            names << fieldColumns(kind, row);
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

// Builds a merge job over every data row and asks it for the fields it could not fill. The job is
// made from the items as shown, so unsaved edits count too, and the work grows with the size of
// the table.
QStringList TemplateDocument::fieldProblemLines() const {
    if (!m_table)
        return {};
    QList<int> all;
    for (int r = 0; r < m_table->rows.size(); ++r)
        all << r;
    return print_messages::fieldProblemLines(mergeJob(false, all).fieldProblems());
}

// The heading an item takes its value from, or an empty string. Text with fields has no link, as
// the fields choose their own columns.
QString TemplateDocument::link(Kind kind, int row) const {
    if (!m_table || row < 0 || row >= count(kind) || !fieldColumns(kind, row).isEmpty())
        return QString();
    bool kept = false;
    QString column = keptColumn(kind, row, &kept);
    // An item named like a heading takes that column: a text or code its cell, a picture the
    // file its cell names.
    if (!kept)
        column = nameAt(kind, row);
    // A link kept by hand does not fall back to the item's name. An item named "City" with a kept
    // heading "Town" has no link in a table that has only "City", and a kept empty heading
    // likewise gives none.
    return m_table->columns.contains(column) ? column : QString();
}

// A heading linked by hand that the current table lacks. An item linked through its name alone is
// not reported, because keptColumn gives an empty string for it.
QString TemplateDocument::missingLink(Kind kind, int row) const {
    if (!m_table || row < 0 || row >= count(kind))
        return QString();
    bool kept = false;
    const QString column = keptColumn(kind, row, &kept);
    return m_table->columns.contains(column) ? QString() : column;
}

// Pushes a step when the column differs from the link now in effect. An empty column takes the
// link away, even one that came from the item's name.
void TemplateDocument::setLink(Kind kind, int row, const QString& column) {
    if (!m_table || row < 0 || row >= count(kind) || link(kind, row) == column)
        return;
    const QString id = idAt(kind, row);
    bool kept = false;
    const QString was = keptColumn(kind, row, &kept);
    // Keeps "nothing chosen by hand" apart from "chosen to be empty", so undo can return the item
    // to being linked by its name.
    const std::optional<QString> before = kept ? std::optional<QString>(was) : std::nullopt;
    m_undo->push(new LinkCommand(*this, kind, id, before, column));
}

// Sets or removes a link by hand for the open template, called from the link step in both
// directions. With `keep` false the change stays in memory and is not stored.
void TemplateDocument::applyLink(Kind kind, const QString& id, const std::optional<QString>& column,
                                 bool keep) {
    QHash<QString, QString>& links = m_handLinks[m_stored.id];
    if (column)
        links.insert(id, *column);
    else
        links.remove(id);
    QString error;
    // A failed write is reported, but the link still holds in memory for this session.
    if (keep && !KeptLinks::write(m_store, m_stored.id, id, column, &error))
        emit failed(QStringLiteral("链接未能保存：%1").arg(error));
    // A linked item's panel shows the cell, not what was typed there.
    onSet(kind, [&](auto& set) {
        using T = TraitsOf<decltype(set)>;
        // The link has already changed at this point, so shownValue gives the new cell, or the
        // stored text once the link is gone. The draft is matched by id, because an undo may
        // concern an item other than the open one.
        if constexpr (T::info.takesValues)
            if (set.draft && set.draft->id == id && !fields::hasFields(T::value(*set.draft)))
                T::value(*set.draft) = shownValue(kind, rowOf(kind, id));
    });
    emit valuesChanged();
    emit pageChanged();
}

DataLinks TemplateDocument::links() const {
    DataLinks out;
    // In the numeric order of Kind, since int(kind) picks the map below. A new kind needs its own
    // entry at the matching place.
    QHash<QString, QString>* byKind[] = {&out.textColumns, &out.pictureColumns, &out.codeColumns};
    static_assert(std::size(byKind) == kItemKindCount, "DataLinks holds a list for every kind");
    forEachSet([&](const auto& set) {
        const Kind kind = TraitsOf<decltype(set)>::info.kind;
        for (int r = 0; r < set.rows.size(); ++r)
            if (const QString c = link(kind, r); !c.isEmpty())
                byKind[int(kind)]->insert(set.rows[r].id, c);
    });
    return out;
}

// Holds the panel's edits of the current item without storing them; saveDraft writes them later.
// With no current item the edits are dropped.
template <typename Row> void TemplateDocument::setDraft(const Row& row) {
    ItemSet<Row>& items = set<Row>();
    if (items.current < 0)
        return;
    items.draft = asDraft(items.rows[items.current], row);
    emit pageChanged();
}

// Checks the code as it would appear: the draft if there is one, otherwise the stored row with its
// shown value.
QString TemplateDocument::currentCodeError() const {
    const ItemSet<CodeItemRow>& items = set<CodeItemRow>();
    if (items.current < 0)
        return QString();
    CodeItemRow shown = items.rows[items.current];
    shown.content = shownValue(Kind::Code, items.current);
    CodeItemRow checked = items.draft.value_or(shown);
    // Only a draft can still have unfilled fields to handle here, as shownValue has already filled
    // those of the stored row.
    if (items.draft && fields::hasFields(checked.content)) {
        const auto c = counter(Kind::Code, items.current);
        checked.content = fillItemFields(checked.content, m_table.get(), m_dataRow,
                                         c ? std::optional<QString>(running_number::text(*c, 0))
                                           : std::nullopt)
                              .text;
    }
    return codes::check(codeSpecFor(checked));
}

bool TemplateDocument::hasDraft(Kind kind) const {
    return onSet(kind, [](const auto& set) { return set.draft.has_value(); });
}

// Sends pageChanged just when a draft was there, so calling it without one causes no redraw.
void TemplateDocument::discardDraft(Kind kind) {
    const bool had = hasDraft(kind);
    onSet(kind, [](auto& set) { set.draft.reset(); });
    if (had)
        emit pageChanged();
}

QString TemplateDocument::currentName(Kind kind) const {
    return onSet(kind, [](const auto& set) {
        if (set.current < 0)
            return QString();
        return set.draft ? set.draft->name : set.rows[set.current].name;
    });
}

// Stores the current item's draft as one undo step. If the picture file cannot be read or the
// write fails, the draft stays and the user can try again. Without a draft the stored row is
// written as it is.
bool TemplateDocument::saveDraft(Kind kind, QString* error) {
    const int row = current(kind);
    if (row < 0)
        return false;
    const QString id = idAt(kind, row);
    RowChange before, after;
    const bool ready = onSet(kind, [&](const auto& set) {
        using Row = RowOf<decltype(set)>;
        using T = ItemTraits<Row>;
        const Row& stored = set.rows[row];
        Row saved = set.draft.value_or(stored);
        // A linked or numbered item shows the data row's value or its number; its saved text
        // stays the user's own.
        if constexpr (T::info.takesValues)
            if (!link(kind, row).isEmpty() || counter(kind, row))
                T::value(saved) = T::value(stored);
        if (!readyToSave(saved, stored, error))
            return false;
        itemsOf<Row>(before) << std::make_pair(id, std::optional<Row>(stored));
        itemsOf<Row>(after) << std::make_pair(id, std::optional<Row>(saved));
        return true;
    });
    if (!ready || !write(std::move(before), std::move(after), named(QStringLiteral("保存")),
                         kSaveFailed, error))
        return false;
    // The rows are reloaded before the draft goes, because discardDraft sends pageChanged and
    // listeners would otherwise draw the old values. Ids are unchanged, so the current row still
    // fits.
    loadRows();
    discardDraft(kind);
    emit itemsReset();
    emit pageChanged();
    return true;
}

// Removes the current item of this kind. Its row and counter go in one change, so one undo
// restores both.
bool TemplateDocument::deleteCurrent(Kind kind, QString* error) {
    const int row = current(kind);
    if (row < 0)
        return false;
    const QString id = idAt(kind, row);
    RowChange before, after;
    onSet(kind, [&](const auto& set) {
        using Row = RowOf<decltype(set)>;
        itemsOf<Row>(before) << std::make_pair(id, std::optional<Row>(set.rows[row]));
        // The empty row is what tells the store that the item is to be gone.
        itemsOf<Row>(after) << std::make_pair(id, std::optional<Row>());
    });
    // The item's running number goes with it, and comes back with an undo.
    if (const auto c = counter(kind, row)) {
        before.counters << std::make_pair(id, c);
        after.counters << std::make_pair(id, std::optional<CounterRow>());
    }
    if (!write(std::move(before), std::move(after), named(QStringLiteral("删除")), kDeleteFailed,
               error))
        return false;
    forgetLocks({id});
    discardDraft(kind);
    loadRows();
    // The row now in its place (or the new last one) becomes current.
    keepCurrent(kind, QString(), row);
    emit itemsReset();
    emit currentChanged(kind);
    emit pageChanged();
    return true;
}

QString TemplateDocument::nextItemId(Kind kind) const {
    return onSet(kind, [this](const auto& set) {
        return m_store.nextItemId<RowOf<decltype(set)>>(m_stored.id);
    });
}

// The store is asked by row type and id, without a template, so the answer is not tied to the open
// one.
bool TemplateDocument::itemIdTaken(Kind kind, const QString& id) const {
    return onSet(kind,
                 [&](const auto& set) { return m_store.itemExists<RowOf<decltype(set)>>(id); });
}

// Stores one new item and makes it current. addItem brings an id chosen by its caller, addCopy the
// next free one; both come through here, so both get the check for a used id.
template <typename Row>
bool TemplateDocument::insertNew(Row row, const QString& step, QString* error) {
    using T = ItemTraits<Row>;
    if (!isOpen())
        return false;
    // The step puts exactly this row in place, so an id already used would be overwritten.
    if (m_store.itemExists<Row>(row.id)) {
        if (error)
            *error = QStringLiteral("%1编号“%2”已存在，请换一个编号。")
                         .arg(QString::fromUtf8(T::info.noun), row.id);
        return false;
    }
    // 0 marks a row the database has not numbered yet; write() looks for it and fills in the real
    // number for redo.
    row.rowId = 0;
    row.templateId = m_stored.id;
    RowChange before, after;
    itemsOf<Row>(before) << std::make_pair(row.id, std::optional<Row>());
    itemsOf<Row>(after) << std::make_pair(row.id, std::optional<Row>(row));
    if (!write(std::move(before), std::move(after), named(step), kSaveFailed, error))
        return false;
    discardDraft(T::info.kind);
    // keepCurrent searches by id in the loaded rows, so the new row has to be loaded first.
    loadRows();
    keepCurrent(T::info.kind, row.id, current(T::info.kind));
    emit itemsReset();
    emit currentChanged(T::info.kind);
    emit pageChanged();
    return true;
}

template <typename Row> bool TemplateDocument::addItem(const Row& row, QString* error) {
    return insertNew(row, QStringLiteral("添加"), error);
}

template <typename Row>
bool TemplateDocument::addCopy(Row row, const QString& step, QString* error) {
    row.id = m_store.nextItemId<Row>(m_stored.id);
    return insertNew(std::move(row), step, error);
}

// Adds texts and pictures in one write and one undo step. It returns false for empty lists, and
// with a failed write none of the memory here changes.
bool TemplateDocument::addItems(const QList<TextItemRow>& texts,
                                const QList<PictureItemRow>& pictures, const QString& step,
                                QString* error) {
    if (!isOpen() || (texts.isEmpty() && pictures.isEmpty()))
        return false;
    RowChange before, after;
    const auto add = [&](const auto& rows) {
        using Row = std::decay_t<decltype(rows.first())>;
        const QString prefix =
            m_stored.id + QString::fromUtf8(ItemTraits<Row>::info.idInfix);
        QString id;
        for (Row row : rows) {
            // The store knows nothing of the rows gathered so far, so just the first id comes from
            // it. If that one has counter 4, the next row tries 5, and goes on to 6 if 5 is
            // already stored.
            id = id.isEmpty() ? m_store.nextItemId<Row>(m_stored.id)
                              : ids::nextId(prefix, 3, ids::counterAfterPrefix(id, prefix));
            while (m_store.itemExists<Row>(id))
                id = ids::nextId(prefix, 3, ids::counterAfterPrefix(id, prefix));
            row.id = id;
            row.rowId = 0;
            row.templateId = m_stored.id;
            itemsOf<Row>(before) << std::make_pair(id, std::optional<Row>());
            itemsOf<Row>(after) << std::make_pair(id, std::optional<Row>(row));
        }
    };
    add(texts);
    add(pictures);
    if (!write(std::move(before), std::move(after), named(step), kSaveFailed, error))
        return false;
    forEachSet([](auto& set) { set.draft.reset(); });
    loadRows();
    emit itemsReset();
    for (Kind kind : kItemKinds)
        emit currentChanged(kind);
    emit pageChanged();
    return true;
}

// One item as the page draws it: the draft for the current item, otherwise the stored row with its
// value. A live place then goes on top, so an item being dragged shows its edits and its moving
// position together. A row out of range gives an empty row.
template <typename Row> Row TemplateDocument::shown(int row) const {
    using T = ItemTraits<Row>;
    const ItemSet<Row>& items = set<Row>();
    if (row < 0 || row >= items.rows.size())
        return Row();
    Row out;
    if (row == items.current && items.draft) {
        out = *items.draft;
    } else {
        out = items.rows[row];
        // Fields stay as typed here: the page fills them for its own data row.
        if constexpr (T::info.takesValues)
            if (!fields::hasFields(T::value(out)))
                T::value(out) = shownValue(T::info.kind, row);
    }
    // Applied last, as the draft or the stored row still holds the place from before the drag.
    if (const Live* live = liveOf(T::info.kind, row))
        placeAt(out, live->rect, live->how);
    return out;
}

// Points into m_live, so the result must not be kept past the next change of that list.
const TemplateDocument::Live* TemplateDocument::liveOf(Kind kind, int row) const {
    for (const Live& live : m_live)
        if (live.kind == kind && live.row == row)
            return &live;
    return nullptr;
}

void TemplateDocument::setLivePlacement(Kind kind, int row, const QRectF& rect) {
    setLivePlacements({ItemPlace{kind, row, rect}});
}

// Shows items at passing places during a drag without storing anything. The list replaces the
// former one, so an item left out returns to its stored place. Rows out of range are skipped.
void TemplateDocument::setLivePlacements(const QList<ItemPlace>& places, Placement how) {
    m_live.clear();
    for (const ItemPlace& p : places)
        if (p.row >= 0 && p.row < count(p.kind))
            m_live << Live{p.kind, p.row, p.rect, how};
    // One signal per kind, however many items of it are moving.
    for (Kind kind : kItemKinds)
        if (std::any_of(places.begin(), places.end(),
                        [kind](const ItemPlace& p) { return p.kind == kind; }))
            emit placementChanged(kind);
}

void TemplateDocument::endLivePlacement() {
    if (m_live.isEmpty())
        return;
    // Copied because the kinds are still needed after the list is cleared, and the list must be
    // empty before the signals so that listeners read the stored places.
    const QList<Live> was = m_live;
    m_live.clear();
    for (Kind kind : kItemKinds)
        if (std::any_of(was.begin(), was.end(), [kind](const Live& l) { return l.kind == kind; }))
            emit placementChanged(kind);
}

bool TemplateDocument::place(Kind kind, int row, const QRectF& rect, Placement how,
                             QString* error) {
    return placeAll({ItemPlace{kind, row, rect}}, how, error);
}

// Stores new places for several items as one step. If one row is out of range the whole call is
// refused before anything changes. Rows and drafts are then corrected where they stand, without a
// reload, so the current items and the other unsaved edits survive.
bool TemplateDocument::placeAll(const QList<ItemPlace>& places, Placement how, QString* error,
                                const QString& stepName) {
    if (places.isEmpty())
        return false;
    for (const ItemPlace& p : places)
        if (p.row < 0 || p.row >= count(p.kind))
            return false;
    // From here the items show their stored places; after a failed write the view therefore
    // returns to them.
    m_live.clear();
    QStringList ids;
    RowChange before, after;
    for (const ItemPlace& p : places) {
        const QString id = idAt(p.kind, p.row);
        ids << id;
        onSet(p.kind, [&](const auto& set) {
            using Row = RowOf<decltype(set)>;
            Row moved = set.rows[p.row];
            placeAt(moved, p.rect, how);
            itemsOf<Row>(before) << std::make_pair(id, std::optional<Row>(set.rows[p.row]));
            itemsOf<Row>(after) << std::make_pair(id, std::optional<Row>(moved));
        });
    }
    const auto step = how == Placement::Move     ? PlacementCommand::Step::Move
                      : how == Placement::Resize ? PlacementCommand::Step::Resize
                                                 : PlacementCommand::Step::Nudge;
    const qint64 now = m_clock();
    // The ids in the order given: the same items listed in another order make a different key.
    const QString key = ids.join(QLatin1Char(' '));
    const auto changed = [&] {
        for (Kind kind : kItemKinds)
            if (std::any_of(places.begin(), places.end(),
                            [kind](const ItemPlace& p) { return p.kind == kind; }))
                emit placementChanged(kind);
        emit pageChanged();
    };
    if (!write(
            std::move(before), std::move(after),
            [&](RowChange b, RowChange a) {
                return new PlacementCommand(*this, std::move(b), std::move(a), key, step, now,
                                            stepName);
            },
            kSaveFailed, error)) {
        // Announced on failure too, since the live places are already gone and the view must
        // redraw.
        changed();
        return false;
    }
    // The unsaved edits of each item keep everything but the place it now has.
    for (const ItemPlace& p : places)
        onSet(p.kind, [&](auto& set) {
            placeAt(set.rows[p.row], p.rect, how);
            if (p.row == set.current && set.draft)
                placeAt(*set.draft, p.rect, how);
        });
    changed();
    return true;
}

// Deletes several items and their counters as one undo step. A row out of range ends the call with
// nothing written, because the change is only being gathered in the loop.
bool TemplateDocument::deleteItems(const QList<std::pair<Kind, int>>& items, QString* error) {
    RowChange before, after;
    for (const auto& [kind, row] : items) {
        if (row < 0 || row >= count(kind))
            return false;
        const QString id = idAt(kind, row);
        onSet(kind, [&](const auto& set) {
            using Row = RowOf<decltype(set)>;
            itemsOf<Row>(before) << std::make_pair(id, std::optional<Row>(set.rows[row]));
            itemsOf<Row>(after) << std::make_pair(id, std::optional<Row>());
        });
        if (const auto c = counter(kind, row)) {
            before.counters << std::make_pair(id, c);
            after.counters << std::make_pair(id, std::optional<CounterRow>());
        }
    }
    if (items.isEmpty() || !write(std::move(before), std::move(after),
                                  named(QStringLiteral("删除")), kDeleteFailed, error))
        return false;
    // The ids are read while the old rows are still loaded; after loadRows these row numbers would
    // mean other items.
    QStringList gone;
    for (const auto& [kind, row] : items)
        gone << idAt(kind, row);
    forgetLocks(gone);
    // If an open item is among the deleted, its row number serves as the fallback: with rows 0 and
    // 2 of 5 deleted and row 2 open, the new row 2 opens.
    const auto open = openItems();
    forEachSet([](auto& set) { set.draft.reset(); });
    loadRows();
    reopenItems(open);
    emit itemsReset();
    for (Kind kind : kItemKinds)
        emit currentChanged(kind);
    emit pageChanged();
    return true;
}

// Stores copies of mixed kinds as one step and, through `added`, tells their new rows in the order
// of `rows`. When the write fails, `added` is left untouched.
bool TemplateDocument::addCopies(const QList<AnyItemRow>& rows, const QString& step, QString* error,
                                 QList<std::pair<Kind, int>>* added) {
    if (!isOpen() || rows.isEmpty())
        return false;
    RowChange before, after;
    QList<std::pair<Kind, QString>> ids;
    // New ids one past another: the store gives the next free one, the copies before it are
    // not stored yet.
    QHash<int, int> taken;
    for (const AnyItemRow& any : rows) {
        std::visit(
            [&](auto row) {
                using Row = decltype(row);
                const Kind kind = ItemTraits<Row>::info.kind;
                const QString prefix =
                    m_stored.id + QString::fromUtf8(ItemTraits<Row>::info.idInfix);
                QString id = m_store.nextItemId<Row>(m_stored.id);
                // Steps on once for each earlier copy of this kind, passing ids already stored. If
                // the store's next counter is 7 and 8 is in use, the copies get 7, 9 and 10.
                for (int n = 0; n < taken.value(int(kind)); ++n)
                    do
                        id = ids::nextId(prefix, 3, ids::counterAfterPrefix(id, prefix));
                    while (m_store.itemExists<Row>(id));
                taken[int(kind)]++;
                row.id = id;
                row.rowId = 0;
                row.templateId = m_stored.id;
                itemsOf<Row>(before) << std::make_pair(id, std::optional<Row>());
                itemsOf<Row>(after) << std::make_pair(id, std::optional<Row>(row));
                ids << std::make_pair(kind, id);
            },
            any);
    }
    if (!write(std::move(before), std::move(after), named(step), kSaveFailed, error))
        return false;
    forEachSet([](auto& set) { set.draft.reset(); });
    loadRows();
    if (added)
        added->clear();
    for (const auto& [kind, id] : ids) {
        if (added)
            *added << std::make_pair(kind, rowOf(kind, id));
        // Runs for every copy in turn, so the last one of each kind ends up current.
        keepCurrent(kind, id, current(kind));
    }
    emit itemsReset();
    for (Kind kind : kItemKinds)
        emit currentChanged(kind);
    emit pageChanged();
    return true;
}

// The one way in which edits reach the store. The store is changed first; on failure no step is
// pushed and the caller leaves memory as it was. On success the caller must still update memory,
// as a RowsCommand does nothing on its first redo. An empty `make` stores the change without a
// step.
bool TemplateDocument::write(RowChange before, RowChange after, const MakeStep& make,
                             const QString& failure, QString* error,
                             const std::function<bool(QString*)>& alongside) {
    if (!m_store.applyRows(after, alongside)) {
        if (error)
            *error = failure.arg(m_store.lastError());
        return false;
    }
    if (!make)
        return true;
    // A new row has the ID the database gave it; the step keeps that ID, so a redo brings back
    // the very row.
    forEachItemRow([&](auto kind) {
        using Row = typename decltype(kind)::type;
        for (auto& [id, row] : itemsOf<Row>(after))
            if (row && row->rowId == 0)
                if (const auto stored = m_store.readItem<Row>(id))
                    row->rowId = stored->rowId;
    });
    // The stack takes ownership of the command and calls its redo at once. Steps undone earlier
    // are discarded by this push.
    m_undo->push(make(std::move(before), std::move(after)));
    return true;
}

// Makes the step with this text later, when write() has stored the change, so a failed write
// creates no command.
TemplateDocument::MakeStep TemplateDocument::named(const QString& text) {
    return [this, text](RowChange before, RowChange after) {
        return new RowsCommand(*this, std::move(before), std::move(after), text);
    };
}

// Stores one side of a step, for undo and redo alike, and brings memory in line with it. It goes
// past write() and pushes nothing, since the step is already on the stack. If the store refuses,
// memory stays as it was and the user is told.
bool TemplateDocument::apply(const RowChange& change) {
    if (!m_store.applyRows(change)) {
        emit failed(QStringLiteral("撤销或重做失败：%1").arg(m_store.lastError()));
        return false;
    }
    // Must be read before the reload. For an item this change removes, the noted row is the
    // fallback.
    auto kept = openItems();
    if (change.tpl) {
        m_stored = *change.tpl;
        // Unsaved page settings give way to the row that the step restores.
        m_basic = *change.tpl;
        emit opened();
    }
    forEachSet([](auto& set) { set.draft.reset(); });
    loadRows();
    // An item brought back or changed by the step becomes the open one.
    forEachItemRow([&](auto kind) {
        using Row = typename decltype(kind)::type;
        for (const auto& [id, row] : itemsOf<Row>(change))
            if (row) {
                // The first row present for the kind is chosen; kinds not in the change keep their
                // current item.
                kept[int(ItemTraits<Row>::info.kind)].first = id;
                break;
            }
    });
    reopenItems(kept);
    emit itemsReset();
    for (Kind kind : kItemKinds)
        emit currentChanged(kind);
    emit pageChanged();
    return true;
}

// Takes a copy of the table and starts at its first row. Links depend on headings, so open drafts
// are refreshed before the signals go out.
void TemplateDocument::setData(const DataTable& table) {
    // A new object each time, not a change to the old one, as mergeJob passes this pointer to its
    // jobs.
    m_table = std::make_shared<DataTable>(table);
    // Links and fields find a column by its heading, so two equal headings could not be told
    // apart.
    m_table->columns = uniqueColumnNames(table.columns);
    m_dataRow = 0;
    m_checkedRows.clear();
    forEachSet([this](auto& set) { showLinkedValue(set); });
    emit itemsReset();
    emit dataChanged();
    emit pageChanged();
    if (const QStringList lines = fieldProblemLines(); !lines.isEmpty())
        emit fieldsUnfilled(print_messages::fieldsUnfilled(lines));
}

QString TemplateDocument::keptDataSource() const {
    return isOpen() ? kept_source::read(m_store, m_stored.id) : QString();
}

// Writes the address only when it differs from the stored one; a failure is reported through
// failed(), as there is no return value.
void TemplateDocument::keepDataSource(const QString& address) {
    QString error;
    if (isOpen() && address != keptDataSource() &&
        !kept_source::write(m_store, m_stored.id, address, &error))
        emit failed(QStringLiteral("数据源未能保存：%1").arg(error));
}

// Links made by hand are left in place: link() ignores them while there is no table, and they hold
// again once a table with those headings is set.
void TemplateDocument::clearData() {
    m_table.reset();
    m_dataRow = 0;
    m_checkedRows.clear();
    emit itemsReset();
    emit dataChanged();
    emit pageChanged();
}

const DataTable& TemplateDocument::data() const {
    // Stands in when there is no table, so the returned reference is valid then too.
    static const DataTable none;
    return m_table ? *m_table : none;
}

// Chooses the data row to show. With 3 rows, asking for 7 gives row 2 and -1 gives row 0; an empty
// table or the row already shown changes nothing.
void TemplateDocument::setDataRow(int row) {
    if (!m_table || m_table->rows.isEmpty())
        return;
    row = std::clamp(row, 0, int(m_table->rows.size()) - 1);
    if (row == m_dataRow)
        return;
    m_dataRow = row;
    // A linked item open in the panel shows the new row's value, keeping its other edits.
    forEachSet([this](auto& set) { showLinkedValue(set); });
    emit valuesChanged();
    emit dataChanged();
    emit pageChanged();
}

template <typename Row> QList<Row> TemplateDocument::pageRows() const {
    QList<Row> out;
    out.reserve(set<Row>().rows.size());
    for (int r = 0; r < set<Row>().rows.size(); ++r)
        out << shown<Row>(r);
    return out;
}

// Builds the page for the current data row. It uses m_basic and shown(), so unsaved edits and live
// places are drawn. With no template open it builds from an empty template row.
Page TemplateDocument::page(bool drawBackground) {
    if (!isOpen())
        return m_builder.build(TemplateRow(), {}, {}, drawBackground);
    QList<PictureItemRow> pictures = pageRows<PictureItemRow>();
    if (m_table)
        fillPictures(pictures, links().pictureColumns, *m_table, m_dataRow, nullptr);
    // Gives nullopt for an item without a counter, so that the filling can tell it from a numbered
    // one.
    const ItemNumber number = [this](const QString& id) -> std::optional<QString> {
        const auto it = m_counters.constFind(id);
        return it == m_counters.constEnd() ? std::nullopt
                                           : std::optional<QString>(running_number::text(*it, 0));
    };
    QList<TextItemRow> texts = pageRows<TextItemRow>();
    // Fields are filled here because shown() leaves them as typed. The second argument is a copy,
    // so the unfilled texts remain as the source while `texts` is being changed.
    fillTextFields(texts, QList<TextItemRow>(texts), m_table.get(), m_dataRow, number);
    QList<CodeItemRow> codes = pageRows<CodeItemRow>();
    fillCodeFields(codes, QList<CodeItemRow>(codes), m_table.get(), m_dataRow, number);
    return m_builder.build(m_basic, texts, pictures, codes, drawBackground);
}

// Packs the items as now shown, with the counters, for the given data rows. Field text goes in
// unfilled, so that it can be filled for each of those rows. Without a table `rows` is not used.
MergeJob TemplateDocument::mergeJob(bool drawBackground, const QList<int>& rows) const {
    MergeJob job(m_basic, pageRows<TextItemRow>(), pageRows<PictureItemRow>(), drawBackground);
    job.setCodes(pageRows<CodeItemRow>());
    job.setCounters(m_counters);
    if (m_table)
        job.setData(m_table, links(), rows);
    return job;
}

// Every kind's functions, for the callers outside this file.
#define PRINTDESK_DOCUMENT_ITEM_FUNCTIONS(Row)                                                 \
    template void TemplateDocument::setDraft<Row>(const Row&);                                 \
    template bool TemplateDocument::addItem<Row>(const Row&, QString*);                        \
    template bool TemplateDocument::addCopy<Row>(Row, const QString&, QString*);               \
    template Row TemplateDocument::shown<Row>(int) const;
// The template bodies are in this source file, so a row type without a line here would compile
// elsewhere but fail to link.
PRINTDESK_DOCUMENT_ITEM_FUNCTIONS(TextItemRow)
PRINTDESK_DOCUMENT_ITEM_FUNCTIONS(PictureItemRow)
PRINTDESK_DOCUMENT_ITEM_FUNCTIONS(CodeItemRow)
#undef PRINTDESK_DOCUMENT_ITEM_FUNCTIONS
