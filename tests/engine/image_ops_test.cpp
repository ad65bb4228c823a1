// The image operations shared by rendering and the windows: format codes,
// resize planning, gamma mapping, thumbnails, resizing and screen colours.

#include "engine/ImageOps.h"
#include "support/FakeUserInterface.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"

#include <QColorSpace>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace muralo;
using namespace muralo::test;

namespace {

// Each row pairs an extension with the code ImageFormatOf must return. Case does not matter and
// the leading dot is optional, so "JPG" and ".jpg" both give 7. Several extensions share a code,
// such as .bmp and .rle. Near misses such as ".jpegs" and ".web", an empty string and an unknown
// extension all give 0.
TEST(ImageFormatOf, MapsExtensionsWithoutRegardToCase) {
    const struct {
        const char* ext;
        int code;
    } cases[] = {{".TIF", 1},   {".tga", 2},   {".Bmp", 3},   {".rle", 3},   {".gif", 4},
                 {".pcx", 6},   {".jpg", 7},   {"JPG", 7},    {".ico", 8},   {".png", 10},
                 {".jpeg", 7},  {".JPE", 7},   {".jfif", 7},  {".Tiff", 1},  {".webp", 11},
                 {"WEBP", 11},  {".heic", 12}, {".HEIF", 12}, {".avif", 13}, {".jxl", 14},
                 {".jpegs", 0}, {".web", 0},   {"", 0},       {".wav", 0}};
    // The extension goes into the failure message so that a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(ImageFormatOf(c.ext), c.code) << c.ext;
}

TEST(GammaParameter, FollowsTheProgramsMapping) {
    EXPECT_DOUBLE_EQ(GammaParameter(1.5), 3.0);
    EXPECT_NEAR(GammaParameter(1.99), 1.04, 1e-9);
    EXPECT_NEAR(GammaParameter(0.01), 9.95, 1e-9);
    EXPECT_DOUBLE_EQ(GammaParameter(0.5), 7.5);
    // The component turns the parameter back into the same gamma.
    EXPECT_NEAR(Picbuf::GammaForParameter(GammaParameter(1.5)), 1.5, 1e-9);
    EXPECT_NEAR(Picbuf::GammaForParameter(GammaParameter(0.25)), 0.25, 1e-9);
}

// One parameterised case holds the record's method, target and fixed size, the image's size,
// whether PlanResize should report a resize, and the target it should leave in Program.
struct PlanCase {
    const char* name;
    int method, target, fixedW, fixedH; // the record's own rule
    int w, h;                           // the image
    bool resized;
    int tw, th;
};

class PlanResizeTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanResizeTest, GivesTheFittedTarget) {
    const PlanCase& c = GetParam();
    Program p;
    p.ScreenWidth = 1024;
    p.ScreenHeight = 768;
    // Targets start at -1 so that a case expecting no resize can show that PlanResize left them
    // untouched.
    p.TargetWidth = -1;
    p.TargetHeight = -1;
    // Cases whose names start with Screen800 run on an 800 x 600 screen and the rest on 1024 x
    // 768, so "twice the screen" in the fixed-size cases means 2048 x 1536.
    if (QString(c.name).startsWith("Screen800")) p.ScreenWidth = 800, p.ScreenHeight = 600;
    ImageEntry e;
    e.ResizeMethod = int16_t(c.method);
    e.ResizeTarget = int16_t(c.target);
    e.FixedWidth = int16_t(c.fixedW);
    e.FixedHeight = int16_t(c.fixedH);
    // The header's rules matter only for method 3. An image narrower than 320 or lower than 200
    // takes the small rule, and anything else takes the large one.
    QueueHeader h;
    h.ThresholdWidth = 320;
    h.ThresholdHeight = 200;
    h.SmallMethod = 1; // stretch small images to 640 x 480
    h.SmallTarget = 1;
    h.SmallFixedWidth = 640;
    h.SmallFixedHeight = 480;
    h.LargeMethod = 0; // large ones proportionally to the screen
    h.LargeTarget = 0;
    // PlanResize returns whether a resize is planned and writes the target into p. In the
    // fixed-size cases each side is first cut to twice the screen: 3000 x 700 becomes 2048 x 700,
    // and an 800 x 400 image fitted proportionally inside the cut 2048 x 1536 gives 2048 x 1024.
    EXPECT_EQ(PlanResize(p, e, h, c.w, c.h), c.resized);
    EXPECT_EQ(p.TargetWidth, c.tw);
    EXPECT_EQ(p.TargetHeight, c.th);
}

