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
    return ScreenFacts{g.width(), g.height(), s->depth(), g.x(), g.y()};
}

} // namespace muralo
