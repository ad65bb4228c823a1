#include "platform/imaging/JpegStream.h"

#include <algorithm>
#include <cstring>

namespace muralo {

namespace {

constexpr int kEoi = 0xD9;
constexpr int kSos = 0xDA;

bool standalone(int marker) {
    // TEM and the restart markers carry no length.
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// The blocks of a frame's components, from its SOFn segment (length
// included): each component's share of the picture by its sampling factors,
// rounded up to whole blocks as libjpeg rounds them.
qint64 frameBlocks(const unsigned char* s, qsizetype length) {
    if (length < 8) return 0;
    const qint64 height = (qint64(s[3]) << 8) | s[4];
    const qint64 width = (qint64(s[5]) << 8) | s[6];
    const int count = s[7];
    if (length < 8 + 3 * qsizetype(count)) return 0;
    int hMax = 1, vMax = 1;
    for (int c = 0; c < count; ++c) {
        hMax = std::max(hMax, s[9 + 3 * c] >> 4);
        vMax = std::max(vMax, s[9 + 3 * c] & 15);
    }
    qint64 blocks = 0;
    for (int c = 0; c < count; ++c) {
        const int h = s[9 + 3 * c] >> 4, v = s[9 + 3 * c] & 15;
        const qint64 across = (width * h + 8 * hMax - 1) / (8 * hMax);
        const qint64 down = (height * v + 8 * vMax - 1) / (8 * vMax);
        blocks += across * down;
    }
    return blocks;
}

} // namespace

bool JpegTooShortForFrame(const JpegFrame& frame, qint64 fileBytes) {
    return frame.huffman && frame.blocks > fileBytes * 8;
}

JpegFrame ReadJpegFrame(const QByteArray& data) {
    const auto* d = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    JpegFrame frame;
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return frame;
    int frameComponents = 0;
    qsizetype i = 2;
    for (;;) {
        // The next marker: an 0xFF, any fill bytes, then a byte that is
        // neither 0 (a stuffed zero, skipped as stray data) nor 0xFF.
        while (i < n && d[i] != 0xFF)
            ++i;
        while (i < n && d[i] == 0xFF)
            ++i;
        if (i >= n) return frame;
        const int marker = d[i++];
        if (marker == 0 || standalone(marker)) continue;
        if (marker == 0xD8 || marker == kEoi) return frame; // the decoder stops here
        if (i + 2 > n) return frame;
        const qsizetype length = std::max<qsizetype>((qsizetype(d[i]) << 8) | d[i + 1], 2);
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (frame.type >= 0) return frame; // a second frame is an error to the decoder
            frame.type = marker - 0xC0;
            const int t = frame.type;
            if (t == 2 || t == 6 || t == 10 || t == 14) frame.keepsWholeImage = true;
            frame.huffman = t <= 2; // 3 is lossless, 5 to 7 hierarchical, 9 and up arithmetic
            if (i + 7 < n) frameComponents = d[i + 7];
            frame.blocks = frameBlocks(d + i, std::min(length, n - i));
        } else if (marker == kSos) {
            if (frame.type >= 0 && i + 2 < n && d[i + 2] < frameComponents)
                frame.keepsWholeImage = true;
            return frame;
        }
        i += length;
    }
}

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
