#pragma once

#include <QFrame>
#include <QPointF>
#include <QRectF>
#include <optional>

class PageView;
class QLabel;
class QPushButton;

// The read-out line under the page: the selected item's 横位 / 竖位 and size in millimetres
// and canvas pixels, the pointer's place on the paper, the zoom and its buttons (适合窗口,
// 100%, 200%).
class PageReadout : public QFrame {
    Q_OBJECT
public:
    PageReadout(PageView& view, QWidget* parent);

    // The item's corner and size, given in canvas pixels.
    static QString describeItem(const std::optional<QRectF>& place);
    // The same in fewer words, for a line too short for the first.
    static QString describeItemShort(const std::optional<QRectF>& place);
    // The pointer's place on the paper, given in canvas pixels.
    static QString describePointer(const std::optional<QPointF>& pointer);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showValues();

    PageView& m_view;
    QLabel* m_item;
    QLabel* m_pointer;
    QLabel* m_zoom;
    QString m_full;
    QString m_short;
};
