#include "platform/imaging/Picbuf.h"
#include "platform/imaging/PictureDecoders.h"
#include "platform/imaging/PopulatedMemory.h"
#include "platform/imaging/YuvPictures.h"

#include <libheif/heif.h>

#include <memory>
#include <optional>

namespace muralo {

namespace {

// A HEIF file starts with its file-type box.
bool isHeif(const QByteArray& d) {
    return d.size() >= 12 && d.mid(4, 4) == "ftyp";
}

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(const heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(const heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<const heif_image_handle, HandleDeleter>;

// The file's primary picture, its boxes read from memory the caller keeps.
int openPrimary(const QByteArray& d, Context& context, Handle& handle) {
    if (!isHeif(d)) return PicNotThisFormat;
    context.reset(heif_context_alloc());
    if (!context) return PicOutOfMemory;
    // libheif's own bound on a side, before it takes memory for a grid.
    heif_context_set_maximum_image_size_limit(context.get(), kMaxImageSide);
    const heif_error read = heif_context_read_from_memory_without_copy(context.get(), d.constData(),
                                                                       size_t(d.size()), nullptr);
    // libheif refuses a side beyond the bound as an allocation it will not make.
    if (read.subcode == heif_suberror_Security_limit_exceeded) return PicTooLarge;
    if (read.code == heif_error_Memory_allocation_error) return PicOutOfMemory;
    if (read.code != heif_error_Ok) return PicCorrupt;
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok ||
        !primary)
        return PicCorrupt;
    handle.reset(primary);
    return PicOk;
}

// The size libheif states after rotation and cropping, and the coded size
// before them: both are what it decodes into.
int checkSize(const heif_image_handle* h) {
    const int w = heif_image_handle_get_width(h), ht = heif_image_handle_get_height(h);
    if (w <= 0 || ht <= 0) return PicCorrupt;
    if (!PictureSizeAllowed(w, ht)) return PicTooLarge;
    const int iw = heif_image_handle_get_ispe_width(h), ih = heif_image_handle_get_ispe_height(h);
    if (iw > 0 && ih > 0 && !PictureSizeAllowed(iw, ih)) return PicTooLarge;
    return PicOk;
}

} // namespace

QSize HeifHeaderSize(const QByteArray& d) {
    Context context;
    Handle handle;
    if (openPrimary(d, context, handle)) return {};
    const QSize s(heif_image_handle_get_width(handle.get()),
                  heif_image_handle_get_height(handle.get()));
    return s.isEmpty() ? QSize() : s;
}

int HeifHeaderCheck(const QByteArray& d) {
    Context context;
    Handle handle;
    if (int e = openPrimary(d, context, handle)) return e;
    return checkSize(handle.get());
}

namespace {

int decodeError(const heif_error& e) {
    if (e.subcode == heif_suberror_Security_limit_exceeded) return PicTooLarge;
    if (e.code == heif_error_Memory_allocation_error) return PicOutOfMemory;
    return PicCorrupt;
}

// Interleaved RGB from libheif, copied into the picture: for the kinds the
// planes' road does not take (planar RGB, samples deeper than 12 bits, an
// alpha plane of another depth than the colour).
int decodeInterleaved(const heif_image_handle* handle, const heif_decoding_options* options,
                      QSize size, DecodedPicture& out) {
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    heif_image* decoded = nullptr;
    const heif_error e = heif_decode_image(
        handle, &decoded, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options);
    std::unique_ptr<const heif_image, ImageDeleter> picture(decoded);
    if (e.code != heif_error_Ok || !picture) return decodeError(e);
    int stride = 0;
    const uint8_t* pixels =
        heif_image_get_plane_readonly(picture.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(picture.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(picture.get(), heif_channel_interleaved);
    if (!pixels || w != size.width() || h != size.height() ||
        heif_image_get_bits_per_pixel_range(picture.get(), heif_channel_interleaved) != 8)
        return PicCorrupt;

    QImage image = NewPopulatedImage(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) return PicOutOfMemory;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = pixels + qsizetype(stride) * y;
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (alpha)
            for (int x = 0; x < w; ++x, in += 4)
                row[x] = qRgba(in[0], in[1], in[2], in[3]);
        else
            for (int x = 0; x < w; ++x, in += 3)
                row[x] = qRgb(in[0], in[1], in[2]);
    }
    out.image = std::move(image);
    out.source = size;
    return PicOk;
}

struct AvifImageDeleter {
    void operator()(avifImage* i) const { avifImageDestroy(i); }
};

// The decoded planes described for libavif's converter, which reads them
// where they are; false for kinds it does not take.
bool describePlanes(const heif_image* picture, const heif_image_handle* handle, avifImage& v) {
    const heif_colorspace space = heif_image_get_colorspace(picture);
    const heif_chroma chroma = heif_image_get_chroma_format(picture);
    if (space == heif_colorspace_monochrome || chroma == heif_chroma_monochrome)
        v.yuvFormat = AVIF_PIXEL_FORMAT_YUV400;
    else if (space != heif_colorspace_YCbCr)
        return false;
    else if (chroma == heif_chroma_420)
        v.yuvFormat = AVIF_PIXEL_FORMAT_YUV420;
    else if (chroma == heif_chroma_422)
        v.yuvFormat = AVIF_PIXEL_FORMAT_YUV422;
    else if (chroma == heif_chroma_444)
        v.yuvFormat = AVIF_PIXEL_FORMAT_YUV444;
    else
        return false;
    const int depth = heif_image_get_bits_per_pixel_range(picture, heif_channel_Y);
    if (depth != 8 && depth != 10 && depth != 12) return false;
    v.depth = uint32_t(depth);
    v.width = uint32_t(heif_image_get_width(picture, heif_channel_Y));
    v.height = uint32_t(heif_image_get_height(picture, heif_channel_Y));
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int planes = v.yuvFormat == AVIF_PIXEL_FORMAT_YUV400 ? 1 : 3;
    for (int c = 0; c < planes; ++c) {
        if (heif_image_get_bits_per_pixel_range(picture, channels[c]) != depth) return false;
        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(picture, channels[c], &stride);
        if (!plane || stride <= 0) return false;
        v.yuvPlanes[c] = const_cast<uint8_t*>(plane);
        v.yuvRowBytes[c] = uint32_t(stride);
    }
    v.imageOwnsYUVPlanes = AVIF_FALSE;
    if (heif_image_has_channel(picture, heif_channel_Alpha)) {
        if (heif_image_get_bits_per_pixel_range(picture, heif_channel_Alpha) != depth) return false;
        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(picture, heif_channel_Alpha, &stride);
        if (!plane || stride <= 0) return false;
        v.alphaPlane = const_cast<uint8_t*>(plane);
        v.alphaRowBytes = uint32_t(stride);
        v.imageOwnsAlphaPlane = AVIF_FALSE;
        v.alphaPremultiplied =
            heif_image_handle_is_premultiplied_alpha(handle) ? AVIF_TRUE : AVIF_FALSE;
    }
    // The colour matrix and range libheif would convert with: the
    // picture's own, the file's, or full-range BT.601.
    v.matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
    v.colorPrimaries = AVIF_COLOR_PRIMARIES_UNSPECIFIED;
    v.yuvRange = AVIF_RANGE_FULL;
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_get_nclx_color_profile(picture, &nclx).code != heif_error_Ok || !nclx)
        heif_image_handle_get_nclx_color_profile(handle, &nclx);
    if (nclx) {
        if (nclx->matrix_coefficients != heif_matrix_coefficients_unspecified)
            v.matrixCoefficients = avifMatrixCoefficients(nclx->matrix_coefficients);
        v.colorPrimaries = avifColorPrimaries(nclx->color_primaries);
        v.yuvRange = nclx->full_range_flag ? AVIF_RANGE_FULL : AVIF_RANGE_LIMITED;
        heif_nclx_color_profile_free(nclx);
    }
    return true;
}

} // namespace

namespace {

// The chroma the HEVC pictures of the file are coded with, from their
// decoder configuration boxes (hvcC: chroma_format_idc in the low bits of
// its 17th byte); libheif would otherwise hand them over as 4:4:4. An
// alpha plane's grey picture does not count. Unknown when there are none
// or the colour pictures differ.
std::optional<heif_chroma> codedChroma(const QByteArray& d) {
    std::optional<heif_chroma> colour;
    bool grey = false;
    for (qsizetype at = d.indexOf("hvcC"); at >= 4; at = d.indexOf("hvcC", at + 4)) {
        if (at + 4 + 17 > d.size()) return std::nullopt;
        static const heif_chroma kinds[4] = {heif_chroma_monochrome, heif_chroma_420,
                                             heif_chroma_422, heif_chroma_444};
        const heif_chroma c = kinds[uchar(d[at + 4 + 16]) & 3];
        if (c == heif_chroma_monochrome) {
            grey = true;
            continue;
        }
        if (colour && *colour != c) return std::nullopt;
        colour = c;
    }
    if (colour) return colour;
    if (grey) return heif_chroma_monochrome;
    return std::nullopt;
}

} // namespace

int DecodeHeif(const QByteArray& d, QSize shrinkTo, QRgb background, DecodedPicture& out) {
    Context context;
    Handle handle;
    if (int e = openPrimary(d, context, handle)) return e;
    if (int e = checkSize(handle.get())) return e;
    const QSize size(heif_image_handle_get_width(handle.get()),
                     heif_image_handle_get_height(handle.get()));

    heif_context_set_max_decoding_threads(context.get(), 2);
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    if (!options) return PicOutOfMemory;
    // libheif crops, turns and mirrors the planes before their colours are
    // converted; with an odd side that pairs pixels with other chroma
    // samples than its own RGB road would, so such files take that road.
    const std::optional<heif_chroma> chroma = codedChroma(d);
    const bool subsampled = chroma == heif_chroma_420 || chroma == heif_chroma_422;
    const bool transformed = d.contains("irot") || d.contains("imir") || d.contains("clap");
    if (!chroma ||
        (subsampled && transformed && (size.width() % 2 || size.height() % 2))) {
        options->convert_hdr_to_8bit = 1;
        return decodeInterleaved(handle.get(), options.get(), size, out);
    }
    // The codec's own planes, turned and cropped by libheif; they become
    // RGB only on their way into the picture.
    heif_image* decoded = nullptr;
    // (A grey picture is YCbCr with its luma plane alone to libheif.)
    const heif_error e = heif_decode_image(handle.get(), &decoded, heif_colorspace_YCbCr, *chroma,
                                           options.get());
    std::unique_ptr<const heif_image, ImageDeleter> picture(decoded);
    if (e.code != heif_error_Ok || !picture) return decodeError(e);
    std::unique_ptr<avifImage, AvifImageDeleter> view(avifImageCreateEmpty());
    if (!view) return PicOutOfMemory;
    if (!describePlanes(picture.get(), handle.get(), *view)) {
        view.reset();
        picture.reset();
        options->convert_hdr_to_8bit = 1;
        return decodeInterleaved(handle.get(), options.get(), size, out);
    }
    if (QSize(int(view->width), int(view->height)) != size) return PicCorrupt;
    YuvTarget target;
    target.shrinkTo = shrinkTo;
    target.background = background;
    target.exact = true;
    return PictureFromYuv(*view, target, out);
}

} // namespace muralo
