/*
 * Tests the shrinking decoder, which decodes JPEG and PNG files straight to a smaller RGB32
 * picture, and Picbuf's ShrinkTo path that uses it. Each test writes encoded bytes into a
 * temporary folder and asks ReadHeaderFacts for the size and whether the shrinking road applies.
 * It then calls DecodeShrunk and measures the mean per-channel difference from Qt's smooth scaling
 * of the whole picture. Files the decoder refuses (EXIF-turned, grey, palette, 16-bit, damaged, or
 * asked to grow) must give false and a null image, and Picbuf must return the same Load result as
 * without ShrinkTo. PNG cases are built chunk by chunk by BuildPng so each check can be broken
 * alone, and they run under both PngInflate modes against ShrunkFromToolkit, which feeds Qt's own
 * decode through DownscaleSink.
 */
#include "platform/imaging/Picbuf.h"
#include "platform/imaging/Resampler.h"
#include "platform/imaging/ShrinkingDecoder.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace muralo;
using namespace muralo::test;

namespace {

// Smooth colour fields with edges, like a photograph without its grain.
QImage Photo(QSize size) {
    // Red and green ramp with x and y, and blue switches between 200 and 40 on a checkerboard of
    // 40x30 cells; at x=45, y=10 the band is (1^0)&1 = 1, so blue is 200.
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int band = ((x / 40) ^ (y / 30)) & 1;
            img.setPixel(x, y,
                         qRgb(x * 255 / size.width(), y * 255 / size.height(), band ? 200 : 40));
        }
    return img;
}

