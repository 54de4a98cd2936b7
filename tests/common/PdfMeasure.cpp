#include "PdfMeasure.h"

#include "render/PdfTools.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <QTemporaryDir>
#include <QTransform>
#include <QXmlStreamReader>
#include <cmath>

namespace pdf_measure {

using pdf_tools::run;

namespace {

// The tokens of a content stream: numbers, names, strings and operators. Arrays and
// dictionaries never carry text positions in Qt's output and are passed over.
struct Token {
    enum Kind { Number, Name, String, Operator } kind;
    QByteArray text;
    double number = 0;
};

QList<Token> tokens(const QByteArray& s) {
    QList<Token> out;
    qsizetype i = 0;
    const auto isDelimiter = [](char c) {
        return QByteArray("()<>[]{}/%").contains(c) || std::isspace(static_cast<unsigned char>(c));
    };
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == '[' || c == ']') {
            ++i;
        } else if (c == '%') {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (c == '<' && i + 1 < s.size() && s[i + 1] == '<') {
            i += 2;
        } else if (c == '>' && i + 1 < s.size() && s[i + 1] == '>') {
            i += 2;
        } else if (c == '<') {
            const qsizetype end = s.indexOf('>', i);
            out.append({Token::String, QByteArray::fromHex(s.mid(i + 1, end - i - 1))});
            i = end + 1;
        } else if (c == '(') {
            QByteArray text;
            int depth = 1;
            for (++i; i < s.size() && depth > 0; ++i) {
                if (s[i] == '\\') {
                    text += s[++i];
                    continue;
                }
                depth += s[i] == '(' ? 1 : s[i] == ')' ? -1 : 0;
                if (depth > 0)
                    text += s[i];
            }
            out.append({Token::String, text});
        } else {
            const qsizetype start = c == '/' ? i + 1 : i;
            for (i = start; i < s.size() && !isDelimiter(s[i]); ++i) {
            }
            const QByteArray word = s.mid(start, i - start);
            bool isNumber = false;
            const double v = word.toDouble(&isNumber);
            if (c == '/')
                out.append({Token::Name, word});
            else if (isNumber)
                out.append({Token::Number, word, v});
            else
                out.append({Token::Operator, word});
            if (start == i)
                ++i;
        }
    }
    return out;
}

QTransform matrixOf(const QList<Token>& operands) {
    const qsizetype n = operands.size();
    if (n < 6)
        return QTransform();
    const auto v = [&](qsizetype k) { return operands[n - 6 + k].number; };
    return QTransform(v(0), v(1), v(2), v(3), v(4), v(5));
}

QByteArray contentOf(QPDFObjectHandle page) {
    QByteArray all;
    QPDFObjectHandle contents = page.getKey("/Contents");
    QList<QPDFObjectHandle> streams;
    if (contents.isArray())
        for (int i = 0; i < contents.getArrayNItems(); ++i)
            streams << contents.getArrayItem(i);
    else
        streams << contents;
    for (QPDFObjectHandle& stream : streams) {
        const auto data = stream.getStreamData(qpdf_dl_generalized);
        all.append(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
        all.append('\n');
    }
    return all;
}

} // namespace

QList<Glyph> glyphs(const QString& pdf) {
    QList<Glyph> out;
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processFile(pdf.toStdString().c_str());
    int pageNumber = 0;
    for (QPDFObjectHandle page : doc.getAllPages()) {
        ++pageNumber;
        const double pageHeight = page.getKey("/MediaBox").getArrayItem(3).getNumericValue();
        QPDFObjectHandle fonts = page.getKey("/Resources").getKey("/Font");
        QList<QTransform> stack;
        QTransform ctm, tm, tlm;
        double fontSize = 0;
        QString font;
        QList<Token> operands;
        for (const Token& t : tokens(contentOf(page))) {
            if (t.kind != Token::Operator) {
                operands << t;
                continue;
            }
            const QByteArray& op = t.text;
            if (op == "q") {
                stack << ctm;
            } else if (op == "Q") {
                if (!stack.isEmpty())
                    ctm = stack.takeLast();
            } else if (op == "cm") {
                ctm = matrixOf(operands) * ctm;
            } else if (op == "BT") {
                tm = tlm = QTransform();
            } else if (op == "Tm") {
                tm = tlm = matrixOf(operands);
            } else if ((op == "Td" || op == "TD") && operands.size() >= 2) {
                tlm = QTransform::fromTranslate(operands[operands.size() - 2].number,
                                                operands.last().number) *
                      tlm;
                tm = tlm;
            } else if (op == "Tf" && operands.size() >= 2) {
                fontSize = operands.last().number;
                const QByteArray name = operands[operands.size() - 2].text;
                QPDFObjectHandle f = fonts.getKey("/" + name.toStdString());
                font = f.isDictionary() && f.getKey("/BaseFont").isName()
                           ? QString::fromStdString(f.getKey("/BaseFont").getName()).mid(1)
                           : QString::fromLatin1(name);
            } else if (op == "Tj" || op == "TJ") {
                const QTransform m = tm * ctm;
                const QPointF origin = m.map(QPointF(0, 0));
                Glyph g;
                g.page = pageNumber;
                g.font = font;
                g.size = fontSize * std::hypot(m.m21(), m.m22());
                g.x = origin.x() * kMmPerPt;
                g.y = (pageHeight - origin.y()) * kMmPerPt;
                out << g;
            }
            operands.clear();
        }
    }
    return out;
}

QList<Word> words(const QString& pdf) {
    QList<Word> out;
    QXmlStreamReader xml(run("pdftotext", {"-bbox", pdf, "-"}));
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"page") {
            ++page;
        } else if (xml.name() == u"word") {
            const auto a = xml.attributes();
            const auto mm = [&](const char* key) { return a.value(key).toDouble() * kMmPerPt; };
            Word w{page, {}, mm("xMin"), mm("yMin"), mm("xMax"), mm("yMax")};
            w.text = xml.readElementText();
            out.append(w);
        }
    }
    return out;
}

