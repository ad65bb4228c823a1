// Files found by fuzzing the decoders, kept in
// fuzz/regressions: each once crashed, took far too much memory, or gave a
// wrong answer.

#include "platform/imaging/ExifOrientation.h"
#include "platform/imaging/JpegStream.h"
#include "platform/imaging/Picbuf.h"
#include "platform/imaging/ShrinkingDecoder.h"
#include "support/ImageFixtures.h"
#include "support/ProcessMemory.h"
#include "support/Regressions.h"
#include "support/TempFolder.h"

#include <QBuffer>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>

using namespace muralo;
using namespace muralo::test;

namespace {

// An APP1 payload: "Exif\0\0", a TIFF header pointing at the first IFD, and
// the IFD bytes.
QByteArray ExifBlock(bool little, uint32_t ifdOffset, const QByteArray& ifd) {
    QByteArray b("Exif\0\0", 6);
    b += little ? "II" : "MM";
    auto put16 = [&](uint32_t v) {
        if (little)
            b += char(v & 255), b += char(v >> 8 & 255);
        else
            b += char(v >> 8 & 255), b += char(v & 255);
    };
    put16(42);
    if (little)
        put16(ifdOffset & 0xffff), put16(ifdOffset >> 16);
    else
        put16(ifdOffset >> 16), put16(ifdOffset & 0xffff);
    return b + ifd;
}

// One IFD of `count` entries stated, holding the orientation entry.
QByteArray OrientationIfd(bool little, int count, int value) {
    QByteArray b;
    auto put16 = [&](int v) {
        if (little)
            b += char(v & 255), b += char(v >> 8 & 255);
        else
            b += char(v >> 8 & 255), b += char(v & 255);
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
        // The same with its APP0 length 128 instead of 16: the segments'
        // walk lands on stray bytes, which the decoder skips to find the
        // frame.
        {"load_jpg/app0-length-past-its-segment.jpg", FormatJpg, 534, QSize(1024, 768)},
        {"load_jpg/app0-length-past-its-segment.jpg", FormatJpg, 534, {}},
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
            ExitDeathTestChild(p.Load() == PicTooLarge ? 0 : 1);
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
        ExitDeathTestChild(ok && after.ru_maxrss - before.ru_maxrss < 100 * 1024 ? 0 : 1);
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

// The frame is found as libjpeg finds it: stray bytes between segments are
// skipped, fill bytes and stuffed zeros are no markers, a length too short
// to hold itself counts as empty.
TEST(FuzzRegressions, JpegFrameFoundAsTheDecoderFindsIt) {
    const QByteArray soi("\xFF\xD8", 2);
    const QByteArray app0("\xFF\xE0\x00\x04\x00\x00", 6);
    // SOFn of 3 components, then a scan of 1 or 3.
    auto sof = [](int n) {
        return QByteArray("\xFF", 1) + char(0xC0 + n) +
               QByteArray("\x00\x11\x08\x00\x10\x00\x10\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00",
                          17);
    };
    auto sos = [](int components) {
        return QByteArray("\xFF\xDA\x00", 3) + char(6 + 2 * components) + char(components) +
               QByteArray(2 * components + 3, '\0');
    };
    const struct {
        const char* name;
        QByteArray stream;
        int type;
        bool keepsWholeImage;
    } cases[] = {
        {"baseline", soi + app0 + sof(0) + sos(3), 0, false},
        {"progressive", soi + app0 + sof(2) + sos(3), 2, true},
        {"first scan of one component", soi + sof(1) + sos(1), 1, true},
        {"stray bytes after a segment", soi + app0 + "((((" + sof(2) + sos(3), 2, true},
        {"stuffed zero among stray bytes",
         soi + app0 + QByteArray("\x01\xFF\x00\x02", 4) + sof(2) + sos(3), 2, true},
        {"fill bytes", soi + QByteArray("\xFF\xFF\xFF", 3) + sof(2).mid(1) + sos(3), 2, true},
        {"length too short", soi + QByteArray("\xFF\xE1\x00\x01", 4) + sof(2) + sos(3), 2, true},
        {"restart marker", soi + QByteArray("\xFF\xD0", 2) + sof(10) + sos(3), 10, true},
        {"end before the frame", soi + app0 + QByteArray("\xFF\xD9", 2) + sof(2) + sos(3), -1,
         false},
        {"scan before any frame", soi + sos(1) + sof(2), -1, false},
        {"a second frame is not read", soi + sof(0) + sof(2) + sos(3), 0, false},
        {"lossless", soi + sof(3) + sos(3), 3, false},
        {"not a JPEG", QByteArray("\x89PNG") + sof(2), -1, false},
        {"cut inside the frame", soi + sof(2).left(6), 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegFrame f = ReadJpegFrame(c.stream);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.keepsWholeImage, c.keepsWholeImage);
    }
    EXPECT_TRUE(ReadJpegFrame(ReadAll(Regression("load_jpg/app0-length-past-its-segment.jpg")))
                    .keepsWholeImage);
    // 16 x 16 in three components of one block each way: 2 x 2 blocks each.
    const JpegFrame progressive = ReadJpegFrame(soi + sof(2) + sos(3));
    EXPECT_EQ(progressive.blocks, 12);
    EXPECT_TRUE(progressive.huffman);
    EXPECT_FALSE(ReadJpegFrame(soi + sof(10) + sos(3)).huffman);
    EXPECT_FALSE(JpegTooShortForFrame(ReadJpegFrame(soi + sof(10) + sos(3)), 1));
}

// A frame coded with Huffman tables that states more blocks than its file
// has bits is damaged: the 534-byte progressive JPEG whose frame says
// 20000 x 4096 (within the pixel limit) is refused before the decoder
// takes memory for its coefficients, at its own size, scaled and shrunk.
// A sound progressive picture of one colour, the fewest bits a block,
// loads.
TEST(FuzzRegressions, JpegWithFewerBitsThanBlocksIsDamaged) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString path = Regression("load_jpg/progressive-frame-larger-than-its-data.jpg");
    const QByteArray data = ReadAll(path);
    ASSERT_EQ(data.size(), 534);
    const JpegFrame frame = ReadJpegFrame(data);
    EXPECT_EQ(frame.type, 2);
    // Luma sampled 2 x 2: 2500 x 512 blocks, and 1250 x 256 of each chroma.
    EXPECT_EQ(frame.blocks, 2500 * 512 + 2 * 1250 * 256);
    EXPECT_TRUE(JpegTooShortForFrame(frame, data.size()));
    EXPECT_FALSE(JpegTooShortForFrame(frame, frame.blocks / 8));
    const struct {
        QSize hint, shrinkTo;
    } roads[] = {{{}, {}}, {QSize(1024, 768), {}}, {{}, QSize(1024, 210)}};
    for (const auto& road : roads) {
        auto load = [&] {
            if (!kUnderAddressSanitizer) {
                QFile statm(QStringLiteral("/proc/self/statm"));
                statm.open(QIODevice::ReadOnly);
                const rlim_t used = rlim_t(statm.readAll().split(' ').value(0).toULongLong()) *
                                    rlim_t(sysconf(_SC_PAGESIZE));
                const rlimit limit{used + (100u << 20), used + (100u << 20)};
                setrlimit(RLIMIT_AS, &limit);
            }
            Picbuf p;
            p.FileName = path;
            p.ImageFormat = FormatJpg;
            p.DecodeHint = road.hint;
            p.ShrinkTo = road.shrinkTo;
            ExitDeathTestChild(p.Load() == PicCorrupt ? 0 : 1);
        };
        EXPECT_EXIT(load(), ::testing::ExitedWithCode(0), "");
    }

    QImage grey(1024, 1024, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    const QByteArray sound = Encode(grey, "jpeg", 75, true);
    ASSERT_EQ(ReadJpegFrame(sound).type, 2);
    EXPECT_FALSE(JpegTooShortForFrame(ReadJpegFrame(sound), sound.size()));
    TempFolder dir;
    Picbuf p;
    p.FileName = dir.write("grey.jpg", sound);
    p.ImageFormat = FormatJpg;
    ASSERT_EQ(p.Load(), PicOk);
    EXPECT_EQ(p.Image().size(), QSize(1024, 1024));
}

// A sound deflate TIFF whose pixels pass the toolkit's own allocation
// limit (128 MB unless raised) but not the picture size limit loads: in a
// fresh process, where no other load has raised that limit yet.
TEST(FuzzRegressions, TiffBeyondTheToolkitsAllocationLimitLoads) {
    if (kUnderAddressSanitizer) GTEST_SKIP() << "hundreds of MB under the sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder dir;
    const QString path = dir.file("large.tif");
    const int side = 7000; // 196 MB as RGB32, 147 MB as RGB888
    {
        TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(side));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(side));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
        std::vector<uint8_t> row(size_t(side) * 3);
        for (int x = 0; x < side; ++x)
            row[size_t(x) * 3] = 200, row[size_t(x) * 3 + 1] = uint8_t(x),
                            row[size_t(x) * 3 + 2] = 40;
        for (int y = 0; y < side; ++y)
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), uint32_t(y), 0), 1);
        TIFFClose(tif);
    }
    auto load = [&] {
        Picbuf p;
        p.FileName = path;
        p.ImageFormat = FormatTif;
        const int e = p.Load();
        ExitDeathTestChild(e == PicOk && p.Image().size() == QSize(side, side) &&
                                   (p.Image().pixel(300, 9) & 0xffffff) == 0xc82c28u
                               ? 0
                               : 1);
    };
    EXPECT_EXIT(load(), ::testing::ExitedWithCode(0), "");
}

