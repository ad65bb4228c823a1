#include "desktop/DesktopRules.h"
#include "desktop/HotCorner.h"

#include "DesktopFakes.h"

#include <gtest/gtest.h>

namespace muralo::test {
namespace {

TEST(TrayTip, CutTo63CharactersWithoutSplittingOne) {
    EXPECT_EQ(TrayTip(QString(63, u'a')), QString(63, u'a'));
    EXPECT_EQ(TrayTip(QString(64, u'a')), QString(63, u'a'));
    // A character outside the basic plane is two units: never half of it.
    const QString wide = QString(62, u'a') + QString::fromUtf8("\U0001F600") + u'b';
    EXPECT_EQ(TrayTip(wide), QString(62, u'a'));
}

TEST(ScreenSaverStatus, TextFromTheName) {
    struct Case {
        const char* name;
        bool cut;
        const char* text;
    };
    const Case cases[] = {
        {"Flying Windows.scr", true, "Screen Saver: Flying Windows"},
        {"Flying Windows.scr", false, "Screen Saver: Flying Windows.scr"},
        {"xscreensaver glslideshow", true, "Screen Saver: xscreensaver glslideshow"},
        {"", true, "Screen Saver: (None)"},
        {"(None)", false, "Screen Saver: (None)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenSaverStatusText(c.name, c.cut), c.text) << c.name << " " << c.cut;
}

TEST(HotCorner, ZoneIsNinePixelsSquareAroundThePoint) {
    const QPoint corner(1023, 767);
    struct Case {
        QPoint pointer;
        bool inside;
    };
    const Case cases[] = {
        {{1023, 767}, true},  {{1019, 763}, true},  {{1027, 771}, true},
        {{1018, 767}, false}, {{1023, 762}, false}, {{0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InHotCornerZone(c.pointer, corner), c.inside)
            << c.pointer.x() << "," << c.pointer.y();
}

TEST(HotCorner, CornersAndPoints) {
    // x 0 gives the left corners, y 0 or less the top ones.
    EXPECT_EQ(CornerOfPoint(0, 0), 0);
    EXPECT_EQ(CornerOfPoint(1023, 0), 1);
    EXPECT_EQ(CornerOfPoint(0, 767), 2);
    EXPECT_EQ(CornerOfPoint(1023, 767), 3);
    EXPECT_EQ(CornerOfPoint(100, -5), 1);
    EXPECT_EQ(PointOfCorner(0, 1024, 768), QPoint(0, 0));
    EXPECT_EQ(PointOfCorner(1, 1024, 768), QPoint(1023, 0));
    EXPECT_EQ(PointOfCorner(2, 1024, 768), QPoint(0, 767));
    EXPECT_EQ(PointOfCorner(3, 1024, 768), QPoint(1023, 767));
}

// Timer2's ticks driven by hand, with a pointer the test moves.
struct PollFixture : ::testing::Test {
    Program p;
    FakeSession session;
    FakeSaver saver;
    HotCorner corner{p, session, saver};
    PollFixture() {
        p.UseHotCorner = true;
        p.ScreenSaverActive = true;
        p.HotCornerX = 1023;
        p.HotCornerY = 767;
    }
    // Ticks with the pointer at each place; the ticks that started the saver.
    std::vector<int> ticks(const std::vector<QPoint>& places) {
        std::vector<int> started;
        for (size_t i = 0; i < places.size(); ++i) {
            saver.pointer = places[i];
            if (corner.Poll()) started.push_back(int(i));
        }
        return started;
    }
};

TEST_F(PollFixture, StartsOncePerStayAfterTwoTicksInTheZone) {
    const QPoint in(1019, 763), out(1018, 767);
    EXPECT_EQ(ticks({out, in, in, in, in}), std::vector<int>({2}));
    EXPECT_EQ(saver.starts, 1);
    // The screen saver ended with the pointer still there: nothing until it
    // has left and come back.
    EXPECT_EQ(ticks({in, in, out, in, in}), std::vector<int>({4}));
    // A single tick in the zone is not a rest.
    EXPECT_EQ(ticks({out, in, out, in, out}), std::vector<int>());
    EXPECT_EQ(corner.Timer2().interval(), 500);
    EXPECT_EQ(corner.Timer2().objectName(), "Timer2");
}

// The corner is stored counted from the screen's own corner; with another
// monitor left of the primary one, the pointer is read on the whole desktop.
TEST_F(PollFixture, TheCornerIsThePrimaryMonitorsWhereverItLies) {
    p.ScreenLeft = 1920;
    p.ScreenTop = 0;
    const QPoint ofTheOther(1023, 767), ofThePrimary(1920 + 1023, 767);
    EXPECT_EQ(ticks({ofTheOther, ofTheOther, ofTheOther}), std::vector<int>());
    EXPECT_EQ(ticks({ofThePrimary, ofThePrimary}), std::vector<int>({1}));
}

TEST_F(PollFixture, IdleWhenSwitchedOffOrWhileASaverRuns) {
    const QPoint in(1023, 767);
    p.ScreenSaverActive = false;
    EXPECT_EQ(ticks({in, in, in}), std::vector<int>());
    p.ScreenSaverActive = true;
    p.UseHotCorner = false;
    EXPECT_EQ(ticks({in, in, in}), std::vector<int>());
    p.UseHotCorner = true;
    session.running = true;
    EXPECT_EQ(ticks({in, in, in}), std::vector<int>());
    session.running = false;
    // No pointer to read (Wayland): idle too.
    saver.pointer.reset();
    EXPECT_FALSE(corner.Poll());
    EXPECT_FALSE(corner.Poll());
    EXPECT_EQ(saver.starts, 0);
}

} // namespace
} // namespace muralo::test
