// The imaging component: every format and variant it reads, the error
// numbers of bad input, scaled JPEG decoding, and the buffer operations.

#include "platform/imaging/ImageCodecs.h"
#include "platform/imaging/Picbuf.h"
#include "support/DiskFaults.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <set>

using namespace muralo;
using namespace muralo::test;

namespace {

// Colours as 0xRRGGBB with no alpha byte; the decode check splits them into channels to compare
// with what the buffer holds.
constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kWhite = 0xffffff;

struct Pixel {
    int x, y;
    uint32_t rgb;
};

// One decode case: the bytes are written under file and loaded with the format code, then the
// buffer's width, height and depth and the listed pixels are checked. tolerance is the allowed
// difference per channel, 0 for exact formats.
struct DecodeCase {
    const char* name;
    const char* file;
    int format;
    std::function<QByteArray()> bytes;
    int width, height, depth;
    std::vector<Pixel> pixels;
    int tolerance = 0; // for lossy formats
};

// Red and green on the top row, blue and white below, so a reader that flips rows or swaps red and
// blue fails at a known corner.
QByteArray Rgb32Image2x2(const char* format) {
    QImage img(2, 2, QImage::Format_RGB32);
    img.setPixel(0, 0, 0xffff0000);
    img.setPixel(1, 0, 0xff00ff00);
    img.setPixel(0, 1, 0xff0000ff);
    img.setPixel(1, 1, 0xffffffff);
    return Encode(img, format);
}

// pal16 puts red, green and blue at indices 1 to 3 so that each 4-bit nibble names a colour
// directly. In Bmp4 the bytes 0x12 0x30 give the indices 1, 2, 3, read high nibble first, which
// the case expects as red, green and blue.
std::vector<DecodeCase> DecodeCases() {
    const std::vector<uint32_t> pal4 = {kRed, kGreen, kBlue, kWhite};
    std::vector<uint32_t> pal16(16, 0);
    pal16[1] = kRed;
    pal16[2] = kGreen;
    pal16[3] = kBlue;
    return {
        {"Bmp24",
         "a.bmp",
         FormatBmp,
         [] { return Rgb32Image2x2("bmp"); },
         2,
         2,
         24,
         {{0, 0, kRed}, {1, 0, kGreen}, {0, 1, kBlue}, {1, 1, kWhite}}},
        {"Bmp8",
         "a.bmp",
         FormatBmp,
         [pal4] { return MakeBmp(8, 0, 2, 2, pal4, QByteArray("\x02\x03\0\0\0\x01\0\0", 8)); },
         2,
         2,
         8,
         {{0, 0, kRed}, {1, 0, kGreen}, {0, 1, kBlue}, {1, 1, kWhite}}},
        {"Bmp4",
         "a.bmp",
         FormatBmp,
         [pal16] { return MakeBmp(4, 0, 3, 1, pal16, QByteArray("\x12\x30\0\0", 4)); },
         3,
         1,
         4,
         {{0, 0, kRed}, {1, 0, kGreen}, {2, 0, kBlue}}},
        {"Bmp1",
         "a.bmp",
         FormatBmp,
         [] {
             // 0x40 is bits 0100 0000, so the first pixel is index 0 (black) and the second index
             // 1 (white); the other three bytes pad the row to four.
             return MakeBmp(1, 0, 2, 1, {0, kWhite}, QByteArray("\x40\0\0\0", 4));
         },
         2,
         1,
         1,
         {{0, 0, 0}, {1, 0, kWhite}}},
        {"Bmp16",
         "a.bmp",
         FormatBmp,
         [] { return MakeBmp(16, 0, 2, 1, {}, QByteArray("\x00\x7c\x1f\x00", 4)); },
         2,
         1,
         24,
         {{0, 0, kRed}, {1, 0, kBlue}},
         7}, // five bits a channel
        {"Bmp32",
         "a.bmp",
         FormatBmp,
         [] { return MakeBmp(32, 0, 1, 1, {}, QByteArray("\x10\x20\x30\x00", 4)); },
         1,
         1,
         24,
         {{0, 0, 0x302010}}},
        {"Rle8UnderRleName",
         "a.rle",
         FormatBmp,
         [pal4] {
             // Rows are stored bottom first. 02 02 is a run of two pixels of index 2 (blue, blue)
             // for row 1, and 00 00 ends that row. 01 00 and 01 01 then give one red and one green
             // pixel for row 0, and 00 01 ends the bitmap.
             return MakeBmp(8, 1, 2, 2, pal4,
                            QByteArray("\x02\x02\x00\x00\x01\x00\x01\x01\x00\x01", 10));
         },
         2,
         2,
         8,
         {{0, 0, kRed}, {1, 0, kGreen}, {0, 1, kBlue}, {1, 1, kBlue}}},
        {"Rle4",
         "a.bmp",
         FormatBmp,
         [pal16] { return MakeBmp(4, 2, 4, 1, pal16, QByteArray("\x04\x12\x00\x01", 4)); },
         4,
         1,
         4,
         {{0, 0, kRed}, {1, 0, kGreen}, {2, 0, kRed}, {3, 0, kGreen}}},
        {"GifFirstFrame",
         "a.gif",
         FormatGif,
         [] { return MakeGif1x1(); },
         1,
         1,
         1,
         {{0, 0, kWhite}}},
        {"Pcx1",
         "a.pcx",
         FormatPcx,
         [] { return MakePcx(1, 1, 8, 1, {QByteArray("\xF0\x00", 2)}); },
         8,
         1,
         1,
         {{0, 0, kWhite}, {3, 0, kWhite}, {4, 0, 0}, {7, 0, 0}}},
        {"Pcx4Planes",
         "a.pcx",
         FormatPcx,
         [] {
             std::vector<uint32_t> p(16, 0);
             p[5] = 0x112233;
             p[10] = 0x445566;
             // Each plane gives one bit of each pixel's index. Pixel 0 has its bit set in planes 0
             // and 2, so its index is 1 + 4 = 5. Pixel 1 has planes 1 and 3, so its index is 2 + 8
             // = 10, which is why only p[5] and p[10] are set.
             return MakePcx(1, 4, 2, 1, {QByteArray("\x80\x40\x80\x40", 4)}, p);
         },
         2,
         1,
         4,
         {{0, 0, 0x112233}, {1, 0, 0x445566}}},
        {"Pcx8Palette",
         "a.pcx",
         FormatPcx,
         [] {
             return MakePcx(8, 1, 3, 2,
                            {QByteArray("\x00\x01\x02\x00", 4), QByteArray("\x02\x01\xC1\x00", 4)},
                            {}, {kRed, kGreen, kBlue});
         },
         3,
         2,
         8,
         {{0, 0, kRed}, {1, 0, kGreen}, {2, 0, kBlue}, {0, 1, kBlue}, {2, 1, 0}}},
        {"Pcx24",
         "a.pcx",
         FormatPcx,
         [] { return MakePcx(8, 3, 2, 1, {QByteArray("\x10\x40\x20\x50\x30\x60", 6)}); },
         2,
         1,
         24,
         {{0, 0, 0x102030}, {1, 0, 0x405060}}},
        {"Tga24BottomLeftNoFooter",
         "a.tga",
         FormatTga,
         [] {
             // Pixels are stored blue, green, red, so 00 00 ff is red. With descriptor 0 the first
             // stored row is the bottom one, which puts red and green at y 1.
             return MakeTga(2, 24, 2, 2, 0,
                            QByteArray("\x00\x00\xff\x00\xff\x00\xff\x00\x00\xff\xff\xff", 12));
         },
         2,
         2,
         24,
         {{0, 1, kRed}, {1, 1, kGreen}, {0, 0, kBlue}, {1, 0, kWhite}}},
        {"Tga32RleTopLeftWithFooter",
         "a.tga",
         FormatTga,
         [] {
             // 0x81 is a run packet repeating the following BGRA pixel twice (opaque red). 0x01 is
             // a raw packet of two pixels: opaque blue, then green with alpha 0. The transparent
             // pixel is expected as 0x0a141e, the BackColor set before loading.
             QByteArray px("\x81\x00\x00\xff\xff"                  // two red
                           "\x01\xff\x00\x00\xff\x00\xff\x00\x00", // blue, transparent green
                           14);
             return MakeTga(10, 32, 2, 2, 0x28, px, {}, true);
         },
         2,
         2,
         24,
         {{0, 0, kRed}, {1, 0, kRed}, {0, 1, kBlue}, {1, 1, 0x0a141e}}},
        {"TgaColourMapped",
         "a.tga",
         FormatTga,
         [] {
             // Indices 2, 1, 0 into the three-colour map give blue, green, red; descriptor 0x20
             // makes the first stored row the top one.
             return MakeTga(1, 8, 3, 1, 0x20, QByteArray("\x02\x01\x00", 3), {kRed, kGreen, kBlue});
         },
         3,
         1,
         8,
         {{0, 0, kBlue}, {1, 0, kGreen}, {2, 0, kRed}}},
        {"TgaGreyRleRightToLeft",
         "a.tga",
         FormatTga,
         [] { return MakeTga(11, 8, 3, 1, 0x10, QByteArray("\x02\x0a\x14\x1e", 4)); },
         3,
         1,
         8,
         {{2, 0, 0x0a0a0a}, {1, 0, 0x141414}, {0, 0, 0x1e1e1e}}},
        {"Tga16",
         "a.tga",
         FormatTga,
         [] { return MakeTga(2, 16, 1, 1, 0, QByteArray("\x00\x7c", 2)); },
         1,
         1,
         24,
         {{0, 0, kRed}}},
        {"TiffUncompressed",
         "a.tif",
         FormatTif,
         [] { return Rgb32Image2x2("tiff"); },
         2,
         2,
         24,
         {{0, 0, kRed}, {1, 1, kWhite}}},
        {"Jpeg",
         "a.jpg",
         FormatJpg,
         [] {
             QImage img(64, 48, QImage::Format_RGB32);
             img.fill(QColor(200, 40, 40));
             // Flat colour at quality 95; the case's tolerance of 6 leaves room for JPEG's loss.
             return Encode(img, "jpeg", 95);
         },
         64,
         48,
         24,
         {{10, 10, 0xc82828}},
         6},
        {"PngAlphaFlattened",
         "a.png",
         FormatPng,
         [] {
             // The fully transparent second pixel must be flattened onto the buffer's BackColor
             // (10, 20, 30), read as 0x0a141e.
             QImage img(2, 1, QImage::Format_ARGB32);
             img.setPixel(0, 0, 0xffff0000);
             img.setPixel(1, 0, 0x00000000);
             return Encode(img, "png");
         },
         2,
         1,
         24,
         {{0, 0, kRed}, {1, 0, 0x0a141e}}},
        {"PngGrey",
         "a.png",
         FormatPng,
         [] {
             // Stays an 8-bit picture after decoding, unlike the flattened true-colour PNG above.
             QImage img(2, 1, QImage::Format_Grayscale8);
             img.scanLine(0)[0] = 0;
             img.scanLine(0)[1] = 200;
             return Encode(img, "png");
         },
         2,
         1,
         8,
         {{0, 0, 0}, {1, 0, 0xc8c8c8}}},
        {"Ico",
         "a.ico",
         FormatIco,
         [] {
             QImage img(16, 16, QImage::Format_ARGB32);
             img.fill(QColor(0, 0, 255));
             return Encode(img, "ico");
         },
         16,
         16,
         24,
         {{5, 5, kBlue}}},
        {"IcoHoldingPng",
         "b.ico",
         FormatIco,
         [] {
             QImage img(20, 12, QImage::Format_RGB32);
             img.fill(QColor(0, 0, 255));
             img.setPixel(3, 4, kRed);
             const QByteArray png = Encode(img, "png");
             // ICO header: reserved 0, type 1 and a count of one image, followed by one 16-byte
             // directory entry for a 20 x 12 picture with 1 plane and 32 bits.
             QByteArray ico("\0\0\1\0\1\0", 6);
             const char entry[16] = {20, 12, 0, 0, 1, 0, 32, 0};
             ico.append(entry, 16);
             auto put32 = [&](int at, quint32 v) {
                 for (int i = 0; i < 4; ++i)
                     ico[at + i] = char(v >> (8 * i) & 255);
             };
             // Bytes 8 and 12 of the entry hold the data size and its offset; 22 = 6 header bytes
             // + 16 entry bytes, so the PNG starts right after the directory.
             put32(6 + 8, quint32(png.size()));
             put32(6 + 12, 22);
             return ico + png;
         },
         20,
         12,
         24,
         {{5, 5, kBlue}, {3, 4, kRed}}},
    };
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesToSizeDepthAndPixels) {
    const DecodeCase& c = GetParam();
    TempFolder dir;
    Picbuf b;
    // The colour that transparent pixels must turn into; the TGA and PNG cases expect 0x0a141e.
    b.BackColor = QColor(10, 20, 30);
    b.FileName = dir.write(c.file, c.bytes());
    b.ImageFormat = c.format;
    // Load returns 0 on success and ImageState 1 marks a filled buffer; the width and height are
    // read back through Xresolution and Yresolution.
    ASSERT_EQ(b.Load(), 0);
    EXPECT_EQ(b.ImageState(), 1);
    EXPECT_EQ(b.Xresolution(), c.width);
    EXPECT_EQ(b.Yresolution(), c.height);
    EXPECT_EQ(b.ColorDepth(), c.depth);
    for (const Pixel& px : c.pixels) {
        const QRgb got = b.Image().pixel(px.x, px.y);
        // Each channel is compared within the case's tolerance, and the position is printed on
        // failure.
        EXPECT_NEAR(qRed(got), int(px.rgb >> 16 & 255), c.tolerance) << px.x << "," << px.y;
        EXPECT_NEAR(qGreen(got), int(px.rgb >> 8 & 255), c.tolerance) << px.x << "," << px.y;
        EXPECT_NEAR(qBlue(got), int(px.rgb & 255), c.tolerance) << px.x << "," << px.y;
    }
}

// Each case is named after its name field, so a failure shows the format variant.
INSTANTIATE_TEST_SUITE_P(Formats, DecodeTest, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    const char* file;
    int format;
    std::function<QByteArray()> bytes;
    int error;
};

// Keeps only the first keep bytes, cutting the file short.
QByteArray Truncated(QByteArray b, int keep) {
    return b.left(keep);
}

std::vector<ErrorCase> ErrorCases() {
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::green);
    QImage noisy(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noisy.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) & 255));
    return {
        {"LzwTiff", "a.tif", FormatTif, [small] { return Encode(small, "tiff", -1, false, 1); },
         PicTiffLzw},
        {"Jpeg2000Tiff", "a.tif", FormatTif,
         [small] { return TiffWithCompressionTag(small, 34712); }, PicTiffCompression},
        {"EmptyBmp", "a.bmp", FormatBmp, [] { return QByteArray(); }, PicNotThisFormat},
        {"EmptyJpeg", "a.jpg", FormatJpg, [] { return QByteArray(); }, PicNotThisFormat},
        {"EmptyPcx", "a.pcx", FormatPcx, [] { return QByteArray(); }, PicNotThisFormat},
        {"EmptyTga", "a.tga", FormatTga, [] { return QByteArray(); }, PicNotThisFormat},
        {"EmptyTiff", "a.tif", FormatTif, [] { return QByteArray(); }, PicNotThisFormat},
        {"PngNamedJpg", "a.jpg", FormatJpg, [small] { return Encode(small, "png"); },
         PicNotThisFormat},
        {"JpegNamedPng", "a.png", FormatPng, [small] { return Encode(small, "jpeg"); },
         PicNotThisFormat},
        {"TruncatedPcx", "a.pcx", FormatPcx,
         [] {
             // A PCX header takes 128 bytes, so 131 bytes leave only three bytes of the pixel
             // data.
             return Truncated(MakePcx(8, 3, 2, 2, {QByteArray(6, 1), QByteArray(6, 2)}), 131);
         },
         PicCorrupt},
        {"TruncatedTga", "a.tga", FormatTga,
         [] { return Truncated(MakeTga(2, 24, 4, 4, 0, QByteArray(48, 9)), 40); }, PicCorrupt},
        {"PcxBomb", "a.pcx", FormatPcx,
         [] {
             // Header bytes 8 and 10 hold the inclusive right and bottom bounds, so 59999 claims
             // 60000 x 60000 pixels. That is 3.6 billion, far past the 10000 x 10000 limit, while
             // the data holds two bytes; the size must be refused before memory is taken.
             QByteArray b = MakePcx(8, 1, 2, 1, {QByteArray(2, 0)});
             Set16(b, 8, 59999);
             Set16(b, 10, 59999);
             return b;
         },
         PicTooLarge},
        {"TgaBomb", "a.tga", FormatTga,
         [] { return MakeTga(2, 24, 60000, 60000, 0, QByteArray(30, 0)); }, PicTooLarge},
        {"PngBomb", "a.png", FormatPng, [] { return PngClaimingSize(60000, 60000); }, PicTooLarge},
        {"BmpBomb", "a.bmp", FormatBmp,
         [] { return MakeBmp(24, 0, 60000, 60000, {}, QByteArray(64, 0)); }, PicTooLarge},
        {"LosslessJpeg", "a.jpg", FormatJpg,
         [] {
             // A start-of-image marker, a frame header with marker FFC3 (lossless) for one 1x1
             // component, then end-of-image. It is expected to be refused as a JPEG kind the
             // decoder does not read.
             return QByteArray("\xFF\xD8\xFF\xC3\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00"
                               "\xFF\xD9",
                               17);
         },
         PicJpegKind},
        // A baseline frame the decoder knows, with no scan: damaged, not a
        // kind it cannot read.
        {"BaselineJpegWithoutScan", "a.jpg", FormatJpg,
         [] {
             // Differs from the lossless case only in the frame marker, C0 against C3, so the two
             // cases tell an unread kind apart from damage.
             return QByteArray("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00"
                               "\xFF\xD9",
                               17);
         },
         PicCorrupt},
        {"NoFormatCode", "a.xyz", FormatNone, [small] { return Encode(small, "png"); },
         PicNoFormat},
        {"TgaUnknownType", "a.tga", FormatTga,
         [] { return MakeTga(32, 8, 2, 2, 0, QByteArray(4, 0)); }, PicNotThisFormat},
        {"PcxTwoBitCga", "a.pcx", FormatPcx, [] { return MakePcx(2, 1, 4, 1, {QByteArray(2, 0)}); },
         PicUnsupportedKind},
    };
}

class LoadErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Besides the number, a failed load must leave ImageState 0 and no picture.
TEST_P(LoadErrorTest, GivesItsNumberAndKeepsTheBufferEmpty) {
    const ErrorCase& c = GetParam();
    TempFolder dir;
    Picbuf b;
    b.FileName = dir.write(c.file, c.bytes());
    b.ImageFormat = c.format;
    EXPECT_EQ(b.Load(), c.error);
    EXPECT_EQ(b.ImageState(), 0);
}

INSTANTIATE_TEST_SUITE_P(BadInput, LoadErrorTest, ::testing::ValuesIn(ErrorCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected numbers tell three cases apart: a missing file (53), a missing folder on the path
// (76) and a path naming a folder (75).
TEST(PicbufLoad, MissingFileAndMissingFolderHaveFileSystemNumbers) {
    TempFolder dir;
    Picbuf b;
    b.ImageFormat = FormatJpg;
    b.FileName = dir.file("absent.jpg");
    EXPECT_EQ(b.Load(), 53);
    b.FileName = dir.file("no-such-folder/absent.jpg");
    EXPECT_EQ(b.Load(), 76);
    b.ImageFormat = FormatPcx;
    b.FileName = dir.path(); // a folder, not a file
    EXPECT_EQ(b.Load(), 75);
}

// This PCX holds one picture, and image number 1 asks for the next.
TEST(PicbufLoad, ImageNumberBeyondTheFileIsRefused) {
    TempFolder dir;
    Picbuf b;
    b.FileName = dir.write("a.pcx", MakePcx(8, 3, 2, 1, {QByteArray(6, 1)}));
    b.ImageFormat = FormatPcx;
    b.ImageNumber = 1;
    EXPECT_EQ(b.Load(), PicNoSuchImage);
}

// For odd widths w / 2 rounds down, so the blue half is one column wider: at w 5, columns 0 and 1
// are red and 2 to 4 blue.
QImage HalvesImage(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 2 ? 0xffff0000 : 0xff0000ff);
    return img;
}

// A quarter turn clockwise brings the left column to the top, so the red half ends up above and
// the blue half below. The buffer, the source size and ReadImageSize must all report the upright
// 20 x 40.
TEST(PicbufJpeg, CameraFileWithoutJfifIsReadUpright) {
    TempFolder dir;
    Picbuf b;
    // 40 x 20, red left half; orientation 6 turns it a quarter clockwise.
    b.FileName = dir.write("camera.jpg", CameraJpeg(HalvesImage(40, 20), 6));
    b.ImageFormat = FormatJpg;
    ASSERT_EQ(b.Load(), 0);
    EXPECT_EQ(b.Xresolution(), 20);
    EXPECT_EQ(b.Yresolution(), 40);
    EXPECT_EQ(b.SourceWidth(), 20);
    EXPECT_EQ(b.SourceHeight(), 40);
    EXPECT_GT(qRed(b.Image().pixel(10, 5)), 200);
    EXPECT_GT(qBlue(b.Image().pixel(10, 35)), 200);
    EXPECT_EQ(b.ReadImageSize(), QSize(20, 40));
}

// hint goes into DecodeHint and held is the size the buffer must end up with; the source size must
// stay the file's whole upright size whatever scale was used.
struct ScaleCase {
    const char* name;
    QSize file;
    int orientation; // 0: a JFIF file
    bool progressive;
    QSize hint;
    QSize held;
};

class JpegScaleTest : public ::testing::TestWithParam<ScaleCase> {};

// The file is decoded at the smallest eighth whose size covers the hint in both directions. For
// 800 x 600, a hint of 100 x 75 fits one eighth exactly, and 152 x 114 needs a quarter (200 x 150)
// because an eighth gives only 100. A hint of 300 x 200 fits three eighths (300 x 225), and 750 x
// 300 needs the whole file because seven eighths is 700 wide.
TEST_P(JpegScaleTest, DecodesAtTheSmallestScaleThatCoversTheHint) {
    const ScaleCase& c = GetParam();
    TempFolder dir;
    const QImage img = HalvesImage(c.file.width(), c.file.height());
    const QByteArray bytes =
        c.orientation ? CameraJpeg(img, c.orientation) : Encode(img, "jpeg", 90, c.progressive);
    Picbuf b;
    b.FileName = dir.write("a.jpg", bytes);
    b.ImageFormat = FormatJpg;
    b.DecodeHint = c.hint;
    ASSERT_EQ(b.Load(), 0);
    EXPECT_EQ(QSize(b.Xresolution(), b.Yresolution()), c.held);
    // Orientation 6 swaps the file's sides, so the upright source of an 800 x 400 file is 400 x
    // 800.
    const QSize upright = c.orientation == 6 ? c.file.transposed() : c.file;
    EXPECT_EQ(QSize(b.SourceWidth(), b.SourceHeight()), upright);
}

// In the rotated case the file is 800 x 400 and the hint is upright. An eighth (100 x 50, upright
// 50 x 100) falls short, so a quarter (200 x 100, upright 100 x 200) is held. The wide case holds
// three eighths of 5120 x 2880, exactly 1920 x 1080.
INSTANTIATE_TEST_SUITE_P(
    Scales, JpegScaleTest,
    ::testing::Values(
        ScaleCase{"Eighth", {800, 600}, 0, false, {100, 75}, {100, 75}},
        ScaleCase{"QuarterForThumbnail", {800, 600}, 0, false, {152, 114}, {200, 150}},
        ScaleCase{"ThreeEighths", {800, 600}, 0, false, {300, 200}, {300, 225}},
        ScaleCase{"ScreenFromWide", {5120, 2880}, 0, false, {1920, 1080}, {1920, 1080}},
        ScaleCase{"Whole", {800, 600}, 0, false, {750, 300}, {800, 600}},
        ScaleCase{"NoHint", {800, 600}, 0, false, {}, {800, 600}},
        ScaleCase{"Progressive", {800, 600}, 0, true, {300, 200}, {300, 225}},
        ScaleCase{"Rotated", {800, 400}, 6, false, {100, 200}, {100, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PicbufJpeg, GreyFilesAreEightBitAtEveryScale) {
    QImage grey(800, 600, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.scanLine(y)[x] = uchar((x + y) & 255);
    TempFolder dir;
    const QString path = dir.write("grey.jpg", Encode(grey, "jpeg", 90));
    // Scales of three, five, six and seven eighths are finished by resampling.
    for (const QSize hint : {QSize(), QSize(152, 114), QSize(300, 200), QSize(600, 450)}) {
        SCOPED_TRACE(hint.width());
        Picbuf b;
        b.FileName = path;
        b.ImageFormat = FormatJpg;
        b.DecodeHint = hint;
        ASSERT_EQ(b.Load(), 0);
        EXPECT_EQ(b.ColorDepth(), 8);
        // Equal red, green and blue at a sample point shows the grey was not tinted when the
        // picture was scaled.
        const QRgb px = b.Image().pixel(b.Xresolution() / 2, b.Yresolution() / 3);
        EXPECT_EQ(qRed(px), qGreen(px));
        EXPECT_EQ(qGreen(px), qBlue(px));
    }
}

// A fixed seed makes the picture the same on every run. Red comes from the top byte of a linear
// congruential sequence, while green and blue follow the position, giving many distinct colours
// that a 16-colour palette cannot hold.
QImage Noise(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    uint32_t s = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            img.setPixel(x, y, qRgb(int(s >> 24), (x * 255) / w, (y * 255) / h));
        }
    return img;
}

// Distinct colours including the alpha byte; used to compare pictures regardless of palette order.
std::set<QRgb> Colours(const QImage& img) {
    std::set<QRgb> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out.insert(img.pixel(x, y));
    return out;
}

// After reduction to at most 236 colours, AddSystemColors must fill a 256-entry table. System
// colours 0 to 9 go into entries 0 to 9 and 10 to 19 into entries 246 to 255, leaving 236 entries
// between them for the picture's own colours.
TEST(PicbufColours, ReduceTo236ThenSystemColoursMakeAFullPalette) {
    Picbuf b;
    b.SetImage(Noise(96, 64));
    ASSERT_EQ(b.ReduceColors(236, true, true, false), 0);
    EXPECT_EQ(b.ColorDepth(), 8);
    ASSERT_LE(b.Image().colorCount(), 236);
    const auto before = Colours(b.Image());
    ASSERT_EQ(b.AddSystemColors(), 0);
    const auto table = b.Image().colorTable();
    ASSERT_EQ(table.size(), 256);
    const auto& sys = SystemPaletteColors();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(table[i] & 0xffffff, sys[size_t(i)] & 0xffffff);
        EXPECT_EQ(table[246 + i] & 0xffffff, sys[size_t(10 + i)] & 0xffffff);
    }
    // Only table entries were added, so every pixel shows the colour it had before.
    EXPECT_EQ(Colours(b.Image()), before); // the picture itself is unchanged
}

// The refused call must leave the image and its depth of 24 untouched. The second call differs
// only in its second argument and must reduce to at most 16 colours and a depth of 4.
TEST(PicbufColours, SixteenWithoutRetryRefusesAPoorPaletteThenRetryReduces) {
    Picbuf b;
    b.SetImage(Noise(64, 64));
    const QImage original = b.Image();
    EXPECT_EQ(b.ReduceColors(16, false, true, false), PicNothingDone);
    EXPECT_EQ(b.Image(), original);
    EXPECT_EQ(b.ColorDepth(), 24);
    ASSERT_EQ(b.ReduceColors(16, true, true, false), 0);
    EXPECT_EQ(b.ColorDepth(), 4);
    EXPECT_LE(b.Image().colorCount(), 16);
}

// Three distinct colours fit within 16, so the reduced picture must show exactly the original set.
TEST(PicbufColours, FewColoursAreKeptExactly) {
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(qRgb(1, 2, 3));
    img.setPixel(1, 1, qRgb(200, 100, 50));
    img.setPixel(2, 2, qRgb(7, 8, 9));
    Picbuf b;
    b.SetImage(img);
    ASSERT_EQ(b.ReduceColors(16, false, true, true), 0);
    EXPECT_EQ(Colours(b.Image()), Colours(img));
}

// An 8-bit palette PCX turned to 24 bits becomes Format_RGB32 with the same colours; a second
// IncreaseColors(24) finds nothing to do.
TEST(PicbufColours, IncreaseTo24GivesTrueColour) {
    Picbuf b;
    TempFolder dir;
    b.FileName = dir.write("a.pcx", MakePcx(8, 1, 3, 1, {QByteArray("\x00\x01\x02\x00", 4)}, {},
                                            {kRed, kGreen, kBlue}));
    b.ImageFormat = FormatPcx;
    ASSERT_EQ(b.Load(), 0);
    ASSERT_EQ(b.IncreaseColors(24), 0);
    EXPECT_EQ(b.ColorDepth(), 24);
    EXPECT_EQ(b.Image().format(), QImage::Format_RGB32);
    EXPECT_EQ(b.Image().pixel(2, 0) & 0xffffff, kBlue);
    EXPECT_EQ(b.IncreaseColors(24), PicNothingDone);
}

// Parameter 5 is the identity (gamma 1.0). Parameter 3 is gamma 1.5, giving 255 * (64/255)^(1/1.5)
// = 101.5, which rounds to 101, so darker values brighten. Parameter 7.5 is gamma 0.5, giving 255
// * (64/255)^2 = 16.1, which rounds to 16, so values darken.
TEST(PicbufGamma, FiveLeavesTheImageBelowBrightensAboveDarkens) {
    QImage img(1, 1, QImage::Format_RGB32);
    img.fill(qRgb(64, 128, 192));
    Picbuf b;
    b.SetImage(img);
    ASSERT_EQ(b.ApplyGamma(5), 0);
    EXPECT_EQ(b.Image().pixel(0, 0), img.pixel(0, 0));

    b.SetImage(img);
    ASSERT_EQ(b.ApplyGamma(3), 0); // g = 1.5
    EXPECT_EQ(qRed(b.Image().pixel(0, 0)), qRound(255 * std::pow(64 / 255.0, 1 / 1.5)));
    EXPECT_GT(qGreen(b.Image().pixel(0, 0)), 128);

    b.SetImage(img);
    ASSERT_EQ(b.ApplyGamma(7.5), 0); // g = 0.5
    EXPECT_EQ(qRed(b.Image().pixel(0, 0)), qRound(255 * std::pow(64 / 255.0, 2.0)));
    EXPECT_DOUBLE_EQ(Picbuf::GammaForParameter(5), 1.0);
}

// With AssignMode 3 the 40 x 20 source is scaled into the 10 x 5 buffer that Init prepared. With
// AssignMode 0 the buffer takes the source's own 40 x 20. Clear empties the buffer, and Init
// refuses 60000 x 60000 like a decoder would.
TEST(PicbufBuffers, InitAssignScalesAndCopies) {
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(qRgb(0, 200, 0));
    Picbuf src, dst;
    src.SetImage(img);
    ASSERT_EQ(dst.Init(24, 10, 5, qRgb(0, 0, 0)), 0);
    dst.AssignMode = 3;
    ASSERT_EQ(dst.Assign(src), 0);
    EXPECT_EQ(dst.Xresolution(), 10);
    EXPECT_EQ(dst.Yresolution(), 5);
    EXPECT_EQ(dst.Image().pixel(4, 2) & 0xffffff, 0x00c800u);
    dst.AssignMode = 0;
    ASSERT_EQ(dst.Assign(src), 0);
    EXPECT_EQ(dst.Xresolution(), 40);
    dst.Clear();
    EXPECT_EQ(dst.ImageState(), 0);
    EXPECT_EQ(dst.Init(24, 60000, 60000, 0), PicTooLarge);
}

// The target is a symbolic link to other.bmp. Store must replace the link itself with a regular
// file and leave other.bmp's bytes as they were.
TEST(PicbufStore, WritesA24BitBitmapByReplacingTheNameNotFollowingALink) {
    TempFolder dir;
    const QString other = dir.write("other.bmp", "keep me");
    const QString target = dir.file("muralo32.bmp");
    ASSERT_TRUE(QFile::link(other, target));
    Picbuf b;
    b.SetImage(QImage::fromData(Rgb32Image2x2("bmp"), "bmp"));
    b.FileName = target;
    b.ImageFormat = FormatBmp;
    ASSERT_EQ(b.Store(), 0);
    QFile o(other);
    ASSERT_TRUE(o.open(QIODevice::ReadOnly));
    EXPECT_EQ(o.readAll(), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QByteArray bmp = t.readAll();
    EXPECT_EQ(BmpBitCount(bmp), 24);
    // Byte 30 is the low byte of the header's compression field; 0 means uncompressed rows.
    EXPECT_EQ(bmp[30], 0); // no compression
    // A 54-byte header plus two rows, each 2 pixels x 3 bytes = 6 bytes padded to 8.
    EXPECT_EQ(bmp.size(), 54 + 2 * 8);
    Picbuf back;
    back.FileName = target;
    back.ImageFormat = FormatBmp;
    ASSERT_EQ(back.Load(), 0);
    EXPECT_EQ(back.Image().pixel(1, 0) & 0xffffff, kGreen);
    EXPECT_EQ(back.Image().pixel(0, 1) & 0xffffff, kBlue);
    // No stray temporary files are left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// The painted bitmap (and a stored JPEG) go through the program's one file
// writer: on a full disk the old file keeps every byte, no new copy is left
// and the failure is the disk's; a written file is its owner's alone.
TEST(PicbufStore, AFullDiskKeepsTheOldFileAndAWrittenOneIsTheOwnersAlone) {
    // A JPEG is also stored under the .bmp name, so both formats go through the same
    // replace-on-write path.
    for (const int format : {FormatBmp, FormatJpg}) {
        SCOPED_TRACE(format);
        TempFolder dir;
        const QByteArray old = "the bitmap the desktop shows";
        const QString target = dir.write("muralo32.bmp", old);
        ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ReadGroup | QFile::ReadOther));
        Picbuf b;
        b.SetImage(Noise(300, 200));
        b.ImageFormat = format;
        // The whole file's size, from a copy written elsewhere first.
        b.FileName = dir.file("elsewhere/whole");
        // The folder is made before Store runs; a missing folder makes Store fail with 76, as a
        // later case checks.
        QDir().mkpath(dir.file("elsewhere"));
        ASSERT_EQ(b.Store(), 0);
        const qint64 whole = QFileInfo(b.FileName).size();
        b.FileName = target;
        // The disk is made to fail with no room, with half the file's room and with one byte
        // short. Each time Store must return 61, the old bytes must remain and no leftover file
        // may sit beside the target.
        for (qint64 spare : {qint64(0), whole / 2, whole - 1}) {
            SCOPED_TRACE(spare);
            FullDisk disk(spare);
            Faults faults(&disk);
            EXPECT_EQ(b.Store(), 61);
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), old);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{"muralo32.bmp"});
        }
        // Once the disk works again, the file is written in full. It has mode 0600 even though the
        // old file was readable by group and others.
        ASSERT_EQ(b.Store(), 0);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(QFileInfo(target).size(), whole);
    }
}

