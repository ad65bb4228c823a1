#pragma once
// "The screen" the program plans for (resize targets, origins, the preview,
// the hot corner): the primary monitor, in pixels, with the display's depth.
// The command-line change and the window program ask the same question.

#include <QByteArray>
#include <QPoint>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <optional>

namespace muralo {

struct ScreenFacts {
    int width = 0;  // pixels
    int height = 0; // pixels
    int depth = 24; // bits per pixel
    int left = 0;   // the monitor's corner on the desktop, pixels
    int top = 0;
};

// The primary monitor of an X display (RandR's primary among the painted
// monitors, else the one at 0,0, else the largest), asked without the
// toolkit. nullopt when no X server answers at the display (empty: DISPLAY).
std::optional<ScreenFacts> X11ScreenFacts(const QString& displayName = {});

// The primary output of sway (or another compositor that answers swaymsg),
// asked with `swaymsg -t get_outputs`: the active output at 0,0, else the
// largest; its mode in pixels, turned as the output is. nullopt when no
// compositor answers (no SWAYSOCK, no swaymsg, no active output).
std::optional<ScreenFacts>
SwayScreenFacts(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
// The same from swaymsg's JSON answer.
std::optional<ScreenFacts> SwayOutputsScreenFacts(const QByteArray& json);

// The screen for a program without the toolkit's windows (the command-line
// change): sway's own outputs when sway runs, else the X display's.
std::optional<ScreenFacts> DisplayScreenFacts();

// The same for a program that runs the toolkit's windows: on X11 the
// answer above for the toolkit's display, elsewhere (Wayland, others) the
// screen the toolkit reports as primary. nullopt without a screen.
std::optional<ScreenFacts> ToolkitScreenFacts();

// The toolkit places windows in its own units, which a scaled desktop
// (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS, a desktop's scaling) makes
// larger than the screen's pixels; each screen is scaled around its own
// corner. Everything the program stores or shows is in the screen's
// pixels: these turn a point of the toolkit's desktop into those and back.
QPoint ToScreenPixels(QPoint toolkit);
QPoint FromScreenPixels(QPoint pixels);
// How many of the screen's pixels a unit of the toolkit's covers on the
// primary screen (1 on a desktop that is not scaled).
double PrimaryScale();
// A size of the screen's pixels in the toolkit's units on the primary
// screen, rounded to whole units.
QSize FromScreenPixels(QSize pixels);

} // namespace muralo
