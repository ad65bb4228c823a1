/*
 * Lays out wallpaper copies with WallpaperRects and draws them. PaintDesktop and PaintDesktopInto
 * both fill with the desktop colour and then call DrawWallpaper with the same layout, so the
 * full-size painting and the preview share one geometry. PaintDesktop can skip the screen-sized
 * copy when the bitmap alone already is the painting.
 */
#include "platform/wallpaper/DesktopPainter.h"

#include <QPainter>
#include <cmath>

namespace muralo {

namespace {

// Nearest integer, halves to the even neighbour (the default rounding mode).
int roundEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// The tile phase in [0, size): where a tile corner falls left of the origin.
int phase(int origin, int size) {
    // % keeps the dividend's sign. For example, origin -10 with size 32 gives -10, which becomes
    // 22.
    const int p = origin % size;
    return p < 0 ? p + size : p;
}

} // namespace

std::vector<QRect> WallpaperRects(const WallpaperLayout& l) {
    std::vector<QRect> rects;
    const int w = l.image.width();
    const int h = l.image.height();
    if (w <= 0 || h <= 0) return rects;
    const int dw = roundEven(w * l.scaleX);
    const int dh = roundEven(h * l.scaleY);
    if (l.tiled) {
        // For example, height 600 with tile height 64 gives 10, and the loop runs r from 0 to 10,
        // giving 11 rows.
        const int rows = l.screen.height() / h + 1;
        const int cols = l.screen.width() / w + 1;
        // For example, originX 10 with w 32 gives -22, so columns land at -22, 10, 42 and so on.
        const int startX = phase(l.originX, w) - w;
        const int startY = phase(l.originY, h) - h;
        rects.reserve(static_cast<size_t>(rows + 1) * static_cast<size_t>(cols + 1));
        for (int r = 0; r <= rows; ++r) {
            // The scale is applied after the offset. With startY -54, h 64 and scaleY 0.25, row 1
            // lands at 2.5, which rounds to 2.
            const int y = roundEven((static_cast<double>(r) * h + startY) * l.scaleY);
            for (int c = 0; c <= cols; ++c) {
                const int x = roundEven((static_cast<double>(c) * w + startX) * l.scaleX);
                rects.emplace_back(x, y, dw, dh);
            }
        }
        return rects;
    }
    // For example, screen width 1025 and w 100 give 462.5, which rounds to 462. An origin of
    // exactly 0 always centres.
    const int x0 = l.originX != 0 ? l.originX : roundEven((l.screen.width() - w) / 2.0);
    const int y0 = l.originY != 0 ? l.originY : roundEven((l.screen.height() - h) / 2.0);
    rects.emplace_back(roundEven(x0 * l.scaleX), roundEven(y0 * l.scaleY), dw, dh);
    return rects;
}

void DrawWallpaper(QPainter& painter, const QImage& picture, const WallpaperLayout& layout) {
    if (picture.isNull()) return;
    for (const QRect& r : WallpaperRects(layout)) {
        // A same-size rectangle is drawn unscaled, as a plain pixel copy.
        if (r.size() == picture.size())
            painter.drawImage(r.topLeft(), picture);
        else
            painter.drawImage(r, picture);
    }
}

QImage PaintDesktop(const QImage& bitmap, bool tiled, int originX, int originY, QSize screen,
                    const QColor& desktopColor) {
    // A picture that covers the whole screen from its corner is the
    // painting itself: no screen-sized copy is made.
    if (bitmap.format() == QImage::Format_RGB32 && bitmap.size() == screen) {
        WallpaperLayout layout;
        layout.screen = screen;
        layout.image = bitmap.size();
        layout.tiled = tiled;
        layout.originX = originX;
        layout.originY = originY;
        for (const QRect& r : WallpaperRects(layout))
            if (r == QRect(QPoint(0, 0), screen)) return bitmap;
    }
    // The image is null when it could not be allocated, for example for an empty screen size.
    QImage out(screen, QImage::Format_RGB32);
    if (out.isNull()) return out;
    PaintDesktopInto(out, out.rect(), bitmap, tiled, originX, originY, desktopColor);
    return out;
}

void PaintDesktopInto(QImage& canvas, const QRect& area, const QImage& bitmap, bool tiled,
                      int originX, int originY, const QColor& desktopColor) {
    QPainter p(&canvas);
    // With Source, pixels are written as given instead of being blended onto what the canvas held.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setClipRect(area);
    // Only the colour's RGB value is used, so the fill is opaque.
    p.fillRect(area, QColor(desktopColor.rgb()));
    if (bitmap.isNull()) return;
    // A bitmap shows opaque, as the desktop draws it.
    const QImage opaque =
        bitmap.hasAlphaChannel() ? bitmap.convertToFormat(QImage::Format_RGB32) : bitmap;
    WallpaperLayout layout;
    // The area stands in for the screen, so centring and tiling are measured within it. The
    // translation then moves the result to the area's corner.
    layout.screen = area.size();
    layout.image = bitmap.size();
    layout.tiled = tiled;
    layout.originX = originX;
    layout.originY = originY;
    p.translate(area.topLeft());
    DrawWallpaper(p, opaque, layout);
}

} // namespace muralo
