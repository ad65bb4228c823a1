/*
 * Checks that LoadPreview reports an image's original dimensions and colour depth, decodes large
 * photos at a reduced scale, and returns error numbers on failure. The helpers build RGB gradients
 * and indexed palette images in memory, and each case saves one to a temporary file and decodes it
 * at a preview size of 88.
 */
#include "support/TempFolder.h"
#include "ui/windows/PreviewDecode.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace muralo;

namespace {

// Each channel varies with position, so the image has many distinct colours and saves as true
// colour.
QImage Gradient(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 90));
    return img;
}

// Each pixel indexes the palette cyclically, so every one of the colours is used.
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

TEST(PreviewDecode, KeepsTheFilesSizeAndDepth) {
    test::TempFolder tmp;
    struct Case {
        const char* name;
        QImage image;
        int code;
        int depth;
    } cases[] = {
        {"true.jpg", Gradient(320, 200), FormatJpg, 24},
        {"true.bmp", Gradient(64, 48), FormatBmp, 24},
        {"pal.bmp", Palette(640, 480, 256), FormatBmp, 8},
        {"pal16.bmp", Palette(40, 30, 16), FormatBmp, 4},
        {"deep.png", Gradient(30, 30).convertToFormat(QImage::Format_RGBX64), FormatPng, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.file(c.name);
        ASSERT_TRUE(c.image.save(path));
        Picbuf buffer;
        // A return of 0 means success.
        EXPECT_EQ(LoadPreview(buffer, path, c.code, 88), 0);
        EXPECT_EQ(buffer.SourceWidth(), c.image.width());
        EXPECT_EQ(buffer.SourceHeight(), c.image.height());
        EXPECT_EQ(buffer.ColorDepth(), c.depth);
    }
    Picbuf gif;
    ASSERT_EQ(LoadPreview(gif, MURALO_TEST_DATA "/pal30x20.gif", FormatGif, 88), 0);
    EXPECT_EQ(gif.ColorDepth(), 8);
    EXPECT_EQ(gif.SourceWidth(), 30);
}

TEST(PreviewDecode, LargePhotoDecodesReducedButKnowsItsSize) {
    test::TempFolder tmp;
    const QString path = tmp.file("big.jpg");
    ASSERT_TRUE(Gradient(4000, 3000).save(path, "JPG", 80));
    Picbuf buffer;
    ASSERT_EQ(LoadPreview(buffer, path, FormatJpg, 88), 0);
    EXPECT_EQ(buffer.SourceWidth(), 4000);
    EXPECT_EQ(buffer.SourceHeight(), 3000);
    // Decoded at a reduced scale that still covers the preview.
    EXPECT_LT(buffer.Xresolution(), 4000);
    // The decoded height stays at or above the requested 88, so the picture can be scaled down
    // without being enlarged.
    EXPECT_GE(buffer.Yresolution(), 88);
    const QImage shown = PreviewPicture(buffer, QSize(88, 66));
    EXPECT_EQ(shown.size(), QSize(88, 66));
}

TEST(PreviewDecode, FailuresCarryErrorNumbers) {
    test::TempFolder tmp;
    Picbuf buffer;
    EXPECT_NE(LoadPreview(buffer, tmp.file("missing.jpg"), FormatJpg, 88), 0);
    const QString junk = tmp.write("junk.jpg", QByteArray("this is not a picture at all"));
    // Unreadable content gives an error number of at least 20100, and the buffer's ImageState is
    // left at 0.
    EXPECT_GE(LoadPreview(buffer, junk, FormatJpg, 88), 20100);
    EXPECT_EQ(buffer.ImageState(), 0);
}