// A 600 x 800 image fitted to 1024 x 768 is bound by height: 600 * 768 / 800 = 576. An 8 x 1 image
// gives 100 x 12.5 in a 100 x 100 box and 108 x 13.5 in a 108 x 108 box; these are expected as 12
// and 14, so halves go to the even side. 320 x 240 is not below either threshold, so it is large.
// A 30000 x 1 strip keeps a height of 1 rather than 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanResizeTest,
    ::testing::Values(
        PlanCase{"Screen800EqualRatios", 0, 0, 0, 0, 1024, 768, true, 800, 600},
        PlanCase{"TallToWideScreen", 0, 0, 0, 0, 600, 800, true, 576, 768},
        PlanCase{"ThinToFixed100", 0, 1, 100, 100, 8, 1, true, 100, 12},
        PlanCase{"ThinToFixed108", 0, 1, 108, 108, 8, 1, true, 108, 14},
        PlanCase{"StretchKeepsTarget", 1, 1, 300, 50, 8, 1, true, 300, 50},
        PlanCase{"SameSizeStillTrue", 0, 0, 0, 0, 1024, 768, true, 1024, 768},
        PlanCase{"NoneLeavesTarget", 2, 0, 0, 0, 100, 100, false, -1, -1},
        PlanCase{"UnknownMethod", 7, 0, 0, 0, 100, 100, false, -1, -1},
        PlanCase{"DefaultExactlyThresholdWideIsLarge", 3, 0, 0, 0, 320, 240, true, 1024, 768},
        PlanCase{"DefaultNarrowIsSmall", 3, 0, 0, 0, 319, 500, true, 640, 480},
        PlanCase{"DefaultLowIsSmall", 3, 0, 0, 0, 640, 199, true, 640, 480},
        PlanCase{"ZeroFixedTargetIsNotResized", 0, 1, 0, 0, 100, 100, false, -1, -1},
        PlanCase{"VeryThinKeepsOnePixel", 0, 0, 0, 0, 30000, 1, true, 1024, 1},
        // A record's fixed size stays within twice the screen's side,
        // as the dialogs keep a typed one.
        PlanCase{"FixedBeyondTwiceTheScreenStretch", 1, 1, 10000, 10000, 64, 48, true, 2048, 1536},
        PlanCase{"FixedWideBeyondTwiceTheScreen", 1, 1, 16000, 6000, 64, 48, true, 2048, 1536},
        PlanCase{"FixedBeyondOneSideOnly", 1, 1, 3000, 700, 64, 48, true, 2048, 700},
        PlanCase{"FixedProportionalBounded", 0, 1, 10000, 10000, 800, 400, true, 2048, 1024},
        PlanCase{"FixedTwiceTheScreenKept", 1, 1, 2048, 1536, 64, 48, true, 2048, 1536}),
    [](const auto& info) { return std::string(info.param.name); });

// However large the screen, a target never passes the pixel limit: the
// same shape, smaller.
TEST(ResizedSize, StaysWithinThePixelLimit) {
    ImageEntry e;
    e.ResizeMethod = 1;
    e.ResizeTarget = 1;
    e.FixedWidth = 30000;
    e.FixedHeight = 30000;
    const QueueHeader h;
    // The first argument is the screen. At 30000 x 30000, twice the screen allows the whole fixed
    // size, so only the pixel limit can bound it. The result must stay square and use at least 99
    // percent of kMaxImagePixels.
    const auto big = ResizedSize(QSize(30000, 30000), e, h, 64, 48);
    ASSERT_TRUE(big.has_value());
    EXPECT_TRUE(PictureSizeAllowed(*big)) << big->width() << "x" << big->height();
    EXPECT_EQ(big->width(), big->height());
    EXPECT_GE(qint64(big->width()) * big->height(), kMaxImagePixels * 99 / 100);
    e.ResizeTarget = 0;
    // Target 0 with the stretch method takes the screen size itself, 32000 x 16000. Scaled down
    // into the pixel limit, it must keep that 2:1 shape.
    const auto wide = ResizedSize(QSize(32000, 16000), e, h, 64, 48);
    ASSERT_TRUE(wide.has_value());
    EXPECT_TRUE(PictureSizeAllowed(*wide)) << wide->width() << "x" << wide->height();
    EXPECT_NEAR(double(wide->width()) / wide->height(), 2.0, 0.01);
}

