// The wallpaper service and its backends: the file-only desktop, the
// gsettings desktop against the real gsettings tool with a throw-away
// keyfile store, backend choice, and desktop tools that are missing.
#include "platform/store/RegistryStore.h"
#include "platform/system/OutsideCommand.h"
#include "platform/wallpaper/DesktopPainter.h"
#include "platform/wallpaper/DesktopWallpaper.h"
#include "support/PrivateBus.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

using namespace muralo;
using muralo::test::TempFolder;

namespace {

// The key under HKEY_CURRENT_USER where this file reads and writes Wallpaper, TileWallpaper and
// the two origins.
const QString kDesk = QStringLiteral("Control Panel\\Desktop");

// Writes a solid bitmap whose top-left pixel is (1,2,3), so a test can find where the picture
// landed inside a painting, as the per-monitor test does.
QString writeBitmap(const TempFolder& tmp, const QString& name, QSize size, QColor color) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    img.setPixel(0, 0, qRgb(1, 2, 3));
    const QString path = tmp.file(name);
    img.save(path, "BMP");
    return path;
}

// Lists the paintings a backend leaves in a folder, by their name pattern. This shows that old
// ones get removed and that failures leave none behind.
QStringList paintedFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("muralo32-desktop-*.png")}, QDir::Files);
}

// An otherwise empty environment whose PATH holds only the test folder, so no desktop tool can be
// found. HOME points there as well, and the 3000 ms command limit bounds any call that still
// starts.
DesktopEnvironment bareEnvironment(const TempFolder& tmp) {
    DesktopEnvironment where;
    where.env = QProcessEnvironment();
    where.env.insert(QStringLiteral("PATH"), tmp.path()); // no desktop tools here
    where.env.insert(QStringLiteral("HOME"), tmp.path());
    where.commandTimeoutMs = 3000;
    return where;
}

} // namespace

TEST(DesktopWallpaper, FileBackendPaintsWithTheDesktopValues) {
    TempFolder tmp;
    RegistryStore reg(tmp.file("registry.json"));
    DesktopWallpaper desk(reg, bareEnvironment(tmp));
    desk.SetBackend(QStringLiteral("file"));
    ASSERT_EQ(desk.BackendName(), QStringLiteral("file"));
    int changed = 0;
    // Counts DesktopSettingsChanged. Each successful SetWallpaper emits it once, as the counts 1
    // and then 3 show.
    QObject::connect(&desk, &DesktopWallpaper::DesktopSettingsChanged, [&] { ++changed; });

    // Not tiled, origin 0,100. The painting is compared with PaintDesktop given these same values,
    // so the backend must take them from the registry.
    reg.WriteText(HKEY_CURRENT_USER, kDesk, QStringLiteral("TileWallpaper"), QStringLiteral("0"));
    reg.WriteText(HKEY_CURRENT_USER, kDesk, QStringLiteral("wallpaperoriginx"),
                  QStringLiteral("0"));
    reg.WriteText(HKEY_CURRENT_USER, kDesk, QStringLiteral("wallpaperoriginy"),
                  QStringLiteral("100"));
    const QString bmp = writeBitmap(tmp, "muralo32.bmp", QSize(40, 30), Qt::red);
    const QString out = tmp.file("out");
    ASSERT_TRUE(desk.SetWallpaper(bmp, QColor(0, 0, 128), QSize(200, 150), out));

    const QString first = desk.LastPaintedFile();
    ASSERT_TRUE(QFileInfo::exists(first));
    const QImage expected =
        PaintDesktop(QImage(bmp), false, 0, 100, QSize(200, 150), QColor(0, 0, 128));
    // The saved file is converted to RGB32 before comparing, because a loaded file's format can
    // differ from the painting's.
    EXPECT_EQ(QImage(first).convertToFormat(QImage::Format_RGB32), expected);
    // The registry keeps the source bitmap's path, not the painting's.
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Wallpaper")), bmp);
    EXPECT_EQ(changed, 1);

    // A new name each time; the previous painting goes once switched.
    ASSERT_TRUE(desk.SetWallpaper(bmp, QColor(0, 0, 128), QSize(200, 150), out));
    // Each set writes under a new name and deletes the previous painting, leaving exactly one in
    // the folder.
    EXPECT_NE(desk.LastPaintedFile(), first);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(paintedFiles(out).size(), 1);

    // No wallpaper: the desktop colour alone.
    ASSERT_TRUE(
        desk.SetWallpaper(QStringLiteral("(None)"), QColor(0, 0, 128), QSize(200, 150), out));
    // (None) means no picture: the painting is the desktop colour alone, with origin 0,0, and
    // (None) itself is stored as the Wallpaper value.
    const QImage cleared = QImage(desk.LastPaintedFile()).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(cleared, PaintDesktop(QImage(), false, 0, 0, QSize(200, 150), QColor(0, 0, 128)));
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Wallpaper")),
              QStringLiteral("(None)"));
    // Three successful sets, three change signals.
    EXPECT_EQ(changed, 3);
}

