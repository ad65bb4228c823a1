/*
 * Decodes PCX, TGA and the first frame of a GIF from bytes in memory into a QImage plus the file's
 * bit depth, reads the stated size of PCX, TGA and BMP headers, and writes pictures as
 * uncompressed 24-bit BMP, either to memory or to a file piece by piece. The byte readers at the
 * top do no bounds checking, so each decoder checks the data's length before it reads. Each
 * decoder also checks the size with PictureSizeAllowed before allocate takes memory. File writes
 * go through ReplaceScratchFile or ReplaceFile with mode 0600, and storeError turns their errno
 * into the program's error number.
 */
#include "platform/imaging/ImageCodecs.h"

#include "platform/imaging/Picbuf.h"
#include "platform/store/SafeFile.h"
#include "platform/system/FileErrorNumbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace muralo {

namespace {

// A byte as 0 to 255; the index is not checked here, so every caller first makes sure the data
// reaches it.
int u8(const QByteArray& d, qsizetype i) {
    return static_cast<unsigned char>(d[i]);
}
int le16(const QByteArray& d, qsizetype i) {
    return u8(d, i) | (u8(d, i + 1) << 8);
}
quint32 le32(const QByteArray& d, qsizetype i) {
    return quint32(u8(d, i)) | (quint32(u8(d, i + 1)) << 8) | (quint32(u8(d, i + 2)) << 16) |
           (quint32(u8(d, i + 3)) << 24);
}

// PicOutOfMemory when QImage could not take the memory and gave a null image, else PicOk (zero),
// so callers can write `if (int e = allocate(...)) return e;`.
int allocate(QImage& image, int w, int h, QImage::Format format) {
    image = QImage(w, h, format);
    return image.isNull() ? PicOutOfMemory : PicOk;
}

// Five bits each of red (bits 10 to 14), green and blue; each is widened to 8 bits by repeating
// its top bits in the low ones, so 31 becomes 255, 0 stays 0 and 16 becomes 128 | 4 = 132. Bit 15
// is ignored.
QRgb expand555(int v) {
    const int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    return qRgb((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
}

} // namespace

// ---------------------------------------------------------------- PCX

QSize PcxHeaderSize(const QByteArray& d) {
    // Inclusive bounds at offsets 4 to 10: xmin 0 and xmax 639 give width 640. Their order is not
    // checked here, so reversed bounds give a zero or negative size.
    if (d.size() < 128 || u8(d, 0) != 0x0A) return {};
    return QSize(le16(d, 8) - le16(d, 4) + 1, le16(d, 10) - le16(d, 6) + 1);
}

int ReadPcx(const QByteArray& d, DecodedImage& out) {
    // Byte 2 is the encoding, 0 for raw and 1 for run-length; anything higher is taken as another
    // format.
    if (d.size() < 128 || u8(d, 0) != 0x0A || u8(d, 2) > 1) return PicNotThisFormat;
    const int bits = u8(d, 3);
    const int planes = u8(d, 65);
    const int bytesPerLine = le16(d, 66);
    const int xmin = le16(d, 4), ymin = le16(d, 6), xmax = le16(d, 8), ymax = le16(d, 10);
    if (xmax < xmin || ymax < ymin) return PicCorrupt;
    const int w = xmax - xmin + 1, h = ymax - ymin + 1;
    if (!PictureSizeAllowed(w, h)) return PicTooLarge;

    enum Kind { Mono, Planar16, Nibble16, Palette256, TrueColour } kind;
    if (bits == 1 && planes == 1)
        kind = Mono;
    else if (bits == 1 && planes == 4)
        kind = Planar16;
    else if (bits == 4 && planes == 1)
        kind = Nibble16;
    else if (bits == 8 && planes == 1)
        kind = Palette256;
    else if (bits == 8 && (planes == 3 || planes == 4))
        kind = TrueColour;
    else
        return PicUnsupportedKind;
    // Each plane's line must hold w pixels of `bits` each: a 1-bit picture 100 wide needs at least
    // 13 bytes, since 13 * 8 = 104 >= 100.
    if (qint64(bytesPerLine) * 8 < qint64(w) * bits) return PicCorrupt;

    const bool rle = u8(d, 2) == 1;
    // One decoded line holds every plane back to back, bytesPerLine bytes each.
    const qsizetype lineBytes = qsizetype(bytesPerLine) * planes;
    QByteArray line(lineBytes, 0);
    qsizetype pos = 128;

    // The palette for 8-bit images sits in the last 769 bytes: 0x0C, 768.
    std::vector<QRgb> palette;
    qsizetype dataEnd = d.size();
    // The palette is used only when the 0x0C marker sits 769 bytes from the end; dataEnd then
    // stops the run-length data short of it, so palette bytes are never read as pixels. Without
    // the marker the indexes show as a grey ramp.
    if (kind == Palette256) {
        if (d.size() >= 128 + 769 && u8(d, d.size() - 769) == 0x0C) {
            const qsizetype p = d.size() - 768;
            for (int i = 0; i < 256; ++i)
                palette.push_back(
                    qRgb(u8(d, p + 3 * i), u8(d, p + 3 * i + 1), u8(d, p + 3 * i + 2)));
            dataEnd = d.size() - 769;
        } else {
            for (int i = 0; i < 256; ++i)
                palette.push_back(qRgb(i, i, i));
        }
    } else if (kind == Mono) {
        palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    } else if (kind == Planar16 || kind == Nibble16) {
        // The 16-colour palette is the header's 48 bytes from offset 16.
        for (int i = 0; i < 16; ++i)
            palette.push_back(qRgb(u8(d, 16 + 3 * i), u8(d, 17 + 3 * i), u8(d, 18 + 3 * i)));
    }

    QImage img;
    const QImage::Format fmt = kind == TrueColour ? QImage::Format_RGB32 : QImage::Format_Indexed8;
    if (int e = allocate(img, w, h, fmt)) return e;
    if (fmt == QImage::Format_Indexed8)
        img.setColorTable(QList<QRgb>(palette.begin(), palette.end()));

    for (int y = 0; y < h; ++y) {
        // A run may carry over from one line to the next in some writers;
        // decode the bytes of one whole line (all planes) at a time.
        qsizetype n = 0;
        // Any repeats of a run beyond the line's end are dropped, so every line starts on a fresh
        // code byte.
        while (n < lineBytes) {
            // Data that ends before the line is full is a damaged file.
            if (pos >= dataEnd) return PicCorrupt;
            int c = u8(d, pos++);
            // A byte with both top bits set repeats the next byte by its low six bits: 0xC5 writes
            // the value 5 times, and 0xC0 takes its value byte and writes nothing. In raw files
            // every byte is a value, even those with the top bits set.
            if (rle && (c & 0xC0) == 0xC0) {
                int count = c & 0x3F;
                if (pos >= dataEnd) return PicCorrupt;
                const char v = d[pos++];
                while (count-- > 0 && n < lineBytes)
                    line[n++] = v;
            } else {
                line[n++] = char(c);
            }
        }
        const auto* src = reinterpret_cast<const uchar*>(line.constData());
        if (kind == TrueColour) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            // The red, green and blue planes follow one another at steps of bytesPerLine; a fourth
            // plane is read but ignored.
            for (int x = 0; x < w; ++x)
                row[x] = qRgb(src[x], src[bytesPerLine + x], src[2 * bytesPerLine + x]);
        } else {
            uchar* row = img.scanLine(y);
            for (int x = 0; x < w; ++x) {
                switch (kind) {
                case Mono:
                    // The most significant bit is the leftmost pixel.
                    row[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
                    break;
                case Nibble16:
                    // The high nibble is the even pixel, the low nibble the odd one.
                    row[x] = (x & 1) ? (src[x >> 1] & 15) : (src[x >> 1] >> 4);
                    break;
                case Planar16: {
                    int v = 0;
                    // Bit p of the index comes from plane p: plane bits 1, 0, 1, 0 give index 5.
                    for (int p = 0; p < 4; ++p)
                        v |= ((src[p * bytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
                    row[x] = uchar(v);
                    break;
                }
                default:
                    row[x] = src[x];
                    break;
                }
            }
        }
    }
    out.image = img;
    // The file's own depth; three- and four-plane true colour both report 24.
    out.depth = kind == Mono                             ? 1
                : (kind == Planar16 || kind == Nibble16) ? 4
                : kind == Palette256                     ? 8
                                                         : 24;
    return PicOk;
}

// ---------------------------------------------------------------- TGA

QSize TgaHeaderSize(const QByteArray& d) {
    // TGA has no signature, so any 18 bytes give a size from offsets 12 and 14.
    if (d.size() < 18) return {};
    return QSize(le16(d, 12), le16(d, 14));
}

int ReadTga(const QByteArray& d, DecodedImage& out) {
    if (d.size() < 18) return PicNotThisFormat;
    const int idLength = u8(d, 0);
    const int mapType = u8(d, 1);
    const int type = u8(d, 2);
    const int mapFirst = le16(d, 3), mapLength = le16(d, 5), mapBits = u8(d, 7);
    const int w = le16(d, 12), h = le16(d, 14);
    const int bpp = u8(d, 16);
    const int descriptor = u8(d, 17);
    // Types 1, 2 and 3 are colour-mapped, true colour and grey; bit 3 (value 8) marks run-length
    // data, so 9, 10 and 11 are their run-length forms.
    const int base = type & ~8;
    const bool rle = (type & 8) != 0;
    if (mapType > 1 || (base != 1 && base != 2 && base != 3) || type > 11) return PicNotThisFormat;
    if (w == 0 || h == 0) return PicCorrupt;
    if (!PictureSizeAllowed(w, h)) return PicTooLarge;
    if (base == 1 && (mapType != 1 || (bpp != 8 && bpp != 16))) return PicUnsupportedKind;
    if (base == 2 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) return PicUnsupportedKind;
    if (base == 3 && bpp != 8 && bpp != 16) return PicUnsupportedKind;
    // The descriptor's low four bits count attribute bits per pixel; a 32-bit pixel with none is
    // read as opaque.
    const int alphaBits = descriptor & 15;

    // The pixel data or colour map starts after the header and the image ID field of idLength
    // bytes.
    qsizetype pos = 18 + idLength;
    std::vector<QRgb> map;
    if (mapType == 1) {
        // 15- or 16-bit entries are read as 5-5-5 and 24- or 32-bit ones as blue, green, red with
        // any fourth byte dropped; 8-bit entries (entryBytes 1) are not taken.
        const int entryBytes = (mapBits + 7) / 8;
        if (entryBytes < 2 || entryBytes > 4) return PicUnsupportedKind;
        if (pos + qsizetype(mapLength) * entryBytes > d.size()) return PicCorrupt;
        for (int i = 0; i < mapLength; ++i, pos += entryBytes) {
            if (entryBytes == 2)
                map.push_back(expand555(le16(d, pos)));
            else
                map.push_back(qRgb(u8(d, pos + 2), u8(d, pos + 1), u8(d, pos)));
        }
    }

    // Bytes per pixel rounded up, so 15 bits take 2 bytes.
    const int pixelBytes = (bpp + 7) / 8;
    // Bit 5 of the descriptor means rows run top-down and bit 4 means right to left; by default
    // rows run bottom-up, left to right.
    const bool topDown = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    // Colour-mapped and 8-bit grey pictures keep one index a pixel; 16-bit grey becomes RGB.
    const bool indexed = base == 1 || (base == 3 && bpp == 8);
    const bool withAlpha = base == 2 && bpp == 32 && alphaBits > 0;

    QImage img;
    const QImage::Format fmt = indexed     ? QImage::Format_Indexed8
                               : withAlpha ? QImage::Format_ARGB32
                                           : QImage::Format_RGB32;
    if (int e = allocate(img, w, h, fmt)) return e;
    if (base == 1) {
        // Index i names map entry i - mapFirst; entries outside are black.
        QList<QRgb> table(256, qRgb(0, 0, 0));
        // With mapFirst 16, index 16 shows map entry 0 and indexes below 16 show black.
        for (int i = 0; i < 256; ++i) {
            const int m = i - mapFirst;
            if (m >= 0 && m < int(map.size())) table[i] = map[m];
        }
        img.setColorTable(table);
    } else if (indexed) {
        QList<QRgb> grey;
        for (int i = 0; i < 256; ++i)
            grey.push_back(qRgb(i, i, i));
        img.setColorTable(grey);
    }

    unsigned char px[4] = {0, 0, 0, 0};
    int runLeft = 0; // pixels left in the current packet
    bool runRepeat = false;
    // Fills px with the next pixel's bytes, false when the data runs out. A packet head holds its
    // pixel count minus one in the low seven bits (1 to 128 pixels); with the top bit set one
    // pixel value follows and stands for all of them, otherwise that many raw pixels follow.
    // runLeft survives across rows, so a packet may cross a line's end.
    auto nextPixel = [&]() -> bool {
        if (rle) {
            if (runLeft == 0) {
                if (pos >= d.size()) return false;
                const int head = u8(d, pos++);
                runLeft = (head & 0x7F) + 1;
                runRepeat = (head & 0x80) != 0;
                if (runRepeat) {
                    if (pos + pixelBytes > d.size()) return false;
                    std::memcpy(px, d.constData() + pos, pixelBytes);
                    pos += pixelBytes;
                }
            }
            --runLeft;
            if (runRepeat) return true;
        }
        if (pos + pixelBytes > d.size()) return false;
        std::memcpy(px, d.constData() + pos, pixelBytes);
        pos += pixelBytes;
        return true;
    };

    for (int row = 0; row < h; ++row) {
        const int y = topDown ? row : h - 1 - row;
        uchar* line = img.scanLine(y);
        for (int col = 0; col < w; ++col) {
            const int x = rightToLeft ? w - 1 - col : col;
            if (!nextPixel()) return PicCorrupt;
            if (indexed) {
                // 16-bit indices are cut to the 256 entries a palette holds.
                line[x] =
                    base == 1 && bpp == 16 ? uchar(std::min(px[0] | (px[1] << 8), 255)) : px[0];
                continue;
            }
            QRgb c;
            if (base == 3)
                c = qRgb(px[0], px[0], px[0]); // 16-bit grey: value and alpha
            else if (bpp <= 16)
                c = expand555(px[0] | (px[1] << 8));
            else if (withAlpha)
                c = qRgba(px[2], px[1], px[0], px[3]);
            else
                c = qRgb(px[2], px[1], px[0]);
            reinterpret_cast<QRgb*>(line)[x] = c;
        }
    }
    out.image = img;
    // 8 for indexed pictures and 24 for all direct colour, including 32-bit with alpha and 16-bit
    // grey.
    out.depth = indexed ? 8 : 24;
    return PicOk;
}

// ---------------------------------------------------------------- GIF

namespace {

// The data sub-blocks of a GIF from a position: a length byte and that
// many bytes each, up to a zero length.
class GifBlocks {
public:
    GifBlocks(const QByteArray& d, qsizetype pos) : d_(d), pos_(pos) {}
    // The next byte of the data; -1 at the zero length or the file's end.
    int Next() {
        // At a sub-block's end the next length byte is read; a zero length ends the data for good.
        while (left_ == 0) {
            if (ended_) return -1;
            if (pos_ >= d_.size()) return cutHere();
            left_ = u8(d_, pos_++);
            if (left_ == 0) ended_ = true;
        }
        if (pos_ >= d_.size()) return cutHere();
        --left_;
        return u8(d_, pos_++);
    }
    // The file ended inside the data, before its zero length.
    bool Cut() const { return cut_; }

private:
    // Marks the data both ended and cut, so every later Next returns -1 at once.
    int cutHere() {
        ended_ = cut_ = true;
        left_ = 0;
        return -1;
    }

    const QByteArray& d_;
    qsizetype pos_;
    int left_ = 0;
    bool ended_ = false;
    bool cut_ = false;
};

// Past the sub-blocks at pos (through their zero length); -1 when the
// file ends first.
qsizetype skipGifBlocks(const QByteArray& d, qsizetype pos) {
    // A length that runs past the file's end leaves pos beyond it, and the loop ends with -1.
    while (pos < d.size()) {
        const int n = u8(d, pos++);
        if (n == 0) return pos;
        pos += n;
    }
    return -1;
}

// Appends a table of 2 << sizeBits RGB entries and moves pos past it: sizeBits 7 gives 256
// colours, 0 gives 2.
bool readGifTable(const QByteArray& d, qsizetype& pos, int sizeBits, std::vector<QRgb>& table) {
    const int n = 2 << sizeBits;
    if (pos + 3 * qsizetype(n) > d.size()) return false;
    for (int i = 0; i < n; ++i, pos += 3)
        table.push_back(qRgb(u8(d, pos), u8(d, pos + 1), u8(d, pos + 2)));
    return true;
}

} // namespace

int ReadGif(const QByteArray& d, DecodedImage& out) {
    if (d.size() < 13 || !d.startsWith("GIF8")) return PicNotThisFormat;
    const int screenWidth = le16(d, 6), screenHeight = le16(d, 8);
    const int screenFlags = u8(d, 10);
    const int background = u8(d, 11);
    qsizetype pos = 13;
    std::vector<QRgb> global;
    if ((screenFlags & 0x80) && !readGifTable(d, pos, screenFlags & 7, global)) return PicCorrupt;
    // Bits of the colour table, 8 when there is no global table; it only sets the reported depth.
    const int bits = (screenFlags & 0x80) ? (screenFlags & 7) + 1 : 8;

    // Extensions up to the first frame; a graphic control block may name
    // its transparent colour.
    int transparent = -1;
    // 0x2C starts the first frame and 0x21 an extension; anything else before a frame, the trailer
    // too, is a damaged file.
    for (;;) {
        if (pos >= d.size()) return PicCorrupt;
        const int introducer = u8(d, pos++);
        if (introducer == 0x2C) break;
        if (introducer != 0x21 || pos >= d.size()) return PicCorrupt; // no frame before the end
        const int label = u8(d, pos++);
        // A graphic control block starts with its size (at least 4), then flags whose bit 0 makes
        // the fourth data byte the transparent index. A later block replaces an earlier one's
        // choice, and one without the flag clears it.
        if (label == 0xF9 && pos + 5 <= d.size() && u8(d, pos) >= 4)
            transparent = (u8(d, pos + 1) & 1) ? u8(d, pos + 4) : -1;
        pos = skipGifBlocks(d, pos);
        if (pos < 0) return PicCorrupt;
    }
    if (pos + 9 > d.size()) return PicCorrupt;
    const int left = le16(d, pos), top = le16(d, pos + 2);
    const int frameWidth = le16(d, pos + 4), frameHeight = le16(d, pos + 6);
    const int frameFlags = u8(d, pos + 8);
    pos += 9;
    std::vector<QRgb> local;
    if ((frameFlags & 0x80) && !readGifTable(d, pos, frameFlags & 7, local)) return PicCorrupt;
    const std::vector<QRgb>& table = (frameFlags & 0x80) ? local : global;
    const bool interlaced = (frameFlags & 0x40) != 0;

    // The picture is the logical screen; an axis where it is 0 reaches as
    // far as the frame.
    const int w = screenWidth > 0 ? screenWidth : left + frameWidth;
    const int h = screenHeight > 0 ? screenHeight : top + frameHeight;
    if (w <= 0 || h <= 0 || frameWidth == 0 || frameHeight == 0) return PicCorrupt;
    if (!PictureSizeAllowed(w, h)) return PicTooLarge;

    // What the frame does not cover, its transparent pixels and indices
    // beyond its table show the empty colour: transparent where the frame
    // has transparency, else the screen's background colour, else black.
    // The picture stays one byte a pixel: the empty colour takes a place of
    // its own in the table, or shares one that holds it.
    const int colours = int(table.size());
    QList<QRgb> palette(table.begin(), table.end());
    // The transparent entry keeps its colour with alpha zero.
    if (transparent >= 0 && transparent < colours) palette[transparent] &= 0x00ffffffu;
    // The background index is looked up only in the global table.
    const QRgb empty = transparent >= 0                  ? qRgba(0, 0, 0, 0)
                       : background < int(global.size()) ? global[size_t(background)]
                                                         : qRgb(0, 0, 0);
    int emptyIndex = 0;
    // A table under 256 colours gains the empty colour at index `colours`; a full table uses the
    // transparent entry, or else the entry nearest the empty colour by the sum of channel
    // differences, stopping at an exact match.
    if (colours < 256) {
        emptyIndex = colours;
        palette.push_back(empty);
    } else if (transparent >= 0) {
        emptyIndex = transparent;
    } else {
        int best = 1 << 30;
        for (int i = 0; i < colours && best > 0; ++i) {
            const QRgb c = palette[i];
            const int dist = std::abs(qRed(c) - qRed(empty)) + std::abs(qGreen(c) - qGreen(empty)) +
                             std::abs(qBlue(c) - qBlue(empty));
            if (dist < best) best = dist, emptyIndex = i;
        }
    }
    // Maps each frame index to what the canvas holds: the transparent index and indexes past the
    // table go to emptyIndex, the rest stay.
    uchar remap[256];
    for (int i = 0; i < 256; ++i)
        remap[i] = uchar(i == transparent || i >= colours ? emptyIndex : i);

    QImage img;
    if (int e = allocate(img, w, h, QImage::Format_Indexed8)) return e;
    img.setColorTable(palette);
    for (int y = 0; y < h; ++y)
        std::memset(img.scanLine(y), emptyIndex, size_t(w));

    if (pos >= d.size()) return PicCorrupt;
    // The LZW minimum code size; at most 11, so codes start at no more than 12 bits. With 8, clear
    // is 256, end is 257, the first free code is 258 and codes start 9 bits wide.
    const int minimum = u8(d, pos++);
    if (minimum > 11) return PicCorrupt;
    const int clear = 1 << minimum, end = clear + 1;
    // A code's string is its prefix's string followed by its suffix byte; the stack holds the
    // longest string plus the extra first byte a code equal to `next` adds.
    std::vector<uint16_t> prefix(4096);
    std::vector<uchar> suffix(4096), stack(4097);
    for (int i = 0; i < clear; ++i)
        suffix[size_t(i)] = uchar(i);

    // Where the next pixel of the frame goes: its column and the canvas
    // row of its line (interlaced lines come in four passes).
    static const int kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};
    int pass = 0, line = 0, column = 0;
    const qint64 total = qint64(frameWidth) * frameHeight;
    qint64 written = 0;
    // Frame columns past the canvas's right edge are counted but not drawn: with w 100, left 90
    // and a frame 20 wide, 10 columns show.
    const int visibleColumns = std::clamp(w - left, 0, frameWidth);
    // row is null while the frame's line lies below the canvas; left is held to w so the pointer
    // stays within the line.
    uchar* row = top < h ? img.scanLine(top) + std::min(left, w) : nullptr;
    // Writes one pixel, advances column and line and counts the pixel whether or not it shows.
    auto put = [&](uchar index) {
        if (row && column < visibleColumns) row[column] = remap[index];
        ++written;
        if (++column < frameWidth) return;
        column = 0;
        line += interlaced ? kPassStep[pass] : 1;
        while (interlaced && line >= frameHeight && pass < 3)
            line = kPassStart[++pass];
        row = line < frameHeight && top + line < h ? img.scanLine(top + line) + std::min(left, w)
                                                   : nullptr;
        // Lines below the screen, with none to come above it: the rest
        // would show nowhere.
        if (top + line >= h && (!interlaced || pass == 3)) written = total;
    };

    GifBlocks data(d, pos);
    // A bit buffer filled from the top a byte at a time and emptied from the bottom, as GIF codes
    // are packed least significant bit first.
    uint32_t held = 0;
    int heldBits = 0, codeSize = minimum + 1, next = clear + 2, previous = -1;
    uchar first = 0;
    // Data that ends, or an end code, before every pixel came leaves the
    // rest empty, as the toolkit's reader did; a file cut inside the data
    // is damaged.
    bool more = true;
    while (more && written < total) {
        // When the data ends a zero byte is added and `more` turns false, so a partial last code
        // is never used.
        while (more && heldBits < codeSize) {
            const int b = data.Next();
            if (b < 0) {
                if (data.Cut()) return PicCorrupt;
                more = false;
            }
            held |= uint32_t(std::max(b, 0)) << heldBits;
            heldBits += 8;
        }
        if (!more) break;
        const int code = int(held & ((1u << codeSize) - 1));
        held >>= codeSize;
        heldBits -= codeSize;
        if (code == clear) {
            codeSize = minimum + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) break;
        // The first code after a clear must be a literal; a higher one is a damaged file.
        if (previous < 0) {
            if (code > clear) return PicCorrupt;
            first = uchar(code);
            put(first);
            previous = code;
            continue;
        }
        if (code > next) return PicCorrupt;
        int depth = 0, c = code;
        // A code equal to `next` is not in the dictionary yet: it stands for the previous code's
        // string followed by that string's own first byte.
        if (code == next) {
            stack[size_t(depth++)] = first;
            c = previous;
        }
        // Codes above end are dictionary entries: their bytes are pushed last first and popped
        // back in order.
        while (c > end) {
            stack[size_t(depth++)] = suffix[size_t(c)];
            c = prefix[size_t(c)];
        }
        first = suffix[size_t(c)];
        stack[size_t(depth++)] = first;
        // Once the dictionary holds 4096 codes no more are added, and the code size stays at 12
        // until a clear.
        if (next < 4096) {
            prefix[size_t(next)] = uint16_t(previous);
            suffix[size_t(next)] = first;
            // The code size grows once `next` reaches 2 to the size: with minimum 8 it becomes 10
            // when next reaches 512.
            if (++next >= (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = code;
        // Pixels beyond the frame's own count are dropped.
        while (depth > 0 && written < total)
            put(stack[size_t(--depth)]);
    }
    out.image = std::move(img);
    out.depth = bits <= 1 ? 1 : bits <= 4 ? 4 : 8;
    return PicOk;
}

// ---------------------------------------------------------------- BMP

int BmpBitCount(const QByteArray& head) {
    // The bit count sits at offset 24 after a 12-byte core header, else at 28; 0 when the bytes
    // are not a BMP.
    if (head.size() < 30 || head[0] != 'B' || head[1] != 'M') return 0;
    const quint32 headerSize = le32(head, 14);
    return headerSize == 12 ? le16(head, 24) : le16(head, 28);
}

QSize BmpHeaderSize(const QByteArray& head) {
    if (head.size() < 26 || head[0] != 'B' || head[1] != 'M') return {};
    // A core header holds 16-bit sizes; later headers hold signed 32-bit ones.
    if (le32(head, 14) == 12) return QSize(le16(head, 18), le16(head, 20));
    const auto w = qint32(le32(head, 18));
    const auto h = qint32(le32(head, 22)); // negative: rows top-down
    // INT32_MIN is refused because negating it would overflow.
    if (w <= 0 || h == 0 || h == INT32_MIN) return {};
    return QSize(w, h < 0 ? -h : h);
}

namespace {

constexpr int kBmpHeaderBytes = 54;

// Rows are padded to four bytes: width 5 takes 15 bytes, padded to 16.
qsizetype bmp24Stride(int width) {
    return (qsizetype(width) * 3 + 3) & ~qsizetype(3);
}

// Writes the 14-byte file header and the 40-byte info header for an uncompressed bottom-up
// picture; the compression and colour-count fields stay zero from the memset.
void bmp24Header(uchar* out, int w, int h) {
    const quint32 pixels = quint32(bmp24Stride(w) * h);
    auto put16 = [&](int at, int v) {
        out[at] = uchar(v & 255);
        out[at + 1] = uchar((v >> 8) & 255);
    };
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = uchar((v >> (8 * i)) & 255);
    };
    std::memset(out, 0, kBmpHeaderBytes);
    out[0] = 'B';
    out[1] = 'M';
    put32(2, quint32(kBmpHeaderBytes) + pixels);
    put32(10, kBmpHeaderBytes);
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, pixels);
    put32(38, 2835); // 72 dots per inch
    put32(42, 2835);
}

// One picture row as the file's blue, green, red bytes, padding zeroed.
// The image is RGB32, ARGB32 or Indexed8.
void bmp24Row(const QImage& img, int y, uchar* o, qsizetype stride) {
    const int w = img.width();
    uchar* start = o;
    if (img.format() == QImage::Format_Indexed8) {
        const uchar* src = img.constScanLine(y);
        const QList<QRgb> table = img.colorTable();
        for (int x = 0; x < w; ++x) {
            // An index past the colour table is written as black.
            const QRgb c = src[x] < table.size() ? table[src[x]] : 0;
            *o++ = uchar(qBlue(c));
            *o++ = uchar(qGreen(c));
            *o++ = uchar(qRed(c));
        }
    } else {
        const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int x = 0;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        // Four pixels' blue, green, red bytes in three words.
        for (; x + 4 <= w; x += 4, o += 12) {
            // On a little-endian machine each QRgb lies in memory as blue, green, red, alpha: the
            // first word takes a's three bytes and b's blue, the second b's green and red and c's
            // blue and green, the third c's red and d's three, so every alpha is left out.
            const uint32_t a = src[x], b = src[x + 1], c = src[x + 2], d = src[x + 3];
            const uint32_t words[3] = {(a & 0xffffffu) | b << 24, (b >> 8 & 0xffffu) | c << 16,
                                       (c >> 16 & 0xffu) | d << 8};
            std::memcpy(o, words, sizeof words);
        }
#endif
        // The last pixels, and on big-endian machines all of them.
        for (; x < w; ++x) {
            *o++ = uchar(qBlue(src[x]));
            *o++ = uchar(qGreen(src[x]));
            *o++ = uchar(qRed(src[x]));
        }
    }
    while (o - start < stride)
        *o++ = 0;
}

// Other formats are converted to RGB32 so that bmp24Row sees only the three it reads; an ARGB32
// picture's colours are written as stored, without its alpha.
QImage bmp24Source(const QImage& source) {
    switch (source.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_Indexed8:
        return source;
    default:
        return source.convertToFormat(QImage::Format_RGB32);
    }
}

// The program's own files in the temporary folder are for its owner alone.
constexpr int kOwnFileMode = 0600;

// 0, or the program's number for a file system error.
int storeError(bool stored, int err, const QString& path) {
    // The errno is mapped to the program's number for the path; PicWriteFailed when it maps to
    // none.
    if (stored) return 0;
    const int n = FileErrorFromErrno(err, path);
    return n ? n : int(PicWriteFailed);
}

} // namespace

// Rows go in last first, as the header's positive height makes the file bottom-up.
QByteArray EncodeBmp24(const QImage& source) {
    const QImage img = bmp24Source(source);
    const int w = img.width(), h = img.height();
    const qsizetype stride = bmp24Stride(w);
    QByteArray out(kBmpHeaderBytes + stride * h, 0);
    auto* dst = reinterpret_cast<uchar*>(out.data());
    bmp24Header(dst, w, h);
    for (int y = 0; y < h; ++y)
        bmp24Row(img, h - 1 - y, dst + kBmpHeaderBytes + stride * y, stride);
    return out;
}

int WriteBmp24File(const QString& path, const QImage& source) {
    const QImage img = bmp24Source(source);
    const int w = img.width(), h = img.height();
    const qsizetype stride = bmp24Stride(w);
    // A few rows at a time: a screen-sized picture never needs a
    // screen-sized buffer. The one buffer goes out again for each piece.
    const int rowsPerWrite =
        int(std::clamp<qsizetype>((256 * 1024) / std::max<qsizetype>(stride, 1), 1, 1024));
    QByteArray chunk;
    int y = -1; // the header first
    // Called by ReplaceScratchFile for each piece: first the header, then runs of rows from the
    // picture's bottom; an empty array means every row has gone.
    auto next = [&]() -> std::optional<QByteArray> {
        if (y < 0) {
            chunk.resize(kBmpHeaderBytes);
            bmp24Header(reinterpret_cast<uchar*>(chunk.data()), w, h);
            y = 0;
            return chunk;
        }
        const int n = std::min(rowsPerWrite, h - y);
        if (n <= 0) return QByteArray();
        chunk.resize(stride * n);
        auto* rows = reinterpret_cast<uchar*>(chunk.data());
        for (int i = 0; i < n; ++i)
            bmp24Row(img, h - 1 - (y + i), rows + stride * i, stride);
        y += n;
        return chunk;
    };
    // Its blocks reserved at once rather than a few at each write.
    int err = 0;
    const bool stored =
        ReplaceScratchFile(path, next, kBmpHeaderBytes + stride * h, &err, kOwnFileMode);
    return storeError(stored, err, path);
}

// The whole of `bytes` replaces the file, created for its owner alone; 0 on success, else the
// program's error number.
int WriteFileReplacing(const QString& path, const QByteArray& bytes) {
    int err = 0;
    const bool stored = ReplaceFile(path, bytes, &err, kOwnFileMode);
    return storeError(stored, err, path);
}

} // namespace muralo
