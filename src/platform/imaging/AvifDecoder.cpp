#include "platform/imaging/OnDemandLibraries.h"
#include "platform/imaging/Picbuf.h"
#include "platform/imaging/PictureDecoders.h"
#include "platform/imaging/YuvPictures.h"

#include <avif/avif.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace muralo {

namespace {

struct DecoderDeleter {
    void operator()(avifDecoder* d) const { Avif()->DecoderDestroy(d); }
};
using Decoder = std::unique_ptr<avifDecoder, DecoderDeleter>;

bool startsWithFileType(const QByteArray& d) {
    return d.size() >= 12 && d.mid(4, 4) == "ftyp";
}

int errorOf(avifResult r) {
    switch (r) {
    case AVIF_RESULT_OK:
        return PicOk;
    case AVIF_RESULT_OUT_OF_MEMORY:
        return PicOutOfMemory;
    default:
        return PicCorrupt;
    }
}

// The file's boxes read from memory the caller keeps; the picture's stated
// size checked before anything is decoded. libavif's own bound on the
// pixels an AV1 frame may have is set to ours, so a frame larger than the
// boxes state is never decoded either.
int open(const QByteArray& d, Decoder& decoder) {
    if (!startsWithFileType(d)) return PicNotThisFormat;
    if (!Avif()) return PicNoFormat;
    decoder.reset(Avif()->DecoderCreate());
    if (!decoder) return PicOutOfMemory;
    decoder->maxThreads = 2;
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    decoder->imageSizeLimit = uint32_t(kMaxImagePixels);
    if (Avif()->DecoderSetIOMemory(decoder.get(), reinterpret_cast<const uint8_t*>(d.constData()),
                                   size_t(d.size())) != AVIF_RESULT_OK)
        return PicOutOfMemory;
    const avifResult r = Avif()->DecoderParse(decoder.get());
    // Another brand of HEIF: libheif's.
    if (r == AVIF_RESULT_INVALID_FTYP) return PicNotThisFormat;
    if (r != AVIF_RESULT_OK) {
        // libavif refuses a picture beyond its bound as a damaged file;
        // libheif's reading of the same boxes tells the two apart.
        const int e = errorOf(r);
        return e == PicCorrupt && HeifHeaderCheck(d) == PicTooLarge ? int(PicTooLarge) : e;
    }
    const avifImage* image = decoder->image;
    if (!image || image->width == 0 || image->height == 0) return PicCorrupt;
    if (!PictureSizeAllowed(qint64(image->width), qint64(image->height))) return PicTooLarge;
    return PicOk;
}

// Bits of an AV1 sequence header, first bit first.
class Bits {
public:
    Bits(const uchar* p, qsizetype n) : p_(p), n_(n) {}
    uint32_t take(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i, ++at_) {
            if (at_ >= n_ * 8) {
                ok_ = false;
                return 0;
            }
            v = v << 1 | ((p_[at_ / 8] >> (7 - at_ % 8)) & 1);
        }
        return v;
    }
    bool ok() const { return ok_; }

private:
    const uchar* p_;
    qsizetype n_;
    qsizetype at_ = 0;
    bool ok_ = true;
};

// The largest frame an AV1 sequence header allows, from its payload.
std::optional<QSize> sequenceFrameSize(Bits b) {
    b.take(3); // profile
    b.take(1); // still picture
    if (b.take(1)) {
        b.take(5); // level
    } else {
        bool decoderModel = false;
        int delayBits = 0;
        if (b.take(1)) { // timing info
            b.take(32), b.take(32);
            if (b.take(1)) { // equal picture interval: one unsigned Exp-Golomb value
                int zeros = 0;
                while (!b.take(1) && b.ok() && zeros < 32)
                    ++zeros;
                b.take(zeros);
            }
            decoderModel = b.take(1);
            if (decoderModel) {
                delayBits = int(b.take(5)) + 1;
                b.take(32), b.take(5), b.take(5);
            }
        }
        const bool displayDelay = b.take(1);
        const int points = int(b.take(5)) + 1;
        for (int i = 0; i < points && b.ok(); ++i) {
            b.take(12);
            if (b.take(5) > 7) b.take(1);
            if (decoderModel && b.take(1)) b.take(delayBits), b.take(delayBits), b.take(1);
            if (displayDelay && b.take(1)) b.take(4);
        }
    }
    const int widthBits = int(b.take(4)) + 1, heightBits = int(b.take(4)) + 1;
    const qint64 w = qint64(b.take(widthBits)) + 1, h = qint64(b.take(heightBits)) + 1;
    if (!b.ok()) return std::nullopt;
    return QSize(int(std::min<qint64>(w, 1 << 30)), int(std::min<qint64>(h, 1 << 30)));
}

