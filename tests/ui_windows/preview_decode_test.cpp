#include "support/TempFolder.h"
#include "ui/windows/PreviewDecode.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace muralo;

namespace {

QImage Gradient(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 90));
    return img;
}

QImage Palette(int w, int h, int colours) {
    QImage img(w, h, QImage::Format_Indexed8);
    img.setColorCount(colours);
    for (int i = 0; i < colours; ++i)
        img.setColor(i, qRgb(i, 255 - i, (i * 7) & 255));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, (x + y) % colours);
    return img;
}

} // namespace

TEST(PreviewDecode, FormatCodesFollowTheExtension) {
    struct Case {
        const char* ext;
        int code;
    } cases[] = {{".TIF", 1}, {".tga", 2}, {".bmp", 3},  {".RLE", 3},  {".gif", 4}, {".pcx", 6},
                 {".Jpg", 7}, {".ico", 8}, {".png", 10}, {".jpeg", 0}, {"", 0},     {".wav", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PreviewFormatCode(c.ext), c.code) << c.ext;
}

TEST(PreviewDecode, ReportsSizeAndDepthOfTheStoredImage) {
    test::TempFolder tmp;
    struct Case {
        const char* name;
        QImage image;
        int depth;
    } cases[] = {
        {"true.jpg", Gradient(320, 200), 24},
        {"true.bmp", Gradient(64, 48), 24},
        {"pal.bmp", Palette(640, 480, 256), 8},
        {"pal16.bmp", Palette(40, 30, 16), 4},
        {"deep.png", Gradient(30, 30).convertToFormat(QImage::Format_RGBX64), 24},
        {"alpha.png", Gradient(30, 30).convertToFormat(QImage::Format_ARGB32), 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.file(c.name);
        ASSERT_TRUE(c.image.save(path));
        const DecodedPreview d = DecodePreview(path, 88);
        EXPECT_EQ(d.Error, 0);
        EXPECT_EQ(d.Width, c.image.width());
        EXPECT_EQ(d.Height, c.image.height());
        EXPECT_EQ(d.ColorDepth, c.depth);
        EXPECT_LE(std::max(d.Picture.width(), d.Picture.height()), 88);
    }
}

TEST(PreviewDecode, GifReportsItsPaletteDepth) {
    const DecodedPreview d = DecodePreview(MURALO_TEST_DATA "/pal30x20.gif", 88);
    ASSERT_EQ(d.Error, 0);
    EXPECT_EQ(d.Width, 30);
    EXPECT_EQ(d.Height, 20);
    EXPECT_EQ(d.ColorDepth, 8);
}

TEST(PreviewDecode, LargePhotoDecodesAtPreviewSize) {
    test::TempFolder tmp;
    const QString path = tmp.file("big.jpg");
    ASSERT_TRUE(Gradient(4000, 3000).save(path, "JPG", 80));
    const DecodedPreview d = DecodePreview(path, 88);
    ASSERT_EQ(d.Error, 0);
    EXPECT_EQ(d.Width, 4000);
    EXPECT_EQ(d.Height, 3000);
    EXPECT_EQ(d.Picture.width(), 88);
    EXPECT_EQ(d.Picture.height(), 66);
}

TEST(PreviewDecode, SmallImagesAreNotScaledUp) {
    test::TempFolder tmp;
    const QString path = tmp.file("small.png");
    ASSERT_TRUE(Gradient(20, 10).save(path));
    const DecodedPreview d = DecodePreview(path, 88);
    EXPECT_EQ(d.Picture.size(), QSize(20, 10));
}

TEST(PreviewDecode, FailuresCarryErrorNumbers) {
    test::TempFolder tmp;
    EXPECT_EQ(DecodePreview(tmp.file("missing.jpg"), 88).Error, 53);
    const QString junk = tmp.write("junk.jpg", QByteArray("this is not a picture at all"));
    const DecodedPreview d = DecodePreview(junk, 88);
    EXPECT_GE(d.Error, 20100);
    EXPECT_TRUE(d.Picture.isNull());
}
