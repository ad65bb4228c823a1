#include "platform/imaging/ShrinkingDecoder.h"

#include "platform/imaging/ExifOrientation.h"
#include "platform/imaging/Picbuf.h"
#include "platform/imaging/PopulatedMemory.h"
#include "platform/imaging/Resampler.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

// libjpeg's header wants FILE and size_t declared first.
#include <jpeglib.h>
// After jpeglib.h: the error codes and the macros that raise them.
#include <jerror.h>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The image data of a PNG this road takes, read here rather than by
// libpng: libpng inflates a row at a time and then runs its own row
// transforms, on the same thread, and that is most of a PNG change. Here
// the compressed data goes through zlib in large pieces, and the checks
// stay those libpng makes (every chunk's CRC, the zlib header, the
// Adler-32 of the data, enough data for every row, a known filter on each
// row); any file that fails one, or holds anything this road does not
// take, is left to the toolkit's reader, which says what is wrong.
class PngImageData {
public:
    explicit PngImageData(FILE* f) : f_(f) {}
    ~PngImageData() {
        if (inflating_) inflateEnd(&z_);
    }
    PngImageData(const PngImageData&) = delete;
    PngImageData& operator=(const PngImageData&) = delete;

    // Reads the signature, the header and the chunks up to the image data.
    bool Open() {
        uint8_t sig[8];
        static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        if (!read(sig, 8) || std::memcmp(sig, kSignature, 8) != 0) return false;
        if (!chunkHead() || std::memcmp(type_, "IHDR", 4) != 0 || left_ != 13) return false;
        uint8_t h[13];
        if (!body(h, 13) || !chunkEnd()) return false;
        width_ = be32(h);
        height_ = be32(h + 4);
        // 8-bit RGB or RGBA, deflate, the one filter method, no interlacing.
        if (width_ == 0 || height_ == 0 || width_ > 0x7fffffffu || height_ > 0x7fffffffu ||
            h[8] != 8 || (h[9] != 2 && h[9] != 6) || h[10] != 0 || h[11] != 0 || h[12] != 0)
            return false;
        alpha_ = h[9] == 6;
        for (;;) {
            if (!chunkHead()) return false;
            if (std::memcmp(type_, "IDAT", 4) == 0) break;
            // A transparent colour key is not this road's; an unknown
            // critical chunk or a second header stops libpng.
            if (std::memcmp(type_, "tRNS", 4) == 0 || std::memcmp(type_, "IEND", 4) == 0 ||
                std::memcmp(type_, "IHDR", 4) == 0 ||
                ((type_[0] & 0x20) == 0 && std::memcmp(type_, "PLTE", 4) != 0))
                return false;
            if (std::memcmp(type_, "PLTE", 4) == 0 && palette_++) return false;
            // Skipped, whatever it claims, never held: only its CRC counts.
            if (!skipBody() || !chunkEnd()) return false;
        }
        // Raw deflate: the zlib header and the Adler-32 are checked here.
        if (inflateInit2(&z_, -15) != Z_OK) return false;
        inflating_ = true;
        // The zlib header: deflate, a window zlib can read, no dictionary.
        uint8_t zh[2];
        if (!compressed(zh, 2)) return false;
        return (zh[0] & 0x0f) == 8 && (zh[0] >> 4) <= 7 && (zh[1] & 0x20) == 0 &&
               ((zh[0] << 8) | zh[1]) % 31 == 0;
    }

    QSize Size() const { return QSize(int(width_), int(height_)); }
    bool Alpha() const { return alpha_; }

    // Inflates all the image data at once with libdeflate, about three
    // times as fast as zlib's stream, into a buffer of the whole raw
    // picture (`bytes`: its rows with their filter bytes). The same checks
    // as the stream's: every chunk's CRC, exactly `bytes` of data, the
    // Adler-32 right after them and nothing more in the image data.
    bool InflateWhole(size_t bytes) {
        // Deflate's stored blocks bound what the rows can take packed; data
        // past that is more than the rows, refused before it is held.
        const size_t most = bytes + bytes / 1000 + 1024;
        std::vector<uint8_t> packed;
        struct stat st {};
        if (::fstat(fileno(f_), &st) == 0 && st.st_size > 0)
            packed.reserve(std::min(size_t(st.st_size), most));
        do {
            if (packed.size() + z_.avail_in > most) return false;
            packed.insert(packed.end(), z_.next_in, z_.next_in + z_.avail_in);
            z_.avail_in = 0;
        } while (refill());
        if (!afterData_) return false; // a chunk's CRC, or a cut file
        whole_ = std::make_unique<PopulatedBuffer>(bytes);
        if (!whole_->data()) return false;
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        if (!d) return false;
        size_t in = 0, made = 0;
        auto* to = static_cast<uint8_t*>(whole_->data());
        const libdeflate_result r = libdeflate_deflate_decompress_ex(
            d, packed.data(), packed.size(), to, bytes, &in, &made);
        libdeflate_free_decompressor(d);
        return r == LIBDEFLATE_SUCCESS && made == bytes && packed.size() - in == 4 &&
               be32(packed.data() + in) == uint32_t(libdeflate_adler32(1, to, bytes));
    }

