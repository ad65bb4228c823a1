// The program itself under a real tray host: trayer gives an XEmbed tray on
// the test display, openbox minimises, xdotool clicks as a person would.

#include "platform/store/SettingsStore.h"
#include "support/TempFolder.h"
#include "support/XRootLock.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/ProgramWindows.h"

#include <algorithm>

namespace muralo::test {
namespace {

struct TrayHost : ::testing::Test {
    QByteArray name = qgetenv("MURALO_X_DISPLAY");
    std::unique_ptr<XRootLock> lock;
    Display* d = nullptr;
    XErrorHandler previousHandler = nullptr;
    TempFolder home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess wm, tray, program;

    void SetUp() override {
        if (name.isEmpty()) GTEST_SKIP() << "no X display (MURALO_X_DISPLAY)";
        for (const char* tool : {"trayer", "openbox", "xdotool"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        lock = std::make_unique<XRootLock>(QString::fromLocal8Bit(name));
        ASSERT_TRUE(lock->lock());
        d = XOpenDisplay(name.constData());
        ASSERT_TRUE(d);
        // Windows come and go while the tree is walked: a vanished one is
        // simply not there.
        previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        env.insert("DISPLAY", QString::fromLocal8Bit(name));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_CONFIG_HOME", home.file("config"));
        env.insert("XDG_DATA_HOME", home.file("data"));
        env.insert("XDG_RUNTIME_DIR", home.path());
        // The XEmbed tray, not a StatusNotifier watcher on some session bus;
        // a bus address that leads nowhere, so none is started for the
        // display either.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.file("no-bus"));
        env.remove("WAYLAND_DISPLAY");
        env.remove("XDG_CURRENT_DESKTOP");
        for (QProcess* p : {&wm, &tray, &program}) {
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        }
        wm.start("openbox", {"--sm-disable"});
        ASSERT_TRUE(wm.waitForStarted());
        ASSERT_TRUE(StartTray(tray, d)) << "trayer did not take the tray";
    }

    void TearDown() override {
        StopProcesses({&program, &tray, &wm});
        if (d) {
            XCloseDisplay(d);
            XSetErrorHandler(previousHandler);
        }
    }

    QString setting(const char* key) {
        SettingsStore s(home.file("config/Northfen.ini"));
        return s.Read("Muralo32", key, "");
    }

    void startProgram() {
        SettingsStore s(home.file("config/Northfen.ini"));
        for (const char* key :
             {"Use95Tray", "SCTrayIcon", "WPTimerIcon", "NewPaperIcon", "CLSIcon"})
            s.Write("Muralo32", key, "True");
        s.Write("Muralo32", "TimerOn", "False");
        s.Write("Muralo32", "DesktopBackend", "file");
        program.start(MURALO_BINARY, {});
        ASSERT_TRUE(program.waitForStarted());
    }
    // The four tray icons: the program's small windows, in the order made.
    std::vector<ShownWindow> icons() {
        XSync(d, False);
        std::vector<ShownWindow> small;
        for (const auto& w : ProgramWindows(d))
            if (w.rect.width() <= 64 && w.rect.height() <= 64 && w.rect.width() > 4)
                small.push_back(w);
        return small;
    }
    bool mainWindowShown() {
        XSync(d, False);
        for (const auto& w : ProgramWindows(d))
            if (w.rect.width() >= 500) return true;
        return false;
    }
    // A popup menu: a viewable window of ours that is neither an icon nor
    // the main window.
    bool popupShown() {
        XSync(d, False);
        for (const auto& w : ProgramWindows(d))
            if (w.rect.width() > 64 && w.rect.width() < 500 && w.rect.height() > 100) return true;
        return false;
    }
    void xdotool(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        ASSERT_TRUE(p.waitForFinished(10000));
    }
    void click(const ShownWindow& icon, int button, int repeat = 1) {
        const QPoint c = icon.rect.center();
        xdotool({"mousemove", QString::number(c.x()), QString::number(c.y()), "click", "--repeat",
                 QString::number(repeat), "--delay", "60", QString::number(button)});
    }
    void minimise() {
        xdotool({"search", "--name", "Muralo32 Wallpaper Manager", "windowminimize"});
        ASSERT_TRUE(WaitFor([&] { return !mainWindowShown(); })) << "the window stayed";
    }
    QString timerSetting() { return setting("TimerOn"); }
};

TEST_F(TrayHost, IconsComeAndTheirClicksWaitForTheDoubleClick) {
    startProgram();
    ASSERT_TRUE(WaitFor([&] { return icons().size() == 4; })) << icons().size() << " icons";
    ASSERT_TRUE(WaitFor([&] { return mainWindowShown(); }));
    const auto four = icons();

    // Icon 2 switches the timer, but only once the double-click time and a
    // tenth of a second have passed.
    QElapsedTimer clock;
    clock.start();
    click(four[1], 1);
    ASSERT_TRUE(WaitFor([&] { return timerSetting() == "True"; }, 5000));
    EXPECT_GE(clock.elapsed(), 500);

    // A double click restores the window and never switches the timer.
    minimise();
    click(four[1], 1, 2);
    EXPECT_TRUE(WaitFor([&] { return mainWindowShown(); }, 5000));
    QThread::msleep(1500);
    EXPECT_EQ(timerSetting(), "True");

    // A right click while the window shows opens no menu.
    click(four[3], 3);
    QThread::msleep(700);
    EXPECT_FALSE(popupShown());
}

TEST_F(TrayHost, ExitFromThePopupEndsTheProgramWithSettingsSaved) {
    startProgram();
    ASSERT_TRUE(WaitFor([&] { return icons().size() == 4; })) << icons().size() << " icons";
    ASSERT_TRUE(WaitFor([&] { return mainWindowShown(); }));
    minimise();
    const auto four = icons();
    click(four[3], 3);
    ASSERT_TRUE(WaitFor([&] { return popupShown(); }, 5000)) << "no popup menu";
    xdotool({"key", "x"}); // "E&Xit Muralo32"
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(setting("MuraloLeft").isEmpty());
    EXPECT_TRUE(icons().empty());
}

} // namespace
} // namespace muralo::test
