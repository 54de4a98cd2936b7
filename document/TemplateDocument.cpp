#include "document/TemplateDocument.h"

#include "document/PlacementCommand.h"
#include "document/RunningNumber.h"
#include "render/CodeSymbol.h"
#include "render/PictureFile.h"
#include "store/KeptLinks.h"
#include "store/TemplateStore.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>
#include <type_traits>

namespace {

using Kind = TemplateDocument::Kind;

const QString kSaveFailed = QStringLiteral("保存失败：%1");
const QString kDeleteFailed = QStringLiteral("删除失败：%1");

template <typename Row> QList<Row> inGridOrder(QList<Row> rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.id < b.id; });
    return rows;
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
    RowChange m_before;
    RowChange m_after;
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
    void redo() override { m_doc.applyLink(m_kind, m_id, m_after); }

private:
    TemplateDocument& m_doc;
    Kind m_kind;
    QString m_id;
    std::optional<QString> m_before;
    std::optional<QString> m_after;
};

} // namespace

TemplateDocument::TemplateDocument(TemplateStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_undo(std::make_unique<QUndoStack>()) {}

TemplateDocument::~TemplateDocument() = default;

bool TemplateDocument::open(const QString& id) {
    const auto tpl = m_store.readTemplate(id);
    if (!tpl)
        return false;
    const bool another = id != m_stored.id;
    m_stored = *tpl;
    m_basic = *tpl;
    m_textDraft.reset();
    m_pictureDraft.reset();
    m_codeDraft.reset();
    const QString textId = another ? QString() : currentId(Kind::Text);
    const QString pictureId = another ? QString() : currentId(Kind::Picture);
    const QString codeId = another ? QString() : currentId(Kind::Code);
    const int textRow = another ? 0 : m_currentText;
    const int pictureRow = another ? 0 : m_currentPicture;
    const int codeRow = another ? 0 : m_currentCode;
    loadRows();
    m_handLinks.insert(id, KeptLinks::read(m_store, id));
    keepCurrent(Kind::Text, textId, textRow);
    keepCurrent(Kind::Picture, pictureId, pictureRow);
    keepCurrent(Kind::Code, codeId, codeRow);
    if (another)
        m_undo->clear();
    emit opened();
    emit itemsReset();
    emit pageChanged();
    return true;
}

void TemplateDocument::reload() {
    if (isOpen() && !open(m_stored.id))
        close();
}

void TemplateDocument::close() {
    m_stored = TemplateRow();
    m_basic = TemplateRow();
    m_texts.clear();
    m_pictures.clear();
    m_codes.clear();
    m_counters.clear();
    m_currentText = m_currentPicture = m_currentCode = -1;
    m_textDraft.reset();
    m_pictureDraft.reset();
    m_codeDraft.reset();
    m_live.reset();
    m_builder.clear();
    m_undo->clear();
    emit opened();
    emit itemsReset();
    emit pageChanged();
}

void TemplateDocument::loadRows() {
    m_live.reset();
    m_texts = inGridOrder(m_store.textItems(m_stored.id));
    m_pictures = inGridOrder(m_store.pictureItems(m_stored.id));
    m_codes = inGridOrder(m_store.codeItems(m_stored.id));
    m_counters = m_store.counters(m_stored.id);
}

int& TemplateDocument::currentRow(Kind kind) {
    return kind == Kind::Text ? m_currentText
                              : kind == Kind::Picture ? m_currentPicture : m_currentCode;
}

void TemplateDocument::keepCurrent(Kind kind, const QString& id, int fallbackRow) {
    const int n = count(kind);
    int row = id.isEmpty() ? -1 : rowOf(kind, id);
    if (row < 0)
        row = n == 0 ? -1 : std::clamp(fallbackRow, 0, n - 1);
    currentRow(kind) = row;
}

void TemplateDocument::setBasicDraft(const TemplateRow& row) {
    m_basic = row;
    m_basic.id = m_stored.id;
    emit pageChanged();
}

bool TemplateDocument::saveBasic(const TemplateRow& row, bool keepBackground, QString* error) {
    TemplateRow basic = row;
    basic.name = m_stored.name;
    return writeTemplateRow(basic, keepBackground, QStringLiteral("基本属性"), error);
}

bool TemplateDocument::editTemplate(const TemplateRow& row, bool keepBackground, QString* error) {
    if (!writeTemplateRow(row, keepBackground, QStringLiteral("模板信息"), error))
        return false;
    emit opened(); // the name and paper shown everywhere follow
    return true;
}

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
    m_stored = saved;
    m_basic = saved;
    emit pageChanged();
    return true;
}

