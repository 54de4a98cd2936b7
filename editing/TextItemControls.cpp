#include "editing/TextItemControls.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QSignalBlocker>

namespace {

constexpr const char* kFontFillerProperty = "fontListFiller";

// Adds the installed families just before the list opens, so that opening the window stays
// fast and a font installed meanwhile shows up.
class FontListFiller : public QObject {
public:
    explicit FontListFiller(QComboBox* combo) : QObject(combo), m_combo(combo) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_combo && opensPopup(event))
            fill();
        return false;
    }

private:
    bool opensPopup(QEvent* event) const {
        if (event->type() == QEvent::MouseButtonPress)
            return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F4)
            return true;
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) &&
            key->modifiers().testFlag(Qt::AltModifier))
            return true;
        return !m_combo->isEditable() && key->key() == Qt::Key_Space;
    }

    void fill() {
        QSet<QString> present;
        for (int i = 0; i < m_combo->count(); ++i)
            present.insert(m_combo->itemText(i));
        const QString current = m_combo->currentText();
        const int index = m_combo->currentIndex();
        const QSignalBlocker blocker(m_combo);
        for (const QString& family : QFontDatabase::families()) {
            if (present.contains(family))
                continue;
            present.insert(family);
            m_combo->addItem(family);
        }
        // Adding to an empty editable list would select the first family.
        if (m_combo->isEditable()) {
            m_combo->setEditText(current);
        } else {
            m_combo->setCurrentIndex(index);
        }
    }

    QComboBox* m_combo;
};

} // namespace

void setupFontCombo(QComboBox* combo) {
    if (!combo || combo->property(kFontFillerProperty).toBool())
        return;
    combo->setProperty(kFontFillerProperty, true);
    combo->installEventFilter(new FontListFiller(combo));
}
