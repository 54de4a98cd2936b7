#pragma once

#include <QObject>
#include <functional>

class Prompter;
class QAbstractButton;
class QListWidget;
class TemplateDocument;
class TemplateInfoDialog;
class TemplateStore;

// The template list (列表框1) and the templates as records and as files: add, modify, delete,
// export to and import from .pdt files.
class TemplateListController : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        QListWidget* list;       // 列表框1: one line a template, "id*name", the id as data
        QAbstractButton* add;    // 超级按钮_添加模板
        QAbstractButton* modify; // 超级按钮_修改模板
        QAbstractButton* remove; // 超级按钮_删除模板
    };
    // Asks about the open panels' unsaved edits before they are left; false to stay.
    using LeaveItems = std::function<bool()>;

    TemplateListController(TemplateDocument& doc, TemplateStore& store, Prompter& prompter,
                           QWidget* window, const Widgets& widgets, LeaveItems leaveItems);

    // Fills the list from the store and opens the template at the index kept, or the last.
    void loadTemplateList();
    // The same from the first template (a restored database).
    void loadFromFirst();
    int templateListIndex() const { return m_index; }
    // Makes the template with this id the selected one; false when it is not in the list or
    // the user stayed on the one shown.
    bool selectTemplateById(const QString& id);

    // 添加示例模板: the sample certificate under the next free id, its sheet written where the
    // user chooses; one undo step.
    void addSampleTemplate();

    void exportTemplate();
    void importTemplate();
    // A .pdt file named when the program starts: offered for import, then imported as
    // 导入模板… imports a chosen file. True when it was imported.
    bool importTemplateFile(const QString& path);

    // The line drawn in the empty list.
    static QString emptyListHint();
signals:
    // 模板信息编辑 saved the template with the picture file `path` as its reference picture.
    void backgroundTaken(const QString& templateId, const QString& path);

private:
    // Fills the list from the store without opening anything; its line count.
    int fillList();
    void selectTemplate(int index);
    void rowChosen(int row);
    // The list line follows a name put back by undo.
    void showName();
    void tellBackground(const TemplateInfoDialog& dialog);
    void addTemplate();
    void modifyTemplate();
    void deleteTemplate();
    // `offer`: ask first whether to import the file at all.
    bool importTemplateFrom(const QString& path, bool offer);

    TemplateDocument& m_doc;
    TemplateStore& m_store;
    Prompter& m_prompter;
    QWidget* m_window;
    Widgets m_w;
    LeaveItems m_leaveItems;
    int m_index = 0;
};
