// The program's arguments before anything starts: help, the version, wrong
// options, and queue paths made absolute.
#include "app/CommandLine.h"
#include "cli/ScratchUser.h"
#include "platform/system/InstanceChannel.h"
#include "platform/store/SettingsStore.h"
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

TEST(CheckArguments, HelpVersionAndUnknownOptions) {
    using K = ArgumentCheck::Kind;
    const struct {
        QStringList args;
        K kind;
        QString option;
    } cases[] = {
        {{"muralo32"}, K::Run, {}},
        {{"muralo32", "/q/a.qu2"}, K::Run, {}},
        {{"muralo32", "a.qu2", "--desktop", "file"}, K::Run, {}},
        {{"muralo32", "--command", "TimerOn"}, K::Run, {}},
        {{"muralo32", "--change", "q.qu2", "--screen", "800x600", "--desktop", "x11"}, K::Run, {}},
        {{"muralo32", "-platform", "offscreen", "--style=fusion", "-reverse"}, K::Run, {}},
        {{"muralo32", "-"}, K::Run, {}},
        {{"muralo32", "--help"}, K::Help, {}},
        {{"muralo32", "-h"}, K::Help, {}},
        {{"muralo32", "--bogus", "--help"}, K::Help, {}},
        {{"muralo32", "--change", "--help"}, K::Help, {}},
        {{"muralo32", "--version"}, K::Version, {}},
        {{"muralo32", "--bogus"}, K::UnknownOption, "--bogus"},
        {{"muralo32", "a.qu2", "-x", "--more"}, K::UnknownOption, "-x"},
        {{"muralo32", "--change", "--fast"}, K::UnknownOption, "--fast"},
        // A value is never an option, even when it looks like one.
        {{"muralo32", "--desktop", "--odd"}, K::Run, {}},
    };
    for (const auto& c : cases) {
        const ArgumentCheck r = CheckArguments(c.args);
        EXPECT_EQ(r.kind, c.kind) << c.args.join(u' ').toStdString();
        EXPECT_EQ(r.option, c.option) << c.args.join(u' ').toStdString();
    }
}

TEST(AnswerArgumentCheck, HelpOnOutputWrongUseOnErrorsWith64) {
    const struct {
        QStringList args;
        std::optional<int> code;
        bool usageOut, usageErr;
    } cases[] = {
        {{"muralo32", "a.qu2"}, std::nullopt, false, false},
        {{"muralo32", "--help"}, 0, true, false},
        {{"muralo32", "--frobnicate"}, kUsageExitCode, false, true},
    };
    for (const auto& c : cases) {
        QString out, err;
        QTextStream o(&out), e(&err);
        EXPECT_EQ(AnswerArgumentCheck(CheckArguments(c.args), o, e), c.code);
        EXPECT_EQ(out.contains(UsageText()), c.usageOut);
        EXPECT_EQ(err.contains(UsageText()), c.usageErr);
    }
    QString out, err;
    QTextStream o(&out), e(&err);
    EXPECT_EQ(AnswerArgumentCheck(CheckArguments({"muralo32", "--version"}), o, e), 0);
    EXPECT_TRUE(out.startsWith("muralo32 ")) << out.toStdString();
    EXPECT_TRUE(out.at(9).isDigit()) << out.toStdString();
    EXPECT_TRUE(err.isEmpty());
}

TEST(AbsoluteQueuePath, RelativeNamesLeanOnTheCurrentFolder) {
    TempFolder dir;
    const QString was = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString here = QDir::currentPath();
    EXPECT_EQ(AbsoluteQueuePath("ok.qu2"), here + "/ok.qu2");
    EXPECT_EQ(AbsoluteQueuePath("\"sub/my queue.qu2\""), here + "/sub/my queue.qu2");
    EXPECT_EQ(AbsoluteQueuePath("../x.qu2"), QFileInfo(here).absolutePath() + "/x.qu2");
    EXPECT_EQ(AbsoluteQueuePath("/q/a.qu2"), "/q/a.qu2");
    EXPECT_EQ(AbsoluteQueuePath(""), "");
    EXPECT_EQ(AbsoluteQueuePath("\"\""), "");
    QDir::setCurrent(was);
}

// The real program, in its own folders, with no display of any kind.
struct ProgramRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out, errors;
};

struct Sandbox {
    TempFolder dir;
    QProcessEnvironment env = ScratchUserEnvironment(dir, {"work"});
    Sandbox() { env.remove("QT_QPA_PLATFORM"); }
    QString socketPath() const {
        return dir.file("run") + QStringLiteral("/muralo32-%1.sock").arg(::getuid());
    }
    ProgramRun run(const QStringList& args) const {
        QProcess proc;
        proc.setProcessEnvironment(env);
        proc.setWorkingDirectory(dir.file("work"));
        QEventLoop loop;
        QObject::connect(&proc, &QProcess::finished, &loop, &QEventLoop::quit);
        proc.start(QStringLiteral(MURALO_BINARY), args);
        if (!proc.waitForStarted()) return {};
        if (proc.state() != QProcess::NotRunning) loop.exec();
        return {proc.exitCode(), proc.exitStatus(),
                QString::fromLocal8Bit(proc.readAllStandardOutput()),
                QString::fromLocal8Bit(proc.readAllStandardError())};
    }
};

TEST(ProgramArguments, HelpAndWrongOptionsStartNothingAndTouchNoRunningCopy) {
    Sandbox box;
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
        EXPECT_EQ(r.status, QProcess::NormalExit) << what;
        EXPECT_EQ(r.exitCode, c.code) << what << r.errors.toStdString();
        EXPECT_EQ(r.out.contains(UsageText()), c.usageOnOut) << what;
        EXPECT_EQ(r.errors.contains(UsageText()), c.usageOnErr) << what;
    }
    const ProgramRun version = box.run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, VersionText());
    EXPECT_TRUE(received.isEmpty()) << received.join(u',').toStdString();
    // Nothing was started: no settings were written.
    EXPECT_FALSE(QFile::exists(box.dir.file("config/Northfen.ini")));
}

TEST(ProgramArguments, ARelativeQueueIsStoredAbsolute) {
    Sandbox box;
    QueueKit kit;
    QImage img(32, 24, QImage::Format_RGB32);
    img.fill(QColor(200, 100, 10));
    const QString image = box.dir.file("work/a.png");
    ASSERT_TRUE(img.save(image));
    const QString queuePath = box.dir.file("work/ok.qu2");
    kit.MakeQueue(queuePath, {image});

    const ProgramRun r = box.run({"--change", "ok.qu2", "--screen", "64x48", "--desktop", "file"});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    SettingsStore settings(box.dir.file("config/Northfen.ini"));
    const QString stored = settings.Read("Muralo32", "QueueName", {});
    EXPECT_EQ(QFileInfo(stored).canonicalFilePath(), QFileInfo(queuePath).canonicalFilePath())
        << stored.toStdString();
    EXPECT_TRUE(QDir::isAbsolutePath(stored)) << stored.toStdString();
}

} // namespace
} // namespace muralo::test
