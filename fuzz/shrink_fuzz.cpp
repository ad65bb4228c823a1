// The shrinking decoder (JPEG, or PNG when the first byte is odd) straight
// to an arbitrary target size, and the picture buffer's use of it. Bytes
// 1 to 4 give the target size, the rest is the file. A PNG is decoded with
// its image data streamed and inflated at once, and both must agree.
#include "FuzzSupport.h"
#include "platform/imaging/Picbuf.h"
#include "platform/imaging/ShrinkingDecoder.h"

#include <cstdio>

using namespace muralo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const bool png = data[0] & 1;
    const QSize target(1 + (data[1] | data[2] << 8) % 2048, 1 + (data[3] | data[4] << 8) % 2048);
    const QString path = fuzz::InputFile(data + 5, size - 5,
                                         png ? QStringLiteral("in.png") : QStringLiteral("in.jpg"));
    const ShrinkFormat format = png ? ShrinkFormat::Png : ShrinkFormat::Jpeg;
    const auto facts = ReadHeaderFacts(path, format);
    QImage out;
    QSize source;
    const bool decoded = DecodeShrunk(path, format, target, qRgb(192, 192, 192), out, source);
    if (decoded) {
        FUZZ_CHECK(facts && facts->shrinkable);
        FUZZ_CHECK(out.width() <= source.width() && out.height() <= source.height());
        FUZZ_CHECK(!out.isNull() && out.format() == QImage::Format_RGB32);
    }
    if (png) {
        // The image data inflated at once: the same checks, the same picture.
        QImage whole;
        QSize wholeSource;
        FUZZ_CHECK(DecodeShrunk(path, format, target, qRgb(192, 192, 192), whole, wholeSource,
                                PngInflate::Whole) == decoded);
        FUZZ_CHECK(!decoded || (whole == out && wholeSource == source));
    }
    return 0;
}
