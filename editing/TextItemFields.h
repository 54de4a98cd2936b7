#pragma once

#include "store/TemplateRows.h"

#include <QWidget>
#include <functional>

class Prompter;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The text item controls, 编辑框_文本编号 to 选择框_是否显示, with 按钮_文本框 (the text's box,
// edited in 文本框设置) and 标签_实际字体 (the face that prints a font this machine lacks). Two
// looks of the same controls: the main window's panel 外形框_文本属性编辑, which also has
// 计数… and shows the id read-only, and the window 文本属性编辑 (TextItemDialogFields).
class TextItemFields : public QWidget {
    Q_OBJECT
public:
    enum class Look { Panel, Dialog };

    explicit TextItemFields(QWidget* parent = nullptr, Look look = Look::Panel);
    ~TextItemFields() override;

    // The colour and the box ask through `prompter`; call once before the user can click them.
    void setPrompter(Prompter& prompter);

    // Size, angle and positions are the leading integers of their texts ("12.7" gives 12,
    // "abc" gives 0). templateId and rowId stay empty: no control holds them.
    TextItemRow read() const;
    // Sizes, angle and positions are shown as whole numbers.
    void fill(const TextItemRow& row);
    // A linked or numbered text shows its value but cannot be typed into.
    void setContentFixed(bool fixed, const QString& why);
    // Puts the cursor in 名称, where a new item's typing starts.
    void focusName();

    // The headings 插入字段 offers (the loaded sheet's, those the template's fields use), read
    // each time its menu opens; a name can always be typed.
    using FieldNames = std::function<QStringList()>;
    void setFieldNames(FieldNames names) { m_fieldNames = std::move(names); }
    // Puts `${column}` or `${column|format}` into 内容 at the cursor, as 插入字段 does.
    void insertField(const QString& column, const QString& format = QString());

signals:
    void edited();           // any control changed by the user, the box included
    void counterRequested(); // 计数… clicked (the panel's look only)

private:
    struct Controls {
        QLineEdit* id;
        QLineEdit* name;
        QLineEdit* content;
        QComboBox* font;
        QLineEdit* size;
        QPushButton* color;
        QLineEdit* angle;
        QLineEdit* left;
        QLineEdit* top;
        QCheckBox* bold;
        QCheckBox* italic;
        QCheckBox* underline;
        QCheckBox* strikeOut;
        QCheckBox* visible;
        QPushButton* box;
        QLabel* faceNote;
        QPushButton* counter; // null in the dialog's look
    };
    template <class Form> static Controls controlsOf(const Form& form, QPushButton* counter);

    void changed();
    // 按钮_插入字段 beside 内容 and 选择框_字段为空不打印 beside 是否显示, made here in the
    // row space of either look.
    void addFieldControls();
    void fillFieldMenu();
    void typeField();
    void editBox();
    void showBox();
    void showFaceNote(const QString& family);

    Controls m_controls;
    Prompter* m_prompter = nullptr;
    TextBox m_box; // the text's box: no control shows it but 按钮_文本框's ✓
    QPushButton* m_insertField = nullptr;
    QCheckBox* m_hideWhenFieldsEmpty = nullptr; // 字段为空时不打印此项
    FieldNames m_fieldNames;
    bool m_filling = false;
};

// The look of the window 文本属性编辑, for its form: wider rows, 文本框… beside 保存.
class TextItemDialogFields : public TextItemFields {
public:
    explicit TextItemDialogFields(QWidget* parent = nullptr)
        : TextItemFields(parent, Look::Dialog) {}
};
