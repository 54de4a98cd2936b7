#pragma once

#include "store/TemplateRows.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// 条码表 (code items) and 计数表 (running numbers): tables beside the three of the template
// database. A database that never held a code or a counter has neither; each is created in the
// transaction of its first write, and reading a missing one gives nothing. Code rows are read
// and written with the other items' (TemplateStore); their table is made here.
namespace code_tables {

inline const QString kCodeTable = QStringLiteral("条码表");
inline const QString kCounterTable = QStringLiteral("计数表");


// The running numbers of a template's texts and codes, by item id.
QHash<QString, CounterRow> counters(const QSqlDatabase& db, const QString& templateId);
std::optional<CounterRow> readCounter(const QSqlDatabase& db, const QString& itemId);
// Empty when the counter is inside CounterRow's bounds, else the message for the user.
QString counterFault(const CounterRow& counter);
// Refuses, with counterFault's message, a counter outside the bounds.
bool writeCounter(QSqlDatabase& db, const QString& itemId, const std::optional<CounterRow>& row,
                  QString* error);

} // namespace code_tables
