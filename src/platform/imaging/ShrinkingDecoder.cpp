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
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unordered_map>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// libjpeg's header wants FILE and size_t declared first.
#include <jpeglib.h>
// After jpeglib.h: the error codes and the macros that raise them.
#include <jerror.h>
#include <libdeflate.h>
#include <png.h>

namespace muralo {

namespace {

// Pictures the program refuses anyway are left to the decoders that say so.
constexpr int kRowsPerClaim = 16;

class OpenFile {
public:
    explicit OpenFile(const QString& path, size_t buffer = 0)
        : f_(path.isEmpty() ? nullptr : std::fopen(QFile::encodeName(path).constData(), "rbe")) {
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

// ---------------------------------------------------------------- PNG in one piece

// libpng inflates a few kilobytes at a time through zlib, far below what
// the memory can give. Here the file is mapped, its image data gathered and
// inflated in one call by libdeflate, and the rows unfiltered here, each
// handed on to the shrinking as soon as it is whole. It takes the same
// files as the libpng road and checks what libpng checks for them: the
// signature, the header, the CRC of every critical chunk, the chunk
// lengths and counts, the size rule before any pixel memory, and image
// data that inflates to exactly the picture. Ancillary chunks (text,
// profiles, the rest) are passed over unread, as libpng is told to. A file
// it does not take or finds damaged goes to the libpng road, which decides.

class MappedFile {
public:
    explicit MappedFile(FILE* f) {
        struct stat st {};
        if (::fstat(fileno(f), &st) != 0 || st.st_size <= 0) return;
        size_ = size_t(st.st_size);
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(f), 0);
        if (p != MAP_FAILED) data_ = static_cast<const uint8_t*>(p);
    }
    ~MappedFile() {
        if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const uint8_t* data() const { return data_; }
    size_t size() const { return data_ ? size_ : 0; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

constexpr uint32_t chunkType(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
           uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// libpng's bound on ancillary chunks kept track of (limitChunks).
constexpr int kMaxAncillaryChunks = 1000;
// The PNG rule for a chunk's length.
constexpr uint32_t kMaxChunkLength = 0x7fffffffu;

struct PngLayout {
    QSize size;
    int channels = 0;                                    // 3 or 4
    std::vector<std::pair<const uint8_t*, size_t>> data; // the image data chunks' contents
    size_t dataBytes = 0;
};

// Walks the chunks up to the end of the image data; false for a file the
// libpng road should decide on.
bool pngLayout(const uint8_t* file, size_t size, PngLayout& out) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 8 + 25 || std::memcmp(file, signature, 8) != 0) return false;
    size_t at = 8;
    int ancillary = 0;
    bool header = false, inData = false, palette = false;
    while (at + 12 <= size) {
        const uint32_t length = bigEndian32(file + at);
        const uint32_t type = bigEndian32(file + at + 4);
        if (length > kMaxChunkLength || length > size - at - 12) return false;
        const uint8_t* body = file + at + 8;
        const bool critical = !(type & 0x20000000u);
        // libpng stops at a bad CRC of a critical chunk; an ancillary one's
        // is its own business, and it is not read here.
        if (critical && libdeflate_crc32(libdeflate_crc32(0, file + at + 4, 4), body, length) !=
                            bigEndian32(body + length))
            return false;
        at += 12 + size_t(length);
        if (!header) {
            if (type != chunkType("IHDR") || length != 13) return false;
            const uint32_t w = bigEndian32(body), h = bigEndian32(body + 4);
            const int depth = body[8], colour = body[9];
            if (!PictureSizeAllowed(w, h) || depth != 8 || (colour != 2 && colour != 6) ||
                body[10] != 0 || body[11] != 0 || body[12] != 0)
                return false;
            out.size = QSize(int(w), int(h));
            out.channels = colour == 6 ? 4 : 3;
            header = true;
            continue;
        }
        if (type == chunkType("IDAT")) {
            // The image data comes in one run of chunks.
            if (!inData && !out.data.empty()) return false;
            inData = true;
            out.data.emplace_back(body, length);
            out.dataBytes += length;
            continue;
        }
        if (inData) return true; // what follows the image data does not change the picture
        if (type == chunkType("IEND") || type == chunkType("IHDR")) return false;
        if (type == chunkType("PLTE")) {
            // A suggested palette of a colour picture, once, with whole entries.
            if (palette || length % 3 != 0 || length == 0 || length > 768) return false;
            palette = true;
            continue;
        }
        // A transparent colour: the libpng road decides what it does.
        if (type == chunkType("tRNS")) return false;
        // A critical chunk not known here is an error for libpng too.
        if (critical) return false;
        if (++ancillary > kMaxAncillaryChunks) return false;
    }
    return inData;
}

// Unfilters one row in place; `prior` is the row above, unfiltered (zeros
// for the first). Both may be read 4 bytes a pixel, one byte past their
// end for 3-byte pixels; that byte is written back as it was.
template <int Bpp> void unfilterRow(int filter, uint8_t* row, const uint8_t* prior, size_t bytes) {
    if (filter == 0) return;
    if (filter == 2) {
        for (size_t i = 0; i < bytes; ++i)
            row[i] = uint8_t(row[i] + prior[i]);
        return;
    }
#ifdef __SSE2__
    // Sub, Average and Paeth each depend on the pixel to the left: a pixel
    // at a time, its channels side by side in 16-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytesMask = _mm_set1_epi16(0xff);
    // A 3-byte pixel's fourth lane is the next pixel's first byte, left as is.
    const __m128i lanes = Bpp == 4 ? _mm_set1_epi16(-1) : _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
    auto load = [&](const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero);
    };
    __m128i a = zero, c = zero;
    for (size_t i = 0; i < bytes; i += Bpp) {
        const __m128i x = load(row + i);
        const __m128i b = load(prior + i);
        __m128i predicted;
        if (filter == 1) {
            predicted = a;
        } else if (filter == 3) {
            predicted = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
        } else {
            const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
            const __m128i sum = _mm_add_epi16(bc, ac);
            const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
            const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
            const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
            // a when pa <= pb and pa <= pc; else b when pb <= pc; else c.
            const __m128i takeB = _mm_cmpgt_epi16(pa, pb);
            predicted = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, a));
            const __m128i takeC = _mm_cmpgt_epi16(_mm_min_epi16(pa, pb), pc);
            predicted = _mm_or_si128(_mm_and_si128(takeC, c), _mm_andnot_si128(takeC, predicted));
        }
        a = _mm_and_si128(_mm_add_epi16(x, _mm_and_si128(predicted, lanes)), bytesMask);
        const uint32_t out = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(a, a)));
        std::memcpy(row + i, &out, 4);
        c = b;
    }
#else
    for (size_t i = 0; i < bytes; ++i) {
        const int left = i >= Bpp ? row[i - Bpp] : 0, up = prior[i],
                  upLeft = i >= Bpp ? prior[i - Bpp] : 0;
        int predicted = left;
        if (filter == 3) {
            predicted = (left + up) >> 1;
        } else if (filter == 4) {
            const int pa = std::abs(up - upLeft), pb = std::abs(left - upLeft),
                      pc = std::abs(left + up - 2 * upLeft);
            predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
        }
        row[i] = uint8_t(row[i] + predicted);
    }
#endif
}

