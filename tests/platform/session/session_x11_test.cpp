// The session facts read from a real X server: the screen saver's timeout
// switched off and on again, and the task bar found from the work area of
// the desktop shown now.

#include "platform/session/ScreenSaverControl.h"
#include "platform/session/SessionActivity.h"
#include "platform/store/RegistryStore.h"
#include "support/TempFolder.h"
#include "support/XRootLock.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib names a mode ScreenSaverActive, as the program names its flag.
#undef ScreenSaverActive

namespace muralo::test {
namespace {

struct XServerFixture : ::testing::Test {
    QByteArray name = qgetenv("MURALO_X_DISPLAY");
    Display* d = nullptr;
    std::unique_ptr<XRootLock> lock;

    void SetUp() override {
        if (name.isEmpty()) GTEST_SKIP() << "no X display (MURALO_X_DISPLAY)";
        lock = std::make_unique<XRootLock>(QString::fromLocal8Bit(name));
        ASSERT_TRUE(lock->lock());
        d = XOpenDisplay(name.constData());
        ASSERT_TRUE(d);
    }
    void TearDown() override {
        if (d) XCloseDisplay(d);
    }
};

struct XSaver : XServerFixture {
    TempFolder dir;
    std::unique_ptr<RegistryStore> registry;
    std::unique_ptr<SystemScreenSaverControl> saver;
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;

    void SetUp() override {
        XServerFixture::SetUp();
        if (!d) return;
        XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
        registry = std::make_unique<RegistryStore>(dir.file("registry.json"));
        QProcessEnvironment env; // no desktop named: the X server alone
        env.insert("DISPLAY", QString::fromLocal8Bit(name));
        saver = std::make_unique<SystemScreenSaverControl>(*registry, QString::fromLocal8Bit(name),
                                                           env);
    }
    void TearDown() override {
        if (d) {
            XSetScreenSaver(d, timeout, interval, blanking, exposures);
            XSync(d, False);
        }
        XServerFixture::TearDown();
    }
    void setServerTimeout(int seconds) {
        XSetScreenSaver(d, seconds, interval, blanking, exposures);
        XSync(d, False);
    }
    int serverTimeout() {
        int t = 0, i = 0, b = 0, e = 0;
        XGetScreenSaver(d, &t, &i, &b, &e);
        return t;
    }
};

TEST_F(XSaver, OffKeepsTheTimeoutAndOnGivesItBack) {
    setServerTimeout(420);
    EXPECT_TRUE(saver->ScreenSaverActive());
    saver->SetScreenSaverActive(false);
    EXPECT_EQ(serverTimeout(), 0);
    EXPECT_FALSE(saver->ScreenSaverActive());
    EXPECT_EQ(registry->ReadText(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaveTimeOut"),
              "420");
    saver->SetScreenSaverActive(true);
    EXPECT_EQ(serverTimeout(), 420);
    EXPECT_TRUE(saver->ScreenSaverActive());
}

TEST_F(XSaver, OnWithNothingKeptTakesTheDefaultTimeout) {
    setServerTimeout(0);
    EXPECT_FALSE(saver->ScreenSaverActive());
    saver->SetScreenSaverActive(true);
    EXPECT_EQ(serverTimeout(), SystemScreenSaverControl::kDefaultTimeout);
    EXPECT_TRUE(saver->ScreenSaverActive());
}

struct XWorkArea : XServerFixture {
    void SetUp() override {
        XServerFixture::SetUp();
        if (!d) return;
        // A window manager's properties, if one runs, would be ours to spoil.
        ASSERT_FALSE(property("_NET_WORKAREA")) << "the display has a window manager";
    }
    void TearDown() override {
        if (d) {
            XDeleteProperty(d, DefaultRootWindow(d), atom("_NET_WORKAREA"));
            XDeleteProperty(d, DefaultRootWindow(d), atom("_NET_CURRENT_DESKTOP"));
            XSync(d, False);
        }
        XServerFixture::TearDown();
    }
    Atom atom(const char* n) { return XInternAtom(d, n, False); }
    bool property(const char* n) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, DefaultRootWindow(d), atom(n), 0, 1, False, AnyPropertyType, &type,
                           &format, &items, &after, &data);
        if (data) XFree(data);
        return type != None;
    }
    void setCardinals(const char* n, std::vector<long> values) {
        XChangeProperty(d, DefaultRootWindow(d), atom(n), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(values.data()), int(values.size()));
        XSync(d, False);
    }
};

// Each desktop has its own work area; the one shown now tells where the
// task bar is, the last desktop's included.
TEST_F(XWorkArea, TheTaskbarOfTheDesktopShownNow) {
    // Desktop 0: a bar 30 pixels high at the bottom; desktop 1: 40 at the top.
    setCardinals("_NET_WORKAREA", {0, 0, 800, 570, 0, 40, 800, 560});
    SystemSessionActivity session(QString::fromLocal8Bit(name), false);
    const struct {
        long current;
        PixelRect bar;
    } cases[] = {
        {0, {0, 570, 800, 600}},
        {1, {0, 0, 800, 40}},
        {2, {0, 570, 800, 600}}, // no such desktop: the first
    };
    for (const auto& c : cases) {
        setCardinals("_NET_CURRENT_DESKTOP", {c.current});
        EXPECT_EQ(session.TaskbarRect(800, 600), std::optional<PixelRect>(c.bar)) << c.current;
    }
}

} // namespace
} // namespace muralo::test
