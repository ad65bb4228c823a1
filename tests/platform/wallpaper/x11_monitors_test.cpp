// Which RandR monitors the root painting covers: each area once, so a
// spanning monitor the server lists beside the real ones does not paint a
// third copy over the middle, and mirrored outputs are painted once. And
// which of them is "the screen": the primary monitor, the same for the
// command-line change and for the window program.

#include "platform/wallpaper/ScreenFacts.h"
#include "platform/wallpaper/WallpaperBackend.h"
#include "platform/wallpaper/X11Monitors.h"
#include "support/OwnXServer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

using namespace muralo;
using muralo::test::OwnXServer;

// The expected lists drop any rectangle wholly inside another listed one (span, wide), keep only
// one of exact duplicates, keep partial overlaps, and otherwise keep the listing order, so "span
// first" still yields {left, right}.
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

// sway's outputs as `swaymsg -t get_outputs` lists them: the same choice,
// in pixels, turned outputs on their side, inactive ones left out.
TEST(SwayOutputsScreenFacts, TheOutputAtTheCornerElseTheLargest) {
    // Builds one swaymsg output object: rect holds the size divided by scale and rounded, and
    // current_mode holds the given pixel size. With scale 2.0 and 2560x1440, rect is 1280x720 but
    // the expected screen is 2560x1440, so the facts must come from the mode's pixels.
    auto output = [](const char* name, bool active, int x, int y, int w, int h,
                     const char* transform = "normal", double scale = 1.0) {
        return QStringLiteral("{\"name\":\"%1\",\"active\":%2,\"transform\":\"%3\","
                              "\"scale\":%4,\"rect\":{\"x\":%5,\"y\":%6,\"width\":%7,"
                              "\"height\":%8},\"current_mode\":{\"width\":%9,\"height\":%10}}")
            .arg(QLatin1String(name), active ? "true" : "false", QLatin1String(transform))
            .arg(scale)
            .arg(x)
            .arg(y)
            .arg(qRound(w / scale))
            .arg(qRound(h / scale))
            .arg(w)
            .arg(h);
    };
    // In "inactive ones are not there", A at 0,0 is skipped, so no active output sits at the
    // corner. The largest active one wins: C is 1024*768 = 786432 and B is 800*600 = 480000. The
    // "90" transform turns the 900x600 mode into 600x900.
    const struct {
        const char* name;
        QStringList outputs;
        std::optional<QRect> screen;
    } cases[] = {
        {"one output", {output("A", true, 0, 0, 1280, 720)}, QRect(0, 0, 1280, 720)},
        {"the one at 0,0",
         {output("B", true, 1280, 0, 1920, 1080), output("A", true, 0, 0, 1280, 720)},
         QRect(0, 0, 1280, 720)},
        {"inactive ones are not there",
         {output("A", false, 0, 0, 1280, 720), output("B", true, 1280, 0, 800, 600),
          output("C", true, 2080, 0, 1024, 768)},
         QRect(2080, 0, 1024, 768)},
        {"a turned output", {output("A", true, 0, 0, 900, 600, "90")}, QRect(0, 0, 600, 900)},
        {"a scaled output counts its pixels",
         {output("A", true, 0, 0, 2560, 1440, "normal", 2.0)},
         QRect(0, 0, 2560, 1440)},
        {"no active output", {output("A", false, 0, 0, 1280, 720)}, std::nullopt},
        {"no outputs", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The objects are joined into one JSON array, the shape swaymsg prints.
        const auto facts = SwayOutputsScreenFacts(("[" + c.outputs.join(u',') + "]").toUtf8());
        ASSERT_EQ(facts.has_value(), c.screen.has_value());
        if (!facts) continue;
        EXPECT_EQ(QRect(facts->left, facts->top, facts->width, facts->height), *c.screen);
    }
    EXPECT_FALSE(SwayOutputsScreenFacts("not json").has_value());
}

// Each case gives the flagged monitor first. A flagged span that contains others is not painted,
// so it falls back to the monitor at 0,0. Without one at 0,0 the largest area wins: 2560*1440 =
// 3686400 beats 1080*1920 = 2073600, and equal areas keep the first listed. An empty list gives a
// null QRect.
TEST(PrimaryMonitor, RandRsPrimaryElseTheOneAtTheCornerElseTheLargest) {
    const QRect left(0, 0, 1920, 1080), right(1920, 0, 1920, 1080), span(0, 0, 3840, 1080);
    const QRect portrait(1920, 0, 1080, 1920), big(1080, 0, 2560, 1440), small(0, 0, 1080, 1920);
    const struct {
        const char* name;
        std::vector<ListedMonitor> listed;
        QRect primary;
    } cases[] = {
        {"one monitor", {{left, false}}, left},
        {"the flagged one", {{left, false}, {right, true}}, right},
        {"flagged span is not painted: the one at 0,0",
         {{right, false}, {left, false}, {span, true}},
         left},
        {"none flagged: the one at 0,0", {{portrait, false}, {left, false}}, left},
        {"none at 0,0: the largest",
         {{QRect(100, 0, 1080, 1920), false}, {QRect(1180, 0, 2560, 1440), false}},
         QRect(1180, 0, 2560, 1440)},
        {"equals: the first listed",
         {{QRect(10, 0, 800, 600), false}, {QRect(810, 0, 800, 600), false}},
         QRect(10, 0, 800, 600)},
        {"a larger monitor beside the one at 0,0", {{small, false}, {big, false}}, small},
        {"nothing listed", {}, QRect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrimaryMonitor(c.listed), c.primary);
    }
}

namespace {

// A server of its own cut into monitors; the names follow xrandr (a '*'
// makes the primary).
struct MonitorSetup {
    // Names a '*' prefix on a monitor name in the xrandr style.
    const char* name;
    QSize screen;
    std::vector<std::pair<QString, QRect>> monitors;
    // Extra xrandr arguments run after the monitors are set.
    QStringList extra;          // another xrandr request after the monitors
    QRect expected;             // the primary monitor
    // Kept sorted by width, then height, to match the sorted sizes the test compares against.
    std::vector<QSize> painted; // the sizes the root's pictures are made for
};

// With no monitors set, the whole screen is both the primary and the one painted area. In the
// third setup the server's own "screen" span is made primary, yet the expected primary is L at 0,0
// even though R is listed first. In the fourth, P is primary and its 1080x1920 sorts before
// 1920x1080.
const MonitorSetup kSetups[] = {
    {"a screen without monitors set up", {1280, 720}, {}, {}, {0, 0, 1280, 720}, {{1280, 720}}},
    {"two halves of 3840x1080",
     {3840, 1080},
     {{"L", {0, 0, 1920, 1080}}, {"R", {1920, 0, 1920, 1080}}},
     {},
     {0, 0, 1920, 1080},
     {{1920, 1080}, {1920, 1080}}},
    {"the server's span made primary",
     {3840, 1080},
     {{"R", {1920, 0, 1920, 1080}}, {"L", {0, 0, 1920, 1080}}},
     {"--output", "screen", "--primary"},
     {0, 0, 1920, 1080},
     {{1920, 1080}, {1920, 1080}}},
    {"landscape and a primary portrait on 3000x1920",
     {3000, 1920},
     {{"L", {0, 0, 1920, 1080}}, {"*P", {1920, 0, 1080, 1920}}},
     {},
     {1920, 0, 1080, 1920},
     {{1080, 1920}, {1920, 1080}}},
};

// Asks the window program's question in a child process whose toolkit runs
// on the X server, and gives its answer as "WxH+X+Y".
QString toolkitAnswer(const QString& display) {
    // Reruns this same test binary filtered to ToolkitScreenReport. The environment forces the xcb
    // platform on the given display and sets the variable that stops that test from skipping.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("MURALO_SCREEN_REPORT"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ToolkitScreenReport.*")});
    // Waits up to 60 s. On timeout the answer is "no answer", which cannot equal any expected
    // geometry.
    if (!child.waitForFinished(60000)) return QStringLiteral("no answer");
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const auto m =
        QRegularExpression(QStringLiteral("SCREEN (\\d+x\\d+\\+\\d+\\+\\d+)")).match(out);
    // If no SCREEN line is found, the child's stdout and stderr are returned so the failed
    // comparison shows what the child printed.
    return m.hasMatch() ? m.captured(1)
                        : out + QString::fromLocal8Bit(child.readAllStandardError());
}

} // namespace

// The child side of toolkitAnswer.
TEST(ToolkitScreenReport, PrintsTheScreen) {
    // Runs only when started by toolkitAnswer, since it needs the X server that test set up.
    if (qEnvironmentVariableIsEmpty("MURALO_SCREEN_REPORT"))
        GTEST_SKIP() << "run by TheScreen.IsThePrimaryMonitorForTheChangeAndTheWindows";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const auto facts = ToolkitScreenFacts();
    ASSERT_TRUE(facts);
    // Prints the exact "SCREEN WxH+X+Y" form that toolkitAnswer's regular expression extracts.
    std::printf("SCREEN %dx%d+%d+%d\n", facts->width, facts->height, facts->left, facts->top);
}

TEST(TheScreen, IsThePrimaryMonitorForTheChangeAndTheWindows) {
    for (const MonitorSetup& setup : kSetups) {
        SCOPED_TRACE(setup.name);
        // Each setup gets its own Xvfb of the given screen size. An empty display name means it
        // failed to start.
        OwnXServer x(setup.screen);
        ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
        for (const auto& [name, area] : setup.monitors)
            ASSERT_TRUE(x.SetMonitor(name, area));
        if (!setup.extra.isEmpty()) {
            ASSERT_TRUE(x.Xrandr(setup.extra));
        }

        // The command-line path reads the server directly and must agree with the expected primary
        // and with a depth of 24.
        const auto change = X11ScreenFacts(x.display());
        ASSERT_TRUE(change);
        EXPECT_EQ(QRect(change->left, change->top, change->width, change->height), setup.expected);
        EXPECT_EQ(change->depth, 24);
        const QRect& e = setup.expected;
        // The toolkit path in the child process must report the same rectangle, so both programs
        // treat the same monitor as the screen.
        EXPECT_EQ(
            toolkitAnswer(x.display()),
            QStringLiteral("%1x%2+%3+%4").arg(e.width()).arg(e.height()).arg(e.x()).arg(e.y()));

        // The root backend names the sizes it makes pictures for, each
        // painted area once, before the change decodes.
        DesktopEnvironment where;
        where.xDisplay = x.display();
        // The x11 backend reports one size per distinct painted area for the server named in
        // DesktopEnvironment.
        std::vector<QSize> sizes =
            MakeWallpaperBackend(QStringLiteral("x11"), where)->MonitorSizes();
        const auto bySize = [](QSize a, QSize b) {
            return std::pair(a.width(), a.height()) < std::pair(b.width(), b.height());
        };
        // Only the set of sizes is checked, not the backend's order, so sizes are sorted the same
        // way as the expected lists.
        std::sort(sizes.begin(), sizes.end(), bySize);
        EXPECT_EQ(sizes, setup.painted);
    }
}
