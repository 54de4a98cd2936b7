#pragma once

#include "data/DataTable.h"
#include "document/Fields.h"
#include "store/TemplateRows.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

// Which item takes which spreadsheet column: item id (文本编号 / 图片编号 / 条码编号) to column
// heading.
struct DataLinks {
    QHash<QString, QString> textColumns;
    QHash<QString, QString> pictureColumns;
    QHash<QString, QString> codeColumns;
};

// Headings as the link lists offer them: an empty one becomes "第N列", a repeated one gets
// "(2)", "(3)"..., so every column can be linked and a link names exactly one column.
QStringList uniqueColumnNames(const QStringList& headings);

// Text items whose 文本名称 equals a column heading, linked to that column.
QHash<QString, QString> linksByName(const QList<TextItemRow>& texts, const QStringList& columns);

// The value of `column` in data row `row` (0-based); empty when either is out of range.
QString cellValue(const DataTable& table, int row, const QString& column);

// Linked texts take the row's values.
void fillTexts(QList<TextItemRow>& texts, const QHash<QString, QString>& links,
               const DataTable& table, int row);

// Linked codes encode the row's values.
void fillCodes(QList<CodeItemRow>& codes, const QHash<QString, QString>& links,
               const DataTable& table, int row);

// Linked pictures draw the file their cell names, a relative path taken from the
// spreadsheet's folder. A missing or unreadable file draws nothing on this sheet; its
// path is added to `missing`.
void fillPictures(QList<PictureItemRow>& pictures, const QHash<QString, QString>& links,
                  const DataTable& table, int row, QStringList* missing);

// Absolute path of a picture named in a cell.
QString resolveCellPath(const DataTable& table, const QString& cell);

// The running number an item shows on the page, by item id; nothing when it has none.
using ItemNumber = std::function<std::optional<QString>(const QString& itemId)>;

// The heading that stands for an item's running number inside its text.
inline const QString kCounterField = QStringLiteral("计数");

// `typed` with its fields filled from data row `row`: a heading's cell, and 计数 the item's
// running number `number` when it has one (a sheet's own 计数 column otherwise). Without a
// table only 计数 is filled; the other fields show as typed.
fields::Filled fillItemFields(const QString& typed, const DataTable* table, int row,
                              const std::optional<QString>& number);

// Texts and codes whose typed content (`typed`, the same items in the same order) holds
// fields take it filled, whatever a link or a running number put there. The fields' problems
// are added to `problems` when given.
void fillTextFields(QList<TextItemRow>& texts, const QList<TextItemRow>& typed,
                    const DataTable* table, int row, const ItemNumber& number,
                    QList<fields::Problem>* problems = nullptr);
void fillCodeFields(QList<CodeItemRow>& codes, const QList<CodeItemRow>& typed,
                    const DataTable* table, int row, const ItemNumber& number,
                    QList<fields::Problem>* problems = nullptr);
