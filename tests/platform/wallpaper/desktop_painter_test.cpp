// The desktop painter and its geometry: what the Windows desktop shows for
// a bitmap with its tiling and origins.
#include "platform/wallpaper/DesktopPainter.h"

#include "support/DesktopOracle.h"
#include <QPainter>

#include <gtest/gtest.h>

using namespace muralo;

namespace {

// A bitmap whose every pixel differs from its neighbours and from the
// desktop colour, so a misplaced copy shows.
QImage patterned(int w, int h) {
    // Red and green come from x and y (times 7 and times 5, mod 256), and blue is always 200. For
    // example, pixel (3,2) is (21,10,200).
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, 200));
    return img;
}

} // namespace

TEST(WallpaperRects, FollowThePreviewRules) {
    struct Case {
        const char* what;
        // The cases below fill these fields, as their texts describe, with screen size, bitmap
        // size, tiled flag, the two origins and the two scale factors.
        WallpaperLayout layout;
        size_t count;
        QRect first;
        QRect last;
    };
    // Tiled from 0,0 on 640 x 480 with 100 x 100 tiles, the first tile starts one step up and left
    // at -100,-100. That gives columns -100 to 600 (8) and rows -100 to 400 (6), so 48 rects, the
    // last at 600,400. An origin of 30,40 shifts the grid to start at -70,-60 and end at 630,440,
    // still 48.
    const Case cases[] = {
        {"tiled 0,0: rows 0-5, columns 0-7, first at -100,-100",
         {QSize(640, 480), QSize(100, 100), true, 0, 0, 1.0, 1.0},
         48,
         QRect(-100, -100, 100, 100),
         QRect(600, 400, 100, 100)},
        {"single centred on both axes",
         {QSize(640, 480), QSize(100, 100), false, 0, 0, 1, 1},
         1,
         QRect(270, 190, 100, 100),
         QRect(270, 190, 100, 100)},
        {"centring rounds halves to even",
         {QSize(641, 481), QSize(100, 100), false, 0, 0, 1, 1},
         1,
         QRect(270, 190, 100, 100),
         QRect(270, 190, 100, 100)},
        {"X centred, Y at 100",
         {QSize(640, 480), QSize(100, 50), false, 0, 100, 1, 1},
         1,
         QRect(270, 100, 100, 50),
         QRect(270, 100, 100, 50)},
        {"origins kept as given",
         {QSize(640, 480), QSize(100, 50), false, -20, 1500, 1, 1},
         1,
         QRect(-20, 1500, 100, 50),
         QRect(-20, 1500, 100, 50)},
        {"larger than the screen starts negative",
         {QSize(640, 480), QSize(800, 600), false, 0, 0, 1, 1},
         1,
         QRect(-80, -60, 800, 600),
         QRect(-80, -60, 800, 600)},
        {"scaled to the 152 x 114 preview box",
         {QSize(640, 480), QSize(100, 100), false, 0, 100, 152.0 / 640, 114.0 / 480},
         1,
         QRect(64, 24, 24, 24),
         QRect(64, 24, 24, 24)},
        {"tiled origin inside the first tile shifts the grid",
         {QSize(640, 480), QSize(100, 100), true, 30, 40, 1, 1},
         48,
         QRect(-70, -60, 100, 100),
         QRect(630, 440, 100, 100)},
        {"an empty target gives nothing",
         {QSize(640, 480), QSize(0, 100), true, 0, 0, 1, 1},
         0,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rects = WallpaperRects(c.layout);
        ASSERT_EQ(rects.size(), c.count);
        // A bitmap with a zero side gives no rects, so there is no first or last to compare.
        if (c.count == 0) continue;
        // Centring gives (640-100)/2 = 270 and (480-100)/2 = 190. With 641 x 481 the halves 270.5
        // and 190.5 round to the even 270 and 190. An 800 x 600 bitmap gives -80,-60. Scaled by
        // 152/640: x 270 becomes 64.125 (64), y 100 becomes 23.75 (24), and the side 100 becomes
        // 24.
        EXPECT_EQ(rects.front(), c.first);
        EXPECT_EQ(rects.back(), c.last);
    }
}

TEST(WallpaperRects, TilesCoverTheScreenWhateverTheOrigin) {
    const QSize screen(1090, 700);
    const QImage bmp = patterned(100, 90);
    for (const QPoint origin :
         {QPoint(-20, 1500), QPoint(1500, -20), QPoint(99, 89), QPoint(-32000, 32000)}) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(origin.x()).arg(origin.y()).toStdString());
        const QImage painted =
            PaintDesktop(bmp, true, origin.x(), origin.y(), screen, QColor(1, 2, 3));
        // Only every 3rd column and 7th row are sampled to keep the 1090 x 700 screens quick; a
        // missing or shifted tile still shows.
        for (int y = 0; y < screen.height(); y += 7)
            for (int x = 0; x < screen.width(); x += 3)
                ASSERT_EQ(painted.pixel(x, y),
                          test::ExpectedDesktopPixel(bmp, true, origin.x(), origin.y(), screen,
                                                     qRgb(1, 2, 3), x, y))
                    << x << "," << y;
    }
}

