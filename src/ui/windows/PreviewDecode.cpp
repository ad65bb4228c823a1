#include "ui/windows/PreviewDecode.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace muralo {

int PreviewFormatCode(const QString& extension) {
    const QString e = extension.toUpper();
    if (e == u".TIF") return 1;
    if (e == u".TGA") return 2;
    if (e == u".BMP" || e == u".RLE") return 3;
    if (e == u".GIF") return 4;
    if (e == u".PCX") return 6;
    if (e == u".JPG") return 7;
    if (e == u".ICO") return 8;
    if (e == u".PNG") return 10;
    return 0;
}

namespace {

// Bits per pixel of an image held in a format; 0 when the format is unknown.
int DepthOfFormat(QImage::Format f) {
    switch (f) {
    case QImage::Format_Invalid:
        return 0;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        return 8;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
    case QImage::Format_RGB444:
    case QImage::Format_Grayscale16:
        return 16;
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGB666:
        return 24;
    // Deeper channels are held, and counted, as 8 bits each.
    case QImage::Format_RGBX64:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBX32FPx4:
        return 24;
    default:
        return 32;
    }
}

// An indexed picture with a small palette was stored with fewer bits.
int DepthOfPalette(const QImage& image) {
    const int n = image.colorCount();
    if (n <= 2) return 1;
    if (n <= 16) return 4;
    return 8;
}

// A GIF is stored with as many bits as its colour table needs; the
// decoder hands it over as true colour.
int GifDepth(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray head = f.read(13 + 3 * 256 + 10);
    if (head.size() < 13 || !head.startsWith("GIF")) return 0;
    const auto packed = static_cast<unsigned char>(head[10]);
    if (packed & 0x80) return (packed & 7) + 1;
    // No global table: the first image's local table, when it follows at once.
    if (head.size() >= 13 + 10 && head[13] == ',') {
        const auto local = static_cast<unsigned char>(head[13 + 9]);
        if (local & 0x80) return (local & 7) + 1;
    }
    return 8;
}

int ErrorOf(QImageReader::ImageReaderError e) {
    switch (e) {
    case QImageReader::FileNotFoundError:
        return 53;
    case QImageReader::DeviceError:
        return 57;
    case QImageReader::UnsupportedFormatError:
        return 20101;
    case QImageReader::InvalidDataError:
        return 20100;
    default:
        return 20100;
    }
}

} // namespace

DecodedPreview DecodePreview(const QString& path, int maxSide) {
    DecodedPreview out;
    const QFileInfo info(path);
    if (!info.exists()) {
        out.Error = 53;
        return out;
    }
    if (!info.isReadable()) {
        out.Error = 70;
        return out;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    int headerDepth = DepthOfFormat(reader.imageFormat());
    if (reader.format() == "gif") headerDepth = GifDepth(path);
    if (stored.isValid() && maxSide > 0) {
        const int longSide = std::max(stored.width(), stored.height());
        if (longSide > maxSide) {
            const double scale = double(maxSide) / longSide;
            reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * scale))),
                                       std::max(1, int(std::lround(stored.height() * scale)))));
        }
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        out.Error = ErrorOf(reader.error());
        return out;
    }
    QSize size = stored.isValid() ? stored : picture.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    out.Width = size.width();
    out.Height = size.height();
    if (reader.format() == "gif")
        out.ColorDepth = headerDepth;
    else if (picture.format() == QImage::Format_Indexed8 && (headerDepth == 8 || headerDepth == 0))
        out.ColorDepth = DepthOfPalette(picture);
    else
        out.ColorDepth = headerDepth ? headerDepth : DepthOfFormat(picture.format());
    if (!stored.isValid() && maxSide > 0 && std::max(picture.width(), picture.height()) > maxSide)
        picture = picture.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    out.Picture = std::move(picture);
    return out;
}

} // namespace muralo
