#include "platform/imaging/Picbuf.h"
#include "platform/imaging/PictureDecoders.h"
#include "platform/imaging/PopulatedMemory.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

namespace muralo {

namespace {

bool isJxl(const QByteArray& d) {
    const JxlSignature s =
        JxlSignatureCheck(reinterpret_cast<const uint8_t*>(d.constData()), size_t(d.size()));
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
    JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS)
        return {};
    JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t*>(d.constData()),
                       size_t(d.size()));
    JxlDecoderCloseInput(decoder.get());
    JxlBasicInfo info;
    if (JxlDecoderProcessInput(decoder.get()) != JXL_DEC_BASIC_INFO ||
        JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
        return {};
    return uprightSize(info);
}

int DecodeJxl(const QByteArray& d, DecodedPicture& out) {
    if (!isJxl(d)) return PicNotThisFormat;
    JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    JxlThreadParallelRunnerPtr runner = JxlThreadParallelRunnerMake(nullptr, 2);
    if (!decoder || !runner) return PicOutOfMemory;
    if (JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, runner.get()) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS)
        return PicCorrupt;
    JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t*>(d.constData()),
                       size_t(d.size()));
    JxlDecoderCloseInput(decoder.get());

    JxlBasicInfo info{};
    QSize size;
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};
    bool grey = false, alpha = false;
    QImage image;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        switch (status) {
        case JXL_DEC_BASIC_INFO:
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) return PicCorrupt;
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
            if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &needed) != JXL_DEC_SUCCESS ||
                needed > size_t(image.sizeInBytes()) ||
                JxlDecoderSetImageOutBuffer(decoder.get(), &format, image.bits(),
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
