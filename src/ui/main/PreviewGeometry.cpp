#include "ui/main/PreviewGeometry.h"

#include "app/TextRules.h"
#include "platform/wallpaper/DesktopPainter.h"

namespace muralo {

std::optional<std::vector<QRect>> ScreenPreviewRects(const PreviewPlacement& pl) {
    if (pl.screen.width() <= 0 || pl.screen.height() <= 0) return std::nullopt;
    // A tile of no size cannot cover the screen: nothing is drawn.
    if (pl.tiled && (pl.target.width() <= 0 || pl.target.height() <= 0)) return std::nullopt;
    // The desktop's own placement, scaled to the box, so the miniature and
    // the desktop agree.
    WallpaperLayout l;
    l.screen = pl.screen;
    l.image = pl.target;
    l.tiled = pl.tiled;
    l.originX = pl.originX;
    l.originY = pl.originY;
    l.scaleX = double(pl.box.width()) / pl.screen.width();
    l.scaleY = double(pl.box.height()) / pl.screen.height();
    return WallpaperRects(l);
}

QPoint ImagePreviewPoint(QSize box, QSize thumbnail) {
    return {RoundHalfEven((box.width() - thumbnail.width()) / 2.0),
            RoundHalfEven((box.height() - thumbnail.height()) / 2.0)};
}

} // namespace muralo
