#include "platform/imaging/ShrinkingDecoder.h"

#include "platform/imaging/ExifOrientation.h"
#include "platform/imaging/Picbuf.h"
#include "platform/imaging/PopulatedMemory.h"
#include "platform/imaging/Resampler.h"

#include <QFile>
#include <QtEndian>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

// libjpeg's header wants FILE and size_t declared first.
#include <jpeglib.h>
// After jpeglib.h: the error codes and the macros that raise them.
#include <jerror.h>
#include <png.h>

namespace muralo {

namespace {

// Pictures the program refuses anyway are left to the decoders that say so.
constexpr int kRowsPerClaim = 16;

class OpenFile {
public:
    explicit OpenFile(const QString& path, size_t buffer = 0) : f_(openRegular(path)) {
        // The decoders ask for a few kilobytes at a time; a large buffer
        // saves thousands of system calls on a photograph.
        if (f_ && buffer) std::setvbuf(f_, nullptr, _IOFBF, buffer);
    }
    ~OpenFile() {
        if (f_) std::fclose(f_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    FILE* get() const { return f_; }

private:
    // Only a regular file, opened without waiting (a pipe would block).
    static FILE* openRegular(const QString& path) {
        if (path.isEmpty()) return nullptr;
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct stat st {};
        FILE* f = nullptr;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) f = ::fdopen(fd, "rb");
        if (!f) ::close(fd);
        return f;
    }

    FILE* f_;
};

// ---------------------------------------------------------------- JPEG

struct JpegFailure {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr c) {
    std::longjmp(reinterpret_cast<JpegFailure*>(c->err)->jump, 1);
}
void jpegQuiet(j_common_ptr) {}

// The EXIF orientation (1 to 8) of a saved APP1 marker, or 0.
int exifOrientation(const jpeg_saved_marker_ptr marker) {
    return ExifOrientation(marker->data, marker->data_length);
}

struct JpegHeader {
    QSize size;
    bool colour = false;
    int orientation = 0;
};

// libjpeg's stdio source reads 4 KB at a time, and its fast Huffman
// decoder only runs while a few kilobytes are waiting: with 4 KB it falls
// back to the slow one for most of every buffer. This source reads large
// pieces, otherwise behaving as the stdio one (a file that ends early gets
// a warning and an end-of-image marker).
struct LargeSource {
    static constexpr size_t kSize = 256 * 1024;
    jpeg_source_mgr pub{};
    FILE* file = nullptr;
    PopulatedBuffer buffer{kSize};
    bool started = false;
    bool endedEarly = false; // the rest of the picture would be grey

    static LargeSource& of(j_decompress_ptr c) { return *reinterpret_cast<LargeSource*>(c->src); }
    static void init(j_decompress_ptr c) { of(c).started = false; }
    static boolean fill(j_decompress_ptr c) {
        LargeSource& s = of(c);
        auto* data = static_cast<JOCTET*>(s.buffer.data());
        size_t n = std::fread(data, 1, kSize, s.file);
        if (n == 0) {
            if (!s.started) ERREXIT(c, JERR_INPUT_EMPTY);
            WARNMS(c, JWRN_JPEG_EOF);
            s.endedEarly = true;
            data[0] = JOCTET(0xFF);
            data[1] = JOCTET(JPEG_EOI);
            n = 2;
        }
        s.pub.next_input_byte = data;
        s.pub.bytes_in_buffer = n;
        s.started = true;
        return TRUE;
    }
    static void skip(j_decompress_ptr c, long count) {
        LargeSource& s = of(c);
        if (count <= 0) return;
        while (size_t(count) > s.pub.bytes_in_buffer) {
            count -= long(s.pub.bytes_in_buffer);
            fill(c);
        }
        s.pub.next_input_byte += count;
        s.pub.bytes_in_buffer -= size_t(count);
    }
    static void term(j_decompress_ptr) {}

