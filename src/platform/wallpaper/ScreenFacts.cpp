#include "platform/wallpaper/ScreenFacts.h"

#include "platform/wallpaper/X11Monitors.h"

#include <QGuiApplication>
#include <QScreen>

// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include <X11/Xlib.h>

namespace muralo {

std::optional<ScreenFacts> X11ScreenFacts(const QString& displayName) {
    const QByteArray name = displayName.toLocal8Bit();
    if (name.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")) return std::nullopt;
    Display* d = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!d) return std::nullopt;
    const int screen = DefaultScreen(d);
    const QRect primary = PrimaryMonitor(ListX11Monitors(d));
    ScreenFacts f{DisplayWidth(d, screen), DisplayHeight(d, screen), DefaultDepth(d, screen)};
    if (!primary.isEmpty()) {
        f.width = primary.width();
        f.height = primary.height();
        f.left = primary.x();
        f.top = primary.y();
    }
    XCloseDisplay(d);
    return f;
}

std::optional<ScreenFacts> ToolkitScreenFacts() {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        if (auto x11 = X11ScreenFacts()) return x11;
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return std::nullopt;
    const QRect g = s->geometry();
    // The toolkit keeps a screen's corner and scales its size.
    const double r = s->devicePixelRatio();
    return ScreenFacts{qRound(g.width() * r), qRound(g.height() * r), s->depth(), g.x(), g.y()};
}

namespace {

// A screen's area in the screen's pixels: its corner as the toolkit has
// it, its size scaled.
QRect PixelArea(const QScreen* s) {
    const QRect g = s->geometry();
    const double r = s->devicePixelRatio();
    return {g.topLeft(), QSize(qRound(g.width() * r), qRound(g.height() * r))};
}

} // namespace

QPoint ToScreenPixels(QPoint toolkit) {
    const QScreen* s = QGuiApplication::screenAt(toolkit);
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return toolkit;
    const QPoint corner = s->geometry().topLeft();
    const double r = s->devicePixelRatio();
    return corner +
           QPoint(qRound((toolkit.x() - corner.x()) * r), qRound((toolkit.y() - corner.y()) * r));
}

QPoint FromScreenPixels(QPoint pixels) {
    const QScreen* s = nullptr;
    for (const QScreen* each : QGuiApplication::screens())
        if (PixelArea(each).contains(pixels)) {
            s = each;
            break;
        }
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return pixels;
    const QPoint corner = s->geometry().topLeft();
    const double r = s->devicePixelRatio();
    return corner +
           QPoint(qRound((pixels.x() - corner.x()) / r), qRound((pixels.y() - corner.y()) / r));
}

double PrimaryScale() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->devicePixelRatio() : 1.0;
}

QSize FromScreenPixels(QSize pixels) {
    const double r = PrimaryScale();
    return {qRound(pixels.width() / r), qRound(pixels.height() / r)};
}

} // namespace muralo