// A decoded picture with transparency is flattened onto the background in
// place: the load takes one copy of the pixels, not two. Each load runs in
// a child process whose peak memory is measured around it.
TEST(FuzzRegressions, PicturesWithTransparencyTakeOneCopyOfTheirPixels) {
    if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's own memory";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int side = 3000;
    const qint64 pixelBytes = qint64(side) * side * 4;
    TempFolder dir;
    // A run-length TGA of 32 bits, 8 of them alpha, one colour half seen.
    QByteArray tga(18, '\0');
    tga[2] = 10;
    tga[12] = char(side & 255), tga[13] = char(side >> 8);
    tga[14] = char(side & 255), tga[15] = char(side >> 8);
    tga[16] = 32, tga[17] = 0x28;
    const QByteArray run("\xFF\x28\x78\xC8\x80", 5); // 128 pixels
    QByteArray row;
    for (int left = side; left > 0; left -= 128) {
        QByteArray packet = run;
        packet[0] = char(0x80 | (std::min(left, 128) - 1));
        row += packet;
    }
    tga += row.repeated(side);
    QImage argb(side, side, QImage::Format_ARGB32);
    argb.fill(qRgba(200, 120, 40, 128));
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(argb.save(&b, "png", 0));
    }
    argb = QImage();
    // An icon whose one entry is that PNG.
    QByteArray ico("\0\0\1\0\1\0\0\0\0\0\1\0\x20\0", 14);
    for (quint32 v : {quint32(png.size()), 22u})
        for (int i = 0; i < 4; ++i)
            ico += char(v >> (8 * i) & 255);
    ico += png;
    const struct {
        const char* name;
        QByteArray bytes;
        int format;
    } cases[] = {
        {"a.tga", tga, FormatTga},
        {"a.png", png, FormatPng},
        {"a.ico", ico, FormatIco},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(c.name, c.bytes);
        auto load = [&] {
            // The child's peak starts as this process's: it is reset first.
            QFile reset(QStringLiteral("/proc/self/clear_refs"));
            if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) ExitDeathTestChild(3);
            reset.close();
            const qint64 before = StatusKb("VmRSS");
            Picbuf p;
            p.FileName = path;
            p.ImageFormat = c.format;
            const bool loaded = p.Load() == PicOk && p.Image().size() == QSize(side, side);
            const qint64 took = (StatusKb("VmHWM") - before) * 1024;
            ExitDeathTestChild(!loaded ? 2 : took < pixelBytes * 3 / 2 ? 0 : 1);
        };
        EXPECT_EXIT(load(), ::testing::ExitedWithCode(0), "");
    }
}
