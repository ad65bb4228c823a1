#include "platform/imaging/ExifOrientation.h"
#include "platform/imaging/Picbuf.h"
#include "platform/imaging/PictureDecoders.h"
#include "platform/imaging/PopulatedMemory.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <webp/decode.h>
#include <webp/demux.h>

namespace muralo {

namespace {

bool isWebp(const QByteArray& d) {
    return d.size() >= 12 && d.startsWith("RIFF") && d.mid(8, 4) == "WEBP";
}

WebPData webpData(const QByteArray& d) {
    return WebPData{reinterpret_cast<const uint8_t*>(d.constData()), size_t(d.size())};
}

// The orientation an EXIF chunk states (1 to 8), or 0. Writers store the
// chunk with or without the "Exif\0\0" that a JPEG's APP1 segment has.
int exifChunkOrientation(const QByteArray& d) {
    const WebPData data = webpData(d);
    std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(WebPDemux(&data),
                                                                   WebPDemuxDelete);
    if (!demux || !(WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG)) return 0;
    WebPChunkIterator chunk;
    if (!WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) return 0;
    QByteArray block(reinterpret_cast<const char*>(chunk.chunk.bytes), qsizetype(chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
    if (!block.startsWith(QByteArray("Exif\0\0", 6))) block.prepend(QByteArray("Exif\0\0", 6));
    return ExifOrientation(reinterpret_cast<const uint8_t*>(block.constData()),
                           size_t(block.size()));
}

bool turnsSideways(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The picture as the orientation says it is to be seen.
QImage oriented(QImage image, int orientation) {
    switch (orientation) {
    case 2:
        return std::move(image).mirrored(true, false);
    case 3:
        return std::move(image).mirrored(true, true);
    case 4:
        return std::move(image).mirrored(false, true);
    case 5:
        return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

// The smallest size of the picture's shape that covers `hint` (the
// picture's own size when it does not cover it).
QSize coveringSize(QSize picture, QSize hint) {
    const double k =
        std::max(double(hint.width()) / picture.width(), double(hint.height()) / picture.height());
    if (k >= 1) return picture;
    return QSize(std::clamp(int(std::ceil(picture.width() * k)), 1, picture.width()),
                 std::clamp(int(std::ceil(picture.height() * k)), 1, picture.height()));
}

// An animation's first frame, composed on its canvas.
int firstFrame(const QByteArray& d, QSize canvas, QImage& out) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return PicCorrupt;
    options.color_mode = MODE_BGRA;
    options.use_threads = 1;
    const WebPData data = webpData(d);
    std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
        WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
    if (!decoder) return PicCorrupt;
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || int(info.canvas_width) != canvas.width() ||
        int(info.canvas_height) != canvas.height())
        return PicCorrupt;
    uint8_t* pixels = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp) || !pixels) return PicCorrupt;
    QImage image = NewPopulatedImage(canvas, QImage::Format_ARGB32);
    if (image.isNull()) return PicOutOfMemory;
    const size_t row = size_t(canvas.width()) * 4;
    for (int y = 0; y < canvas.height(); ++y)
        std::memcpy(image.scanLine(y), pixels + row * size_t(y), row);
    out = std::move(image);
    return PicOk;
}

// Past this many bytes of pixels, a still picture's stream is first read
// through to its end into a small picture: a header can state millions of
// pixels over a few bytes of data, and they are taken only once the data
// is known to hold them.
constexpr qsizetype kCheckedPixelBytes = qsizetype(128) << 20;

// Whether a still picture's stream decodes to its end, tried at a size
// whose longer side is 64 pixels (libwebp reads the whole stream at any
// scale).
bool streamComplete(const uint8_t* bytes, size_t length, QSize stored) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return false;
    const double k = 64.0 / std::max(stored.width(), stored.height());
    config.options.use_scaling = 1;
    config.options.scaled_width = std::max(1, int(stored.width() * k));
    config.options.scaled_height = std::max(1, int(stored.height() * k));
    config.output.colorspace = MODE_BGRA;
    const VP8StatusCode status = WebPDecode(bytes, length, &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK;
}

} // namespace

QSize WebpHeaderSize(const QByteArray& d) {
    WebPBitstreamFeatures f;
    if (!isWebp(d) || WebPGetFeatures(reinterpret_cast<const uint8_t*>(d.constData()),
                                      size_t(d.size()), &f) != VP8_STATUS_OK)
        return {};
    const QSize stored(f.width, f.height);
    return turnsSideways(exifChunkOrientation(d)) ? stored.transposed() : stored;
}

bool WebpShrinksOnLoad(const QByteArray& d) {
    WebPBitstreamFeatures f;
    return isWebp(d) &&
           WebPGetFeatures(reinterpret_cast<const uint8_t*>(d.constData()), size_t(d.size()), &f) ==
               VP8_STATUS_OK &&
           !f.has_animation;
}

int DecodeWebp(const QByteArray& d, QSize shrinkTo, QSize hint, DecodedPicture& out) {
    if (!isWebp(d)) return PicNotThisFormat;
    const auto* bytes = reinterpret_cast<const uint8_t*>(d.constData());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return PicCorrupt;
    if (WebPGetFeatures(bytes, size_t(d.size()), &config.input) != VP8_STATUS_OK) return PicCorrupt;
    const WebPBitstreamFeatures& f = config.input;
    const QSize stored(f.width, f.height);
    if (!PictureSizeAllowed(stored)) return PicTooLarge;
    const int orientation = exifChunkOrientation(d);
    const QSize upright = turnsSideways(orientation) ? stored.transposed() : stored;

    QImage image;
    if (f.has_animation) {
        if (int e = firstFrame(d, stored, image)) return e;
    } else {
        QSize size = stored;
        if (!(shrinkTo.isValid() && !shrinkTo.isEmpty()) && hint.isValid() && !hint.isEmpty())
            shrinkTo = coveringSize(upright, hint);
        if (shrinkTo.isValid() && !shrinkTo.isEmpty() && shrinkTo.width() <= upright.width() &&
            shrinkTo.height() <= upright.height() && shrinkTo != upright) {
            size = turnsSideways(orientation) ? shrinkTo.transposed() : shrinkTo;
            config.options.use_scaling = 1;
            config.options.scaled_width = size.width();
            config.options.scaled_height = size.height();
        }
        if (qsizetype(size.width()) * size.height() * 4 > kCheckedPixelBytes &&
            !streamComplete(bytes, size_t(d.size()), stored))
            return PicCorrupt;
        image = NewPopulatedImage(size, f.has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (image.isNull()) return PicOutOfMemory;
        config.options.use_threads = 1;
        // B, G, R, A bytes: the 32-bit formats' layout on this byte order.
        config.output.colorspace = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? MODE_BGRA : MODE_ARGB;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = image.bits();
        config.output.u.RGBA.stride = int(image.bytesPerLine());
        config.output.u.RGBA.size = size_t(image.sizeInBytes());
        const VP8StatusCode status = WebPDecode(bytes, size_t(d.size()), &config);
        WebPFreeDecBuffer(&config.output);
        if (status == VP8_STATUS_OUT_OF_MEMORY) return PicOutOfMemory;
        if (status != VP8_STATUS_OK) return PicCorrupt;
    }
    out.image = oriented(std::move(image), orientation);
    if (out.image.isNull()) return PicOutOfMemory;
    out.source = upright;
    return PicOk;
}

} // namespace muralo