TEST(DesktopWallpaper, UnreadableBitmapChangesNothing) {
    TempFolder tmp;
    RegistryStore reg(tmp.file("registry.json"));
    DesktopWallpaper desk(reg, bareEnvironment(tmp));
    desk.SetBackend(QStringLiteral("file"));
    int changed = 0;
    QObject::connect(&desk, &DesktopWallpaper::DesktopSettingsChanged, [&] { ++changed; });
    const QString junk = tmp.write("broken.bmp", "not a bitmap");
    // A bitmap that cannot be read fails before anything is stored, signalled or written.
    EXPECT_FALSE(desk.SetWallpaper(junk, Qt::black, QSize(64, 48), tmp.path()));
    EXPECT_TRUE(reg.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Wallpaper")).isEmpty());
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(paintedFiles(tmp.path()).isEmpty());
}

TEST(DesktopWallpaper, MissingDesktopToolsFailWithoutHangingOrLeavingFiles) {
    TempFolder tmp;
    const QString bmp = writeBitmap(tmp, "w.bmp", QSize(8, 8), Qt::green);
    // Each backend that needs an outside tool must fail when PATH has none. SetBackend still
    // accepts the name, as BackendName shows. A separate registry file per case keeps one case's
    // values from making another pass.
    for (const char* name : {"gnome", "xfce", "lxqt", "sway"}) {
        SCOPED_TRACE(name);
        RegistryStore reg(tmp.file(QStringLiteral("reg-%1.json").arg(QLatin1String(name))));
        DesktopWallpaper desk(reg, bareEnvironment(tmp));
        desk.SetBackend(QString::fromLatin1(name));
        EXPECT_EQ(desk.BackendName(), QString::fromLatin1(name));
        EXPECT_FALSE(desk.SetWallpaper(bmp, Qt::black, QSize(64, 48), tmp.file("out")));
        // A failed change leaves neither a painting in out nor a Wallpaper value.
        EXPECT_TRUE(paintedFiles(tmp.file("out")).isEmpty());
        EXPECT_TRUE(reg.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Wallpaper")).isEmpty());
    }
}

TEST(OutsideCommand, ReportsMissingProgramsAndStopsSlowOnes) {
    const CommandResult missing =
        RunCommand(QStringLiteral("muralo-no-such-tool"), {QStringLiteral("x")});
    // A program that cannot be found is reported as not started, and so not ok.
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.ok());

    CommandOptions quick;
    // A 200 ms limit against a 30 s sleep: the process is stopped and reported as started but
    // timed out.
    quick.timeoutMs = 200;
    const CommandResult slow = RunCommand(QStringLiteral("sleep"), {QStringLiteral("30")}, quick);
    EXPECT_TRUE(slow.started);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_FALSE(slow.ok());

    // Arguments are passed as they are, never through a shell.
    const CommandResult echo =
        RunCommand(QStringLiteral("echo"), {QStringLiteral("$HOME; rm -rf x")});
    EXPECT_TRUE(echo.ok());
    // echo adds only its newline. The $HOME, the ; and the rm come back as literal text.
    EXPECT_EQ(echo.output, QByteArray("$HOME; rm -rf x\n"));
}

TEST(DetectWallpaperBackend, FollowsTheRunningDesktop) {
    struct Case {
        const char* desktop;
        const char* wayland;
        const char* sway;
        const char* expected;
    };
    // XDG_CURRENT_DESKTOP may be a colon-separated list; any entry naming GNOME, as well as
    // Cinnamon, MATE and Unity, selects gnome. With no desktop named, a SWAYSOCK selects sway.
    // With no DISPLAY, a bare Wayland display or an unknown desktop such as Openbox falls back to
    // file.
    const Case cases[] = {
        {"GNOME", "", "", "gnome"},        {"ubuntu:GNOME", "wayland-0", "", "gnome"},
        {"Budgie:GNOME", "", "", "gnome"}, {"X-Cinnamon", "", "", "gnome"},
        {"MATE", "", "", "gnome"},         {"Unity", "", "", "gnome"},
        {"KDE", "wayland-0", "", "kde"},   {"XFCE", "", "", "xfce"},
        {"sway", "wayland-1", "", "sway"}, {"", "wayland-1", "/run/sway.sock", "sway"},
        {"", "wayland-1", "", "file"},     {"", "", "", "file"},
        {"Openbox", "", "", "file"},       {"LXQt", "", "", "lxqt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        DesktopEnvironment where;
        where.env = QProcessEnvironment();
        auto set = [&](const char* key, const char* value) {
            // An empty string in the table means the variable is left out entirely, not set to
            // empty.
            if (*value) where.env.insert(QLatin1String(key), QLatin1String(value));
        };
        set("XDG_CURRENT_DESKTOP", c.desktop);
        set("WAYLAND_DISPLAY", c.wayland);
        set("SWAYSOCK", c.sway);
        EXPECT_EQ(DetectWallpaperBackend(where), QLatin1String(c.expected));
    }
}

TEST(DetectWallpaperBackend, PlainXSessionUsesTheRoot) {
    const QString display = qEnvironmentVariable("MURALO_X_DISPLAY");
    // Needs a reachable X server named by MURALO_X_DISPLAY; without one the test is skipped.
    if (display.isEmpty()) GTEST_SKIP() << "MURALO_X_DISPLAY is not set";
    DesktopEnvironment where;
    where.env = QProcessEnvironment();
    where.env.insert(QStringLiteral("DISPLAY"), display);
    // With only DISPLAY set and a server answering, detection picks the root-window backend x11.
    EXPECT_EQ(DetectWallpaperBackend(where), QStringLiteral("x11"));
    EXPECT_EQ(MakeWallpaperBackend(QStringLiteral("auto"), where)->Name(), QStringLiteral("x11"));
    // An unknown backend name gets the same backend as auto.
    EXPECT_EQ(MakeWallpaperBackend(QStringLiteral("no-such"), where)->Name(),
              QStringLiteral("x11"));
    where.xDisplay = QStringLiteral(":999");
    // xDisplay takes precedence over DISPLAY. With no server at :999, detection falls back to
    // file.
    EXPECT_EQ(DetectWallpaperBackend(where), QStringLiteral("file"));
}

namespace {

// A gsettings with its own keyfile store, away from the user's settings.
struct GSettingsSandbox {
    TempFolder tmp;
    DesktopEnvironment where;
    // GSETTINGS_BACKEND=keyfile and a private XDG_CONFIG_HOME make gsettings keep values in a file
    // under the temporary folder. Removing the session bus address keeps it away from a running
    // settings service.
    GSettingsSandbox() {
        where.env = QProcessEnvironment::systemEnvironment();
        where.env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        where.env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.file("config"));
        where.env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        where.env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }
    // Returns what gsettings get prints, trimmed, quotes included, for example 'zoom'.
    QString get(const QString& key) const {
        CommandOptions o;
        o.environment = where.env;
        const CommandResult r = RunCommand(
            QStringLiteral("gsettings"),
            {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.background"), key}, o);
        return QString::fromUtf8(r.output).trimmed();
    }
    bool set(const QString& key, const QString& value) const {
        CommandOptions o;
        o.environment = where.env;
        return RunCommand(QStringLiteral("gsettings"),
                          {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.background"),
                           key, value},
                          o)
            .ok();
    }
    // Usable only if picture-uri-dark prints as a quoted string, which needs both the tool and a
    // schema with that key.
    bool usable() const { return get(QStringLiteral("picture-uri-dark")).startsWith(u'\''); }
};

QString uriOf(const QString& path) {
    // FullyEncoded percent-encodes characters such as a space (%20), so the comparison is with the
    // URI exactly as the backend must write it.
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// A string as gsettings prints it: in ' or " quotes, with \ escapes.
QString unquote(const QString& printed) {
    // Drops the outer quote pair and each backslash, keeping the character after it: 'a\'b' gives
    // a'b. Anything shorter than two characters becomes an error text that cannot equal a real
    // URI.
    if (printed.size() < 2) return QStringLiteral("<not a string: %1>").arg(printed);
    QString out;
    for (int i = 1; i < printed.size() - 1; ++i) {
        if (printed[i] == u'\\') ++i;
        out += printed[i];
    }
    return out;
}

} // namespace

TEST(GSettingsBackend, SetsBothPictureKeysThroughTheRealTool) {
    GSettingsSandbox sandbox;
    if (!sandbox.usable()) GTEST_SKIP() << "gsettings or the GNOME background schema is missing";
    RegistryStore reg(sandbox.tmp.file("registry.json"));
    DesktopWallpaper desk(reg, sandbox.where);
    // auto with XDG_CURRENT_DESKTOP=GNOME selects the gnome backend.
    desk.SetBackend(QStringLiteral("auto"));
    ASSERT_EQ(desk.BackendName(), QStringLiteral("gnome"));

    // A folder name with a space and an apostrophe checks that the path reaches gsettings and the
    // URI intact.
    const QString folder = sandbox.tmp.file("with space's folder");
    const QString bmp = writeBitmap(sandbox.tmp, "muralo32.bmp", QSize(16, 16), Qt::blue);
    ASSERT_TRUE(desk.SetWallpaper(bmp, Qt::black, QSize(64, 48), folder));
    const QString first = desk.LastPaintedFile();
    EXPECT_EQ(unquote(sandbox.get(QStringLiteral("picture-uri"))), uriOf(first));
    EXPECT_EQ(unquote(sandbox.get(QStringLiteral("picture-uri-dark"))), uriOf(first));
    // gsettings prints strings in quotes, so picture-options is compared as printed.
    EXPECT_EQ(sandbox.get(QStringLiteral("picture-options")), QStringLiteral("'zoom'"));
    // Our own painting stands for the bitmap we set.
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Wallpaper")), bmp);

    // The desktop ignores a re-set of the same path: a new file each time.
    ASSERT_TRUE(desk.SetWallpaper(bmp, Qt::black, QSize(64, 48), folder));
    EXPECT_NE(desk.LastPaintedFile(), first);
    EXPECT_EQ(unquote(sandbox.get(QStringLiteral("picture-uri"))), uriOf(desk.LastPaintedFile()));
    // The replaced painting is deleted.
    EXPECT_FALSE(QFileInfo::exists(first));

    // A wallpaper chosen elsewhere is what the desktop value reports.
    ASSERT_TRUE(sandbox.set(QStringLiteral("picture-uri"),
                            QUrl::fromLocalFile(QStringLiteral("/usr/share/x.png")).toString()));
    // The Wallpaper value follows the desktop's current URI. One that is not our painting is
    // reported as its local path.
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Wallpaper")),
              QStringLiteral("/usr/share/x.png"));
}

namespace {

// Stand-ins for desktop tools: each call's arguments go to a log, one per
// line, with a line "--" after each call.
struct FakeTools {
    TempFolder tmp;
    DesktopEnvironment where;
    // PATH puts the fake bin folder first, with /usr/bin and /bin after it so the scripts can
    // still run system programs. TOOL_LOG tells the scripts where to log.
    FakeTools() {
        QDir().mkpath(tmp.file("bin"));
        where.env = QProcessEnvironment();
        where.env.insert(QStringLiteral("PATH"),
                         tmp.file("bin") + QStringLiteral(":/usr/bin:/bin"));
        where.env.insert(QStringLiteral("TOOL_LOG"), tmp.file("calls.log"));
    }
    // Writes an executable sh script that runs the extra lines first, then appends every argument
    // to the log, one per line, followed by --. An extra that exits ends the script before that
    // line, so the call goes unlogged. Adding the same name again overwrites the script.
    void add(const QString& name, const QByteArray& extra = {}) {
        const QString path =
            tmp.write(QStringLiteral("bin/") + name,
                      "#!/bin/sh\n" + extra + "printf '%s\\n' \"$@\" -- >> \"$TOOL_LOG\"\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }
    // Rebuilds the calls from the log: the lines up to each -- form one call. Empty lines are
    // skipped, and with no log file there are no calls.
    QList<QStringList> calls() const {
        QFile f(tmp.file("calls.log"));
        QList<QStringList> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        QStringList call;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            if (line == u"--") {
                out << call;
                call.clear();
            } else if (!line.isEmpty()) {
                call << line;
            }
        }
        return out;
    }
};

} // namespace

TEST(XfceBackend, SetsTheBackdropPropertiesThatExist) {
    FakeTools tools;
    // The fake lists properties when its third argument is -l (after -c xfce4-desktop). That
    // branch exits before logging, so only the set calls are recorded.
    tools.add(QStringLiteral("xfconf-query"),
              "if [ \"$3\" = -l ]; then\n"
              "  echo /backdrop/screen0/monitorVirtual1/workspace0/color-style\n"
              "  echo /backdrop/screen0/monitorVirtual1/workspace0/image-style\n"
              "  echo /backdrop/screen0/monitorVirtual1/workspace0/last-image\n"
              "  echo /backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
              "  echo /desktop-icons/style\n"
              "  exit 0\n"
              "fi\n");
    tools.where.env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XFCE"));
    RegistryStore reg(tools.tmp.file("r.json"));
    DesktopWallpaper desk(reg, tools.where);
    ASSERT_EQ(desk.BackendName(), QStringLiteral("xfce"));
    const QString bmp = writeBitmap(tools.tmp, "w.bmp", QSize(8, 8), Qt::green);
    ASSERT_TRUE(desk.SetWallpaper(bmp, Qt::black, QSize(64, 48), tools.tmp.file("out")));
    const QString painted = desk.LastPaintedFile();
    const QString xfce = QStringLiteral("xfce4-desktop");
    // image-style is set only where it is listed (Virtual1), and last-image on both monitors.
    // color-style and /desktop-icons/style are listed but never touched.
    const QList<QStringList> expected = {
        {QStringLiteral("-c"), xfce, QStringLiteral("-p"),
         QStringLiteral("/backdrop/screen0/monitorVirtual1/workspace0/image-style"),
         QStringLiteral("-s"), QStringLiteral("1")},
        {QStringLiteral("-c"), xfce, QStringLiteral("-p"),
         QStringLiteral("/backdrop/screen0/monitorVirtual1/workspace0/last-image"),
         QStringLiteral("-s"), painted},
        {QStringLiteral("-c"), xfce, QStringLiteral("-p"),
         QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/last-image"),
         QStringLiteral("-s"), painted},
    };
    EXPECT_EQ(tools.calls(), expected);
}

// A monitor of another size than the screen gets a painting of its own
// size: the record as it is, centred on the desktop colour, never the
// screen's painting scaled again.
TEST(XfceBackend, EachMonitorGetsAPaintingOfItsOwnSize) {
    FakeTools tools;
    tools.add(QStringLiteral("xfconf-query"),
              "if [ \"$3\" = -l ]; then\n"
              "  echo /backdrop/screen0/monitorVirtual1/workspace0/last-image\n"
              "  echo /backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
              "  echo /backdrop/screen0/monitorHDMI-1/workspace1/last-image\n"
              "  echo /backdrop/screen0/monitorGone/workspace0/last-image\n"
              "  exit 0\n"
              "fi\n");
    tools.where.env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XFCE"));
    // Virtual1 is 64 x 48, the screen size given to SetWallpaper, so it takes the screen's
    // painting. HDMI-1 is 100 x 80 and needs its own.
    tools.where.monitors = [] {
        return std::vector<NamedMonitor>{{QStringLiteral("Virtual1"), QRect(0, 0, 64, 48)},
                                         {QStringLiteral("HDMI-1"), QRect(64, 0, 100, 80)}};
    };
    RegistryStore reg(tools.tmp.file("r.json"));
    DesktopWallpaper desk(reg, tools.where);
    const QString bmp = writeBitmap(tools.tmp, "w.bmp", QSize(8, 8), Qt::green);
    const QString out = tools.tmp.file("out");
    ASSERT_TRUE(desk.SetWallpaper(bmp, Qt::black, QSize(64, 48), out));
    const QString painted = desk.LastPaintedFile();
    QMap<QString, QString> shown; // monitor and workspace: file
    for (const QStringList& call : tools.calls())
        if (call.size() == 6 && call[3].endsWith("/last-image"))
            shown[call[3].section(u'/', 3, 4)] = call[5];
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown["monitorVirtual1/workspace0"], painted);
    EXPECT_EQ(shown["monitorGone/workspace0"], painted); // a monitor RandR does not list
    const QString own = shown["monitorHDMI-1/workspace0"];
    // Both workspaces of HDMI-1 share one painting.
    EXPECT_EQ(shown["monitorHDMI-1/workspace1"], own);
    ASSERT_NE(own, painted);
    const QImage monitor(own);
    // The 8 x 8 bitmap centred on 100 x 80 starts at ((100-8)/2, (80-8)/2) = (46,36), where its
    // marked pixel lies. It ends before column 54 and row 44, so 45,36 and 54,44 show the desktop
    // colour.
    ASSERT_EQ(monitor.size(), QSize(100, 80));
    EXPECT_EQ(monitor.pixelColor(50, 40), QColor(Qt::green));
    EXPECT_EQ(monitor.pixelColor(46, 36), QColor(1, 2, 3)); // unscaled, centred
    EXPECT_EQ(monitor.pixelColor(45, 36), QColor(Qt::black));
    EXPECT_EQ(monitor.pixelColor(54, 44), QColor(Qt::black));
    EXPECT_EQ(QImage(painted).size(), QSize(64, 48));

    // The next change replaces both; the desktop's own pictures are ours.
    ASSERT_TRUE(desk.SetWallpaper(bmp, Qt::black, QSize(64, 48), out));
    // Both old paintings are deleted, and two new ones, one per size, take their place.
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_FALSE(QFileInfo::exists(painted));
    EXPECT_EQ(paintedFiles(out).size(), 2);
    // The per-monitor file follows the same name pattern, so it is recognised as one of ours.
    EXPECT_TRUE(DesktopWallpaper::IsPaintedFileName(QFileInfo(own).fileName()));
}

namespace {

// plasmashell's scripting call on a private session bus: the scripts it is
// given, answered as plasmashell does.
struct FakePlasmaShell : QDBusVirtualObject {
    QStringList scripts;
    // Describes a single evaluateScript method taking and returning a string, for callers that
    // introspect the object.
    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"org.kde.PlasmaShell\"><method "
                              "name=\"evaluateScript\"><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"out\"/></method></interface>");
    }
    // Records each script and replies with an empty string. Any other call, or one with no
    // arguments, is not handled.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        if (m.member() != u"evaluateScript" || m.arguments().isEmpty()) return false;
        scripts << m.arguments().constFirst().toString();
        bus.send(m.createReply(QString()));
        return true;
    }
};

} // namespace

