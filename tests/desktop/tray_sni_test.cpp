// The program itself under a StatusNotifierItem host: a watcher of our own
// on a private session bus, as the panels of XFCE, Plasma, GNOME's
// extension, MATE and LXQt are. The host draws the icons' menu from what
// they export over D-Bus, and sends one activation for each click.

#include "platform/store/SettingsStore.h"
#include "support/PrivateBus.h"
#include "support/TempFolder.h"
#include "support/XRootLock.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "support/ProgramWindows.h"

namespace muralo::test {
namespace {

// The watcher's service name, the interface every registered icon implements, and the dbusmenu
// interface a host reads menus through.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItem = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenu = QStringLiteral("com.canonical.dbusmenu");

// org.kde.StatusNotifierWatcher with a host registered: it keeps the
// services of the items that register.
class FakeWatcher : public QDBusVirtualObject {
public:
    // One entry per registration, in arrival order; the tests pick icons by their index here.
    QStringList items;

    // Lists the two methods and three properties that handleMessage answers.
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
            "direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
            "direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "</interface>");
    }
    // Always reports a host registered and protocol version 0; any other name gives an invalid
    // QVariant.
    QVariant property(const QString& name) const {
        if (name == u"RegisteredStatusNotifierItems") return items;
        if (name == u"IsStatusNotifierHostRegistered") return true;
        if (name == u"ProtocolVersion") return 0;
        return {};
    }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        const QVariantList args = m.arguments();
        // A registration with no argument falls through and is left unhandled.
        if (m.member() == u"RegisterStatusNotifierItem" && !args.isEmpty()) {
            QString service = args.constFirst().toString();
            // An item may pass its object path instead of a service name; the sender's unique bus
            // name is then recorded, since that is the name a host must call.
            if (service.startsWith(u'/')) service = m.service();
            items << service;
            // Each handled call gets a reply; otherwise the caller's call would wait until its
            // timeout.
            bus.send(m.createReply());
            return true;
        }
        if (m.member() == u"RegisterStatusNotifierHost") {
            bus.send(m.createReply());
            return true;
        }
        // Properties.Get carries (interface, property); only the property name is used, and the
        // value is wrapped as a D-Bus variant as Get requires.
        if (m.interface() == u"org.freedesktop.DBus.Properties" && m.member() == u"Get" &&
            args.size() == 2) {
            bus.send(
                m.createReply(QVariant::fromValue(QDBusVariant(property(args[1].toString())))));
            return true;
        }
        if (m.interface() == u"org.freedesktop.DBus.Properties" && m.member() == u"GetAll") {
            QVariantMap all;
            for (const char* p : {"RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered",
                                  "ProtocolVersion"})
                all.insert(QLatin1String(p), property(QLatin1String(p)));
            bus.send(m.createReply(all));
            return true;
        }
        // Any other message is reported as not handled.
        return false;
    }
};

// One item of an exported menu, as a host reads it.
struct MenuItem {
    int id = 0;
    QString label;
    bool visible = true;
    bool separator = false;
};

// Walks a dbusmenu layout depth-first. Each node is a struct of (id, properties, array of child
// variants), and each child is itself a node inside a variant. The root is skipped, so out holds
// its descendants in menu order, with a submenu's items following their parent.
void readLayout(const QDBusArgument& arg, std::vector<MenuItem>& out, bool top) {
    MenuItem item;
    QVariantMap props;
    arg.beginStructure();
    arg >> item.id >> props;
    item.label = props.value(QStringLiteral("label")).toString();
    // A missing visible property means visible; a missing type means an ordinary item.
    item.visible = props.value(QStringLiteral("visible"), true).toBool();
    item.separator = props.value(QStringLiteral("type")).toString() == u"separator";
    if (!top) out.push_back(item);
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        readLayout(qvariant_cast<QDBusArgument>(child.variant()), out, false);
    }
    arg.endArray();
    arg.endStructure();
}

// Runs the built program against a private dbus-daemon on which this process owns the watcher
// name. The program runs under openbox on the locked X display, with its XDG folders inside a
// temporary home, so its settings file can be prepared and read from here.
struct SniHost : ::testing::Test {
    QByteArray name = qgetenv("MURALO_X_DISPLAY");
    std::unique_ptr<XRootLock> lock;
    Display* d = nullptr;
    // Kept so Xlib's earlier handler can be put back in TearDown.
    XErrorHandler previousHandler = nullptr;
    TempFolder home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    PrivateBus daemon;
    QProcess wm, program;
    FakeWatcher watcher;
    std::unique_ptr<QDBusConnection> bus;

