#include "widgets/EmptyListHint.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>

EmptyListHint::EmptyListHint(QAbstractItemView* view, const QString& text)
    : QObject(view), m_view(view), m_viewport(view->viewport()), m_text(text) {
    m_viewport->installEventFilter(this);
}

bool EmptyListHint::showing() const {
    const QAbstractItemModel* model = m_view->model();
    return !model || model->rowCount(m_view->rootIndex()) == 0;
}

bool EmptyListHint::eventFilter(QObject* watched, QEvent* event) {
    // The viewport's background is already filled when its paint event comes; the list draws
    // no rows over an empty model, so the line stays.
    if (event->type() == QEvent::Paint && watched == m_viewport && showing()) {
        QWidget* viewport = m_viewport;
        QPainter painter(viewport);
        painter.setPen(viewport->palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport->rect().adjusted(8, 8, -8, -8),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
    }
    return QObject::eventFilter(watched, event);
}