// Method 3 defers to the header. With both the small and the large method at 2, neither a 100 x
// 100 nor a 2000 x 2000 image is resized.
TEST(PlanResize, DefaultsBothNoneNeverResize) {
    Program p;
    p.ScreenWidth = 1024;
    p.ScreenHeight = 768;
    ImageEntry e;
    e.ResizeMethod = 3;
    QueueHeader h;
    h.ThresholdWidth = 320;
    h.ThresholdHeight = 200;
    h.SmallMethod = 2;
    h.LargeMethod = 2;
    EXPECT_FALSE(PlanResize(p, e, h, 100, 100));
    EXPECT_FALSE(PlanResize(p, e, h, 2000, 2000));
}

// The box is 152 x 114, the fit is proportional, fractions are dropped and each side is at least
// 1. 1280 x 1024 gives 152 x 121.6, kept as 121; 600 x 800 gives 85.5, kept as 85; 30000 x 10
// gives 152 x 1.
TEST(ThumbnailSize, SidesOf152Or114) {
    EXPECT_EQ(ThumbnailSize(1024, 768), QSize(152, 114));
    EXPECT_EQ(ThumbnailSize(1280, 1024), QSize(152, 121));
    EXPECT_EQ(ThumbnailSize(500, 500), QSize(114, 114));
    EXPECT_EQ(ThumbnailSize(600, 800), QSize(85, 114));
    EXPECT_EQ(ThumbnailSize(30000, 10), QSize(152, 1));
}

// Builds a pseudo-random RGB32 image that repeats exactly for a given seed. Each pixel advances a
// linear congruential seed: red comes from its top byte, green from the byte below, and blue from
// x + y. The same seed always gives the same picture, and JPEG cannot compress it much.
QImage Noise(int w, int h, uint32_t seed = 7) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            img.setPixel(x, y, qRgb(int(seed >> 24), int(seed >> 16) & 255, (x + y) & 255));
        }
    return img;
}

// Each test gets a fresh temporary folder as the program folder. load writes the picture encoded
// at quality 95 and decodes it into image with the given format code, ready for MakeThumbnail.
struct ThumbFixture : ::testing::Test {
    TempFolder dir;
    Program p;
    FakeUserInterface ui;
    ImageEntry e;
    Picbuf image, thumb;
    void SetUp() override { p.ProgramFolder = dir.path(); }
    void load(const QString& name, const QImage& img, const char* format, int code) {
        e.Path = dir.write(name, Encode(img, format, 95));
        ASSERT_EQ(LoadImageFile(image, e.Path, 0, code), 0);
    }
};

TEST_F(ThumbFixture, MakesACompactJpegAndFillsTheCachedFacts) {
    // Noise does not compress: the quality has to come down to fit.
    load("noise.png", Noise(1280, 1024), "png", FormatPng);
    // MakeThumbnail fills the record's cached facts from the decoded image and from the file:
    // size, depth, the thumbnail flag and the file's modified date. It also marks the entry
    // changed and releases FileBusy.
    ASSERT_TRUE(MakeThumbnail(p, ui, e, thumb, image));
    EXPECT_EQ(e.ImageWidth, 1280);
    EXPECT_EQ(e.ImageHeight, 1024);
    EXPECT_EQ(e.ColorDepth, 24);
    EXPECT_EQ(e.HasThumbnail, -1);
    // 4000 bytes is the room the record gives a thumbnail.
    EXPECT_LE(e.Thumbnail.size(), 4000);
    EXPECT_TRUE(e.FileDate.IsDate());
    QDateTime mtime;
    ASSERT_EQ(FileModifiedTime(e.Path, mtime), 0);
    EXPECT_TRUE(FileDateMatches(e.FileDate, mtime));
    EXPECT_TRUE(p.EntryChanged);
    EXPECT_FALSE(p.FileBusy);
    EXPECT_TRUE(ui.messages.empty());

    Picbuf shown;
    // LoadThumbnail decodes the stored bytes back; 1280 x 1024 maps to 152 x 121.
    ASSERT_TRUE(LoadThumbnail(p, e, shown));
    EXPECT_EQ(shown.Xresolution(), 152);
    EXPECT_EQ(shown.Yresolution(), 121);
    EXPECT_FALSE(p.FileBusy);
}

