// 导入EXCEL › 从数据库导入: the fields, the table list, a query, the preview and the import, on a
// real SQLite file; the password asked through the Prompter for a server.
#include "ScriptedPrompter.h"
#include "app/DatabaseImportDialog.h"
#include "app/ImportExcelDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Looks up a widget by its object name and puts that name in the failure when it is missing.
// EXPECT is used because ASSERT cannot return from a function with a result; the null pointer is
// still handed back to the caller.
template <typename W>
W* child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromUtf8(name));
    EXPECT_TRUE(w) << name;
    return w;
}

// Builds two tables, one with three records of which the middle one is all NULL. The && chain
// stops at the first statement that fails, and the caller asserts the result.
bool makeFile(const QString& path) {
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "make");
        db.setDatabaseName(path);
        QSqlQuery q(db);
        ok = db.open() && q.exec("CREATE TABLE 学生 (姓名 TEXT, 分数 NUMERIC, 入学 DATE)") &&
             q.exec("INSERT INTO 学生 VALUES ('张三', 90.50, '2020-09-01'), (NULL, NULL, NULL),"
                    " ('李四', 85, NULL)") &&
             q.exec("CREATE TABLE 班级 (名称 TEXT)");
        db.close();
    }
    QSqlDatabase::removeDatabase("make");
    return ok;
}

TEST(DatabaseImport, ATableOrAQueryFromTheListPreviewedAndImported) {
    QTemporaryDir dir;
    const QString file = dir.filePath("学生.sqlite");
    ASSERT_TRUE(makeFile(file));
    ScriptedPrompter prompter;
    prompter.openFileAnswers << file;
    ImportExcelDialog excel(prompter);
    // The database window opens from 导入EXCEL; its import is the sheet's import.
    prompter.onExec = [&](QDialog& d) {
        auto* dialog = qobject_cast<DatabaseImportDialog*>(&d);
        EXPECT_TRUE(dialog);
        // The handler returns an int, so it cannot use ASSERT; it rejects the dialog before a null
        // pointer is used.
        if (!dialog)
            return int(QDialog::Rejected);
        child<QPushButton>(dialog, "按钮_选择数据库文件")->click();
        EXPECT_EQ(child<QLineEdit>(dialog, "编辑框_数据库")->text(), file);
        child<QPushButton>(dialog, "按钮_连接")->click();
        QComboBox* tables = child<QComboBox>(dialog, "组合框_表");
        EXPECT_EQ(tables->count(), 2);
        tables->setCurrentText("学生");
        child<QPushButton>(dialog, "按钮_预览")->click();
        QTableWidget* preview = child<QTableWidget>(dialog, "高级表格_预览");
        // Three records were inserted but two are shown: the one with NULL in every column is
        // dropped. 李四 stays, although one of the values is NULL.
        EXPECT_EQ(preview->rowCount(), 2);
        EXPECT_EQ(preview->horizontalHeaderItem(1)->text(), "分数");
        // SQLite keeps 90.50 in a NUMERIC column as the number 90.5, so the trailing zero is gone.
        EXPECT_EQ(preview->item(0, 1)->text(), "90.5");

        // A writing query is refused with its reason and nothing is imported.
        child<QPlainTextEdit>(dialog, "编辑框_查询")->setPlainText("DELETE FROM 学生");
        child<QPushButton>(dialog, "按钮_导入")->click();
        EXPECT_FALSE(dialog->table());
        child<QPlainTextEdit>(dialog, "编辑框_查询")
            ->setPlainText("SELECT 姓名, 入学 FROM 学生 WHERE 姓名 = '张三'");
        child<QPushButton>(dialog, "按钮_导入")->click();
        return dialog->result();
    };
    child<QPushButton>(&excel, "按钮_从数据库导入")->click();
    EXPECT_EQ(prompter.executed, QStringList{"从数据库导入"});
    // One message in all, from the refused DELETE; the SELECT that follows must add none.
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].contains("SELECT")) << qPrintable(prompter.messages[0]);
    ASSERT_TRUE(excel.table());
    EXPECT_EQ(excel.table()->columns, (QStringList{"姓名", "入学"}));
    EXPECT_EQ(excel.table()->rows, (QList<QStringList>{{"张三", "2020-09-01"}}));
    EXPECT_EQ(excel.result(), QDialog::Accepted);
}

TEST(DatabaseImport, AServersPasswordIsAskedWhenConnectingAndAgainAfterARefusal) {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    DatabaseImportDialog dialog(prompter);
    // For a server the connection needs more than a file: host, database and user are filled in
    // here, and the password is asked for separately.
    child<QComboBox>(&dialog, "组合框_数据库类型")->setCurrentIndex(1); // PostgreSQL
    // A socket folder where no server listens: the driver's refusal is shown.
    child<QLineEdit>(&dialog, "编辑框_主机")->setText(dir.path());
    child<QLineEdit>(&dialog, "编辑框_数据库")->setText("students");
    child<QLineEdit>(&dialog, "编辑框_用户")->setText("教务");
    QStringList typed;
    // Accepts each password prompt and notes which dialog asked, so the list shows how often it
    // happened.
    prompter.onExec = [&](QDialog& d) {
        auto* edit = d.findChild<QLineEdit*>("编辑框_密码");
        EXPECT_TRUE(edit && edit->echoMode() == QLineEdit::Password);
        if (edit)
            edit->setText("secret");
        typed << d.objectName();
        return int(QDialog::Accepted);
    };
    child<QPushButton>(&dialog, "按钮_连接")->click();
    // The second click after the refusal has to ask again, so a rejected password is not silently
    // reused.
    child<QPushButton>(&dialog, "按钮_连接")->click();
    EXPECT_EQ(typed, (QStringList{"输入数据库密码", "输入数据库密码"}));
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_TRUE(prompter.messages[0].startsWith("无法连接数据库")) << qPrintable(prompter.messages[0]);
    // The message shows the driver's reason to the user, so the typed password must not be part of
    // it.
    EXPECT_FALSE(prompter.messages[0].contains("secret"));
}

} // namespace
