#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class Prompter;
class TemplateStore;

namespace Ui {
class TextItemDialog;
}

// 文本属性编辑: enters a new text item of one template. Saving inserts it and accepts;
// any refusal keeps the window open with everything typed.
class TextItemDialog : public QDialog {
    Q_OBJECT
public:
    TextItemDialog(TemplateStore& store, Prompter& prompter, const QString& templateId,
                   QWidget* parent = nullptr);
    ~TextItemDialog() override;

    QString savedItemId() const { return m_savedId; }

private:
    void save();

    std::unique_ptr<Ui::TextItemDialog> m_ui;
    TemplateStore& m_store;
    Prompter& m_prompter;
    QString m_templateId;
    QString m_savedId;
};
