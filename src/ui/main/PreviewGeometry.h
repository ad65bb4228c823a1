#pragma once
// Where the screen preview draws the wallpaper's copies: the desktop's own
// placement rules (tiled from the origin, or one image at its origin, an
// axis with origin 0 centred) scaled to the preview box.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

namespace muralo {

struct PreviewPlacement {
    QSize box;    // the preview box in pixels (152 x 114)
    QSize screen; // the screen in pixels
    QSize target; // W x H, the wallpaper's size in pixels
    int originX = 0;
    int originY = 0;
    bool tiled = false;
};

// Every copy's rectangle in box pixels. nullopt when the placement cannot
// be drawn (a tiled target of width or height 0, or an empty screen).
std::optional<std::vector<QRect>> ScreenPreviewRects(const PreviewPlacement& pl);

// Where the image preview puts an unscaled thumbnail: centred, possibly at a
// negative point when it is larger than the box.
QPoint ImagePreviewPoint(QSize box, QSize thumbnail);

} // namespace muralo
