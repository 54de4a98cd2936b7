#pragma once

#include "document/TemplateDocument.h"

#include <QAbstractTableModel>

// One item grid over the document (texts, pictures or codes): 编号, 名称 (图片名称), 内容 (路径), and EXCEL列 while data is
// loaded. The current item's row stands out. EXCEL列 is edited to link the item to a column.
class ItemTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kIdColumn = 0;
    static constexpr int kNameColumn = 1;
    static constexpr int kValueColumn = 2;
    static constexpr int kLinkColumn = 3;
    // EXCEL列: the heading a kept link names that the loaded sheet lacks, empty otherwise.
    static constexpr int kMissingLinkRole = Qt::UserRole + 1;

    ItemTableModel(TemplateDocument& doc, TemplateDocument::Kind kind, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    TemplateDocument::Kind kind() const { return m_kind; }
    // Headings a link can take: "" (no link) and the data's columns.
    QStringList linkChoices() const;
    // The grid's note on a kept link whose heading the sheet lacks.
    static QString missingLinkNote(const QString& heading);
    // The EXCEL列 tool tip of an item holding fields: the headings it uses, and those that
    // `headings` (the loaded sheet's) lack.
    static QString fieldsNote(const QStringList& used, const QStringList& headings);

private:
    TemplateDocument& m_doc;
    TemplateDocument::Kind m_kind;
};
