#pragma once
// Small image files built byte by byte for the imaging tests: BMP variants
// (RLE included), PCX, TGA, GIF, and edits of files the toolkit writes
// (PNG headers, JPEG markers, TIFF compression tags).

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <cstdint>
#include <vector>

namespace muralo::test {

inline void Put16(QByteArray& b, int v) {
    b.append(char(v & 255));
    b.append(char((v >> 8) & 255));
}
inline void Put32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 255));
}
inline void Set32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 255);
}
inline void Set16(QByteArray& b, int at, int v) {
    b[at] = char(v & 255);
    b[at + 1] = char((v >> 8) & 255);
}

// A BMP with a 40-byte info header. pixels are the stored bytes (rows
// bottom-up, padded as the format wants, or the RLE stream).
inline QByteArray MakeBmp(int bits, int compression, int w, int h,
                          const std::vector<uint32_t>& palette, const QByteArray& pixels) {
    QByteArray b;
    const int offset = 14 + 40 + int(palette.size()) * 4;
    b.append("BM");
    Put32(b, uint32_t(offset + pixels.size()));
    Put32(b, 0);
    Put32(b, uint32_t(offset));
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, uint32_t(compression));
    Put32(b, uint32_t(pixels.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, uint32_t(palette.size()));
    Put32(b, 0);
    for (uint32_t c : palette)
        Put32(b, c & 0xffffff); // B G R 0 as little-endian 0x00RRGGBB
    b.append(pixels);
    return b;
}

// PCX, run-length encoded. planes of bytesPerLine bytes for each row, top
// row first; palette256 appended for 8-bit single-plane images when given.
inline QByteArray MakePcx(int bits, int planes, int w, int h, const std::vector<QByteArray>& rows,
                          const std::vector<uint32_t>& palette16 = {},
                          const std::vector<uint32_t>& palette256 = {}) {
    QByteArray b(128, 0);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = char(bits);
    Set16(b, 4, 0);
    Set16(b, 6, 0);
    Set16(b, 8, w - 1);
    Set16(b, 10, h - 1);
    for (size_t i = 0; i < palette16.size() && i < 16; ++i) {
        b[16 + 3 * int(i)] = char((palette16[i] >> 16) & 255);
        b[17 + 3 * int(i)] = char((palette16[i] >> 8) & 255);
        b[18 + 3 * int(i)] = char(palette16[i] & 255);
    }
    b[65] = char(planes);
    const int bytesPerLine = rows.empty() ? 0 : int(rows[0].size()) / planes;
    Set16(b, 66, bytesPerLine);
    for (const QByteArray& row : rows) {
        int i = 0;
        while (i < row.size()) {
            int run = 1;
            while (i + run < row.size() && row[i + run] == row[i] && run < 63)
                ++run;
            const auto v = uint8_t(row[i]);
            if (run > 1 || (v & 0xC0) == 0xC0) {
                b.append(char(0xC0 | run));
                b.append(char(v));
            } else {
                b.append(char(v));
            }
            i += run;
        }
    }
    if (!palette256.empty()) {
        b.append(char(0x0C));
        for (size_t i = 0; i < 256; ++i) {
            const uint32_t c = i < palette256.size() ? palette256[i] : 0;
            b.append(char((c >> 16) & 255));
            b.append(char((c >> 8) & 255));
            b.append(char(c & 255));
        }
    }
    return b;
}

// TGA. pixelBytes are the stored pixels in file order (already RLE packets
// for types 9 to 11). map entries are 24-bit (0xRRGGBB).
inline QByteArray MakeTga(int type, int bpp, int w, int h, int descriptor,
                          const QByteArray& pixelBytes, const std::vector<uint32_t>& map = {},
                          bool footer = false) {
    QByteArray b;
    b.append(char(3)); // id length
    b.append(char(map.empty() ? 0 : 1));
    b.append(char(type));
    Put16(b, 0);
    Put16(b, int(map.size()));
    b.append(char(map.empty() ? 0 : 24));
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, w);
    Put16(b, h);
    b.append(char(bpp));
    b.append(char(descriptor));
    b.append("abc");
    for (uint32_t c : map) {
        b.append(char(c & 255));
        b.append(char((c >> 8) & 255));
        b.append(char((c >> 16) & 255));
    }
    b.append(pixelBytes);
    if (footer) {
        Put32(b, 0);
        Put32(b, 0);
        b.append("TRUEVISION-XFILE.");
        b.append('\0');
    }
    return b;
}

