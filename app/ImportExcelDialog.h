#pragma once

#include "data/DataTable.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class ImportExcelDialog;
}
class Prompter;
class QComboBox;
class QLabel;

// 导入EXCEL: a spreadsheet file, a sheet, the header row (or none: 第一行是数据), a preview of
// the first rows; or 从数据库导入, a table or query of a database.
class ImportExcelDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportExcelDialog(Prompter& prompter, QWidget* parent = nullptr);
    ~ImportExcelDialog() override;

    // The sheet read by 导入; empty until an import succeeded.
    const std::optional<DataTable>& table() const { return m_table; }
    // Opens a file as if chosen in the file dialog; false (with a message) when unreadable.
    bool openFile(const QString& path);
    // The database the template was last imported from, offered by 从数据库导入.
    void offerDatabase(const QString& address) { m_offeredDatabase = address; }

private:
    void chooseFile();
    void showPreview();
    void importTable();
    // The encoding chosen for a text file; empty: the one the reader finds.
    QString chosenEncoding() const;
    void importFromDatabase();

    std::unique_ptr<Ui::ImportExcelDialog> m_ui;
    Prompter& m_prompter;
    QString m_path;
    std::optional<DataTable> m_table;
    QLabel* m_encodingLabel = nullptr; // 标签_编码, shown for text files only
    QComboBox* m_encoding = nullptr;   // 组合框_编码: 自动识别 (what was found) or a name
    QString m_offeredDatabase;
};
