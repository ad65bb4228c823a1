// The program's arguments before anything starts: help, the version, wrong
// options, and queue paths made absolute.
#include "app/CommandLine.h"
#include "cli/ScratchUser.h"
#include "platform/store/SettingsStore.h"
#include "platform/system/InstanceChannel.h"
#include "queue/QueueTestKit.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QTextStream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace muralo::test {
namespace {

// These are the desktop names the reader accepts, and they are the ones listed in the --desktop
// error message.
const QStringList kDesktops{"auto", "x11", "file"};

// Every way the program is started, read by the one reader.
TEST(ReadCommandLine, KindsValuesAndWrongUses) {
    using K = CommandLineRequest::Kind;
    // Fields after kind default to empty, so each case spells out only up to the last field it
    // checks, and the rest are expected empty, absent or false.
    struct Case {
        QStringList args;
        K kind;
        QString error = {}, command = {}, queue = {}, desktop = {};
        std::optional<QSize> screen = {};
        bool autostartOn = false;
    };
    // Help wins over a wrong option given before it, and the first unknown option is the one
    // named. Words that are not options are joined with spaces into one queue path. The toolkit's
    // own options, such as -platform and --style=fusion, pass as a normal start.
    const Case cases[] = {
        {{"muralo32"}, K::Program},
        {{"muralo32", "/q/a.qu2"}, K::Program, {}, {}, "/q/a.qu2"},
        // A launcher that does not quote splits a path with spaces.
        {{"muralo32", "/q/my", "queue.qu2"}, K::Program, {}, {}, "/q/my queue.qu2"},
        {{"muralo32", "/q/a.qu2", "--desktop", "file"}, K::Program, {}, {}, "/q/a.qu2", "file"},
        {{"muralo32", "-platform", "offscreen", "--style=fusion", "-reverse"}, K::Program},
        {{"muralo32", "--help"}, K::Help},
        {{"muralo32", "-h"}, K::Help},
        {{"muralo32", "--bogus", "--help"}, K::Help},
        {{"muralo32", "--change", "--help"}, K::Help},
        {{"muralo32", "--version"}, K::Version},
        {{"muralo32", "--bogus"}, K::WrongUse, "unknown option --bogus"},
        {{"muralo32", "a.qu2", "-x", "--more"}, K::WrongUse, "unknown option -x"},
        {{"muralo32", "--change", "--fast"}, K::WrongUse, "unknown option --fast"},
        // A value is never an option, even when it looks like one.
        {{"muralo32", "--desktop", "--odd"}, K::WrongUse, "--desktop is one of auto, x11, file"},
        {{"muralo32", "--desktop"}, K::WrongUse, "--desktop needs a value"},
        {{"muralo32", "--screen", "800x600"}, K::WrongUse, "--screen goes with --change"},
        {{"muralo32", "--command", "TimerOn"}, K::Command, {}, "TimerOn"},
        {{"muralo32", "--command", "timeron"}, K::Command, {}, "timeron"},
        {{"muralo32", "--command"}, K::WrongUse, "--command takes one command"},
        {{"muralo32", "--command", "A", "B"}, K::WrongUse, "--command takes one command"},
        {{"muralo32", "--change", "--command", "Change"},
         K::WrongUse,
         "--command and --change go alone"},
        {{"muralo32", "--change"}, K::Change},
        {{"muralo32", "--change", "/q/my queue.qu2", "--screen", "1920x1080", "--desktop", "file"},
         K::Change,
         {},
         {},
         "/q/my queue.qu2",
         "file",
         QSize(1920, 1080)},
        {{"muralo32", "--screen", "800X600", "--change"},
         K::Change,
         {},
         {},
         {},
         {},
         QSize(800, 600)},
        {{"muralo32", "--change", "--screen", "800x"}, K::WrongUse, "--screen wants WIDTHxHEIGHT"},
        {{"muralo32", "--change", "--screen", "0x600"}, K::WrongUse, "--screen wants WIDTHxHEIGHT"},
        {{"muralo32", "--change", "--screen"}, K::WrongUse, "--screen needs a value"},
        {{"muralo32", "--change", "--desktop", "windows"},
         K::WrongUse,
         "--desktop is one of auto, x11, file"},
        {{"muralo32", "--change", "a.qu2", "b.qu2"}, K::WrongUse, "one queue at most"},
        {{"muralo32", "--autostart", "on"}, K::Autostart, {}, {}, {}, {}, {}, true},
        {{"muralo32", "--autostart", "off"}, K::Autostart},
        {{"muralo32", "--autostart"}, K::WrongUse, "--autostart takes on or off and goes alone"},
        {{"muralo32", "--autostart", "yes"},
         K::WrongUse,
         "--autostart takes on or off and goes alone"},
        {{"muralo32", "--autostart", "on", "a.qu2"},
         K::WrongUse,
         "--autostart takes on or off and goes alone"},
        {{"muralo32", "a.qu2", "--autostart", "on"},
         K::WrongUse,
         "--autostart takes on or off and goes alone"},
    };
    // The joined arguments identify the failing case in every message.
    for (const Case& c : cases) {
        const CommandLineRequest r = ReadCommandLine(c.args, kDesktops);
        const std::string what = c.args.join(u' ').toStdString();
        EXPECT_EQ(r.kind, c.kind) << what;
        EXPECT_EQ(r.error, c.error) << what;
        EXPECT_EQ(r.command, c.command) << what;
        EXPECT_EQ(r.queue, c.queue) << what;
        EXPECT_EQ(r.desktop, c.desktop) << what;
        EXPECT_EQ(r.screen, c.screen) << what;
        EXPECT_EQ(r.autostartOn, c.autostartOn) << what;
    }
}

// No code means the program should go on starting. Help ends with 0 and prints the usage on the
// output stream; a wrong use ends with kUsageExitCode and prints the usage on the error stream.
TEST(AnswerCommandLine, HelpOnOutputWrongUseOnErrorsWith64) {
    const struct {
        QStringList args;
        std::optional<int> code;
        bool usageOut, usageErr;
    } cases[] = {
        {{"muralo32", "a.qu2"}, std::nullopt, false, false},
        {{"muralo32", "--change"}, std::nullopt, false, false},
        {{"muralo32", "--help"}, 0, true, false},
        {{"muralo32", "--frobnicate"}, kUsageExitCode, false, true},
        {{"muralo32", "--autostart", "maybe"}, kUsageExitCode, false, true},
    };
    for (const auto& c : cases) {
        QString out, err;
        QTextStream o(&out), e(&err);
        EXPECT_EQ(AnswerCommandLine(ReadCommandLine(c.args, kDesktops), o, e), c.code);
        EXPECT_EQ(out.contains(UsageText()), c.usageOut);
        EXPECT_EQ(err.contains(UsageText()), c.usageErr);
    }
    QString out, err;
    QTextStream o(&out), e(&err);
    EXPECT_EQ(AnswerCommandLine(ReadCommandLine({"muralo32", "--version"}, kDesktops), o, e), 0);
    EXPECT_TRUE(out.startsWith("muralo32 ")) << out.toStdString();
    // "muralo32 " is nine characters, so index 9 is the first character of the version, which must
    // be a digit.
    EXPECT_TRUE(out.at(9).isDigit()) << out.toStdString();
    EXPECT_TRUE(err.isEmpty());
}

TEST(AbsoluteQueuePath, RelativeNamesLeanOnTheCurrentFolder) {
    TempFolder dir;
    const QString was = QDir::currentPath();
    // The current folder is changed for this test and set back at its end.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // This is read back from QDir rather than taken from dir.path(), so the expectations use the
    // same form of the path that relative names are resolved against.
    const QString here = QDir::currentPath();
    EXPECT_EQ(AbsoluteQueuePath("ok.qu2"), here + "/ok.qu2");
    // Surrounding double quotes are removed before the path is resolved, and a quoted empty name
    // stays empty.
    EXPECT_EQ(AbsoluteQueuePath("\"sub/my queue.qu2\""), here + "/sub/my queue.qu2");
    EXPECT_EQ(AbsoluteQueuePath("../x.qu2"), QFileInfo(here).absolutePath() + "/x.qu2");
    EXPECT_EQ(AbsoluteQueuePath("/q/a.qu2"), "/q/a.qu2");
    EXPECT_EQ(AbsoluteQueuePath(""), "");
    EXPECT_EQ(AbsoluteQueuePath("\"\""), "");
    QDir::setCurrent(was);
}

// The real program, in its own folders, with no display of any kind.
struct ProgramRun {
    // These defaults are what run returns when the program fails to start: exit code -1 and a
    // crash status.
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out, errors;
};

// Each sandbox gets fresh user folders plus a work folder, which serves as the program's working
// directory.
struct Sandbox {
    TempFolder dir;
    QProcessEnvironment env = ScratchUserEnvironment(dir, {"work"});
    // Removing the platform override, together with the display variables that
    // ScratchUserEnvironment removes, leaves the program no display to use.
    Sandbox() { env.remove("QT_QPA_PLATFORM"); }
    // This is the per-user socket under the scratch run folder, where a listener in this process
    // stands in for a running copy.
    QString socketPath() const {
        return dir.file("run") + QStringLiteral("/muralo32-%1.sock").arg(::getuid());
    }
    // It waits in an event loop rather than blocking, so that a listener in this process can
    // answer the program while it runs.
    ProgramRun run(const QStringList& args) const {
        QProcess proc;
        proc.setProcessEnvironment(env);
        proc.setWorkingDirectory(dir.file("work"));
        QEventLoop loop;
        QObject::connect(&proc, &QProcess::finished, &loop, &QEventLoop::quit);
        proc.start(QStringLiteral(MURALO_BINARY), args);
        if (!proc.waitForStarted()) return {};
        // The loop is entered only while the process still runs, since a process that has already
        // ended would give it no finished signal to quit on.
        if (proc.state() != QProcess::NotRunning) loop.exec();
        return {proc.exitCode(), proc.exitStatus(),
                QString::fromLocal8Bit(proc.readAllStandardOutput()),
                QString::fromLocal8Bit(proc.readAllStandardError())};
    }
};

TEST(ProgramArguments, HelpAndWrongOptionsStartNothingAndTouchNoRunningCopy) {
    Sandbox box;
    // A listener at the program's socket records every request, so the test can show that help,
    // wrong options and the version never reach a running copy.
    InstanceChannel running(box.socketPath());
    QStringList received;
    ASSERT_TRUE(running.Listen([&](const QString& request, InstanceChannel::Reply reply) {
        received << request;
        reply(QStringLiteral("OK"));
    }));
    const struct {
        QStringList args;
        int code;
        bool usageOnOut, usageOnErr;
    } cases[] = {
        {{"--help"}, 0, true, false},
        {{"-h"}, 0, true, false},
        {{"--no-such-option"}, kUsageExitCode, false, true},
        {{"ok.qu2", "-z"}, kUsageExitCode, false, true},
    };
    for (const auto& c : cases) {
        const ProgramRun r = box.run(c.args);
        const std::string what = c.args.join(u' ').toStdString();
        // Every run must end normally with the expected code, and the usage must appear on exactly
        // one of the two streams.
        EXPECT_EQ(r.status, QProcess::NormalExit) << what;
        EXPECT_EQ(r.exitCode, c.code) << what << r.errors.toStdString();
        EXPECT_EQ(r.out.contains(UsageText()), c.usageOnOut) << what;
        EXPECT_EQ(r.errors.contains(UsageText()), c.usageOnErr) << what;
    }
    const ProgramRun version = box.run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The version output must equal VersionText exactly.
    EXPECT_EQ(version.out, VersionText());
    EXPECT_TRUE(received.isEmpty()) << received.join(u',').toStdString();
    // Nothing was started: no settings were written.
    EXPECT_FALSE(QFile::exists(box.dir.file("config/Northfen.ini")));
}

TEST(ProgramArguments, ARelativeQueueIsStoredAbsolute) {
    Sandbox box;
    QueueKit kit;
    // The image and the queue are created in the work folder, which is the program's working
    // directory, so the relative name ok.qu2 refers to this queue.
    QImage img(32, 24, QImage::Format_RGB32);
    img.fill(QColor(200, 100, 10));
    const QString image = box.dir.file("work/a.png");
    ASSERT_TRUE(img.save(image));
    const QString queuePath = box.dir.file("work/ok.qu2");
    kit.MakeQueue(queuePath, {image});

    // Passing --screen and --desktop file lets the change run with no display.
    const ProgramRun r = box.run({"--change", "ok.qu2", "--screen", "64x48", "--desktop", "file"});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // The program writes its settings to Northfen.ini in the scratch config folder.
    SettingsStore settings(box.dir.file("config/Northfen.ini"));
    const QString stored = settings.Read("Muralo32", "QueueName", {});
    // Canonical paths are compared because the stored path and the test's path may reach the same
    // file by different routes, such as a linked temp folder.
    EXPECT_EQ(QFileInfo(stored).canonicalFilePath(), QFileInfo(queuePath).canonicalFilePath())
        << stored.toStdString();
    // The stored name must also be absolute, not just resolve to the same file.
    EXPECT_TRUE(QDir::isAbsolutePath(stored)) << stored.toStdString();
}

} // namespace
} // namespace muralo::test