    void SetUp() override {
        if (name.isEmpty()) GTEST_SKIP() << "no X display (MURALO_X_DISPLAY)";
        // A missing tool skips the test instead of failing it.
        for (const char* tool : {"dbus-daemon", "openbox", "xdotool"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        lock = std::make_unique<XRootLock>(QString::fromLocal8Bit(name));
        ASSERT_TRUE(lock->lock());
        d = XOpenDisplay(name.constData());
        ASSERT_TRUE(d);
        // Ignores every X error for the rest of the test, instead of Xlib's default handler, which
        // ends the process.
        previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

        ASSERT_TRUE(daemon.start(home.file("bus")));
        const QString address = daemon.address();
        bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("sni-host")));
        ASSERT_TRUE(bus->isConnected());
        // The watcher object is in place before the name is taken, so no call to the name can
        // arrive before the object exists.
        ASSERT_TRUE(bus->registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher));
        ASSERT_TRUE(bus->registerService(kWatcher));

        env.insert("DISPLAY", QString::fromLocal8Bit(name));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_CONFIG_HOME", home.file("config"));
        env.insert("XDG_DATA_HOME", home.file("data"));
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        // With QT_QPA_PLATFORM set to xcb and these two variables removed, the program stays on X
        // and sees no named desktop.
        env.remove("WAYLAND_DISPLAY");
        env.remove("XDG_CURRENT_DESKTOP");
        for (QProcess* p : {&wm, &program}) {
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        }
        // openbox manages the program's windows so xdotool can minimise the main window; session
        // management is turned off.
        wm.start("openbox", {"--sm-disable"});
        ASSERT_TRUE(wm.waitForStarted());
    }

    void TearDown() override {
        // The program is stopped before the window manager.
        StopProcesses({&program, &wm});
        if (bus) {
            bus->unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
            // Closes the named connection made in SetUp; the name must match the one given there.
            QDBusConnection::disconnectFromBus(QStringLiteral("sni-host"));
        }
        if (d) {
            XCloseDisplay(d);
            XSetErrorHandler(previousHandler);
        }
    }

    // Waits while the watcher answers the program's calls.
    template <class F> bool serve(F condition, int ms = 10000) {
        return WaitFor(
            [&] {
                // The watcher answers calls and pending replies complete only while events are
                // processed, so the event loop runs on every check.
                QCoreApplication::processEvents();
                return condition();
            },
            ms);
    }

    QString setting(const char* key) {
        // Opened fresh on each call so values the program has written since are seen; a missing
        // key reads as "".
        SettingsStore s(home.file("config/Northfen.ini"));
        return s.Read("Muralo32", key, "");
    }

    void startProgram() {
        SettingsStore s(home.file("config/Northfen.ini"));
        // Turns on the modern tray and all four icons, so four items register. The timer is off,
        // so its menu item reads "Turn Timer On", and DesktopBackend is set to "file".
        for (const char* key :
             {"Use95Tray", "SCTrayIcon", "WPTimerIcon", "NewPaperIcon", "CLSIcon"})
            s.Write("Muralo32", key, "True");
        s.Write("Muralo32", "TimerOn", "False");
        s.Write("Muralo32", "DesktopBackend", "file");
        program.start(MURALO_BINARY, {});
        ASSERT_TRUE(program.waitForStarted());
    }

    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& member, const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, member);
        m.setArguments(args);
        // Sent asynchronously and waited for with serve, so the watcher's incoming calls are still
        // answered meanwhile. The bus timeout is 5000 ms, and the wait lasts up to 6000 ms, so a
        // timeout error reply can still arrive.
        QDBusPendingCall pending = bus->asyncCall(m, 5000);
        serve([&] { return pending.isFinished(); }, 6000);
        return pending.reply();
    }

    QVariant itemProperty(const QString& service, const QString& property) {
        const QDBusMessage r = call(service, QStringLiteral("/StatusNotifierItem"),
                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {kItem, property});
        // An error or an empty reply gives an invalid QVariant.
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return {};
        return qvariant_cast<QDBusVariant>(r.arguments().constFirst()).variant();
    }

    // The menu an item exports, as a host reads it; empty without one.
    std::vector<MenuItem> menuOf(const QString& service) {
        // The item's Menu property is an object path; "/NO_DBUSMENU" marks an item that exports no
        // menu.
        const QString path = qvariant_cast<QDBusObjectPath>(itemProperty(service, "Menu")).path();
        if (path.isEmpty() || path == u"/NO_DBUSMENU") return {};
        const QDBusMessage r =
            call(service, path, kMenu, QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().size() < 2) return {};
        std::vector<MenuItem> items;
        readLayout(qvariant_cast<QDBusArgument>(r.arguments().at(1)), items, true);
        return items;
    }

    static QStringList shown(const std::vector<MenuItem>& items) {
        QStringList out;
        for (const MenuItem& i : items)
            if (i.visible) out << (i.separator ? QStringLiteral("-") : i.label);
        return out;
    }

    static int idOf(const std::vector<MenuItem>& items, const QString& label) {
        for (const MenuItem& i : items)
            if (i.label == label) return i.id;
        return -1;
    }

    void click(const QString& service, const std::vector<MenuItem>& items, const QString& label) {
        const int id = idOf(items, label);
        ASSERT_GE(id, 0) << label.toStdString();
        // dbusmenu Event(id, "clicked", data, timestamp), as a host sends when an item is picked;
        // the data is an int 0 in a variant.
        const QDBusMessage r =
            call(service, qvariant_cast<QDBusObjectPath>(itemProperty(service, "Menu")).path(),
                 kMenu, QStringLiteral("Event"),
                 {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)),
                  uint(QDateTime::currentSecsSinceEpoch())});
        EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    }

    void activate(const QString& service) {
        // Activate(x, y) is the item's primary action, a left click on the icon, here given the
        // position 0,0.
        call(service, QStringLiteral("/StatusNotifierItem"), kItem, QStringLiteral("Activate"),
             {0, 0});
    }

    // Any program window at least 500 pixels wide is taken to be the main window.
    bool mainWindowShown() {
        for (const auto& w : ProgramWindows(d))
            if (w.rect.width() >= 500) return true;
        return false;
    }

    void minimise() {
        QProcess p;
        p.setProcessEnvironment(env);
        // Finds the main window by its title, then waits until no wide program window is listed.
        p.start("xdotool", {"search", "--name", "Muralo32 Wallpaper Manager", "windowminimize"});
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_TRUE(serve([&] { return !mainWindowShown(); })) << "the window stayed";
    }
};