    // The next `n` bytes of rows: inflated into `scratch`, or where they
    // lie already when the data was inflated whole (unfiltered there in
    // place, no copy). Nothing when the data ends first or is damaged.
    uint8_t* Rows(uint8_t* scratch, size_t n) {
        if (whole_) {
            if (n > whole_->size() - wholeRead_) return nullptr;
            uint8_t* at = static_cast<uint8_t*>(whole_->data()) + wholeRead_;
            wholeRead_ += n;
            return at;
        }
        return Inflate(scratch, n) ? scratch : nullptr;
    }

    // Inflates exactly `n` bytes into `out`; false when the data ends
    // first or is damaged.
    bool Inflate(uint8_t* out, size_t n) {
        z_.next_out = out;
        z_.avail_out = uInt(n);
        while (z_.avail_out > 0) {
            if (ended_) return false; // not enough image data
            if (z_.avail_in == 0 && !refill()) return false;
            const int r = inflate(&z_, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                ended_ = true;
            } else if (r != Z_OK && !(r == Z_BUF_ERROR && z_.avail_in == 0)) {
                return false;
            }
        }
        adler_ = uint32_t(libdeflate_adler32(adler_, out, n));
        return true;
    }

    // After the last row: the stream's end, its Adler-32, the CRC of the
    // chunk it ends in and the chunks up to the end chunk. Data past the
    // rows is refused.
    bool Finish() {
        if (whole_) {
            // Every row taken; the data's checks were made as it inflated.
            if (wholeRead_ != whole_->size()) return false;
            whole_.reset();
            return finishChunks();
        }
        uint8_t spare;
        while (!ended_) {
            if (z_.avail_in == 0 && !refill()) return false;
            z_.next_out = &spare;
            z_.avail_out = 1;
            const int r = inflate(&z_, Z_NO_FLUSH);
            if (z_.avail_out == 0) return false; // more data than rows
            if (r == Z_STREAM_END)
                ended_ = true;
            else if (r != Z_OK && !(r == Z_BUF_ERROR && z_.avail_in == 0))
                return false;
        }
        // The four bytes after the deflate data, maybe in the next chunk.
        uint8_t check[4];
        if (!compressed(check, 4) || be32(check) != adler_ || z_.avail_in != 0) return false;
        if (!afterData_ && (left_ != 0 || (crcPending_ && !chunkEnd()) || !chunkHead()))
            return false;
        return finishChunks();
    }

private:
    // The chunks after the data, as the toolkit reads them: ancillary ones
    // up to the end chunk, all whole.
    bool finishChunks() {
        while (std::memcmp(type_, "IEND", 4) != 0) {
            if ((type_[0] & 0x20) == 0 || !skipBody() || !chunkEnd() || !chunkHead()) return false;
        }
        return left_ == 0 && chunkEnd();
    }

    static uint32_t be32(const uint8_t* p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }

    bool read(uint8_t* to, size_t n) { return std::fread(to, 1, n, f_) == n; }

