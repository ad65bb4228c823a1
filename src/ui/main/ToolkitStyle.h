#pragma once
// The toolkit's own style for the whole program, with one difference that
// nobody sees: the pictures it draws from its own PNG files when the main
// window is made and first painted (the menu bar's overflow arrows, the
// group boxes' frame) are read as PNG. The style itself asks a reader to
// guess their format, and the guess starts every image plugin there is
// (WebP, SVG, TIFF, MNG, ...) with their libraries; a picture the program
// opens later starts them only then.

#include <QPixmap>
#include <QProxyStyle>

namespace muralo {

class ToolkitStyle : public QProxyStyle {
public:
    // Takes `base` over (the style the toolkit chose).
    explicit ToolkitStyle(QStyle* base) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

private:
    mutable QPixmap groupBoxFrame_;
    mutable bool groupBoxFrameRead_ = false;
};

} // namespace muralo