// A flat colour compresses well, so the thumbnail keeps close to the source colour: a blue of 90
// must come back within 3.
TEST_F(ThumbFixture, KeepsHighQualityWhenItFits) {
    QImage flat(500, 500, QImage::Format_RGB32);
    flat.fill(qRgb(30, 60, 90));
    load("flat.png", flat, "png", FormatPng);
    ASSERT_TRUE(MakeThumbnail(p, ui, e, thumb, image));
    Picbuf shown;
    ASSERT_TRUE(LoadThumbnail(p, e, shown));
    EXPECT_EQ(QSize(shown.Xresolution(), shown.Yresolution()), QSize(114, 114));
    EXPECT_NEAR(qBlue(shown.Image().pixel(50, 50)), 90, 3);
}

// The first quantisation table (the luminance one) of a JPEG stream.
QByteArray FirstQuantTable(const QByteArray& jpg) {
    // Walks the marker segments that follow the start-of-image marker. Each segment is FF, a
    // marker byte, and a two-byte big-endian length that counts itself but not the marker, hence i
    // += 2 + len. For DQT (0xDB) the table starts after the precision and table-id byte, at i + 5,
    // and 64 entries are taken. Reaching SOS (0xDA), or a byte that is not FF, returns an empty
    // array.
    for (int i = 2; i + 4 < jpg.size();) {
        if (uint8_t(jpg[i]) != 0xFF) return {};
        const int marker = uint8_t(jpg[i + 1]);
        const int len = (uint8_t(jpg[i + 2]) << 8) | uint8_t(jpg[i + 3]);
        if (marker == 0xDB) return jpg.mid(i + 5, 64);
        if (marker == 0xDA) return {};
        i += 2 + len;
    }
    return {};
}

TEST_F(ThumbFixture, StoresTheThumbnailAtTheFirstQualityThatFits) {
    // A picture with some detail: 95 is too big for the record, a middle
    // quality fits.
    QImage photo(1024, 768, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb((x / 3) & 255, (y / 2) & 255, ((x ^ y) / 4) & 255));
    load("photo.png", photo, "png", FormatPng);
    ASSERT_TRUE(MakeThumbnail(p, ui, e, thumb, image));

    // Re-encodes the thumbnail picture at 95, 90, down to 10, and keeps the first quality that
    // fits in 4000 bytes. The asserts require a middle quality so that the comparison can tell it
    // apart from both ends.
    int fits = 0;
    QByteArray fresh;
    for (int q = 95; q > 4; q -= 5) {
        fresh = Encode(thumb.Image(), "jpeg", q);
        if (fresh.size() <= 4000) {
            fits = q;
            break;
        }
    }
    ASSERT_GT(fits, 5);
    ASSERT_LT(fits, 95);
    const QByteArray stored = e.Thumbnail;
    // Equal luminance tables mean the stored thumbnail was encoded at that same quality. The check
    // against quality 5 shows that the tables do differ between qualities.
    EXPECT_EQ(FirstQuantTable(stored), FirstQuantTable(fresh)) << "quality " << fits;
    EXPECT_NE(FirstQuantTable(stored), FirstQuantTable(Encode(thumb.Image(), "jpeg", 5)));
    // Nothing of a larger attempt is left behind the image's end.
    EXPECT_EQ(stored.size(), fresh.size());
    EXPECT_TRUE(stored.endsWith("\xFF\xD9"));
}

// With a size hint, LoadImageFile decodes the JPEG scaled down. An eighth, 1600 / 8 = 200, still
// covers 152 x 114, yet the record must keep the file's full 1600 x 1200.
TEST_F(ThumbFixture, ScaledJpegDecodeKeepsTheFilesSizeInTheRecord) {
    load("big.jpg", Noise(1600, 1200), "jpeg", FormatJpg);
    ASSERT_EQ(LoadImageFile(image, e.Path, 0, FormatJpg, QSize(152, 114)), 0);
    EXPECT_EQ(image.Xresolution(), 200); // an eighth: 1600 x 1200 to cover 152 x 114
    ASSERT_TRUE(MakeThumbnail(p, ui, e, thumb, image));
    EXPECT_EQ(e.ImageWidth, 1600);
    EXPECT_EQ(e.ImageHeight, 1200);
}

// The markers of a JPEG stream before its first scan.
std::vector<int> HeaderMarkers(const QByteArray& jpg) {
    std::vector<int> markers;
    // Works like FirstQuantTable but collects every marker up to and including SOS, and stops
    // early at a byte that is not FF.
    for (int i = 2; i + 4 < jpg.size();) {
        if (uint8_t(jpg[i]) != 0xFF) break;
        const int marker = uint8_t(jpg[i + 1]);
        markers.push_back(marker);
        if (marker == 0xDA) break;
        i += 2 + ((uint8_t(jpg[i + 2]) << 8) | uint8_t(jpg[i + 3]));
    }
    return markers;
}

