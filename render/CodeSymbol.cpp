#include "render/CodeSymbol.h"

#include "render/Page.h"
#include "render/Renderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <memory>
#include <zint.h>

namespace {

struct Symbology {
    const char* name;
    const char* display;
    int zint;
    bool linear;
};

const Symbology kSymbologies[] = {
    {"QR", "QR", BARCODE_QRCODE, false},
    {"DataMatrix", "Data Matrix", BARCODE_DATAMATRIX, false},
    {"PDF417", "PDF417", BARCODE_PDF417, false},
    {"Code128", "Code 128", BARCODE_CODE128, true},
    {"Code39", "Code 39", BARCODE_CODE39, true},
    {"EAN13", "EAN-13", BARCODE_EANX, true},
    {"GS1-128", "GS1-128", BARCODE_GS1_128, true},
};

const Symbology* find(const QString& name) {
    for (const Symbology& s : kSymbologies)
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

// Bars are this many X-dimensions high before a box gives them its proportions.
constexpr float kDefaultBarHeight = 50;
// Below this the bars become too short to scan; the symbol is then fitted by its width.
constexpr float kMinBarHeight = 5;

struct ZintSymbol {
    zint_symbol* s = ZBarcode_Create();
    ~ZintSymbol() { ZBarcode_Delete(s); }
    ZintSymbol() = default;
    ZintSymbol(const ZintSymbol&) = delete;
    ZintSymbol& operator=(const ZintSymbol&) = delete;
};

bool isAscii(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Our own checks where the encoder would quietly change the content instead of refusing it.
QString precheck(const Symbology& sym, const QString& content) {
    if (content.isEmpty())
        return QStringLiteral("条码内容为空");
    if (sym.zint == BARCODE_EANX) {
        static const QRegularExpression digits(QStringLiteral("^\\d{12,13}$"));
        if (!digits.match(content).hasMatch())
            return QStringLiteral("EAN-13 需要 12 位数字（校验位自动计算）或 13 位数字");
    }
    if (sym.zint == BARCODE_CODE39) {
        static const QRegularExpression allowed(QStringLiteral("^[0-9A-Z\\-. $/+%]+$"));
        if (!allowed.match(content).hasMatch())
            return QStringLiteral("Code 39 只能包含大写字母、数字、空格和 - . $ / + %");
    }
    return QString();
}

// Sets up the symbol for `spec`; false (with `error`) when the content is refused before zint.
bool prepare(zint_symbol* s, const Symbology& sym, const CodeSpec& spec, const QByteArray& utf8,
             float barHeight, QString* error) {
    if (const QString why = precheck(sym, spec.content); !why.isEmpty()) {
        *error = why;
        return false;
    }
    s->symbology = sym.zint;
    s->output_options |= BARCODE_QUIET_ZONES;
    s->input_mode = UNICODE_MODE;
    if (sym.zint == BARCODE_GS1_128) {
        s->input_mode = GS1_MODE;
        if (spec.content.startsWith(QLatin1Char('(')))
            s->input_mode |= GS1PARENS_MODE;
    }
    // Chinese and other non-ASCII content goes as UTF-8 with the ECI that says so.
    if (!sym.linear && !isAscii(utf8))
        s->eci = 26;
    if (sym.zint == BARCODE_QRCODE) {
        const QString level = spec.errorLevel.trimmed().toUpper();
        s->option_1 = level == QLatin1String("L")   ? 1
                      : level == QLatin1String("Q") ? 3
                      : level == QLatin1String("H") ? 4
                                                    : 2;
    }
    if (sym.linear) {
        s->height = barHeight;
        s->show_hrt = spec.showText ? 1 : 0;
    }
    return true;
}

QString zintError(const zint_symbol* s) {
    return QString::fromUtf8(s->errtxt);
}

// The human-readable line as outlines, so the page holds no font for it. A batch encodes on
// several threads: each has its own font.
void addText(QPainterPath& path, const zint_vector_string* str) {
    thread_local const QFont font = [] {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(100);
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    }();
    thread_local const QFontMetricsF metrics(font);
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(str->text), str->length);
    const double k = str->fsize / 100.0;
    const double width = metrics.horizontalAdvance(text) * k;
    double x = str->x;
    if (str->halign == 0)
        x -= width / 2;
    else if (str->halign == 2)
        x -= width;
    QPainterPath glyphs;
    glyphs.addText(QPointF(0, 0), font, text);
    QTransform t;
    t.translate(x, str->y);
    t.scale(k, k);
    path.addPath(t.map(glyphs));
}

// The encoder joins a row's neighbouring modules; joining runs that repeat in the next row as
// well leaves fewer rectangles for every page's drawing to write.
QList<QRectF> mergedColumns(QList<QRectF> rects) {
    std::sort(rects.begin(), rects.end(), [](const QRectF& a, const QRectF& b) {
        return std::tuple(a.left(), a.width(), a.top()) < std::tuple(b.left(), b.width(), b.top());
    });
    QList<QRectF> out;
    out.reserve(rects.size());
    for (const QRectF& r : rects) {
        if (!out.isEmpty()) {
            QRectF& last = out.last();
            if (last.left() == r.left() && last.width() == r.width() &&
                std::abs(last.bottom() - r.top()) < 1e-3) {
                last.setBottom(r.bottom());
                continue;
            }
        }
        out << r;
    }
    return out;
}

// A number as Qt's PDF engine writes it, with the space after it: the integer part, then up
// to nine decimals cut (not rounded) with their trailing zeros kept, "0 " for what it cannot
// write.
void appendPdfNumber(QByteArray& out, double value) {
    if (!std::isfinite(value) || std::abs(value) > double(std::numeric_limits<quint32>::max())) {
        out += "0 ";
        return;
    }
    if (value < 0) {
        out += '-';
        value = -value;
    }
    double whole = 0;
    const double fraction = std::modf(value, &whole);
    quint32 integer = quint32(whole);
    int decimals = int(fraction * 1e9);
    if (decimals == 1'000'000'000) {
        ++integer;
        decimals = 0;
    }
    char digits[16];
    int n = 0;
    for (quint32 v = integer; v; v /= 10)
        digits[n++] = char('0' + v % 10);
    int place = 100'000'000;
    if (n == 0)
        out += '0';
    for (; n > 0; place /= 10, decimals /= 10)
        out += digits[--n];
    if (decimals) {
        out += '.';
        for (; place; place /= 10)
            out += char('0' + decimals / place % 10);
    }
    out += ' ';
}

QByteArray pdfRectsOf(const QList<QRectF>& rects) {
    QByteArray out;
    out.reserve(rects.size() * 16);
    for (const QRectF& r : rects) {
        appendPdfNumber(out, r.x());
        appendPdfNumber(out, r.y());
        appendPdfNumber(out, r.width());
        appendPdfNumber(out, r.height());
        out += "re\n";
    }
    return out;
}

void addHexagon(QPainterPath& path, const zint_vector_hexagon* h) {
    QPolygonF polygon;
    const double r = h->diameter / 2;
    for (int i = 0; i < 6; ++i) {
        const double a = (60.0 * i + 30.0 + h->rotation) * M_PI / 180.0;
        polygon << QPointF(h->x + r * std::cos(a), h->y + r * std::sin(a));
    }
    polygon << polygon.first();
    path.addPolygon(polygon);
    path.closeSubpath();
}

} // namespace

QString CodeSpec::key() const {
    const bool linear = codes::isLinear(symbology);
    // A linear code's bars follow the box's proportions; a matrix code does not depend on it.
    QString k = symbology + QLatin1Char('\x1f') + content + QLatin1Char('\x1f') + errorLevel +
                QLatin1Char('\x1f') + (showText ? QLatin1Char('1') : QLatin1Char('0'));
    if (linear)
        k += QStringLiteral("\x1f%1x%2@%3")
                 .arg(box.width())
                 .arg(box.height())
                 .arg(codes::quarterTurns(angle) % 180);
    return k;
}

std::shared_ptr<const CodeSymbol> encodeCode(const CodeSpec& spec) {
    auto out = std::make_shared<CodeSymbol>();
    const Symbology* sym = find(spec.symbology);
    if (!sym) {
        out->m_error = QStringLiteral("不支持的码制“%1”").arg(spec.symbology);
        return out;
    }
    const QByteArray utf8 = spec.content.toUtf8();
    float barHeight = kDefaultBarHeight;
    if (sym->linear && spec.box.width() > 0 && spec.box.height() > 0) {
        const bool quarter = codes::quarterTurns(spec.angle) % 180 != 0;
        const double aspect = quarter ? spec.box.width() / spec.box.height()
                                      : spec.box.height() / spec.box.width();
        // The symbol's width follows from its modules; its bars (2 units an X-dimension high)
        // take the height that gives the box's proportions, beside what text and guard bars add.
        ZintSymbol probe;
        QString error;
        if (prepare(probe.s, *sym, spec, utf8, kDefaultBarHeight, &error) &&
            ZBarcode_Encode_and_Buffer_Vector(
                probe.s, reinterpret_cast<const unsigned char*>(utf8.constData()),
                int(utf8.size()), 0) < ZINT_ERROR &&
            probe.s->vector) {
            const double width = probe.s->vector->width;
            const double extra = probe.s->vector->height - 2 * kDefaultBarHeight;
            barHeight = float(std::max<double>(kMinBarHeight, (width * aspect - extra) / 2));
        }
    }
    ZintSymbol z;
    QString error;
    if (!prepare(z.s, *sym, spec, utf8, barHeight, &error)) {
        out->m_error = error;
        return out;
    }
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        z.s, reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()), 0);
    if (rc >= ZINT_ERROR || !z.s->vector) {
        out->m_error = zintError(z.s);
        if (out->m_error.isEmpty())
            out->m_error = QStringLiteral("无法编码");
        return out;
    }
    const zint_vector* v = z.s->vector;
    out->m_size = QSizeF(v->width, v->height);
    QList<QRectF> rects;
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7) // foreground or black
            rects << QRectF(r->x, r->y, r->width, r->height);
    out->m_rects = mergedColumns(std::move(rects));
    out->m_pdfRects = pdfRectsOf(out->m_rects);
    QPainterPath& outlines = out->m_outlines;
    outlines.setFillRule(Qt::WindingFill);
    for (const zint_vector_hexagon* h = v->hexagons; h; h = h->next)
        addHexagon(outlines, h);
    for (const zint_vector_circle* c = v->circles; c; c = c->next)
        if (c->colour == 0 && c->width == 0)
            outlines.addEllipse(QPointF(c->x, c->y), c->diameter / 2, c->diameter / 2);
    for (const zint_vector_string* s = v->strings; s; s = s->next)
        addText(outlines, s);
    return out;
}

