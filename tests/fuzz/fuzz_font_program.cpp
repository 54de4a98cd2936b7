// Trimming an embedded font's name table: whatever the bytes, no read leaves them, and a font
// that comes back changed is smaller, sums to the checksum constant, and trims no further.
#include "FuzzSupport.h"

#include "render/FontProgram.h"

#include <cstdlib>

namespace {

quint32 wordSum(const QByteArray& b) {
    quint32 sum = 0;
    for (qsizetype i = 0; i < b.size(); ++i)
        sum += quint32(quint8(b[i])) << (24 - 8 * (i % 4));
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz_support::bytes(data, size);
    bool changed = false;
    const QByteArray out = FontProgram::trimmedForEmbedding(bytes, &changed);
    if (!changed) {
        if (out != bytes)
            std::abort();
        return 0;
    }
    if (out.size() >= bytes.size() || out.size() % 4 || wordSum(out) != 0xB1B0AFBA)
        std::abort();
    bool again = true;
    if (FontProgram::trimmedForEmbedding(out, &again) != out || again)
        std::abort();
    return 0;
}