bool TemplateDocument::addTemplate(const TemplateRow& row, QString* error) {
    RowChange added;
    added.tpl = row;
    added.tplWrite = RowChange::TemplateWrite::Insert;
    return write({}, std::move(added), nullptr, kSaveFailed, error);
}

bool TemplateDocument::deleteTemplate(QString* error) {
    if (!isOpen())
        return false;
    RowChange gone;
    gone.tpl = m_stored;
    gone.tplWrite = RowChange::TemplateWrite::Delete;
    if (!write({}, std::move(gone), nullptr, kDeleteFailed, error))
        return false;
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
    switch (kind) {
    case Kind::Text:
        return int(m_texts.size());
    case Kind::Picture:
        return int(m_pictures.size());
    case Kind::Code:
        return int(m_codes.size());
    }
    return 0;
}

int TemplateDocument::current(Kind kind) const {
    return const_cast<TemplateDocument*>(this)->currentRow(kind);
}

QString TemplateDocument::idAt(Kind kind, int row) const {
    if (row < 0 || row >= count(kind))
        return QString();
    switch (kind) {
    case Kind::Text:
        return m_texts[row].id;
    case Kind::Picture:
        return m_pictures[row].id;
    case Kind::Code:
        return m_codes[row].id;
    }
    return QString();
}

QString TemplateDocument::nameAt(Kind kind, int row) const {
    if (row < 0 || row >= count(kind))
        return QString();
    switch (kind) {
    case Kind::Text:
        return m_texts[row].name;
    case Kind::Picture:
        return m_pictures[row].name;
    case Kind::Code:
        return m_codes[row].name;
    }
    return QString();
}

QString TemplateDocument::currentId(Kind kind) const {
    return idAt(kind, current(kind));
}

int TemplateDocument::rowOf(Kind kind, const QString& id) const {
    for (int r = 0; r < count(kind); ++r)
        if (idAt(kind, r) == id)
            return r;
    return -1;
}

void TemplateDocument::setCurrent(Kind kind, int row) {
    if (row < -1 || row >= count(kind))
        row = -1;
    currentRow(kind) = row;
    const bool hadDraft = hasDraft(kind);
    discardDraft(kind);
    emit currentChanged(kind);
    if (hadDraft)
        emit pageChanged();
}

QString TemplateDocument::shownValue(Kind kind, int row) const {
    if (row < 0 || row >= count(kind))
        return QString();
    if (kind == Kind::Picture)
        return m_pictures[row].path;
    if (const auto c = counter(kind, row))
        return running_number::text(*c, 0);
    const QString column = link(kind, row);
    if (!column.isEmpty())
        return cellValue(*m_table, m_dataRow, column);
    return kind == Kind::Text ? m_texts[row].content : m_codes[row].content;
}

std::optional<CounterRow> TemplateDocument::counter(Kind kind, int row) const {
    if (kind == Kind::Picture)
        return std::nullopt;
    const auto it = m_counters.constFind(idAt(kind, row));
    return it == m_counters.constEnd() ? std::nullopt : std::optional<CounterRow>(*it);
}

bool TemplateDocument::setCounter(Kind kind, int row, const std::optional<CounterRow>& counter,
                                  QString* error) {
    if (kind == Kind::Picture || row < 0 || row >= count(kind))
        return false;
    const QString id = idAt(kind, row);
    std::optional<CounterRow> after = counter;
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
    if (kind == Kind::Text)
        showLinkedValue(m_textDraft, kind);
    else
        showLinkedValue(m_codeDraft, kind);
    emit valuesChanged();
    emit pageChanged();
    return true;
}

