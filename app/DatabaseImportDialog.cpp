/*
 * Lets the user describe a database, look at its first rows and read a table or query result into
 * m_table. Each operation builds a new DatabaseSource from the fields through source(); the
 * password travels separately and comes from askPassword(). connectToDatabase() fills the table
 * list and goes on to the preview, while importTable() does its own full read and accepts the
 * dialog only if rows came back. offer() presets the fields from an earlier source without
 * connecting.
 */
#include "app/DatabaseImportDialog.h"

#include "data/ReadMessages.h"
#include "widgets/CellToolTips.h"
#include "widgets/Prompter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

using Kind = DatabaseSource::Kind;

namespace {
constexpr int kPreviewRows = 20;

// Hands the widget back with its own type, so creating, naming and assigning fit in one
// expression.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}
} // namespace

DatabaseImportDialog::DatabaseImportDialog(Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_prompter(prompter) {
    setObjectName(QStringLiteral("从数据库导入"));
    setWindowTitle(QStringLiteral("从数据库导入"));
    resize(640, 520);
    m_kind = named(new QComboBox, "组合框_数据库类型");
    m_kind->addItem(QStringLiteral("SQLite 文件"), int(Kind::SQLite));
    m_kind->addItem(QStringLiteral("PostgreSQL"), int(Kind::PostgreSQL));
    m_kind->addItem(QStringLiteral("MySQL / MariaDB"), int(Kind::MySQL));
    m_kind->addItem(QStringLiteral("ODBC 数据源"), int(Kind::ODBC));
    m_host = named(new QLineEdit, "编辑框_主机");
    m_port = named(new QLineEdit, "编辑框_端口");
    m_database = named(new QLineEdit, "编辑框_数据库");
    m_user = named(new QLineEdit, "编辑框_用户");
    m_chooseFile = named(new QPushButton(QStringLiteral("选择文件…")), "按钮_选择数据库文件");
    auto* connectButton = named(new QPushButton(QStringLiteral("连接")), "按钮_连接");
    m_byTable = named(new QRadioButton(QStringLiteral("表")), "单选框_表");
    m_byQuery = named(new QRadioButton(QStringLiteral("查询")), "单选框_查询");
    m_byTable->setChecked(true);
    m_tables = named(new QComboBox, "组合框_表");
    m_query = named(new QPlainTextEdit, "编辑框_查询");
    m_query->setPlaceholderText(QStringLiteral("SELECT … （只能是一条只读的 SELECT 查询）"));
    m_query->setMaximumHeight(80);
    auto* previewButton = named(new QPushButton(QStringLiteral("预览")), "按钮_预览");
    m_preview = named(new QTableWidget, "高级表格_预览");
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    showCutCellsInToolTips(m_preview);
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    auto* importButton = named(new QPushButton(QStringLiteral("导入")), "按钮_导入");
    auto* cancelButton = named(new QPushButton(QStringLiteral("取消")), "按钮_取消");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("类型"), m_kind);
    form->addRow(QStringLiteral("主机"), m_host);
    form->addRow(QStringLiteral("端口"), m_port);
    auto* databaseRow = new QHBoxLayout;
    databaseRow->addWidget(m_database);
    databaseRow->addWidget(m_chooseFile);
    form->addRow(QStringLiteral("数据库"), databaseRow);
    auto* userRow = new QHBoxLayout;
    userRow->addWidget(m_user);
    userRow->addWidget(connectButton);
    form->addRow(QStringLiteral("用户"), userRow);
    auto* tableRow = new QHBoxLayout;
    tableRow->addWidget(m_byTable);
    tableRow->addWidget(m_tables, 1);
    form->addRow(tableRow);
    form->addRow(m_byQuery, m_query);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(previewButton);
    buttons->addStretch();
    buttons->addWidget(importButton);
    buttons->addWidget(cancelButton);
    // The widgets above were made without a parent; adding the layouts to the dialog's own layout
    // makes it their parent, and so the one to delete them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("前几行预览")));
    layout->addWidget(m_preview, 1);
    layout->addLayout(buttons);

    connect(m_kind, &QComboBox::currentIndexChanged, this, &DatabaseImportDialog::kindChanged);
    connect(m_chooseFile, &QPushButton::clicked, this, &DatabaseImportDialog::chooseFile);
    connect(connectButton, &QPushButton::clicked, this, &DatabaseImportDialog::connectToDatabase);
    connect(previewButton, &QPushButton::clicked, this, &DatabaseImportDialog::showPreview);
    connect(importButton, &QPushButton::clicked, this, &DatabaseImportDialog::importTable);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Typing a query chooses it over the table.
    connect(m_query, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_query->toPlainText().trimmed().isEmpty())
            m_byQuery->setChecked(true);
    });
    // activated comes from the user's own selection, so filling the list from code does not switch
    // from query to table.
    connect(m_tables, &QComboBox::activated, this, [this] { m_byTable->setChecked(true); });
    // The first addItem() made SQLite current before the connection existed, so the fields are set
    // to match it here.
    kindChanged();
}

