// What a MySQL session says without its client library: in the program as in the module, so
// that a statement is judged and a failure told before the module is opened.
#include "data/MysqlSession.h"

QString MysqlSession::errorText() const {
    return m_error;
}

QString MysqlSession::quoteIdentifier(const QString& name) {
    if (name.size() > 1 && name.startsWith(u'`') && name.endsWith(u'`'))
        return name;
    QString quoted = name;
    quoted.replace(QStringLiteral("`"), QStringLiteral("``"));
    quoted.replace(QStringLiteral("."), QStringLiteral("`.`"));
    return u'`' + quoted + u'`';
}
