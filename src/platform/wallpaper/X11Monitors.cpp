/*
 * Lists the monitors of an X screen through RandR's monitor list and reduces a listing to the
 * areas to paint and the one treated as the screen. ListX11Monitors uses a connection the caller
 * holds and returns the monitors with RandR's primary flag, falling back to the whole root.
 * ListNamedX11Monitors opens and closes its own connection and keys each monitor by its atom name.
 * PrimaryMonitor calls DistinctMonitors first, so it only ever answers with a painted area.
 */
#include "platform/wallpaper/X11Monitors.h"

#include <algorithm>

// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace muralo {

std::vector<ListedMonitor> ListX11Monitors(Display* dpy) {
    std::vector<ListedMonitor> out;
    const Window root = DefaultRootWindow(dpy);
    int eventBase = 0, errorBase = 0;
    if (XRRQueryExtension(dpy, &eventBase, &errorBase)) {
        int major = 0, minor = 0;
        // Monitor listing needs RandR 1.5 or later; an older version or a missing extension leaves
        // the list empty for the whole-root fallback below.
        if (XRRQueryVersion(dpy, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))) {
            int count = 0;
            if (XRRMonitorInfo* mons = XRRGetMonitors(dpy, root, True, &count)) {
                for (int i = 0; i < count; ++i)
                    if (mons[i].width > 0 && mons[i].height > 0)
                        out.push_back({QRect(mons[i].x, mons[i].y, mons[i].width, mons[i].height),
                                       mons[i].primary != 0});
                XRRFreeMonitors(mons);
            }
        }
    }
    if (out.empty()) {
        const int scr = DefaultScreen(dpy);
        out.push_back({QRect(0, 0, DisplayWidth(dpy, scr), DisplayHeight(dpy, scr)), true});
    }
    return out;
}

std::vector<NamedMonitor> ListNamedX11Monitors(const QString& displayName) {
    std::vector<NamedMonitor> out;
    const QByteArray name = displayName.toLocal8Bit();
    // An empty name passes null, so Xlib falls back to the DISPLAY variable.
    Display* dpy = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!dpy) return out;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (XRRQueryExtension(dpy, &eventBase, &errorBase) && XRRQueryVersion(dpy, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        if (XRRMonitorInfo* mons = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count)) {
            for (int i = 0; i < count; ++i) {
                char* atom = XGetAtomName(dpy, mons[i].name);
                // Unlike ListX11Monitors, zero-sized monitors are kept, and a name that cannot be
                // read becomes an empty string.
                out.push_back({QString::fromLocal8Bit(atom ? atom : ""),
                               QRect(mons[i].x, mons[i].y, mons[i].width, mons[i].height)});
                if (atom) XFree(atom);
            }
            XRRFreeMonitors(mons);
        }
    }
    XCloseDisplay(dpy);
    return out;
}

std::vector<QRect> DistinctMonitors(const std::vector<QRect>& listed) {
    std::vector<QRect> out;
    for (size_t i = 0; i < listed.size(); ++i) {
        const QRect& m = listed[i];
        bool skip = false;
        // Example: listed {0,0,3840x1080}, {0,0,1920x1080}, {1920,0,1920x1080}: the first contains
        // the second and is skipped, and the other two are kept; of two identical rects, only the
        // earlier one survives.
        for (size_t j = 0; j < listed.size() && !skip; ++j) {
            if (j == i) continue;
            const QRect& other = listed[j];
            // A spanning monitor over others; a mirror listed earlier.
            skip = (other != m && m.contains(other)) || (other == m && j < i);
        }
        if (!skip) out.push_back(m);
    }
    return out;
}

std::vector<QRect> DistinctMonitors(const std::vector<ListedMonitor>& listed) {
    std::vector<QRect> areas;
    areas.reserve(listed.size());
    for (const ListedMonitor& m : listed)
        areas.push_back(m.area);
    return DistinctMonitors(areas);
}

QRect PrimaryMonitor(const std::vector<ListedMonitor>& listed) {
    const std::vector<QRect> painted = DistinctMonitors(listed);
    if (painted.empty()) return {};
    // The primary flag counts only on a monitor that is painted: the
    // server's spanning monitor may carry it beside the real ones.
    for (const ListedMonitor& m : listed)
        if (m.primary && std::find(painted.begin(), painted.end(), m.area) != painted.end())
            return m.area;
    // With no painted primary, the monitor at the root's origin wins.
    for (const QRect& m : painted)
        if (m.topLeft() == QPoint(0, 0)) return m;
    QRect largest = painted.front();
    for (const QRect& m : painted)
        if (qint64(m.width()) * m.height() > qint64(largest.width()) * largest.height())
            largest = m;
    return largest;
}

} // namespace muralo
