#pragma once

#include "store/TemplateRows.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QToolButton;

// The picture item controls: 编辑框_图片路径 with 超级按钮_选择图片文件, 编辑框_图片横位,
// 编辑框_图片竖位, 编辑框_图片宽度, 编辑框_图片高度 and 选择框_图片是否显示. Two looks: the main
// window's panel 外形框_图片属性编辑, and the window 图片属性编辑 (PictureItemDialogFields),
// which has 编辑框_图片名称 too and its rows in another order.
class PictureItemFields : public QWidget {
    Q_OBJECT
public:
    enum class Look { Panel, Dialog };

    explicit PictureItemFields(QWidget* parent = nullptr, Look look = Look::Panel);
    ~PictureItemFields() override;

    // Sizes and positions are the leading integers of their texts; the name is read in the
    // dialog's look only. id, templateId and rowId stay empty: no control holds them. content
    // holds the bytes of the file last chosen while the path still names it, else nothing.
    PictureItemRow read() const;
    // Sizes and positions are shown as whole numbers. The chosen file stays as it was.
    void fill(const PictureItemRow& row);
    // A file the user chose (see chooseFileRequested) and its bytes: the path box shows it.
    void setChosenFile(const QString& path, const QByteArray& bytes);
    // Puts `size` into 宽度 and 高度, as a user would type it.
    void setSize(QSize size);

signals:
    void edited();              // any control changed by the user
    void chooseFileRequested(); // 超级按钮_选择图片文件 clicked

private:
    struct Controls {
        QLineEdit* name; // null in the panel's look
        QLineEdit* path;
        QToolButton* choose;
        QLineEdit* left;
        QLineEdit* top;
        QLineEdit* width;
        QLineEdit* height;
        QCheckBox* visible;
    };
    template <class Form> static Controls controlsOf(const Form& form, QLineEdit* name);

    Controls m_controls;
    QString m_chosenPath;
    QByteArray m_chosenBytes;
    bool m_filling = false;
};

// The look of the window 图片属性编辑, for its form.
class PictureItemDialogFields : public PictureItemFields {
public:
    explicit PictureItemDialogFields(QWidget* parent = nullptr)
        : PictureItemFields(parent, Look::Dialog) {}
};
