// MysqlSession in the program: it opens the MySQL module (data/MysqlModule.h) the first time a
// session is opened and calls through it. The module is looked for next to the program (the
// build's program folder), then in the installed package's library folder.
#include "data/MysqlModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace {

struct Loaded {
    const MysqlModule* module = nullptr;
    QString failure; // why there is no module, for the user
};

Loaded load(QLibrary& library) {
    QStringList places;
    if (QCoreApplication::instance())
        places << QCoreApplication::applicationDirPath();
    places << QStringLiteral(PRINTDESK_MODULE_DIR);
    QString path = places.last() + u'/' + QLatin1String(kMysqlModuleFile);
    for (const QString& dir : places) {
        if (QFileInfo::exists(dir + u'/' + QLatin1String(kMysqlModuleFile))) {
            path = dir + u'/' + QLatin1String(kMysqlModuleFile);
            break;
        }
    }
    Loaded loaded;
    library.setFileName(path);
    if (const auto entry = MysqlModuleEntry(library.resolve(kMysqlModuleEntry)))
        loaded.module = entry();
    if (!loaded.module) {
        loaded.failure = QStringLiteral("MySQL 模块无法加载：%1").arg(path);
        if (QFileInfo::exists(path))
            loaded.failure += QStringLiteral("（%1）").arg(library.errorString());
    }
    return loaded;
}

const Loaded& loaded() {
    // Never unloaded (QLibrary's destructor leaves it loaded): the client library keeps its own
    // state for the process.
    static QLibrary library;
    static const Loaded once = load(library);
    return once;
}

} // namespace

// A session that never reached the module holds nothing of the library.
MysqlSession::~MysqlSession() {
    if (m_mysql)
        loaded().module->close(*this);
}

bool MysqlSession::open(const Options& options) {
    if (!loaded().module) {
        m_error = loaded().failure;
        return false;
    }
    return loaded().module->open(*this, options);
}

bool MysqlSession::exec(const QString& statement) {
    return loaded().module && loaded().module->exec(*this, statement);
}

QStringList MysqlSession::columnNames() const {
    return loaded().module ? loaded().module->columnNames(*this) : QStringList();
}

bool MysqlSession::next() {
    return loaded().module && loaded().module->next(*this);
}

QVariant MysqlSession::value(int c) const {
    return loaded().module ? loaded().module->value(*this, c) : QVariant();
}

std::optional<QStringList> MysqlSession::tableNames() {
    return loaded().module ? loaded().module->tableNames(*this) : std::nullopt;
}
