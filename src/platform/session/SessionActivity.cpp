/*
 * Answers the session questions from the X server and the session bus. The constructor gives the X
 * wrapper the display name and a flag that leaves it unopened. That flag is set only when no name
 * is given and either WAYLAND_DISPLAY is set or DISPLAY is empty; otherwise the display opens at
 * the first query. Each X query runs under an XErrorTrap, so a window that vanished turns into
 * nullopt or false. ScreenSaverRunning asks the X extension first and the session bus only when
 * askSessionBus_ is set. ForegroundWindow and TaskbarRect read EWMH properties of the root window,
 * and TaskbarRect hands the current desktop's work area to TaskbarFromWorkArea.
 */
#include "platform/session/SessionActivity.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
// After the toolkit's headers: Xlib defines Status and Bool.
#include "platform/session/SessionDisplay.h"
#include "platform/session/XErrorTrap.h"

#include <algorithm>
#include <vector>

namespace muralo {

// Measures the strip outside the work area on each side and picks the widest; ties go to bottom,
// then top, then left, then right. Example: a 1920 x 1080 screen with work area 0, 0, 1920, 1040
// gives bottom = 40, so the result is 0, 1040, 1920, 1080. A work area equal to the screen makes
// every strip 0 and gives nullopt, as does a non-positive screen size.
std::optional<PixelRect> TaskbarFromWorkArea(const PixelRect& wa, int sw, int sh) {
    const int top = wa.top;
    const int left = wa.left;
    const int right = sw - wa.right;
    const int bottom = sh - wa.bottom;
    const int widest = std::max({top, left, right, bottom});
    if (widest <= 0 || sw <= 0 || sh <= 0) return std::nullopt;
    if (bottom == widest) return PixelRect{0, wa.bottom, sw, sh};
    if (top == widest) return PixelRect{0, 0, sw, wa.top};
    if (left == widest) return PixelRect{0, 0, wa.left, sh};
    return PixelRect{wa.right, 0, sw, sh};
}

namespace {

// One property of a window, as 32-bit items (longs on the client side).
std::vector<unsigned long> CardinalProperty(Display* d, Window w, Atom property, Atom type) {
    std::vector<unsigned long> out;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads at most 1024 items. A failed request, or a property of another type or format, leaves
    // the vector empty.
    if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actualType, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (actualType == type && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            out.assign(items, items + count);
        }
        XFree(data);
    }
    return out;
}

} // namespace

// Only SessionDisplay with its constructors, declared here so that the header does not need Xlib.
struct SystemSessionActivity::X : SessionDisplay {
    using SessionDisplay::SessionDisplay;
};

// A Wayland session keeps its windows to itself; an X display there is only
// XWayland, whose idea of the front window is not the person's.
SystemSessionActivity::SystemSessionActivity(const QString& displayName, bool askSessionBus)
    : x_(std::make_unique<X>(displayName, displayName.isEmpty() &&
                                              (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                                               qEnvironmentVariableIsEmpty("DISPLAY")))),
      askSessionBus_(askSessionBus) {}

// Defaulted here, where X is complete, because destroying the unique_ptr<X> needs the full type.
SystemSessionActivity::~SystemSessionActivity() = default;

// False without a display or without the extension. Only the ScreenSaverOn state counts.
bool SystemSessionActivity::X11ScreenSaverOn() {
    Display* d = x_->get();
    if (!d || !x_->hasScreenSaver()) return false;
    XErrorTrap trap(d);
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return false;
    bool on = false;
    // failed() syncs, so an error from the query is caught before the state is believed.
    if (XScreenSaverQueryInfo(d, DefaultRootWindow(d), info) && !trap.failed())
        on = info->state == ScreenSaverOn;
    XFree(info);
    return on;
}

// Tries the services in order and skips any that is not registered. The first valid GetActive
// reply wins, and each call blocks for at most 1000 ms.
bool SystemSessionActivity::SessionBusScreenSaverActive() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    static const struct {
        const char* service;
        const char* path;
    } services[] = {
        {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
        {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
    };
    for (const auto& s : services) {
        const QString service = QString::fromLatin1(s.service);
        const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(service);
        if (!registered.isValid() || !registered.value()) continue;
        QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(s.path),
                                                           service, QStringLiteral("GetActive"));
        const QDBusReply<bool> active = bus.call(call, QDBus::Block, 1000);
        if (active.isValid()) return active.value();
    }
    return false;
}