// The shrunk picture of a mapped PNG; false, with nothing given out, for
// one the libpng road should decide on.
bool pngShrunkInOnePiece(FILE* f, QImage* out, QSize* source, QRgb back) {
    MappedFile file(f);
    if (!file.data()) return false;
    PngLayout layout;
    if (!pngLayout(file.data(), file.size(), layout) || out->width() > layout.size.width() ||
        out->height() > layout.size.height())
        return false;
    const int w = layout.size.width(), h = layout.size.height(), bpp = layout.channels;
    const size_t stride = 1 + size_t(w) * size_t(bpp);
    const size_t inflated = stride * size_t(h);
    // Deflate cannot shrink data more than about 1032 times: a picture that
    // claims more than its data can hold is damaged, and takes no memory
    // for its claim. Image data far larger than the picture is not one.
    if (inflated / 1032 > layout.dataBytes || layout.dataBytes > inflated + inflated / 8 + 65536)
        return false;

    // One run of image data is inflated where it lies; several are gathered.
    std::vector<uint8_t> gathered;
    const uint8_t* in = layout.data.front().first;
    if (layout.data.size() > 1) {
        gathered.resize(layout.dataBytes);
        size_t at = 0;
        for (const auto& [p, n] : layout.data) {
            std::memcpy(gathered.data() + at, p, n);
            at += n;
        }
        in = gathered.data();
    }
    // Room for reading a pixel's 4 bytes at the end of the last row.
    PopulatedBuffer pixels(inflated + 16);
    if (!pixels.data()) return false;
    auto* raw = static_cast<uint8_t*>(pixels.data());
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater) return false;
    size_t got = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress(inflater, in, layout.dataBytes, raw, inflated, &got);
    libdeflate_free_decompressor(inflater);
    if (r != LIBDEFLATE_SUCCESS || got != inflated) return false;
    std::vector<uint8_t>().swap(gathered);

    // A bad filter type fails the picture; the check is made before any
    // row is handed on, so failing leaves nothing half done.
    for (int y = 0; y < h; ++y)
        if (raw[size_t(y) * stride] > 4) return false;

    *source = layout.size;
    DownscaleSink sink(layout.size, *out);
    const std::vector<uint8_t> zeros(stride + 4, 0);
    const uint8_t* prior = zeros.data() + 1;
    uint8_t* rows[kRowsPerClaim];
    for (int y = 0; y < h;) {
        const int n = sink.Claim(rows, kRowsPerClaim);
        if (n == 0) break;
        for (int i = 0; i < n; ++i, ++y) {
            uint8_t* row = raw + size_t(y) * stride;
            const size_t bytes = stride - 1;
            if (bpp == 3)
                unfilterRow<3>(row[0], row + 1, prior, bytes);
            else
                unfilterRow<4>(row[0], row + 1, prior, bytes);
            prior = row + 1;
            auto* px = reinterpret_cast<QRgb*>(rows[i]);
            const uint8_t* p = row + 1;
            if (bpp == 3) {
                for (int x = 0; x < w; ++x, p += 3)
                    px[x] = 0xff000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            } else {
                for (int x = 0; x < w; ++x, p += 4) {
                    const QRgb c =
                        uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                    px[x] = p[3] == 255 ? c : FlattenOnto(c, back);
                }
            }
        }
        sink.Commit(n);
    }
    return sink.Finish();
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

namespace {

bool decodeShrunk(const QString& path, ShrinkFormat format, bool onePiece, bool rows, QSize target,
                  QRgb background, QImage& out, QSize& source) {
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
    bool ok = false;
    if (format == ShrinkFormat::Jpeg) {
        ok = jpegShrunk(file.get(), &image, &size);
    } else {
        ok = onePiece && pngShrunkInOnePiece(file.get(), &image, &size, background);
        if (!ok && rows) ok = pngShrunk(file.get(), &image, &size, background);
    }
    if (!ok) return false;
    out = std::move(image);
    source = size;
    return true;
}

} // namespace

bool DecodeShrunk(const QString& path, ShrinkFormat format, QSize target, QRgb background,
                  QImage& out, QSize& source) {
    return decodeShrunk(path, format, true, true, target, background, out, source);
}

bool DecodeShrunkPng(const QString& path, PngRoad road, QSize target, QRgb background, QImage& out,
                     QSize& source) {
    return decodeShrunk(path, ShrinkFormat::Png, road == PngRoad::OnePiece, road == PngRoad::Rows,
                        target, background, out, source);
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
