/*
 * Opens a short-lived Xlib connection, reads the default screen's width, height and depth, and
 * closes it before returning.
 */
#include "platform/ScreenFacts.h"

#include <X11/Xlib.h>

namespace muralo {

std::optional<ScreenFacts> X11ScreenFacts(const QString& displayName) {
    const QByteArray name = displayName.toLocal8Bit();
    // With no name and no DISPLAY, returns at once without trying to connect.
    if (name.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")) return std::nullopt;
    Display* d = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!d) return std::nullopt;
    const int screen = DefaultScreen(d);
    ScreenFacts f{DisplayWidth(d, screen), DisplayHeight(d, screen), DefaultDepth(d, screen)};
    XCloseDisplay(d);
    return f;
}

} // namespace muralo
