// The program on an X server of its own, with openbox and a real tray, as a
// person runs it: it ends only when its main window closes, its windows
// open on the screen and are stored in the screen's pixels however the
// desktop is scaled, and the window manager is told which title-bar
// buttons each window has.
#include "platform/store/SettingsStore.h"
#include "queue/Queue.h"
#include "support/OwnXServer.h"
#include "support/PrivateBus.h"
#include "support/TempFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/ProgramWindows.h"

#include <algorithm>
#include <vector>

using namespace muralo;

namespace {

using test::ProgramWindows;
using test::StartTray;
using test::StopProcesses;
using test::WaitFor;
using Shown = test::ShownWindow;

// The Motif hints' bits the tests read.
constexpr long kHintFunctions = 1;
constexpr long kFunctionAll = 1, kFunctionResize = 2, kFunctionMaximise = 16, kFunctionClose = 32;

struct ProgramOnX : ::testing::Test {
    std::unique_ptr<test::OwnXServer> server;
    Display* d = nullptr;
    XErrorHandler previousHandler = nullptr;
    test::TempFolder home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess wm, tray, program;
    muralo::test::PrivateBus wmBus;

    // Xvfb of the given size with a window manager (openbox unless
    // named), and trayer when asked.
    void StartDesk(QSize screen, bool withTray, const QString& manager = "openbox",
                   const QStringList& managerArgs = {"--sm-disable"}) {
        for (const QString& tool :
             {QString("Xvfb"), manager, QString("xdotool"), QString("trayer")})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool.toStdString() << " is not installed";
        server = std::make_unique<test::OwnXServer>(screen);
        ASSERT_FALSE(server->display().isEmpty()) << "no Xvfb";
        d = XOpenDisplay(server->display().toLocal8Bit().constData());
        ASSERT_TRUE(d);
        // Windows come and go while the tree is walked.
        previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        env.insert("DISPLAY", server->display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_CONFIG_HOME", home.file("config"));
        env.insert("XDG_DATA_HOME", home.file("data"));
        env.insert("XDG_RUNTIME_DIR", home.path());
        // The XEmbed tray, and no session bus to find another one on.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.file("no-bus"));
        for (const char* name : {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "QT_SCALE_FACTOR",
                                 "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                                 "QT_ENABLE_HIGHDPI_SCALING"})
            env.remove(name);
        for (QProcess* p : {&wm, &tray, &program}) {
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        }
        if (manager == "xfwm4") {
            // xfwm4 reads its settings from xfconf, over a session bus of its
            // own: the program's has no StatusNotifier watcher.
            ASSERT_TRUE(wmBus.start(home.file("wm-bus")));
            const QString address = wmBus.address();
            QProcessEnvironment own = env;
            own.insert("DBUS_SESSION_BUS_ADDRESS", address);
            wm.setProcessEnvironment(own);
        }
        wm.start(manager, managerArgs);
        ASSERT_TRUE(wm.waitForStarted());
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        ASSERT_TRUE(WaitFor([&] { return !property(DefaultRootWindow(d), check).empty(); }))
            << manager.toStdString() << " did not start";
        if (!withTray) return;
        ASSERT_TRUE(StartTray(tray, d)) << "trayer did not take the tray";
    }

    void TearDown() override {
        StopProcesses({&program, &tray, &wm});
        if (d) {
            XCloseDisplay(d);
            XSetErrorHandler(previousHandler);
            d = nullptr;
        }
        server.reset();
    }

    // A window property's 32-bit words.
    std::vector<long> property(Window w, Atom name) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> out;
        if (XGetWindowProperty(d, w, name, 0, 64, False, AnyPropertyType, &type, &format, &n,
                               &after, &data) == Success &&
            data && format == 32)
            out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
        if (data) XFree(data);
        return out;
    }
    std::vector<long> property(Window w, const char* name) {
        return property(w, XInternAtom(d, name, False));
    }
    bool hasAtom(Window w, const char* list, const char* atom) {
        const auto atoms = property(w, list);
        const long wanted = long(XInternAtom(d, atom, False));
        return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
    }

    // The main window, mapped or not: the client window with its title.
    Window mainWindow() {
        for (const Window w : test::AllWindows(d)) {
            char* name = nullptr;
            if (test::IsProgramWindow(d, w) && XFetchName(d, w, &name) && name) {
                const bool found = QByteArray(name) == "Muralo32 Wallpaper Manager";
                XFree(name);
                if (found) return w;
            }
        }
        return None;
    }
    // The window's ICCCM state (0 withdrawn, 1 normal, 3 iconic) and
    // whether the window manager lists it among its clients, the task list.
    std::pair<long, bool> stateOf(Window w) {
        XSync(d, False);
        const auto state = property(w, "WM_STATE");
        const auto clients = property(DefaultRootWindow(d), "_NET_CLIENT_LIST");
        return {state.empty() ? 0 : state[0],
                std::find(clients.begin(), clients.end(), long(w)) != clients.end()};
    }
    // The state changes seen while watching the window for a while.
    int stateChanges(Window w, int ms) {
        QElapsedTimer clock;
        clock.start();
        auto last = stateOf(w);
        int changes = 0;
        while (clock.elapsed() < ms) {
            const auto now = stateOf(w);
            if (now != last) ++changes;
            last = now;
            QThread::msleep(5);
        }
        return changes;
    }

    // The program's viewable top-level windows, in the order made.
    std::vector<Shown> windows() { return ProgramWindows(d); }
    std::optional<Shown> window(const QString& title) {
        for (const auto& w : windows())
            if (w.title == title) return w;
        return std::nullopt;
    }
    std::vector<Shown> icons() {
        std::vector<Shown> small;
        for (const auto& w : windows())
            if (w.rect.width() <= 64 && w.rect.height() <= 64 && w.rect.width() > 4)
                small.push_back(w);
        return small;
    }
    // Any window of ours that is not a tray icon nor the main window (455
    // high): a message box (its title is the main window's), a dialog, a
    // popup menu.
    // None when there is no such window.
    Shown other() {
        for (const auto& w : windows())
            if (w.rect.width() > 64 && w.rect.height() < 400) return w;
        return {};
    }
    // Waits for such a window, with the title when one is given.
    Shown awaitOther(const QString& title = {}, int ms = 10000) {
        Shown found;
        WaitFor(
            [&] {
                found = other();
                return found.id != None && (title.isEmpty() || found.title == title);
            },
            ms);
        return found;
    }

    void xdotool(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        ASSERT_TRUE(p.waitForFinished(10000));
    }
    void click(const Shown& w, int button, int repeat = 1) {
        const QPoint c = w.rect.center();
        xdotool({"mousemove", QString::number(c.x()), QString::number(c.y()), "click", "--repeat",
                 QString::number(repeat), "--delay", "60", QString::number(button)});
    }
    void keysTo(const Shown& w, const QStringList& keys) {
        xdotool(QStringList{"windowactivate", "--sync", QString::number(w.id)});
        QThread::msleep(150);
        for (const QString& k : keys) {
            xdotool({"key", k});
            QThread::msleep(120);
        }
    }

    SettingsStore settings() { return SettingsStore(home.file("config/Northfen.ini")); }
    QString setting(const char* key) { return settings().Read("Muralo32", key, ""); }

    void startProgram(const QStringList& args, const QProcessEnvironment& extra = {}) {
        QProcessEnvironment e = env;
        for (const QString& k : extra.keys())
            e.insert(k, extra.value(k));
        program.setProcessEnvironment(e);
        program.start(MURALO_BINARY, args);
        ASSERT_TRUE(program.waitForStarted());
    }
    bool running(int ms) { return !program.waitForFinished(ms); }

    // A queue of the given files, each shown at its own size.
    QString makeQueue(const QStringList& files) {
        Program p;
        p.ProgramFolder = home.path();
        p.QueueName = home.file("q.qu2");
        Queue q(p);
        q.ResetHeader();
        q.Header.ImageCount = int16_t(files.size());
        q.SaveHeader();
        for (int i = 0; i < files.size(); ++i) {
            q.CurrentEntry = ImageEntry{};
            q.CurrentEntry.Path = files[i];
            q.CurrentEntry.ResizeMethod = 2;
            const int slot = q.TakeFreeRecord(q.Header, i + 1, p.QueueName);
            EXPECT_GT(slot, 0);
            EXPECT_TRUE(q.WriteEntry(p.QueueName, slot));
        }
        return p.QueueName;
    }
};

// A message box or dialog closing while the main window sits in the tray
// is no reason to end: the program ends only by its own ways.
TEST_F(ProgramOnX, BoxesClosingWhileTheWindowSitsInTheTrayLeaveTheProgramRunning) {
    StartDesk(QSize(1024, 768), true);
    if (HasFatalFailure() || IsSkipped()) return;
    const QString damaged = home.file("damaged.jpg");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xFF\xD8\xFF\xE0 this is no picture");
    }
    const QString queue = makeQueue({damaged});
    {
        SettingsStore s = settings();
        for (const char* key : {"Use95Tray", "SCTrayIcon", "WPTimerIcon", "NewPaperIcon", "CLSIcon",
                                "ShowFileErrors"})
            s.Write("Muralo32", key, "True");
        s.Write("Muralo32", "TimerOn", "False");
        s.Write("Muralo32", "ChangeAtStart", "False");
        s.Write("Muralo32", "DesktopBackend", "file");
    }
    // A queue with images starts in the tray.
    startProgram({queue});
    // Slow machines take a while to start it.
    ASSERT_TRUE(WaitFor([&] { return icons().size() == 4; }, 30000)) << icons().size() << " icons";
    ASSERT_FALSE(window("Muralo32 Wallpaper Manager")) << "the window did not go to the tray";
    const auto four = icons();

    // "Change Wallpaper" on a damaged picture: the error box, then OK.
    click(four[2], 1);
    const Shown box = awaitOther();
    ASSERT_NE(box.id, None) << "no error box";
    keysTo(box, {"Return"});
    ASSERT_TRUE(WaitFor([&] { return other().id == None; })) << "the error box stayed";
    EXPECT_TRUE(running(1500)) << "the program ended with the error box";
    if (program.state() == QProcess::NotRunning) return;
    EXPECT_EQ(icons().size(), 4u);

    // The tray's "Timer Change Inteval": its input box taken with Enter.
    click(four[3], 3);
    ASSERT_NE(awaitOther({}, 5000).id, None) << "no popup menu";
    // Restore, the screen saver's item, the timer's item, the interval.
    for (int i = 0; i < 4; ++i)
        xdotool({"key", "Down"});
    xdotool({"key", "Return"});
    const Shown input = awaitOther("Wallpaper Change Interval");
    ASSERT_NE(input.id, None) << "no input box";
    keysTo(input, {"ctrl+a", "7", "Return"});
    ASSERT_TRUE(WaitFor([&] { return setting("TimerTime") == "7"; }))
        << setting("TimerTime").toStdString();
    EXPECT_TRUE(running(1500)) << "the program ended with the input box";
    if (program.state() == QProcess::NotRunning) return;

    // The program's own way out still ends it, with its closing steps.
    click(four[3], 3);
    ASSERT_NE(awaitOther({}, 5000).id, None) << "no popup menu";
    xdotool({"key", "x"}); // "E&Xit Muralo32"
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(setting("MuraloLeft").isEmpty());
}

// Minimising into the tray hides the window for good, whatever the window
// manager makes of a withdrawn window (xfwm4 and marco take it out of its
// minimised state), and a window that starts minimised leaves the task
// list as well; only the tray brings it back.
TEST_F(ProgramOnX, MinimisedIntoTheTrayTheWindowStaysHiddenOnEveryWindowManager) {
    const struct {
        const char* manager;
        QStringList args;
    } managers[] = {
        {"openbox", {"--sm-disable"}},
        {"marco", {"--no-composite", "--replace"}},
        {"xfwm4", {"--compositor=off", "--sm-client-disable"}},
    };
    int tried = 0;
    for (const auto& m : managers) {
        SCOPED_TRACE(m.manager);
        if (QStandardPaths::findExecutable(m.manager).isEmpty()) continue;
        TearDown();
        StartDesk(QSize(1024, 768), true, m.manager, m.args);
        if (HasFatalFailure()) return;
        ++tried;
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(picture.save(home.file("p.png")));
        const QString queue = makeQueue({home.file("p.png")});
        {
            SettingsStore s = settings();
            for (const char* key :
                 {"Use95Tray", "SCTrayIcon", "WPTimerIcon", "NewPaperIcon", "CLSIcon"})
                s.Write("Muralo32", key, "True");
            s.Write("Muralo32", "TimerOn", "False");
            s.Write("Muralo32", "ChangeAtStart", "False");
            s.Write("Muralo32", "DesktopBackend", "file");
        }
        // A queue with images starts minimised: in the tray, out of the
        // task list.
        startProgram({queue});
        ASSERT_TRUE(WaitFor([&] { return icons().size() == 4; }, 30000)) << icons().size();
        Window main = None;
        ASSERT_TRUE(WaitFor([&] { return (main = mainWindow()) != None; }));
        EXPECT_EQ(stateChanges(main, 1500), 0);
        EXPECT_EQ(stateOf(main), std::make_pair(0L, false));
        EXPECT_FALSE(window("Muralo32 Wallpaper Manager"));

        // Back by a double click on an icon, then minimised again: hidden
        // once, and it stays so.
        click(icons()[0], 1, 2);
        ASSERT_TRUE(WaitFor([&] { return window("Muralo32 Wallpaper Manager").has_value(); }))
            << "the double click did not restore";
        xdotool({"search", "--name", "Muralo32 Wallpaper Manager", "windowminimize"});
        ASSERT_TRUE(WaitFor([&] { return !window("Muralo32 Wallpaper Manager"); }));
        EXPECT_LE(stateChanges(main, 3000), 2);
        EXPECT_EQ(stateOf(main), std::make_pair(0L, false));
        EXPECT_FALSE(window("Muralo32 Wallpaper Manager"));
        EXPECT_TRUE(running(0));

        click(icons()[0], 1, 2);
        EXPECT_TRUE(WaitFor([&] { return window("Muralo32 Wallpaper Manager").has_value(); }));
        EXPECT_EQ(stateOf(main).first, 1);
    }
    if (tried == 0) GTEST_SKIP() << "no window manager to try";
}

// On a scaled desktop the window opens on the screen, and what is stored
// is in the screen's pixels (15 twips each at 96 dots per inch), so the
// next start puts it back where it was.
TEST_F(ProgramOnX, ScaledDesktopsOpenTheWindowOnTheScreenAndStoreItsPixels) {
    const QSize screen(3840, 2160);
    StartDesk(screen, false);
    if (HasFatalFailure() || IsSkipped()) return;
    struct Scaling {
        const char* variable;
        const char* value;
        double scale;
    };
    for (const Scaling& s :
         {Scaling{"QT_SCALE_FACTOR", "2", 2.0}, Scaling{"QT_SCALE_FACTOR", "1.5", 1.5},
          Scaling{"QT_SCREEN_SCALE_FACTORS", "2", 2.0}}) {
        SCOPED_TRACE(std::string(s.variable) + "=" + s.value);
        QProcessEnvironment scaled;
        scaled.insert(s.variable, s.value);
        const QSize planned(qRound(560 * s.scale), qRound(455 * s.scale));
        // Runs the program (an empty queue: the window shows), reads where
        // its window is, closes it and reads what it stored.
        struct Run {
            QRect client;
            int left = 0, top = 0;
        };
        auto run = [&](const char* left, const char* top) {
            Run r;
            QFile::remove(home.file("config/Northfen.ini"));
            {
                SettingsStore st = settings();
                st.Write("Muralo32", "DesktopBackend", "file");
                st.Write("Muralo32", "TimerOn", "False");
                if (left) st.Write("Muralo32", "MuraloLeft", left);
                if (top) st.Write("Muralo32", "MuraloTop", top);
            }
            startProgram({}, scaled);
            std::optional<Shown> main;
            EXPECT_TRUE(
                WaitFor([&] { return bool(main = window("Muralo32 Wallpaper Manager")); }, 30000))
                << "no main window";
            if (!main) return r;
            QThread::msleep(300); // the window manager's frame settles
            main = window("Muralo32 Wallpaper Manager");
            if (!main) return r;
            r.client = main->rect;
            // On a busy machine the key can come before the window manager
            // has given the window the focus, and go nowhere: asked again.
            bool closed = false;
            for (int ask = 0; ask < 3 && !closed; ++ask) {
                keysTo(*main, {"alt+F4"});
                closed = program.waitForFinished(5000);
            }
            EXPECT_TRUE(closed) << "the window did not close";
            r.left = setting("MuraloLeft").toInt();
            r.top = setting("MuraloTop").toInt();
            return r;
        };

        // No stored place: centred, wholly on the screen, and stored in
        // the screen's pixels (the frame's corner: its border and title
        // bar lie within a few dozen pixels of the window's own).
        Run first = run(nullptr, nullptr);
        EXPECT_NEAR(first.client.width(), planned.width(), 1);
        EXPECT_NEAR(first.client.height(), planned.height(), 1);
        EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(first.client))
            << first.client.x() << "," << first.client.y();
        EXPECT_NEAR(first.client.center().x(), screen.width() / 2, 20);
        EXPECT_NEAR(first.client.center().y(), screen.height() / 2, 40);
        EXPECT_NEAR(first.left / 15, first.client.x(), 10) << "MuraloLeft " << first.left;
        EXPECT_NEAR(first.top / 15, first.client.y(), 40) << "MuraloTop " << first.top;

        // A stored place comes back at the same pixels.
        Run again = run("1500", "3000"); // 100, 200 pixels
        EXPECT_NEAR(again.client.x(), 100, 10);
        EXPECT_NEAR(again.client.y(), 200, 40);
        EXPECT_NEAR(again.left, 1500, 15);
        EXPECT_NEAR(again.top, 3000, 15);

        // A stored place that would put the window off the screen, as an
        // older version stored on a scaled desktop, gives the centred one.
        Run off = run("49200", "25560"); // 3280, 1704 pixels
        EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(off.client))
            << off.client.x() << "," << off.client.y();
        EXPECT_NEAR(off.client.center().x(), screen.width() / 2, 20);
    }
}