TEST(PaintDesktop, MatchesTheDesktopPixelForPixel) {
    struct Case {
        bool tiled;
        int ox, oy;
    };
    // Single pictures at origins inside and past the screen edges, plus two tiled origins, each
    // compared with the oracle pixel for pixel.
    const Case cases[] = {{false, 0, 0},     {false, -20, 1500}, {false, 0, 100},
                          {false, 600, -30}, {true, 37, -15},    {true, 0, 0}};
    const QSize screen(320, 200);
    const QImage bmp = patterned(70, 45);
    const QRgb color = qRgb(0, 128, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tiled << " " << c.ox << "," << c.oy);
        const QImage painted = PaintDesktop(bmp, c.tiled, c.ox, c.oy, screen, QColor(color));
        ASSERT_EQ(painted.size(), screen);
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                ASSERT_EQ(painted.pixel(x, y),
                          test::ExpectedDesktopPixel(bmp, c.tiled, c.ox, c.oy, screen, color, x, y))
                    << x << "," << y;
    }
}

// A picture of the screen's size that covers it from the corner is the
// painting itself, not a copy; placed elsewhere it is painted as ever.
TEST(PaintDesktop, AScreenSizedPictureAtTheCornerIsThePainting) {
    struct Case {
        bool tiled;
        int ox, oy;
        bool itself;
    };
    const Case cases[] = {{false, 0, 0, true},
                          {true, 0, 0, true},
                          {true, 320, 200, true},
                          {false, 5, 0, false},
                          {true, 7, 3, false}};
    const QSize screen(320, 200);
    const QImage bmp = patterned(320, 200).convertToFormat(QImage::Format_RGB32);
    const QRgb color = qRgb(0, 128, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tiled << " " << c.ox << "," << c.oy);
        const QImage painted = PaintDesktop(bmp, c.tiled, c.ox, c.oy, screen, QColor(color));
        // Equal cache keys mean the returned image shares the bitmap's data rather than being a
        // new painting. The bitmap is converted to RGB32 first, the format the painting keeps.
        EXPECT_EQ(painted.cacheKey() == bmp.cacheKey(), c.itself);
        ASSERT_EQ(painted.size(), screen);
        ASSERT_EQ(painted.format(), QImage::Format_RGB32);
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                ASSERT_EQ(painted.pixel(x, y),
                          test::ExpectedDesktopPixel(bmp, c.tiled, c.ox, c.oy, screen, color, x, y))
                    << x << "," << y;
    }
}

TEST(PaintDesktop, NoBitmapLeavesTheDesktopColour) {
    // A null image paints only the colour, over the whole 40 x 30 screen.
    const QImage painted = PaintDesktop(QImage(), false, 0, 0, QSize(40, 30), QColor(10, 20, 30));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(painted.pixel(x, y), qRgb(10, 20, 30));
}

TEST(DrawWallpaper, StretchesTheThumbnailIntoEachScaledRect) {
    // The preview draws a 10 x 10 thumbnail of a 100 x 100 wallpaper tiled
    // on a 640 x 480 screen into a box a tenth of its size.
    QImage box(64, 48, QImage::Format_RGB32);
    // A black box under a white thumbnail: any pixel left black would mean a rect was missed or
    // drawn too small.
    box.fill(Qt::black);
    QImage thumb(10, 10, QImage::Format_RGB32);
    thumb.fill(Qt::white);
    // The 0.1 scale turns each 100 x 100 tile into 10 x 10 in the box. Tiled from 0,0, they cover
    // all 64 x 48 box pixels.
    WallpaperLayout l{QSize(640, 480), QSize(100, 100), true, 0, 0, 0.1, 0.1};
    {
        QPainter p(&box);
        DrawWallpaper(p, thumb, l);
    }
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(box.pixel(x, y), qRgb(255, 255, 255));
}