TEST_F(ThumbFixture, APhotosColourProfileAndCommentsStayOutOfTheThumbnail) {
    // Photographs carry a colour profile and comments of several kilobytes,
    // more than a whole thumbnail may take: they are not the picture.
    QList<uint16_t> curve;
    // A 2048-entry transfer curve makes the ICC profile alone larger than 4000 bytes, so a
    // thumbnail that copied it could not fit; the assert guards that premise.
    for (int i = 0; i < 2048; ++i)
        curve.append(uint16_t(i * 65535 / 2047));
    const QColorSpace profiled(QColorSpace::Primaries::SRgb, curve);
    ASSERT_GT(profiled.iccProfile().size(), 4000);
    const struct {
        const char* name;
        bool profile;
        bool comment;
        bool progressive;
    } cases[] = {{"profile.jpg", true, false, false},
                 {"comment.jpg", false, true, false},
                 {"progressive.jpg", true, true, true}};
    // Each case writes a flat 1024 x 640 photo with a profile, with a 5000-character comment, or
    // with both in a progressive stream. The thumbnail must fit, end with the EOI marker FF D9 and
    // carry no APP2 or COM segment. It must also decode at 152 x 95 (640 * 152 / 1024) with its
    // red kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage photo(1024, 640, QImage::Format_RGB32);
        photo.fill(qRgb(200, 120, 40));
        if (c.profile) photo.setColorSpace(profiled);
        if (c.comment) photo.setText("Description", QString(5000, QChar('x')));
        // The record is reset so that facts from the previous case do not carry over.
        e = ImageEntry{};
        e.Path = dir.write(c.name, Encode(photo, "jpeg", 90, c.progressive));
        ASSERT_EQ(LoadImageFile(image, e.Path, 0, FormatJpg, QSize(152, 114)), 0);
        ASSERT_TRUE(MakeThumbnail(p, ui, e, thumb, image));
        EXPECT_LE(e.Thumbnail.size(), 4000);
        EXPECT_TRUE(e.Thumbnail.endsWith("\xFF\xD9"));
        const std::vector<int> markers = HeaderMarkers(e.Thumbnail);
        EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE2), 0); // the profile
        EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xFE), 0); // comments
        Picbuf shown;
        ASSERT_TRUE(LoadThumbnail(p, e, shown));
        EXPECT_EQ(QSize(shown.Xresolution(), shown.Yresolution()), QSize(152, 95));
        EXPECT_NEAR(qRed(shown.Image().pixel(70, 40)), 200, 4);
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ThumbFixture, BacksOffWhileTheQueueFileIsBusy) {
    load("a.png", Noise(40, 30), "png", FormatPng);
    // FileBusy is already set by another holder, so both calls give up. No thumbnail is recorded,
    // and the guard stays set because these calls never took it.
    p.FileBusy = true;
    EXPECT_FALSE(MakeThumbnail(p, ui, e, thumb, image));
    EXPECT_EQ(e.HasThumbnail, 0);
    Picbuf shown;
    EXPECT_FALSE(LoadThumbnail(p, e, shown));
    EXPECT_TRUE(p.FileBusy); // still the other holder's
}

TEST_F(ThumbFixture, AFailedDateReadLeavesWhatWasSetAndReleasesTheGuard) {
    load("a.png", Noise(40, 30), "png", FormatPng);
    // Removing the file after decoding makes the modified-date read fail. MakeThumbnail must then
    // report failure, leave FileDate unset and EntryChanged false, and still clear FileBusy.
    QFile::remove(e.Path);
    EXPECT_FALSE(MakeThumbnail(p, ui, e, thumb, image));
    EXPECT_FALSE(e.FileDate.IsDate());
    EXPECT_FALSE(p.EntryChanged);
    EXPECT_FALSE(p.FileBusy);
}

// At the same size ResizeBuffer returns 0 and leaves the picture untouched. Any other size, even
// of a different shape, is scaled to exactly that size at 24-bit depth.
TEST(ResizeBuffer, ScalesThroughTheSecondBufferOrDoesNothing) {
    Program p;
    Picbuf image, second;
    image.SetImage(Noise(64, 48));
    const QImage before = image.Image();
    ASSERT_EQ(ResizeBuffer(p, image, second, 64, 48), 0);
    EXPECT_EQ(image.Image(), before);
    ASSERT_EQ(ResizeBuffer(p, image, second, 32, 40), 0);
    EXPECT_EQ(QSize(image.Xresolution(), image.Yresolution()), QSize(32, 40));
    EXPECT_EQ(image.ColorDepth(), 24);
}

