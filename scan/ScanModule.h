#pragma once

#include "scan/FieldFinder.h"
#include "scan/Scanner.h"
#include "scan/Straighten.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

// The scan layer as the program calls it. Tesseract, Leptonica and SANE, and all they pull in,
// live in a module of their own (printdesk-scan.so) that the program opens the first time a
// scan, a 校正 or a search for writing places needs it: a print never loads them. The module
// exports one C function, kScanModuleEntry, that gives this table; scan/ScanLoader.cpp finds
// the module and puts the scan layer's functions through it.
class ScanModule {
public:
    virtual ~ScanModule() = default;
    virtual QList<ScanDevice> devices(QString* error) = 0;
    virtual QImage scan(const ScanRequest& request, QString* error) = 0;
    virtual StraightenResult straighten(const QByteArray& scan, double widthMm,
                                        double heightMm) = 0;
    virtual std::optional<BorderMargins> borderMargins(const QByteArray& scan, double widthMm,
                                                       double heightMm) = 0;
    virtual StraightenResult straightenByBorder(const QByteArray& scan, double widthMm,
                                                double heightMm, const BorderMargins& margins) = 0;
    virtual QString summary(const StraightenResult& result) = 0;
    virtual QList<FieldProposal> find(const QByteArray& picture, double widthMm, double heightMm,
                                      QString* error) = 0;
    virtual TextItemRow textItem(const FieldProposal& proposal) = 0;
    virtual PictureItemRow pictureItem(const FieldProposal& proposal) = 0;
    virtual QString describe(const FieldProposal& proposal) = 0;
    virtual double ascentPixels(double pointSize) = 0;
};

// The module's file name, and its one exported function: ScanModule* printdesk_scan_module().
inline constexpr char kScanModuleFile[] = "printdesk-scan.so";
inline constexpr char kScanModuleEntry[] = "printdesk_scan_module";
