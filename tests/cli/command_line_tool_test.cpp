#include "cli/CommandLineTool.h"

#include "app/PathHelpers.h"
#include "cli/ScratchUser.h"
#include "engine/FileErrors.h"
#include "engine/Scheduler.h"
#include "platform/imaging/Picbuf.h"
#include "platform/system/InstanceChannel.h"
#include "queue/QueueEditing.h"
#include "queue/QueueFiles.h"
#include "queue/QueueTestKit.h"
#include "support/Regressions.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTextStream>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
    EXPECT_EQ(lastShown(), 4); // counted as shown: the next change moves past it
    EXPECT_EQ(box.run(args).exitCode, 0);
    EXPECT_EQ(lastShown(), 1);

    // Without --screen and without a display there is nothing to measure.
    ToolRun blind = box.run({"--change", queuePath, "--desktop", "file"});
    EXPECT_EQ(blind.exitCode, 1);
    EXPECT_TRUE(blind.errors.contains("--screen")) << blind.errors.toStdString();
}

// Under sway without X the change asks the compositor for its outputs:
// the one at 0,0 is the screen, turned as it is.
TEST(CommandLineTool, ChangeUnderSwayMeasuresItsOutputs) {
    Sandbox box;
    QueueKit kit;
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor(10, 120, 200));
    const QString a = box.dir.file("a.png");
    ASSERT_TRUE(img.save(a));
    const QString queuePath = box.dir.file("one.qu2");
    kit.MakeQueue(queuePath, {a});
    const QString tool = box.dir.write(
        "bin/swaymsg", "#!/bin/sh\n"
                       "echo \"$*\" >> \"$TOOL_LOG\"\n"
                       "[ \"$3\" = get_outputs ] || exit 0\n"
                       "cat <<'EOF'\n"
                       "[{\"name\": \"HEADLESS-2\", \"active\": true, \"transform\": \"normal\",\n"
                       "  \"rect\": {\"x\": 900, \"y\": 0, \"width\": 1024, \"height\": 768},\n"
                       "  \"current_mode\": {\"width\": 1024, \"height\": 768}},\n"
                       " {\"name\": \"HEADLESS-1\", \"active\": true, \"transform\": \"90\",\n"
                       "  \"rect\": {\"x\": 0, \"y\": 0, \"width\": 600, \"height\": 900},\n"
                       "  \"current_mode\": {\"width\": 900, \"height\": 600}}]\n"
                       "EOF\n");
    QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner);
    box.env.insert("PATH", box.dir.file("bin") + ":/usr/bin:/bin");
    box.env.insert("TOOL_LOG", box.dir.file("calls.log"));
    box.env.insert("SWAYSOCK", box.dir.file("run/sway.sock"));
    box.env.insert("WAYLAND_DISPLAY", "wayland-1");
    box.env.insert("XDG_CURRENT_DESKTOP", "sway");

    const ToolRun r = box.run({"--change", queuePath});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    QFile log(box.dir.file("calls.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList calls = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(calls.size(), 2) << calls.join(u'|').toStdString();
    EXPECT_EQ(calls[0], "-r -t get_outputs");
    EXPECT_TRUE(calls[1].startsWith("output * bg \"")) << calls[1].toStdString();
    // The painting sway was handed has the screen's size.
    const QString painted = calls[1].section(u'"', 1, 1);
    EXPECT_EQ(QImage(painted).size(), QSize(600, 900));
}

// Pictures that once aborted the change or took far too much, on the
// program's own road: a bare, non-graphical application, as a cron job or
// a key binding runs it. Each is reported and the change ends with 1.
TEST(CommandLineTool, DamagedPicturesAreReportedNotCrashedOn) {
    const struct {
        const char* file;
        const char* as; // the name in the queue
        int error;      // the message shown is this number's
    } cases[] = {
        // Its first entry states 3 bits a pixel, its second is sound.
        {"load_ico/first-entry-three-bits-a-pixel.ico", "a.ico", PicCorrupt},
        // Stray bytes before a progressive 20000 x 20000 frame.
        {"load_jpg/app0-length-past-its-segment.jpg", "a.jpg", PicTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Sandbox box;
        QueueKit kit;
        const QString picture = box.dir.write(c.as, ReadAll(Regression(c.file)));
        const QString queuePath = box.dir.file("q.qu2");
        kit.MakeQueue(queuePath, {picture});
        const ToolRun r =
            box.run({"--change", queuePath, "--screen", "1024x768", "--desktop", "file"});
        EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
        EXPECT_EQ(r.errors.trimmed().toStdString(),
                  FileErrorMessage(c.error, picture).toStdString());
    }
}

// A record's fixed size is bounded as the dialog bounds a typed one,
// within twice the screen's side: a stretch to 10000 x 10000 on a
// 1024 x 768 screen makes a wallpaper of 2048 x 1536.
TEST(CommandLineTool, ARecordsFixedSizeIsBoundedByTheScreen) {
    Sandbox box;
    QueueKit kit;
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor(200, 60, 10));
    const QString picture = box.dir.file("a.jpg");
    ASSERT_TRUE(img.save(picture));
    const QString queuePath = box.dir.file("q.qu2");
    kit.MakeQueue(queuePath, {});
    kit.queue.Header.ImageCount = 1;
    kit.queue.CurrentEntry = ImageEntry{};
    kit.queue.CurrentEntry.Path = picture;
    kit.queue.CurrentEntry.ResizeMethod = 1;
    kit.queue.CurrentEntry.ResizeTarget = 1;
    kit.queue.CurrentEntry.FixedWidth = 10000;
    kit.queue.CurrentEntry.FixedHeight = 10000;
    const int slot = kit.queue.TakeFreeRecord(kit.queue.Header, 1, queuePath);
    ASSERT_TRUE(kit.queue.WriteEntry(queuePath, slot));

    const ToolRun r = box.run({"--change", queuePath, "--screen", "1024x768", "--desktop", "file"});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const QStringList bitmaps = QDir(box.dir.file("tmp")).entryList({"*.bmp"}, QDir::Files);
    ASSERT_EQ(bitmaps.size(), 1) << bitmaps.join(u',').toStdString();
    EXPECT_EQ(QImage(box.dir.file("tmp/" + bitmaps[0])).size(), QSize(2048, 1536));
}

// A change loads what its picture needs and no more: neither libtiff nor
// libimagequant nor the HEIF, AVIF and JPEG XL libraries for a photograph, and none of the
// toolkit's image plugins for a format the program reads or writes itself (the picture, its
// thumbnail, the screen handed to the desktop as a file).
TEST(CommandLineTool, AChangeLoadsOnlyWhatItsPictureNeeds) {
    // Larger than the screen: the program decodes it, shrinking.
    QImage img(960, 600, QImage::Format_RGB32);
    img.fill(QColor(40, 90, 160));
    for (const char* name : {"photo.jpg", "photo.png"}) {
        SCOPED_TRACE(name);
        Sandbox box;
        QueueKit kit;
        const QString picture = box.dir.file(name);
        ASSERT_TRUE(img.save(picture));
        const QString queuePath = box.dir.file("q.qu2");
        kit.MakeQueue(queuePath, {picture});
        box.env.insert("LD_DEBUG", "libs");
        box.env.insert("LD_DEBUG_OUTPUT", box.dir.file("loader"));
        const ToolRun r =
            box.run({"--change", queuePath, "--screen", "640x480", "--desktop", "file"});
        ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
        // The loader writes loader.<pid>.
        QStringList loaded;
        for (const QString& f : QDir(box.dir.path()).entryList({"loader.*"}, QDir::Files)) {
            QFile log(box.dir.file(f));
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            for (const QByteArray& line : log.readAll().split('\n'))
                if (line.contains("calling init:"))
                    loaded << QString::fromLocal8Bit(line.mid(line.indexOf("init:") + 5).trimmed());
        }
        ASSERT_FALSE(loaded.isEmpty());
        EXPECT_TRUE(loaded.filter(QStringLiteral("libQt6Gui")).size() == 1)
            << loaded.join(u'\n').toStdString();
        for (const char* unwanted : {"libtiff", "libimagequant", "libavif", "librav1e", "libheif",
                                     "libde265", "libjxl", "/imageformats/"})
            EXPECT_TRUE(loaded.filter(QString::fromLatin1(unwanted)).isEmpty())
                << unwanted << " in\n"
                << loaded.join(u'\n').toStdString();
        // The painted screen handed over, readable as any PNG.
        QStringList painted;
        QDirIterator it(box.dir.path(), {"muralo32-desktop-*.png"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            painted << it.next();
        ASSERT_EQ(painted.size(), 1);
        const QImage screen(painted[0]);
        ASSERT_EQ(screen.size(), QSize(640, 480));
        EXPECT_EQ(screen.pixel(320, 240), QImage(picture).pixel(480, 300));
    }
}

} // namespace
} // namespace muralo::test

namespace muralo::test {
namespace {

// Entries that are no pictures at all: a pipe (nothing ever writes to it),
// a device, and a 2 GB file of nothing. Each is the file error, at once,
// and counts as shown so the next change moves on.
TEST(CommandLineTool, OddFilesNeverBlockTheChange) {
    Sandbox box;
    QueueKit kit;
    const QString pipe = box.dir.file("pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString huge = box.dir.file("huge.jpg");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }
    const QString device = QStringLiteral("/dev/zero");
    const QString queuePath = box.dir.file("odd.qu2");
    kit.MakeQueue(queuePath, {pipe, huge, device});
    int position = 0;
    for (const QString& entry : {pipe, huge, device}) {
        SCOPED_TRACE(entry.toStdString());
        QProcess proc;
        proc.setProcessEnvironment(box.env);
        proc.start(QStringLiteral(MURALO_BINARY),
                   {"--change", queuePath, "--screen", "640x480", "--desktop", "file"});
        ASSERT_TRUE(proc.waitForStarted());
        if (!proc.waitForFinished(30000)) {
            proc.kill();
            proc.waitForFinished();
            FAIL() << "the change waited on the file";
        }
        EXPECT_EQ(proc.exitCode(), 1);
        EXPECT_EQ(QString::fromLocal8Bit(proc.readAllStandardError()).trimmed(),
                  FileErrorMessage(PicCorrupt, entry));
        QueueHeader h;
        ASSERT_TRUE(Queue::ReadHeaderFile(queuePath, h));
        EXPECT_EQ(h.LastShown, ++position);
    }
}

} // namespace
} // namespace muralo::test

namespace muralo::test {
namespace {

// A change from the command line on the queue the running copy has open
// is asked of that copy: the command line itself leaves the file alone.
TEST(CommandLineTool, ChangeOfTheRunningCopysQueueIsAskedOfIt) {
    Sandbox box;
    QueueKit kit;
    const QString queuePath = box.dir.file("open.qu2");
    kit.MakeQueue(queuePath, {box.dir.file("a.png")});
    const QString other = box.dir.file("other.qu2");
    kit.MakeQueue(other, {box.dir.file("b.png")});
    box.dir.write("config/Northfen.ini", "[Muralo32]\nQueueName=" + queuePath.toUtf8() + "\n");
    const QByteArray before = QueueKit::ReadAll(queuePath);

    InstanceChannel server(box.socketPath());
    QStringList received;
    ASSERT_TRUE(server.Listen([&](const QString& request, InstanceChannel::Reply reply) {
        received << request;
        reply(QStringLiteral("OK"));
    }));
    const ToolRun asked =
        box.run({"--change", queuePath, "--screen", "640x480", "--desktop", "file"});
    EXPECT_EQ(asked.exitCode, 0) << asked.errors.toStdString();
    EXPECT_EQ(received, QStringList{"Change"});
    EXPECT_EQ(QueueKit::ReadAll(queuePath), before);

    // Another queue is changed here, as before.
    const ToolRun own = box.run({"--change", other, "--screen", "640x480", "--desktop", "file"});
    EXPECT_EQ(received, QStringList{"Change"});
    EXPECT_EQ(own.exitCode, 1); // its picture does not exist
}

// An image added (by the running copy) while a change from the command
// line decodes its picture stays in the queue: the change writes back
// only which image it showed.
TEST(CommandLineTool, AnImageAddedDuringAChangeIsKept) {
    TempFolder dir;
    QDir().mkpath(dir.file("tmp"));
    QImage img(1600, 1200, QImage::Format_RGB32);
    img.fill(QColor(10, 120, 200));
    const QString a = dir.file("a.png");
    ASSERT_TRUE(img.save(a));
    const QString b = dir.write("b.bmp", "BM");
    const QString queuePath = dir.file("q.qu2");
    QueueKit window;
    window.MakeQueue(queuePath, {a});
    const QString iniPath =
        dir.write("Northfen.ini", "[Muralo32]\nTempDirectory=" + dir.file("tmp").toUtf8() + "\n");

    // The running copy adds an image as soon as the change lets events run.
    bool added = false;
    QTimer::singleShot(0, [&] { added = AddImage(window.c, SplitPath(b)) == AddResult::Added; });
    CommandLineRequest request;
    request.kind = CommandLineRequest::Kind::Change;
    request.queue = queuePath;
    request.desktop = QStringLiteral("file");
    request.screen = QSize(320, 200);
    QString errors;
    QTextStream out(&errors);
    const int code =
        RunHeadlessChange(request, ToolPlaces{iniPath, dir.file("registry.json"), {}}, out);
    out.flush();
    ASSERT_TRUE(added);
    EXPECT_EQ(code, 0) << errors.toStdString();

    QueueKit reopened;
    reopened.p.QueueName = queuePath;
    ASSERT_TRUE(OpenQueue(reopened.c));
    ASSERT_EQ(reopened.queue.Header.ImageCount, 2);
    EXPECT_EQ(reopened.Record(1).Path, a);
    EXPECT_EQ(reopened.Record(2).Path, b);
    EXPECT_EQ(reopened.queue.Header.LastShown, 1);
    EXPECT_TRUE(HeaderConsistent(reopened.queue.Header));
}

} // namespace
} // namespace muralo::test

namespace muralo::test {
namespace {

// A hundred commands sent at once, from a hundred processes: every one is
// answered.
TEST(CommandLineTool, AHundredCommandsAtOnceAreAllAnswered) {
    Sandbox box;
    InstanceChannel server(box.socketPath());
    int received = 0;
    ASSERT_TRUE(server.Listen([&](const QString&, InstanceChannel::Reply reply) {
        ++received;
        reply(QStringLiteral("OK"));
    }));
    constexpr int kCommands = 100;
    std::vector<std::unique_ptr<QProcess>> procs;
    int finished = 0;
    QEventLoop loop;
    for (int i = 0; i < kCommands; ++i) {
        auto proc = std::make_unique<QProcess>();
        proc->setProcessEnvironment(box.env);
        QObject::connect(proc.get(), &QProcess::finished, [&] {
            if (++finished == kCommands) loop.quit();
        });
        proc->start(QStringLiteral(MURALO_BINARY), {"--command", "Change"});
        procs.push_back(std::move(proc));
    }
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    loop.exec();
    int answered = 0;
    for (auto& proc : procs) {
        if (proc->state() != QProcess::NotRunning) {
            proc->kill();
            proc->waitForFinished();
        }
        if (proc->exitStatus() == QProcess::NormalExit && proc->exitCode() == 0) ++answered;
    }
    EXPECT_EQ(answered, kCommands);
    EXPECT_EQ(received, kCommands);
}

} // namespace
} // namespace muralo::test
