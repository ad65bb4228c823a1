#include "app/Program.h"
#include "app/StartupRules.h"
#include "platform/store/SettingsStore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace muralo;

TEST(StartupRules, TwipsPerPixel) {
    EXPECT_EQ(TwipsPerPixel(96), 15);
    EXPECT_EQ(TwipsPerPixel(120), 12);
    EXPECT_EQ(TwipsPerPixel(144), 10);
    EXPECT_EQ(TwipsPerPixel(160), 12); // 9 or less becomes 12
    EXPECT_EQ(TwipsPerPixel(192), 12);
    EXPECT_EQ(TwipsPerPixel(0), 12);
}

TEST(StartupRules, DepthNormalisation) {
    const int in[] = {32, 24, 16, 15, 14, 12, 9, 8, 7, 6, 5, 4, 1};
    const int out[] = {24, 24, 24, 24, 8, 8, 8, 8, 4, 4, 4, 4, 1};
    for (size_t i = 0; i < std::size(in); ++i)
        EXPECT_EQ(NormaliseDepth(in[i]), out[i]) << in[i];
}

TEST(StartupRules, VersionCheck) {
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
    EXPECT_EQ(PlaceWindowEdge(nullptr, screen, window, tpp), (1024 * 15) / 2 - window / 2);
    EXPECT_EQ(PlaceWindowEdge(&minus, screen, window, tpp), 0);
    EXPECT_EQ(PlaceWindowEdge(&far, screen, window, tpp), (1024 - 50) * 15);
    EXPECT_EQ(PlaceWindowEdge(&fine, screen, window, tpp), 3000);
    EXPECT_EQ(PlaceWindowEdge(&text, screen, window, tpp), 0);
}

TEST(StartupRules, TempFolderFallsBackToTheProgramFolder) {
    test::TempFolder tmp;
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
    SaveWindowPosition(p, store);
    EXPECT_EQ(store.Read("Muralo32", "MuraloLeft", ""), "1500");
    EXPECT_EQ(store.Read("Muralo32", "MuraloTop", ""), "2400");
    p.LastLeft = -31999;
    p.LastTop = 31999;
    SaveWindowPosition(p, store);
    EXPECT_EQ(store.Read("Muralo32", "MuraloLeft", ""), "-31999");
    EXPECT_EQ(store.Read("Muralo32", "MuraloTop", ""), "31999");
}
