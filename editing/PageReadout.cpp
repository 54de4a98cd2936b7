#include "editing/PageReadout.h"

#include "editing/PageView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <cmath>

namespace {

double mm(double canvasPixels) {
    return canvasPixels * 25.4 / 96.0;
}

QString oneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

QString px(double canvasPixels) {
    return QString::number(qint64(std::llround(canvasPixels)));
}

} // namespace

PageReadout::PageReadout(PageView& view, QWidget* parent) : QFrame(parent), m_view(view) {
    setObjectName(QStringLiteral("外形框_页面读数"));
    setFrameShape(QFrame::NoFrame);
    // Its own colours: the preview box around it takes the user's background colour, black
    // by default, which would hide the text.
    QPalette own = QApplication::palette();
    for (const auto role : {QPalette::Window, QPalette::WindowText})
        own.setColor(role, own.color(role));
    setPalette(own);
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(4);
    m_item = new QLabel(this);
    m_item->setObjectName(QStringLiteral("标签_项目读数"));
    m_item->setMinimumWidth(40);
    m_item->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_item, 1);
    m_pointer = new QLabel(this);
    m_pointer->setObjectName(QStringLiteral("标签_指针读数"));
    m_pointer->setMinimumWidth(
        m_pointer->fontMetrics().horizontalAdvance(describePointer(QPointF(9999, 9999))));
    row->addWidget(m_pointer);
    m_zoom = new QLabel(this);
    m_zoom->setObjectName(QStringLiteral("标签_缩放比例"));
    row->addWidget(m_zoom);
    const struct {
        const char* name;
        const char* caption;
        std::function<void()> act;
    } buttons[] = {
        {"按钮_适合窗口", "适合窗口", [&view] { view.fitToWindow(); }},
        {"按钮_缩放100", "100%", [&view] { view.setZoom(1.0); }},
        {"按钮_缩放200", "200%", [&view] { view.setZoom(2.0); }},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), this);
        button->setObjectName(QString::fromUtf8(b.name));
        button->setFocusPolicy(Qt::NoFocus); // the page keeps the keys
        button->setFixedHeight(20);
        const int width = button->fontMetrics().horizontalAdvance(button->text()) + 16;
        button->setFixedWidth(width);
        connect(button, &QPushButton::clicked, this, b.act);
        row->addWidget(button);
    }
    connect(&view, &PageView::viewChanged, this, &PageReadout::showValues);
    showValues();
}

QString PageReadout::describeItem(const std::optional<QRectF>& place) {
    if (!place)
        return QString();
    return QStringLiteral("横位 %1 mm (%2 px)   竖位 %3 mm (%4 px)   尺寸 %5 × %6 mm (%7 × %8 px)")
        .arg(oneDecimal(mm(place->left())), px(place->left()), oneDecimal(mm(place->top())),
             px(place->top()), oneDecimal(mm(place->width())), oneDecimal(mm(place->height())),
             px(place->width()), px(place->height()));
}

QString PageReadout::describeItemShort(const std::optional<QRectF>& place) {
    if (!place)
        return QString();
    return QStringLiteral("%1, %2 mm  %3 × %4 mm (%5, %6 · %7 × %8 px)")
        .arg(oneDecimal(mm(place->left())), oneDecimal(mm(place->top())),
             oneDecimal(mm(place->width())), oneDecimal(mm(place->height())), px(place->left()),
             px(place->top()), px(place->width()), px(place->height()));
}

QString PageReadout::describePointer(const std::optional<QPointF>& pointer) {
    if (!pointer)
        return QString();
    return QStringLiteral("指针 %1, %2 mm").arg(oneDecimal(mm(pointer->x())),
                                               oneDecimal(mm(pointer->y())));
}

void PageReadout::showValues() {
    std::optional<QRectF> place;
    if (const auto sel = m_view.selection())
        place = m_view.itemPlace(*sel);
    m_full = describeItem(place);
    m_short = describeItemShort(place);
    m_item->setToolTip(m_full);
    // In full where the line has room, else in fewer words, cut only where even those do not fit.
    const QFontMetrics metrics = m_item->fontMetrics();
    const int room = m_item->width();
    m_item->setText(metrics.horizontalAdvance(m_full) <= room ? m_full
                    : metrics.horizontalAdvance(m_short) <= room
                        ? m_short
                        : metrics.elidedText(m_short, Qt::ElideRight, room));
    m_pointer->setText(describePointer(m_view.pointer()));
    m_zoom->setText(QStringLiteral("%1%").arg(qint64(std::llround(m_view.zoom() * 100))));
}

void PageReadout::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    showValues();
}