// Mean absolute difference per channel.
double Difference(const QImage& a, const QImage& b) {
    // Reads b at a's coordinates, so b must be at least a's size; the total is divided by 3*w*h,
    // so 3.0 means an average error of 3 levels out of 255 per channel.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

TEST(ShrinkingDecoder, PhotographsShrinkToTheSameSmallerPicture) {
    TempFolder dir;
    // 960x640 to 300x200 is a factor of 3.2 on both axes, so IgnoreAspectRatio does not distort
    // the reference.
    const QImage photo = Photo(QSize(960, 640));
    const QImage expected =
        photo.scaled(QSize(300, 200), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    struct Case {
        const char* name;
        QByteArray bytes;
        ShrinkFormat format;
        // The largest mean difference accepted; the lossy JPEG cases allow 3.0 and the lossless
        // PNG cases 2.0.
        double within;
    };
    // Written with an alpha channel, every pixel opaque.
    const QImage withAlpha = photo.convertToFormat(QImage::Format_ARGB32);
    const Case cases[] = {
        {"baseline.jpg", Encode(photo, "jpeg", 95), ShrinkFormat::Jpeg, 3.0},
        {"progressive.jpg", Encode(photo, "jpeg", 95, true), ShrinkFormat::Jpeg, 3.0},
        {"rgb.png", Encode(photo, "png"), ShrinkFormat::Png, 2.0},
        {"opaque-rgba.png", Encode(withAlpha, "png"), ShrinkFormat::Png, 2.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString path = dir.write(QString::fromLatin1(k.name), k.bytes);
        // ReadHeaderFacts is empty when the header cannot be read, as the refusal test below
        // checks.
        const auto facts = ReadHeaderFacts(path, k.format);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->size, QSize(960, 640));
        EXPECT_TRUE(facts->shrinkable);
        QImage out;
        QSize source;
        // The background is unused here because every pixel is opaque; source receives the file's
        // full size.
        ASSERT_TRUE(DecodeShrunk(path, k.format, QSize(300, 200), qRgb(0, 0, 0), out, source));
        EXPECT_EQ(source, QSize(960, 640));
        ASSERT_EQ(out.size(), QSize(300, 200));
        // Output is RGB32 whatever the input had, since any alpha has already been flattened away.
        EXPECT_EQ(out.format(), QImage::Format_RGB32);
        EXPECT_LT(Difference(out, expected), k.within);
    }
}

TEST(ShrinkingDecoder, TransparencyIsFlattenedOntoTheBackground) {
    TempFolder dir;
    QImage img(200, 100, QImage::Format_ARGB32);
    // Alpha 0 must hide the red completely: every one of the 50x25 output pixels must equal the
    // background exactly, with no red blended in.
    img.fill(qRgba(255, 0, 0, 0)); // invisible red
    const QString path = dir.write("clear.png", Encode(img, "png"));
    QImage out;
    QSize source;
    ASSERT_TRUE(
        DecodeShrunk(path, ShrinkFormat::Png, QSize(50, 25), qRgb(10, 20, 30), out, source));
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            ASSERT_EQ(out.pixel(x, y), qRgb(10, 20, 30));
}

TEST(ShrinkingDecoder, LeavesToTheToolkitWhatItDoesNotReadAlike) {
    TempFolder dir;
    const QImage photo = Photo(QSize(120, 80));
    QImage palette = photo.convertToFormat(QImage::Format_Indexed8);
    struct Case {
        const char* name;
        QByteArray bytes;
        ShrinkFormat format;
        // An invalid QSize marks files whose header cannot be read, so ReadHeaderFacts must return
        // nothing for them.
        QSize headerSize; // invalid: the header cannot be read
    };
    QByteArray cut = Encode(photo, "jpeg", 90);
    // Cut to its first 200 bytes, the file stops before any picture data.
    cut.truncate(200); // ends before the picture starts
    const Case cases[] = {
        // Turned by EXIF: the toolkit turns it upright.
        {"turned.jpg", CameraJpeg(photo, 6), ShrinkFormat::Jpeg, QSize(80, 120)},
        {"mirrored.jpg", CameraJpeg(photo, 2), ShrinkFormat::Jpeg, QSize(120, 80)},
        // Grey JPEGs and palette PNGs keep their palette depth.
        {"grey.jpg", Encode(photo.convertToFormat(QImage::Format_Grayscale8), "jpeg", 90),
         ShrinkFormat::Jpeg, QSize(120, 80)},
        {"palette.png", Encode(palette, "png"), ShrinkFormat::Png, QSize(120, 80)},
        {"deep.png", Encode(photo.convertToFormat(QImage::Format_RGBX64), "png"), ShrinkFormat::Png,
         QSize(120, 80)},
        // Damaged: the toolkit's road names the error.
        {"cut.jpg", cut, ShrinkFormat::Jpeg, QSize()},
        {"not-a.png", QByteArray("this is text, not a picture"), ShrinkFormat::Png, QSize()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString path = dir.write(QString::fromLatin1(k.name), k.bytes);
        const auto facts = ReadHeaderFacts(path, k.format);
        // A header that can be read must still report the file as not shrinkable.
        if (k.headerSize.isValid()) {
            ASSERT_TRUE(facts);
            EXPECT_EQ(facts->size, k.headerSize);
            EXPECT_FALSE(facts->shrinkable);
        } else {
            EXPECT_FALSE(facts);
        }
        QImage out;
        QSize source;
        EXPECT_FALSE(DecodeShrunk(path, k.format, QSize(30, 20), qRgb(0, 0, 0), out, source));
        // Each refusal leaves out null, so a caller cannot mistake it for a result.
        EXPECT_TRUE(out.isNull());
    }
    QImage out;
    QSize source;
    EXPECT_FALSE(
        DecodeShrunk(dir.file("missing.jpg"), ShrinkFormat::Jpeg, QSize(30, 20), 0, out, source));
    // Asked to grow: not this decoder's work.
    const QString small = dir.write("small.png", Encode(photo, "png"));
    // 240x80 is wider than the 120x80 source, so it is refused even though its height matches.
    EXPECT_FALSE(DecodeShrunk(small, ShrinkFormat::Png, QSize(240, 80), 0, out, source));
}

TEST(PicbufShrinkTo, HoldsTheTargetAndKnowsTheFilesSize) {
    TempFolder dir;
    const QImage photo = Photo(QSize(640, 480));
    const QString jpg = dir.write("photo.jpg", Encode(photo, "jpeg", 90));
    Picbuf b;
    b.FileName = jpg;
    b.ImageFormat = FormatJpg;
    b.ShrinkTo = QSize(160, 120);
    // Load returns 0 on success; the resolutions then report the target, while SourceWidth and
    // SourceHeight keep the file's 640x480.
    ASSERT_EQ(b.Load(), 0);
    EXPECT_EQ(b.Xresolution(), 160);
    EXPECT_EQ(b.Yresolution(), 120);
    EXPECT_EQ(b.SourceWidth(), 640);
    EXPECT_EQ(b.SourceHeight(), 480);
    EXPECT_EQ(b.ColorDepth(), 24);

    // What it does not take loads as before, errors included; what it
    // takes, however odd, comes out as the toolkit's picture, shrunk.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool shrinks;
    };
    const QByteArray whole = Encode(photo, "jpeg", 90);
    // Comments longer in all than the decoder's read buffer, skipped
    // unread, one of them across a refill; a skip that stopped short would
    // take the end-of-image markers they are made of for the file's own.
    QByteArray commented = whole.left(2);
    // 65533/2+1 = 32767 pairs is 65534 bytes, trimmed to 65533; with the segment length FF FF =
    // 65535, which counts its own two bytes, that fills each comment body exactly, about 320 KB
    // over five comments.
    const QByteArray endMarkers = QByteArray("\xff\xd9", 2).repeated(65533 / 2 + 1).left(65533);
    for (int i = 0; i < 5; ++i)
        commented += QByteArray("\xff\xfe\xff\xff", 4) + endMarkers;
    commented += whole.mid(2);
    const Case cases[] = {
        {"grey.jpg", Encode(photo.convertToFormat(QImage::Format_Grayscale8), "jpeg", 90), false},
        {"cut.jpg", whole.left(200), false},
        // Ends in the middle of the picture's data: a damaged file on both
        // roads, never a picture grey where the data is missing.
        {"cut-short.jpg", whole.left(whole.size() * 3 / 5), false},
        {"commented.jpg", commented, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString path = dir.write(QString::fromLatin1(k.name), k.bytes);
        Picbuf plain, shrinking;
        // Both buffers get the same file and format; only shrinking gets ShrinkTo, so any
        // difference comes from the shrinking road.
        for (Picbuf* p : {&plain, &shrinking}) {
            p->FileName = path;
            p->ImageFormat = FormatJpg;
        }
        shrinking.ShrinkTo = QSize(160, 120);
        // The plain load's return code, errors included, is what the shrinking load must return
        // too.
        const int expected = plain.Load();
        EXPECT_EQ(shrinking.Load(), expected);
        EXPECT_EQ(shrinking.ColorDepth(), plain.ColorDepth());
        // A refused file loads at full size, so its resolution must equal the plain one.
        if (!k.shrinks) {
            EXPECT_EQ(shrinking.Xresolution(), plain.Xresolution());
            continue;
        }
        ASSERT_EQ(expected, 0);
        ASSERT_EQ(shrinking.Image().size(), QSize(160, 120));
        // The commented file must come through the shrinking road and match the plain decode
        // scaled down.
        EXPECT_LT(Difference(shrinking.Image(),
                             plain.Image().scaled(QSize(160, 120), Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation)),
                  3.0);
    }
    // The file written in the loop is reloaded on its own to pin the exact code, PicCorrupt,
    // rather than only equality with the plain load.
    Picbuf cut;
    cut.FileName = dir.file("cut-short.jpg");
    cut.ImageFormat = FormatJpg;
    cut.ShrinkTo = QSize(160, 120);
    EXPECT_EQ(cut.Load(), PicCorrupt);
}

TEST(ShrinkingDecoder, LargeProgressivePicturesDecodeOnBothRoads) {
    // Coefficient arrays of several megabytes: the pieces libjpeg takes
    // from this program's allocator for large pieces.
    TempFolder dir;
    // 2400x1600 to 600x400 shrinks by four on each axis.
    const QImage photo = Photo(QSize(2400, 1600));
    const QString path = dir.write("large.jpg", Encode(photo, "jpeg", 90, true));
    Picbuf whole, shrunk;
    for (Picbuf* b : {&whole, &shrunk}) {
        b->FileName = path;
        b->ImageFormat = FormatJpg;
    }
    shrunk.ShrinkTo = QSize(600, 400);
    ASSERT_EQ(whole.Load(), 0);
    ASSERT_EQ(shrunk.Load(), 0);
    EXPECT_EQ(whole.Xresolution(), 2400);
    EXPECT_EQ(shrunk.Xresolution(), 600);
    EXPECT_LT(
        Difference(shrunk.Image(), whole.Image().scaled(QSize(600, 400), Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation)),
        3.0);
}

namespace {

// A PNG built chunk by chunk, so each check of the image data can be
// broken on its own.
struct PngParts {
    QImage image;            // RGB32 or ARGB32
    // With the default 5, rows cycle through filters 0 to 4; a cycle of 1 gives filter 0 on every
    // row.
    int filterCycle = 5;     // row y gets filter y % filterCycle
    QByteArray beforeData;   // whole chunks between the header and the data
    // 1 << 30 is far larger than any stream here, so the data goes in a single IDAT.
    int idatPiece = 1 << 30; // bytes of compressed data per IDAT chunk
    // When set, an empty IDAT follows each piece of data.
    bool zeroLengthIdat = false;
    bool withEnd = true; // an IEND chunk after the data
    // Edits of the raw rows and of the zlib stream before it is cut up.
    std::function<void(QByteArray&)> editRows;
    std::function<void(QByteArray&)> editStream;
    std::function<void(QByteArray&)> editFile;
};

PngParts PartsOf(const QImage& image) {
    PngParts k;
    k.image = image;
    return k;
}

// Writes v big-endian, the byte order of PNG lengths, sizes and CRCs.
void PutBe32(QByteArray& b, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        b.append(char((v >> (8 * i)) & 255));
}

// The CRC covers the type and body but not the length, as PNG requires.
QByteArray Chunk(const char* type, const QByteArray& body) {
    QByteArray c;
    PutBe32(c, uint32_t(body.size()));
    const QByteArray typed = QByteArray(type, 4) + body;
    c += typed;
    PutBe32(c, Crc32(typed));
    return c;
}

// a is the byte to the left, b the byte above and c the byte above-left; Paeth (4) picks whichever
// is nearest a+b-c, ties going to a then b. For a=10, b=20, c=15 the distances are 5, 5 and 0, so
// it returns 15.
int Predict(int filter, int a, int b, int c) {
    switch (filter) {
    case 1:
        return a;
    case 2:
        return b;
    case 3:
        return (a + b) >> 1;
    case 4: {
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }
    default:
        // Filter 0, and any other value, predicts nothing.
        return 0;
    }
}

QByteArray BuildPng(const PngParts& k) {
    // Only ARGB32 writes an alpha byte; any other format is written as RGB through pixel().
    const bool alpha = k.image.format() == QImage::Format_ARGB32;
    const int bpp = alpha ? 4 : 3;
    const int w = k.image.width(), h = k.image.height();
    QByteArray rows;
    // The row above the first is all zeros, as PNG filtering defines it.
    QByteArray above(w * bpp, '\0');
    for (int y = 0; y < h; ++y) {
        QByteArray raw;
        for (int x = 0; x < w; ++x) {
            const QRgb p = k.image.pixel(x, y);
            raw.append(char(qRed(p))).append(char(qGreen(p))).append(char(qBlue(p)));
            if (alpha) raw.append(char(qAlpha(p)));
        }
        const int filter = y % k.filterCycle;
        rows.append(char(filter));
        for (int i = 0; i < raw.size(); ++i) {
            // Bytes of the first pixel have no left neighbours, so a and c are 0 for them.
            const int a = i >= bpp ? uint8_t(raw[i - bpp]) : 0;
            const int c = i >= bpp ? uint8_t(above[i - bpp]) : 0;
            // The char conversion wraps the difference modulo 256, which is how PNG stores
            // filtered bytes.
            rows.append(char(uint8_t(raw[i]) - Predict(filter, a, uint8_t(above[i]), c)));
        }
        // Prediction uses the unfiltered row above, so raw, not the filtered bytes, becomes the
        // next row's above.
        above = raw;
    }
    if (k.editRows) k.editRows(rows);
    // qCompress puts a 4-byte uncompressed length before the zlib stream; mid(4) drops it.
    QByteArray stream = qCompress(rows, 6).mid(4); // the zlib stream alone
    if (k.editStream) k.editStream(stream);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    PutBe32(header, uint32_t(w));
    PutBe32(header, uint32_t(h));
    // Bit depth 8, colour type 6 (RGBA) or 2 (RGB), then zero compression, filter and interlace
    // bytes.
    header.append(char(8)).append(char(alpha ? 6 : 2)).append(3, '\0');
    png += Chunk("IHDR", header) + k.beforeData;
    // Cuts the stream into idatPiece-byte chunks; with a piece of 7 a 1000-byte stream would take
    // 143 chunks.
    for (int at = 0; at < stream.size(); at += k.idatPiece) {
        png += Chunk("IDAT", stream.mid(at, k.idatPiece));
        if (k.zeroLengthIdat) png += Chunk("IDAT", {});
    }
    // IEND is 12 bytes, which is why edits use size() - 12 to insert just before it.
    if (k.withEnd) png += Chunk("IEND", {});
    if (k.editFile) k.editFile(png);
    return png;
}

// What the resampler makes of the toolkit's own decode of the file.
QImage ShrunkFromToolkit(const QByteArray& png, QSize target, QRgb background) {
    QImage whole;
    if (!whole.loadFromData(png, "PNG")) return {};
    // Each pixel is flattened with the same FlattenOnto as the decoder, so differences can only
    // come from decoding.
    whole = whole.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < whole.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(whole.scanLine(y));
        for (int x = 0; x < whole.width(); ++x)
            line[x] = FlattenOnto(line[x], background);
    }
    QImage out(target, QImage::Format_RGB32);
    // Rows go in one at a time: Claim a one-row buffer, copy the row into it, Commit, and Finish
    // once every row is in; any failure gives a null image.
    DownscaleSink sink(whole.size(), out);
    for (int y = 0; y < whole.height(); ++y) {
        uint8_t* row = nullptr;
        if (sink.Claim(&row, 1) != 1) return {};
        // An ARGB32 row holds width * 4 bytes.
        std::memcpy(row, whole.constScanLine(y), size_t(whole.width()) * 4);
        sink.Commit(1);
    }
    return sink.Finish() ? out : QImage();
}

QImage Translucent(QSize size) {
    QImage img = Photo(size).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // Alpha varies across the picture; at (10, 5) it is (70 + 15) & 255 = 85.
            img.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), (x * 7 + y * 3) & 255));
        }
    return img;
}

} // namespace

