#include "ui/main/PreviewGeometry.h"

#include "app/TextRules.h"

#include <cmath>

namespace muralo {

std::optional<std::vector<QRect>> ScreenPreviewRects(const PreviewPlacement& pl) {
    if (pl.screen.width() <= 0 || pl.screen.height() <= 0) return std::nullopt;
    const double sx = double(pl.box.width()) / pl.screen.width();
    const double sy = double(pl.box.height()) / pl.screen.height();
    const int W = pl.target.width(), H = pl.target.height();
    const int w = RoundHalfEven(W * sx), h = RoundHalfEven(H * sy);
    std::vector<QRect> out;
    if (pl.tiled) {
        if (W <= 0 || H <= 0) return std::nullopt;
        // One tile left of and above the origin, so the origin shifts the
        // grid and the whole box is covered.
        const int rows = int(std::floor(double(pl.screen.height()) / H)) + 1;
        const int cols = int(std::floor(double(pl.screen.width()) / W)) + 1;
        out.reserve(size_t(rows + 1) * size_t(cols + 1));
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c) {
                const int x = RoundHalfEven(c * W * sx + (pl.originX - W) * sx);
                const int y = RoundHalfEven(r * H * sy + (pl.originY - H) * sy);
                out.emplace_back(x, y, w, h);
            }
        return out;
    }
    const double x0 = pl.originX != 0 ? pl.originX : RoundHalfEven((pl.screen.width() - W) / 2.0);
    const double y0 = pl.originY != 0 ? pl.originY : RoundHalfEven((pl.screen.height() - H) / 2.0);
    out.emplace_back(RoundHalfEven(x0 * sx), RoundHalfEven(y0 * sy), w, h);
    return out;
}

QPoint ImagePreviewPoint(QSize box, QSize thumbnail) {
    return {RoundHalfEven((box.width() - thumbnail.width()) / 2.0),
            RoundHalfEven((box.height() - thumbnail.height()) / 2.0)};
}

} // namespace muralo
