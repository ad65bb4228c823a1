#pragma once
// The desktops that can show our painted screen image. Linux desktops know
// nothing of wallpaper origins, so the program paints the whole screen the
// way the Windows desktop would (DesktopPainter) and hands the result over:
//
//   "x11"   the root window's background pixmap, for any window manager
//   "gnome" GNOME and its relatives through the gsettings command
//   "kde"   Plasma through plasmashell's evaluateScript over D-Bus
//   "xfce"  xfconf-query on the backdrop properties that exist
//   "lxqt"  pcmanfm-qt's own command, for its desktop window
//   "sway"  swaymsg (or swaybg) for sway and other wlroots compositors
//   "file"  nothing but the painted file, for headless runs and tests
//   "auto"  one of the above, chosen from the running desktop

#include "platform/wallpaper/X11Monitors.h"

#include <QColor>
#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace muralo {

// The picture fitted to a monitor of the given size, for a monitor whose
// size differs from the screen's; a null picture shows the bitmap itself.
using MonitorFit = std::function<QImage(QSize monitor)>;

// Everything needed to paint the screen: the bitmap and the three desktop
// values besides it, on the desktop colour.
struct DesktopScene {
    QImage bitmap; // null: no wallpaper, the desktop colour alone
    bool tiled = false;
    int originX = 0;
    int originY = 0;
    QColor color = QColor(192, 192, 192);
    QSize screen; // the screen the program measured, in pixels
    // For backends that paint each monitor (the X root): the picture for a
    // monitor of another size. Desktops that fit the picture to each
    // monitor themselves get the bitmap alone.
    MonitorFit fit;

    // The picture a monitor of the given size shows: the bitmap on a
    // monitor of the screen's size or without a fit, else the fit's.
    QImage BitmapFor(QSize monitor) const;
    // The screen image for a screen of the given size, from the bitmap.
    QImage Paint(QSize size) const;
    // One monitor painted into `area` of a canvas the caller holds, from
    // the picture for that monitor's size.
    void PaintInto(QImage& canvas, const QRect& area) const;
};

// Where the backends look for the running desktop and run their tools.
struct DesktopEnvironment {
    // The environment the desktop tools run with (XDG_CURRENT_DESKTOP,
    // WAYLAND_DISPLAY, DISPLAY, SWAYSOCK, GSETTINGS_BACKEND, ...).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The X display for the root window; empty means the env's DISPLAY.
    QString xDisplay;
    int commandTimeoutMs = 5000;
    // The monitors by the names the desktop gives them; unset: RandR's on
    // the X display.
    std::function<std::vector<NamedMonitor>()> monitors;

    QString XDisplayName() const;
    std::vector<NamedMonitor> Monitors() const;
};

// The painting a monitor of the given size shows, for desktops that take a
// picture per monitor: the screen's painting on a monitor of the screen's
// size, else the scene painted for that monitor (its own fitted picture,
// the origins counted from its corner), written once beside the screen's
// painting under its name and the size. Empty when it cannot be written.
QString PaintingForMonitor(const QString& painted, const DesktopScene& scene, QSize monitor);

class WallpaperBackend {
public:
    virtual ~WallpaperBackend() = default;
    virtual QString Name() const = 0;
    // Backends that hand the desktop a file get a freshly written PNG of the
    // scene painted at the scene's screen size, under a new name each time.
    virtual bool UsesFile() const { return true; }
    virtual bool ShowFile(const QString& /*paintedFile*/, const DesktopScene& /*scene*/,
                          QString* /*error*/) {
        return false;
    }
    // Backends that paint themselves (the X root, per monitor).
    virtual bool ShowScene(const DesktopScene& /*scene*/, QString* /*error*/) { return false; }
    // The sizes of the monitors that get a picture of their own size
    // (DesktopScene::fit); none for desktops that fit one picture to every
    // monitor themselves.
    virtual std::vector<QSize> MonitorSizes() { return {}; }
    // The picture file the desktop shows now, when the desktop can tell.
    virtual std::optional<QString> CurrentPicture() { return std::nullopt; }
};

// The backend names in the order a user may give them.
QStringList WallpaperBackendNames();

// The backend for the running desktop: XDG_CURRENT_DESKTOP first, then a
// Wayland compositor (sway when SWAYSOCK is set; another one gets "file"),
// then a reachable X root,
// else "file".
QString DetectWallpaperBackend(const DesktopEnvironment& where);

// A backend by name; "auto", an empty or an unknown name detects.
std::unique_ptr<WallpaperBackend> MakeWallpaperBackend(const QString& name,
                                                       const DesktopEnvironment& where);

// True when an X server answers at the display.
bool XDisplayReachable(const QString& displayName);

} // namespace muralo
