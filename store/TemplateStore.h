#pragma once

#include "store/TemplateRows.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

class QSqlQuery;

// The template database: one SQLite file holding 模板主表, 文本内容表 and 图片表, and
// 文本排版表 once a text has a box (text rows read and write their boxes with them), 条码表
// and 计数表 once a code or a running number is written.
// Every value reaches SQL as a bound parameter. The connection holds an exclusive lock
// on the file for its whole life, so a second copy of the program cannot open it.
class TemplateStore {
public:
    TemplateStore();
    ~TemplateStore();
    TemplateStore(const TemplateStore&) = delete;
    TemplateStore& operator=(const TemplateStore&) = delete;

    enum class OpenFailure { None, Missing, Locked, NotTemplateDatabase };

    // Opens an existing database; never creates or repairs one. False when the file is
    // missing, not SQLite, lacks the three tables, or is locked by another process; then
    // openFailure() says which. Once the lock is held, the files a killed backup or restore
    // left behind are removed (none of them is ever the only copy, journals of part files
    // too), and kept copies beyond the newest kKeptCopies.
    bool open(const QString& path);
    void close();
    bool isOpen() const;
    QString path() const { return m_path; }
    QString lastError() const { return m_lastError; }
    OpenFailure openFailure() const { return m_openFailure; }

    // When `path` is missing: an intact template database that an interrupted restore of an
    // earlier version left beside it, possibly the user's only copy. Empty otherwise.
    static QString strandedCopyOf(const QString& path);

    // Creates an empty database from the delivered schema. False when `path` exists.
    static bool createEmpty(const QString& path, QString* error = nullptr);
    // Whether `path` is an SQLite file with the three tables that passes integrity_check.
    static bool isTemplateDatabase(const QString& path, QString* error = nullptr);

    // 模板主表
    QList<TemplateRow> listTemplates() const; // id and name only, in database order
    std::optional<TemplateRow> readTemplate(const QString& id) const;
    bool insertTemplate(const TemplateRow& row);
    // Writes the fields of the row named `id`; its 编号 stays (`row.id` is not read), so the
    // items keep pointing at it. With `keepBackground` the stored 参考图片 stays too.
    bool updateTemplate(const QString& id, const TemplateRow& row, bool keepBackground);
    // Items, row and its rows in the tables beyond the three, in one transaction.
    bool deleteTemplate(const QString& id);
    bool templateExists(const QString& id) const;
    QString nextTemplateId() const;

    // Items of every kind (TextItemRow in 文本内容表, PictureItemRow in 图片表, CodeItemRow in
    // 条码表), with what is kept beside their rows: a text's box. 条码表 is made by the first
    // code written; a database without it reads as no codes.
    template <typename Row> QList<Row> items(const QString& templateId) const; // by ID
    // 编号, 名称 and 内容 (a picture's 路径), by 编号.
    template <typename Row> QList<ItemListEntry> itemList(const QString& templateId) const;
    template <typename Row> std::optional<Row> readItem(const QString& id) const;
    // Under a new ID; an id taken in any template is refused.
    template <typename Row> bool insertItem(const Row& row);
    template <typename Row> bool updateItem(const Row& row); // by row.id
    template <typename Row> bool deleteItem(const QString& id);
    template <typename Row> bool itemExists(const QString& id) const;
    // Template id + WB, TP or TM + 3 digits, past every id the table holds.
    template <typename Row> QString nextItemId(const QString& templateId) const;

    // The same, kind by kind, as most callers name them.
    QList<TextItemRow> textItems(const QString& templateId) const {
        return items<TextItemRow>(templateId);
    }
    QList<PictureItemRow> pictureItems(const QString& templateId) const {
        return items<PictureItemRow>(templateId);
    }
    QList<CodeItemRow> codeItems(const QString& templateId) const {
        return items<CodeItemRow>(templateId);
    }
    std::optional<TextItemRow> readTextItem(const QString& id) const {
        return readItem<TextItemRow>(id);
    }
    std::optional<PictureItemRow> readPictureItem(const QString& id) const {
        return readItem<PictureItemRow>(id);
    }
    std::optional<CodeItemRow> readCodeItem(const QString& id) const {
        return readItem<CodeItemRow>(id);
    }
    bool insertTextItem(const TextItemRow& row) { return insertItem(row); }
    bool insertPictureItem(const PictureItemRow& row) { return insertItem(row); }
    bool insertCodeItem(const CodeItemRow& row) { return insertItem(row); }
    bool updateTextItem(const TextItemRow& row) { return updateItem(row); }
    bool updatePictureItem(const PictureItemRow& row) { return updateItem(row); }
    bool deleteTextItem(const QString& id) { return deleteItem<TextItemRow>(id); }
    QString nextTextItemId(const QString& templateId) const {
        return nextItemId<TextItemRow>(templateId);
    }
    QString nextCodeItemId(const QString& templateId) const {
        return nextItemId<CodeItemRow>(templateId);
    }

