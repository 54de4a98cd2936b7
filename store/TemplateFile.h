#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

class TemplateStore;

// One template as one file (.pdt) that can go to another computer: an SQLite file holding the
// template's row of 模板主表, its items with their pictures, and its rows in the tables beyond
// the three that exist in the database, with a checksum over all of it.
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
    };

    // Writes template `templateId` to `path`; `path` is replaced only by a whole file.
    static bool write(TemplateStore& store, const QString& templateId, const QString& path,
                      QString* error);
    // Reads and checks a file; a damaged or foreign one gives nothing and a message.
    static std::optional<Contents> read(const QString& path, QString* error);
    // Adds the template as `newId` (its own id when empty), its items renumbered with it, in
    // one transaction: nothing is written unless all of it is. An id already taken is refused.
    static bool import(TemplateStore& store, const Contents& contents, const QString& newId,
                       QString* error);
    // An item id of template `from` as it is under template `to`.
    static QString renumbered(const QString& id, const QString& from, const QString& to);
};
