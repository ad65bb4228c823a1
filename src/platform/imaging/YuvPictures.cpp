/*
 * Turns the YUV planes of a decoded AVIF or HEIF image into a 32-bit QImage with libavif's
 * converter, then applies the quarter turns and mirror the YuvTarget asks for. PictureFromYuv
 * takes one of two paths. whole converts the full picture in one call straight into the QImage.
 * shrunk converts kBandRows rows at a time through a view rectangle into a scratch band and feeds
 * each band to a DownscaleSink, which writes into a preallocated small picture. Both paths share
 * prepare for the pixel layout and conversionError for libavif failures, and turning always comes
 * last, on whichever picture came out.
 */
#include "platform/imaging/YuvPictures.h"

#include "platform/imaging/OnDemandLibraries.h"

#include "platform/imaging/Picbuf.h"
#include "platform/imaging/PopulatedMemory.h"
#include "platform/imaging/Resampler.h"

#include <QTransform>

#include <algorithm>
#include <cstring>

namespace muralo {

namespace {

// Rows converted at a time on the way to the resampler: even, so every
// band starts on a chroma row of a 4:2:0 picture.
constexpr int kBandRows = 32;

// Alpha counts only when a plane is attached and has a nonzero row stride.
bool withAlpha(const avifImage& p) {
    return p.alphaPlane && p.alphaRowBytes > 0;
}

// Rows of QImage's 32-bit layout: blue, green, red, alpha bytes in memory
// where words are stored lowest byte first.
void prepare(avifRGBImage& rgb, const avifImage& planes, bool exact) {
    Avif()->RGBImageSetDefaults(&rgb, &planes);
    rgb.depth = 8;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    rgb.format = AVIF_RGB_FORMAT_BGRA;
#else
    rgb.format = AVIF_RGB_FORMAT_ARGB;
#endif
    // Straight alpha: Format_ARGB32 is not premultiplied, and the banded path composes each pixel
    // onto the background itself.
    rgb.alphaPremultiplied = AVIF_FALSE;
    // Nearest chroma sample and no libyuv, so the converter uses libavif's own arithmetic rather
    // than the faster library's.
    if (exact) {
        rgb.chromaUpsampling = AVIF_CHROMA_UPSAMPLING_NEAREST;
        rgb.avoidLibYUV = AVIF_TRUE;
    }
}

// Only out-of-memory is told apart; every other libavif failure is reported as a corrupt picture.
int conversionError(avifResult r) {
    return r == AVIF_RESULT_OUT_OF_MEMORY ? int(PicOutOfMemory) : int(PicCorrupt);
}

// Rotation comes before the mirror; turns & 3 keeps the count in 0..3, so 5 turns act as one. A
// mirror of 0 flips rows, 1 flips columns, and any other value leaves the picture as it is.
QImage turned(QImage image, int turns, int mirror) {
    if (turns & 3) image = image.transformed(QTransform().rotate(-90.0 * (turns & 3)));
    if (mirror == 0) image = std::move(image).mirrored(false, true);
    if (mirror == 1) image = std::move(image).mirrored(true, false);
    return image;
}

int whole(const avifImage& planes, bool exact, QImage& out) {
    const bool alpha = withAlpha(planes);
    // Rows are written straight into the QImage's buffer, using its bytesPerLine as the stride.
    QImage image = NewPopulatedImage(QSize(int(planes.width), int(planes.height)),
                                     alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) return PicOutOfMemory;
    avifRGBImage rgb;
    prepare(rgb, planes, exact);
    rgb.pixels = image.bits();
    rgb.rowBytes = uint32_t(image.bytesPerLine());
    if (const avifResult r = Avif()->ImageYUVToRGB(&planes, &rgb); r != AVIF_RESULT_OK)
        return conversionError(r);
    // Grey as for PNG: an 8-bit grey picture.
    if (planes.yuvFormat == AVIF_PIXEL_FORMAT_YUV400 && !alpha)
        image.convertTo(QImage::Format_Grayscale8);
    out = std::move(image);
    return PicOk;
}

// Band by band into the resampler; `small` is the target in the stored
// (unturned) orientation.
int shrunk(const avifImage& planes, bool exact, QRgb background, QImage& small) {
    const int w = int(planes.width), h = int(planes.height);
    const bool alpha = withAlpha(planes);
    const qsizetype rowBytes = qsizetype(w) * 4;
    // One band of full-width rows, so memory grows with width, not height: a 4000-pixel-wide
    // picture needs 4000 * 4 * 32 = 512000 bytes.
    PopulatedBuffer scratch(size_t(rowBytes) * kBandRows);
    if (!scratch.data()) return PicOutOfMemory;
    auto* band = static_cast<uint8_t*>(scratch.data());
    avifRGBImage rgb;
    prepare(rgb, planes, exact);
    rgb.pixels = band;
    rgb.rowBytes = uint32_t(rowBytes);
    // The empty image only points into rows of planes; it is destroyed after the loop on every
    // path that reaches it, errors included.
    avifImage* view = Avif()->ImageCreateEmpty();
    if (!view) return PicOutOfMemory;
    DownscaleSink sink(QSize(w, h), small);
    int error = PicOk;
    uint8_t* rows[kBandRows];
    for (int y = 0; y < h && !error;) {
        // The last band may be shorter: h = 70 gives bands of 32, 32 and 6 rows.
        const int m = std::min(kBandRows, h - y);
        const avifCropRect rect{0, uint32_t(y), uint32_t(w), uint32_t(m)};
        if (Avif()->ImageSetViewRect(view, &planes, &rect) != AVIF_RESULT_OK) {
            error = PicCorrupt;
            break;
        }
        // The view holds only m rows, so only the top m rows of the band are written.
        rgb.height = uint32_t(m);
        if (const avifResult r = Avif()->ImageYUVToRGB(view, &rgb); r != AVIF_RESULT_OK) {
            error = conversionError(r);
            break;
        }
        // The sink may grant fewer rows than asked, so a band can take several claims; a claim of
        // zero rows stops decoding as corrupt.
        for (int done = 0; done < m;) {
            const int k = sink.Claim(rows, m - done);
            if (k == 0) {
                error = PicCorrupt;
                break;
            }
            for (int i = 0; i < k; ++i) {
                const uint8_t* from = band + rowBytes * (done + i);
                // The small picture is Format_RGB32, so alpha pixels are composed onto the
                // background instead of being copied.
                if (alpha) {
                    const auto* in = reinterpret_cast<const QRgb*>(from);
                    auto* px = reinterpret_cast<QRgb*>(rows[i]);
                    for (int x = 0; x < w; ++x)
                        px[x] = FlattenOnto(in[x], background);
                } else {
                    std::memcpy(rows[i], from, size_t(rowBytes));
                }
            }
            sink.Commit(k);
            done += k;
        }
        y += m;
    }
    Avif()->ImageDestroy(view);
    // Finish runs even after an error, but its failure is reported only when nothing failed before
    // it.
    if (!sink.Finish() && !error) error = PicCorrupt;
    return error;
}

} // namespace

int PictureFromYuv(const avifImage& planes, const YuvTarget& target, DecodedPicture& out) {
    const QSize stored(int(planes.width), int(planes.height));
    if (!PictureSizeAllowed(stored)) return PicCorrupt;
    // An odd number of turns swaps width and height, so the upright target is transposed into
    // stored orientation for decoding.
    const bool sideways = target.turns & 1;
    const QSize upright = sideways ? stored.transposed() : stored;
    const QSize to = target.shrinkTo;
    const bool grey = planes.yuvFormat == AVIF_PIXEL_FORMAT_YUV400 && !withAlpha(planes);
    QImage image;
    // Example: stored 4000x3000 with one turn is upright 3000x4000; a target of 750x1000 decodes
    // to 1000x750 and is turned afterwards. An equal or larger target, or a grey picture, takes
    // the whole path.
    if (to.isValid() && !to.isEmpty() && to != upright && to.width() <= upright.width() &&
        to.height() <= upright.height() && !grey) {
        image = NewPopulatedImage(sideways ? to.transposed() : to, QImage::Format_RGB32);
        if (image.isNull()) return PicOutOfMemory;
        // Shrunk, the two roads' last-bit differences vanish: the fast one.
        if (int e = shrunk(planes, false, target.background, image)) return e;
    } else if (int e = whole(planes, target.exact, image)) {
        return e;
    }
    out.image = turned(std::move(image), target.turns, target.mirror);
    if (out.image.isNull()) return PicOutOfMemory;
    // The source size is always the full upright size, whichever path made the image.
    out.source = upright;
    return PicOk;
}

} // namespace muralo
