// Files found by fuzzing the decoders, kept in
// fuzz/regressions: each once crashed, took far too much memory, or gave a
// wrong answer.

#include "platform/imaging/ExifOrientation.h"
#include "platform/imaging/Picbuf.h"
#include "platform/imaging/ShrinkingDecoder.h"
#include "support/Regressions.h"
#include "support/TempFolder.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace muralo;
using namespace muralo::test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// An APP1 payload: "Exif\0\0", a TIFF header pointing at the first IFD, and
// the IFD bytes.
QByteArray ExifBlock(bool little, uint32_t ifdOffset, const QByteArray& ifd) {
    QByteArray b("Exif\0\0", 6);
    b += little ? "II" : "MM";
    auto put16 = [&](uint32_t v) {
        if (little) b += char(v & 255), b += char(v >> 8 & 255);
        else b += char(v >> 8 & 255), b += char(v & 255);
    };
    put16(42);
    if (little) put16(ifdOffset & 0xffff), put16(ifdOffset >> 16);
    else put16(ifdOffset >> 16), put16(ifdOffset & 0xffff);
    return b + ifd;
}

// One IFD of `count` entries stated, holding the orientation entry.
QByteArray OrientationIfd(bool little, int count, int value) {
    QByteArray b;
    auto put16 = [&](int v) {
        if (little) b += char(v & 255), b += char(v >> 8 & 255);
        else b += char(v >> 8 & 255), b += char(v & 255);
    };
    put16(count);
    put16(0x0112); // orientation
    put16(3);      // SHORT
    put16(1), put16(0);
    put16(value), put16(0);
    return b;
}

} // namespace

TEST(FuzzRegressions, ExifWalkStaysInsideTheBlock) {
    struct Case {
        const char* name;
        QByteArray block;
        int orientation;
    };
    const Case cases[] = {
        {"intel order", ExifBlock(true, 8, OrientationIfd(true, 1, 6)), 6},
        {"motorola order", ExifBlock(false, 8, OrientationIfd(false, 1, 3)), 3},
        {"the last value, 8", ExifBlock(true, 8, OrientationIfd(true, 1, 8)), 8},
        {"value beyond 8", ExifBlock(true, 8, OrientationIfd(true, 1, 9)), 0},
        {"value 0", ExifBlock(true, 8, OrientationIfd(true, 1, 0)), 0},
        {"offset wraps round", ExifBlock(true, 0xFFFFFFFE, OrientationIfd(true, 1, 6)), 0},
        {"offset past the end", ExifBlock(true, 0x7FFFFFF0, OrientationIfd(true, 1, 6)), 0},
        {"count beyond the block", ExifBlock(true, 8, OrientationIfd(true, 0xFFFF, 0).left(4)), 0},
        {"not exif", QByteArray("JFIF\0\0II*\0\x08\0\0\0", 14), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of exactly the block's size, so a read past it is caught.
        std::vector<uint8_t> bytes(c.block.begin(), c.block.end());
        EXPECT_EQ(ExifOrientation(bytes.data(), bytes.size()), c.orientation);
    }
    const QByteArray kept = ReadAll(Regression("exif/ifd-offset-wraps.bin"));
    ASSERT_FALSE(kept.isEmpty());
    std::vector<uint8_t> bytes(kept.begin(), kept.end());
    EXPECT_EQ(ExifOrientation(bytes.data(), bytes.size()), 0);
}

// The 702-byte JPEG whose IFD offset wraps: read as an upright picture.
TEST(FuzzRegressions, JpegWithWrappingExifOffsetLoads) {
    const QString path = Regression("load_jpg/exif-ifd-offset-wraps.jpg");
    const auto facts = ReadHeaderFacts(path, ShrinkFormat::Jpeg);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->size, QSize(16, 16));
    Picbuf p;
    p.FileName = path;
    p.ImageFormat = FormatJpg;
    p.ShrinkTo = QSize(8, 8);
    ASSERT_EQ(p.Load(), PicOk);
    EXPECT_EQ(p.Image().size(), QSize(8, 8));
    EXPECT_EQ(p.SourceWidth(), 16);
}

// A GIF's picture is its logical screen: the 26-byte file with a screen of
// 11265 x 1 and one frame of 256 x 1 is a picture of 11265 x 1, and the
// buffer says so.
TEST(FuzzRegressions, GifSizeIsTheLogicalScreen) {
    Picbuf p;
    p.FileName = Regression("load_gif/screen-wider-than-frame.gif");
    p.ImageFormat = FormatGif;
    EXPECT_EQ(p.ReadImageSize(), QSize(11265, 1));
    ASSERT_EQ(p.Load(), PicOk);
    EXPECT_EQ(p.Image().size(), QSize(11265, 1));
    EXPECT_EQ(QSize(p.SourceWidth(), p.SourceHeight()), QSize(11265, 1));
}