// Plasma's containments each show one screen: each gets the painting of its
// screen's size, picked by the screen's geometry inside plasmashell.
TEST(PlasmaBackend, EachScreenGetsAPaintingOfItsOwnSize) {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    TempFolder tmp;
    muralo::test::PrivateBus daemon;
    ASSERT_TRUE(daemon.start(tmp.file("bus")));
    const QString address = daemon.address();
    FakePlasmaShell shell;
    {
        // The connection object goes out of scope at the brace, but the named connection stays
        // open until disconnectFromBus at the end, so the registered object keeps answering.
        QDBusConnection bus = QDBusConnection::connectToBus(address, "plasmashell");
        ASSERT_TRUE(bus.registerVirtualObject("/PlasmaShell", &shell));
        ASSERT_TRUE(bus.registerService("org.kde.plasmashell"));
    }
    DesktopEnvironment where;
    where.env = QProcessEnvironment();
    where.env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    where.env.insert("XDG_CURRENT_DESKTOP", "KDE");
    where.monitors = [] {
        // DP-1 matches the 64 x 48 screen size; DP-2 differs and needs its own painting. span
        // covers both together.
        return std::vector<NamedMonitor>{{"DP-1", QRect(0, 0, 64, 48)},
                                         {"DP-2", QRect(64, 0, 100, 80)},
                                         {"span", QRect(0, 0, 164, 80)}};
    };
    RegistryStore reg(tmp.file("r.json"));
    DesktopWallpaper desk(reg, where);
    ASSERT_EQ(desk.BackendName(), QStringLiteral("kde"));
    const QString bmp = writeBitmap(tmp, "w.bmp", QSize(8, 8), Qt::green);
    // The call blocks this thread: plasmashell answers from another one.
    bool ok = false;
    // processEvents every 10 ms lets this thread's event loop deliver the fake shell's calls until
    // the worker finishes.
    QThread* caller = QThread::create(
        [&] { ok = desk.SetWallpaper(bmp, Qt::black, QSize(64, 48), tmp.file("out's \"dir\"")); });
    caller->start();
    while (!caller->wait(10))
        QCoreApplication::processEvents();
    delete caller;
    EXPECT_TRUE(ok);
    ASSERT_EQ(shell.scripts.size(), 1);
    const QString script = shell.scripts.constFirst();
    const QString painted = desk.LastPaintedFile();
    EXPECT_TRUE(script.contains("writeConfig('Image', picture)"));
    EXPECT_TRUE(script.contains("screenGeometry(d.screen)"));
    // The second line holds the monitors as a JSON array. mid(15) skips "var monitors = " (15
    // characters) and chopped(1) drops the closing semicolon.
    const QString line = script.section(u'\n', 1, 1); // var monitors = [...];
    ASSERT_TRUE(line.startsWith("var monitors = ")) << line.toStdString();
    const QJsonArray monitors = QJsonDocument::fromJson(line.mid(15).chopped(1).toUtf8()).array();
    ASSERT_EQ(monitors.size(), 2); // the span is not a screen of its own
    const QJsonObject first = monitors[0].toObject(), second = monitors[1].toObject();
    // The first screen matches the screen size, so it gets the shared painting's URI.
    EXPECT_EQ(first["image"].toString(), uriOf(painted));
    EXPECT_EQ(second["x"].toInt(), 64);
    EXPECT_EQ(second["width"].toInt(), 100);
    EXPECT_EQ(second["height"].toInt(), 80);
    // The image is a URI; toLocalFile turns it back into a path so the 100 x 80 painting can be
    // loaded.
    const QString own = QUrl(second["image"].toString()).toLocalFile();
    EXPECT_NE(own, painted);
    EXPECT_EQ(QImage(own).size(), QSize(100, 80));
    // Drops the named connection while the fake shell registered on it still exists, before the
    // shell and the bus daemon go out of scope.
    QDBusConnection::disconnectFromBus("plasmashell");
}