DatabaseImportDialog::~DatabaseImportDialog() {
    m_password.fill(QChar(0));
}

// SQLite needs just a file, the two servers take host, port and user, and ODBC takes a source name
// and a user. The enabled state also decides what source() reads, so text left in a disabled field
// is ignored.
void DatabaseImportDialog::kindChanged() {
    const bool file = Kind(m_kind->currentData().toInt()) == Kind::SQLite;
    const bool server = !file && Kind(m_kind->currentData().toInt()) != Kind::ODBC;
    m_host->setEnabled(server);
    m_port->setEnabled(server);
    m_user->setEnabled(!file);
    m_chooseFile->setEnabled(file);
    m_database->setPlaceholderText(file ? QStringLiteral("数据库文件")
                                   : server ? QStringLiteral("数据库名")
                                            : QStringLiteral("ODBC 数据源名"));
    // Another server needs its own password.
    m_password.clear();
    m_passwordAsked = false;
    // The names listed came from the previous kind of database.
    m_tables->clear();
}

void DatabaseImportDialog::chooseFile() {
    const QString path = m_prompter.openFile(
        this, QStringLiteral("选择数据库文件"),
        QStringLiteral("SQLite 数据库|*.db;*.sqlite;*.sqlite3|所有文件|*.*"));
    if (!path.isEmpty())
        m_database->setText(path);
}

DatabaseSource DatabaseImportDialog::source() const {
    DatabaseSource s;
    s.kind = Kind(m_kind->currentData().toInt());
    s.database = m_database->text().trimmed();
    if (m_host->isEnabled())
        s.host = m_host->text().trimmed();
    bool ok = false;
    const int port = m_port->text().trimmed().toInt(&ok);
    // Text that is not a number, and any port of 0 or less, leaves the default port of
    // DatabaseSource.
    if (m_port->isEnabled() && ok && port > 0)
        s.port = port;
    if (m_user->isEnabled())
        s.user = m_user->text().trimmed();
    // Either the query or the table is filled in, not both; offer() later tells the two apart by
    // whether the table is empty.
    if (m_byQuery->isChecked())
        s.query = m_query->toPlainText();
    else
        s.table = m_tables->currentText();
    return s;
}

void DatabaseImportDialog::offer(const DatabaseSource& s) {
    // findData() gives -1 for a kind that is not listed, which becomes 0, the SQLite entry.
    m_kind->setCurrentIndex(std::max(0, m_kind->findData(int(s.kind))));
    // Called directly because setting an index that is already current emits no signal. It has to
    // come before the table is added below, since it empties the list.
    kindChanged();
    m_host->setText(s.host);
    m_port->setText(s.port > 0 ? QString::number(s.port) : QString());
    m_database->setText(s.database);
    m_user->setText(s.user);
    // Remembered because connecting replaces the list; connectToDatabase() selects this name again
    // if the database has it.
    m_offeredTable = s.table;
    if (!s.table.isEmpty()) {
        m_tables->addItem(s.table);
        m_byTable->setChecked(true);
    } else {
        m_query->setPlainText(s.query);
        // A non-blank text has already chosen the query through textChanged; this covers an empty
        // one.
        m_byQuery->setChecked(true);
    }
}

