#pragma once
// Paints the screen as the Windows desktop shows a wallpaper bitmap from its
// four desktop values: the bitmap, "TileWallpaper", "WallpaperOriginX" and
// "WallpaperOriginY", on the desktop colour. The same geometry serves the
// full-size painting handed to the desktop and the scaled screen preview.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <vector>

class QPainter;

namespace muralo {

struct WallpaperLayout {
    QSize screen;       // screen size in pixels
    QSize image;        // wallpaper size in pixels (W x H)
    bool tiled = false; // "TileWallpaper" 1
    int originX = 0;    // 0 centres a single image on that axis
    int originY = 0;
    double scaleX = 1.0; // drawing pixels per screen pixel
    double scaleY = 1.0;
};

// Where copies of the wallpaper land, in drawing pixels (screen pixels times
// the scale), each rectangle round(W x scaleX) by round(H x scaleY).
//
// Tiled: the grid starts one tile to the left of and above the tile corner
// nearest the origin, rows 0 to Int(screen height / H) + 1 and columns 0 to
// Int(screen width / W) + 1, so the tiles cover the screen whatever the
// origin; for 0 <= origin < W this is the preview's own grid,
// x = round((c x W + originX - W) x scaleX).
// Single: x0 = originX, or round((screen width - W) / 2) when originX is 0
// (likewise y); the one rectangle is at round(x0 x scaleX), round(y0 x scaleY).
// Rounding goes to the nearest integer, halves to the even neighbour.
// An empty image gives no rectangle.
std::vector<QRect> WallpaperRects(const WallpaperLayout& layout);

// Draws `picture` stretched into each rectangle of the layout on a painter
// whose origin is the screen's top-left corner. The caller clears the
// background. With scale 1 and picture of the wallpaper's own size this is
// a pixel copy.
void DrawWallpaper(QPainter& painter, const QImage& picture, const WallpaperLayout& layout);

// The whole screen as the desktop shows it: the desktop colour, then the
// bitmap at full size by WallpaperRects. A null bitmap leaves the colour.
QImage PaintDesktop(const QImage& bitmap, bool tiled, int originX, int originY, QSize screen,
                    const QColor& desktopColor);

// The same screen painted into `area` of a canvas the caller holds (one
// monitor of a larger root, say); nothing outside the area changes.
void PaintDesktopInto(QImage& canvas, const QRect& area, const QImage& bitmap, bool tiled,
                      int originX, int originY, const QColor& desktopColor);

} // namespace muralo
