#pragma once

#include "render/Calibration.h"
#include "render/Page.h"

#include <QByteArray>
#include <QDate>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;
class QPrinter;

// The sheet a user prints and measures with a ruler to calibrate a printer: mm scales running
// in from each edge, a crosshair 20 mm from the left and top edges and one 20 mm from the right
// and bottom, a 100 mm horizontal and a 100 mm vertical bar, the printer's name, the date and
// the calibration the sheet was printed with.
class CalibrationSheet {
public:
    CalibrationSheet(double widthMm, double heightMm, bool portrait, QString printer, QDate date,
                     Calibration printedWith = {});

    QSizeF paperMm() const { return {m_widthMm, m_heightMm}; }
    bool portrait() const { return m_portrait; }
    const Calibration& printedWith() const { return m_printedWith; }

    // Empty when the paper can hold the sheet, else the message for the user.
    QString checkPaper() const;
    // Where the measured marks stand on this paper.
    calibration::SheetMarks marks() const;
    // The bottom-right crosshair, from the paper's top-left corner, in mm.
    QPointF bottomRightCrossMm() const;

    // Draws in canvas pixels (96 per inch) from the paper's top-left corner, as the renderer does.
    void draw(QPainter& painter) const;
    // Prints the sheet on `printer` (already pointed at a printer, or a PDF file in tests), with
    // the calibration it was made with, as the document "printdesk-calibration-PRINTER-TIME".
    // False with a message when it cannot.
    bool print(QPrinter& printer, QString* error) const;
    // The same sheet on both sides of one piece of paper, the front with this sheet's
    // calibration and the back, marked 背面, with `back` (the printer's back calibration),
    // the job asking CUPS for `sides` (two-sided-long-edge): measured, the back shows what is
    // left to correct on the backs.
    bool printBothSides(QPrinter& printer, const Calibration& back, const QByteArray& sides,
                        QString* error) const;
    bool isBack() const { return m_back; }

private:
    Page paperPage() const; // the sheet's size and orientation, nothing drawn
    bool printBothSides(QPrinter& printer, const Calibration& back, const QByteArray& sides,
                        QString* error, bool withBack) const;

    double m_widthMm;
    double m_heightMm;
    bool m_portrait;
    QString m_printer;
    QDate m_date;
    Calibration m_printedWith;
    bool m_back = false;
};
