/*
 * Tests Tray against fakes. FakeShell records every call to the shell as text such as "modify 1 5
 * ...", FakeWait records the single-click wait and runs it when fire() is called, and FakeSaver
 * supplies the screen saver's state and name. Each TrayActions entry appends a word to done, so a
 * test reads which commands ran and in what order. The tests cover building the icons, the screen
 * saver and timer icons following their sources, the delayed single click and what cancels it, and
 * the popup menu.
 */
#include "desktop/Tray.h"

#include "DesktopFakes.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace muralo::test {
namespace {

struct TrayFixture : ::testing::Test {
    Program p;
    FakeShell shell;
    FakeWait wait;
    FakeSaver saver;
    QWidget window;
    QStringList done; // the commands the tray ran, in order
    bool windowVisible = false;
    std::unique_ptr<Tray> tray;

    TrayFixture() {
        p.TaskbarPresent = true;
        p.Use95Tray = true;
        // 400 ms here makes the single-click wait 500 ms.
        p.DoubleClickTime = 400;
        TrayActions a;
        // note(what) builds an action that appends what to done when run.
        auto note = [this](const char* what) {
            return [this, what] { done << QString::fromLatin1(what); };
        };
        a.ToggleTimer = note("timer");
        a.MakeChange = note("change");
        a.NextWallpaper = note("next");
        a.ClearScreen = note("clear");
        a.IntervalDialog = note("interval");
        a.ChangeQueue = note("queue");
        a.Help = note("help");
        a.About = note("about");
        a.RestoreMainWindow = note("restore");
        a.RestoreThumbnailWindow = note("restore thumbnails");
        // Read on a right click to decide whether the popup opens.
        a.MainWindowVisible = [this] { return windowVisible; };
        a.BringToFront = [] {};
        a.CloseMainWindow = note("close");
        tray = std::make_unique<Tray>(p, saver, shell, wait, &window, a);
    }
    QAction* item(const char* name) { return window.findChild<QAction*>(name); }
};

TEST_F(TrayFixture, BuildsTheChosenIcons) {
    struct Case {
        bool sc, timer, paper, cls, timerOn, taskbar;
        QStringList calls;
    };
    // Every build starts by deleting all four icons, whatever is chosen.
    const QStringList clear{"delete 1", "delete 2", "delete 3", "delete 4"};
    const Case cases[] = {
        {true, true, true, true, true, true,
         // The flag is the system's from the first refresh on.
         clear + QStringList{"add 1 6 Screen Saver: Flying Windows.scr Off",
                             "modify 1 5 Screen Saver: Flying Windows On",
                             "add 2 7 Wallpaper Timer On", "add 3 9 Change Wallpaper",
                             "add 4 10 Clear Screen"}},
        {false, true, false, false, false, true,
         clear + QStringList{"modify 1 5 Screen Saver: Flying Windows On",
                             "add 2 8 Wallpaper Timer Off"}},
        // No task bar: nothing reaches the shell.
        {true, true, true, true, true, false, {}},
    };
    // All cases share one tray; only the shell's record is cleared between them.
    for (const Case& c : cases) {
        shell.calls.clear();
        p.SCTrayIcon = c.sc;
        p.WPTimerIcon = c.timer;
        p.NewPaperIcon = c.paper;
        p.CLSIcon = c.cls;
        p.TimerOnFlag = c.timerOn;
        p.TaskbarPresent = c.taskbar;
        tray->BuildTrayIcons();
        // Joined with " | " so a mismatch prints both sequences whole.
        EXPECT_EQ(shell.calls.join(" | ").toStdString(), c.calls.join(" | ").toStdString())
            << c.sc << c.timer << c.paper << c.cls << c.taskbar;
    }
}

TEST_F(TrayFixture, ScreenSaverStatusFollowsTheSystem) {
    p.SCTrayIcon = true;
    saver.active = false;
    tray->RefreshScreenSaverStatus();
    // With the saver off, the icon shows "Off" and the menu offers only the "On" item.
    EXPECT_EQ(shell.calls.last(), "modify 1 6 Screen Saver: Flying Windows Off");
    EXPECT_TRUE(item("mnuSSOn")->isVisible());
    EXPECT_FALSE(item("mnuSSOff")->isVisible());

    // No screen saver at all: "(None)", and the flag is cleared.
    saver.active = true;
    // An empty name counts as no screen saver, even though active is true.
    saver.name.clear();
    tray->RefreshScreenSaverStatus();
    EXPECT_FALSE(p.ScreenSaverActive);
    EXPECT_EQ(shell.calls.last(), "modify 1 6 Screen Saver: (None) Off");

    // Outside the tray only the flag is read.
    saver.name = "Mystify.scr";
    // With Use95Tray off, the refresh still sets the flag but writes nothing to the shell.
    p.Use95Tray = false;
    const int before = shell.calls.size();
    tray->RefreshScreenSaverStatus();
    EXPECT_TRUE(p.ScreenSaverActive);
    EXPECT_EQ(shell.calls.size(), before);
}

TEST_F(TrayFixture, SwitchingTheScreenSaverWaitsForTheSettingsChange) {
    p.ScreenSaverActive = true;
    shell.calls.clear();
    tray->IconCommand(1);
    // IconCommand(1) asks the saver once for the opposite of the current flag and flips the flag
    // at once.
    EXPECT_EQ(saver.setCalls, std::vector<bool>({false}));
    EXPECT_FALSE(p.ScreenSaverActive);
    EXPECT_TRUE(shell.calls.isEmpty()); // icon 1 unchanged so far
    saver.active = false;
    tray->RefreshScreenSaverStatus(); // the settings change arrived
    EXPECT_EQ(shell.calls.last(), "modify 1 6 Screen Saver: Flying Windows Off");
}

TEST_F(TrayFixture, TheTimerIconFollowsTheScheduler) {
    tray->ShowTrayTimer(true, "Timer: 2.5");
    tray->ShowTrayTimer(false, "Wallpaper Timer Off");
    EXPECT_EQ(shell.calls,
              QStringList({"modify 2 7 Timer: 2.5", "modify 2 8 Wallpaper Timer Off"}));
    p.TaskbarPresent = false;
    tray->ShowTrayTimer(true, "Timer: 2.4");
    EXPECT_EQ(shell.calls.size(), 2);
}

TEST_F(TrayFixture, ASingleClickActsOnlyAfterTheWait) {
    struct Case {
        int id;
        bool changeInProgress;
        QStringList done;
    };
    // Icon 3 does nothing while a change is in progress.
    const Case cases[] = {
        {2, false, {"timer"}},
        {3, false, {"change"}},
        {3, true, {}},
        {4, false, {"clear"}},
    };
    for (const Case& c : cases) {
        done.clear();
        p.ChangeInProgress = c.changeInProgress;
        tray->Mouse(c.id, TrayMouse::LeftDown, {});
        // 400 ms double-click time + 100 ms = 500 ms.
        EXPECT_EQ(wait.startedMs, 500); // double-click time + 0.1 s
        EXPECT_TRUE(tray->PendingClick());
        EXPECT_TRUE(done.isEmpty());
        // Ending the wait is what makes the click act and clears the pending click.
        wait.fire();
        EXPECT_FALSE(tray->PendingClick());
        EXPECT_EQ(done, c.done) << c.id;
    }
    // With a double-click time of 0, the wait is the 100 ms alone.
    p.DoubleClickTime = 0;
    tray->Mouse(4, TrayMouse::LeftDown, {});
    EXPECT_EQ(wait.startedMs, 100);
}

TEST_F(TrayFixture, DoubleAndRightClicksCancelThePendingClick) {
    // A double click arrives as a press, then the double click.
    tray->Mouse(3, TrayMouse::LeftDown, {});
    // The double click replaces the pending single click with a restore; firing the wait
    // afterwards runs nothing more.
    tray->Mouse(3, TrayMouse::DoubleClick, {});
    wait.fire();
    EXPECT_EQ(done, QStringList({"restore"}));

    // With the thumbnail window open, it is restored instead.
    done.clear();
    p.ThumbnailWindowOpen = true;
    tray->Mouse(2, TrayMouse::LeftDown, {});
    tray->Mouse(2, TrayMouse::DoubleClick, {});
    wait.fire();
    EXPECT_EQ(done, QStringList({"restore thumbnails"}));

    // A right click with the window visible: no menu, no action.
    done.clear();
    windowVisible = true;
    tray->Mouse(4, TrayMouse::LeftDown, {});
    // Mouse returns true; in the exit test it is true whenever the program is not closing.
    EXPECT_TRUE(tray->Mouse(4, TrayMouse::RightUp, {}));
    wait.fire();
    EXPECT_TRUE(done.isEmpty());
    EXPECT_FALSE(tray->PendingClick());
}

TEST_F(TrayFixture, OnlyTheLaterOfTwoSingleClicksActs) {
    // The second press starts the wait again and replaces the first icon's pending action, so only
    // icon 4's runs.
    tray->Mouse(2, TrayMouse::LeftDown, {});
    tray->Mouse(4, TrayMouse::LeftDown, {});
    wait.fire();
    EXPECT_EQ(done, QStringList({"clear"}));
    EXPECT_EQ(wait.starts, 2);
}

TEST_F(TrayFixture, PopupItemsInOrderWithRestoreAsDefault) {
    QMenu* menu = window.findChild<QMenu*>("mnuToolPopup");
    ASSERT_TRUE(menu);
    QStringList names, captions;
    for (QAction* a : menu->actions()) {
        names << a->objectName();
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    EXPECT_EQ(names,
              QStringList({"mnuRestore", "mnuSSOn", "mnuSSOff", "mnuTimerOn", "mnuTimerOff",
                           "mnuPopInterval", "mnuChangePaper", "mnuClearScreen", "mnuPopQueue",
                           "mnuPopSep", "mnuExitMuralo", "mnuPopHelp", "mnuPopAbout"}));
    EXPECT_EQ(captions, QStringList({"&Restore", "Turn Screen Saver On", "Turn Screen Saver Off",
                                     "Turn Timer On", "Turn Timer Off", "Timer Change Inteval",
                                     "Change &Wallpaper", "&CLear Screen", "Change &Queue", "-",
                                     "E&Xit Muralo32", "&Help", "&About"}));
    // Restore is the menu's default action.
    EXPECT_EQ(menu->defaultAction(), item("mnuRestore"));
    // With the timer on, only the "Turn Timer Off" item is shown.
    tray->ShowTimerMenus(true);
    EXPECT_FALSE(item("mnuTimerOn")->isVisible());
    EXPECT_TRUE(item("mnuTimerOff")->isVisible());

    struct Case {
        const char* item;
        const char* done;
    };
    // Triggering an item runs its action at once, without the click wait.
    const Case cases[] = {{"mnuRestore", "restore"},      {"mnuTimerOff", "timer"},
                          {"mnuPopInterval", "interval"}, {"mnuChangePaper", "next"},
                          {"mnuClearScreen", "clear"},    {"mnuPopQueue", "queue"},
                          {"mnuPopHelp", "help"},         {"mnuPopAbout", "about"}};
    for (const Case& c : cases) {
        done.clear();
        item(c.item)->trigger();
        EXPECT_EQ(done, QStringList({c.done})) << c.item;
    }
}

// The popup opens on a right click with the window hidden; the exit item
// closes the window only after the menu has closed.
TEST_F(TrayFixture, ExitFromThePopupClosesAfterTheMenu) {
    struct Case {
        const char* choice; // nullptr: the menu is dismissed
        bool closes;
    };
    const Case cases[] = {{"mnuExitMuralo", true}, {"mnuPopAbout", false}, {nullptr, false}};
    QMenu* menu = window.findChild<QMenu*>("mnuToolPopup");
    for (const Case& c : cases) {
        done.clear();
        bool shown = false;
        // Mouse blocks while the popup runs, so the menu is checked and closed from a timer that
        // fires 50 ms later inside the menu's own loop.
        QTimer::singleShot(50, [&] {
            shown = menu->isVisible();
            if (c.choice) {
                item(c.choice)->trigger();
                // While the menu is still open, close has not run yet.
                EXPECT_TRUE(done.isEmpty() || !done.contains("close"));
            }
            menu->close();
        });
        // Returns false once exit was chosen, and true otherwise.
        const bool running = tray->Mouse(1, TrayMouse::RightUp, QPoint(10, 10));
        EXPECT_TRUE(shown);
        EXPECT_EQ(done.contains("close"), c.closes) << (c.choice ? c.choice : "dismissed");
        EXPECT_EQ(running, !c.closes);
    }
}

} // namespace
} // namespace muralo::test
