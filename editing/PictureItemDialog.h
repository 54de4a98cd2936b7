#pragma once

#include <QByteArray>
#include <QDialog>
#include <QRectF>
#include <QSize>
#include <QString>
#include <memory>

class Prompter;
class TemplateDocument;

namespace Ui {
class PictureItemDialog;
}

// 图片属性编辑: enters a new picture item of the open template. The form has no id box: the
// item gets the template's next picture id. The file's bytes are stored with the row, so the
// picture keeps printing after the file is gone.
class PictureItemDialog : public QDialog {
    Q_OBJECT
public:
    PictureItemDialog(TemplateDocument& doc, Prompter& prompter, QWidget* parent = nullptr);
    ~PictureItemDialog() override;

    QString itemId() const { return m_itemId; } // the id the item is saved under
    QString savedItemId() const { return m_savedId; }
    // The new picture's corner, and with a size its size: where it was drawn on the page, or
    // the visible centre. Without a size the picture's own proportions give it one.
    void startAt(const QRectF& place);

private:
    void choosePicture();
    void save();
    // Fills width and height from the picture's proportions unless the user has set them.
    void applyDefaultSize(QSize pictureSize);

    std::unique_ptr<Ui::PictureItemDialog> m_ui;
    TemplateDocument& m_doc;
    Prompter& m_prompter;
    QString m_itemId;
    QString m_savedId;
    QSize m_filledSize; // the size this dialog last put into the boxes itself
};
