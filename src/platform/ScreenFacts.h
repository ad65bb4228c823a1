#pragma once
// The size and depth of an X display's default screen, asked without the
// toolkit, for runs that have no window (the command-line change).

#include <QString>
#include <optional>

namespace muralo {

struct ScreenFacts {
    int width = 0;  // pixels
    int height = 0; // pixels
    int depth = 24; // bits per pixel
};

// nullopt when no X server answers at the display (empty: DISPLAY).
std::optional<ScreenFacts> X11ScreenFacts(const QString& displayName = {});

} // namespace muralo
