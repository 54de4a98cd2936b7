// The scan module's one entry: the scan layer's own functions behind the table the program
// calls (scan/ScanModule.h). Built into printdesk-scan.so with the scan layer linked in.
#include "scan/ScanModule.h"

namespace {

// Hands each call on to the scan layer's free functions and keeps no state, so one instance can
// serve every caller.
class Module final : public ScanModule {
public:
    QList<ScanDevice> devices(QString* error) override { return scanner::devices(error); }
    QImage scan(const ScanRequest& request, QString* error) override {
        return scanner::scan(request, error);
    }
    // The member shares its name with the namespace, but a name before :: is looked up among
    // namespaces and types only, so this reaches the free function and does not call itself.
    StraightenResult straighten(const QByteArray& scan, double widthMm, double heightMm) override {
        return straighten::straighten(scan, widthMm, heightMm);
    }
    // An empty result means the picture was unreadable, a side was not found or the border does
    // not fit inside the paper; otherwise the margins can be given to straightenByBorder.
    std::optional<BorderMargins> borderMargins(const QByteArray& scan, double widthMm,
                                               double heightMm) override {
        return straighten::borderMargins(scan, widthMm, heightMm);
    }
    StraightenResult straightenByBorder(const QByteArray& scan, double widthMm, double heightMm,
                                        const BorderMargins& margins) override {
        return straighten::straightenByBorder(scan, widthMm, heightMm, margins);
    }
    QString summary(const StraightenResult& result) override { return straighten::summary(result); }
    QList<FieldProposal> find(const QByteArray& picture, double widthMm, double heightMm,
                              QString* error) override {
        return field_finder::find(picture, widthMm, heightMm, error);
    }
    TextItemRow textItem(const FieldProposal& proposal) override {
        return field_finder::textItem(proposal);
    }
    PictureItemRow pictureItem(const FieldProposal& proposal) override {
        return field_finder::pictureItem(proposal);
    }
    QString describe(const FieldProposal& proposal) override {
        return field_finder::describe(proposal);
    }
    double ascentPixels(double pointSize) override { return field_finder::ascentPixels(pointSize); }
};

} // namespace

// C linkage keeps the symbol unmangled, so it must stay spelled as in kScanModuleEntry for a
// lookup by name to find it.
extern "C" __attribute__((visibility("default"))) ScanModule* printdesk_scan_module() {
    // Built on the first call and owned by the module: callers must not delete it, nor use it
    // after the module is unloaded.
    static Module module;
    return &module;
}
