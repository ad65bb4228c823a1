#pragma once
// The X root window as the desktop: the painted screen image becomes a
// pixmap set as the root's background and published in _XROOTPMAP_ID and
// ESETROOT_PMAP_ID, so terminals and compositors that draw the root
// background find it. The pixmap is made on a connection of its own that
// closes with RetainPermanent, so it outlives the connection; the previous
// setter's pixmap is freed with XKillClient, the common convention.

#include "platform/wallpaper/WallpaperBackend.h"
#include "platform/wallpaper/X11Monitors.h"

#include <QRect>
#include <vector>

namespace muralo {

// The monitors of the display's root (from RandR, each area once), or the
// whole root when RandR names none. Empty when the display cannot be opened.
std::vector<QRect> RootMonitors(const QString& displayName);

// Paints the scene on every monitor of the root and makes it the root
// background. False, with a reason, when the display cannot be used.
bool SetRootBackground(const QString& displayName, const DesktopScene& scene, QString* error);

std::unique_ptr<WallpaperBackend> MakeX11RootBackend(const DesktopEnvironment& where);

} // namespace muralo