// A missing folder gives the same 76 as loading does, and storing a buffer that holds no picture
// gives PicEmptyBuffer.
TEST(PicbufStore, FailuresCarryFileSystemNumbers) {
    TempFolder dir;
    Picbuf b;
    b.SetImage(Noise(4, 4));
    b.ImageFormat = FormatBmp;
    b.FileName = dir.file("missing/muralo32.bmp");
    EXPECT_EQ(b.Store(), 76);
    Picbuf empty;
    empty.FileName = dir.file("x.bmp");
    empty.ImageFormat = FormatBmp;
    EXPECT_EQ(empty.Store(), PicEmptyBuffer);
}

TEST(PicbufStore, TheFileWrittenRowByRowMatchesTheBitmapBuiltInMemory) {
    TempFolder dir;
    // A width of 3001 makes 9003 bytes a row, padded to 9004, so every row carries padding.
    const QImage noise = Noise(3001, 97); // odd width: padded rows, many writes
    QImage palette = Noise(13, 7).convertToFormat(QImage::Format_Indexed8);
    struct Case {
        const char* name;
        QImage image;
    };
    for (const Case& k :
         {Case{"rgb32", noise}, Case{"argb32", noise.convertToFormat(QImage::Format_ARGB32)},
          Case{"indexed8", palette},
          Case{"rgb888", Noise(5, 3).convertToFormat(QImage::Format_RGB888)}}) {
        SCOPED_TRACE(k.name);
        const QString path = dir.file(QString::fromLatin1(k.name) + ".bmp");
        // The file written row by row must be byte for byte the bitmap EncodeBmp24 builds in
        // memory, for each input format.
        ASSERT_EQ(WriteBmp24File(path, k.image), 0);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), EncodeBmp24(k.image));
    }
}

