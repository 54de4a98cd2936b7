#pragma once

#include <QDialog>
#include <QRectF>
#include <QString>
#include <memory>

class Prompter;
class TemplateDocument;

namespace Ui {
class CodeItemDialog;
}

// 条码属性编辑: enters a new code item of the open template under the template's next code id
// (MB001TM001). Shows at once why the typed content cannot be encoded; such an item may still
// be saved, its content to be filled from data or a counter later.
class CodeItemDialog : public QDialog {
    Q_OBJECT
public:
    CodeItemDialog(TemplateDocument& doc, Prompter& prompter, QWidget* parent = nullptr);
    ~CodeItemDialog() override;

    QString itemId() const { return m_itemId; }
    QString savedItemId() const { return m_savedId; }
    // The new code's corner, and with a size its box: where it was drawn on the page, or the
    // visible centre.
    void startAt(const QRectF& place);

private:
    void edited();
    void save();

    std::unique_ptr<Ui::CodeItemDialog> m_ui;
    TemplateDocument& m_doc;
    Prompter& m_prompter;
    QString m_itemId;
    QString m_savedId;
    QString m_symbology; // the 码制 the size boxes were last filled for
};
