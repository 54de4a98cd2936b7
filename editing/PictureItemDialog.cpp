#include "editing/PictureItemDialog.h"

#include "widgets/Icons.h"
#include "widgets/Prompter.h"
#include "editing/PictureItemControls.h"
#include "document/TemplateDocument.h"
#include "editing/ItemDialogSave.h"
#include "editing/PictureItemFields.h"
#include "store/Identifiers.h"
#include "ui_PictureItemDialog.h"

#include <cmath>

PictureItemDialog::PictureItemDialog(TemplateDocument& doc, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::PictureItemDialog>()), m_doc(doc),
      m_prompter(prompter) {
    m_ui->setupUi(this);
    applyIcons(this);
    m_ui->编辑框_所属模板->setText(m_doc.storedTemplate().name);
    m_itemId = m_doc.nextItemId(TemplateDocument::Kind::Picture);
    connect(m_ui->图片属性字段, &PictureItemFields::chooseFileRequested, this,
            &PictureItemDialog::choosePicture);
    connect(m_ui->按钮_保存图片属性, &QPushButton::clicked, this, &PictureItemDialog::save);
}

PictureItemDialog::~PictureItemDialog() = default;

void PictureItemDialog::startAt(const QRectF& place) {
    PictureItemRow row = m_ui->图片属性字段->read();
    row.left = std::round(place.left());
    row.top = std::round(place.top());
    if (place.width() >= 1 && place.height() >= 1) {
        row.width = std::round(place.width());
        row.height = std::round(place.height());
    }
    m_ui->图片属性字段->fill(row);
}

void PictureItemDialog::applyDefaultSize(QSize pictureSize) {
    const PictureItemRow shown = m_ui->图片属性字段->read();
    const QSize typed(int(shown.width), int(shown.height));
    // Boxes still holding what we filled in follow a newly chosen picture too.
    if (!typed.isNull() && typed != m_filledSize)
        return;
    m_filledSize = defaultPictureSize(pictureSize);
    m_ui->图片属性字段->setSize(m_filledSize);
}

void PictureItemDialog::choosePicture() {
    const QString path = m_prompter.openFile(this, kPictureFileTitle, kPictureFileFilter);
    if (path.isEmpty())
        return;
    QSize size;
    QString error;
    const std::optional<QByteArray> bytes = readPictureFile(path, &size, &error);
    if (!bytes) {
        m_prompter.message(this, error);
        return;
    }
    m_ui->图片属性字段->setChosenFile(path, *bytes);
    applyDefaultSize(size);
}

void PictureItemDialog::save() {
    const PictureItemRow typed = m_ui->图片属性字段->read();
    if (typed.name.trimmed().isEmpty()) {
        m_prompter.message(this, QStringLiteral("为便于识别，请输入图片名称"));
        return;
    }
    if (typed.path.trimmed().isEmpty()) {
        m_prompter.message(this, QStringLiteral("请选择图片文件"));
        return;
    }
    // Read again at saving time: the path may have been typed, or the file changed meanwhile.
    QSize size;
    QString error;
    const std::optional<QByteArray> bytes = readPictureFile(typed.path, &size, &error);
    if (!bytes) {
        m_prompter.message(this, error);
        return;
    }
    // No box holds the id, so one taken meanwhile is replaced by the next free one.
    constexpr auto kind = TemplateDocument::Kind::Picture;
    if (m_doc.itemIdTaken(kind, m_itemId))
        m_itemId = m_doc.nextItemId(kind);
    if (m_itemId.isEmpty() || m_doc.itemIdTaken(kind, m_itemId)) {
        m_prompter.message(this,
                           QStringLiteral("图片编号“%1”已存在，请换一个编号。").arg(m_itemId));
        return;
    }
    applyDefaultSize(size);

    PictureItemRow row = m_ui->图片属性字段->read();
    row.id = m_itemId;
    row.content = *bytes;
    addItemAndClose(*this, m_doc, m_prompter, row, m_savedId);
}
