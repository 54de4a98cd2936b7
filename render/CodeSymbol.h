#pragma once

#include <QByteArray>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

class QPainter;
struct CodeDraw;

// What a code item asks of the encoder: the symbology as 码制 names it, the content after links
// and running numbers, and the box it must fill.
struct CodeSpec {
    QString symbology;
    QString content;
    QString errorLevel; // QR: L, M, Q or H; M when empty
    bool showText = true;
    int angle = 0;      // the box's width lies along the symbol's height at 90 and 270
    QSizeF box;         // canvas px; linear codes take their bar height from its proportions
    QString key() const;
};

// One encoded symbol, drawn from the encoder's vector output in the symbol's own units, quiet
// zone included: its bars and modules as rectangles, its hexagons, circles and human-readable
// text as outlines. Everything is filled; nothing is a picture.
class CodeSymbol {
public:
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; } // the encoder's reason, for the user
    QSizeF size() const { return m_size; }    // unrotated, quiet zone included
    const QList<QRectF>& rects() const { return m_rects; }
    const QPainterPath& outlines() const { return m_outlines; } // all but the rectangles
    // Rectangles and outlines as one path: on screen it fills without seams between modules.
    // Made when first asked for: a batch's PDF draws the rectangles, and the path would weigh
    // several times as much as they do in every symbol it holds.
    const QPainterPath& shapes() const;
    // The rectangles as Qt's PDF engine writes them for drawRects ("x y w h re" lines), made
    // on the thread that encodes: a batch's PDF puts them in after Qt has written the page.
    const QByteArray& pdfRects() const { return m_pdfRects; }
    // The same symbol, its outlines and size, drawn by `rects` in place of its own.
    std::shared_ptr<const CodeSymbol> withRects(const QList<QRectF>& rects) const;

private:
    friend std::shared_ptr<const CodeSymbol> encodeCode(const CodeSpec& spec);
    QString m_error;
    QSizeF m_size;
    QList<QRectF> m_rects;
    QByteArray m_pdfRects;
    QPainterPath m_outlines;
    mutable std::once_flag m_shapesMade;
    mutable QPainterPath m_shapes;
};

namespace codes {

// The 码制 values, in the order the lists offer them.
QStringList symbologies();
// The name a list shows for a 码制 value ("Code128" shows as "Code 128").
QString displayName(const QString& symbology);
QStringList errorLevels(); // L, M, Q, H
// Bars with a free height and an optional human-readable line.
bool isLinear(const QString& symbology);

// Empty when `spec` encodes; otherwise the reason. Cheaper than encodeCode: it builds no
// drawing and lets QR skip choosing the best mask, which changes nothing about whether the
// content fits.
QString check(const CodeSpec& spec);
// QR content of up to this many UTF-8 bytes fits at every error level.
constexpr qsizetype kQrAlwaysFits = 1000;
// Whether `spec` surely encodes, as check() would find, told without looking further.
bool fitsUnchecked(const CodeSpec& spec);
// check() of each of `specs`, in their order, shared out among the worker threads.
QStringList checkAll(const QList<CodeSpec>& specs);

// Draws `code` in canvas pixels: the symbol rotated, scaled to fit its box and centred in it.
// A code that could not be encoded draws nothing, or a red crossed box when `markErrors`.
void draw(QPainter& painter, const CodeDraw& code, bool markErrors);

// The angle turned to 0, 90, 180 or 270.
int quarterTurns(int angle);

} // namespace codes

std::shared_ptr<const CodeSymbol> encodeCode(const CodeSpec& spec);
