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
#include <optional>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib names a mode ScreenSaverActive, as the program names its flag.
#undef ScreenSaverActive

#include "platform/session/XErrorTrap.h"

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
    // What an earlier window manager left on the root, put back afterwards.
    std::vector<std::pair<const char*, std::optional<std::vector<long>>>> kept;

    void SetUp() override {
        XServerFixture::SetUp();
        if (!d) return;
        // A live window manager keeps these properties itself.
        if (const auto check = cardinals("_NET_SUPPORTING_WM_CHECK"); check && !check->empty()) {
            XWindowAttributes a;
            XErrorTrap trap(d); // a window manager gone leaves a dead id
            if (XGetWindowAttributes(d, Window((*check)[0]), &a) && !trap.failed())
                GTEST_SKIP() << "a window manager runs on the display";
        }
        for (const char* n : {"_NET_WORKAREA", "_NET_CURRENT_DESKTOP"})
            kept.emplace_back(n, cardinals(n));
    }
    void TearDown() override {
        if (d) {
            for (const auto& [n, values] : kept) {
                if (values)
                    setCardinals(n, *values);
                else
                    XDeleteProperty(d, DefaultRootWindow(d), atom(n));
            }
            XSync(d, False);
        }
        XServerFixture::TearDown();
    }
    std::optional<std::vector<long>> cardinals(const char* n) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, DefaultRootWindow(d), atom(n), 0, 64, False, AnyPropertyType, &type,
                           &format, &items, &after, &data);
        std::optional<std::vector<long>> out;
        if (type != None && format == 32 && data) {
            const long* v = reinterpret_cast<const long*>(data);
            out = std::vector<long>(v, v + items);
        }
        if (data) XFree(data);
        return out;
    }
    Atom atom(const char* n) { return XInternAtom(d, n, False); }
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