// Cancelling returns false and leaves `*password` untouched. An empty entry still counts as an
// answer and returns true.
bool askDatabasePassword(Prompter& prompter, QWidget* parent, const QString& database,
                         QString* password) {
    QDialog ask(parent);
    ask.setObjectName(QStringLiteral("输入数据库密码"));
    ask.setWindowTitle(QStringLiteral("输入数据库密码"));
    auto* edit = named(new QLineEdit, "编辑框_密码");
    edit->setEchoMode(QLineEdit::Password);
    auto* ok = named(new QPushButton(QStringLiteral("确定")), "按钮_确定");
    auto* cancel = named(new QPushButton(QStringLiteral("取消")), "按钮_取消");
    ok->setDefault(true);
    auto* layout = new QVBoxLayout(&ask);
    layout->addWidget(new QLabel(
        QStringLiteral("连接 %1 的密码（留空则由驱动自己的配置提供）：").arg(database)));
    layout->addWidget(edit);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, &ask, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &ask, &QDialog::reject);
    if (prompter.exec(ask) != QDialog::Accepted)
        return false;
    *password = edit->text();
    edit->clear();
    return true;
}

// The password for this connection, asked once while the dialog is open; SQLite has none.
bool DatabaseImportDialog::askPassword() {
    if (Kind(m_kind->currentData().toInt()) == Kind::SQLite || m_passwordAsked)
        return true;
    // After a cancel m_passwordAsked stays false, so the next action asks again.
    if (!askDatabasePassword(m_prompter, this, m_database->text(), &m_password))
        return false;
    m_passwordAsked = true;
    return true;
}

void DatabaseImportDialog::connectToDatabase() {
    if (m_database->text().trimmed().isEmpty()) {
        m_prompter.message(this, QStringLiteral("请先填写数据库。"));
        return;
    }
    if (!askPassword())
        return;
    QString error;
    const auto names = source().tableNames(m_password, &error);
    if (!names) {
        // A wrong password is asked again on the next try.
        m_passwordAsked = false;
        m_password.clear();
        m_prompter.message(this, error);
        return;
    }
    m_tables->clear();
    m_tables->addItems(*names);
    // If the offered table is gone, the first name in the list stays selected.
    if (names->contains(m_offeredTable))
        m_tables->setCurrentText(m_offeredTable);
    if (names->isEmpty())
        m_prompter.message(this, QStringLiteral("该数据库中没有表。"));
    // The preview follows the table or query choice, so with 查询 chosen it shows the query even
    // though tables were just listed. With neither a table nor a query it only clears the grid.
    showPreview();
}

void DatabaseImportDialog::showPreview() {
    // Emptied before anything can fail, so a cancelled password or a read error does not leave
    // rows of an earlier source on view.
    m_preview->clear();
    m_preview->setRowCount(0);
    m_preview->setColumnCount(0);
    const DatabaseSource s = source();
    if (s.table.isEmpty() && s.query.trimmed().isEmpty())
        return;
    if (!askPassword())
        return;
    QString error;
    // A failure here keeps the password, unlike one in connectToDatabase(), so a mistyped query
    // can be corrected without another prompt.
    const auto rows = s.readFirst(kPreviewRows, m_password, &error);
    if (!rows) {
        m_prompter.message(this, error);
        return;
    }
    m_preview->setColumnCount(int(rows->columns.size()));
    m_preview->setHorizontalHeaderLabels(rows->columns);
    m_preview->setRowCount(int(rows->rows.size()));
    for (int r = 0; r < rows->rows.size(); ++r)
        for (int c = 0; c < rows->columns.size(); ++c)
            m_preview->setItem(r, c, new QTableWidgetItem(rows->rows.cell(r, c)));
}

void DatabaseImportDialog::importTable() {
    const DatabaseSource s = source();
    if (s.table.isEmpty() && s.query.trimmed().isEmpty()) {
        m_prompter.message(this, QStringLiteral("请先连接数据库并选择表，或输入查询语句。"));
        return;
    }
    if (!askPassword())
        return;
    QString error;
    // Reads from the database again, because the preview asked for only the first 20 rows.
    auto table = s.read(m_password, &error);
    if (!table) {
        m_prompter.message(this, error);
        return;
    }
    // An empty result leaves the dialog open, so another table or query can be tried.
    if (table->rows.isEmpty()) {
        m_prompter.message(this, QStringLiteral("查询结果中没有数据行。"));
        return;
    }
    // Skipped rows are reported but do not stop the import.
    if (table->skippedRows > 0)
        m_prompter.message(this, readmsg::skippedEmptyRows(table->skippedRows));
    // Set only after every check has passed, right before the dialog is accepted.
    m_table = std::move(*table);
    accept();
}
