#pragma once

#include "data/DatabaseSource.h"

#include <QDialog>
#include <optional>

class Prompter;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

// 输入数据库密码: the password for one connection to `database`, never kept; false when the
// user cancels. Empty lets the driver find one itself.
bool askDatabasePassword(Prompter& prompter, QWidget* parent, const QString& database,
                         QString* password);

// 从数据库导入: kind, host, port, database and user, then a table from the list or a typed
// query, a preview of the first rows. The password is asked when connecting (输入数据库密码,
// through the Prompter) and kept only while the dialog is open; empty lets the driver find
// one itself (~/.pgpass, ~/.my.cnf, the ODBC setup).
class DatabaseImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit DatabaseImportDialog(Prompter& prompter, QWidget* parent = nullptr);
    ~DatabaseImportDialog() override;

    // The rows read by 导入; empty until an import succeeded.
    const std::optional<DataTable>& table() const { return m_table; }
    // The source as the fields and the choice of table or query give it now.
    DatabaseSource source() const;
    // Fills the fields with a source kept from an earlier import (its table is chosen once the
    // list is read on 连接).
    void offer(const DatabaseSource& source);

private:
    void kindChanged();
    void chooseFile();
    void connectToDatabase();
    void showPreview();
    void importTable();
    bool askPassword();

    Prompter& m_prompter;
    QComboBox* m_kind;
    QLineEdit *m_host, *m_port, *m_database, *m_user;
    QPushButton* m_chooseFile;
    QRadioButton *m_byTable, *m_byQuery;
    QComboBox* m_tables;
    QPlainTextEdit* m_query;
    QTableWidget* m_preview;
    QString m_password;
    bool m_passwordAsked = false;
    QString m_offeredTable;
    std::optional<DataTable> m_table;
};
