#include "PdfProbe.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QRegularExpression>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <vector>

namespace pdf_probe {

namespace {

constexpr double kMmPerPt = 25.4 / 72;

QTransform matrixOf(std::vector<QPDFObjectHandle> n) {
    const auto v = [&](size_t i) { return n.size() > i ? n[i].getNumericValue() : 0.0; };
    return QTransform(v(0), v(1), v(2), v(3), v(4), v(5));
}

class Walker : public QPDFObjectHandle::ParserCallbacks {
public:
    Walker(PagePlacements& out, QPDFObjectHandle resources, QTransform ctm)
        : m_out(out), m_resources(resources), m_ctm(ctm) {}

    void handleObject(QPDFObjectHandle obj) override {
        if (!obj.isOperator()) {
            m_operands.push_back(obj);
            return;
        }
        const std::string op = obj.getOperatorValue();
        if (op == "q") {
            m_stack.push_back(m_ctm);
        } else if (op == "Q" && !m_stack.empty()) {
            m_ctm = m_stack.back();
            m_stack.pop_back();
        } else if (op == "cm" && m_operands.size() == 6) {
            m_ctm = matrixOf(m_operands) * m_ctm;
        } else if (op == "BT") {
            m_tm = m_tlm = QTransform();
        } else if (op == "Tm" && m_operands.size() == 6) {
            m_tm = m_tlm = matrixOf(m_operands);
        } else if ((op == "Td" || op == "TD") && m_operands.size() == 2) {
            const double tx = m_operands[0].getNumericValue(), ty = m_operands[1].getNumericValue();
            if (op == "TD")
                m_leading = -ty;
            m_tm = m_tlm = QTransform::fromTranslate(tx, ty) * m_tlm;
        } else if (op == "TL" && m_operands.size() == 1) {
            m_leading = m_operands[0].getNumericValue();
        } else if (op == "T*" || op == "'" || op == "\"") {
            m_tm = m_tlm = QTransform::fromTranslate(0, -m_leading) * m_tlm;
        }
        if (op == "Tj" || op == "TJ" || op == "'" || op == "\"")
            m_out.texts << (m_tm * m_ctm).map(QPointF(0, 0));
        if (op == "Do" && m_operands.size() == 1)
            draw(m_operands[0].getName());
        m_operands.clear();
    }
    void handleEOF() override {}

private:
    void draw(const std::string& name) {
        QPDFObjectHandle xobject = m_resources.isDictionary()
                                       ? m_resources.getKey("/XObject").getKey(name)
                                       : QPDFObjectHandle::newNull();
        if (!xobject.isStream())
            return;
        QPDFObjectHandle dict = xobject.getDict();
        const std::string subtype = dict.getKey("/Subtype").getName();
        if (subtype == "/Image") {
            m_out.images << m_ctm.mapRect(QRectF(0, 0, 1, 1));
        } else if (subtype == "/Form") {
            QTransform matrix;
            if (dict.getKey("/Matrix").isArray()) {
                std::vector<QPDFObjectHandle> m = dict.getKey("/Matrix").getArrayAsVector();
                matrix = matrixOf(m);
            }
            QPDFObjectHandle resources = dict.getKey("/Resources");
            Walker inner(m_out, resources.isDictionary() ? resources : m_resources, matrix * m_ctm);
            QPDFObjectHandle::parseContentStream(xobject, &inner);
        }
    }

    PagePlacements& m_out;
    QPDFObjectHandle m_resources;
    QTransform m_ctm;
    std::vector<QTransform> m_stack;
    std::vector<QPDFObjectHandle> m_operands;
    QTransform m_tm, m_tlm;
    double m_leading = 0;
};

} // namespace

QList<PagePlacements> placements(const QString& pdf) {
    QList<PagePlacements> pages;
    try {
        QPDF file;
        file.setSuppressWarnings(true);
        const std::string path = pdf.toStdString();
        file.processFile(path.c_str());
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(file).getAllPages()) {
            PagePlacements p;
            QPDFObjectHandle media = page.getMediaBox();
            const QPDFObjectHandle::Rectangle box = media.getArrayAsRectangle();
            p.mediaPt = QSizeF(box.urx - box.llx, box.ury - box.lly);
            QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
            p.rotate = rotate.isInteger() ? rotate.getIntValueAsInt() : 0;
            Walker walker(p, page.getAttribute("/Resources", false), QTransform());
            page.parseContents(&walker);
            pages << p;
        }
    } catch (const std::exception&) {
        return {};
    }
    return pages;
}

QPointF sheetMm(QPointF pt, const QSizeF& mediaPt, bool turned) {
    if (turned)
        return QPointF(pt.y(), pt.x()) * kMmPerPt;
    return QPointF(pt.x(), mediaPt.height() - pt.y()) * kMmPerPt;
}

QRectF sheetMm(const QRectF& pt, const QSizeF& mediaPt, bool turned) {
    return QRectF(sheetMm(pt.topLeft(), mediaPt, turned),
                  sheetMm(pt.bottomRight(), mediaPt, turned))
        .normalized();
}

std::optional<double> largestCalibrationError(const PagePlacements& plain,
                                              const PagePlacements& moved, const Calibration& c,
                                              bool turned, QString* why) {
    if (plain.texts.size() != moved.texts.size() || plain.images.size() != moved.images.size() ||
        plain.mediaPt != moved.mediaPt) {
        *why = QString("plain: %1 texts, %2 pictures; calibrated: %3 texts, %4 pictures")
                   .arg(plain.texts.size())
                   .arg(plain.images.size())
                   .arg(moved.texts.size())
                   .arg(moved.images.size());
        return std::nullopt;
    }
    double worst = 0;
    const auto compare = [&](QPointF before, QPointF after) {
        const QPointF want(c.offsetXMm + before.x() * c.scaleXPercent / 100,
                           c.offsetYMm + before.y() * c.scaleYPercent / 100);
        worst = std::max({worst, std::abs(after.x() - want.x()), std::abs(after.y() - want.y())});
    };
    const QSizeF media = plain.mediaPt;
    for (int i = 0; i < plain.texts.size(); ++i)
        compare(sheetMm(plain.texts[i], media, turned), sheetMm(moved.texts[i], media, turned));
    for (int i = 0; i < plain.images.size(); ++i) {
        const QRectF a = sheetMm(plain.images[i], media, turned);
        const QRectF b = sheetMm(moved.images[i], media, turned);
        compare(a.topLeft(), b.topLeft());
        compare(a.bottomRight(), b.bottomRight());
    }
    return worst;
}

QByteArray withoutCreationDate(const QByteArray& pdf) {
    // A sheet's dictionaries sit in compressed object streams, with an ID made from the bytes:
    // written out plainly with a fixed ID, the date is the only difference left to blank.
    QByteArray plain = pdf;
    try {
        QPDF in;
        in.setSuppressWarnings(true);
        in.processMemoryFile("probe", pdf.constData(), size_t(pdf.size()));
        in.getTrailer().removeKey("/ID"); // the first half would be kept
        QPDFWriter out(in);
        out.setOutputMemory();
        out.setObjectStreamMode(qpdf_o_disable);
        out.setStaticID(true);
        out.write();
        const std::shared_ptr<Buffer> buffer = out.getBufferSharedPointer();
        plain = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                           qsizetype(buffer->getSize()));
    } catch (const std::exception&) {
        // not a PDF qpdf reads: compared as it is
    }
    static const QRegularExpression date(R"(/CreationDate \(D:[^)]*\))");
    return QString::fromLatin1(plain).replace(date, "/CreationDate ()").toLatin1();
}

} // namespace pdf_probe