// Read back by the toolkit's own reader: every pixel, whatever the width
// leaves over from whole groups of pixels, and not a byte more than the
// bitmap holds.
TEST(PicbufStore, EveryPixelOfTheBitmapReadsBack) {
    TempFolder dir;
    for (int width = 1; width <= 9; ++width) {
        SCOPED_TRACE(width);
        const QImage noise = Noise(width, 3);
        const QString path = dir.file(QStringLiteral("w%1.bmp").arg(width));
        ASSERT_EQ(WriteBmp24File(path, noise), 0);
        // Each row of width x 3 bytes is padded to a multiple of four. At width 5 that is 15 bytes
        // padded to 16, so the file holds 54 + 16 * 3 = 102 bytes.
        EXPECT_EQ(QFileInfo(path).size(), 54 + (width * 3 + 3) / 4 * 4 * 3);
        QImage back(path, "bmp");
        ASSERT_EQ(back.size(), noise.size());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(back.pixel(x, y) & 0xffffff, noise.pixel(x, y) & 0xffffff)
                    << x << "," << y;
    }
}

// Quality is taken from ImageCompression; the output must begin with FF D8, the JPEG
// start-of-image marker.
TEST(PicbufStore, LowerJpegQualityGivesSmallerFiles) {
    Picbuf b;
    b.SetImage(Noise(152, 114));
    b.ImageFormat = FormatJpg;
    QByteArray high, low;
    b.ImageCompression = 95;
    ASSERT_EQ(b.StoreToBytes(high), 0);
    b.ImageCompression = 5;
    ASSERT_EQ(b.StoreToBytes(low), 0);
    EXPECT_LT(low.size(), high.size());
    EXPECT_EQ(uint8_t(low[0]), 0xFF);
    EXPECT_EQ(uint8_t(low[1]), 0xD8);
}

