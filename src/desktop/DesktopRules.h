#pragma once
// The tray's and the hot corner's rules, apart from any widget or timer.

#include <QPoint>
#include <QString>
#include <optional>

namespace muralo {

// A tray tooltip: at most 63 characters, never half a character.
QString TrayTip(const QString& text);

// Icon 1's status text for the screen saver's name: "Screen Saver: " and
// the name, or "Screen Saver: (None)" when there is none. With cutExtension
// the text ends before its first "." after the first character.
QString ScreenSaverStatusText(const QString& name, bool cutExtension);
// True when the name stands for no screen saver.
bool NoScreenSaver(const QString& name);

// The square of points within 4 pixels of the hot corner, bounds included.
bool InHotCornerZone(QPoint pointer, QPoint corner);

// The hot corner's two flags kept between ticks of Timer2.
struct HotCornerState {
    bool Armed = false;   // the pointer was in the zone at the last tick
    bool Started = false; // the screen saver was started during this stay
};

// One tick of the poll. saverRunning: a screen saver runs now; enabled:
// the hot corner and the screen saver are both switched on; pointer:
// nullopt when it cannot be read. True when the screen saver is to start.
bool HotCornerTick(HotCornerState& state, bool saverRunning, bool enabled,
                   std::optional<QPoint> pointer, QPoint corner);

// The hot-corner dialog's corners: 0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right.
int CornerOfPoint(int x, int y);
QPoint PointOfCorner(int corner, int screenWidth, int screenHeight);

} // namespace muralo
