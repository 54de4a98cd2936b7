#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// Rolls back unless commit() succeeded, so an early return never leaves half a change.
class Transaction {
public:
    explicit Transaction(QSqlDatabase& db) : m_db(db), m_begun(db.transaction()) {
        if (!m_begun)
            m_error = db.lastError().text();
    }
    ~Transaction() {
        if (m_begun && !m_done)
            m_db.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begun() const { return m_begun; }
    bool commit() {
        m_done = m_db.commit();
        if (!m_done)
            m_error = m_db.lastError().text();
        return m_done;
    }
    QString error() const { return m_error; }

private:
    QSqlDatabase& m_db;
    bool m_begun;
    bool m_done = false;
    QString m_error;
};
