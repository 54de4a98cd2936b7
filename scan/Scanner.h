#pragma once

#include <QImage>
#include <QList>
#include <QString>

// The scanner, through SANE: the devices it offers and one scan of the paper's area.
struct ScanDevice {
    QString name;  // SANE's device name, test:0 or genesys:libusb:001:004
    QString label; // maker and model, as SANE describes it
};

struct ScanRequest {
    QString device;
    int dpi = 300; // 150, 200 or 300
    bool colour = true;
    // The area from the glass's top-left corner, in mm: the template's paper (cut to the glass).
    double widthMm = 0;
    double heightMm = 0;
};

namespace scanner {

// SANE's devices, local and on the network; `error` says why none could be listed.
QList<ScanDevice> devices(QString* error);
// One scan; a null picture with `error` when SANE or the device fails. The picture carries its
// resolution.
QImage scan(const ScanRequest& request, QString* error);

} // namespace scanner
