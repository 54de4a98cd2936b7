/*
 * Presents one kind of the document's items as a table, with the document as the only store: cells
 * are read from it on demand and an edited link is written straight back. Document signals drive
 * the refresh, a full reset when the items change and a repaint of all cells when values or the
 * current item do. The link column has rules of its own, since an item whose text holds fields
 * shows a marker there instead of a link and cannot be edited.
 */
#include "document/ItemTableModel.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>

namespace {

// A small padlock beside a locked item's id.
QImage lockMark() {
    // Drawn on the first call and shared afterwards. Qt counts arc angles in sixteenths of a
    // degree, so 180 * 16 is the upper half circle, and the two short lines join it to the body.
    static const QImage mark = [] {
        QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(60, 60, 60), 1.5));
        p.drawArc(QRectF(3, 1, 6, 7), 0, 180 * 16);
        p.drawLine(QPointF(3, 4.5), QPointF(3, 6));
        p.drawLine(QPointF(9, 4.5), QPointF(9, 6));
        p.fillRect(QRectF(1.5, 6, 9, 5.5), QColor(60, 60, 60));
        return image;
    }();
    return mark;
}

} // namespace

ItemTableModel::ItemTableModel(TemplateDocument& doc, TemplateDocument::Kind kind, QObject* parent)
    : QAbstractTableModel(parent), m_doc(doc), m_kind(kind) {
    connect(&doc, &TemplateDocument::itemsReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    const auto allChanged = [this] {
        // With no rows the last index would be row -1, which is no valid range for dataChanged.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    };
    connect(&doc, &TemplateDocument::valuesChanged, this, allChanged);
    connect(&doc, &TemplateDocument::currentChanged, this,
            [this, allChanged](TemplateDocument::Kind k) {
                // The document reports the current item of each kind, so a change in another
                // grid's kind must not repaint this one.
                if (k == m_kind)
                    allChanged();
            });
}

int ItemTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_doc.count(m_kind);
}

int ItemTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // Column numbers start at 0, so this gives 4 columns with the link column and 3 without it.
    return m_doc.hasData() && !m_doc.data().columns.isEmpty() ? kLinkColumn + 1 : kLinkColumn;
}

QVariant ItemTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const int row = index.row();
    if (index.column() == kLinkColumn) {
        // Fields take precedence over a link. The edit and missing-link roles give an empty string
        // here, so a link still kept for the item is neither offered for editing nor reported as
        // missing.
        if (const QStringList used = m_doc.fieldColumns(m_kind, row); !used.isEmpty()) {
            if (role == Qt::DisplayRole)
                return QStringLiteral("字段");
            // Without loaded data the used columns stand in for the headings, so the note lists
            // the fields and calls none of them missing.
            if (role == Qt::ToolTipRole)
                return fieldsNote(used, m_doc.hasData() ? m_doc.data().columns : used);
            if (role == Qt::EditRole || role == kMissingLinkRole)
                return QString();
        }
    }
    if (index.column() == kLinkColumn && (role == kMissingLinkRole || role == Qt::ToolTipRole)) {
        const QString missing = m_doc.missingLink(m_kind, row);
        // The missing-link role is answered even when nothing is missing, with an empty string. A
        // tool tip with nothing missing falls through to the link's own text below.
        if (role == kMissingLinkRole || !missing.isEmpty())
            return role == kMissingLinkRole ? missing : missingLinkNote(missing);
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case kIdColumn:
            return m_doc.idAt(m_kind, row);
        case kNameColumn:
            return m_doc.nameAt(m_kind, row);
        case kValueColumn:
            return m_doc.shownValue(m_kind, row);
        case kLinkColumn:
            return m_doc.link(m_kind, row);
        }
        return QVariant();
    }
    if (index.column() == kIdColumn && m_doc.isLocked(m_kind, row)) {
        if (role == Qt::DecorationRole)
            return lockMark();
        if (role == Qt::ToolTipRole)
            return QStringLiteral("已锁定");
    }
    // The current row stands out: silver rows, the current one in orange (0xFF8800 as the
    // program stores colours: red + green × 256 + blue × 65536).
    const bool current = row == m_doc.current(m_kind);
    // The link column is left out of both colour roles and keeps the view's own colours.
    if (role == Qt::BackgroundRole && index.column() < kLinkColumn)
        return QBrush(current ? QColor(0x00, 0x88, 0xFF) : QColor(0xC0, 0xC0, 0xC0));
    if (role == Qt::ForegroundRole && index.column() < kLinkColumn)
        return QBrush(current ? Qt::white : Qt::black);
    return QVariant();
}

QVariant ItemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const bool isPicture = m_kind == TemplateDocument::Kind::Picture;
    switch (section) {
    case kIdColumn:
        return QStringLiteral("编号");
    case kNameColumn:
        return isPicture ? QStringLiteral("图片名称") : QStringLiteral("名称");
    case kValueColumn:
        return isPicture ? QStringLiteral("路径") : QStringLiteral("内容");
    case kLinkColumn:
        return QStringLiteral("EXCEL列");
    }
    return QVariant();
}

Qt::ItemFlags ItemTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == kLinkColumn && m_doc.fieldColumns(m_kind, index.row()).isEmpty())
        f |= Qt::ItemIsEditable;
    return f;
}

bool ItemTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // An invalid index has column -1 and is turned away by the column test.
    if (role != Qt::EditRole || index.column() != kLinkColumn || index.row() >= rowCount())
        return false;
    m_doc.setLink(m_kind, index.row(), value.toString());
    return true;
}

QString ItemTableModel::missingLinkNote(const QString& heading) {
    return QStringLiteral("本表格中没有“%1”列，未链接").arg(heading);
}

QString ItemTableModel::fieldsNote(const QStringList& used, const QStringList& headings) {
    QStringList lines{QStringLiteral("字段：") + used.join(QStringLiteral("、"))};
    // The counter field is filled from the item's number and not from the sheet, so it is never
    // reported as lacking. With 姓名 and 奖项 used and only 姓名 among the headings, the note is
    // “字段：姓名、奖项” and a second line “缺“奖项”列”.
    for (const QString& column : used)
        if (column != kCounterField && !headings.contains(column))
            lines << QStringLiteral("缺“%1”列").arg(column);
    return lines.join(QLatin1Char('\n'));
}

QStringList ItemTableModel::linkChoices() const {
    return QStringList{QString()} + m_doc.data().columns;
}