    // Attaches to `c` for its lifetime; false when the buffer cannot be had.
    bool attach(jpeg_decompress_struct& c, FILE* f) {
        if (!buffer.data()) return false;
        file = f;
        pub.init_source = init;
        pub.fill_input_buffer = fill;
        pub.skip_input_data = skip;
        pub.resync_to_restart = jpeg_resync_to_restart;
        pub.term_source = term;
        c.src = &pub;
        return true;
    }
};

// Reads the header into `c` (created by the caller); false on a damaged one.
bool readJpegHeader(jpeg_decompress_struct& c, JpegHeader& h) {
    jpeg_save_markers(&c, JPEG_APP0 + 1, 0xffff);
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) return false;
    h.size = QSize(int(c.image_width), int(c.image_height));
    h.colour = c.jpeg_color_space == JCS_YCbCr && c.num_components == 3;
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && (h.orientation = exifOrientation(m)) != 0) break;
    return true;
}

bool jpegHeaderFacts(FILE* f, HeaderFacts& out) {
    jpeg_decompress_struct c;
    JpegFailure failure;
    c.err = jpeg_std_error(&failure.mgr);
    failure.mgr.error_exit = jpegFail;
    failure.mgr.output_message = jpegQuiet;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, f);
    JpegHeader h;
    const bool ok = readJpegHeader(c, h);
    jpeg_destroy_decompress(&c);
    if (!ok) return false;
    out.size = h.orientation >= 5 && h.orientation <= 8 ? h.size.transposed() : h.size;
    out.shrinkable = h.colour && h.orientation <= 1 && PictureSizeAllowed(h.size);
    return true;
}

bool jpegShrunk(FILE* f, QImage* out, QSize* sourceSize) {
    LargeSource source;
    jpeg_decompress_struct c;
    JpegFailure failure;
    DownscaleSink* volatile sink = nullptr;
    c.err = jpeg_std_error(&failure.mgr);
    failure.mgr.error_exit = jpegFail;
    failure.mgr.output_message = jpegQuiet;
    if (setjmp(failure.jump)) {
        delete sink;
        jpeg_destroy_decompress(&c);
        return false;
    }
    jpeg_create_decompress(&c);
    if (!source.attach(c, f)) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    JpegHeader h;
    if (!readJpegHeader(c, h) || !h.colour || h.orientation > 1 || !PictureSizeAllowed(h.size) ||
        out->width() > h.size.width() || out->height() > h.size.height()) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    // Fewer bits than blocks: damaged, and the usual road says so.
    qint64 blocks = 0;
    for (int i = 0; i < c.num_components; ++i)
        blocks += qint64(c.comp_info[i].width_in_blocks) * c.comp_info[i].height_in_blocks;
    struct stat st {};
    if (!c.arith_code && ::fstat(fileno(f), &st) == 0 && blocks > qint64(st.st_size) * 8) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    *sourceSize = h.size;
    c.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&c);
    sink = new DownscaleSink(h.size, *out);
    uint8_t* rows[kRowsPerClaim];
    while (c.output_scanline < c.output_height) {
        const int n = sink->Claim(rows, kRowsPerClaim);
        if (n == 0) break;
        int got = 0;
        while (got < n)
            got += int(jpeg_read_scanlines(&c, rows + got, JDIMENSION(n - got)));
        sink->Commit(n);
    }
    const bool ok = sink->Finish() && !source.endedEarly;
    delete sink;
    sink = nullptr;
    jpeg_destroy_decompress(&c);
    return ok;
}

// ---------------------------------------------------------------- PNG

void pngFail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void pngQuiet(png_structp, png_const_charp) {}

// A text chunk may claim up to 2 GB whatever the file holds, and
// compressed text or a colour profile may inflate without end; libpng
// takes memory for what they claim. Neither is used here, so they are
// skipped unread, and other chunks are held to a bound none of ours needs.
void limitChunks(png_structp png) {
    static const png_byte skipped[] = {'t', 'E', 'X', 't', '\0', 'z', 'T', 'X', 't', '\0',
                                       'i', 'T', 'X', 't', '\0', 'i', 'C', 'C', 'P', '\0'};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skipped, 4);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_set_chunk_cache_max(png, 1000);
}

bool pngTakes(png_structp png, png_infop info) {
    return png_get_bit_depth(png, info) == 8 &&
           (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB ||
            png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB_ALPHA) &&
           png_get_interlace_type(png, info) == PNG_INTERLACE_NONE &&
           !png_get_valid(png, info, PNG_INFO_tRNS);
}

