#pragma once
// The monitors of an X screen as RandR lists them, which of them are
// painted, and which one is "the screen" the program plans for.

#include <QRect>
#include <QString>
#include <vector>

typedef struct _XDisplay Display;

namespace muralo {

struct ListedMonitor {
    QRect area;
    bool primary = false; // RandR's primary monitor
};

// The monitors RandR lists for the display's root, in listed order; the
// whole root when RandR names none (or is too old to list monitors).
std::vector<ListedMonitor> ListX11Monitors(Display* dpy);

// A monitor by the name the desktop gives it (RandR's: the output's name).
struct NamedMonitor {
    QString name;
    QRect area;
};

// RandR's monitors of an X display by name (empty: DISPLAY); none when no
// X server answers.
std::vector<NamedMonitor> ListNamedX11Monitors(const QString& displayName);

// The areas to paint, each once: RandR may list the server's own monitor
// spanning the whole screen beside the ones set up inside it, and mirrored
// outputs as identical monitors. A monitor that contains another listed
// monitor is left out, and identical ones are kept once, in listed order.
std::vector<QRect> DistinctMonitors(const std::vector<QRect>& listed);
std::vector<QRect> DistinctMonitors(const std::vector<ListedMonitor>& listed);

// The primary monitor among the painted ones: RandR's primary, else the
// one at 0,0, else the largest (the first listed of equals). Empty when
// nothing is listed.
QRect PrimaryMonitor(const std::vector<ListedMonitor>& listed);

} // namespace muralo