    // 计数表, created by the first counter written.
    QHash<QString, CounterRow> counters(const QString& templateId) const; // by item id
    std::optional<CounterRow> readCounter(const QString& itemId) const;

    // A consistent copy of the open database, written beside `target`, synced and renamed over
    // it in one step: a kill at any moment leaves `target` as it was or whole.
    bool backupTo(const QString& target);
    // How many copies restores keep of what they replaced, the newest: enough to go back over
    // several restores, while each is a whole database. Opening removes older ones.
    static constexpr int kKeptCopies = 5;
    // Checks `source`, keeps the current file as `<path>.before-restore-<time>`, then renames a
    // checked, synced copy of `source` over the current file in one step and reopens. A kill at
    // any moment leaves the old or the restored database in place, never neither. On any
    // failure the current database stays open and unchanged.
    bool restoreFrom(const QString& source, QString* keptCopy = nullptr);

    // Writes a RowChange in one transaction: nothing of it is written unless all of it is.
    bool applyRows(const RowChange& change);
    // The same with `alongside` run first in that transaction (a print's record, written with
    // the counters it moves on); its false, with its error, writes nothing.
    bool applyRows(const RowChange& change, const std::function<bool(QString* error)>& alongside);

    // The one connection, for the store's modules of the tables beyond the three (KeptLinks,
    // PrintHistory, TemplateFile) and their tests: the exclusive lock lets no other connection
    // in. Everything else goes through the functions above.
    QSqlDatabase& database() { return m_db; }

private:
    bool fail(const QString& message) const;
    bool deleteTemplateRows(const QString& id);
    bool writeTemplate(const TemplateRow& row, RowChange::TemplateWrite how);
    bool failOpen(OpenFailure why, const QString& message);
    void removeLeftovers() const;
    // Prepares `sql`, binds `values` in order and runs it; every failure is kept in lastError.
    bool exec(QSqlQuery& q, const QString& sql, const QVariantList& values = {}) const;
    // A write that must match exactly one row; `missing` becomes lastError when none matched.
    bool execOne(const QString& sql, const QVariantList& values, const QString& missing);

    // Every kind shares every query but its table and columns (ItemTraits).
    template <typename Row> bool hasItemTable() const;
    template <typename Row> bool ensureItemTable();
    template <typename Row>
    QList<Row> selectItems(const QString& column, const QString& value) const;
    template <typename Row> bool insertRow(const Row& row, bool keepRowId);
    template <typename Row> bool deleteRow(const QString& id);
    template <typename Row> bool writeItem(const QString& id, const std::optional<Row>& row);
    // What a kind keeps beside its rows: a text's box; nothing for the others.
    void readBeside(QList<TextItemRow>& rows, const QString& templateId,
                    const QString& textId) const;
    bool writeBeside(const QString& textId, const TextItemRow* row);
    template <typename Row> void readBeside(QList<Row>&, const QString&, const QString&) const {}
    template <typename Row> bool writeBeside(const QString&, const Row*) { return true; }
    // Runs `write` in one transaction, committed only when it returns true.
    bool inTransaction(const std::function<bool()>& write);

    // 文本排版表: made by the first write of a box, in that write's transaction.
    bool hasBoxTable() const;
    bool writeTextBox(const QString& textId, const TextBox& box);
    QHash<QString, TextBox> textBoxes(const QString& templateId, const QString& textId = {}) const;
    // 文本字段表: made by the first text set not to print when its fields are empty.
    bool writeFieldsFlag(const QString& textId, bool hideWhenEmpty);
    QSet<QString> textsHiddenWhenEmpty(const QString& templateId, const QString& textId) const;

    QSqlDatabase m_db;
    QString m_connectionName;
    QString m_path;
    mutable QString m_lastError;
    OpenFailure m_openFailure = OpenFailure::None;
};
