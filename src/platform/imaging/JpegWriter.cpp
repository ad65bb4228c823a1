/*
 * Encodes a QImage as JPEG in memory with libjpeg. EncodeJpeg chooses grey or colour output,
 * converts the image to Grayscale8 or RGB32 to match, clamps quality to 1..100 and calls encode.
 * encode writes the rows one at a time into a libjpeg memory buffer and copies the result into
 * out. Library errors jump back to encode's setjmp, which destroys the compressor and returns
 * false.
 */
#include "platform/imaging/JpegWriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// libjpeg's header wants FILE and size_t declared first.
#include <jpeglib.h>

namespace muralo {

namespace {

// The error manager must be the first member, so the pointer libjpeg keeps in c->err can be cast
// back to the whole Failure to reach its jump buffer.
struct Failure {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void fail(j_common_ptr c) {
    std::longjmp(reinterpret_cast<Failure*>(c->err)->jump, 1);
}
void quiet(j_common_ptr) {}

bool encode(const QImage& src, bool grey, int quality, QByteArray& out) {
    jpeg_compress_struct c;
    Failure failure;
    // It is volatile so that its value still holds after longjmp returns to setjmp.
    unsigned char* volatile memory = nullptr;
    unsigned long size = 0;
    c.err = jpeg_std_error(&failure.mgr);
    failure.mgr.error_exit = fail;
    failure.mgr.output_message = quiet;
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&c);
        std::free(memory);
        return false;
    }
    jpeg_create_compress(&c);
    unsigned char* dest = nullptr;
    jpeg_mem_dest(&c, &dest, &size);
    c.image_width = JDIMENSION(src.width());
    c.image_height = JDIMENSION(src.height());
    c.input_components = grey ? 1 : 4;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // RGB32 pixels lie in memory as B, G, R and an unused byte on little-endian hosts, and as X,
    // R, G, B on big-endian ones, so libjpeg reads the rows in place.
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
#else
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_XRGB;
#endif
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // libjpeg's row pointer type is non-const, but the compressor only reads the row.
        auto* row = const_cast<JSAMPLE*>(src.constScanLine(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    memory = dest;
    out = QByteArray(reinterpret_cast<const char*>(dest), qsizetype(size));
    jpeg_destroy_compress(&c);
    std::free(memory);
    return true;
}

} // namespace

bool EncodeJpeg(const QImage& image, int quality, QByteArray& out) {
    if (image.isNull()) return false;
    const bool grey =
        image.format() == QImage::Format_Grayscale8 ||
        ((image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
          image.format() == QImage::Format_MonoLSB) &&
         image.isGrayscale());
    const QImage::Format wanted = grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
    const QImage src = image.format() == wanted ? image : image.convertToFormat(wanted);
    if (src.isNull()) return false;
    return encode(src, grey, std::clamp(quality, 1, 100), out);
}

} // namespace muralo
