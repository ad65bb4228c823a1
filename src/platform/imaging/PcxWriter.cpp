#include "platform/imaging/PcxWriter.h"

#include <QtEndian>
#include <algorithm>

namespace muralo {

namespace {

void put16(QByteArray& out, int offset, int value) {
    qToLittleEndian(quint16(value), out.data() + offset);
}

// One scan line: runs of up to 63 equal bytes as a count byte (0xC0 | n)
// and the value; a single byte below 0xC0 stands for itself.
void encodeLine(QByteArray& out, const uchar* line, int bytes) {
    int i = 0;
    while (i < bytes) {
        const uchar v = line[i];
        int n = 1;
        while (i + n < bytes && n < 63 && line[i + n] == v)
            ++n;
        if (n > 1 || v >= 0xC0) out.append(char(0xC0 | n));
        out.append(char(v));
        i += n;
    }
}

} // namespace

QByteArray EncodePcx8(const QImage& image) {
    if (image.isNull()) return {};
    QImage img = image.format() == QImage::Format_Indexed8
                     ? image
                     : image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const int w = img.width(), h = img.height();
    const int bytesPerLine = w + (w & 1); // even, as the format asks
    QByteArray out(128, '\0');
    out[0] = char(10); // manufacturer
    out[1] = char(5);  // version with a 256-colour palette
    out[2] = char(1);  // run-length encoding
    out[3] = char(8);  // bits per pixel and plane
    put16(out, 4, 0);
    put16(out, 6, 0);
    put16(out, 8, w - 1);
    put16(out, 10, h - 1);
    put16(out, 12, 72);
    put16(out, 14, 72);
    out[65] = char(1); // planes
    put16(out, 66, bytesPerLine);
    put16(out, 68, 1); // colour palette
    std::vector<uchar> line(size_t(bytesPerLine), 0);
    for (int y = 0; y < h; ++y) {
        std::copy_n(img.constScanLine(y), w, line.begin());
        encodeLine(out, line.data(), bytesPerLine);
    }
    out.append(char(12));
    const QList<QRgb> table = img.colorTable();
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    return out;
}

} // namespace muralo
