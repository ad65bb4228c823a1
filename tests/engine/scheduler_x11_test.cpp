// The scheduler's questions answered by a real X server: the screen saver
// forced on, a stale front window left behind by a window manager, and a
// real window manager with a normal and a full-screen window in front. One
// test case, because these change the shared display's root window.

#include "engine/Scheduler.h"

#include "SchedulerFakes.h"
#include "platform/store/SettingsStore.h"
#include "support/FakeUserInterface.h"
#include "support/TempFolder.h"
#include "support/XRootLock.h"

#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/ProgramWindows.h"

namespace muralo::test {
namespace {

struct Xconn {
    Display* d = nullptr;
    explicit Xconn(const QByteArray& name) { d = XOpenDisplay(name.constData()); }
    ~Xconn() {
        if (d) XCloseDisplay(d);
    }
    Window root() const { return DefaultRootWindow(d); }
    Atom atom(const char* n) const { return XInternAtom(d, n, False); }
    void setWindowProperty(Window on, const char* name, Window value) {
        XChangeProperty(d, on, atom(name), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
        XSync(d, False);
    }
    // A window manager names a live check window on the root; one that has
    // gone leaves the name of a dead one behind.
    bool windowManagerRunning() {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, root(), atom("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW,
                           &type, &format, &n, &after, &data);
        Window check = None;
        if (data && n > 0) check = *reinterpret_cast<Window*>(data);
        if (data) XFree(data);
        if (check == None) return false;
        XSync(d, False);
        auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XWindowAttributes a;
        const bool alive = XGetWindowAttributes(d, check, &a) != 0;
        XSync(d, False);
        XSetErrorHandler(previous);
        return alive;
    }
    void clientMessage(Window w, const char* type, long a0, long a1, long a2, long a3) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = a0;
        e.xclient.data.l[1] = a1;
        e.xclient.data.l[2] = a2;
        e.xclient.data.l[3] = a3;
        XSendEvent(d, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(d, False);
    }
    void activate(Window w) { clientMessage(w, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0, 0); }
    Window window(int x, int y, int w, int h, const char* cls) {
        const Window win = XCreateSimpleWindow(d, root(), x, y, unsigned(w), unsigned(h), 0, 0, 0);
        XClassHint hint{const_cast<char*>("probe"), const_cast<char*>(cls)};
        XSetClassHint(d, win, &hint);
        XWMHints* wm = XAllocWMHints();
        wm->flags = InputHint;
        wm->input = True;
        XSetWMHints(d, win, wm);
        XFree(wm);
        XSync(d, False);
        return win;
    }
};

// A scheduler whose desktop is the real one.
struct LiveBench {
    TempFolder dir;
    Program p;
    FakeQueue queue;
    FakeUserInterface ui;
    SettingsStore settings{dir.file(QStringLiteral("Northfen.ini"))};
    SystemSessionActivity session;
    Scheduler s;
    explicit LiveBench(const QString& display, int w, int h)
        : session(display, false),
          s(p, queue, queue, session, ui, settings, [](int) { return true; }, {}) {
        p.ScreenWidth = w;
        p.ScreenHeight = h;
    }
};

TEST(SchedulerOnX11, ScreenSaverAndFrontWindowPostponeTimedChanges) {
    const QByteArray name = qgetenv("MURALO_X_DISPLAY");
    if (name.isEmpty()) GTEST_SKIP() << "MURALO_X_DISPLAY is not set";
    // The screen saver and a window manager change what the root shows.
    XRootLock rootLock(QString::fromLocal8Bit(name));
    ASSERT_TRUE(rootLock.lock());
    Xconn x(name);
    ASSERT_NE(x.d, nullptr);
    const int sw = DisplayWidth(x.d, DefaultScreen(x.d));
    const int sh = DisplayHeight(x.d, DefaultScreen(x.d));
    LiveBench b(QString::fromLocal8Bit(name), sw, sh);

    // The screen saver, forced on and off again.
    XSetScreenSaver(x.d, 600, 600, DontPreferBlanking, AllowExposures);
    XForceScreenSaver(x.d, ScreenSaverActive);
    XSync(x.d, False);
    EXPECT_TRUE(b.session.X11ScreenSaverOn());
    EXPECT_TRUE(b.s.ShouldPostpone());
    XForceScreenSaver(x.d, ScreenSaverReset);
    XSync(x.d, False);
    EXPECT_FALSE(b.session.ScreenSaverRunning());

    const bool wmPresent = x.windowManagerRunning();

    if (!wmPresent) {
        // A window manager's leftovers: its check window still there, the
        // front window long gone. That is no window, not a crash.
        const Window check = x.window(0, 0, 1, 1, "Check");
        const Window gone = x.window(0, 0, sw, sh, "Gone");
        XDestroyWindow(x.d, gone);
        x.setWindowProperty(x.root(), "_NET_SUPPORTING_WM_CHECK", check);
        x.setWindowProperty(x.root(), "_NET_ACTIVE_WINDOW", gone);
        EXPECT_FALSE(b.session.ForegroundWindow().has_value());
        EXPECT_FALSE(b.s.ShouldPostpone());

        const Window live = x.window(10, 20, 300, 200, "Live");
        x.setWindowProperty(x.root(), "_NET_ACTIVE_WINDOW", live);
        const auto facts = b.session.ForegroundWindow();
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->className, "Live");
        EXPECT_EQ(facts->rect, (PixelRect{10, 20, 310, 220}));

        // Without the manager's check window nothing is in front.
        XDestroyWindow(x.d, check);
        XSync(x.d, False);
        EXPECT_FALSE(b.session.ForegroundWindow().has_value());
        XDeleteProperty(x.d, x.root(), x.atom("_NET_SUPPORTING_WM_CHECK"));
        XDeleteProperty(x.d, x.root(), x.atom("_NET_ACTIVE_WINDOW"));
        XDestroyWindow(x.d, live);
        XSync(x.d, False);
    }

    // A real window manager.
    QProcess wm;
    if (!wmPresent) {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) GTEST_SKIP() << "openbox is not installed";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(name));
        wm.setProcessEnvironment(env);
        wm.start(openbox, {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(wm.waitForStarted());
        ASSERT_TRUE(WaitFor([&] { return x.windowManagerRunning(); })) << "openbox did not start";
    }

    const Window normal = x.window(50, 50, 320, 240, "Normal");
    XMapWindow(x.d, normal);
    XSync(x.d, False);
    ASSERT_TRUE(WaitFor([&] {
        x.activate(normal); // as a pager would, should the manager not focus it itself
        auto f = b.session.ForegroundWindow();
        return f && f->className == u"Normal";
    })) << "the new window never came in front";
    EXPECT_FALSE(b.s.ShouldPostpone());

    // The same window made full screen by the window manager.
    x.clientMessage(normal, "_NET_WM_STATE", 1, long(x.atom("_NET_WM_STATE_FULLSCREEN")), 0, 1);
    EXPECT_TRUE(WaitFor([&] { return b.s.ShouldPostpone(); }))
        << "a full-screen window in front did not postpone the change";

    // A timed change that falls due now waits.
    b.queue.fill(2);
    b.p.ChangeInterval = 10.0f;
    b.p.Countdown = 0.1f;
    b.s.Tick();
    EXPECT_FLOAT_EQ(b.p.Countdown, 2.0f);

    XDestroyWindow(x.d, normal);
    XSync(x.d, False);
    if (wm.state() != QProcess::NotRunning) {
        wm.terminate();
        wm.waitForFinished(5000);
    }
}

} // namespace
} // namespace muralo::test