std::shared_ptr<const CodeSymbol> CodeSymbol::withRects(const QList<QRectF>& rects) const {
    auto out = std::make_shared<CodeSymbol>();
    out->m_error = m_error;
    out->m_size = m_size;
    out->m_rects = rects;
    out->m_outlines = m_outlines;
    return out;
}

const QPainterPath& CodeSymbol::shapes() const {
    std::call_once(m_shapesMade, [this] {
        m_shapes.setFillRule(Qt::WindingFill);
        for (const QRectF& r : m_rects)
            m_shapes.addRect(r);
        m_shapes.addPath(m_outlines);
    });
    return m_shapes;
}

namespace codes {

QStringList symbologies() {
    QStringList out;
    for (const Symbology& s : kSymbologies)
        out << QString::fromLatin1(s.name);
    return out;
}

QString displayName(const QString& symbology) {
    const Symbology* s = find(symbology);
    return s ? QString::fromLatin1(s->display) : symbology;
}

QStringList errorLevels() {
    return {QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("Q"), QStringLiteral("H")};
}

bool isLinear(const QString& symbology) {
    const Symbology* s = find(symbology);
    return s && s->linear;
}

int quarterTurns(int angle) {
    const int a = ((angle % 360) + 360) % 360;
    return (a + 45) / 90 % 4 * 90;
}

bool fitsUnchecked(const CodeSpec& spec) {
    // The largest QR holds 1273 bytes at level H in byte mode, the costliest way the encoder
    // has: shorter content always fits, and a batch's thousands of rows need no encoding to
    // tell so. A UTF-16 unit takes three UTF-8 bytes at most.
    return spec.symbology == QLatin1String("QR") && !spec.content.isEmpty() &&
           spec.content.size() * 3 <= kQrAlwaysFits;
}

QString check(const CodeSpec& spec) {
    if (fitsUnchecked(spec))
        return QString();
    const Symbology* sym = find(spec.symbology);
    if (!sym)
        return QStringLiteral("不支持的码制“%1”").arg(spec.symbology);
    const QByteArray utf8 = spec.content.toUtf8();
    ZintSymbol z;
    QString error;
    if (!prepare(z.s, *sym, spec, utf8, kDefaultBarHeight, &error))
        return error;
    if (sym->zint == BARCODE_QRCODE && utf8.size() <= kQrAlwaysFits)
        return QString();
    if (sym->zint == BARCODE_QRCODE)
        z.s->option_3 = (0 + 1) << 8; // a fixed mask: whether it fits does not depend on it
    if (ZBarcode_Encode(z.s, reinterpret_cast<const unsigned char*>(utf8.constData()),
                        int(utf8.size())) >= ZINT_ERROR) {
        const QString why = zintError(z.s);
        return why.isEmpty() ? QStringLiteral("无法编码") : why;
    }
    return QString();
}

QStringList checkAll(const QList<CodeSpec>& specs) {
    return QtConcurrent::blockingMapped<QStringList>(specs, check);
}

void draw(QPainter& painter, const CodeDraw& code, bool markErrors) {
    if (!code.visible)
        return;
    const QRectF rect = code.rect.normalized();
    if (rect.width() < 1 || rect.height() < 1)
        return;
    if (!code.symbol || !code.symbol->ok()) {
        if (!markErrors)
            return;
        painter.save();
        QPen pen(QColor(0xE0, 0x10, 0x10));
        pen.setCosmetic(true);
        pen.setWidthF(2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
        painter.drawLine(rect.topLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomLeft());
        painter.restore();
        return;
    }
    const int turns = quarterTurns(code.angle);
    const QSizeF size = code.symbol->size();
    const QSizeF turned = turns % 180 ? size.transposed() : size;
    if (turned.isEmpty())
        return;
    const double k = std::min(rect.width() / turned.width(), rect.height() / turned.height());
    painter.save();
    painter.translate(rect.center());
    painter.rotate(-turns); // counter-clockwise on the page, as texts turn
    painter.scale(k, k);
    painter.translate(-size.width() / 2, -size.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(renderer::colorFromValue(code.color));
    // PDF and the printer take the rectangles as they are, several times faster than the same
    // rectangles as a path, and still fill them as one; a raster would show seams between
    // separately filled modules, so it fills the one path.
    const QPaintEngine* engine = painter.paintEngine();
    if (engine && engine->type() == QPaintEngine::Pdf) {
        painter.drawRects(code.symbol->rects());
        if (!code.symbol->outlines().isEmpty())
            painter.drawPath(code.symbol->outlines());
    } else {
        painter.drawPath(code.symbol->shapes());
    }
    painter.restore();
}

} // namespace codes
