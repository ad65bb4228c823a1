// Positioning's rules without a display: where the window goes, what its
// edges store, and the picture it shows.
#include "engine/ImageOps.h"
#include "support/FakeUserInterface.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"
#include "ui/main/Positioning.h"

#include <gtest/gtest.h>

using namespace muralo;
using namespace muralo::test;

TEST(PositionPlace, OriginsPlaceTheWindowAndItsEdgesComeBackAsOrigins) {
    const QSize screen(1024, 768);
    EXPECT_EQ(PositionWindowPlace(0, 50, QSize(200, 100), screen), QPoint(412, 49));
    EXPECT_EQ(PositionWindowPlace(-15, 1, QSize(200, 100), screen), QPoint(-16, 0));
    EXPECT_EQ(PositionWindowPlace(0, 0, QSize(201, 101), screen), QPoint(412, 334)); // 411.5, 333.5
    struct Case {
        int edge, origin;
    } cases[] = {{49, 50}, {0, 1}, {-1, 1}, {-2, -1}, {411, 412}, {40000, 32767}};
    for (const Case& c : cases)
        EXPECT_EQ(OriginForEdge(c.edge), c.origin) << c.edge;
}

TEST(PositioningPicture, ALargePhotographIsDecodedStraightToItsWallpaperSize) {
    TempFolder dir;
    QImage photo(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, ((x + y) / 9) & 255));
    const QString path = dir.write("photo.jpg", Encode(photo, "jpeg", 90));
    Program p;
    p.ScreenWidth = 800;
    p.ScreenHeight = 600;
    QueueHeader h;
    ImageEntry e;
    e.Path = path;
    e.ImageWidth = 1600;
    e.ImageHeight = 1200;
    e.ResizeMethod = 0; // proportional, to the screen
    FakeUserInterface ui;
    Picbuf shown;
    ASSERT_EQ(LoadPositioningPicture(p, ui, e, h, shown), 0);
    ASSERT_EQ(shown.Image().size(), QSize(800, 600));
    // The same pixels the shrinking decoder gives the wallpaper change.
    Picbuf wallpaper;
    wallpaper.ShrinkTo = QSize(800, 600);
    ASSERT_EQ(LoadImageFile(wallpaper, path, 0, FormatJpg), 0);
    ASSERT_EQ(wallpaper.Image().size(), QSize(800, 600));
    EXPECT_EQ(shown.Image(), wallpaper.Image());

    // A record whose size was never taken is sized by the file; a missing
    // file gives its error number.
    e.ImageWidth = e.ImageHeight = 0;
    ASSERT_EQ(LoadPositioningPicture(p, ui, e, h, shown), 0);
    EXPECT_EQ(shown.Image().size(), QSize(800, 600));
    e.Path = dir.file("gone.jpg");
    EXPECT_NE(LoadPositioningPicture(p, ui, e, h, shown), 0);
}
