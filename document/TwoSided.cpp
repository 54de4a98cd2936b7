#include "document/TwoSided.h"

#include "store/TemplateRows.h"

namespace two_sided {

int backCell(int cell, int columns, int rows, Flip flip) {
    if (columns <= 0 || rows <= 0 || cell < 0 || cell >= columns * rows)
        return -1;
    const int row = cell / columns;
    const int column = cell % columns;
    return flip == Flip::LongEdge ? row * columns + (columns - 1 - column)
                                  : (rows - 1 - row) * columns + column;
}

Flip seenFlip(Flip flip, const SheetLayoutRow& sheet) {
    if (sheet.widthMm <= sheet.heightMm)
        return flip;
    return flip == Flip::LongEdge ? Flip::ShortEdge : Flip::LongEdge;
}

BackSheet::BackSheet(const SheetLayoutRow& sheet, const QSizeF& cellMm, Flip flip)
    : m_front(sheet_layout::gridOf(sheet)), m_back(m_front), m_cellMm(cellMm),
      m_seen(seenFlip(flip, sheet)) {
    // Turned over, the grid's far edge comes first: the margin there is the back's margin.
    if (m_seen == Flip::LongEdge)
        m_back.leftMm = sheet.widthMm - m_front.leftMm - (m_front.columns - 1) * m_front.pitchXMm -
                        cellMm.width();
    else
        m_back.topMm = sheet.heightMm - m_front.topMm - (m_front.rows - 1) * m_front.pitchYMm -
                       cellMm.height();
}

int BackSheet::cellBehind(int cell) const {
    const sheet_layout::CellPosition p = sheet_layout::cellPosition(m_front, cell);
    const int columns = m_front.columns;
    const int behind = backCell(p.row * columns + p.column, columns, m_front.rows, m_seen);
    if (behind < 0)
        return -1;
    const int column = behind % columns;
    const int row = behind / columns;
    return m_front.downFirst ? column * m_front.rows + row : behind;
}

QPointF BackSheet::originBehind(int cell) const {
    return sheet_layout::cellOrigin(m_back, cellBehind(cell));
}

QList<QRectF> BackSheet::cellRects() const {
    QList<QRectF> rects;
    for (int i = 0; i < m_back.cells(); ++i)
        rects << QRectF(sheet_layout::cellOrigin(m_back, i), m_cellMm);
    return rects;
}

Flip defaultFlip(const TemplateRow& back) {
    return back.orientation == QStringLiteral("纵向") ? Flip::LongEdge : Flip::ShortEdge;
}

Flip defaultFlip(const SheetLayoutRow& sheet) {
    return sheet_layout::portrait(sheet) ? Flip::LongEdge : Flip::ShortEdge;
}

QByteArray cupsSides(Flip flip) {
    return flip == Flip::LongEdge ? QByteArrayLiteral("two-sided-long-edge")
                                  : QByteArrayLiteral("two-sided-short-edge");
}

QString sidesText(Sides sides, Flip flip, Turn turn) {
    switch (sides) {
    case Sides::FrontOnly:
        return QStringLiteral("仅正面");
    case Sides::BackOnly:
        return QStringLiteral("仅背面");
    case Sides::Both:
        break;
    }
    const QString edge =
        flip == Flip::LongEdge ? QStringLiteral("长边翻转") : QStringLiteral("短边翻转");
    return (turn == Turn::Manual ? QStringLiteral("手动双面（%1）") : QStringLiteral("双面（%1）"))
        .arg(edge);
}

QString turnStackMessage(Flip flip, int sheets) {
    const QString turn =
        flip == Flip::LongEdge
            ? QStringLiteral("整叠沿长边（左右）翻面，原来的顶边仍先进纸")
            : QStringLiteral("整叠沿短边（上下）翻面，原来的底边先进纸");
    return QStringLiteral("%1 张正面已打印。请取出整叠纸，不要改变顺序，%2，印好的正面朝上、"
                          "第 1 张在最上面，放回进纸盒。放好后选“确定”打印背面；选“取消”"
                          "则不打印背面。")
        .arg(sheets)
        .arg(turn);
}

} // namespace two_sided
