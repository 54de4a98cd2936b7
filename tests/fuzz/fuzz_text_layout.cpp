// Laying out a text item, boxed or not, in any mode: whatever the text and the numbers (sizes
// up to the largest a template takes), the layout ends, draws at a finite size inside what was
// asked, and a shrunk text stands on the half-point grid between its least size and its own.
#include "FuzzSupport.h"

#include "render/TextLayout.h"

#include <QGuiApplication>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

void startGuiApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

// The largest text size a template takes, in points; see the fuzz corpus for the 768 pt case.
constexpr double kMostSize = 100000;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    unsigned byte() { return at < size ? data[at++] : 0; }
    // A number from 0 to `most`, with the round and the extreme values likely.
    double upTo(double most) {
        const unsigned kind = byte();
        const unsigned v = byte() << 8 | byte();
        switch (kind % 8) {
        case 0: return 0;
        case 1: return most;
        case 2: return v % 1000 / 2.0;
        default: return most * v / 65535.0;
        }
    }
};

} // namespace

// Fontconfig keeps its caches until the process ends, as the suite's suppressions also say.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startGuiApplication();
    Reader r{data, size};
    static const char* const families[] = {"Noto Sans CJK SC", "宋体", "楷体_GB2312", "DejaVu Sans",
                                           "Arial", "no such face"};
    TextDraw t;
    t.font = QString::fromUtf8(families[r.byte() % 6]);
    t.size = r.upTo(kMostSize);
    const unsigned flags = r.byte();
    t.bold = flags & 1;
    t.italic = flags & 2;
    t.underline = flags & 4;
    t.strikeOut = flags & 8;
    t.box.vertical = flags & 16;
    if (flags & 32) {
        t.box.width = r.upTo(4000);
        t.box.height = r.upTo(4000);
        t.box.mode = int(r.byte() % (TextBox::kLastMode + 1));
        t.box.hAlign = int(r.byte() % 3);
        t.box.vAlign = int(r.byte() % 3);
        t.box.minSize = r.upTo(200);
        t.box.letterSpacing = r.upTo(100) - 50;
        t.box.lineSpacing = r.upTo(100) - 50;
    }
    t.text = QString::fromUtf8(reinterpret_cast<const char*>(data + r.at), qsizetype(size - r.at));
    const auto laid = text_layout::layout(t);
    if (!laid || !std::isfinite(laid->size) || laid->size > t.size + 1e-9)
        std::abort();
    const bool shrinks = t.box.mode == TextBox::ShrinkToFit || t.box.mode == TextBox::WrapAndShrink;
    if (t.box.hasBox() && shrinks && laid->size < t.size) {
        const double floor = std::min(t.size, t.box.minSize > 0 ? t.box.minSize : 6.0);
        const double steps = (t.size - laid->size) / 0.5;
        if (laid->size < floor - 1e-9 || std::abs(steps - std::round(steps)) > 1e-6)
            std::abort();
    }
    return 0;
}
