/*
 * Checks EncodeJpeg on six pictures: true colour, with alpha, a four-colour palette, grey, a grey
 * palette and a single pixel. Each is encoded at quality 90 and read back by Qt's JPEG reader. The
 * decoded picture must keep its size, come back as 8-bit grey only when the source was grey, and
 * stay close in colour. A lower quality must give fewer bytes, and a null image must be refused.
 */
#include "platform/imaging/JpegWriter.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace muralo;

namespace {

// Red rises from left to right and green from top to bottom, with blue fixed at 90. Integer
// division keeps each channel below 255: at width 152 the last column, x 151, gets red 151*255/152
// = 253.
QImage Gradient(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), 90));
    return img;
}

// Mean absolute difference per channel over every pixel of a, from 0 to 255; b must be at least as
// large as a. On a 1x1 picture differing by 3 in red alone, the sum is 3 and the result 3/3 = 1.0.
double Difference(const QImage& a, const QImage& b) {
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

TEST(JpegWriter, GreyStaysGreyAndColourReadsBackClose) {
    const QImage colour = Gradient(QSize(152, 114));
    QImage greyPalette =
        colour.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_Indexed8);
    // Four flat colours, which a palette holds exactly.
    QImage blocks(152, 114, QImage::Format_RGB32);
    blocks.fill(QColor(200, 30, 30));
    for (int y = 0; y < 114; ++y)
        for (int x = 0; x < 152; ++x)
            if (x >= 64 || y >= 56)
                blocks.setPixel(x, y, x >= 64 && y >= 56 ? qRgb(20, 20, 220) : qRgb(30, 200, 30));
    const struct {
        const char* name;
        QImage image;
        bool grey;
    } cases[] = {
        {"colour", colour, false},
        {"colour with alpha", colour.convertToFormat(QImage::Format_ARGB32), false},
        {"colour palette", blocks.convertToFormat(QImage::Format_Indexed8), false},
        {"grey", colour.convertToFormat(QImage::Format_Grayscale8), true},
        {"grey palette", greyPalette, true},
        {"one pixel", colour.copy(5, 5, 1, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes;
        ASSERT_TRUE(EncodeJpeg(c.image, 90, bytes));
        QImage back;
        ASSERT_TRUE(back.loadFromData(bytes, "JPEG"));
        ASSERT_EQ(back.size(), c.image.size());
        // Only the two grey cases, including the indexed one built from grey, must decode as
        // Format_Grayscale8; every colour case must not.
        EXPECT_EQ(back.format() == QImage::Format_Grayscale8, c.grey);
        // Allows under 4 of 255 on average per channel at quality 90.
        EXPECT_LT(Difference(back, c.image), 4.0);
    }
    QByteArray small, large;
    ASSERT_TRUE(EncodeJpeg(colour, 20, small));
    ASSERT_TRUE(EncodeJpeg(colour, 95, large));
    // The same gradient at quality 20 and at quality 95 must differ in byte count.
    EXPECT_LT(small.size(), large.size());
    QByteArray none;
    EXPECT_FALSE(EncodeJpeg(QImage(), 90, none));
}
