#include "data/MysqlSession.h"

#include <QDate>
#include <QDateTime>
#include <mysql.h>
#include <mutex>

namespace {

// The column types Qt's MySQL driver gives, so that a cell reads as it did through Qt.
QMetaType::Type qtTypeOf(enum_field_types type, unsigned flags) {
    const bool isUnsigned = flags & UNSIGNED_FLAG;
    switch (type) {
    case MYSQL_TYPE_TINY:
        return isUnsigned ? QMetaType::UChar : QMetaType::Char;
    case MYSQL_TYPE_SHORT:
        return isUnsigned ? QMetaType::UShort : QMetaType::Short;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
        return isUnsigned ? QMetaType::UInt : QMetaType::Int;
    case MYSQL_TYPE_YEAR:
        return QMetaType::Int;
    case MYSQL_TYPE_BIT:
    case MYSQL_TYPE_LONGLONG:
        return isUnsigned ? QMetaType::ULongLong : QMetaType::LongLong;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QMetaType::Double;
    case MYSQL_TYPE_DATE:
        return QMetaType::QDate;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return QMetaType::QDateTime;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_GEOMETRY:
    case MYSQL_TYPE_JSON:
        return flags & BINARY_FLAG ? QMetaType::QByteArray : QMetaType::QString;
    default: // TIME (its range passes a day), ENUM, SET and the rest
        return QMetaType::QString;
    }
}

} // namespace

MysqlSession::~MysqlSession() {
    if (!m_mysql)
        return;
    finishResult();
    if (m_connected)
        mysql_query(m_mysql, "ROLLBACK");
    mysql_close(m_mysql);
}

bool MysqlSession::open(const Options& options) {
    // The first init is not safe to race; the library keeps it once for the process.
    static std::once_flag initialised;
    std::call_once(initialised, [] { mysql_library_init(0, nullptr, nullptr); });
    m_mysql = mysql_init(nullptr);
    if (!m_mysql) {
        m_error = QStringLiteral("out of memory");
        return false;
    }
    const unsigned timeout = 10;
    mysql_options(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // The option files' [client] groups (~/.my.cnf: user, password, socket) as defaults
    // beneath what the caller gives.
    mysql_options(m_mysql, MYSQL_READ_DEFAULT_GROUP, "printdesk");
    // A server must not be able to ask for a file of this machine.
    const unsigned noLocalFiles = 0;
    mysql_options(m_mysql, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
    const bool socket = options.host.startsWith(u'/');
    const QByteArray host = options.host.toUtf8(), user = options.user.toUtf8(),
                     password = options.password.toUtf8(), database = options.database.toUtf8();
    const auto orNull = [](const QByteArray& text) {
        return text.isEmpty() ? nullptr : text.constData();
    };
    // No CLIENT_MULTI_STATEMENTS: a text with two statements is refused by the server too.
    if (!mysql_real_connect(m_mysql, socket ? nullptr : orNull(host), orNull(user),
                            orNull(password), orNull(database),
                            options.port > 0 ? unsigned(options.port) : 0,
                            socket ? host.constData() : nullptr, 0)) {
        m_error = QString::fromUtf8(mysql_error(m_mysql));
        return false;
    }
    m_connected = true;
    // UTF-8 whatever an option file said; utf8mb4 keeps characters beyond the BMP.
    if (mysql_set_character_set(m_mysql, "utf8mb4") != 0)
        mysql_set_character_set(m_mysql, "utf8");
    if (mysql_query(m_mysql, "START TRANSACTION READ ONLY") != 0) {
        m_error = QString::fromUtf8(mysql_error(m_mysql));
        return false;
    }
    return true;
}

void MysqlSession::finishResult() {
    // Freeing an unfinished result reads the rest of it off the connection first.
    if (m_result)
        mysql_free_result(m_result);
    m_result = nullptr;
    m_row = nullptr;
    m_lengths = nullptr;
    m_types.clear();
}

bool MysqlSession::exec(const QString& statement) {
    finishResult();
    m_error.clear();
    const QByteArray text = statement.toUtf8();
    if (mysql_real_query(m_mysql, text.constData(), text.size()) != 0) {
        m_error = QString::fromUtf8(mysql_error(m_mysql));
        return false;
    }
    m_result = mysql_use_result(m_mysql);
    if (!m_result) {
        m_error = mysql_field_count(m_mysql) > 0 ? QString::fromUtf8(mysql_error(m_mysql))
                                                 : QStringLiteral("the statement gave no rows");
        return false;
    }
    const unsigned width = mysql_num_fields(m_result);
    for (unsigned c = 0; c < width; ++c) {
        const MYSQL_FIELD* field = mysql_fetch_field_direct(m_result, c);
        m_types << qtTypeOf(field->type, field->flags);
    }
    return true;
}

QStringList MysqlSession::columnNames() const {
    QStringList names;
    if (!m_result)
        return names;
    for (qsizetype c = 0; c < m_types.size(); ++c)
        names << QString::fromUtf8(mysql_fetch_field_direct(m_result, unsigned(c))->name);
    return names;
}

bool MysqlSession::next() {
    if (!m_result)
        return false;
    m_row = mysql_fetch_row(m_result);
    if (!m_row) {
        if (mysql_errno(m_mysql) != 0)
            m_error = QString::fromUtf8(mysql_error(m_mysql));
        return false;
    }
    m_lengths = mysql_fetch_lengths(m_result);
    return true;
}

QVariant MysqlSession::value(int c) const {
    const QMetaType::Type type = m_types.value(c, QMetaType::UnknownType);
    if (!m_row || c < 0 || c >= m_types.size())
        return {};
    const char* data = m_row[c];
    if (!data)
        return QVariant(QMetaType(type));
    const unsigned long length = m_lengths[c];
    if (mysql_fetch_field_direct(m_result, unsigned(c))->type == MYSQL_TYPE_BIT) {
        // The bits come as bytes, the highest first.
        quint64 bits = 0;
        for (unsigned long i = 0; i < length && i < 8; ++i)
            bits = bits << 8 | quint8(data[i]);
        return QVariant::fromValue(bits);
    }
    if (type == QMetaType::QByteArray)
        return QByteArray(data, qsizetype(length));
    QString text = QString::fromUtf8(data, qsizetype(length));
    switch (type) {
    case QMetaType::LongLong:
        return text.toLongLong();
    case QMetaType::ULongLong:
        return text.toULongLong();
    case QMetaType::Char:
    case QMetaType::Short:
    case QMetaType::Int:
        return text.toInt();
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return text.toUInt();
    case QMetaType::QDate:
        return text.isEmpty() ? QDate() : QDate::fromString(text, Qt::ISODate);
    case QMetaType::QDateTime:
        if (text.isEmpty())
            return QDateTime();
        // An old TIMESTAMP reads yyyyMMddhhmmss.
        if (text.size() == 14)
            text.insert(4, u'-').insert(7, u'-').insert(10, u'T').insert(13, u':').insert(16, u':');
        // As UTC: the wall-clock time as written, never moved by a local clock change.
        return QDateTime::fromString(text + u'Z', Qt::ISODate);
    default: // exact numbers stay their decimal text, as Qt's high precision gives them
        return text;
    }
}

std::optional<QStringList> MysqlSession::tableNames() {
    if (!exec(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                             "table_schema = DATABASE() AND table_type IN ('BASE TABLE', 'VIEW')")))
        return std::nullopt;
    QStringList names;
    while (next())
        names << value(0).toString();
    if (!m_error.isEmpty())
        return std::nullopt;
    finishResult();
    return names;
}
