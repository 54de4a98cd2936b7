#pragma once

#include "store/TemplateRows.h"

#include <QWidget>
#include <memory>

namespace Ui {
class BasicPropertyFields;
}

// The paper rows of the main window's 基本属性: 组合框_证书纸型, 编辑框_打印宽度 and
// 编辑框_打印高度 with their "mm", 组合框_纸张方向. Choosing a paper type writes its size into the
// two boxes (see setupPaperTypeCombo).
class BasicPropertyFields : public QWidget {
    Q_OBJECT
public:
    explicit BasicPropertyFields(QWidget* parent = nullptr);
    ~BasicPropertyFields() override;

    // Sizes are shown as whole millimetres; a paper type outside the list shows as it is.
    void fill(const TemplateRow& row);
    // Every control empty, quietly: what the panel shows while no template is loaded.
    void clear();
    // `row` with the paper type, size (the leading integers of the boxes) and orientation
    // these controls show; its other fields as given.
    TemplateRow read(TemplateRow row) const;

signals:
    void edited(); // any control changed by the user

private:
    std::unique_ptr<Ui::BasicPropertyFields> m_ui;
    bool m_filling = false;
};