// Both ways of inflating a PNG's image data: every check holds for each.
constexpr PngInflate kInflates[] = {PngInflate::Streamed, PngInflate::Whole};

TEST(ShrinkingDecoder, PngRowsComeOutAsTheToolkitReadsThem) {
    TempFolder dir;
    // 213x141 to 70x45 is not a whole-number ratio, so the resampler's weights are exercised.
    const QSize target(70, 45);
    const QRgb background = qRgb(10, 200, 30);
    struct Case {
        const char* name;
        PngParts parts;
    };
    PngParts rgb = PartsOf(Photo(QSize(213, 141)));
    PngParts rgba = PartsOf(Translucent(QSize(180, 130)));
    // Data spread over many small chunks and empty ones, between chunks
    // that are skipped: text, a gamma, a suggested palette, more text.
    PngParts scattered = rgb;
    // Many 7-byte IDATs, each followed by an empty one, so the data crosses chunk edges
    // constantly.
    scattered.idatPiece = 7;
    scattered.zeroLengthIdat = true;
    // The tEXt body is 20 bytes: "Comment", its NUL separator and "a photograph".
    scattered.beforeData = Chunk("tEXt", QByteArray("Comment\0a photograph", 20)) +
                           Chunk("gAMA", QByteArray("\0\0\xb1\x8f", 4)) +
                           Chunk("PLTE", QByteArray(12, '\x40'));
    // Inserted before IEND's 12 bytes, so a skipped chunk also follows the data.
    scattered.editFile = [](QByteArray& b) {
        b.insert(b.size() - 12, Chunk("tEXt", QByteArray("Author\0someone", 14)));
    };
    PngParts oneFilter = rgba;
    oneFilter.filterCycle = 1;
    const Case cases[] = {
        {"rgb, every filter", rgb},
        {"rgba, every filter", rgba},
        {"scattered data", scattered},
        {"unfiltered", oneFilter},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QByteArray png = BuildPng(k.parts);
        const QImage expected = ShrunkFromToolkit(png, target, background);
        ASSERT_FALSE(expected.isNull());
        // Every case writes over the same file.
        const QString path = dir.write("photo.png", png);
        for (const PngInflate inflate : kInflates) {
            SCOPED_TRACE(inflate == PngInflate::Whole ? "inflated whole" : "streamed");
            QImage out;
            QSize source;
            ASSERT_TRUE(
                DecodeShrunk(path, ShrinkFormat::Png, target, background, out, source, inflate));
            EXPECT_EQ(source, k.parts.image.size());
            ASSERT_EQ(out.size(), target);
            // Exact equality, not a tolerance: both sides flatten with FlattenOnto and shrink
            // through DownscaleSink, so the decoded rows must equal Qt's.
            for (int y = 0; y < target.height(); ++y)
                for (int x = 0; x < target.width(); ++x)
                    ASSERT_EQ(out.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
        }
    }
}

TEST(ShrinkingDecoder, PngDataThatFailsACheckGoesTheToolkitsRoad) {
    TempFolder dir;
    const PngParts good = PartsOf(Photo(QSize(160, 120)));
    struct Case {
        const char* name;
        std::function<void(PngParts&)> change;
    };
    const Case cases[] = {
        {"damaged data",
         [](PngParts& k) {
             // 500-byte pieces keep the flipped byte, 100 bytes into the first IDAT's body, inside
             // the compressed data while its chunk's CRC still describes the original bytes.
             k.idatPiece = 500;
             k.editFile = [](QByteArray& b) {
                 const int at = int(b.indexOf("IDAT")) + 4 + 100;
                 b[at] = char(b[at] ^ 0x10);
             };
         }},
        {"a damaged chunk that is skipped",
         [](PngParts& k) {
             k.beforeData = Chunk("tEXt", QByteArray("Title\0x", 7));
             k.editFile = [](QByteArray& b) {
                 // Flips the 'x' of the body, so the chunk's CRC no longer matches even though it
                 // would only be skipped.
                 const int at = int(b.indexOf("tEXt")) + 6;
                 b[at] = char(b[at] ^ 0x01);
             };
         }},
        {"a wrong Adler-32",
         [](PngParts& k) {
             // The last byte of a zlib stream belongs to its Adler-32 checksum.
             k.editStream = [](QByteArray& s) { s[s.size() - 1] = char(s[s.size() - 1] ^ 0x01); };
         }},
        {"a dictionary asked for",
         [](PngParts& k) {
             k.editStream = [](QByteArray& s) {
                 // Sets FDICT (0x20) and clears FCHECK, then adds (31 - r) % 31, r being the
                 // remainder of CMF*256+FLG by 31, so the header check passes and only the
                 // dictionary request is wrong.
                 int flags = (uint8_t(s[1]) | 0x20) & 0xe0;
                 flags += (31 - (uint8_t(s[0]) << 8 | flags) % 31) % 31;
                 s[1] = char(flags);
             };
         }},
        {"too few rows", [](PngParts& k) { k.editRows = [](QByteArray& r) { r.chop(200); }; }},
        {"more data than rows",
         [](PngParts& k) { k.editRows = [](QByteArray& r) { r += "more"; }; }},
        {"an unknown filter", [](PngParts& k) { k.editRows = [](QByteArray& r) { r[0] = 5; }; }},
        {"an unknown critical chunk",
         [](PngParts& k) { k.beforeData = Chunk("ZZZZ", "critical"); }},
        {"a transparent colour",
         [](PngParts& k) { k.beforeData = Chunk("tRNS", QByteArray(6, 0)); }},
        {"two palettes",
         [](PngParts& k) {
             k.beforeData = Chunk("PLTE", QByteArray(3, 0)) + Chunk("PLTE", QByteArray(3, 0));
         }},
        {"text claiming 2 GB",
         [](PngParts& k) {
             k.editFile = [](QByteArray& b) {
                 QByteArray head;
                 // Offset 33 follows the 8-byte signature and the 25-byte IHDR chunk; the length
                 // claims far more bytes than the file holds.
                 PutBe32(head, 0x7ffffff0u);
                 b.insert(33, head + "tEXt" + "Comment");
             };
         }},
        {"cut in the data", [](PngParts& k) { k.editFile = [](QByteArray& b) { b.chop(300); }; }},
        {"cut after the data", [](PngParts& k) { k.withEnd = false; }},
        {"data after the end of the rows' stream",
         [](PngParts& k) {
             k.editFile = [](QByteArray& b) { b.insert(b.size() - 12, Chunk("IDAT", "more")); };
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PngParts parts = good;
        k.change(parts);
        const QString path = dir.write("odd.png", BuildPng(parts));
        for (const PngInflate inflate : kInflates) {
            SCOPED_TRACE(inflate == PngInflate::Whole ? "inflated whole" : "streamed");
            QImage out;
            QSize source;
            // Both inflate modes must refuse the same files.
            EXPECT_FALSE(
                DecodeShrunk(path, ShrinkFormat::Png, QSize(40, 30), 0, out, source, inflate));
            EXPECT_TRUE(out.isNull());
            // The component answers as it would without the shrinking road.
            Picbuf plain, shrinking;
            for (Picbuf* p : {&plain, &shrinking}) {
                p->FileName = path;
                p->ImageFormat = FormatPng;
            }
            shrinking.ShrinkTo = QSize(40, 30);
            // ShrinkInflate passes the inflate mode through Picbuf to the decoder.
            shrinking.ShrinkInflate = inflate;
            const int expected = plain.Load();
            EXPECT_EQ(shrinking.Load(), expected);
            if (expected == 0) {
                // When the plain load succeeds, the shrinking buffer has fallen back to the
                // full-size decode.
                EXPECT_EQ(shrinking.Xresolution(), plain.Xresolution());
            }
        }
    }
}