QList<std::pair<QString, QString>> TemplateDocument::nextStarts(int printed) const {
    QList<std::pair<QString, QString>> out;
    for (Kind kind : {Kind::Text, Kind::Code})
        for (int r = 0; r < count(kind); ++r)
            if (const auto c = counter(kind, r)) {
                const CounterRow next = running_number::advanced(*c, printed);
                out << std::make_pair(nameAt(kind, r).isEmpty() ? c->itemId : nameAt(kind, r),
                                      running_number::padded(next, next.start));
            }
    return out;
}

bool TemplateDocument::advanceCounters(int printed, QString* error) {
    if (m_counters.isEmpty() || printed <= 0)
        return true;
    RowChange b, a;
    for (const CounterRow& c : std::as_const(m_counters)) {
        b.counters << std::make_pair(c.itemId, std::optional<CounterRow>(c));
        a.counters << std::make_pair(c.itemId,
                                     std::optional<CounterRow>(running_number::advanced(c, printed)));
    }
    if (!write(std::move(b), std::move(a), named(QStringLiteral("计数器")), kSaveFailed, error))
        return false;
    m_counters = m_store.counters(m_stored.id);
    showLinkedValue(m_textDraft, Kind::Text);
    showLinkedValue(m_codeDraft, Kind::Code);
    emit valuesChanged();
    emit pageChanged();
    return true;
}

template <typename Row> void TemplateDocument::showLinkedValue(std::optional<Row>& draft, Kind kind) {
    const int row = current(kind);
    if (!draft || row < 0)
        return;
    if (counter(kind, row) || !link(kind, row).isEmpty())
        draft->content = shownValue(kind, row);
}

// The heading kept for the item in grid row `row`; `kept` says whether one is kept at all
// (an empty heading kept is a link taken away).
QString TemplateDocument::keptColumn(Kind kind, int row, bool* kept) const {
    const auto it = m_handLinks.constFind(m_stored.id);
    const QString id = idAt(kind, row);
    *kept = it != m_handLinks.constEnd() && it->contains(id);
    return *kept ? it->value(id) : QString();
}

QString TemplateDocument::link(Kind kind, int row) const {
    if (!m_table || row < 0 || row >= count(kind))
        return QString();
    bool kept = false;
    QString column = keptColumn(kind, row, &kept);
    if (!kept && kind != Kind::Picture)
        column = nameAt(kind, row); // an item named like a heading takes that column
    return m_table->columns.contains(column) ? column : QString();
}

QString TemplateDocument::missingLink(Kind kind, int row) const {
    if (!m_table || row < 0 || row >= count(kind))
        return QString();
    bool kept = false;
    const QString column = keptColumn(kind, row, &kept);
    return m_table->columns.contains(column) ? QString() : column;
}

void TemplateDocument::setLink(Kind kind, int row, const QString& column) {
    if (!m_table || row < 0 || row >= count(kind) || link(kind, row) == column)
        return;
    const QString id = idAt(kind, row);
    bool kept = false;
    const QString was = keptColumn(kind, row, &kept);
    const std::optional<QString> before = kept ? std::optional<QString>(was) : std::nullopt;
    m_undo->push(new LinkCommand(*this, kind, id, before, column));
}

void TemplateDocument::applyLink(Kind kind, const QString& id, const std::optional<QString>& column,
                                 bool keep) {
    QHash<QString, QString>& links = m_handLinks[m_stored.id];
    if (column)
        links.insert(id, *column);
    else
        links.remove(id);
    QString error;
    if (keep && !KeptLinks::write(m_store, m_stored.id, id, column, &error))
        emit failed(QStringLiteral("链接未能保存：%1").arg(error));
    // A linked item's panel shows the cell, not what was typed there.
    if (kind == Kind::Text && m_textDraft && m_textDraft->id == id)
        m_textDraft->content = shownValue(kind, rowOf(kind, id));
    if (kind == Kind::Code && m_codeDraft && m_codeDraft->id == id)
        m_codeDraft->content = shownValue(kind, rowOf(kind, id));
    emit valuesChanged();
    emit pageChanged();
}

