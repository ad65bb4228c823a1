/*
 * Tests how the screen saver in use is found and controlled: reading xscreensaver's chosen mode,
 * choosing a name from running program names, keeping only processes of this session from a
 * /proc-like tree, and mapping desktop names to GNOME-family settings schemas.
 * SystemScreenSaverControl is exercised on display ":32767", where the tests expect no server, so
 * its answers must come from gsettings and the registry store. The gsettings tests use private
 * environments: a keyfile backend in a temporary home, or a shell script that logs every call and
 * knows only the schemas it is given.
 */
#include "platform/session/ScreenSaverControl.h"

#include "platform/store/RegistryStore.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace muralo::test {
namespace {

// selected counts program entries from 0, the "-" entry included; a quoted name wins over the
// command, otherwise the command's first word is used without its "GL:" prefix.
const char* const kXscreensaverFile = "timeout:\t0:10:00\n"
                                      "mode:\t\tone\n"
                                      "selected:\t2\n"
                                      "programs:\t\t\t\t\t\t\t      \\\n"
                                      "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
                                      "  GL:\t\t\t\tsuperquadrics -root\t\t\t    \\n\\\n"
                                      "-\t\t\t\"Qix (solid)\"   qix -root -solid\t\t    \\n\\\n"
                                      "\t\t\t\tflame -root\t\t\t\t    \\n\n"
                                      "pointerPollTime:\t0:00:05\n";

TEST(ScreenSaverName, XscreensaverModeFromItsSettings) {
    EXPECT_EQ(XScreensaverChosenMode(kXscreensaverFile), "Qix (solid)");
    QString second = kXscreensaverFile;
    second.replace("selected:\t2", "selected:\t1");
    EXPECT_EQ(XScreensaverChosenMode(second), "superquadrics");
    QString random = kXscreensaverFile;
    random.replace("mode:\t\tone", "mode:\t\trandom");
    // Random mode names no single mode, and index 9 lies past the four entries, so both give "".
    EXPECT_EQ(XScreensaverChosenMode(random), "");
    QString beyond = kXscreensaverFile;
    beyond.replace("selected:\t2", "selected:\t9");
    EXPECT_EQ(XScreensaverChosenMode(beyond), "");
    EXPECT_EQ(XScreensaverChosenMode(""), "");
}

// With X, xscreensaver is named with its mode and a session with no locker gets "X Server
// Blanking"; without X and with no known locker the name is "".
TEST(ScreenSaverName, TheSaverThePersonRuns) {
    struct Case {
        QStringList running;
        bool x;
        QString name;
    };
    const Case cases[] = {
        {{"bash", "xscreensaver", "openbox"}, true, "xscreensaver Qix (solid)"},
        {{"xfce4-session", "xfce4-screensaver"}, true, "xfce4-screensaver"},
        {{"light-locker"}, true, "light-locker"},
        {{"gnome-shell"}, false, "GNOME Screen Lock"},
        {{"ksmserver"}, true, "KDE Screen Locker"},
        {{"openbox"}, true, "X Server Blanking"},
        {{"sway"}, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseScreenSaverName(c.running, kXscreensaverFile, c.x), c.name)
            << c.running.join(',').toStdString();
}

TEST(ScreenSaverName, OnlyProcessesOfThisSessionCount) {
    // A process tree of the person's: this session on display :1 (session
    // "5", audit session 9) and another session of theirs on :0 with its
    // own locker.
    TempFolder proc;
    // cmdline holds the program path and a NUL-separated argument; environ is written only when
    // there are variables, so process 104 can match only by its audit session.
    const auto process = [&proc](int pid, const QByteArray& program,
                                 const std::vector<QByteArray>& environment,
                                 const QByteArray& audit = "4294967295") {
        const QString dir = QString::number(pid);
        proc.write(dir + "/cmdline", "/usr/bin/" + program + QByteArray("\0-x\0", 4));
        QByteArray env;
        for (const QByteArray& e : environment)
            env += e + '\0';
        if (!environment.empty()) proc.write(dir + "/environ", env);
        proc.write(dir + "/sessionid", audit + "\n");
    };
    // Only 100 (":1" matches "unix:1"), 102 (".0" screen suffix), 103 (XDG_SESSION_ID 5) and 104
    // (audit 9) belong to this session.
    process(100, "openbox", {"HOME=/home/me", "DISPLAY=:1"});
    process(101, "gnome-shell", {"DISPLAY=:0", "XDG_SESSION_ID=2"}, "7");
    process(102, "xss-lock", {"DISPLAY=:1.0"});
    process(103, "light-locker", {"XDG_SESSION_ID=5"});
    process(104, "xfce4-screensaver", {}, "9");
    process(105, "mate-screensaver", {"DISPLAY=:0.0"}, "4294967295");
    process(106, "kscreenlocker_greet", {"WAYLAND_DISPLAY=wayland-1"});
    proc.write("self/sessionid", "9\n");

    QProcessEnvironment env;
    env.insert("DISPLAY", "unix:1");
    env.insert("XDG_SESSION_ID", "5");
    // With no display given, Display and SessionId come from env and AuditSession from
    // self/sessionid under the tree.
    const SessionMarks mine = OwnSessionMarks({}, env, proc.path());
    EXPECT_EQ(mine.Display, "unix:1");
    EXPECT_EQ(mine.SessionId, "5");
    EXPECT_EQ(mine.AuditSession, "9");
    QStringList running = RunningProgramNames(mine, proc.path());
    running.sort();
    EXPECT_EQ(running, QStringList({"light-locker", "openbox", "xfce4-screensaver", "xss-lock"}));
    // xfce4-screensaver wins over light-locker and xss-lock.
    EXPECT_EQ(ChooseScreenSaverName(running, {}, true), "xfce4-screensaver");

    // By the display alone; a display where no locker runs has the server's.
    const QStringList sameDisplay = RunningProgramNames({":1", {}, {}, {}}, proc.path());
    EXPECT_EQ(ChooseScreenSaverName(sameDisplay, {}, true), "xss-lock");
    const SessionMarks bare{":3", {}, {}, {}};
    EXPECT_EQ(ChooseScreenSaverName(RunningProgramNames(bare, proc.path()), {}, true),
              "X Server Blanking");
    // A Wayland session finds its own locker; a named display is only that.
    EXPECT_EQ(RunningProgramNames({{}, "wayland-1", {}, {}}, proc.path()),
              QStringList({"kscreenlocker_greet"}));
    // A display passed in is taken as it stands and leaves both session marks empty.
    const SessionMarks named = OwnSessionMarks(":7", env, proc.path());
    EXPECT_EQ(named.Display, ":7");
    EXPECT_TRUE(named.SessionId.isEmpty() && named.AuditSession.isEmpty());
}

// Desktop names are colon-separated lists; any GNOME entry selects the GNOME schema, and a desktop
// outside the family gives "".
TEST(ScreenSaverName, GnomeFamilySchemas) {
    EXPECT_EQ(IdleActivationSchema("ubuntu:GNOME"), "org.gnome.desktop.screensaver");
    EXPECT_EQ(IdleActivationSchema("X-Cinnamon"), "org.cinnamon.desktop.screensaver");
    EXPECT_EQ(IdleActivationSchema("MATE"), "org.mate.screensaver");
    EXPECT_EQ(IdleActivationSchema("Budgie:GNOME"), "org.gnome.desktop.screensaver");
    EXPECT_EQ(IdleActivationSchema("KDE"), "");
    EXPECT_EQ(IdleActivationSchema(""), "");
}

TEST(ScreenSaverControl, NoDisplayAnswersHonestly) {
    TempFolder dir;
    RegistryStore registry(dir.file("registry.json"));
    QProcessEnvironment env;
    // An empty environment gives no gsettings to ask.
    SystemScreenSaverControl none(registry, ":32767", env);
    EXPECT_FALSE(none.ScreenSaverActive());
    EXPECT_FALSE(none.PointerPosition().has_value());
    EXPECT_FALSE(none.ServerTimeout().has_value());
    // These calls must not fail or crash when nothing can carry them out.
    none.SetScreenSaverActive(true); // harmless
    none.StartScreenSaver();
}

// A GNOME-family desktop keeps the flag in its idle-activation key; the
// gsettings command reads and writes it (here into a private key file).
TEST(ScreenSaverControl, GnomeKeepsTheFlagInItsIdleActivationKey) {
    if (QStandardPaths::findExecutable("gsettings").isEmpty()) GTEST_SKIP() << "no gsettings";
    TempFolder dir;
    RegistryStore registry(dir.file("registry.json"));
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.path());
    // The keyfile backend and a temporary HOME and XDG_CONFIG_HOME keep writes out of the user's
    // real settings.
    env.insert("GSETTINGS_BACKEND", "keyfile");
    env.insert("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    SystemScreenSaverControl gnome(registry, ":32767", env);
    EXPECT_TRUE(gnome.ScreenSaverActive()); // the schema's default
    int announced = 0;
    QObject::connect(&gnome, &SystemScreenSaverControl::SettingsChanged, [&] { ++announced; });
    gnome.SetScreenSaverActive(false);
    EXPECT_FALSE(gnome.ScreenSaverActive());
    // SettingsChanged is queued, so it is counted only after the event loop runs.
    EXPECT_EQ(announced, 0); // announced from the event loop, afterwards
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 1);
    gnome.SetScreenSaverActive(true);
    EXPECT_TRUE(gnome.ScreenSaverActive());
}

// A gsettings stand-in that knows only the schemas it lists: the MATE
// desktop without mate-screensaver. Each call's arguments go to a log.
struct FakeGSettings {
    TempFolder dir;
    QProcessEnvironment env;
    // The script logs its arguments; list-schemas prints the given list, other commands succeed
    // only for a listed schema, where get prints false, and anything else exits 1 with an error.
    explicit FakeGSettings(const QByteArray& schemas) {
        const QString tool = dir.write(
            "bin/gsettings", "#!/bin/sh\n"
                             "echo \"$*\" >> \"$TOOL_LOG\"\n"
                             "if [ \"$1\" = list-schemas ]; then printf '" +
                                 schemas +
                                 "'; exit 0; fi\n"
                                 "case '" +
                                 schemas +
                                 "' in *\"$2\"*) [ \"$1\" = get ] && echo false; exit 0;; esac\n"
                                 "echo \"No such schema \\\"$2\\\"\" >&2; exit 1\n");
        QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner);
        // bin comes first on PATH so the script is found before any installed gsettings.
        env.insert("PATH", dir.file("bin") + ":/usr/bin:/bin");
        env.insert("HOME", dir.path());
        env.insert("TOOL_LOG", dir.file("calls.log"));
        env.insert("XDG_CURRENT_DESKTOP", "MATE");
    }
    QStringList calls() const {
        QFile f(dir.file("calls.log"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

// Global because QtMessageHandler is a plain function pointer, so the handler lambda cannot
// capture.
QStringList g_messages;

TEST(ScreenSaverControl, AMissingDesktopSchemaIsQuietlyTheServersSaver) {
    struct Case {
        const char* schemas;
        QStringList expectedCalls;
    };
    const Case cases[] = {
        // No mate-screensaver: the schema is looked for once, never used.
        {"org.mate.background\\norg.mate.interface\\n", {"list-schemas"}},
        {"org.mate.background\\norg.mate.screensaver\\n",
         {"list-schemas", "get org.mate.screensaver idle-activation-enabled",
          "set org.mate.screensaver idle-activation-enabled false",
          "get org.mate.screensaver idle-activation-enabled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schemas);
        FakeGSettings gsettings(c.schemas);
        RegistryStore registry(gsettings.dir.file("registry.json"));
        SystemScreenSaverControl mate(registry, ":32767", gsettings.env);
        g_messages.clear();
        // Any warning logged during the calls would be caught and fail the check below; the
        // previous handler is restored first.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { g_messages << m; });
        // The script's get prints false, so the flag reads false even when the schema exists.
        EXPECT_FALSE(mate.ScreenSaverActive()); // no X server, nor a flag
        mate.SetScreenSaverActive(false);
        EXPECT_FALSE(mate.ScreenSaverActive());
        qInstallMessageHandler(previous);
        EXPECT_EQ(gsettings.calls(), c.expectedCalls);
        EXPECT_EQ(g_messages, QStringList());
    }
}

} // namespace
} // namespace muralo::test
