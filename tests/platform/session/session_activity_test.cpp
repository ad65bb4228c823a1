/*
 * Checks the task bar rectangle that TaskbarFromWorkArea derives from the work area and screen
 * size, and that session queries on the display named below give empty answers.
 */
#include "platform/session/SessionActivity.h"

#include <gtest/gtest.h>

namespace muralo::test {
namespace {

TEST(SessionActivity, TaskbarIsTheWidestStripOutsideTheWorkArea) {
    struct Case {
        PixelRect workArea;
        std::optional<PixelRect> bar;
    };
    // Each work area is on an 800 by 600 screen, and the bar is the strip it leaves uncovered: a
    // bottom edge at 572 leaves 0,572 to 800,600, and with strips of 24 above and 40 below, the
    // 40-pixel one wins.
    const Case cases[] = {
        {{0, 0, 800, 572}, PixelRect{0, 572, 800, 600}},  // bottom
        {{0, 28, 800, 600}, PixelRect{0, 0, 800, 28}},    // top
        {{60, 0, 800, 600}, PixelRect{0, 0, 60, 600}},    // left
        {{0, 0, 740, 600}, PixelRect{740, 0, 800, 600}},  // right
        {{0, 24, 800, 560}, PixelRect{0, 560, 800, 600}}, // two panels: the wider
        {{0, 0, 800, 600}, std::nullopt},                 // nothing reserved
        {{0, 0, 1600, 1200}, std::nullopt},               // larger than the screen
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TaskbarFromWorkArea(c.workArea, 800, 600), c.bar)
            << c.workArea.left << "," << c.workArea.top << "," << c.workArea.right << ","
            << c.workArea.bottom;
    }
}

TEST(SessionActivity, NoDisplayMeansNoWindowAndNoScreenSaver) {
    // Each query below must answer with nothing rather than a value.
    SystemSessionActivity none(QStringLiteral(":32767"), false);
    EXPECT_FALSE(none.ScreenSaverRunning());
    EXPECT_FALSE(none.ForegroundWindow().has_value());
    EXPECT_FALSE(none.TaskbarRect(800, 600).has_value());
}

} // namespace
} // namespace muralo::test
