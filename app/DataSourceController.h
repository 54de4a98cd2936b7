#pragma once

#include <QObject>

struct DataTable;
class Prompter;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TemplateDocument;

// The data source and its rows: no data source or an imported sheet, the row shown, and
// previous, next and go-to.
class DataSourceController : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        QRadioButton* none;     // 单选框_本地
        QRadioButton* external; // 单选框_外部
        QPushButton* import;    // 按钮_导入EXCLE
        QPushButton* previous;  // 按钮_上一条
        QPushButton* next;      // 按钮_下一条
        QSpinBox* jump;         // 编辑框_转到条
        QLabel* rowLabel;       // 标签_数据行
    };

    DataSourceController(TemplateDocument& doc, Prompter& prompter, QWidget* window,
                         const Widgets& widgets);

    void importSpreadsheet();
    // Takes a sheet as the data source.
    void useData(const DataTable& table);
    void setNoDataSource();

private:
    void showDataRow();
    void stepDataRow(int delta);

    TemplateDocument& m_doc;
    Prompter& m_prompter;
    QWidget* m_window;
    Widgets m_w;
};
