#include "platform/imaging/Picbuf.h"
#include "platform/imaging/PictureDecoders.h"
#include "platform/imaging/PopulatedMemory.h"

#include <libheif/heif.h>

#include <memory>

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

int DecodeHeif(const QByteArray& d, DecodedPicture& out) {
    Context context;
    Handle handle;
    if (int e = openPrimary(d, context, handle)) return e;
    if (int e = checkSize(handle.get())) return e;
    const QSize size(heif_image_handle_get_width(handle.get()),
                     heif_image_handle_get_height(handle.get()));
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;

    heif_context_set_max_decoding_threads(context.get(), 2);
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    if (!options) return PicOutOfMemory;
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    const heif_error e = heif_decode_image(
        handle.get(), &decoded, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    std::unique_ptr<const heif_image, ImageDeleter> picture(decoded);
    if (e.subcode == heif_suberror_Security_limit_exceeded) return PicTooLarge;
    if (e.code == heif_error_Memory_allocation_error) return PicOutOfMemory;
    if (e.code != heif_error_Ok || !picture) return PicCorrupt;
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

} // namespace muralo