// Refused before the decoder's canvas is allocated: in a process that
// cannot take 400 MB more, each is still "too large", not a failed
// allocation. The 35-byte GIF's 15000 x 13000 screen holds one 1 x 1 frame;
// the icon's directory says 16 x 16 but its PNG says 13000 x 13000.
TEST(FuzzRegressions, BombsRefusedBeforeAllocating) {
    if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves address space of its own";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* file;
        int format;
        int bytes;
        QSize hint;
    };
    const Case cases[] = {
        {"load_gif/logical-screen-bomb.gif", FormatGif, 35, {}},
        {"load_ico/png-larger-than-its-entry.ico", FormatIco, 67, {}},
        // A progressive frame keeps coefficients for all 20000 x 20000
        // pixels, however small the scale it is decoded at.
        {"load_jpg/progressive-huge-scaled-down.jpg", FormatJpg, 534, QSize(1024, 768)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = Regression(c.file);
        ASSERT_EQ(ReadAll(path).size(), c.bytes);
        auto loadWithLittleMemory = [&] {
            QFile statm(QStringLiteral("/proc/self/statm"));
            statm.open(QIODevice::ReadOnly);
            const rlim_t used = rlim_t(statm.readAll().split(' ').value(0).toULongLong()) *
                                rlim_t(sysconf(_SC_PAGESIZE));
            const rlimit limit{used + (400u << 20), used + (400u << 20)};
            setrlimit(RLIMIT_AS, &limit);
            Picbuf p;
            p.FileName = path;
            p.ImageFormat = c.format;
            p.DecodeHint = c.hint;
            std::_Exit(p.Load() == PicTooLarge ? 0 : 1);
        };
        EXPECT_EXIT(loadWithLittleMemory(), ::testing::ExitedWithCode(0), "");
    }
}

// A chunk that claims more than the file holds takes no memory for its
// claim: the 62-byte PNG's text chunk says 1.6 GB. Before, the toolkit's
// reader took and cleared all of it, and so did our own header reader. The
// file is refused as damaged and the process's peak memory hardly moves.
// Text and profile chunks of a sound file change nothing of the picture.
TEST(FuzzRegressions, PngChunksTakeNoMemoryForWhatTheyClaim) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString path = Regression("load_png/text-chunk-claims-gigabytes.png");
    const QString icon = Regression("load_ico/png-text-chunk-claims-gigabytes.ico");
    ASSERT_EQ(ReadAll(path).size(), 62);
    ASSERT_EQ(ReadAll(icon).size(), 84);
    // Each read runs in a child process whose peak memory is measured
    // around it; the child ends 0 when the read refused and took little.
    auto refusedTakingLittle = [](const std::function<bool()>& refused) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const bool ok = refused();
        getrusage(RUSAGE_SELF, &after);
        std::_Exit(ok && after.ru_maxrss - before.ru_maxrss < 100 * 1024 ? 0 : 1);
    };
    auto load = [](const QString& file, int format) {
        Picbuf p;
        p.FileName = file;
        p.ImageFormat = format;
        return p.Load();
    };
    EXPECT_EXIT(refusedTakingLittle([&] { return load(icon, FormatIco) != PicOk; }),
                ::testing::ExitedWithCode(0), "");
    // The wallpaper change and the thumbnails read the header through the
    // shrinking decoder; the toolkit reads the rest.
    EXPECT_EXIT(refusedTakingLittle([&] {
                    Picbuf p;
                    p.FileName = path;
                    p.ImageFormat = FormatPng;
                    return !ReadHeaderFacts(path, ShrinkFormat::Png) &&
                           !p.ReadImageSize().isValid() && load(path, FormatPng) != PicOk;
                }),
                ::testing::ExitedWithCode(0), "");

    TempFolder dir;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    picture.setText(QStringLiteral("Comment"), QString(5000, QChar('x')));
    const QString withText = dir.file("text.png");
    ASSERT_TRUE(picture.save(withText));
    ASSERT_TRUE(ReadAll(withText).contains("tEXt") || ReadAll(withText).contains("zTXt"));
    Picbuf p;
    p.FileName = withText;
    p.ImageFormat = FormatPng;
    EXPECT_EQ(p.ReadImageSize(), QSize(40, 30));
    ASSERT_EQ(p.Load(), PicOk);
    EXPECT_EQ(p.Image().convertToFormat(QImage::Format_RGB32), picture);
}
