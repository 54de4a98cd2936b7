#pragma once

#include <QObject>
#include <QString>

class QAbstractItemView;
class QWidget;

// A line drawn in the empty area of a list that has no rows yet, saying what to do: painted
// over the viewport, never a row of the list, and gone once the list holds anything.
class EmptyListHint : public QObject {
    Q_OBJECT
public:
    EmptyListHint(QAbstractItemView* view, const QString& text);

    QString text() const { return m_text; }
    // Whether the list shows the line now.
    bool showing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* m_view;
    // Kept apart: the viewport still sends events while the list is being destroyed, when
    // the list's own members may no longer be called.
    QWidget* m_viewport;
    QString m_text;
};
