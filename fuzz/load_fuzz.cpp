// The picture buffer's whole load path for one format: the input is
// written to a file with the format's extension (FUZZ_EXTENSION) and
// loaded as the program loads a queued image.
#include "FuzzSupport.h"
#include "engine/ImageOps.h"
#include "platform/imaging/Picbuf.h"

#include <cstdio>

using namespace muralo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString name = QStringLiteral("input.") + QLatin1String(FUZZ_EXTENSION);
    const QString path = fuzz::InputFile(data, size, name);
    Picbuf p;
    p.FileName = path;
    p.ImageFormat = ImageFormatOf(QLatin1String("." FUZZ_EXTENSION));
    (void)p.ReadImageSize();
    if (p.Load() == PicOk) {
        FUZZ_CHECK(p.ImageState() == 1);
        FUZZ_CHECK(qint64(p.Xresolution()) * p.Yresolution() <= kMaxImagePixels);
        FUZZ_CHECK(p.SourceWidth() == p.Xresolution() && p.SourceHeight() == p.Yresolution());
        // The thumbnail's shrink, and for a palette picture its colours
        // numbered again in place (a palette picture always fits 256); of
        // pictures small enough for the sanitizers' pace.
        if (qint64(p.Xresolution()) * p.Yresolution() > 4'000'000) return 0;
        Picbuf thumb;
        const QSize t = ThumbnailSize(p.Xresolution(), p.Yresolution());
        FUZZ_CHECK(thumb.Init(24, t.width(), t.height(), 0) == PicOk);
        thumb.AssignMode = 3;
        FUZZ_CHECK(thumb.Assign(p) == PicOk && thumb.Image().size() == t);
        if (p.Image().format() == QImage::Format_Indexed8) {
            FUZZ_CHECK(p.ReduceColors(256, false, true, true) == PicOk);
        }
    }
    return 0;
}
