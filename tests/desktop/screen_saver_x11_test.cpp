// The screen saver switched and started in a real X server: the timeout the
// server keeps, icon 1 following only through the settings-change route, and
// the hot corner turning the server's screen saver on.

#include "desktop/HotCorner.h"
#include "desktop/MainWindowHook.h"
#include "desktop/Tray.h"

#include "DesktopFakes.h"
#include "platform/session/SessionActivity.h"
#include "platform/store/RegistryStore.h"
#include "support/TempFolder.h"
#include "support/XRootLock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
// Xlib names a mode ScreenSaverActive, as the program names its flag.
#undef ScreenSaverActive

namespace muralo::test {
namespace {

// Each test takes the X root lock and connects to the display named by MURALO_X_DISPLAY. It sets
// the server's screen-saver timeout to 600 seconds, so switching has a known value to save and
// bring back. The server's original four settings are kept for TearDown.
struct XSaverFixture : ::testing::Test {
    QByteArray name = qgetenv("MURALO_X_DISPLAY");
    Display* d = nullptr;
    std::unique_ptr<XRootLock> lock;
    TempFolder dir;
    std::unique_ptr<RegistryStore> registry;
    std::unique_ptr<SystemScreenSaverControl> saver;
    // Filled by XGetScreenSaver in SetUp and written back unchanged in TearDown.
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;

    void SetUp() override {
        // Without the variable the whole fixture is skipped and d stays null, so TearDown returns
        // at once.
        if (name.isEmpty()) GTEST_SKIP() << "no X display (MURALO_X_DISPLAY)";
        lock = std::make_unique<XRootLock>(QString::fromLocal8Bit(name));
        ASSERT_TRUE(lock->lock());
        d = XOpenDisplay(name.constData());
        ASSERT_TRUE(d);
        XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
        // Only the timeout changes; interval, blanking and exposures are written back as the
        // server had them.
        XSetScreenSaver(d, 600, interval, blanking, exposures);
        // XSync makes the server apply the new timeout before the control is built on top of it.
        XSync(d, False);
        registry = std::make_unique<RegistryStore>(dir.file("registry.json"));
        // An environment holding only DISPLAY, so the control finds no desktop session and works
        // on the X server alone.
        QProcessEnvironment env; // no desktop named: the X server alone
        env.insert("DISPLAY", QString::fromLocal8Bit(name));
        saver = std::make_unique<SystemScreenSaverControl>(*registry, QString::fromLocal8Bit(name),
                                                           env);
    }
    void TearDown() override {
        if (!d) return;
        // Resetting first ends any screen saver the hot-corner test left running; then the saved
        // timeout goes back.
        XForceScreenSaver(d, ScreenSaverReset);
        XSetScreenSaver(d, timeout, interval, blanking, exposures);
        XSync(d, False);
        XCloseDisplay(d);
    }
    int serverTimeout() {
        int t = 0, i = 0, b = 0, e = 0;
        XGetScreenSaver(d, &t, &i, &b, &e);
        return t;
    }
    // Checks the condition every 10 ms and runs the Qt event loop in between, so queued signals
    // such as SettingsChanged are delivered. Gives up with false after about 5 seconds.
    template <class F> static bool waitFor(F condition) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > 5000) return false;
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return true;
    }
};

TEST_F(XSaverFixture, SwitchingChangesTheServerAndComesBackAsASettingsChange) {
    Program p;
    p.TaskbarPresent = p.Use95Tray = p.SCTrayIcon = true;
    FakeShell shell;
    FakeWait wait;
    QWidget window;
    Tray tray(p, *saver, shell, wait, &window, {});
    MainWindowHook::Table t;
    int changes = 0;
    // Counts each refresh that reaches the window hook, so the test can tell that icon 1 changed
    // through the settings-change route and not straight from IconCommand.
    t.RefreshScreenSaverStatus = [&] {
        ++changes;
        tray.RefreshScreenSaverStatus();
    };
    MainWindowHook hook(p, t);
    hook.InstallMessageHook(&window);
    // The control's SettingsChanged signal feeds the hook's SettingsChange, which ends in the
    // table's RefreshScreenSaverStatus above.
    QObject::connect(saver.get(), &SystemScreenSaverControl::SettingsChanged, &hook,
                     [&] { hook.SettingsChange(); });

    tray.BuildTrayIcons();
    EXPECT_TRUE(p.ScreenSaverActive);
    ASSERT_TRUE(shell.calls.last().startsWith("modify 1 5 Screen Saver: "));
    EXPECT_TRUE(shell.calls.last().endsWith(" On"));

    shell.calls.clear();
    // Switching off drops the server's timeout to 0 while the registry keeps "600", the value used
    // to switch back on.
    tray.IconCommand(1);
    EXPECT_EQ(serverTimeout(), 0);
    EXPECT_EQ(registry->ReadText(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaveTimeOut"),
              "600");
    EXPECT_TRUE(shell.calls.isEmpty()); // not before the settings change
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    ASSERT_EQ(shell.calls.size(), 1);
    EXPECT_TRUE(shell.calls[0].startsWith("modify 1 6 "));
    EXPECT_TRUE(shell.calls[0].endsWith(" Off"));
    EXPECT_FALSE(p.ScreenSaverActive);

    // Switching on again brings the server back to 600 from the registry; again the icon waits for
    // the second settings change.
    tray.IconCommand(1);
    EXPECT_EQ(serverTimeout(), 600);
    ASSERT_TRUE(waitFor([&] { return changes == 2; }));
    EXPECT_TRUE(shell.calls.last().startsWith("modify 1 5 "));
    EXPECT_TRUE(p.ScreenSaverActive);
}

TEST_F(XSaverFixture, TheHotCornerStartsTheServersScreenSaver) {
    // Used only to read whether the X server's screen saver is running.
    SystemSessionActivity session(QString::fromLocal8Bit(name), false);
    ASSERT_FALSE(session.X11ScreenSaverOn());
    Program p;
    p.UseHotCorner = true;
    p.ScreenSaverActive = true;
    const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    // The corner is the bottom-right pixel, for example (1023, 767) on a 1024x768 screen.
    p.HotCornerX = w - 1;
    p.HotCornerY = h - 1;
    HotCorner corner(p, session, *saver);

    // The pointer lands 4 pixels short of the corner on each axis, and the test expects the poll
    // to count that as reaching it.
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, w - 5, h - 5);
    XSync(d, False);
    EXPECT_EQ(saver->PointerPosition(), QPoint(w - 5, h - 5));
    EXPECT_FALSE(corner.Poll()); // armed
    EXPECT_TRUE(corner.Poll());  // started
    ASSERT_TRUE(waitFor([&] { return session.X11ScreenSaverOn(); }));
    // While it runs the poll does nothing; once it has ended, not again
    // until the pointer has left.
    EXPECT_FALSE(corner.Poll());
    // Ends the running saver from outside the program.
    XForceScreenSaver(d, ScreenSaverReset);
    XSync(d, False);
    ASSERT_TRUE(waitFor([&] { return !session.X11ScreenSaverOn(); }));
    // The pointer is still near the corner, so polls after the saver has ended start nothing.
    EXPECT_FALSE(corner.Poll());
    EXPECT_FALSE(corner.Poll());
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, w / 2, h / 2);
    XSync(d, False);
    // Moving to the centre counts as leaving; this poll itself still starts nothing.
    EXPECT_FALSE(corner.Poll());
}

} // namespace
} // namespace muralo::test
