/*
 * Checks the startup rules one by one: twips per pixel and colour depth worked out from display
 * values, the lowest supported version, the cannot-run messages, where the main window opens, and
 * which temp folder is used. Most tests call free functions with plain numbers and strings. The
 * last two fill a Program with screen and window sizes in twips, then check what
 * SaveWindowPosition writes to a SettingsStore and what PlaceMainWindow returns. A stored edge is
 * passed as a pointer to a string, and a null pointer means nothing was stored.
 */
#include "app/Program.h"
#include "app/StartupRules.h"
#include "platform/store/SettingsStore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace muralo;

// The expected values are 1440 twips per inch divided by the dots per inch, so 96 gives 15 and 144
// gives 10; a quotient of 9 or less (160 gives 9, 192 gives 7.5) and a dpi of 0 give 12.
TEST(StartupRules, TwipsPerPixel) {
    EXPECT_EQ(TwipsPerPixel(96), 15);
    EXPECT_EQ(TwipsPerPixel(120), 12);
    EXPECT_EQ(TwipsPerPixel(144), 10);
    EXPECT_EQ(TwipsPerPixel(160), 12); // 9 or less becomes 12
    EXPECT_EQ(TwipsPerPixel(192), 12);
    EXPECT_EQ(TwipsPerPixel(0), 12);
}

// Depths of 15 and up map to 24, 8 to 14 map to 8, 4 to 7 map to 4, and 1 stays 1; a failure
// prints the input depth.
TEST(StartupRules, DepthNormalisation) {
    const int in[] = {32, 24, 16, 15, 14, 12, 9, 8, 7, 6, 5, 4, 1};
    const int out[] = {24, 24, 24, 24, 8, 8, 8, 8, 4, 4, 4, 4, 1};
    for (size_t i = 0; i < std::size(in); ++i)
        EXPECT_EQ(NormaliseDepth(in[i]), out[i]) << in[i];
}

TEST(StartupRules, VersionCheck) {
    // 351 is the lowest version accepted.
    EXPECT_FALSE(VersionSupported(350));
    EXPECT_TRUE(VersionSupported(351));
    EXPECT_TRUE(VersionSupported(400));
    EXPECT_TRUE(VersionSupported(601)); // kernel 6.1
}

TEST(StartupRules, CannotRunMessages) {
    for (int n : {367, 31037, 429})
        EXPECT_EQ(CannotRunMessage(n), kCannotRunSystemFiles);
    EXPECT_EQ(CannotRunMessage(5), "Muralo32 cannot run.  Unexpected error number 5 occurred.  "
                                   "Please contact the author to let him know this.");
}

TEST(StartupRules, WindowEdgeIsClampedToTheScreen) {
    const int tpp = 15, screen = 1024, window = 560 * tpp;
    const QString minus("-100"), far("99999"), fine("3000"), text("abc");
    // With nothing stored the edge is centred: 1024 * 15 / 2 - 8400 / 2 = 7680 - 4200 = 3480
    // twips.
    EXPECT_EQ(PlaceWindowEdge(nullptr, screen, window, tpp), (1024 * 15) / 2 - window / 2);
    EXPECT_EQ(PlaceWindowEdge(&minus, screen, window, tpp), 0);
    // An edge further right than 50 pixels inside the screen's side is pulled back to (1024 - 50)
    // * 15 = 14610, while a negative or non-numeric edge becomes 0.
    EXPECT_EQ(PlaceWindowEdge(&far, screen, window, tpp), (1024 - 50) * 15);
    EXPECT_EQ(PlaceWindowEdge(&fine, screen, window, tpp), 3000);
    EXPECT_EQ(PlaceWindowEdge(&text, screen, window, tpp), 0);
}