// Collects the distinct colours of an image, with alpha masked off.
std::set<QRgb> Colours(const QImage& img) {
    std::set<QRgb> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out.insert(img.pixel(x, y) & 0xffffff);
    return out;
}

// Counts timer holds and releases so that a test can check they pair up.
struct TimerUi : FakeUserInterface {
    int held = 0, released = 0;
    void HoldTimers() override { ++held; }
    void ReleaseTimers() override { ++released; }
};

// Reduced for an 8-bit screen, the noise picture gets 8-bit depth and a 256-entry palette. Around
// the work the timers are held and released once, and the hourglass is shown and the pointer
// restored once.
TEST(FitColorsToScreen, EightBitScreensGet236ColoursAndTheSystemTwenty) {
    TimerUi ui;
    Picbuf b;
    b.SetImage(Noise(120, 90));
    FitColorsToScreen(ui, b, 8);
    EXPECT_EQ(b.ColorDepth(), 8);
    EXPECT_EQ(b.Image().colorCount(), 256);
    EXPECT_LE(Colours(b.Image()).size(), 256u);
    EXPECT_EQ(ui.held, 1);
    EXPECT_EQ(ui.released, 1);
    EXPECT_EQ(ui.hourglassShown, 1);
    EXPECT_EQ(ui.pointerRestored, 1);
}

// At screen depth 4 the result has 4-bit depth and at most 16 distinct colours.
TEST(FitColorsToScreen, FourBitScreensGetSixteenAfterTheRetry) {
    TimerUi ui;
    Picbuf b;
    b.SetImage(Noise(120, 90));
    FitColorsToScreen(ui, b, 4);
    EXPECT_EQ(b.ColorDepth(), 4);
    EXPECT_LE(Colours(b.Image()).size(), 16u);
}

// 16- and 24-bit screens never reduce. The 24-bit noise stays 24-bit without holding the timers,
// and a PCX of few colours is raised to 24 bits in RGB32.
TEST(FitColorsToScreen, DeepScreensNeverReduceAndFewColoursAreIncreased) {
    TimerUi ui;
    Picbuf b;
    b.SetImage(Noise(20, 20));
    FitColorsToScreen(ui, b, 16);
    EXPECT_EQ(b.ColorDepth(), 24);
    EXPECT_EQ(ui.held, 0);
    TempFolder dir;
    const QString pcx = dir.write("a.pcx", MakePcx(1, 1, 8, 1, {QByteArray("\xF0\x00", 2)}));
    ASSERT_EQ(LoadImageFile(b, pcx, 0, FormatPcx), 0);
    FitColorsToScreen(ui, b, 24);
    EXPECT_EQ(b.ColorDepth(), 24);
    EXPECT_EQ(b.Image().format(), QImage::Format_RGB32);
}

// The folder "gone" does not exist, so storing fails. Exactly one message must name the path, and
// UiBusy must come back false.
TEST(StoreImageFile, AFailureIsShownForThePathAndClearsUiBusy) {
    TempFolder dir;
    Program p;
    FakeUserInterface ui;
    p.UiBusy = true;
    Picbuf b;
    b.SetImage(Noise(8, 8));
    StoreImageFile(p, ui, dir.file("gone/muralo32.bmp"), b, FormatBmp, 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.startsWith("There is a problem reading the file named " +
                                               dir.file("gone/muralo32.bmp")));
    EXPECT_FALSE(p.UiBusy);
}

// The icon is transparent except for a blue 8 x 8 centre. It must load at 4-bit depth, with the
// transparent pixels drawn on grey 0xC0C0C0 and the centre kept blue.
TEST(LoadIconImage, DrawsTheIconOnGreyInSixteenColours) {
    TempFolder dir;
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            icon.setPixel(x, y, 0xff0000ff);
    const QString path = dir.write("a.ico", Encode(icon, "ico"));
    Picbuf b;
    LoadIconImage(b, path);
    ASSERT_EQ(b.ImageState(), 1);
    EXPECT_EQ(QSize(b.Xresolution(), b.Yresolution()), QSize(16, 16));
    EXPECT_EQ(b.ColorDepth(), 4);
    EXPECT_EQ(b.Image().pixel(0, 0) & 0xffffff, 0xc0c0c0u);
    EXPECT_EQ(b.Image().pixel(8, 8) & 0xffffff, 0x0000ffu);
}

} // namespace
