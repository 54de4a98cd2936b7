#pragma once

#include <QString>
#include <QStringList>

struct ProgramHome;
class TemplateStore;

// What the window and the command line tell the user when the home's database would not open.
namespace database_messages {

inline const QString kOpenFailed = QStringLiteral("数据库连接失败！请确定数据库是否被误删！");
inline const QString kLocked =
    QStringLiteral("模板数据库正被另一个打开的蓝舟排印台使用，请先关闭它。");

// kOpenFailed, and on a second line the database file it looked for.
QString openFailedAt(const QString& databasePath);

// In the order to show them: the locked message or the missing/damaged one, then, when an
// interrupted restore of an earlier version left what may be the only copy of the templates,
// where that file is.
QStringList forFailedOpen(const TemplateStore& store, const ProgramHome& home);

} // namespace database_messages