// The popup's visible items while the timer is off, with dbusmenu's "_" for mnemonics and "-" for
// the separator. Item 1 is filled in by the test.
const QStringList kTimerOff = {"_Restore",
                               "Turn Screen Saver On",
                               "Turn Timer On",
                               "Timer Change Inteval",
                               "Change _Wallpaper",
                               "_CLear Screen",
                               "Change _Queue",
                               "-",
                               "E_Xit Muralo32",
                               "_Help",
                               "_About"};

TEST_F(SniHost, EveryIconExportsThePopupKeptCurrentAndRestoreWorks) {
    startProgram();
    // Four items, because startProgram sets all four icon flags.
    ASSERT_TRUE(serve([&] { return watcher.items.size() == 4; })) << watcher.items.size();
    ASSERT_TRUE(serve([&] { return mainWindowShown(); }));

    // Each icon's menu is the popup, with the items the popup shows now.
    std::vector<MenuItem> menu;
    for (const QString& service : watcher.items) {
        SCOPED_TRACE(service.toStdString());
        menu = menuOf(service);
        QStringList expected = kTimerOff;
        // The screen saver's item follows the X server's saver.
        expected[1] = shown(menu).value(1);
        EXPECT_TRUE(expected[1] == u"Turn Screen Saver On" ||
                    expected[1] == u"Turn Screen Saver Off");
        EXPECT_EQ(shown(menu), expected);
    }

    // Icon 2 switches the timer after the wait; the menus follow.
    const QString timerIcon = watcher.items.at(1);
    activate(timerIcon);
    // A single activation acts only after the click wait, so the setting is polled instead of read
    // at once.
    ASSERT_TRUE(serve([&] { return setting("TimerOn") == "True"; }, 5000));
    ASSERT_TRUE(serve([&] {
        const QStringList now = shown(menuOf(timerIcon));
        return now.contains("Turn Timer Off") && !now.contains("Turn Timer On");
    }));

    // "Restore" from the host's menu brings the hidden window back.
    minimise();
    // Restore is picked from the fourth icon's menu.
    click(watcher.items.at(3), menuOf(watcher.items.at(3)), "_Restore");
    EXPECT_TRUE(serve([&] { return mainWindowShown(); }, 5000));

    // Two activations within the double-click time are a double click:
    // the window comes back and the timer stays as it was.
    minimise();
    activate(timerIcon);
    activate(timerIcon);
    EXPECT_TRUE(serve([&] { return mainWindowShown(); }, 5000));
    // Waits the full 1.5 s, so any delayed single-click action would have run before the check.
    serve([] { return false; }, 1500);
    EXPECT_EQ(setting("TimerOn"), "True");

    // The exit item ends the program through its closing steps.
    click(watcher.items.at(0), menuOf(watcher.items.at(0)), "E_Xit Muralo32");
    ASSERT_TRUE(serve([&] { return program.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // A non-empty MuraloLeft is taken as the sign that the closing steps ran.
    EXPECT_FALSE(setting("MuraloLeft").isEmpty());
}

} // namespace
} // namespace muralo::test