bool pngHeaderFacts(FILE* f, HeaderFacts& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    limitChunks(png);
    png_read_info(png, info);
    out.size = QSize(int(std::min<png_uint_32>(png_get_image_width(png, info), 1u << 30)),
                     int(std::min<png_uint_32>(png_get_image_height(png, info), 1u << 30)));
    out.shrinkable = pngTakes(png, info) && PictureSizeAllowed(out.size);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool pngShrunk(FILE* f, QImage* out, QSize* source, QRgb back) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    DownscaleSink* volatile sink = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        delete sink;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    limitChunks(png);
    png_read_info(png, info);
    const QSize size(int(std::min<png_uint_32>(png_get_image_width(png, info), 1u << 30)),
                     int(std::min<png_uint_32>(png_get_image_height(png, info), 1u << 30)));
    if (!pngTakes(png, info) || !PictureSizeAllowed(size) || out->width() > size.width() ||
        out->height() > size.height()) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    *source = size;
    const bool alpha = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    sink = new DownscaleSink(size, *out);
    uint8_t* rows[kRowsPerClaim];
    for (int y = 0; y < size.height();) {
        const int n = sink->Claim(rows, kRowsPerClaim);
        if (n == 0) break;
        for (int i = 0; i < n; ++i) {
            png_read_row(png, rows[i], nullptr);
            if (alpha) {
                auto* px = reinterpret_cast<QRgb*>(rows[i]);
                for (int x = 0; x < size.width(); ++x)
                    px[x] = FlattenOnto(px[x], back);
            }
        }
        sink->Commit(n);
        y += n;
    }
    const bool ok = sink->Finish();
    delete sink;
    sink = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

} // namespace

std::optional<HeaderFacts> ReadHeaderFacts(const QString& path, ShrinkFormat format) {
    OpenFile file(path);
    if (!file.get()) return std::nullopt;
    HeaderFacts facts;
    const bool ok = format == ShrinkFormat::Jpeg ? jpegHeaderFacts(file.get(), facts)
                                                 : pngHeaderFacts(file.get(), facts);
    if (!ok) return std::nullopt;
    return facts;
}

bool DecodeShrunk(const QString& path, ShrinkFormat format, QSize target, QRgb background,
                  QImage& out, QSize& source) {
#if Q_BYTE_ORDER != Q_LITTLE_ENDIAN
    // The decoders are asked for B, G, R, X bytes: RGB32 on this byte order only.
    return false;
#endif
    if (target.width() < 1 || target.height() < 1) return false;
    // The JPEG source reads large pieces of its own.
    OpenFile file(path, format == ShrinkFormat::Png ? 256 * 1024 : 0);
    if (!file.get()) return false;
    QImage image = NewPopulatedImage(target, QImage::Format_RGB32);
    if (image.isNull()) return false;
    QSize size;
    const bool ok = format == ShrinkFormat::Jpeg ? jpegShrunk(file.get(), &image, &size)
                                                 : pngShrunk(file.get(), &image, &size, background);
    if (!ok) return false;
    out = std::move(image);
    source = size;
    return true;
}

} // namespace muralo

// ---------------------------------------------------------------- libjpeg's large pieces

// libjpeg's system-dependent allocator for large pieces, the part of the
// library meant to be supplied for the system it runs on (jmemsys.h); ours
// takes the place of the library's own wherever libjpeg runs in this
// program. A progressive picture keeps every coefficient while it is
// decoded: tens of megabytes, which libjpeg clears with memset, and whose
// pages would each trap on that first touch. They come present, in huge
// pages where the system has them. Smaller pieces come from malloc, as
// with the library's own version.

namespace {

constexpr size_t kMapped = 4u << 20;

// The mapped pieces and their lengths: a piece is freed the way it came.
std::mutex mappedLock;
std::unordered_map<void*, size_t>& mapped() {
    static std::unordered_map<void*, size_t> pieces;
    return pieces;
}

void* mapLarge(size_t size) {
    size_t length = 0;
    void* piece = muralo::MapPresent(size, length);
    if (!piece) return nullptr;
    std::lock_guard<std::mutex> l(mappedLock);
    mapped()[piece] = length;
    return piece;
}

} // namespace

extern "C" {

void* jpeg_get_large(j_common_ptr, size_t size) {
    if (size >= kMapped)
        if (void* p = mapLarge(size)) return p;
    return std::malloc(size);
}

void jpeg_free_large(j_common_ptr, void* object, size_t) {
    {
        std::lock_guard<std::mutex> l(mappedLock);
        const auto it = mapped().find(object);
        if (it != mapped().end()) {
            ::munmap(object, it->second);
            mapped().erase(it);
            return;
        }
    }
    std::free(object);
}

} // extern "C"
