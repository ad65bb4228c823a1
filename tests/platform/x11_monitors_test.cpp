// Which RandR monitors the root painting covers: each area once, so a
// spanning monitor the server lists beside the real ones does not paint a
// third copy over the middle, and mirrored outputs are painted once.

#include "platform/X11Root.h"

#include <gtest/gtest.h>

using namespace muralo;

TEST(DistinctMonitors, EachAreaIsPaintedOnce) {
    const QRect left(0, 0, 1920, 1080), right(1920, 0, 1920, 1080), span(0, 0, 3840, 1080);
    const QRect portrait(1920, 0, 1080, 1920), wide(0, 0, 3000, 1920);
    const struct {
        const char* name;
        std::vector<QRect> listed;
        std::vector<QRect> painted;
    } cases[] = {
        {"one monitor", {left}, {left}},
        {"two side by side", {left, right}, {left, right}},
        {"the server's span listed last", {left, right, span}, {left, right}},
        {"the server's span listed first", {span, left, right}, {left, right}},
        {"landscape and portrait inside a larger screen", {wide, left, portrait}, {left, portrait}},
        {"mirrored outputs", {left, left}, {left}},
        {"mirrors beside another monitor", {left, right, left}, {left, right}},
        {"overlapping but neither inside the other",
         {QRect(0, 0, 1920, 1080), QRect(960, 0, 1920, 1080)},
         {QRect(0, 0, 1920, 1080), QRect(960, 0, 1920, 1080)}},
        {"nothing listed", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DistinctMonitors(c.listed), c.painted);
    }
}
