#include "widgets/CellToolTips.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace {

class CutCellToolTips : public QObject {
public:
    explicit CutCellToolTips(QAbstractItemView* view) : QObject(view), m_view(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || watched != m_view->viewport())
            return QObject::eventFilter(watched, event);
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_view->indexAt(help->pos());
        if (!index.isValid() || !index.data(Qt::ToolTipRole).toString().isEmpty() ||
            m_view->indexWidget(index))
            return QObject::eventFilter(watched, event);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect cell = m_view->visualRect(index);
        // The item delegate keeps a margin of this much on either side of the text.
        const int margin =
            m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1;
        const bool hasCheck = index.flags() & Qt::ItemIsUserCheckable;
        const int room = cell.width() - 2 * margin - (hasCheck ? cell.height() : 0);
        if (!text.isEmpty() && m_view->fontMetrics().horizontalAdvance(text) > room)
            QToolTip::showText(help->globalPos(), text, m_view->viewport(), cell);
        else
            QToolTip::hideText();
        return true;
    }

private:
    QAbstractItemView* m_view;
};

} // namespace

void showCutCellsInToolTips(QAbstractItemView* view) {
    view->viewport()->installEventFilter(new CutCellToolTips(view));
}
