#include "platform/imaging/OnDemandLibraries.h"
#include "platform/imaging/Picbuf.h"
#include "platform/imaging/PictureDecoders.h"
#include "platform/imaging/PopulatedMemory.h"

#include <memory>

namespace muralo {

namespace {

struct DecoderDeleter {
    void operator()(JxlDecoder* d) const { Jxl()->DecoderDestroy(d); }
};
struct RunnerDeleter {
    void operator()(void* r) const { JxlThreads()->ThreadParallelRunnerDestroy(r); }
};
using DecoderPtr = std::unique_ptr<JxlDecoder, DecoderDeleter>;
using RunnerPtr = std::unique_ptr<void, RunnerDeleter>;

// Whether the library is there and the data is its format's.
bool isJxl(const QByteArray& d) {
    if (!Jxl()) return false;
    const JxlSignature s =
        Jxl()->SignatureCheck(reinterpret_cast<const uint8_t*>(d.constData()), size_t(d.size()));
    return s == JXL_SIG_CODESTREAM || s == JXL_SIG_CONTAINER;
}

// The size shown: the decoder turns the picture as its orientation field
// says, so orientations 5 to 8 swap the sides.
QSize uprightSize(const JxlBasicInfo& info) {
    const QSize stored(int(std::min<uint32_t>(info.xsize, 1u << 30)),
                       int(std::min<uint32_t>(info.ysize, 1u << 30)));
    return info.orientation >= JXL_ORIENT_TRANSPOSE ? stored.transposed() : stored;
}

} // namespace

QSize JxlHeaderSize(const QByteArray& d) {
    if (!isJxl(d)) return {};
    DecoderPtr decoder(Jxl()->DecoderCreate(nullptr));
    if (!decoder ||
        Jxl()->DecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS)
        return {};
    Jxl()->DecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t*>(d.constData()),
                           size_t(d.size()));
    Jxl()->DecoderCloseInput(decoder.get());
    JxlBasicInfo info;
    if (Jxl()->DecoderProcessInput(decoder.get()) != JXL_DEC_BASIC_INFO ||
        Jxl()->DecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
        return {};
    return uprightSize(info);
}

int DecodeJxl(const QByteArray& d, DecodedPicture& out) {
    if (!Jxl()) return PicNoFormat;
    if (!isJxl(d)) return PicNotThisFormat;
    RunnerPtr runner; // outlives the decoder that works on it
    DecoderPtr decoder(Jxl()->DecoderCreate(nullptr));
    if (!decoder) return PicOutOfMemory;
    // Both cores when the threads' library is there; one otherwise.
    if (const JxlThreadsLibrary* threads = JxlThreads()) {
        runner.reset(threads->ThreadParallelRunnerCreate(nullptr, 2));
        if (!runner) return PicOutOfMemory;
        if (Jxl()->DecoderSetParallelRunner(decoder.get(), threads->ThreadParallelRunner,
                                            runner.get()) != JXL_DEC_SUCCESS)
            return PicCorrupt;
    }
    if (Jxl()->DecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) !=
        JXL_DEC_SUCCESS)
        return PicCorrupt;
    Jxl()->DecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t*>(d.constData()),
                           size_t(d.size()));
    Jxl()->DecoderCloseInput(decoder.get());

    JxlBasicInfo info{};
    QSize size;
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};
    bool grey = false, alpha = false;
    QImage image;
    for (;;) {
        const JxlDecoderStatus status = Jxl()->DecoderProcessInput(decoder.get());
        switch (status) {
        case JXL_DEC_BASIC_INFO:
            if (Jxl()->DecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                return PicCorrupt;
            size = uprightSize(info);
            if (size.isEmpty()) return PicCorrupt;
            if (!PictureSizeAllowed(size)) return PicTooLarge;
            alpha = info.alpha_bits > 0;
            grey = info.num_color_channels == 1 && !alpha;
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            if (size.isEmpty()) return PicCorrupt;
            // R, G, B, A bytes: the byte formats' layout, turned into the
            // 32-bit ones in place after. A grey picture comes as colour
            // too: the library's one-channel output is not in the picture's
            // own tone curve.
            image =
                NewPopulatedImage(size, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
            if (image.isNull()) return PicOutOfMemory;
            size_t needed = 0;
            if (Jxl()->DecoderImageOutBufferSize(decoder.get(), &format, &needed) !=
                    JXL_DEC_SUCCESS ||
                needed > size_t(image.sizeInBytes()) ||
                Jxl()->DecoderSetImageOutBuffer(decoder.get(), &format, image.bits(),
                                                size_t(image.sizeInBytes())) != JXL_DEC_SUCCESS)
                return PicCorrupt;
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // The first frame is the picture; an animation's others are not read.
            if (image.isNull()) return PicCorrupt;
            image.convertTo(grey    ? QImage::Format_Grayscale8
                            : alpha ? QImage::Format_ARGB32
                                    : QImage::Format_RGB32);
            out.image = std::move(image);
            out.source = size;
            return PicOk;
        case JXL_DEC_ERROR:
        case JXL_DEC_NEED_MORE_INPUT: // the file ends early
        case JXL_DEC_SUCCESS:         // ended without a picture
            return PicCorrupt;
        default:
            break;
        }
    }
}

} // namespace muralo
