#include "document/SheetLayout.h"

#include "render/Page.h"

#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace sheet_layout {

namespace {

// Lengths are shown and compared to a hundredth of a millimetre: the stock's own figures have
// no finer step, and a cell that ends within it of the edge fits.
constexpr double kTolerance = 0.005;

QString mm(double v) {
    QString t = QString::number(v, 'f', 2);
    if (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    return t;
}

// The margins that centre `count` cells of `cell` at `pitch` on a side of `side`.
double centred(double side, int count, double pitch, double cell) {
    return std::max(0.0, (side - ((count - 1) * pitch + cell)) / 2);
}

CatalogueEntry stock(const char* name, const char* key, int columns, int rows, double cellW,
                     double cellH, double gapX = 0, double gapY = 0) {
    CatalogueEntry e{QString::fromUtf8(name), QString::fromUtf8(key), 210, 297, columns, rows,
                     cellW, cellH};
    e.pitchXMm = cellW + gapX;
    e.pitchYMm = cellH + gapY;
    e.leftMm = std::round(centred(e.widthMm, columns, e.pitchXMm, cellW) * 100) / 100;
    e.topMm = std::round(centred(e.heightMm, rows, e.pitchYMm, cellH) * 100) / 100;
    return e;
}

CatalogueEntry plain(const char* name, const char* key, double w, double h) {
    return CatalogueEntry{QString::fromUtf8(name), QString::fromUtf8(key), w, h};
}

} // namespace

CellPosition cellPosition(const CellGrid& grid, int index) {
    const int columns = std::max(grid.columns, 1);
    const int rows = std::max(grid.rows, 1);
    if (grid.downFirst)
        return {index / rows, index % rows};
    return {index % columns, index / columns};
}

QPointF cellOrigin(const CellGrid& grid, int index) {
    const CellPosition p = cellPosition(grid, index);
    return {grid.leftMm + p.column * grid.pitchXMm, grid.topMm + p.row * grid.pitchYMm};
}

QPointF mirroredCellOrigin(const CellGrid& grid, int index, double sheetWidthMm,
                           double cellWidthMm) {
    const QPointF front = cellOrigin(grid, index);
    return {sheetWidthMm - front.x() - cellWidthMm, front.y()};
}

CellGrid gridOf(const SheetLayoutRow& l) {
    return {l.columns, l.rows, l.leftMm, l.topMm, l.pitchXMm, l.pitchYMm, l.downFirst};
}

bool portrait(const SheetLayoutRow& layout) {
    return layout.orientation == QStringLiteral("纵向");
}

QString check(const SheetLayoutRow& l, const QSizeF& cellMm) {
    if (!(l.widthMm > 0) || !(l.heightMm > 0))
        return QStringLiteral("拼版的纸张宽度和高度必须大于 0。");
    if (l.columns < 1 || l.rows < 1 || l.columns > 50 || l.rows > 50)
        return QStringLiteral("拼版的列数和行数必须在 1 到 50 之间。");
    if (!(cellMm.width() > 0) || !(cellMm.height() > 0))
        return QStringLiteral("模板的纸张宽度和高度必须大于 0，才能拼版。");
    if (l.leftMm < 0 || l.topMm < 0)
        return QStringLiteral("拼版的左边距和上边距不能小于 0。");
    QStringList problems;
    if (l.columns > 1 && l.pitchXMm + kTolerance < cellMm.width())
        problems << QStringLiteral("列距 %1 mm 小于格宽 %2 mm，相邻两列重叠 %3 mm")
                        .arg(mm(l.pitchXMm), mm(cellMm.width()),
                             mm(cellMm.width() - l.pitchXMm));
    if (l.rows > 1 && l.pitchYMm + kTolerance < cellMm.height())
        problems << QStringLiteral("行距 %1 mm 小于格高 %2 mm，相邻两行重叠 %3 mm")
                        .arg(mm(l.pitchYMm), mm(cellMm.height()),
                             mm(cellMm.height() - l.pitchYMm));
    const double right = l.leftMm + (l.columns - 1) * l.pitchXMm + cellMm.width();
    const double bottom = l.topMm + (l.rows - 1) * l.pitchYMm + cellMm.height();
    if (right > l.widthMm + kTolerance)
        problems << QStringLiteral("最右一列超出纸张右边 %1 mm").arg(mm(right - l.widthMm));
    if (bottom > l.heightMm + kTolerance)
        problems << QStringLiteral("最下一行超出纸张下边 %1 mm").arg(mm(bottom - l.heightMm));
    if (problems.isEmpty())
        return {};
    return QStringLiteral("%1 × %2 mm 的格子按 %3 列 × %4 行放不进 %5 × %6 mm 的纸：")
               .arg(mm(cellMm.width()), mm(cellMm.height()))
               .arg(l.columns)
               .arg(l.rows)
               .arg(mm(l.widthMm), mm(l.heightMm)) +
           problems.join(QStringLiteral("；")) + QStringLiteral("。");
}

const QList<CatalogueEntry>& catalogue() {
    // Stock sheets: the common A4 die-cut stock sold for name cards, labels and badges, cells
    // of the sizes printed on their packets, butted together unless said, the grid centred on
    // the sheet (the margins are computed so). The 2 × 7 labels of 99.1 × 38.1 mm are the
    // usual 14-up stock with 2.5 mm between its two columns. The plain sheets are the paper
    // types 组合框_证书纸型 already offers.
    static const QList<CatalogueEntry> list = {
        stock("A4 名片 2×5（90×54 mm）", "a4-cards-2x5", 2, 5, 90, 54),
        stock("A4 标签 3×7（70×42.3 mm）", "a4-labels-3x7", 3, 7, 70, 42.3),
        stock("A4 标签 3×8（70×37 mm）", "a4-labels-3x8", 3, 8, 70, 37),
        stock("A4 标签 2×7（99.1×38.1 mm）", "a4-labels-2x7", 2, 7, 99.1, 38.1, 2.5),
        stock("A4 胸卡 2×4（90×65 mm）", "a4-badges-2x4", 2, 4, 90, 65),
        plain("A4纵向 210*297 mm", "a4", 210, 297),
        plain("大20开 238*170 mm", "da20kai", 238, 170),
    };
    return list;
}

std::optional<SheetLayoutRow> fromCatalogue(const QString& nameOrKey, const QSizeF& cellMm) {
    for (const CatalogueEntry& e : catalogue()) {
        if (e.name != nameOrKey && e.key != nameOrKey)
            continue;
        SheetLayoutRow l;
        l.sheetName = e.name;
        l.widthMm = e.widthMm;
        l.heightMm = e.heightMm;
        l.orientation = e.widthMm > e.heightMm ? QStringLiteral("横向") : QStringLiteral("纵向");
        if (e.columns > 0) {
            l.columns = e.columns;
            l.rows = e.rows;
            l.leftMm = e.leftMm;
            l.topMm = e.topMm;
            l.pitchXMm = e.pitchXMm;
            l.pitchYMm = e.pitchYMm;
        } else {
            const auto fit = [](double side, double cell) {
                return cell > 0 ? std::max(1, int(std::floor((side + kTolerance) / cell))) : 1;
            };
            l.columns = fit(e.widthMm, cellMm.width());
            l.rows = fit(e.heightMm, cellMm.height());
            l.pitchXMm = cellMm.width();
            l.pitchYMm = cellMm.height();
            l.leftMm = std::round(centred(e.widthMm, l.columns, l.pitchXMm, cellMm.width()) * 100) /
                       100;
            l.topMm = std::round(centred(e.heightMm, l.rows, l.pitchYMm, cellMm.height()) * 100) /
                      100;
        }
        return l;
    }
    return std::nullopt;
}

Page sheetPage(const SheetLayoutRow& layout) {
    Page page;
    page.widthMm = layout.widthMm;
    page.heightMm = layout.heightMm;
    page.portrait = portrait(layout);
    page.drawBackground = false;
    return page;
}

QList<QRectF> cellRects(const SheetLayoutRow& layout, const QSizeF& cellMm) {
    const CellGrid grid = gridOf(layout);
    QList<QRectF> rects;
    for (int i = 0; i < grid.cells(); ++i)
        rects << QRectF(cellOrigin(grid, i), cellMm);
    return rects;
}

std::optional<int> fillSheetCopies(int perSheet, int startCell, int records) {
    if (records <= 1)
        return std::max(perSheet - startCell, 1);
    if (startCell > 0)
        return std::nullopt;
    return perSheet;
}

namespace {

std::optional<std::pair<double, double>> twoNumbers(const QString& text, const QRegularExpression& sep) {
    const QStringList parts = text.trimmed().split(sep);
    if (parts.size() != 2)
        return std::nullopt;
    static const QRegularExpression plainNumber(QStringLiteral("^\\d+(\\.\\d+)?$"));
    for (const QString& p : parts)
        if (!plainNumber.match(p.trimmed()).hasMatch())
            return std::nullopt;
    return std::make_pair(parts[0].trimmed().toDouble(), parts[1].trimmed().toDouble());
}

} // namespace

std::optional<QSizeF> parseSize(const QString& text) {
    static const QRegularExpression sep(QStringLiteral("[xX×*]"));
    const auto v = twoNumbers(text, sep);
    return v ? std::optional<QSizeF>(QSizeF(v->first, v->second)) : std::nullopt;
}

std::optional<QPointF> parsePair(const QString& text) {
    static const QRegularExpression sep(QStringLiteral(","));
    const auto v = twoNumbers(text, sep);
    return v ? std::optional<QPointF>(QPointF(v->first, v->second)) : std::nullopt;
}

QList<int> consecutiveCells(int pages, int startCell) {
    QList<int> cells;
    cells.reserve(pages);
    for (int i = 0; i < pages; ++i)
        cells << startCell + i;
    return cells;
}

QList<QList<int>> pagesBySheet(const QList<int>& cells, int perSheet) {
    QMap<int, QList<int>> bySheet;
    perSheet = std::max(perSheet, 1);
    for (int page = 0; page < cells.size(); ++page)
        bySheet[cells[page] / perSheet] << page;
    return bySheet.values();
}

QStringList describe(const SheetLayoutRow& l) {
    return {QStringLiteral("纸型\t%1").arg(l.sheetName.isEmpty() ? kCustomSheet : l.sheetName),
            QStringLiteral("纸张\t%1×%2 mm").arg(mm(l.widthMm), mm(l.heightMm)),
            QStringLiteral("纸张方向\t%1").arg(l.orientation),
            QStringLiteral("格数\t%1 列 × %2 行").arg(l.columns).arg(l.rows),
            QStringLiteral("边距\t左 %1 mm，上 %2 mm").arg(mm(l.leftMm), mm(l.topMm)),
            QStringLiteral("间距\t列距 %1 mm，行距 %2 mm").arg(mm(l.pitchXMm), mm(l.pitchYMm)),
            QStringLiteral("顺序\t%1")
                .arg(l.downFirst ? QStringLiteral("先竖后横") : QStringLiteral("先横后竖"))};
}

} // namespace sheet_layout
