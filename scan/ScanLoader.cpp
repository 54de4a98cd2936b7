// The scan layer's functions in the program: each opens the scan module (scan/ScanModule.h) the
// first time one is called and calls through it. The module is looked for next to the program
// (the build's program folder), then in the installed package's library folder.
#include "scan/ScanModule.h"

#include "modules/ModuleFile.h"

namespace {

struct Loaded {
    ScanModule* module = nullptr;
    QString failure; // why there is no module, for the user
};

Loaded load(QLibrary& library) {
    Loaded loaded;
    loaded.module = modules::open<ScanModule>(library, kScanModuleFile, kScanModuleEntry,
                                        QStringLiteral(PRINTDESK_MODULE_DIR),
                                        QStringLiteral("扫描模块无法加载：%1"), loaded.failure);
    return loaded;
}

const Loaded& loaded() {
    // Never unloaded (QLibrary's destructor leaves it loaded): the libraries it pulls in keep
    // threads and handlers of their own.
    static QLibrary library;
    static const Loaded once = load(library);
    return once;
}

ScanModule* module(QString* error) {
    if (!loaded().module && error)
        *error = loaded().failure;
    return loaded().module;
}

StraightenResult unchanged(const QByteArray& scan, const QString& why) {
    StraightenResult result;
    result.picture = scan;
    result.message = why;
    return result;
}

} // namespace

namespace scanner {

QList<ScanDevice> devices(QString* error) {
    ScanModule* m = module(error);
    return m ? m->devices(error) : QList<ScanDevice>();
}

QImage scan(const ScanRequest& request, QString* error) {
    ScanModule* m = module(error);
    return m ? m->scan(request, error) : QImage();
}

} // namespace scanner

namespace straighten {

StraightenResult straighten(const QByteArray& scan, double widthMm, double heightMm) {
    QString why;
    ScanModule* m = module(&why);
    return m ? m->straighten(scan, widthMm, heightMm) : unchanged(scan, why);
}

std::optional<BorderMargins> borderMargins(const QByteArray& scan, double widthMm,
                                           double heightMm) {
    ScanModule* m = module(nullptr);
    return m ? m->borderMargins(scan, widthMm, heightMm) : std::nullopt;
}

StraightenResult straightenByBorder(const QByteArray& scan, double widthMm, double heightMm,
                                    const BorderMargins& margins) {
    QString why;
    ScanModule* m = module(&why);
    return m ? m->straightenByBorder(scan, widthMm, heightMm, margins) : unchanged(scan, why);
}

QString summary(const StraightenResult& result) {
    QString why;
    ScanModule* m = module(&why);
    return m ? m->summary(result) : why;
}

} // namespace straighten

namespace field_finder {

QList<FieldProposal> find(const QByteArray& picture, double widthMm, double heightMm,
                          QString* error) {
    ScanModule* m = module(error);
    return m ? m->find(picture, widthMm, heightMm, error) : QList<FieldProposal>();
}

// Proposals come only from find(), so the module is there for these.
TextItemRow textItem(const FieldProposal& proposal) {
    ScanModule* m = module(nullptr);
    return m ? m->textItem(proposal) : TextItemRow();
}

PictureItemRow pictureItem(const FieldProposal& proposal) {
    ScanModule* m = module(nullptr);
    return m ? m->pictureItem(proposal) : PictureItemRow();
}

QString describe(const FieldProposal& proposal) {
    QString why;
    ScanModule* m = module(&why);
    return m ? m->describe(proposal) : why;
}

double ascentPixels(double pointSize) {
    ScanModule* m = module(nullptr);
    return m ? m->ascentPixels(pointSize) : pointSize * 96.0 / 72.0 * 0.88;
}

} // namespace field_finder