TEST(LxqtBackend, TellsTheRunningPcmanfmQt) {
    FakeTools tools;
    tools.add(QStringLiteral("pcmanfm-qt"));
    tools.where.env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("LXQt"));
    RegistryStore reg(tools.tmp.file("r.json"));
    DesktopWallpaper desk(reg, tools.where);
    ASSERT_EQ(desk.BackendName(), QStringLiteral("lxqt"));
    const QString bmp = writeBitmap(tools.tmp, "w.bmp", QSize(8, 8), Qt::green);
    // A path a shell would take apart is one argument all the same.
    ASSERT_TRUE(desk.SetWallpaper(bmp, Qt::black, QSize(64, 48), tools.tmp.file("my $out; x")));
    // One call, with the painting path as a single argument and zoom as the mode.
    const QList<QStringList> expected = {{QStringLiteral("--set-wallpaper"), desk.LastPaintedFile(),
                                          QStringLiteral("--wallpaper-mode"),
                                          QStringLiteral("zoom")}};
    EXPECT_EQ(tools.calls(), expected);

    // pcmanfm-qt failing is a failed change, not a silent success.
    tools.add(QStringLiteral("pcmanfm-qt"), "exit 1\n");
    // The script is overwritten with one that exits 1 before logging, and SetWallpaper must report
    // the failure.
    EXPECT_FALSE(desk.SetWallpaper(bmp, Qt::black, QSize(64, 48), tools.tmp.file("out")));
}