bool SystemSessionActivity::ScreenSaverRunning() {
    // The X server is asked first; the session bus only when the constructor allowed it.
    if (X11ScreenSaverOn()) return true;
    return askSessionBus_ && SessionBusScreenSaverActive();
}

std::optional<WindowFacts> SystemSessionActivity::ForegroundWindow() {
    Display* d = x_->get();
    if (!d) return std::nullopt;
    XErrorTrap trap(d);
    const Window root = DefaultRootWindow(d);

    // A window manager that follows EWMH names itself on the root; without
    // one (or when it has gone) nothing is "in front".
    const auto check = CardinalProperty(d, root, x_->atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
    // A missing or zero id means no EWMH window manager names itself.
    if (check.empty() || check[0] == 0) return std::nullopt;
    XWindowAttributes checkAttributes;
    // The id can be left over from a window manager that has exited; the attribute request on it
    // fails, and the trap reports that.
    if (!XGetWindowAttributes(d, Window(check[0]), &checkAttributes) || trap.failed())
        return std::nullopt;

    const auto active = CardinalProperty(d, root, x_->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (active.empty() || active[0] == 0) return std::nullopt;
    const Window w = Window(active[0]);

    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || trap.failed()) return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    // Translates the window's own origin to root coordinates; child is not used.
    if (!XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child) || trap.failed())
        return std::nullopt;

    WindowFacts f;
    // Adds the border on every side. Example: origin 100, 50, size 800 x 600, border 1 gives 99,
    // 49, 901, 651.
    f.rect = {x - a.border_width, y - a.border_width, x + a.width + a.border_width,
              y + a.height + a.border_width};
    // The window's rectangle includes its frame, as the person sees it.
    const auto frame = CardinalProperty(d, w, x_->atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
    // The extents come in the order left, right, top, bottom.
    if (frame.size() >= 4) {
        f.rect.left -= int(frame[0]);
        f.rect.right += int(frame[1]);
        f.rect.top -= int(frame[2]);
        f.rect.bottom += int(frame[3]);
    }

    XClassHint hint{nullptr, nullptr};
    // Both strings are freed, though only the class part is kept.
    if (XGetClassHint(d, w, &hint)) {
        if (hint.res_class) f.className = QString::fromLocal8Bit(hint.res_class);
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }

    const Atom desktopType = x_->atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    // One DESKTOP entry among the window's types is enough.
    for (unsigned long t : CardinalProperty(d, w, x_->atom("_NET_WM_WINDOW_TYPE"), XA_ATOM))
        if (Atom(t) == desktopType) f.desktopWindow = true;

    // Catches errors from the class hint and type reads, which are not checked one by one.
    if (trap.failed()) return std::nullopt;
    return f;
}

std::optional<PixelRect> SystemSessionActivity::TaskbarRect(int screenWidth, int screenHeight) {
    Display* d = x_->get();
    if (!d) return std::nullopt;
    XErrorTrap trap(d);
    const Window root = DefaultRootWindow(d);
    const auto area = CardinalProperty(d, root, x_->atom("_NET_WORKAREA"), XA_CARDINAL);
    if (area.size() < 4 || trap.failed()) return std::nullopt;
    size_t desktop = 0;
    const auto current = CardinalProperty(d, root, x_->atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
    // The property holds x, y, width, height for each desktop. The current desktop is used only
    // when its four items are present, else desktop 0. Example: 8 items and current 1 give (1+1)*4
    // = 8 <= 8, so items 4 to 7 are used.
    if (!current.empty() && (current[0] + 1) * 4 <= area.size()) desktop = current[0];
    const unsigned long* r = &area[desktop * 4];
    // Width and height become the exclusive right and bottom edges.
    const PixelRect work{int(r[0]), int(r[1]), int(r[0] + r[2]), int(r[1] + r[3])};
    return TaskbarFromWorkArea(work, screenWidth, screenHeight);
}

} // namespace muralo
