/*
 * Checks that WriteFastPng writes PNG data Qt decodes back to the same opaque colours, across
 * sizes and pixel formats, and that it returns false for a device that is not open or a null
 * image. Each case writes into an in-memory QBuffer, reloads it with QImage::loadFromData and
 * compares the RGB of every pixel.
 */
#include "platform/wallpaper/PngFile.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace muralo;

namespace {

// Draws in ARGB32 and then converts, so for Indexed8 the expected colours are the converted,
// palette-limited pixels rather than the drawn ones.
QImage Pattern(QSize size, QImage::Format format) {
    QImage img(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y,
                         qRgba((x * 37) & 255, (y * 91) & 255, (x ^ y) & 255, (x * 13) & 255));
    return img.convertToFormat(format);
}

} // namespace

TEST(FastPng, ReadsBackAsThePicturesColours) {
    const struct {
        const char* name;
        QImage image;
    } cases[] = {
        {"screen colours", Pattern(QSize(97, 61), QImage::Format_RGB32)},
        {"one pixel", Pattern(QSize(1, 1), QImage::Format_RGB32)},
        // Rows that cross the stored blocks' 65535-byte bounds, and rows
        // of 1285 bytes that fill exactly two blocks.
        {"several blocks", Pattern(QSize(301, 160), QImage::Format_RGB32)},
        {"blocks of whole rows", Pattern(QSize(428, 102), QImage::Format_RGB32)},
        // Transparency is not the desktop's: the colours stay, opaque.
        {"with alpha", Pattern(QSize(40, 7), QImage::Format_ARGB32)},
        {"another format", Pattern(QSize(33, 20), QImage::Format_RGB888)},
        {"a palette", Pattern(QSize(16, 16), QImage::Format_Indexed8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer out;
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(WriteFastPng(c.image, out));
        QImage back;
        ASSERT_TRUE(back.loadFromData(out.data(), "PNG"));
        // Masking with 0xffffff compares colour only, so the "with alpha" case passes as long as
        // the RGB survives with the alpha dropped.
        EXPECT_FALSE(back.hasAlphaChannel());
        ASSERT_EQ(back.size(), c.image.size());
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x)
                ASSERT_EQ(back.pixel(x, y) & 0xffffffu, c.image.pixel(x, y) & 0xffffffu)
                    << x << "," << y;
    }
}

TEST(FastPng, RefusesWhatItCannotWrite) {
    QBuffer closed;
    EXPECT_FALSE(WriteFastPng(Pattern(QSize(8, 8), QImage::Format_RGB32), closed));
    QBuffer out;
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_FALSE(WriteFastPng(QImage(), out));
    // A refused null image must leave the open device untouched, with no partial header written.
    EXPECT_TRUE(out.data().isEmpty());
}
