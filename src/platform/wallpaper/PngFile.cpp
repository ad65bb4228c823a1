#include "platform/wallpaper/PngFile.h"

#include <libdeflate.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace muralo {

namespace {

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}

bool writeChunk(QIODevice& out, const char* type, const uint8_t* body, size_t length) {
    std::vector<uint8_t> head;
    put32(head, uint32_t(length));
    head.insert(head.end(), type, type + 4);
    uint32_t crc = libdeflate_crc32(0, head.data() + 4, 4);
    // No data, no call: given none, libdeflate answers its starting value.
    if (length) crc = libdeflate_crc32(crc, body, length);
    std::vector<uint8_t> tail;
    put32(tail, crc);
    return out.write(reinterpret_cast<const char*>(head.data()), qint64(head.size())) == 8 &&
           (length == 0 ||
            out.write(reinterpret_cast<const char*>(body), qint64(length)) == qint64(length)) &&
           out.write(reinterpret_cast<const char*>(tail.data()), 4) == 4;
}

} // namespace

bool WriteFastPng(const QImage& image, QIODevice& out) {
    if (image.isNull()) return false;
    const QImage rgb =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
            ? image
            : image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) return false;
    const int w = rgb.width(), h = rgb.height();
    const size_t stride = 1 + size_t(w) * 3;
    // Filled before it is read: no memory is cleared first.
    const size_t rawSize = stride * size_t(h);
    const std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[rawSize]);
    if (!raw) return false;
    for (int y = 0; y < h; ++y) {
        uint8_t* o = raw.get() + size_t(y) * stride;
        *o++ = 0; // no filter
        const auto* px = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            *o++ = uint8_t(qRed(px[x]));
            *o++ = uint8_t(qGreen(px[x]));
            *o++ = uint8_t(qBlue(px[x]));
        }
    }
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> deflater(
        libdeflate_alloc_compressor(1), libdeflate_free_compressor);
    if (!deflater) return false;
    const size_t bound = libdeflate_zlib_compress_bound(deflater.get(), rawSize);
    const std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[bound]);
    if (!packed) return false;
    const size_t n =
        libdeflate_zlib_compress(deflater.get(), raw.get(), rawSize, packed.get(), bound);
    if (n == 0) return false;

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put32(header, uint32_t(w));
    put32(header, uint32_t(h));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no interlacing
    return out.write(reinterpret_cast<const char*>(signature), 8) == 8 &&
           writeChunk(out, "IHDR", header.data(), header.size()) &&
           writeChunk(out, "IDAT", packed.get(), n) && writeChunk(out, "IEND", nullptr, 0);
}

} // namespace muralo
