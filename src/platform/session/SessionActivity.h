#pragma once
// What the person is doing at the moment, as far as the desktop tells: is a
// screen saver running, which window is in front and where, and where the
// task bar sits. The wallpaper timer asks before a timed change, so that it
// never changes the wallpaper behind a screen saver or a full-screen window.
//
// Where the desktop cannot tell (Wayland, no window manager, no X server),
// the answers are "no window" and "no task bar", and the change goes ahead.

#include <QString>
#include <memory>
#include <optional>

namespace muralo {

// A rectangle in screen pixels, right and bottom exclusive (as a window
// rectangle is given: a window filling an 800 x 600 screen is 0, 0, 800, 600).
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const PixelRect&) const = default;
};

// The window in front.
struct WindowFacts {
    QString className;          // the class part of WM_CLASS
    PixelRect rect;             // in root coordinates, the frame included
    bool desktopWindow = false; // the desktop's own background window
};

class SessionActivity {
public:
    virtual ~SessionActivity() = default;
    virtual bool ScreenSaverRunning() = 0;
    virtual std::optional<WindowFacts> ForegroundWindow() = 0;
    // The task bar's rectangle, when the desktop reserves a strip of the
    // screen for one.
    virtual std::optional<PixelRect> TaskbarRect(int screenWidth, int screenHeight) = 0;
};

// The task bar standing for the part of the screen outside the usable area
// (_NET_WORKAREA): the widest strip along one edge. nullopt when the usable
// area is the whole screen.
std::optional<PixelRect> TaskbarFromWorkArea(const PixelRect& workArea, int screenWidth,
                                             int screenHeight);

// The real desktop: X11 (MIT-SCREEN-SAVER, EWMH) and the freedesktop
// ScreenSaver service on the session bus.
class SystemSessionActivity : public SessionActivity {
public:
    // An empty display name means the one in DISPLAY; on a Wayland session
    // (WAYLAND_DISPLAY set) no X window is asked about then.
    explicit SystemSessionActivity(const QString& displayName = {}, bool askSessionBus = true);
    ~SystemSessionActivity() override;

    bool ScreenSaverRunning() override;
    std::optional<WindowFacts> ForegroundWindow() override;
    std::optional<PixelRect> TaskbarRect(int screenWidth, int screenHeight) override;

    // The X server's own answer, without the session bus.
    bool X11ScreenSaverOn();
    // The session bus's answer alone.
    static bool SessionBusScreenSaverActive();

private:
    struct X;
    std::unique_ptr<X> x_;
    bool askSessionBus_;
};

} // namespace muralo
