#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// Rows compare field by field, so a test of a write or an undo that drops a field fails.

// One row of 模板主表. Sizes are whole millimetres.
struct TemplateRow {
    QString id;
    QString name;
    QByteArray background;
    QString paperType;
    double width = 0;
    double height = 0;
    QString orientation;
    bool operator==(const TemplateRow&) const = default;
};

// A text's box: one row of 文本排版表. Sizes are canvas pixels. Width 0 means no box; the
// default value is what an item without a row has, and lays the text out as typed.
struct TextBox {
    enum Align { Start = 0, Center = 1, End = 2 };        // 左/上, 中, 右/下
    // 排版方式: 按原样, 自动换行, 缩小适应 (one line per typed line), 换行并缩小 (wrapped at the
    // width, shrunk until the lines fit the height)
    enum Mode { AsTyped = 0, Wrap = 1, ShrinkToFit = 2, WrapAndShrink = 3 };
    static constexpr int kLastMode = WrapAndShrink;
    double width = 0;
    double height = 0; // 0: no height, the text runs down as far as it needs
    int hAlign = Start;
    int vAlign = Start;
    int mode = AsTyped;
    double minSize = 6;       // points; shrinking stops here
    double letterSpacing = 0; // px added between characters
    double lineSpacing = 0;   // px added between lines (columns when vertical)
    bool vertical = false;    // characters top to bottom, columns right to left

    bool hasBox() const { return width > 0; }
    bool operator==(const TextBox&) const = default;
};

// One row of 文本内容表. Positions are canvas pixels, size is points on the 96-dpi canvas.
struct TextItemRow {
    qint64 rowId = 0;
    QString templateId;
    QString id;
    QString name;
    QString content;
    QString font;
    double size = 0;
    int color = 0;
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
    bool underline = false;
    double angle = 0;
    double left = 0;
    double top = 0;
    bool visible = true;
    TextBox box; // its row of 文本排版表, when it has one
    // 字段为空时不打印此项: its row of 文本字段表. When every field of the text comes out empty,
    // the text does not print.
    bool hideWhenFieldsEmpty = false;
    bool operator==(const TextItemRow&) const = default;
};

// One row of 图片表. Sizes and positions are canvas pixels.
struct PictureItemRow {
    qint64 rowId = 0;
    QString templateId;
    QString id;
    QString name;
    QString path;
    QByteArray content;
    double width = 0;
    double height = 0;
    double left = 0;
    double top = 0;
    bool visible = true;
    bool operator==(const PictureItemRow&) const = default;
};

// One row of 条码表. Positions and sizes are canvas pixels, as for pictures; the angle is
// 0, 90, 180 or 270 degrees counter-clockwise.
struct CodeItemRow {
    qint64 rowId = 0;
    QString templateId;
    QString id;
    QString name;
    QString symbology = QStringLiteral("QR"); // QR, DataMatrix, PDF417, Code128, Code39, EAN13, GS1-128
    QString content;
    QString errorLevel = QStringLiteral("M"); // L, M, Q, H: QR only
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    int angle = 0;
    int color = 0;
    bool showText = true; // the human-readable line under linear codes
    bool visible = true;
    bool operator==(const CodeItemRow&) const = default;
};

// How a counter numbers: ByRow gives data row n start + (n − 1) × step whatever rows are
// printed; ByOrder gives the k-th printed sheet start + k × step. A row of 计数表 without a
// mode is ByOrder, which is what every counter meant before the mode was kept; new counters
// are made ByRow (the counter dialog, `printdesk counter`).
enum class CounterMode { ByRow, ByOrder };

// One row of 计数表: a text's or code's running number, prefix + the number padded with zeros
// to `digits` + suffix.
struct CounterRow {
    QString itemId;
    QString prefix;
    qint64 start = 1;
    qint64 step = 1;
    int digits = 4;
    QString suffix;
    CounterMode mode = CounterMode::ByOrder;
    bool operator==(const CounterRow&) const = default;

    // The bounds a stored counter keeps, so that no number a batch can reach overflows: a
    // start within ±kMaxNumber, a step within ±kMaxStep, 0 to kMaxDigits digits.
    static constexpr qint64 kMaxNumber = 999'999'999'999'999;
    static constexpr qint64 kMaxStep = 1'000'000;
    static constexpr int kMaxDigits = 18;
};

// A line of an item list: 编号, 名称, 内容 (text) or 编号, 图片名称, 路径 (picture).
struct ItemListEntry {
    QString id;
    QString name;
    QString third;
};

// Rows of one template as one undo step puts them: each listed item id gets exactly the row
// given (its ID too) or none; the template row, when given, is written whole.
struct RowChange {
    std::optional<TemplateRow> tpl;
    // What writing `tpl` does: replaces the stored row, adds a new template, or takes the
    // template away with every row that belongs to it.
    enum class TemplateWrite { Update, Insert, Delete };
    TemplateWrite tplWrite = TemplateWrite::Update;
    QList<std::pair<QString, std::optional<TextItemRow>>> texts;
    QList<std::pair<QString, std::optional<PictureItemRow>>> pictures;
    QList<std::pair<QString, std::optional<CodeItemRow>>> codes;
    QList<std::pair<QString, std::optional<CounterRow>>> counters; // keyed by item id
};
