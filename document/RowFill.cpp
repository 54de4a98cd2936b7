/*
 * Turns one row of a data table into the content of a page's texts, codes and pictures. Items
 * reach their data in two ways: a link from item id to column name replaces the whole content,
 * while fields inside the typed content are filled in place. Both look columns up by exact
 * heading, which is why headings are first made unique. Field filling reads the typed rows and
 * writes over the filled ones, so it has to run after the link filling for an item that has both.
 */
#include "document/RowFill.h"

#include "render/PictureFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

// A blank heading is named by its 1-based position; other headings keep their spaces, as trimming
// serves only the blank test. The result has one name per heading, in the same order, so an index
// into it is still the column's index.
QStringList uniqueColumnNames(const QStringList& headings) {
    // Names taken so far, and for each heading the suffix to try next: thousands of equal
    // headings (a column repeated across a sheet) take linear time, not cubic.
    QSet<QString> taken;
    QHash<QString, int> nextSuffix;
    QStringList out;
    out.reserve(headings.size());
    for (int i = 0; i < headings.size(); ++i) {
        const QString base =
            headings[i].trimmed().isEmpty() ? QStringLiteral("第%1列").arg(i + 1) : headings[i];
        QString name = base;
        if (taken.contains(name)) {
            int& n = nextSuffix[base];
            // A new entry starts at 0, so the first repeat is lifted to suffix 2. Headings A, A,
            // A(2), A become A, A(2), A(2)(2), A(3): the loop also steps over names that another
            // heading already took.
            n = std::max(n, 2);
            do
                name = QStringLiteral("%1(%2)").arg(base).arg(n++);
            while (taken.contains(name));
        }
        taken.insert(name);
        out << name;
    }
    return out;
}

// The match is exact, case and spaces included; an item without a name or a matching column gets
// no link.
QHash<QString, QString> linksByName(const QList<TextItemRow>& texts, const QStringList& columns) {
    QHash<QString, QString> links;
    for (const TextItemRow& t : texts)
        if (!t.name.isEmpty() && columns.contains(t.name))
            links.insert(t.id, t.name);
    return links;
}

// A column the table lacks reads the same as an empty cell; callers that must tell them apart look
// up the index themselves.
QString cellValue(const DataTable& table, int row, const QString& column) {
    const int c = table.columns.indexOf(column);
    return c < 0 ? QString() : table.rows.cell(row, c);
}

namespace {

template <typename Row>
void fillContent(QList<Row>& rows, const QHash<QString, QString>& links, const DataTable& table,
                 int row) {
    if (links.isEmpty())
        return;
    for (Row& r : rows) {
        const auto it = links.find(r.id);
        // An unlinked item keeps its content, but one linked to a column the table lacks is
        // emptied.
        if (it != links.end() && !it->isEmpty())
            r.content = cellValue(table, row, *it);
    }
}

} // namespace

void fillTexts(QList<TextItemRow>& texts, const QHash<QString, QString>& links,
               const DataTable& table, int row) {
    fillContent(texts, links, table, row);
}

void fillCodes(QList<CodeItemRow>& codes, const QHash<QString, QString>& links,
               const DataTable& table, int row) {
    fillContent(codes, links, table, row);
}

QString resolveCellPath(const DataTable& table, const QString& cell) {
    const QString path = cell.trimmed();
    if (path.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(path))
        return path;
    // A relative path starts at the table's own folder, not the working directory: with the table
    // at /data/list.xlsx, img/a.png gives /data/img/a.png.
    return QFileInfo(table.sourcePath).absoluteDir().filePath(path);
}

void fillPictures(QList<PictureItemRow>& pictures, const QHash<QString, QString>& links,
                  const DataTable& table, int row, QStringList* missing) {
    for (PictureItemRow& p : pictures) {
        const auto it = links.find(p.id);
        if (it == links.end() || it->isEmpty())
            continue;
        const QString path = resolveCellPath(table, cellValue(table, row, *it));
        p.path = path;
        // Cleared before reading, so a failed read cannot leave the earlier picture in place.
        p.content.clear();
        if (path.isEmpty())
            continue;
        // The same checks as a picture chosen in a dialog: a cell naming a device, a huge file or
        // something that is no picture must neither hang nor exhaust memory mid-batch.
        if (const auto bytes = readPictureFile(path, nullptr, nullptr))
            p.content = *bytes;
        if (!p.content.isEmpty())
            continue;
        // Named once, as a missing file; the page then draws no picture here.
        p.path.clear();
        if (missing && !missing->contains(path))
            missing->append(path);
    }
}

fields::Filled fillItemFields(const QString& typed, const DataTable* table, int row,
                              const std::optional<QString>& number) {
    // Without a table only the counter field is replaced; other fields stay as typed.
    if (!table) {
        fields::Filled f;
        f.text = typed;
        if (number)
            f.text.replace(QStringLiteral("${%1}").arg(kCounterField), *number);
        return f;
    }
    // A workbook's date cell is formatted from its own date, whatever text it shows.
    const auto date = [&](const QString& column) -> std::optional<QDate> {
        // The running number wins over a column with the same heading, here and in the text lookup
        // below.
        if (table->dates.isEmpty() || (number && column == kCounterField))
            return std::nullopt;
        const int c = table->columns.indexOf(column);
        const std::optional<QDateTime> value = c < 0 ? std::nullopt : table->dateAt(row, c);
        return value ? std::optional<QDate>(value->date()) : std::nullopt;
    };
    return fields::fill(
        typed,
        [&](const QString& column) -> std::optional<QString> {
            if (number && column == kCounterField)
                return number;
            const int c = table->columns.indexOf(column);
            // No value marks a missing column, as distinct from a cell that is empty.
            if (c < 0)
                return std::nullopt;
            return table->rows.cell(row, c);
        },
        date);
}

namespace {

template <typename Row>
void fillFieldsOf(QList<Row>& rows, const QList<Row>& typed, const DataTable* table, int row,
                  const ItemNumber& number, QList<fields::Problem>* problems) {
    // Rows and typed are paired by index, so both lists must hold the same items in the same
    // order.
    const qsizetype n = std::min(rows.size(), typed.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (!fields::hasFields(typed[i].content))
            continue;
        fields::Filled f = fillItemFields(typed[i].content, table, row,
                                          number ? number(typed[i].id) : std::nullopt);
        rows[i].content = std::move(f.text);
        // Visibility is only ever switched off here, so rows reused for another record must have
        // it restored first.
        if constexpr (std::is_same_v<Row, TextItemRow>)
            if (typed[i].hideWhenFieldsEmpty && f.allEmpty)
                rows[i].visible = false;
        if (problems)
            *problems += f.problems;
    }
}

} // namespace

void fillTextFields(QList<TextItemRow>& texts, const QList<TextItemRow>& typed,
                    const DataTable* table, int row, const ItemNumber& number,
                    QList<fields::Problem>* problems) {
    fillFieldsOf(texts, typed, table, row, number, problems);
}

void fillCodeFields(QList<CodeItemRow>& codes, const QList<CodeItemRow>& typed,
                    const DataTable* table, int row, const ItemNumber& number,
                    QList<fields::Problem>* problems) {
    fillFieldsOf(codes, typed, table, row, number, problems);
}
