#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <optional>

// 校正 of a scanned blank form: the sheet's edges against the scanner's bed give its turn, its
// place and the scanner's stretch; the picture is turned straight and mapped so that it covers
// the paper exactly (the scan's millimetres equal the paper's), and the bed outside is cut
// away. One resampling (a four-corner projective map), so the picture stays sharp.
struct StraightenResult {
    bool changed = false;   // false: `picture` is the scan as it came, `message` says why
    QByteArray picture;     // the corrected picture (JPEG when the scan was JPEG, else PNG)
    bool jpeg = false;
    int dpi = 0;            // the resolution kept (the scan's own, or the nearest usual one)
    double skewDegrees = 0; // the sheet's turn on the bed, counter-clockwise positive
    // The turn of the form's printed lines and text inside the sheet, when they show one.
    std::optional<double> printedSkewDegrees;
    double scaleX = 1; // the sheet's width in the scan over the paper's at `dpi`
    double scaleY = 1;
    // The sheet's corners in the scan (pixels): top-left, top-right, bottom-left, bottom-right.
    QPointF corners[4];
    QString message; // why nothing was changed; a note on a corrected scan; or empty
    // No edge of the sheet shows, but the form's printed outer border does: 校正 by it can be
    // offered with margins the user confirms (borderMargins, straightenByBorder).
    bool borderFound = false;
    bool byBorder = false; // made by straightenByBorder: the border stands where the margins say
};

// From the paper's edges to the centre of the form's printed outer border, in mm.
struct BorderMargins {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

namespace straighten {

// 校正 of `scan` (picture file bytes) for paper of `widthMm` x `heightMm`. When no edge of the
// sheet shows (a sheet on a white lid, a sheet touching the scan's border, paper of another
// size) the scan is returned unchanged with the reason.
StraightenResult straighten(const QByteArray& scan, double widthMm, double heightMm);

// When no edge of the sheet shows (a sheet on a white lid): the margins proposed for 校正 by the
// form's printed outer border, as if it stood in the middle of the paper at the scan's own
// resolution; nothing when the scan shows no such border.
std::optional<BorderMargins> borderMargins(const QByteArray& scan, double widthMm,
                                           double heightMm);
// 校正 that puts the printed outer border at `margins` from the paper's edges.
StraightenResult straightenByBorder(const QByteArray& scan, double widthMm, double heightMm,
                                    const BorderMargins& margins);

// One line for the user: the turn and the scale found, or why nothing was changed.
QString summary(const StraightenResult& result);

} // namespace straighten
