/*
 * Builds the messages for a database that would not open. A locked database gets one message by
 * itself; any other failure names the file looked for and, if there is one, the copy left by an
 * unfinished restore.
 */
#include "store/DatabaseMessages.h"

#include "store/ProgramHome.h"
#include "store/TemplateStore.h"

#include <QDir>
#include <QFileInfo>

namespace database_messages {

QString openFailedAt(const QString& databasePath) {
    return kOpenFailed +
           QStringLiteral("\n数据库文件：%1")
               .arg(QDir::toNativeSeparators(QFileInfo(databasePath).absoluteFilePath()));
}

QStringList forFailedOpen(const TemplateStore& store, const ProgramHome& home) {
    if (store.openFailure() == TemplateStore::OpenFailure::Locked)
        return {kLocked};
    QStringList messages{openFailedAt(home.databasePath())};
    const QString stranded = TemplateStore::strandedCopyOf(home.databasePath());
    // Both values go into one arg() call, so a %2 in the folder's path stays as it is.
    if (!stranded.isEmpty())
        messages << QStringLiteral("上次的数据恢复没有完成，恢复的模板保存在：\n%1\n"
                                   "请勿删除它：将它改名为 %2 即可继续使用。")
                        .arg(QDir::toNativeSeparators(stranded),
                             QFileInfo(home.databasePath()).fileName());
    return messages;
}

} // namespace database_messages
