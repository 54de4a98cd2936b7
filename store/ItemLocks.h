#pragma once

#include <QSet>
#include <QString>

class TemplateStore;

// Items locked on the page, kept per template in 锁定表 by item id (texts, pictures, codes). A
// locked item cannot be selected or moved with the mouse; the grids and panels still edit it.
// The table is made on the first write.
class ItemLocks {
public:
    // The template's locked items; none when the table does not exist yet.
    static QSet<QString> read(TemplateStore& store, const QString& templateId);
    // Locks or unlocks the items, in one transaction.
    static bool write(TemplateStore& store, const QString& templateId, const QStringList& itemIds,
                      bool locked, QString* error);
};