    // A chunk's length and type; its CRC starts with the type.
    bool chunkHead() {
        uint8_t h[8];
        if (!read(h, 8)) return false;
        left_ = be32(h);
        if (left_ > 0x7fffffffu) return false;
        std::memcpy(type_, h + 4, 4);
        for (const uint8_t c : type_)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
        crc_ = uint32_t(libdeflate_crc32(0, type_, 4));
        crcPending_ = true;
        return true;
    }
    bool body(uint8_t* to, size_t n) {
        if (n > left_ || !read(to, n)) return false;
        crc_ = uint32_t(libdeflate_crc32(crc_, to, n));
        left_ -= uint32_t(n);
        return true;
    }
    bool skipBody() {
        while (left_ > 0) {
            const size_t n = std::min<size_t>(left_, sizeof input_);
            if (!body(input_, n)) return false;
        }
        return true;
    }
    bool chunkEnd() {
        uint8_t c[4];
        crcPending_ = false;
        return left_ == 0 && read(c, 4) && be32(c) == crc_;
    }
    // The next piece of compressed data, gathered from as many IDAT chunks
    // as fit (encoders often write chunks of 8 KB), each chunk's CRC
    // checked as it ends. The chunk after the last IDAT ends the data.
    bool refill() {
        size_t got = 0;
        while (got < sizeof input_ && !afterData_) {
            if (left_ == 0) {
                if (crcPending_ && !chunkEnd()) return false;
                if (!chunkHead() || std::memcmp(type_, "IDAT", 4) != 0) {
                    afterData_ = true;
                    break;
                }
                continue;
            }
            const size_t n = std::min<size_t>(left_, sizeof input_ - got);
            if (!body(input_ + got, n)) return false;
            got += n;
        }
        if (got == 0) return false;
        z_.next_in = input_;
        z_.avail_in = uInt(got);
        return true;
    }
    // Bytes of the zlib stream outside the deflate data (header, trailer).
    bool compressed(uint8_t* to, size_t n) {
        while (n > 0) {
            if (z_.avail_in == 0 && !refill()) return false;
            const size_t k = std::min<size_t>(n, z_.avail_in);
            std::memcpy(to, z_.next_in, k);
            z_.next_in += k;
            z_.avail_in -= uInt(k);
            to += k;
            n -= k;
        }
        return true;
    }

    FILE* f_;
    uint32_t width_ = 0, height_ = 0;
    bool alpha_ = false;
    int palette_ = 0; // a suggested palette may come once
    uint8_t type_[4] = {};
    uint32_t left_ = 0; // bytes of the current chunk still to read
    uint32_t crc_ = 0;
    bool crcPending_ = false; // the current chunk's CRC is still to be read
    bool afterData_ = false;  // the chunk after the image data has begun
    z_stream z_{};
    bool inflating_ = false;
    bool ended_ = false;
    uint32_t adler_ = 1;
    std::unique_ptr<PopulatedBuffer> whole_; // the rows inflated at once
    size_t wholeRead_ = 0;                   // bytes of rows handed out
    uint8_t input_[64 * 1024];
};

#if defined(__SSE2__)
// One pixel of `bpp` (3 or 4) bytes in the low lanes of a register, and back.
template <int bpp> __m128i loadPixel(const uint8_t* p) {
    // Built in a register: three bytes copied through memory and read back
    // as four stall the load on every pixel.
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    if constexpr (bpp == 4) v |= uint32_t(p[3]) << 24;
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
}
template <int bpp> void storePixel(uint8_t* p, __m128i v) {
    const uint32_t packed = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    p[0] = uint8_t(packed);
    p[1] = uint8_t(packed >> 8);
    p[2] = uint8_t(packed >> 16);
    if constexpr (bpp == 4) p[3] = uint8_t(packed >> 24);
}
__m128i absolute16(__m128i x) {
    const __m128i negative = _mm_cmplt_epi16(x, _mm_setzero_si128());
    return _mm_sub_epi16(_mm_xor_si128(x, negative), negative);
}
__m128i choose(__m128i when, __m128i then, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(when, then), _mm_andnot_si128(when, otherwise));
}
#endif

// Undoes a row's filter in place, given the row above (unfiltered, or
// zeros for the first row); `bpp` (3 or 4) bytes a pixel. False for an
// unknown filter. Sub, Average and Paeth depend on the pixel before, so
// they go a pixel at a time, its channels side by side.
template <int bpp> bool unfilterRow(int filter, uint8_t* row, const uint8_t* above, size_t n) {
    const size_t step = size_t(bpp);
    switch (filter) {
    case 0:
        return true;
    case 1: {
        size_t i = step;
#if defined(__SSE2__)
        __m128i left = loadPixel<bpp>(row);
        for (; i + step <= n; i += step) {
            left = _mm_add_epi8(loadPixel<bpp>(row + i), left);
            storePixel<bpp>(row + i, left);
        }
#endif
        for (; i < n; ++i)
            row[i] = uint8_t(row[i] + row[i - step]);
        return true;
    }
    case 2: {
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(a, b));
        }
#endif
        for (; i < n; ++i)
            row[i] = uint8_t(row[i] + above[i]);
        return true;
    }
    case 3: {
        size_t i = 0;
#if defined(__SSE2__)
        __m128i left = _mm_setzero_si128();
        for (; i + step <= n; i += step) {
            const __m128i up = loadPixel<bpp>(above + i);
            const __m128i mean = _mm_srli_epi16(_mm_add_epi16(left, up), 1);
            left = _mm_add_epi8(loadPixel<bpp>(row + i), mean);
            left = _mm_and_si128(left, _mm_set1_epi16(0xff));
            storePixel<bpp>(row + i, left);
        }
#endif
        for (; i < n; ++i)
            row[i] = uint8_t(row[i] + (((i >= step ? row[i - step] : 0) + above[i]) >> 1));
        return true;
    }
    case 4: {
        size_t i = 0;
#if defined(__SSE2__)
        __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
        for (; i + step <= n; i += step) {
            const __m128i b = loadPixel<bpp>(above + i);
            // p = a + b - c; the distances to a, b and c.
            __m128i pa = _mm_sub_epi16(b, c);
            __m128i pb = _mm_sub_epi16(a, c);
            __m128i pc = absolute16(_mm_add_epi16(pa, pb));
            pa = absolute16(pa);
            pb = absolute16(pb);
            const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
            // Ties go to a, then b, as the format says.
            const __m128i nearest =
                choose(_mm_cmpeq_epi16(least, pa), a, choose(_mm_cmpeq_epi16(least, pb), b, c));
            a = _mm_and_si128(_mm_add_epi8(loadPixel<bpp>(row + i), nearest), _mm_set1_epi16(0xff));
            storePixel<bpp>(row + i, a);
            c = b;
        }
#endif
        for (; i < n; ++i) {
            const int a = i >= step ? row[i - step] : 0, b = above[i],
                      c = i >= step ? above[i - step] : 0;
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            row[i] = uint8_t(row[i] + p);
        }
        return true;
    }
    default:
        return false;
    }
}

