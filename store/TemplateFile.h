#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>

class TemplateStore;

// One template as one file (.pdt) that can go to another computer: an SQLite file holding the
// template's row of 模板主表, its items with their pictures, and its rows in the tables beyond
// the three that exist in the database, with a checksum over all of it. A template with a back
// carries its back the same way in the same file (version 2), so the pair travels together.
class TemplateFile {
public:
    struct Table {
        QString name;
        QStringList columns;
        QList<QVariantList> rows;
    };
    // A file read and checked whole.
    struct Contents {
        QString templateId;
        QString templateName;
        QList<Table> tables; // 模板主表, 文本内容表, 图片表, then the others
        // The back that travels with the template: its own rows, as a file of its own.
        std::shared_ptr<const Contents> back;
    };

    // Writes template `templateId` to `path`; `path` is replaced only by a whole file.
    static bool write(TemplateStore& store, const QString& templateId, const QString& path,
                      QString* error);
    // What a file may hold, far above any real template, so that a file built to exhaust the
    // memory is refused before its rows are read: rows in one table, bytes of one picture,
    // characters of one text value, and bytes of the file and of all its values together.
    // resources/help.txt states them.
    static constexpr qint64 kMaxRows = 10'000;
    static constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxTextLength = 100'000;
    static constexpr qint64 kMaxFileBytes = 512 * 1024 * 1024;

    // Reads and checks a file, opened read-only and immutable so that nothing is written
    // beside it; a damaged, foreign or oversized one gives nothing and a message. Every value
    // is checked against the column's type in the schema, and every row must be the
    // template's own: its row of 模板主表, rows naming it in 模板编号, and rows keyed by one
    // of its items (a text's box, a running number).
    static std::optional<Contents> read(const QString& path, QString* error);
    // Adds the template as `newId` (its own id when empty), its items renumbered with it, in
    // one transaction: nothing is written unless all of it is. An id already taken (the
    // template's or an item's) is refused in words, as is a row that is not the template's.
    // A back comes along under its own id, or the next free one when that is taken, and is
    // named the new template's back; `backId` gets the id it took.
    static bool import(TemplateStore& store, const Contents& contents, const QString& newId,
                       QString* error, QString* backId = nullptr);
    // The checksum a file holding `tables` carries: SHA-256 over every table, column and value
    // with its kind, so that any changed byte shows.
    static QString checksum(const QList<Table>& tables);
    // An item id of template `from` as it is under template `to`.
    static QString renumbered(const QString& id, const QString& from, const QString& to);

private:
    // One template's rows under `id`, inside the caller's transaction.
    static bool importRows(TemplateStore& store, const Contents& contents, const QString& id,
                           QString* error);
};
