#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class Prompter;
class TemplateDocument;

namespace Ui {
class TextItemDialog;
}

// 文本属性编辑: enters a new text item of the open template. Saving adds it through the
// document and accepts; any refusal keeps the window open with everything typed.
class TextItemDialog : public QDialog {
    Q_OBJECT
public:
    TextItemDialog(TemplateDocument& doc, Prompter& prompter, QWidget* parent = nullptr);
    ~TextItemDialog() override;

    QString savedItemId() const { return m_savedId; }

private:
    void save();

    std::unique_ptr<Ui::TextItemDialog> m_ui;
    TemplateDocument& m_doc;
    Prompter& m_prompter;
    QString m_savedId;
};
