#pragma once

#include "render/ImageSource.h"
#include "store/TemplateRows.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

// One text draw, with every value it needs. Positions are canvas pixels (96 per inch).
struct TextDraw {
    QString id; // 文本编号, to name the item when its text overflows its box
    QString text;
    QString font;
    double size = 0; // points on the 96-dpi canvas: pixel size = size * 96 / 72
    int color = 0;   // red + green * 256 + blue * 65536
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    double angle = 0; // degrees, counter-clockwise about the top-left corner
    QPointF pos;      // top-left corner of the text (of its box, when it has one)
    bool visible = true;
    TextBox box;
};

// One picture draw: the decoded picture stretched over `rect` (canvas pixels).
struct PictureDraw {
    std::shared_ptr<const ImageSource> image; // null or undecodable: nothing drawn
    QRectF rect;
    bool visible = true;
    QString label{}; // how messages name it: 图片名称（图片编号）, and the file it came from
    bool emptyFile = false; // a stored picture of 0 bytes: broken like any undecodable one
};

class CodeSymbol;

// One code draw: the encoded symbol fitted into `rect` (canvas pixels), turned by `angle`
// (0, 90, 180, 270 degrees counter-clockwise). A symbol that failed to encode draws nothing.
struct CodeDraw {
    std::shared_ptr<const CodeSymbol> symbol;
    QRectF rect;
    int angle = 0;
    int color = 0; // red + green * 256 + blue * 65536
    bool visible = true;
};

// A plain value that the renderer draws; the same Page gives the same geometry on every target.
struct Page {
    double widthMm = 0;
    double heightMm = 0;
    bool portrait = false;                         // 纸张方向 "纵向"
    std::shared_ptr<const ImageSource> background; // drawn stretched over the canvas
    bool drawBackground = true;
    bool showTextBoxes = false;  // faint dashed frames of the text boxes: the preview only
    QList<TextDraw> texts;       // in canvas order
    QList<PictureDraw> pictures; // drawn after all texts
    QList<CodeDraw> codes;       // drawn after all pictures
    // The preview marks codes that could not be encoded with a red crossed box; paper and
    // exported pictures never show it.
    bool markErrors = false;

    QSize canvasSize() const;
    // The pictures this page draws (the background when drawBackground, visible pictures) that
    // cannot be drawn, by label, the background as "参考图片". A damaged picture body shows only
    // when decoded: ask after the page was drawn for the whole list.
    QStringList undrawablePictures() const;
};

inline const QString kBackgroundLabel = QStringLiteral("参考图片");

// Canvas pixels for whole millimetres at the fixed 96 px per 25.4 mm.
int canvasPixels(double millimetres);
