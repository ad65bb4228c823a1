// A change made from the command line on a nearly full disk: the settings
// file and the desktop values keep every byte, each failed file is named
// on standard error with the reason, and the change ends with 1.

#include "cli/CommandLineTool.h"

#include "cli/ScratchUser.h"
#include "engine/FileErrors.h"
#include "platform/store/SafeFile.h"
#include "queue/QueueTestKit.h"
#include "support/DiskFaults.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <gtest/gtest.h>

namespace muralo::test {
namespace {

// A queue of one small picture in `dir`: the queue's path.
QString OnePictureQueue(TempFolder& dir, const QColor& colour) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(colour);
    const QString picture = dir.file("a.png");
    EXPECT_TRUE(img.save(picture));
    const QString queuePath = dir.file("q.qu2");
    QueueKit kit;
    kit.MakeQueue(queuePath, {picture});
    return queuePath;
}

// A change of the queue handed to the desktop as a file, on a small screen.
CommandLineRequest FileChange(const QString& queuePath) {
    CommandLineRequest request;
    request.kind = CommandLineRequest::Kind::Change;
    request.queue = queuePath;
    request.desktop = QStringLiteral("file");
    request.screen = QSize(320, 200);
    return request;
}

TEST(FullDisk, HeadlessChangeKeepsTheSettingsAndDesktopValues) {
    for (qint64 spare : {qint64(0), qint64(4096), qint64(16384)}) {
        SCOPED_TRACE(spare);
        TempFolder dir;
        QDir().mkpath(dir.file("tmp"));
        const QString queuePath = OnePictureQueue(dir, QColor(10, 120, 200));
        // Both files larger than the space left, so no new copy fits.
        const QByteArray ini = "[Muralo32]\nTempDirectory=" + dir.file("tmp").toUtf8() +
                               "\nPadding=" + QByteArray(20000, 'p') + "\n";
        const QString iniPath = dir.write("Northfen.ini", ini);
        const QByteArray json = "{\"pad\": {\"x\": \"" + QByteArray(20000, 'x') + "\"}}\n";
        const QString jsonPath = dir.write("registry.json", json);

        const CommandLineRequest request = FileChange(queuePath);
        QString errors;
        QTextStream out(&errors);
        int code = -1;
        {
            FullDisk disk(spare);
            Faults faults(&disk);
            code = RunHeadlessChange(request, ToolPlaces{iniPath, jsonPath, {}}, out);
        }
        out.flush();
        EXPECT_EQ(code, 1);
        EXPECT_EQ(QueueKit::ReadAll(iniPath), ini);
        EXPECT_EQ(QueueKit::ReadAll(jsonPath), json);
        EXPECT_TRUE(errors.contains(FileNotSavedMessage(iniPath, ENOSPC))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(FileNotSavedMessage(jsonPath, ENOSPC))) << errors.toStdString();
        // The queue still holds its image.
        QueueHeader h;
        ASSERT_TRUE(Queue::ReadHeaderFile(queuePath, h));
        EXPECT_EQ(h.ImageCount, 1);
        // No half-made copy is left beside any of them.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
    }
}

// A disk on which one file alone takes no write (its folder turned
// read-only, a failing sector): everything else lands. The file is named
// by a part of its name, so the new copy made beside it counts too.
class OneFileRefused : public WriteFaults {
public:
    explicit OneFileRefused(const QString& name) : name_(name) {}
    qint64 Admit(int fd, qint64, qint64 size, int& error) override {
        if (!refusedFds_.contains(fd)) return size;
        error = EROFS;
        return 0;
    }
    bool Running() const override { return true; }
    void Opened(int fd, const QString& path, bool) override {
        if (QFileInfo(path).fileName().contains(name_))
            refusedFds_.insert(fd);
        else
            refusedFds_.remove(fd);
    }

private:
    QString name_;
    QSet<int> refusedFds_;
};

// The desktop changed, but the queue's place or the bitmap could not be
// written: standard error names the file, the change ends with 1, and the
// file keeps every byte.
TEST(FullDisk, AHeadlessChangeThatCannotWriteItsFilesEndsWithOne) {
    for (const char* refused : {"q.qu2", "muralo32.bmp"}) {
        SCOPED_TRACE(refused);
        const bool queueRefused = QString(refused) == "q.qu2";
        TempFolder dir;
        QDir().mkpath(dir.file("tmp"));
        const QString queuePath = OnePictureQueue(dir, QColor(200, 120, 10));
        const QString bitmap = dir.write("tmp/muralo32.bmp", "the last bitmap");
        const QString file = queueRefused ? queuePath : bitmap;
        const QByteArray before = QueueKit::ReadAll(file);
        const QString iniPath = dir.write(
            "Northfen.ini", "[Muralo32]\nTempDirectory=" + dir.file("tmp").toUtf8() + "\n");

        const CommandLineRequest request = FileChange(queuePath);
        QString errors;
        QTextStream out(&errors);
        int code = -1;
        {
            OneFileRefused disk(refused);
            Faults faults(&disk);
            code =
                RunHeadlessChange(request, ToolPlaces{iniPath, dir.file("registry.json"), {}}, out);
        }
        out.flush();
        EXPECT_EQ(code, 1);
        const QString said = queueRefused
                                 ? FileNotSavedMessage(queuePath, EROFS)
                                 : FileErrorMessage(FileErrorNumber(EROFS, bitmap), bitmap);
        EXPECT_TRUE(errors.contains(said)) << errors.toStdString();
        EXPECT_EQ(QueueKit::ReadAll(file), before);
    }
}

// The same change as a whole process on a real filesystem that is full: a
// small tmpfs in a private mount namespace holds the settings, the desktop
// values, the queue, its picture and the temporary folder, and a filler
// file leaves 0, 4 or 16 KB free.
TEST(FullDisk, WholeChangeOnARealFullFilesystemLosesNothing) {
    if (QStandardPaths::findExecutable("unshare").isEmpty()) GTEST_SKIP() << "no unshare";
    {
        QProcess probe;
        probe.start("unshare", {"-Urm", "true"});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            GTEST_SKIP() << "no private mount namespace here";
    }
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor(10, 120, 200));
    for (int spare : {0, 4096, 16384}) {
        SCOPED_TRACE(spare);
        TempFolder dir;
        const QString seed = dir.file("seed");
        QDir().mkpath(seed);
        // Made outside the small disk, with the paths they will have on it.
        const QString disk = dir.file("disk");
        QDir().mkpath(disk);
        ASSERT_TRUE(img.save(seed + "/a.png"));
        {
            QueueKit kit;
            kit.MakeQueue(seed + "/q.qu2", {disk + "/a.png"});
        }
        const QByteArray ini = "[Muralo32]\nTempDirectory=" + disk.toUtf8() +
                               "/tmp\nPadding=" + QByteArray(20000, 'p') + "\n";
        const QByteArray json = "{\"pad\": {\"x\": \"" + QByteArray(20000, 'x') + "\"}}\n";
        dir.write("seed/Northfen.ini", ini);
        dir.write("seed/registry.json", json);

        QProcessEnvironment env = ScratchUserEnvironment(dir);
        env.insert("XDG_CONFIG_HOME", disk + "/config");
        // Fill the disk, give back `spare` bytes, change, and copy what is
        // left on the disk out before the namespace (and the disk) goes.
        const QString script = QStringLiteral(
            "set -e; d=\"$1\"; s=\"$2\"; mount -t tmpfs -o size=512k tmpfs \"$d\";"
            "mkdir -p \"$d/config/Northfen\" \"$d/tmp\";"
            "cp \"$s/Northfen.ini\" \"$d/config/\"; cp \"$s/registry.json\" "
            "\"$d/config/Northfen/\";"
            "cp \"$s/q.qu2\" \"$s/a.png\" \"$d/\";"
            "dd if=/dev/zero of=\"$d/fill\" bs=4096 2>/dev/null || true;"
            "truncate -s -\"$3\" \"$d/fill\";"
            "set +e; \"$4\" --change \"$d/q.qu2\" --desktop file --screen 320x200; code=$?;"
            "mkdir -p \"$s/after\"; cp \"$d/config/Northfen.ini\" "
            "\"$d/config/Northfen/registry.json\""
            " \"$d/q.qu2\" \"$s/after/\"; ls -A \"$d\" \"$d/config\" \"$d/config/Northfen\" "
            "\"$d/tmp\""
            " > \"$s/after/listing\"; exit $code");
        QProcess change;
        change.setProcessEnvironment(env);
        change.start("unshare", {"-Urm", "sh", "-c", script, "sh", disk, seed,
                                 QString::number(spare), QStringLiteral(MURALO_BINARY)});
        ASSERT_TRUE(change.waitForFinished(60000));
        const QString errors = QString::fromLocal8Bit(change.readAllStandardError());
        EXPECT_EQ(change.exitCode(), 1) << errors.toStdString();
        EXPECT_EQ(QueueKit::ReadAll(seed + "/after/Northfen.ini"), ini);
        EXPECT_EQ(QueueKit::ReadAll(seed + "/after/registry.json"), json);
        EXPECT_TRUE(errors.contains("the disk is full")) << errors.toStdString();
        // The queue keeps its image (its place may have moved on).
        QueueHeader h;
        ASSERT_TRUE(Queue::ReadHeaderFile(seed + "/after/q.qu2", h));
        EXPECT_EQ(h.ImageCount, 1);
        // No half-made copy is left behind.
        const QString listing = QString::fromUtf8(QueueKit::ReadAll(seed + "/after/listing"));
        for (const QString& name : listing.split('\n', Qt::SkipEmptyParts))
            EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
    }
}

} // namespace
} // namespace muralo::test
