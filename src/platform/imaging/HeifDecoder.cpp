#include "platform/imaging/OnDemandLibraries.h"
#include "platform/imaging/Picbuf.h"
#include "platform/imaging/PictureDecoders.h"
#include "platform/imaging/PopulatedMemory.h"
#include "platform/imaging/YuvPictures.h"

#include <libheif/heif.h>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace muralo {

namespace {

// A HEIF file starts with its file-type box.
bool isHeif(const QByteArray& d) {
    return d.size() >= 12 && d.mid(4, 4) == "ftyp";
}

struct ContextDeleter {
    void operator()(heif_context* c) const { Heif()->context_free(c); }
};
struct HandleDeleter {
    void operator()(const heif_image_handle* h) const { Heif()->image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(const heif_image* i) const { Heif()->image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { Heif()->decoding_options_free(o); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<const heif_image_handle, HandleDeleter>;

// The primary picture once libheif has read the boxes.
int primaryOf(Context& context, Handle& handle, const heif_error& read) {
    // libheif refuses a side beyond the bound as an allocation it will not make.
    if (read.subcode == heif_suberror_Security_limit_exceeded) return PicTooLarge;
    if (read.code == heif_error_Memory_allocation_error) return PicOutOfMemory;
    if (read.code != heif_error_Ok) return PicCorrupt;
    heif_image_handle* primary = nullptr;
    if (Heif()->context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok ||
        !primary)
        return PicCorrupt;
    handle.reset(primary);
    return PicOk;
}

// The file's primary picture, its boxes read from memory the caller keeps.
int openPrimary(const QByteArray& d, Context& context, Handle& handle) {
    if (!isHeif(d)) return PicNotThisFormat;
    if (!Heif()) return PicNoFormat;
    context.reset(Heif()->context_alloc());
    if (!context) return PicOutOfMemory;
    // libheif's own bound on a side, before it takes memory for a grid.
    Heif()->context_set_maximum_image_size_limit(context.get(), kMaxImageSide);
    return primaryOf(context, handle,
                     Heif()->context_read_from_memory_without_copy(context.get(), d.constData(),
                                                                   size_t(d.size()), nullptr));
}

// The size libheif states after rotation and cropping, and the coded size
// before them: both are what it decodes into.
int checkSize(const heif_image_handle* h) {
    const int w = Heif()->image_handle_get_width(h), ht = Heif()->image_handle_get_height(h);
    if (w <= 0 || ht <= 0) return PicCorrupt;
    if (!PictureSizeAllowed(w, ht)) return PicTooLarge;
    const int iw = Heif()->image_handle_get_ispe_width(h),
              ih = Heif()->image_handle_get_ispe_height(h);
    if (iw > 0 && ih > 0 && !PictureSizeAllowed(iw, ih)) return PicTooLarge;
    return PicOk;
}

} // namespace

QSize HeifHeaderSize(const QByteArray& d) {
    Context context;
    Handle handle;
    if (openPrimary(d, context, handle)) return {};
    const QSize s(Heif()->image_handle_get_width(handle.get()),
                  Heif()->image_handle_get_height(handle.get()));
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
    const bool alpha = Heif()->image_handle_has_alpha_channel(handle) != 0;
    heif_image* decoded = nullptr;
    const heif_error e = Heif()->decode_image(
        handle, &decoded, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options);
    std::unique_ptr<const heif_image, ImageDeleter> picture(decoded);
    if (e.code != heif_error_Ok || !picture) return decodeError(e);
    int stride = 0;
    const uint8_t* pixels =
        Heif()->image_get_plane_readonly(picture.get(), heif_channel_interleaved, &stride);
    const int w = Heif()->image_get_width(picture.get(), heif_channel_interleaved);
    const int h = Heif()->image_get_height(picture.get(), heif_channel_interleaved);
    if (!pixels || w != size.width() || h != size.height() ||
        Heif()->image_get_bits_per_pixel_range(picture.get(), heif_channel_interleaved) != 8)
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
    void operator()(avifImage* i) const { Avif()->ImageDestroy(i); }
};

// The decoded planes described for libavif's converter, which reads them
// where they are; false for kinds it does not take.
bool describePlanes(const heif_image* picture, const heif_image_handle* handle, avifImage& v) {
    const heif_colorspace space = Heif()->image_get_colorspace(picture);
    const heif_chroma chroma = Heif()->image_get_chroma_format(picture);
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
    const int depth = Heif()->image_get_bits_per_pixel_range(picture, heif_channel_Y);
    if (depth != 8 && depth != 10 && depth != 12) return false;
    v.depth = uint32_t(depth);
    v.width = uint32_t(Heif()->image_get_width(picture, heif_channel_Y));
    v.height = uint32_t(Heif()->image_get_height(picture, heif_channel_Y));
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int planes = v.yuvFormat == AVIF_PIXEL_FORMAT_YUV400 ? 1 : 3;
    for (int c = 0; c < planes; ++c) {
        if (Heif()->image_get_bits_per_pixel_range(picture, channels[c]) != depth) return false;
        int stride = 0;
        const uint8_t* plane = Heif()->image_get_plane_readonly(picture, channels[c], &stride);
        if (!plane || stride <= 0) return false;
        v.yuvPlanes[c] = const_cast<uint8_t*>(plane);
        v.yuvRowBytes[c] = uint32_t(stride);
    }
    v.imageOwnsYUVPlanes = AVIF_FALSE;
    if (Heif()->image_has_channel(picture, heif_channel_Alpha)) {
        if (Heif()->image_get_bits_per_pixel_range(picture, heif_channel_Alpha) != depth)
            return false;
        int stride = 0;
        const uint8_t* plane =
            Heif()->image_get_plane_readonly(picture, heif_channel_Alpha, &stride);
        if (!plane || stride <= 0) return false;
        v.alphaPlane = const_cast<uint8_t*>(plane);
        v.alphaRowBytes = uint32_t(stride);
        v.imageOwnsAlphaPlane = AVIF_FALSE;
        v.alphaPremultiplied =
            Heif()->image_handle_is_premultiplied_alpha(handle) ? AVIF_TRUE : AVIF_FALSE;
    }
    // The colour matrix and range libheif would convert with: the
    // picture's own, the file's, or full-range BT.601.
    v.matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
    v.colorPrimaries = AVIF_COLOR_PRIMARIES_UNSPECIFIED;
    v.yuvRange = AVIF_RANGE_FULL;
    heif_color_profile_nclx* nclx = nullptr;
    if (Heif()->image_get_nclx_color_profile(picture, &nclx).code != heif_error_Ok || !nclx)
        Heif()->image_handle_get_nclx_color_profile(handle, &nclx);
    if (nclx) {
        if (nclx->matrix_coefficients != heif_matrix_coefficients_unspecified)
            v.matrixCoefficients = avifMatrixCoefficients(nclx->matrix_coefficients);
        v.colorPrimaries = avifColorPrimaries(nclx->color_primaries);
        v.yuvRange = nclx->full_range_flag ? AVIF_RANGE_FULL : AVIF_RANGE_LIMITED;
        Heif()->nclx_color_profile_free(nclx);
    }
    return true;
}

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

// The primary picture decoded; `boxes` holds at least the file's boxes
// other than its media data.
int decodePrimary(heif_context* context, const heif_image_handle* handle, const QByteArray& boxes,
                  QSize shrinkTo, QRgb background, DecodedPicture& out) {
    const QByteArray& d = boxes;
    const QSize size(Heif()->image_handle_get_width(handle),
                     Heif()->image_handle_get_height(handle));

    Heif()->context_set_max_decoding_threads(context, 2);
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(
        Heif()->decoding_options_alloc());
    if (!options) return PicOutOfMemory;
    // libheif crops, turns and mirrors the planes before their colours are
    // converted; with an odd side that pairs pixels with other chroma
    // samples than its own RGB road would, so such files take that road.
    const std::optional<heif_chroma> chroma = codedChroma(d);
    const bool subsampled = chroma == heif_chroma_420 || chroma == heif_chroma_422;
    const bool transformed = d.contains("irot") || d.contains("imir") || d.contains("clap");
    if (!chroma || (subsampled && transformed && (size.width() % 2 || size.height() % 2))) {
        options->convert_hdr_to_8bit = 1;
        return decodeInterleaved(handle, options.get(), size, out);
    }
    if (!Avif()) { // the planes' conversion is libavif's
        options->convert_hdr_to_8bit = 1;
        return decodeInterleaved(handle, options.get(), size, out);
    }
    // The codec's own planes, turned and cropped by libheif; they become
    // RGB only on their way into the picture.
    heif_image* decoded = nullptr;
    // (A grey picture is YCbCr with its luma plane alone to libheif.)
    const heif_error e =
        Heif()->decode_image(handle, &decoded, heif_colorspace_YCbCr, *chroma, options.get());
    std::unique_ptr<const heif_image, ImageDeleter> picture(decoded);
    if (e.code != heif_error_Ok || !picture) return decodeError(e);
    std::unique_ptr<avifImage, AvifImageDeleter> view(Avif()->ImageCreateEmpty());
    if (!view) return PicOutOfMemory;
    if (!describePlanes(picture.get(), handle, *view)) {
        view.reset();
        picture.reset();
        options->convert_hdr_to_8bit = 1;
        return decodeInterleaved(handle, options.get(), size, out);
    }
    if (QSize(int(view->width), int(view->height)) != size) return PicCorrupt;
    YuvTarget target;
    target.shrinkTo = shrinkTo;
    target.background = background;
    target.exact = true;
    return PictureFromYuv(*view, target, out);
}

// A regular file read where libheif asks, so that only the coded picture
// it decodes is ever held, never the whole file beside it.
struct FileSource {
    int fd = -1;
    int64_t size = 0;
    int64_t position = 0;
    ~FileSource() {
        if (fd >= 0) ::close(fd);
    }

    static FileSource& of(void* p) { return *static_cast<FileSource*>(p); }
    static int64_t where(void* p) { return of(p).position; }
    static int read(void* data, size_t size, void* p) {
        FileSource& s = of(p);
        auto* to = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t k = ::pread(s.fd, to, size, off_t(s.position));
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return 1;
            to += k, size -= size_t(k), s.position += k;
        }
        return 0;
    }
    static int seek(int64_t position, void* p) {
        FileSource& s = of(p);
        if (position < 0 || position > s.size) return 1;
        s.position = position;
        return 0;
    }
    static heif_reader_grow_status wait(int64_t target, void* p) {
        return target > of(p).size ? heif_reader_grow_status_size_beyond_eof
                                   : heif_reader_grow_status_size_reached;
    }
};

// The top-level boxes other than the media data, which the chroma and
// transformation checks read; false when they cannot be read or are
// implausibly large.
bool readBoxes(FileSource& f, QByteArray& out) {
    constexpr qint64 kMostBoxBytes = 16 << 20;
    int64_t at = 0;
    while (at + 8 <= f.size) {
        uchar head[16];
        if (f.seek(at, &f) || f.read(head, 8, &f)) return false;
        int64_t length = int64_t(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
        int headLength = 8;
        if (length == 1) {
            if (f.read(head + 8, 8, &f)) return false;
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = length << 8 | head[i];
            headLength = 16;
        } else if (length == 0) {
            length = f.size - at;
        }
        if (length < headLength || length > f.size - at) return false;
        if (std::memcmp(head + 4, "mdat", 4) != 0) {
            if (out.size() + length > kMostBoxBytes) return false;
            const qsizetype start = out.size();
            out.resize(start + qsizetype(length));
            if (f.seek(at, &f) || f.read(out.data() + start, size_t(length), &f)) return false;
        }
        at += length;
    }
    return f.seek(0, &f) == 0;
}

} // namespace

int DecodeHeif(const QByteArray& d, QSize shrinkTo, QRgb background, DecodedPicture& out) {
    Context context;
    Handle handle;
    if (int e = openPrimary(d, context, handle)) return e;
    if (int e = checkSize(handle.get())) return e;
    return decodePrimary(context.get(), handle.get(), d, shrinkTo, background, out);
}

int DecodeHeifFile(const QString& path, QSize shrinkTo, QRgb background, DecodedPicture& out) {
    FileSource file;
    file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    file.size = int64_t(st.st_size);
    QByteArray boxes;
    if (!readBoxes(file, boxes) || !isHeif(boxes)) return -1;
    if (!Heif()) return PicNoFormat;
    Context context(Heif()->context_alloc());
    if (!context) return PicOutOfMemory;
    Heif()->context_set_maximum_image_size_limit(context.get(), kMaxImageSide);
    static const heif_reader reader{1, FileSource::where, FileSource::read, FileSource::seek,
                                    FileSource::wait};
    Handle handle;
    if (int e = primaryOf(context, handle,
                          Heif()->context_read_from_reader(context.get(), &reader, &file, nullptr)))
        return e;
    if (int e = checkSize(handle.get())) return e;
    return decodePrimary(context.get(), handle.get(), boxes, shrinkTo, background, out);
}

} // namespace muralo