// The one size rule every decoder checks before taking pixel memory.
TEST(PictureSizeAllowed, SidesFromOneToTheLimitAndPixelsWithinIt) {
    // Each side must be at least 1 and at most kMaxImageSide, and the pixel count at most 10000 x
    // 10000, so 10000 x 10001 is refused. Values beyond 32 bits in either direction must not wrap
    // into an allowed size.
    const struct {
        qint64 w, h;
        bool allowed;
    } cases[] = {{1, 1, true},
                 {0, 10, false},
                 {10, 0, false},
                 {-5, 10, false},
                 {kMaxImageSide, 1, true},
                 {kMaxImageSide + 1, 1, false},
                 {10000, 10000, true},
                 {10000, 10001, false},
                 {1LL << 32, 1, false},
                 {1, -(1LL << 32), false}};
    for (const auto& c : cases) {
        EXPECT_EQ(PictureSizeAllowed(c.w, c.h), c.allowed) << c.w << "x" << c.h;
        // The QSize form is checked only where both sides fit in an int, so the 2^32 cases test
        // the qint64 form alone.
        if (c.w <= INT_MAX && c.h <= INT_MAX && c.w >= INT_MIN && c.h >= INT_MIN) {
            EXPECT_EQ(PictureSizeAllowed(QSize(int(c.w), int(c.h))), c.allowed);
        }
    }
}

} // namespace