// The frame size of a sequence header OBU starting at `at`, if it is one.
std::optional<QSize> sequenceHeaderAt(const QByteArray& d, qsizetype at, qsizetype end) {
    if (at + 2 > end) return std::nullopt;
    const uchar header = uchar(d[at]);
    if (((header >> 3) & 15) != 1 || !(header & 2) || (header & 4)) return std::nullopt;
    ++at;
    qsizetype length = 0;
    for (int i = 0; i < 8 && at < end; ++i) {
        const uchar byte = uchar(d[at++]);
        length |= qsizetype(byte & 127) << (7 * i);
        if (!(byte & 128)) break;
    }
    if (length <= 0 || at + length > end) return std::nullopt;
    return sequenceFrameSize(Bits(reinterpret_cast<const uchar*>(d.constData()) + at, length));
}

quint32 bigEndian32(const QByteArray& d, qsizetype at) {
    return quint32(uchar(d[at])) << 24 | quint32(uchar(d[at + 1])) << 16 |
           quint32(uchar(d[at + 2])) << 8 | uchar(d[at + 3]);
}

// libavif shows an AV1 frame larger than the file's boxes state cut to
// their size. A file of one AV1 picture (no grid, alpha or thumbnail) is
// checked here: its sequence header, from the decoder configuration or at
// the start of the media data, states the frame's size, and a frame of
// another size than the boxes state is a damaged file.
bool frameDisagrees(const QByteArray& d, QSize stated) {
    const qsizetype config = d.indexOf("av1C");
    if (config < 4 || d.indexOf("av1C", config + 4) >= 0 || d.contains("grid")) return false;
    const qsizetype configEnd =
        std::min(d.size(), config - 4 + qsizetype(bigEndian32(d, config - 4)));
    auto frame = sequenceHeaderAt(d, config + 8, configEnd);
    if (!frame) {
        const qsizetype media = d.indexOf("mdat");
        if (media < 4) return false;
        // After a temporal delimiter, if there is one.
        const qsizetype at = media + 4 + (d.mid(media + 4, 2) == QByteArray("\x12\x00", 2) ? 2 : 0);
        frame = sequenceHeaderAt(d, at, d.size());
    }
    return frame && *frame != stated;
}

bool sideways(const avifImage& image) {
    return (image.transformFlags & AVIF_TRANSFORM_IROT) && (image.irot.angle & 1);
}

} // namespace

QSize AvifHeaderSize(const QByteArray& d) {
    Decoder decoder;
    if (open(d, decoder) != PicOk) return HeifHeaderSize(d);
    const QSize stored(int(decoder->image->width), int(decoder->image->height));
    return sideways(*decoder->image) ? stored.transposed() : stored;
}

int DecodeAvif(const QByteArray& d, QSize shrinkTo, QRgb background, DecodedPicture& out) {
    Decoder decoder;
    const int opened = open(d, decoder);
    // A file of another HEIF brand named .avif is still a picture.
    if (opened == PicNotThisFormat && startsWithFileType(d))
        return DecodeHeif(d, shrinkTo, background, out);
    if (opened) return opened;
    const uint32_t statedWidth = decoder->image->width, statedHeight = decoder->image->height;
    if (frameDisagrees(d, QSize(int(statedWidth), int(statedHeight)))) return PicCorrupt;
    if (const int e = errorOf(Avif()->DecoderNextImage(decoder.get()))) return e;
    const avifImage* image = decoder->image;
    // A frame of another size than the boxes state is a damaged file.
    if (!image || image->width != statedWidth || image->height != statedHeight ||
        !image->yuvPlanes[AVIF_CHAN_Y])
        return PicCorrupt;

    // libavif leaves the file's crop, turn and mirror to its caller.
    avifImage* view = nullptr;
    if (image->transformFlags & AVIF_TRANSFORM_CLAP) {
        avifCropRect rect;
        avifDiagnostics diag;
        if (Avif()->CropRectConvertCleanApertureBox(&rect, &image->clap, image->width,
                                                    image->height, image->yuvFormat, &diag) &&
            (rect.width != image->width || rect.height != image->height)) {
            view = Avif()->ImageCreateEmpty();
            if (!view) return PicOutOfMemory;
            if (Avif()->ImageSetViewRect(view, image, &rect) != AVIF_RESULT_OK) {
                Avif()->ImageDestroy(view);
                return PicCorrupt;
            }
        }
    }
    YuvTarget target;
    target.shrinkTo = shrinkTo;
    target.background = background;
    if (image->transformFlags & AVIF_TRANSFORM_IROT) target.turns = image->irot.angle & 3;
    if (image->transformFlags & AVIF_TRANSFORM_IMIR) target.mirror = image->imir.mode & 1;
    const int e = PictureFromYuv(view ? *view : *image, target, out);
    if (view) Avif()->ImageDestroy(view);
    return e;
}

} // namespace muralo
