/*
 * Adds a template or changes the basic data of the open one: name, paper, reference background
 * and, once offerBacks() was called, the template printed on the back. save() checks the fields in
 * turn, brings the picture in line with its box, writes the row through the document and then
 * links the back; a failure at any step shows a message and leaves the dialog open. The picture is
 * kept as three members that belong together: the bytes, the path they came from, and whether one
 * is chosen at all.
 */
#include "editing/TemplateInfoDialog.h"

#include "render/PaperTypes.h"

#include "widgets/Icons.h"
#include "widgets/Prompter.h"
#include "editing/PaperTypeControls.h"
#include "editing/PictureItemControls.h"
#include "editing/StraightenDialog.h"
#include "document/TemplateDocument.h"
#include "store/BackSides.h"
#include "store/Identifiers.h"
#include "store/TemplateStore.h"
#include "ui_TemplateInfoDialog.h"

#include <QComboBox>
#include <QLabel>
#include <cmath>

TemplateInfoDialog::TemplateInfoDialog(TemplateDocument& doc, Prompter& prompter, Mode mode,
                                       QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TemplateInfoDialog>()), m_doc(doc),
      m_prompter(prompter), m_mode(mode), m_currentId(doc.templateId()) {
    m_ui->setupUi(this);
    applyIcons(this);
    setupPaperTypeCombo(m_ui->组合框_证书纸型, m_ui->编辑框_打印宽度, m_ui->编辑框_打印高度);
    connect(m_ui->超级按钮_加入背景图, &QToolButton::clicked, this,
            &TemplateInfoDialog::chooseBackground);
    connect(m_ui->按钮_保存模板信息, &QPushButton::clicked, this, &TemplateInfoDialog::save);
    // Add proposes the next id and leaves the box open to editing; Modify fills the fields from
    // the stored row.
    if (m_mode == Mode::Add)
        m_ui->编辑框_模板编号->setText(m_doc.nextTemplateId());
    else
        loadTemplate();
}

TemplateInfoDialog::~TemplateInfoDialog() = default;

void TemplateInfoDialog::offerBacks(TemplateStore& store) {
    // The row is built once. A second call would add another combo box and move the button again,
    // and it also leaves the first store in place.
    if (m_back)
        return;
    // Kept as a pointer for backFits() and save(), so the store must outlive the dialog's use.
    m_store = &store;
    // One row below the paper frame; the save button and the window move down by it.
    constexpr int kRow = 30;
    const QRect frame = m_ui->外形框_基本属性->geometry();
    auto* label = new QLabel(QStringLiteral("背面"), this);
    label->setObjectName(QStringLiteral("标签_背面"));
    label->setGeometry(12, frame.bottom() + 8, 56, 24);
    m_back = new QComboBox(this);
    m_back->setObjectName(QStringLiteral("组合框_背面"));
    m_back->setGeometry(72, frame.bottom() + 8, frame.right() - 72, 24);
    m_back->setToolTip(QStringLiteral("每张纸的背面印这个模板（纸张须与本模板相同）"));
    // The entry for no back comes first and carries an empty id, which backFits() and save() read
    // from it.
    m_back->addItem(QStringLiteral("无"), QString());
    // Empty when adding, so the whole list is offered; when modifying, the template itself is left
    // out and cannot be its own back.
    const QString mine = m_mode == Mode::Modify ? m_currentId : QString();
    for (const TemplateRow& t : store.listTemplates())
        if (t.id != mine)
            m_back->addItem(t.id + QLatin1Char('*') + t.name, t.id);
    // findData() gives -1 for a back that is not in the list; max turns that into 0, the entry for
    // no back.
    if (!mine.isEmpty())
        m_back->setCurrentIndex(std::max(0, m_back->findData(back_sides::backOf(store, mine))));
    m_ui->按钮_保存模板信息->move(m_ui->按钮_保存模板信息->pos() + QPoint(0, kRow));
    resize(width(), height() + kRow);
}

bool TemplateInfoDialog::backFits(const TemplateRow& row) {
    // Without the combo box, or with no back chosen, there is nothing to compare.
    const QString backId = m_back ? m_back->currentData().toString() : QString();
    if (backId.isEmpty())
        return true;
    // Read from the store at the time of saving, since the template may be gone since the list was
    // filled. In that case the message names the missing id.
    const auto back = m_store->readTemplate(backId);
    const QString bad = back ? back_sides::paperMismatch(row, *back)
                             : QStringLiteral("没有编号为“%1”的模板。").arg(backId);
    if (bad.isEmpty())
        return true;
    m_prompter.message(this, bad);
    return false;
}

