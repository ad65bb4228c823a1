#include "cli/CommandLineTool.h"

#include "cli/ScratchUser.h"
#include "engine/Scheduler.h"
#include "platform/system/InstanceChannel.h"
#include "queue/QueueTestKit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

namespace muralo::test {
namespace {

// The real program, run as another process with its own folders and no
// display at all.
struct ToolRun {
    int exitCode = -1;
    QString errors;
};

struct Sandbox {
    TempFolder dir;
    QProcessEnvironment env = ScratchUserEnvironment(dir);
    QString socketPath() const {
        return dir.file("run") + QStringLiteral("/muralo32-%1.sock").arg(::getuid());
    }
    // Runs the program while this process's event loop keeps serving.
    ToolRun run(const QStringList& args) const {
        QProcess proc;
        proc.setProcessEnvironment(env);
        QEventLoop loop;
        QObject::connect(&proc, &QProcess::finished, &loop, &QEventLoop::quit);
        proc.start(QStringLiteral(MURALO_BINARY), args);
        if (!proc.waitForStarted()) return {};
        if (proc.state() != QProcess::NotRunning) loop.exec();
        return {proc.exitCode(), QString::fromLocal8Bit(proc.readAllStandardError())};
    }
};

TEST(CommandLineTool, CommandsReachTheRunningCopy) {
    Sandbox box;
    const QStringList commandArgs{"--command", "TimerOn"};
    EXPECT_EQ(box.run(commandArgs).exitCode, 2); // nobody listening

    InstanceChannel server(box.socketPath());
    QStringList received;
    ASSERT_TRUE(server.Listen([&](const QString& request, InstanceChannel::Reply reply) {
        received << request;
        const bool ok =
            request == kTimerOnCommand || request == kTimerOffCommand || request == kChangeCommand;
        reply(ok ? QStringLiteral("OK") : QStringLiteral("Refused"));
    }));
    EXPECT_EQ(box.run(commandArgs).exitCode, 0);
    const ToolRun refused = box.run({"--command", "timeron"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.errors.contains("refused")) << refused.errors.toStdString();
    // --change without a queue asks the running copy.
    EXPECT_EQ(box.run({"--change"}).exitCode, 0);
    EXPECT_EQ(received, (QStringList{"TimerOn", "timeron", "Change"}));
    EXPECT_EQ(box.run({"--command"}).exitCode, kUsageExitCode);
}

TEST(CommandLineTool, ChangeWithoutARunningCopyOrADisplay) {
    Sandbox box;
    QueueKit kit;
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor(10, 120, 200));
    const QString a = box.dir.file("a.png");
    const QString b = box.dir.file("b.png");
    ASSERT_TRUE(img.save(a));
    ASSERT_TRUE(img.save(b));
    const QString queuePath = box.dir.file("two.qu2");
    kit.MakeQueue(queuePath, {a, b, box.dir.file("gone.png"), box.dir.file("notes.txt")});
    box.dir.write("notes.txt", "not an image");
    const QStringList args{"--change", queuePath, "--screen", "640x480", "--desktop", "file"};
    auto lastShown = [&] {
        QueueHeader h;
        EXPECT_TRUE(Queue::ReadHeaderFile(queuePath, h));
        return int(h.LastShown);
    };

    // Sequential order, one image a run: the change the timer would make.
    ToolRun first = box.run(args);
    EXPECT_EQ(first.exitCode, 0) << first.errors.toStdString();
    EXPECT_TRUE(first.errors.isEmpty()) << first.errors.toStdString();
    EXPECT_EQ(lastShown(), 1);
    EXPECT_FALSE(QDir(box.dir.file("tmp")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(box.run(args).exitCode, 0);
    EXPECT_EQ(lastShown(), 2);

    // A missing file: the message word for word, and it still counts as shown.
    ToolRun missing = box.run(args);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.errors.trimmed(),
              "There is a problem reading the file named " + box.dir.file("gone.png") +
                  ".  It may be corrupted, or the file type and extension may not agree.  It may "
                  "be on a disconnected drive or  the file or directory may not exist.  If the "
                  "file has been moved, use 'ReLink' in the File menu to change the path.");
    EXPECT_EQ(lastShown(), 3);

    ToolRun text = box.run(args);
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.errors.trimmed(), box.dir.file("notes.txt") + " is not a recognized file type.");
    EXPECT_EQ(lastShown(), 3); // that change does not touch the header

    // Without --screen and without a display there is nothing to measure.
    ToolRun blind = box.run({"--change", queuePath, "--desktop", "file"});
    EXPECT_EQ(blind.exitCode, 1);
    EXPECT_TRUE(blind.errors.contains("--screen")) << blind.errors.toStdString();
}

} // namespace
} // namespace muralo::test
