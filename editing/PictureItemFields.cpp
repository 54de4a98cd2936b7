#include "editing/PictureItemFields.h"

#include "editing/MmField.h"
#include "store/Identifiers.h"
#include "ui_PictureItemDialogFields.h"
#include "ui_PictureItemFields.h"

#include <QScopedValueRollback>
#include <cmath>

namespace {

QString wholeNumber(double value) {
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

double leadingNumber(const QLineEdit* edit) {
    return double(ids::leadingInteger(edit->text()));
}

} // namespace

// A control renamed in either form fails to compile here instead of reading as empty.
template <class Form>
PictureItemFields::Controls PictureItemFields::controlsOf(const Form& f, QLineEdit* name) {
    return {name,           f.编辑框_图片路径, f.超级按钮_选择图片文件, f.编辑框_图片横位,
            f.编辑框_图片竖位, f.编辑框_图片宽度, f.编辑框_图片高度,       f.选择框_图片是否显示};
}

PictureItemFields::PictureItemFields(QWidget* parent, Look look) : QWidget(parent) {
    if (look == Look::Panel) {
        Ui::PictureItemFields form;
        form.setupUi(this);
        m_controls = controlsOf(form, nullptr);
    } else {
        Ui::PictureItemDialogFields form;
        form.setupUi(this);
        m_controls = controlsOf(form, form.编辑框_图片名称);
    }
    const Controls& c = m_controls;
    for (QLineEdit* e : {c.left, c.top, c.width, c.height})
        mm_field::attach(e);
    const auto changed = [this] {
        if (!m_filling)
            emit edited();
    };
    for (QLineEdit* e : {c.name, c.path, c.left, c.top, c.width, c.height})
        if (e)
            connect(e, &QLineEdit::textChanged, this, changed);
    connect(c.visible, &QCheckBox::toggled, this, changed);
    connect(c.choose, &QToolButton::clicked, this, &PictureItemFields::chooseFileRequested);
}

PictureItemFields::~PictureItemFields() = default;

PictureItemRow PictureItemFields::read() const {
    const Controls& c = m_controls;
    PictureItemRow row;
    if (c.name)
        row.name = c.name->text();
    row.path = c.path->text();
    if (row.path == m_chosenPath)
        row.content = m_chosenBytes;
    row.left = leadingNumber(c.left);
    row.top = leadingNumber(c.top);
    row.width = leadingNumber(c.width);
    row.height = leadingNumber(c.height);
    row.visible = c.visible->isChecked();
    return row;
}

void PictureItemFields::fill(const PictureItemRow& row) {
    const QScopedValueRollback filling(m_filling, true);
    const Controls& c = m_controls;
    if (c.name)
        c.name->setText(row.name);
    c.path->setText(row.path);
    c.left->setText(wholeNumber(row.left));
    c.top->setText(wholeNumber(row.top));
    c.width->setText(wholeNumber(row.width));
    c.height->setText(wholeNumber(row.height));
    c.visible->setChecked(row.visible);
}

void PictureItemFields::setChosenFile(const QString& path, const QByteArray& bytes) {
    // The bytes first: the path's change is an edit, and its reader wants them.
    m_chosenPath = path;
    m_chosenBytes = bytes;
    m_controls.path->setText(path);
}

void PictureItemFields::setSize(QSize size) {
    m_controls.width->setText(QString::number(size.width()));
    m_controls.height->setText(QString::number(size.height()));
}