// The window manager is told which title-bar buttons each window has: the
// main window none to maximise it, a dialog without a close box none to
// close it. Where the window manager draws a close box anyway (openbox
// does), it cancels the dialog; Esc still does not.
TEST_F(ProgramOnX, TitleBarsOfferTheirOwnButtonsAndAForeignCloseBoxCancels) {
    StartDesk(QSize(1024, 768), false);
    if (HasFatalFailure() || IsSkipped()) return;
    {
        SettingsStore st = settings();
        st.Write("Muralo32", "DesktopBackend", "file");
        st.Write("Muralo32", "TimerOn", "False");
    }
    startProgram({});
    std::optional<Shown> main;
    ASSERT_TRUE(WaitFor([&] { return bool(main = window("Muralo32 Wallpaper Manager")); }, 30000));
    QThread::msleep(300);
    std::vector<long> hints = property(main->id, "_MOTIF_WM_HINTS");
    ASSERT_GE(hints.size(), 3u);
    EXPECT_TRUE(hints[0] & kHintFunctions);
    EXPECT_FALSE(hints[1] & (kFunctionAll | kFunctionMaximise | kFunctionResize)) << hints[1];
    EXPECT_TRUE(hints[1] & kFunctionClose);
    // openbox's own word on what the window allows.
    EXPECT_FALSE(hasAtom(main->id, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_TRUE(hasAtom(main->id, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE"));
    EXPECT_TRUE(hasAtom(main->id, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL"));

    // "Default Resize Options", the Preferences menu's first item.
    keysTo(*main, {"alt+p", "Return"});
    std::optional<Shown> dialog;
    ASSERT_TRUE(WaitFor([&] { return bool(dialog = window("Choose a Default Resizing Method")); }))
        << "the dialog did not open";
    QThread::msleep(300);
    hints = property(dialog->id, "_MOTIF_WM_HINTS");
    ASSERT_GE(hints.size(), 3u);
    EXPECT_TRUE(hints[0] & kHintFunctions);
    EXPECT_FALSE(hints[1] & (kFunctionAll | kFunctionClose | kFunctionMaximise | kFunctionResize))
        << hints[1];
    EXPECT_TRUE(hasAtom(dialog->id, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));

    keysTo(*dialog, {"Escape"});
    QThread::msleep(500);
    EXPECT_TRUE(window("Choose a Default Resizing Method")) << "Esc closed it";
    // openbox's close, as its close box gives it.
    keysTo(*dialog, {"alt+F4"});
    EXPECT_TRUE(WaitFor([&] { return !window("Choose a Default Resizing Method"); }))
        << "the close box did nothing";
    EXPECT_TRUE(running(1000));
    EXPECT_TRUE(window("Muralo32 Wallpaper Manager"));
}

} // namespace
