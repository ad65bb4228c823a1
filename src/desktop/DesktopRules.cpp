/*
 * Pure rules for the tray and the hot corner, with no widgets or timers, so they can be tested
 * alone. TrayTip cuts a tooltip to 63 UTF-16 units. HotCornerTick is a small state machine over
 * HotCornerState that HotCorner::Poll feeds once per tick.
 */
#include "desktop/DesktopRules.h"

#include <cstdlib>

namespace muralo {

QString TrayTip(const QString& text) {
    if (text.size() <= 63) return text;
    int n = 63;
    // When unit 63 is the first half of a surrogate pair, the cut falls at 62, so no lone half is
    // kept.
    if (text[n - 1].isHighSurrogate()) --n;
    return text.left(n);
}

bool NoScreenSaver(const QString& name) {
    return name.isEmpty() || name == u"(None)";
}

QString ScreenSaverStatusText(const QString& name, bool cutExtension) {
    QString text = NoScreenSaver(name) ? QStringLiteral("Screen Saver: (None)")
                                       : QStringLiteral("Screen Saver: ") + name;
    if (cutExtension) {
        // Searching from index 1 and stopping at the first dot: "Screen Saver: Bubbles.scr"
        // becomes "Screen Saver: Bubbles"; "(None)" has no dot and stays whole.
        const int dot = text.indexOf(u'.', 1);
        if (dot > 0) text.truncate(dot);
    }
    return text;
}

bool InHotCornerZone(QPoint pointer, QPoint corner) {
    return std::abs(pointer.x() - corner.x()) <= 4 && std::abs(pointer.y() - corner.y()) <= 4;
}

// First tick in the zone arms; the second sets Started and returns true; later ticks return false
// until the pointer leaves, which clears both flags. A running saver, a disabled corner or an
// unread pointer return false and leave the flags as they were.
bool HotCornerTick(HotCornerState& s, bool saverRunning, bool enabled,
                   std::optional<QPoint> pointer, QPoint corner) {
    if (saverRunning || !enabled || !pointer) return false;
    if (!InHotCornerZone(*pointer, corner)) {
        s.Armed = false;
        s.Started = false;
        return false;
    }
    if (s.Started) return false;
    if (s.Armed) {
        s.Started = true;
        s.Armed = false;
        return true;
    }
    s.Armed = true;
    return false;
}

int CornerOfPoint(int x, int y) {
    // x counts as left only when it is exactly 0, while y counts as top when it is 0 or less. For
    // example, (0, 767) gives 0 + 2 = 2, bottom-left.
    return (x == 0 ? 0 : 1) + (y <= 0 ? 0 : 2);
}

QPoint PointOfCorner(int corner, int screenWidth, int screenHeight) {
    // Even corners are in column 0 and odd ones in column width−1; corners 0 and 1 are on row 0.
    // Corner 3 on 1024×768 gives (1023, 767), and CornerOfPoint turns that back into 3.
    return {corner % 2 == 0 ? 0 : screenWidth - 1, corner < 2 ? 0 : screenHeight - 1};
}

} // namespace muralo
