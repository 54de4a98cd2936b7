#pragma once

#include <QDialog>
#include <QRectF>
#include <QSizeF>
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
    // The new text's corner, and with a size its box (框宽/框高): where it was drawn on the
    // page, or the visible centre.
    void startAt(const QRectF& place);

private:
    void save();

    std::unique_ptr<Ui::TextItemDialog> m_ui;
    TemplateDocument& m_doc;
    Prompter& m_prompter;
    QString m_savedId;
    QSizeF m_box; // drawn on the page; empty for none
};
