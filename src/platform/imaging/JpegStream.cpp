#include "platform/imaging/JpegStream.h"

#include <cstring>

namespace muralo {

namespace {

constexpr int kEoi = 0xD9;
constexpr int kSos = 0xDA;

bool standalone(int marker) {
    // TEM and the restart markers carry no length.
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

} // namespace

bool JpegEndsEarly(const QByteArray& data) {
    const auto* d = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    if (n < 2 || d[0] != 0xFF || d[1] != 0xD8) return false; // not ours to judge
    qsizetype i = 2;
    while (i < n) {
        if (d[i] != 0xFF) {
            // Stray bytes: the decoder skips to the next marker.
            const void* next = std::memchr(d + i, 0xFF, size_t(n - i));
            if (!next) return true;
            i = static_cast<const unsigned char*>(next) - d;
            continue;
        }
        // Fill bytes before a marker.
        while (i < n && d[i] == 0xFF)
            ++i;
        if (i >= n) return true;
        const int marker = d[i++];
        if (marker == kEoi) return false;
        if (marker == 0 || standalone(marker)) continue;
        if (i + 2 > n) return true;
        const qsizetype length = (qsizetype(d[i]) << 8) | d[i + 1];
        if (length < 2 || i + length > n) return true;
        i += length;
        if (marker != kSos) continue;
        // Coded data runs to the next marker that is neither a stuffed
        // zero nor a restart marker.
        for (;;) {
            const void* ff = std::memchr(d + i, 0xFF, size_t(n - i));
            if (!ff) return true;
            i = static_cast<const unsigned char*>(ff) - d;
            if (i + 1 >= n) return true;
            const int next = d[i + 1];
            if (next == 0 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) {
                i += next == 0xFF ? 1 : 2;
                continue;
            }
            break; // a real marker at i
        }
    }
    return true;
}

} // namespace muralo