void TemplateInfoDialog::loadTemplate() {
    m_ui->编辑框_模板编号->setText(m_currentId);
    // Modify keeps the template's id; an edited box would be ignored on save.
    m_ui->编辑框_模板编号->setReadOnly(true);
    // With no open document just the id is shown.
    if (!m_doc.isOpen())
        return;
    const TemplateRow& row = m_doc.storedTemplate();
    m_ui->编辑框_模板名称->setText(row.name);
    // The paper type is set before the width and height, so the stored size is what the boxes show
    // in the end, even if a change of type writes to them.
    setComboText(m_ui->组合框_证书纸型, row.paperType);
    // Fractions are cut off, not rounded: 210.9 shows as 210, and saving writes the whole number
    // back.
    m_ui->编辑框_打印宽度->setText(QString::number(static_cast<qint64>(std::trunc(row.width))));
    m_ui->编辑框_打印高度->setText(QString::number(static_cast<qint64>(std::trunc(row.height))));
    setComboText(m_ui->组合框_纸张方向, row.orientation);
}

void TemplateInfoDialog::chooseBackground() {
    const QString path = m_prompter.openFile(this, kPictureFileTitle, kPictureFileFilter);
    // An empty path means the file choice was cancelled; the earlier picture stays.
    if (path.isEmpty())
        return;
    QString error;
    const std::optional<QByteArray> bytes = readPictureFile(path, nullptr, &error);
    if (!bytes) {
        m_prompter.message(this, error);
        return;
    }
    m_ui->编辑框_参考背景->setText(path);
    // A scan on a darker bed is offered 校正 to the paper the boxes show.
    m_background = offerStraighten(m_prompter, this, *bytes,
                                   double(ids::leadingInteger(m_ui->编辑框_打印宽度->text())),
                                   double(ids::leadingInteger(m_ui->编辑框_打印高度->text())), false);
    // Remembering the path lets takeBackgroundFromBox() recognise this picture and keep the
    // straightened bytes instead of reading the file again.
    m_backgroundPath = path;
    m_backgroundChosen = true;
}

// The picture follows the box: a path typed by hand is read now, a cleared box means none.
bool TemplateInfoDialog::takeBackgroundFromBox() {
    const QString path = m_ui->编辑框_参考背景->text();
    if (path.isEmpty()) {
        m_backgroundChosen = false;
        m_background.clear();
        m_backgroundPath.clear();
        return true;
    }
    // The box still names the picture already held, so its bytes are used as they are.
    if (m_backgroundChosen && path == m_backgroundPath)
        return true;
    QString error;
    const std::optional<QByteArray> bytes = readPictureFile(path, nullptr, &error);
    if (!bytes) {
        m_prompter.message(this, error);
        return false;
    }
    // A path typed by hand is taken as read, without the offer to straighten it.
    m_background = *bytes;
    m_backgroundPath = path;
    m_backgroundChosen = true;
    return true;
}

void TemplateInfoDialog::save() {
    if (m_ui->编辑框_模板名称->text().trimmed().isEmpty()) {
        m_prompter.message(this, QStringLiteral("模板名称不能为空"));
        return;
    }
    // Modify uses the id taken when the dialog was made, not the text in the box.
    const QString id = m_mode == Mode::Add ? m_ui->编辑框_模板编号->text() : m_currentId;
    if (m_mode == Mode::Add) {
        // Trimming serves the test for blanks; the id itself is stored as typed, and so is the
        // name.
        if (id.trimmed().isEmpty()) {
            m_prompter.message(this, QStringLiteral("模板编号不能为空"));
            return;
        }
        if (m_doc.templateExists(id)) {
            m_prompter.message(this, QStringLiteral("模板编号“%1”已存在，请换一个编号。").arg(id));
            return;
        }
    }
    if (ids::leadingInteger(m_ui->编辑框_打印宽度->text()) <= 0 ||
        ids::leadingInteger(m_ui->编辑框_打印高度->text()) <= 0) {
        m_prompter.message(this, kZeroPaperMessage);
        return;
    }
    // Must come before the row is filled, because it may replace or clear the picture and the flag
    // that the row is built from.
    if (!takeBackgroundFromBox())
        return;

    TemplateRow row;
    row.id = id;
    row.name = m_ui->编辑框_模板名称->text();
    // A new template without a chosen picture stores none; the built-in paper is drawn instead.
    row.background = m_backgroundChosen ? m_background : QByteArray();
    row.paperType = m_ui->组合框_证书纸型->currentText();
    row.orientation = m_ui->组合框_纸张方向->currentText();
    row.width = double(ids::leadingInteger(m_ui->编辑框_打印宽度->text()));
    row.height = double(ids::leadingInteger(m_ui->编辑框_打印高度->text()));

    // Checked before anything is written, so a back with different paper does not leave a
    // half-finished save.
    if (!backFits(row))
        return;

    QString error;
    // When modifying without a chosen picture, row.background is empty; the negated flag tells
    // editTemplate() so, and the empty bytes need not be taken for a new picture.
    const bool ok = m_mode == Mode::Add ? m_doc.addTemplate(row, &error)
                                        : m_doc.editTemplate(row, !m_backgroundChosen, &error);
    if (!ok) {
        m_prompter.message(this, error);
        return;
    }
    // The link needs the template's id, so it follows the write of the row. Choosing no back
    // passes an empty id; without offerBacks() the step is skipped.
    if (m_back && !back_sides::setBack(*m_store, id, m_back->currentData().toString(), &error)) {
        m_prompter.message(this, error);
        return;
    }
    // Set once all writes have succeeded.
    m_savedId = id;
    accept();
}
