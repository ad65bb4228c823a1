// The PCX or TGA reader (FUZZ_CODEC_TGA) on bytes in memory.
#include "FuzzSupport.h"
#include "platform/imaging/ImageCodecs.h"
#include "platform/imaging/Picbuf.h"

#include <cstdio>

using namespace muralo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    DecodedImage out;
#ifdef FUZZ_CODEC_TGA
    const int e = ReadTga(bytes, out);
    const QSize stated = TgaHeaderSize(bytes);
#else
    const int e = ReadPcx(bytes, out);
    const QSize stated = PcxHeaderSize(bytes);
#endif
    if (e == 0) {
        // A decoded picture is the size its header states, within the limits.
        FUZZ_CHECK(!out.image.isNull());
        FUZZ_CHECK(out.image.size() == stated);
        FUZZ_CHECK(qint64(out.image.width()) * out.image.height() <= kMaxImagePixels);
        FUZZ_CHECK(out.depth == 1 || out.depth == 4 || out.depth == 8 || out.depth == 24);
    }
    return 0;
}