QString extractedText(const QString& pdf) {
    return run("pdftotext", {"-layout", pdf, "-"}).trimmed();
}

QStringList fontNames(const QString& pdf) {
    QStringList names;
    const QStringList lines = run("pdffonts", {pdf}).split('\n');
    for (const QString& line : lines.mid(2))
        if (!line.trimmed().isEmpty())
            names << line.section(' ', 0, 0);
    return names;
}

bool inkNear(const QImage& page, int dpi, double xMm, double yMm) {
    int darkest = 255;
    const double px = dpi / 25.4;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = int(std::lround(xMm * px)) + dx, y = int(std::lround(yMm * px)) + dy;
            if (page.rect().contains(x, y))
                darkest = std::min(darkest, qGray(page.pixel(x, y)));
        }
    return darkest < 160;
}

QImage rasterise(const QString& pdf, int dpi) {
    QTemporaryDir dir;
    const QString stem = dir.filePath("page");
    run("pdftoppm", {"-r", QString::number(dpi), "-f", "1", "-l", "1", "-gray", "-png",
                     "-singlefile", pdf, stem});
    return QImage(stem + ".png").convertToFormat(QImage::Format_Grayscale8);
}

QList<Bar> horizontalBars(const QImage& image, double scale) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width(), h = grey.height();
    QList<double> rows(h, 0);
    for (int y = 0; y < h; ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < w; ++x)
            rows[y] += (255 - line[x]) / 255.0;
    }
    QList<Bar> bars;
    for (int y = 0; y < h;) {
        if (rows[y] < 0.5) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < h && rows[y] >= 0.5)
            ++y;
        // Coverage across the bar's rows: the bar's length is the ink over one full column.
        QList<double> cols(w, 0);
        double ink = 0, weighted = 0;
        for (int r = top; r < y; ++r) {
            const uchar* line = grey.constScanLine(r);
            for (int x = 0; x < w; ++x) {
                const double d = (255 - line[x]) / 255.0;
                cols[x] += d;
                ink += d;
                weighted += d * (r + 0.5);
            }
        }
        const double full = *std::max_element(cols.begin(), cols.end());
        int first = 0;
        while (first < w && cols[first] < 1e-3)
            ++first;
        Bar bar;
        bar.left = first + 1 - cols[first] / full;
        bar.right = bar.left + ink / full;
        const double centre = weighted / ink, thickness = full;
        bar.top = centre - thickness / 2;
        bar.bottom = centre + thickness / 2;
        bar.left *= scale;
        bar.right *= scale;
        bar.top *= scale;
        bar.bottom *= scale;
        bars << bar;
    }
    return bars;
}

} // namespace pdf_measure