DataLinks TemplateDocument::links() const {
    DataLinks out;
    for (int r = 0; r < m_texts.size(); ++r)
        if (const QString c = link(Kind::Text, r); !c.isEmpty())
            out.textColumns.insert(m_texts[r].id, c);
    for (int r = 0; r < m_pictures.size(); ++r)
        if (const QString c = link(Kind::Picture, r); !c.isEmpty())
            out.pictureColumns.insert(m_pictures[r].id, c);
    for (int r = 0; r < m_codes.size(); ++r)
        if (const QString c = link(Kind::Code, r); !c.isEmpty())
            out.codeColumns.insert(m_codes[r].id, c);
    return out;
}

void TemplateDocument::setTextDraft(const TextItemRow& row) {
    if (m_currentText < 0)
        return;
    const TextItemRow& stored = m_texts[m_currentText];
    m_textDraft = row;
    m_textDraft->id = stored.id;
    m_textDraft->templateId = stored.templateId;
    m_textDraft->rowId = stored.rowId;
    emit pageChanged();
}

void TemplateDocument::setCodeDraft(const CodeItemRow& row) {
    if (m_currentCode < 0)
        return;
    const CodeItemRow& stored = m_codes[m_currentCode];
    m_codeDraft = row;
    m_codeDraft->id = stored.id;
    m_codeDraft->templateId = stored.templateId;
    m_codeDraft->rowId = stored.rowId;
    emit pageChanged();
}

QString TemplateDocument::currentCodeError() const {
    const int row = m_currentCode;
    if (row < 0)
        return QString();
    CodeItemRow shown = m_codes[row];
    shown.content = shownValue(Kind::Code, row);
    return codes::check(codeSpecFor(m_codeDraft.value_or(shown)));
}

void TemplateDocument::setPictureDraft(const PictureItemRow& row) {
    if (m_currentPicture < 0)
        return;
    const PictureItemRow& stored = m_pictures[m_currentPicture];
    PictureItemRow draft = stored;
    draft.left = row.left;
    draft.top = row.top;
    draft.width = row.width;
    draft.height = row.height;
    draft.visible = row.visible;
    if (row.path != stored.path) {
        draft.path = row.path;
        draft.content = row.content;
    }
    m_pictureDraft = draft;
    emit pageChanged();
}

bool TemplateDocument::hasDraft(Kind kind) const {
    switch (kind) {
    case Kind::Text:
        return m_textDraft.has_value();
    case Kind::Picture:
        return m_pictureDraft.has_value();
    case Kind::Code:
        return m_codeDraft.has_value();
    }
    return false;
}

void TemplateDocument::discardDraft(Kind kind) {
    const bool had = hasDraft(kind);
    if (kind == Kind::Text)
        m_textDraft.reset();
    else if (kind == Kind::Picture)
        m_pictureDraft.reset();
    else
        m_codeDraft.reset();
    if (had)
        emit pageChanged();
}

QString TemplateDocument::currentName(Kind kind) const {
    const int row = current(kind);
    if (row < 0)
        return QString();
    if (kind == Kind::Text)
        return m_textDraft ? m_textDraft->name : m_texts[row].name;
    if (kind == Kind::Code)
        return m_codeDraft ? m_codeDraft->name : m_codes[row].name;
    return m_pictures[row].name;
}

