#pragma once
// What the desktop shows at a pixel, worked out on its own from the bitmap,
// the tile flag and the origins, to check the painter and the backends.

#include <QImage>
#include <QSize>
#include <cmath>

namespace muralo::test {

inline int FloorMod(int a, int m) {
    return ((a % m) + m) % m;
}

inline QRgb ExpectedDesktopPixel(const QImage& bmp, bool tiled, int ox, int oy, QSize screen,
                                 QRgb color, int x, int y) {
    const int w = bmp.width(), h = bmp.height();
    if (tiled) return bmp.pixel(FloorMod(x - ox, w), FloorMod(y - oy, h));
    const int x0 = ox != 0 ? ox : static_cast<int>(std::nearbyint((screen.width() - w) / 2.0));
    const int y0 = oy != 0 ? oy : static_cast<int>(std::nearbyint((screen.height() - h) / 2.0));
    if (x < x0 || y < y0 || x >= x0 + w || y >= y0 + h) return color;
    return bmp.pixel(x - x0, y - y0);
}

} // namespace muralo::test
