// MysqlSession in the program: it opens the MySQL module (data/MysqlModule.h) the first time a
// session is opened and calls through it. The module is looked for next to the program (the
// build's program folder), then in the installed package's library folder.
#include "data/MysqlModule.h"

#include "modules/ModuleFile.h"

namespace {

struct Loaded {
    const MysqlModule* module = nullptr;
    QString failure; // why there is no module, for the user
};

Loaded load(QLibrary& library) {
    Loaded loaded;
    loaded.module = modules::open<const MysqlModule>(library, kMysqlModuleFile, kMysqlModuleEntry,
                                        QStringLiteral(PRINTDESK_MODULE_DIR),
                                        QStringLiteral("MySQL 模块无法加载：%1"), loaded.failure);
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
