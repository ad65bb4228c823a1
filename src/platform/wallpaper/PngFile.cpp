/*
 * Builds an uncompressed PNG in one buffer sized exactly in advance: signature, IHDR, one IDAT
 * holding a zlib stream of stored deflate blocks, then IEND. Each image row becomes a zero filter
 * byte followed by RGB triples. Each row is fed to the running Adler-32 and to StoredBlocks, which
 * inserts a block header whenever the current block is full. Each chunk's CRC is computed with
 * libdeflate over its type and body after the body is written. WriteFastPng only forwards these
 * bytes to a device.
 */
#include "platform/wallpaper/PngFile.h"

#include <libdeflate.h>

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace muralo {

namespace {

// A stored deflate block holds at most this many bytes.
constexpr size_t kStoredBlock = 65535;

// Big-endian, as PNG and zlib store their numbers; returns the position after the four bytes.
uint8_t* put32(uint8_t* o, uint32_t v) {
    o[0] = uint8_t(v >> 24);
    o[1] = uint8_t(v >> 16);
    o[2] = uint8_t(v >> 8);
    o[3] = uint8_t(v);
    return o + 4;
}

// A chunk's CRC covers its type and body, which lie together at `type`.
uint8_t* finishChunk(uint8_t* type, size_t length) {
    // The CRC goes right after the body; the returned pointer is where the next chunk starts.
    return put32(type + 4 + length, uint32_t(libdeflate_crc32(0, type, 4 + length)));
}

// Copies bytes into the zlib stream's stored blocks, a block header before
// every 65535 bytes.
class StoredBlocks {
public:
    // `total` is the count of raw bytes the stream will carry, from which every block's length and
    // final flag follow.
    StoredBlocks(uint8_t* out, size_t total) : o_(out), left_(total) {}
    void Put(const uint8_t* data, size_t n) {
        while (n > 0) {
            // Headers are written lazily when a block fills, so a row may span two blocks.
            if (room_ == 0) header();
            const size_t k = std::min(n, room_);
            std::memcpy(o_, data, k);
            o_ += k;
            data += k;
            n -= k;
            room_ -= k;
        }
    }
    uint8_t* End() const { return o_; }

private:
    void header() {
        // For 100000 raw bytes the first block holds 65535 with left_ 34465 (not final), and the
        // second holds 34465 with left_ 0 (final). The header byte carries BFINAL and stored type
        // 00, then LEN and its complement NLEN, little-endian.
        room_ = std::min(left_, kStoredBlock);
        left_ -= room_;
        *o_++ = left_ == 0 ? 1 : 0; // the last block says so; stored type
        *o_++ = uint8_t(room_);
        *o_++ = uint8_t(room_ >> 8);
        *o_++ = uint8_t(~room_);
        *o_++ = uint8_t(~room_ >> 8);
    }

    uint8_t* o_;
    size_t left_;
    size_t room_ = 0;
};

} // namespace

// The buffer is resized once and filled front to back; the assert at the end checks the exact
// size.
QByteArray FastPngBytes(const QImage& image) {
    if (image.isNull()) return {};
    // ARGB32 is used directly; its alpha byte is dropped when rows are built.
    const QImage rgb =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
            ? image
            : image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) return {};
    const int w = rgb.width(), h = rgb.height();
    // For 1920x1080, stride is 5761 and raw is 6221880. That is 95 blocks, so zlib is
    // 2+6221880+475+4 = 6222361 and total is 8+25+12+6222361+12 = 6222418.
    const size_t stride = 1 + size_t(w) * 3;
    const size_t raw = stride * size_t(h);
    const size_t blocks = (raw + kStoredBlock - 1) / kStoredBlock;
    const size_t zlib = 2 + raw + 5 * blocks + 4;
    const size_t total = 8 + (12 + 13) + (12 + zlib) + 12;
    // A PNG chunk length must fit in 31 bits, so larger pictures give an empty result.
    if (zlib > size_t(std::numeric_limits<int32_t>::max()) ||
        total > size_t(std::numeric_limits<qsizetype>::max()))
        return {};
    QByteArray file;
    try {
        // An allocation failure that surfaces as std::bad_alloc gives the empty result the header
        // promises.
        file.resize(qsizetype(total)); // every byte is written below
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::vector<uint8_t> row;
    try {
        // One row buffer is reused for every row.
        row.resize(stride);
    } catch (const std::bad_alloc&) {
        return {};
    }

    auto* o = reinterpret_cast<uint8_t*>(file.data());
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::memcpy(o, signature, 8);
    uint8_t* chunk = o + 8;
    uint8_t* p = put32(chunk, 13);
    std::memcpy(p, "IHDR", 4);
    p = put32(p + 4, uint32_t(w));
    p = put32(p, uint32_t(h));
    // Bit depth 8, colour type 2 (truecolour), compression 0, filter 0, interlace 0.
    const uint8_t kind[5] = {8, 2, 0, 0, 0}; // 8-bit RGB, deflate, no interlacing
    std::memcpy(p, kind, 5);
    p = finishChunk(chunk + 4, 13);

    chunk = p;
    p = put32(chunk, uint32_t(zlib));
    std::memcpy(p, "IDAT", 4);
    p += 4;
    *p++ = 0x78; // deflate, 32 KB window, no dictionary, fastest level
    *p++ = 0x01;
    StoredBlocks stored(p, raw);
    // Adler-32 starts at 1 and covers the uncompressed bytes, filter bytes included.
    uint32_t adler = 1;
    for (int y = 0; y < h; ++y) {
        uint8_t* r = row.data();
        *r++ = 0; // no filter
        // QRgb is 0xAARRGGBB, so the shifts take red, green and blue, and alpha is discarded.
        const auto* px = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x, r += 3) {
            const QRgb c = px[x];
            r[0] = uint8_t(c >> 16);
            r[1] = uint8_t(c >> 8);
            r[2] = uint8_t(c);
        }
        adler = libdeflate_adler32(adler, row.data(), stride);
        stored.Put(row.data(), stride);
    }
    // The Adler-32 follows the last stored block, big-endian, ending the zlib stream that the IDAT
    // length counted.
    p = put32(stored.End(), adler);
    p = finishChunk(chunk + 4, zlib);

    // IEND: a zero length, then its type, so its CRC covers just the four type bytes.
    std::memcpy(p, "\0\0\0\0IEND", 8);
    p = finishChunk(p + 4, 0);
    Q_ASSERT(p == o + total);
    return file;
}

bool WriteFastPng(const QImage& image, QIODevice& out) {
    const QByteArray bytes = FastPngBytes(image);
    // A short write counts as failure, like an empty picture.
    return !bytes.isEmpty() && out.write(bytes) == bytes.size();
}

} // namespace muralo
