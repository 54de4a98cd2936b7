#pragma once

#include "store/TemplateRows.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

// A writing place found on the reference picture, as the item it proposes. Positions are canvas
// pixels (96 per inch) of a template whose paper the picture covers.
struct FieldProposal {
    enum class Kind { Text, Picture };
    Kind kind = Kind::Text;
    QString name;      // the label without its colon (照片 for a photo box)
    QRectF label;      // the printed label's ink (text) or the empty box (picture)
    double baseline = 0; // the label's baseline, where the text item sits
    // The item: a text's top-left corner and point size, or the picture's place and size.
    QRectF item;
    double size = 0;
};

namespace field_finder {

// Reads the printed labels of `picture` by OCR (Tesseract, chi_sim) and finds the writing
// places: a label ending in ：or : followed by a line, a box or empty space, and empty boxes of
// photo proportions. `error` gets why nothing could be read (no picture, no OCR data).
QList<FieldProposal> find(const QByteArray& picture, double widthMm, double heightMm,
                          QString* error);

// The text item of a proposal: named after the label, showing its name until linked, in 宋体.
TextItemRow textItem(const FieldProposal& proposal);
PictureItemRow pictureItem(const FieldProposal& proposal);

// One line for the command line: kind, name, 横位, 竖位 and size, in canvas pixels and mm.
QString describe(const FieldProposal& proposal);

// The face and the baseline offset of the text items proposed: a point size's ascent in
// canvas pixels, as the renderer lays it out.
inline const QString kProposedFont = QStringLiteral("宋体");
double ascentPixels(double pointSize);

} // namespace field_finder
