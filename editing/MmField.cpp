#include "editing/MmField.h"

#include "document/Units.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// The reading inside the box, kept clear of the text and following the box's size.
class MmReading : public QLabel {
public:
    explicit MmReading(QLineEdit* edit) : QLabel(edit), m_edit(edit) {
        setObjectName(edit->objectName() + QStringLiteral("_毫米"));
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
        setPalette(p);
        edit->installEventFilter(this);
        QObject::connect(edit, &QLineEdit::textChanged, this, [this] { refresh(); });
        QObject::connect(edit, &QLineEdit::editingFinished, this, [this] { take(); });
        refresh();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_edit && event->type() == QEvent::Resize)
            place();
        return QLabel::eventFilter(watched, event);
    }

private:
    void refresh() {
        const QString text = m_edit->text();
        // Typing millimetres: they become pixels as soon as the unit is written.
        if (units::typedInMm(text) && text.trimmed().endsWith(QLatin1String("mm"),
                                                              Qt::CaseInsensitive)) {
            take();
            return;
        }
        const auto px = units::pxFromTyped(text);
        setText(px ? QStringLiteral("%1 mm").arg(units::mmText(double(*px))) : QString());
        place();
    }
    void take() {
        const QString text = m_edit->text();
        if (!units::typedInMm(text))
            return;
        const auto px = units::pxFromTyped(text);
        if (!px)
            return;
        m_edit->setToolTip(QStringLiteral("%1 → %2 px（%3 mm）")
                               .arg(text.trimmed())
                               .arg(*px)
                               .arg(QString::number(units::mmFromPx(double(*px)), 'f', 2)));
        m_edit->setText(QString::number(*px));
    }
    void place() {
        const int width = fontMetrics().horizontalAdvance(QStringLiteral("-0000.0 mm"));
        setGeometry(m_edit->width() - width - 6, 0, width, m_edit->height());
        m_edit->setTextMargins(0, 0, width + 4, 0);
        QLabel::show();
    }

    QLineEdit* m_edit;
};

} // namespace

namespace mm_field {

void attach(QLineEdit* edit) {
    if (edit && !edit->findChild<QLabel*>(edit->objectName() + QStringLiteral("_毫米")))
        new MmReading(edit);
}

void attachAll(QWidget* parent, const QStringList& names) {
    for (const QString& name : names)
        attach(parent->findChild<QLineEdit*>(name));
}

} // namespace mm_field