// The most raw image data inflated at once: a 5120 x 2880 photograph with
// transparency (59 MB) and anything smaller.
constexpr size_t kWholeInflateMost = size_t(64) << 20;

bool pngShrunk(FILE* f, QImage* out, QSize* source, QRgb back, PngInflate inflate) {
    PngImageData data(f);
    if (!data.Open()) return false;
    const QSize size = data.Size();
    if (!PictureSizeAllowed(size) || out->width() > size.width() || out->height() > size.height())
        return false;
    const bool alpha = data.Alpha();
    const int bpp = alpha ? 4 : 3;
    const size_t width = size_t(size.width());
    const size_t bytes = width * size_t(bpp); // a row without its filter byte
    const size_t stride = bytes + 1;
    // Inflated whole only up to a bound: a larger picture is streamed,
    // which takes a few rows' memory whatever its size.
    const size_t rawBytes = stride * size_t(size.height());
    if (inflate == PngInflate::Whole && rawBytes <= kWholeInflateMost &&
        !data.InflateWhole(rawBytes))
        return false;
    // The rows of one claim, with the last unfiltered row of the claim
    // before kept above them (zeros above the first row).
    PopulatedBuffer rows((size_t(kRowsPerClaim) + 1) * stride + 16);
    if (!rows.data()) return false;
    auto* raw = static_cast<uint8_t*>(rows.data());
    std::memset(raw, 0, stride);
    DownscaleSink sink(size, *out);
    uint8_t* ring[kRowsPerClaim];
    const uint8_t* above = raw + 1; // zeros above the first row
    for (int y = 0; y < size.height();) {
        const int n = sink.Claim(ring, kRowsPerClaim);
        if (n == 0) break;
        uint8_t* const claimed = data.Rows(raw + stride, size_t(n) * stride);
        if (!claimed) return false;
        for (int i = 0; i < n; ++i) {
            uint8_t* row = claimed + size_t(i) * stride;
            if (!(alpha ? unfilterRow<4>(row[0], row + 1, above, bytes)
                        : unfilterRow<3>(row[0], row + 1, above, bytes)))
                return false;
            above = row + 1;
            const uint8_t* px = row + 1;
            auto* to = reinterpret_cast<QRgb*>(ring[i]);
            if (alpha) {
                for (size_t x = 0; x < width; ++x, px += 4)
                    to[x] = FlattenOnto(qRgba(px[0], px[1], px[2], px[3]), back);
            } else {
                for (size_t x = 0; x < width; ++x, px += 3)
                    to[x] = qRgb(px[0], px[1], px[2]);
            }
        }
        // Inflated into the scratch rows, the claim's last row is kept
        // above the next claim's first, which the next claim writes over.
        if (claimed == raw + stride) {
            std::memcpy(raw, raw + size_t(n) * stride, stride);
            above = raw + 1;
        }
        sink.Commit(n);
        y += n;
    }
    if (!data.Finish()) return false;
    if (!sink.Finish()) return false;
    *source = size;
    return true;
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
                  QImage& out, QSize& source, PngInflate inflate) {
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
    const bool ok = format == ShrinkFormat::Jpeg
                        ? jpegShrunk(file.get(), &image, &size)
                        : pngShrunk(file.get(), &image, &size, background, inflate);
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