TEST(StartupRules, TempFolderFallsBackToTheProgramFolder) {
    test::TempFolder tmp;
    // Trailing slashes are dropped from the folder returned, and a missing or empty folder gives
    // the program folder instead.
    EXPECT_EQ(ChooseTempFolder(tmp.path() + "//", "/prog"), tmp.path());
    EXPECT_EQ(ChooseTempFolder(tmp.path() + "/missing", "/prog"), "/prog");
    EXPECT_EQ(ChooseTempFolder("", "/prog/"), "/prog");
}

TEST(StartupRules, WindowPositionSavedOnlyInRange) {
    test::TempFolder tmp;
    SettingsStore store(tmp.file("s.ini"));
    Program p;
    p.LastLeft = 1500;
    p.LastTop = 2400;
    SaveWindowPosition(p, store);
    p.LastLeft = -32000; // minimised windows sit far off-screen
    p.LastTop = 32000;
    // Values of -32000 and 32000 are not written, so the earlier 1500 and 2400 remain; one step
    // inside, -31999 and 31999 are written.
    SaveWindowPosition(p, store);
    EXPECT_EQ(store.Read("Muralo32", "MuraloLeft", ""), "1500");
    EXPECT_EQ(store.Read("Muralo32", "MuraloTop", ""), "2400");
    p.LastLeft = -31999;
    p.LastTop = 31999;
    SaveWindowPosition(p, store);
    EXPECT_EQ(store.Read("Muralo32", "MuraloLeft", ""), "-31999");
    EXPECT_EQ(store.Read("Muralo32", "MuraloTop", ""), "31999");
}

// The main window opens wholly on the screen: a stored place that would put
// any of it off the screen gives the centred one.
TEST(StartupRules, MainWindowOpensOnTheScreenOrCentred) {
    Program p;
    p.TwipsPerPixelX = p.TwipsPerPixelY = 15;
    p.ScreenWidth = 1024;
    p.ScreenHeight = 768;
    p.WindowWidth = 560 * 15;
    p.WindowHeight = 455 * 15;
    // cx = 7680 - 4200 = 3480 and cy = 5760 - 3412 = 2348, since 6825 / 2 truncates to 3412.
    const int cx = (1024 * 15) / 2 - (560 * 15) / 2, cy = (768 * 15) / 2 - (455 * 15) / 2;
    struct Case {
        const char* left;
        const char* top;
        int x, y;
    } cases[] = {
        {nullptr, nullptr, cx, cy},
        {"1500", "3000", 1500, 3000},
        {"-100", "3000", 0, 3000},    // an edge below 0 becomes 0, which fits
        {"6960", "4695", 6960, 4695}, // touching the right and bottom edges
        {"6975", "3000", cx, cy},     // one pixel too far right
        {"99999", "3000", cx, cy},    // not 50 pixels inside: centred
        {"1500", "4710", cx, cy},     // one pixel too low
        {"abc", "", 0, 0},            // no number is 0
    };
    // The touching case fits exactly: 6960 + 8400 = 15360 = 1024 * 15 and 4695 + 6825 = 11520 =
    // 768 * 15, so one pixel (15 twips) more on either side gives the centred place.
    for (const Case& k : cases) {
        const QString left = k.left ? QString::fromLatin1(k.left) : QString();
        const QString top = k.top ? QString::fromLatin1(k.top) : QString();
        const WindowEdges e = PlaceMainWindow(k.left ? &left : nullptr, k.top ? &top : nullptr, p);
        EXPECT_EQ(e.left, k.x) << (k.left ? k.left : "none");
        EXPECT_EQ(e.top, k.y) << (k.top ? k.top : "none");
    }
    // A screen lower than the window: centred, its top at the screen's.
    p.ScreenHeight = 400;
    const WindowEdges small = PlaceMainWindow(nullptr, nullptr, p);
    EXPECT_EQ(small.left, cx);
    // Centring on a 6000-twip-high screen would give 3000 - 3412 = -412, which becomes 0.
    EXPECT_EQ(small.top, 0);
}