bool TemplateDocument::saveDraft(Kind kind, QString* error) {
    const int row = current(kind);
    if (row < 0)
        return false;
    RowChange before, after;
    const QString id = idAt(kind, row);
    if (kind == Kind::Text) {
        TextItemRow saved = m_textDraft ? *m_textDraft : m_texts[row];
        // A linked or numbered item shows the data row's value or its number; its saved text
        // stays the user's own.
        if (!link(kind, row).isEmpty() || counter(kind, row))
            saved.content = m_texts[row].content;
        before.texts << std::make_pair(id, std::optional<TextItemRow>(m_texts[row]));
        after.texts << std::make_pair(id, std::optional<TextItemRow>(saved));
    } else if (kind == Kind::Code) {
        CodeItemRow saved = m_codeDraft ? *m_codeDraft : m_codes[row];
        if (!link(kind, row).isEmpty() || counter(kind, row))
            saved.content = m_codes[row].content;
        before.codes << std::make_pair(id, std::optional<CodeItemRow>(m_codes[row]));
        after.codes << std::make_pair(id, std::optional<CodeItemRow>(saved));
    } else {
        PictureItemRow saved = m_pictureDraft ? *m_pictureDraft : m_pictures[row];
        if (saved.path != m_pictures[row].path && saved.content.isEmpty()) {
            // A path typed into the panel: its bytes are stored, so the picture keeps printing
            // once the file is gone.
            QString why;
            const auto bytes = readPictureFile(saved.path, nullptr, &why);
            if (!bytes) {
                if (error)
                    *error = why;
                return false;
            }
            saved.content = *bytes;
        }
        before.pictures << std::make_pair(id, std::optional<PictureItemRow>(m_pictures[row]));
        after.pictures << std::make_pair(id, std::optional<PictureItemRow>(saved));
    }
    if (!write(std::move(before), std::move(after), named(QStringLiteral("保存")), kSaveFailed,
               error))
        return false;
    loadRows();
    discardDraft(kind);
    emit itemsReset();
    emit pageChanged();
    return true;
}

bool TemplateDocument::deleteCurrent(Kind kind, QString* error) {
    const int row = current(kind);
    if (row < 0)
        return false;
    const QString id = idAt(kind, row);
    RowChange before, after;
    if (kind == Kind::Text) {
        before.texts << std::make_pair(id, std::optional<TextItemRow>(m_texts[row]));
        after.texts << std::make_pair(id, std::optional<TextItemRow>());
    } else if (kind == Kind::Code) {
        before.codes << std::make_pair(id, std::optional<CodeItemRow>(m_codes[row]));
        after.codes << std::make_pair(id, std::optional<CodeItemRow>());
    } else {
        before.pictures << std::make_pair(id, std::optional<PictureItemRow>(m_pictures[row]));
        after.pictures << std::make_pair(id, std::optional<PictureItemRow>());
    }
    // The item's running number goes with it, and comes back with an undo.
    if (const auto c = counter(kind, row)) {
        before.counters << std::make_pair(id, c);
        after.counters << std::make_pair(id, std::optional<CounterRow>());
    }
    if (!write(std::move(before), std::move(after), named(QStringLiteral("删除")), kDeleteFailed,
               error))
        return false;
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
    switch (kind) {
    case Kind::Text:
        return m_store.nextTextItemId(m_stored.id);
    case Kind::Picture:
        return m_store.nextPictureItemId(m_stored.id);
    case Kind::Code:
        break;
    }
    return m_store.nextCodeItemId(m_stored.id);
}

bool TemplateDocument::itemIdTaken(Kind kind, const QString& id) const {
    switch (kind) {
    case Kind::Text:
        return m_store.textItemExists(id);
    case Kind::Picture:
        return m_store.pictureItemExists(id);
    case Kind::Code:
        break;
    }
    return m_store.codeItemExists(id);
}

template <typename Row>
bool TemplateDocument::insertNew(Row row, const QString& step, QString* error) {
    if (!isOpen())
        return false;
    row.rowId = 0;
    row.templateId = m_stored.id;
    RowChange before, after;
    Kind kind;
    QString noun;
    if constexpr (std::is_same_v<Row, TextItemRow>) {
        kind = Kind::Text;
        noun = QStringLiteral("文本");
        before.texts << std::make_pair(row.id, std::optional<TextItemRow>());
        after.texts << std::make_pair(row.id, std::optional<TextItemRow>(row));
    } else if constexpr (std::is_same_v<Row, CodeItemRow>) {
        kind = Kind::Code;
        noun = QStringLiteral("条码");
        before.codes << std::make_pair(row.id, std::optional<CodeItemRow>());
        after.codes << std::make_pair(row.id, std::optional<CodeItemRow>(row));
    } else {
        kind = Kind::Picture;
        noun = QStringLiteral("图片");
        before.pictures << std::make_pair(row.id, std::optional<PictureItemRow>());
        after.pictures << std::make_pair(row.id, std::optional<PictureItemRow>(row));
    }
    // The step puts exactly this row in place, so an id already used would be overwritten.
    if (itemIdTaken(kind, row.id)) {
        if (error)
            *error = QStringLiteral("%1编号“%2”已存在，请换一个编号。").arg(noun, row.id);
        return false;
    }
    if (!write(std::move(before), std::move(after), named(step), kSaveFailed, error))
        return false;
    showAdded(kind, row.id);
    return true;
}

