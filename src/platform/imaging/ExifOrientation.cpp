#include "platform/imaging/ExifOrientation.h"

#include <cstring>

namespace muralo {

int ExifOrientation(const uint8_t* data, size_t length) {
    // Everything is measured in 64 bits: a 32-bit offset near 4 GB must not
    // wrap round to a small one.
    const uint64_t len = length;
    if (!data || len < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 0;
    const uint8_t* tiff = data + 6;
    const uint64_t size = len - 6;
    bool little = false;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (!(tiff[0] == 'M' && tiff[1] == 'M'))
        return 0;
    // Callers check that [at, at + 2) or [at, at + 4) lies inside the block.
    auto u16 = [&](uint64_t at) -> uint32_t {
        return little ? uint32_t(tiff[at] | tiff[at + 1] << 8)
                      : uint32_t(tiff[at] << 8 | tiff[at + 1]);
    };
    auto u32 = [&](uint64_t at) -> uint64_t {
        return little ? uint64_t(u16(at)) | uint64_t(u16(at + 2)) << 16
                      : uint64_t(u16(at)) << 16 | uint64_t(u16(at + 2));
    };
    const uint64_t ifd = u32(4);
    if (ifd < 8 || ifd + 2 > size) return 0;
    const uint64_t entries = u16(ifd);
    for (uint64_t i = 0; i < entries; ++i) {
        const uint64_t at = ifd + 2 + i * 12;
        if (at + 12 > size) return 0;
        if (u16(at) != 0x0112) continue;
        // A SHORT holding 1 to 8; anything else states no orientation.
        const uint32_t value = u16(at + 8);
        return value >= 1 && value <= 8 ? int(value) : 0;
    }
    return 0;
}

} // namespace muralo
