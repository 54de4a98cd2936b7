#pragma once

#include "store/TemplateRows.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TextBoxDialog;
}

// 文本框设置: a text's box (width and height, alignment, wrapping or shrink-to-fit, spacing,
// vertical writing). It edits a value; the item's own window or panel saves it with the item.
class TextBoxDialog : public QDialog {
    Q_OBJECT
public:
    explicit TextBoxDialog(const TextBox& box, QWidget* parent = nullptr);
    ~TextBoxDialog() override;

    // The box as the controls show it.
    TextBox box() const;

private:
    std::unique_ptr<Ui::TextBoxDialog> m_ui;
    TextBox m_shown; // what the controls were filled from
};