void TemplateDocument::showAdded(Kind kind, const QString& id) {
    discardDraft(kind);
    loadRows();
    keepCurrent(kind, id, current(kind));
    emit itemsReset();
    emit currentChanged(kind);
    emit pageChanged();
}

bool TemplateDocument::addItem(const TextItemRow& row, QString* error) {
    return insertNew(row, QStringLiteral("添加"), error);
}

bool TemplateDocument::addItem(const PictureItemRow& row, QString* error) {
    return insertNew(row, QStringLiteral("添加"), error);
}

bool TemplateDocument::addItem(const CodeItemRow& row, QString* error) {
    return insertNew(row, QStringLiteral("添加"), error);
}

bool TemplateDocument::addCopy(TextItemRow row, const QString& step, QString* error) {
    row.id = nextItemId(Kind::Text);
    return insertNew(std::move(row), step, error);
}

bool TemplateDocument::addCopy(PictureItemRow row, const QString& step, QString* error) {
    row.id = nextItemId(Kind::Picture);
    return insertNew(std::move(row), step, error);
}

bool TemplateDocument::addCopy(CodeItemRow row, const QString& step, QString* error) {
    row.id = nextItemId(Kind::Code);
    return insertNew(std::move(row), step, error);
}

TextItemRow TemplateDocument::shownText(int row) const {
    if (row < 0 || row >= m_texts.size())
        return TextItemRow();
    TextItemRow shown;
    if (row == m_currentText && m_textDraft) {
        shown = *m_textDraft;
    } else {
        shown = m_texts[row];
        shown.content = shownValue(Kind::Text, row);
    }
    if (m_live && m_live->kind == Kind::Text && m_live->row == row) {
        shown.left = m_live->rect.left();
        shown.top = m_live->rect.top();
    }
    return shown;
}

PictureItemRow TemplateDocument::shownPicture(int row) const {
    if (row < 0 || row >= m_pictures.size())
        return PictureItemRow();
    PictureItemRow shown = row == m_currentPicture && m_pictureDraft ? *m_pictureDraft
                                                                     : m_pictures[row];
    if (m_live && m_live->kind == Kind::Picture && m_live->row == row) {
        shown.left = m_live->rect.left();
        shown.top = m_live->rect.top();
        shown.width = m_live->rect.width();
        shown.height = m_live->rect.height();
    }
    return shown;
}

CodeItemRow TemplateDocument::shownCode(int row) const {
    if (row < 0 || row >= m_codes.size())
        return CodeItemRow();
    CodeItemRow shown;
    if (row == m_currentCode && m_codeDraft) {
        shown = *m_codeDraft;
    } else {
        shown = m_codes[row];
        shown.content = shownValue(Kind::Code, row);
    }
    if (m_live && m_live->kind == Kind::Code && m_live->row == row) {
        shown.left = m_live->rect.left();
        shown.top = m_live->rect.top();
        shown.width = m_live->rect.width();
        shown.height = m_live->rect.height();
    }
    return shown;
}

void TemplateDocument::setLivePlacement(Kind kind, int row, const QRectF& rect) {
    if (row < 0 || row >= count(kind))
        return;
    m_live = Live{kind, row, rect};
    emit placementChanged(kind);
}

void TemplateDocument::endLivePlacement() {
    if (!m_live)
        return;
    const Kind kind = m_live->kind;
    m_live.reset();
    emit placementChanged(kind);
}