// A 1x1 GIF: palette white, black; the pixel is index 0 (white).
inline QByteArray MakeGif1x1() {
    const unsigned char bytes[] = {'G', 'I',  'F',  '8',  '9', 'a', 1, 0,    1, 0, 0x80, 0,
                                   0,   0xff, 0xff, 0xff, 0,   0,   0, 0x2c, 0, 0, 0,    0,
                                   1,   0,    1,    0,    0,   2,   2, 0x44, 1, 0, 0x3b};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

inline uint32_t Crc32(const QByteArray& data) {
    uint32_t crc = 0xffffffffu;
    for (char ch : data) {
        crc ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray Encode(const QImage& img, const char* format, int quality = -1,
                         bool progressive = false, int compression = -1) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    if (quality >= 0) w.setQuality(quality);
    if (progressive) w.setProgressiveScanWrite(true);
    if (compression >= 0) w.setCompression(compression);
    w.write(img);
    return out;
}

// A PNG whose header claims another size (CRC recomputed).
inline QByteArray PngClaimingSize(uint32_t w, uint32_t h) {
    QImage img(1, 1, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png = Encode(img, "png");
    auto be32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 255);
    };
    be32(16, w);
    be32(20, h);
    be32(29, Crc32(png.mid(12, 17)));
    return png;
}

// A JPEG with its JFIF segment removed and an EXIF segment carrying the
// orientation inserted, as cameras write them.
inline QByteArray CameraJpeg(const QImage& img, int orientation) {
    QByteArray jpg = Encode(img, "jpeg", 95);
    // Drop APP0 (JFIF) when present.
    if (uint8_t(jpg[2]) == 0xFF && uint8_t(jpg[3]) == 0xE0) {
        const int len = (uint8_t(jpg[4]) << 8) | uint8_t(jpg[5]);
        jpg.remove(2, 2 + len);
    }
    QByteArray tiff("II*\0", 4);
    Put32(tiff, 8);
    Put16(tiff, 1);      // one entry
    Put16(tiff, 0x0112); // Orientation
    Put16(tiff, 3);      // SHORT
    Put32(tiff, 1);
    Put16(tiff, orientation);
    Put16(tiff, 0);
    Put32(tiff, 0); // no next IFD
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray seg;
    seg.append(char(0xFF));
    seg.append(char(0xE1));
    seg.append(char(((app1.size() + 2) >> 8) & 255));
    seg.append(char((app1.size() + 2) & 255));
    seg.append(app1);
    jpg.insert(2, seg);
    return jpg;
}

// A TIFF written by the toolkit with its compression tag rewritten.
inline QByteArray TiffWithCompressionTag(const QImage& img, int compression) {
    QByteArray t = Encode(img, "tiff", -1, false, 0);
    if (t.size() < 8 || t[0] != 'I') return t;
    auto rd32 = [&](int at) {
        return uint32_t(uint8_t(t[at])) | uint32_t(uint8_t(t[at + 1])) << 8 |
               uint32_t(uint8_t(t[at + 2])) << 16 | uint32_t(uint8_t(t[at + 3])) << 24;
    };
    const int ifd = int(rd32(4));
    const int n = uint8_t(t[ifd]) | uint8_t(t[ifd + 1]) << 8;
    for (int i = 0; i < n; ++i) {
        const int at = ifd + 2 + 12 * i;
        const int tag = uint8_t(t[at]) | uint8_t(t[at + 1]) << 8;
        if (tag == 259) Set16(t, at + 8, compression);
    }
    return t;
}

} // namespace muralo::test