TEST(SwayBackend, AsksSwayForEveryOutput) {
    FakeTools tools;
    tools.add(QStringLiteral("swaymsg"));
    tools.where.env.insert(QStringLiteral("SWAYSOCK"), tools.tmp.file("sway.sock"));
    tools.where.env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-1"));
    RegistryStore reg(tools.tmp.file("r.json"));
    DesktopWallpaper desk(reg, tools.where);
    ASSERT_EQ(desk.BackendName(), QStringLiteral("sway"));
    const QString bmp = writeBitmap(tools.tmp, "w.bmp", QSize(8, 8), Qt::green);
    ASSERT_TRUE(desk.SetWallpaper(bmp, Qt::black, QSize(64, 48), tools.tmp.file("my out")));
    // The path is wrapped in double quotes inside one argument, so a space as in my out does not
    // split it in sway's command text. The * selects every output.
    const QList<QStringList> expected = {
        {QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg"),
         u'"' + desk.LastPaintedFile() + u'"', QStringLiteral("fill")}};
    EXPECT_EQ(tools.calls(), expected);
}

TEST(GSettingsBackend, EachDesktopGetsItsOwnSchemaAndKey) {
    struct Case {
        const char* desktop;
        const char* schema;
        const char* key;
        bool uri;
    };
    // MATE takes a plain path under picture-filename, while Cinnamon and GNOME take a file URI
    // under picture-uri. ubuntu:GNOME shows the list form of the desktop name.
    const Case cases[] = {
        {"MATE", "org.mate.background", "picture-filename", false},
        {"X-Cinnamon", "org.cinnamon.desktop.background", "picture-uri", true},
        {"Cinnamon", "org.cinnamon.desktop.background", "picture-uri", true},
        {"ubuntu:GNOME", "org.gnome.desktop.background", "picture-uri", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        // Fresh fake tools for each case, so the log holds only that case's calls.
        FakeTools tools;
        tools.add(QStringLiteral("gsettings"));
        tools.where.env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QLatin1String(c.desktop));
        RegistryStore reg(tools.tmp.file("r.json"));
        DesktopWallpaper desk(reg, tools.where);
        ASSERT_EQ(desk.BackendName(), QStringLiteral("gnome"));
        const QString bmp = writeBitmap(tools.tmp, "w.bmp", QSize(8, 8), Qt::green);
        ASSERT_TRUE(desk.SetWallpaper(bmp, Qt::black, QSize(64, 48), tools.tmp.file("out")));
        const QString schema = QLatin1String(c.schema);
        const QString value = c.uri ? uriOf(desk.LastPaintedFile()) : desk.LastPaintedFile();
        QList<QStringList> expected = {
            {QStringLiteral("set"), schema, QStringLiteral("picture-options"),
             QStringLiteral("zoom")},
            {QStringLiteral("set"), schema, QLatin1String(c.key), value}};
        // All schemas get picture-options zoom first, then the picture key. Only the GNOME schema
        // also gets picture-uri-dark, with the same URI.
        if (schema == u"org.gnome.desktop.background")
            expected << QStringList{QStringLiteral("set"), schema,
                                    QStringLiteral("picture-uri-dark"), value};
        EXPECT_EQ(tools.calls(), expected);
    }
}