bool TemplateDocument::place(Kind kind, int row, const QRectF& rect, Placement how,
                             QString* error) {
    if (row < 0 || row >= count(kind))
        return false;
    m_live.reset();
    const QString id = idAt(kind, row);
    RowChange before, after;
    if (kind == Kind::Text) {
        TextItemRow moved = m_texts[row];
        moved.left = rect.left();
        moved.top = rect.top();
        before.texts << std::make_pair(id, std::optional<TextItemRow>(m_texts[row]));
        after.texts << std::make_pair(id, std::optional<TextItemRow>(moved));
    } else if (kind == Kind::Code) {
        CodeItemRow moved = m_codes[row];
        moved.left = rect.left();
        moved.top = rect.top();
        moved.width = rect.width();
        moved.height = rect.height();
        before.codes << std::make_pair(id, std::optional<CodeItemRow>(m_codes[row]));
        after.codes << std::make_pair(id, std::optional<CodeItemRow>(moved));
    } else {
        PictureItemRow moved = m_pictures[row];
        moved.left = rect.left();
        moved.top = rect.top();
        moved.width = rect.width();
        moved.height = rect.height();
        before.pictures << std::make_pair(id, std::optional<PictureItemRow>(m_pictures[row]));
        after.pictures << std::make_pair(id, std::optional<PictureItemRow>(moved));
    }
    const auto step = how == Placement::Move     ? PlacementCommand::Step::Move
                      : how == Placement::Resize ? PlacementCommand::Step::Resize
                                                 : PlacementCommand::Step::Nudge;
    const qint64 now = m_clock();
    const RowChange written = after;
    if (!write(std::move(before), std::move(after),
               [&](RowChange b, RowChange a) {
                   return new PlacementCommand(*this, std::move(b), std::move(a), id, step, now);
               },
               kSaveFailed, error)) {
        emit placementChanged(kind);
        emit pageChanged();
        return false;
    }
    // The unsaved edits of the item keep everything but the place it now has.
    if (kind == Kind::Text) {
        m_texts[row] = *written.texts.first().second;
        if (row == m_currentText && m_textDraft) {
            m_textDraft->left = rect.left();
            m_textDraft->top = rect.top();
        }
    } else if (kind == Kind::Code) {
        m_codes[row] = *written.codes.first().second;
        if (row == m_currentCode && m_codeDraft) {
            m_codeDraft->left = rect.left();
            m_codeDraft->top = rect.top();
            m_codeDraft->width = rect.width();
            m_codeDraft->height = rect.height();
        }
    } else {
        m_pictures[row] = *written.pictures.first().second;
        if (row == m_currentPicture && m_pictureDraft) {
            m_pictureDraft->left = rect.left();
            m_pictureDraft->top = rect.top();
            m_pictureDraft->width = rect.width();
            m_pictureDraft->height = rect.height();
        }
    }
    emit placementChanged(kind);
    emit pageChanged();
    return true;
}

bool TemplateDocument::write(RowChange before, RowChange after, const MakeStep& make,
                             const QString& failure, QString* error) {
    if (!m_store.applyRows(after)) {
        if (error)
            *error = failure.arg(m_store.lastError());
        return false;
    }
    if (!make)
        return true;
    // A new row has the ID the database gave it; the step keeps that ID, so a redo brings back
    // the very row.
    for (auto& [id, row] : after.texts)
        if (row && row->rowId == 0)
            if (const auto stored = m_store.readTextItem(id))
                row->rowId = stored->rowId;
    for (auto& [id, row] : after.pictures)
        if (row && row->rowId == 0)
            if (const auto stored = m_store.readPictureItem(id))
                row->rowId = stored->rowId;
    for (auto& [id, row] : after.codes)
        if (row && row->rowId == 0)
            if (const auto stored = m_store.readCodeItem(id))
                row->rowId = stored->rowId;
    m_undo->push(make(std::move(before), std::move(after)));
    return true;
}

TemplateDocument::MakeStep TemplateDocument::named(const QString& text) {
    return [this, text](RowChange before, RowChange after) {
        return new RowsCommand(*this, std::move(before), std::move(after), text);
    };
}

bool TemplateDocument::apply(const RowChange& change) {
    if (!m_store.applyRows(change)) {
        emit failed(QStringLiteral("撤销或重做失败：%1").arg(m_store.lastError()));
        return false;
    }
    const QString textId = currentId(Kind::Text);
    const QString pictureId = currentId(Kind::Picture);
    const QString codeId = currentId(Kind::Code);
    if (change.tpl) {
        m_stored = *change.tpl;
        m_basic = *change.tpl;
        emit opened();
    }
    m_textDraft.reset();
    m_pictureDraft.reset();
    m_codeDraft.reset();
    loadRows();
    // An item brought back or changed by the step becomes the open one.
    const auto touched = [](const auto& items, const QString& fallback) {
        for (const auto& [id, row] : items)
            if (row)
                return id;
        return fallback;
    };
    keepCurrent(Kind::Text, touched(change.texts, textId), m_currentText);
    keepCurrent(Kind::Picture, touched(change.pictures, pictureId), m_currentPicture);
    keepCurrent(Kind::Code, touched(change.codes, codeId), m_currentCode);
    emit itemsReset();
    emit currentChanged(Kind::Text);
    emit currentChanged(Kind::Picture);
    emit currentChanged(Kind::Code);
    emit pageChanged();
    return true;
}

void TemplateDocument::setData(const DataTable& table) {
    m_table = std::make_shared<DataTable>(table);
    m_table->columns = uniqueColumnNames(table.columns);
    m_dataRow = 0;
    m_checkedRows.clear();
    showLinkedValue(m_textDraft, Kind::Text);
    showLinkedValue(m_codeDraft, Kind::Code);
    emit itemsReset();
    emit dataChanged();
    emit pageChanged();
}

void TemplateDocument::clearData() {
    m_table.reset();
    m_dataRow = 0;
    m_checkedRows.clear();
    emit itemsReset();
    emit dataChanged();
    emit pageChanged();
}

const DataTable& TemplateDocument::data() const {
    static const DataTable none;
    return m_table ? *m_table : none;
}

void TemplateDocument::setDataRow(int row) {
    if (!m_table || m_table->rows.isEmpty())
        return;
    row = std::clamp(row, 0, int(m_table->rows.size()) - 1);
    if (row == m_dataRow)
        return;
    m_dataRow = row;
    // A linked item open in the panel shows the new row's value, keeping its other edits.
    showLinkedValue(m_textDraft, Kind::Text);
    showLinkedValue(m_codeDraft, Kind::Code);
    emit valuesChanged();
    emit dataChanged();
    emit pageChanged();
}

QList<TextItemRow> TemplateDocument::pageTexts() const {
    QList<TextItemRow> out;
    out.reserve(m_texts.size());
    for (int r = 0; r < m_texts.size(); ++r)
        out << shownText(r);
    return out;
}

QList<PictureItemRow> TemplateDocument::pagePictures() const {
    QList<PictureItemRow> out = m_pictures;
    if (m_currentPicture >= 0 && m_pictureDraft)
        out[m_currentPicture] = *m_pictureDraft;
    if (m_live && m_live->kind == Kind::Picture)
        out[m_live->row] = shownPicture(m_live->row);
    return out;
}

QList<CodeItemRow> TemplateDocument::pageCodes() const {
    QList<CodeItemRow> out;
    out.reserve(m_codes.size());
    for (int r = 0; r < m_codes.size(); ++r)
        out << shownCode(r);
    return out;
}

Page TemplateDocument::page(bool drawBackground) {
    if (!isOpen())
        return m_builder.build(TemplateRow(), {}, {}, drawBackground);
    QList<PictureItemRow> pictures = pagePictures();
    if (m_table)
        fillPictures(pictures, links().pictureColumns, *m_table, m_dataRow, nullptr);
    return m_builder.build(m_basic, pageTexts(), pictures, pageCodes(), drawBackground);
}

MergeJob TemplateDocument::mergeJob(bool drawBackground, const QList<int>& rows) const {
    MergeJob job(m_basic, pageTexts(), pagePictures(), drawBackground);
    job.setCodes(pageCodes());
    job.setCounters(m_counters);
    if (m_table)
        job.setData(m_table, links(), rows);
    return job;
}
