// Files replaced whole: a full disk or a failed flush leaves the old file
// byte for byte, removes the new copy and says why; a good write keeps
// the file's permissions and never follows a link at its name.

#include "platform/store/RegistryStore.h"
#include "platform/store/SafeFile.h"
#include "platform/store/SettingsStore.h"
#include "support/DiskFaults.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace muralo;
using namespace muralo::test;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList folderNames(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// A file larger than the free space of every case below.
const QByteArray kLargeOld = QByteArray("old ") + QByteArray(20000, 'o') + "\n";

// The free space a full disk leaves, in bytes.
constexpr qint64 kFreeSpace[] = {0, 4096, 16384};

// Every write lands, but the machine stops before anything is flushed.
class StopsBeforeTheFlush : public WriteFaults {
public:
    qint64 Admit(int, qint64, qint64 size, int&) override { return size; }
    bool Running() const override { return false; }
};

} // namespace

TEST(SafeFile, AFullDiskLeavesTheOldFileAndNoNewCopy) {
    for (qint64 spare : kFreeSpace) {
        SCOPED_TRACE(spare);
        TempFolder dir;
        const QString path = dir.write("values.json", kLargeOld);
        const QStringList before = folderNames(dir.path());
        int error = 0;
        {
            FullDisk disk(spare);
            Faults faults(&disk);
            EXPECT_FALSE(ReplaceFile(path, QByteArray(30000, 'n'), &error));
        }
        EXPECT_EQ(error, ENOSPC);
        EXPECT_EQ(readAll(path), kLargeOld);
        EXPECT_EQ(folderNames(dir.path()), before);
        EXPECT_EQ(FileNotSavedMessage(path, error),
                  "The file " + path +
                      " could not be saved: the disk is full.  It has been left "
                      "as it was.");
    }
}

TEST(SafeFile, WritesTheWholeFileOrNothing) {
    TempFolder dir;
    const QString path = dir.write("a.ini", "old\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);

    // A good write: the new bytes, the old permissions, nothing left over.
    ASSERT_TRUE(ReplaceFile(path, "new\n"));
    EXPECT_EQ(readAll(path), "new\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(folderNames(dir.path()), QStringList{"a.ini"});

    // Permissions given are exactly those of the new file.
    const QString painted = dir.file("painted.png");
    ASSERT_TRUE(ReplaceFile(painted, "png", nullptr, 0600));
    ASSERT_EQ(::stat(QFile::encodeName(painted).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A flush that fails: the old file stays.
    {
        StopsBeforeTheFlush off;
        Faults faults(&off);
        int error = 0;
        EXPECT_FALSE(ReplaceFile(path, "lost\n", &error));
        EXPECT_NE(error, 0);
    }
    EXPECT_EQ(readAll(path), "new\n");
    EXPECT_EQ(folderNames(dir.path()), (QStringList{"a.ini", "painted.png"}));

    // A link planted at the name is replaced, and what it names untouched.
    const QString victim = dir.write("victim.txt", "keep me");
    const QString link = dir.file("link.ini");
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(link).constData()),
              0);
    ASSERT_TRUE(ReplaceFile(link, "mine"));
    EXPECT_EQ(readAll(victim), "keep me");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(link), "mine");

    // A copy of a file, and a rename that replaces.
    ASSERT_TRUE(CopyFileReplacing(victim, dir.file("copy.txt")));
    EXPECT_EQ(readAll(dir.file("copy.txt")), "keep me");
    int error = 0;
    EXPECT_FALSE(CopyFileReplacing(dir.file("none"), dir.file("copy.txt"), &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(readAll(dir.file("copy.txt")), "keep me");
    ASSERT_TRUE(RenameFile(dir.file("copy.txt"), victim));
    EXPECT_FALSE(QFileInfo::exists(dir.file("copy.txt")));
}

// The settings file and the desktop values on a full disk: the write is
// refused, the file keeps every byte, and the failure is told with the
// file's name and why.
TEST(SafeFile, StoresOnAFullDiskKeepTheirFilesAndTellWhy) {
    for (qint64 spare : kFreeSpace) {
        SCOPED_TRACE(spare);
        TempFolder dir;
        const QByteArray ini =
            "[Muralo32]\nFileAlias=/pictures/a.jpg\nPadding=" + QByteArray(20000, 'p') + "\n";
        const QString iniPath = dir.write("Northfen.ini", ini);
        const QByteArray json = "{\"pad\": {\"x\": \"" + QByteArray(20000, 'x') + "\"}}\n";
        const QString jsonPath = dir.write("registry.json", json);
        SettingsStore settings(iniPath);
        RegistryStore registry(jsonPath);
        QStringList told;
        auto tell = [&](const QString& path, int error) {
            told << path + ": " + WriteFailureReason(error);
        };
        settings.SetFailureHandler(tell);
        registry.SetFailureHandler(tell);
        {
            FullDisk disk(spare);
            Faults faults(&disk);
            EXPECT_FALSE(settings.Write("Muralo32", "FileAlias", "/pictures/b.jpg"));
            EXPECT_FALSE(registry.WriteText(0x80000001u, "Control Panel\\Desktop", "Wallpaper",
                                            "/tmp/b.bmp"));
        }
        EXPECT_EQ(readAll(iniPath), ini);
        EXPECT_EQ(readAll(jsonPath), json);
        EXPECT_EQ(told,
                  (QStringList{iniPath + ": the disk is full", jsonPath + ": the disk is full"}));
        // What was refused is not believed either.
        EXPECT_EQ(settings.Read("Muralo32", "FileAlias"), "/pictures/a.jpg");
        // Nothing beside them but the locks their writers share.
        EXPECT_EQ(folderNames(dir.path()), (QStringList{"Northfen.ini", "Northfen.ini.lock",
                                                        "registry.json", "registry.json.lock"}));
    }
}

// The window program and a change from cron both change the settings and
// the desktop values, at the same moments: each keeps the keys the other
// wrote meanwhile.
TEST(SafeFile, ProcessesChangingOneStoreKeepEachOthersKeys) {
    constexpr int kWrites = 40;
    const QString desk = QStringLiteral("Control Panel\\Desktop");
    const struct {
        const char* file;
        // Writes the keys NAME1..NAMEn through one store, as a process does.
        std::function<bool(const QString& path, const QString& name)> writeKeys;
        std::function<QString(const QString& path, const QString& key)> read;
    } stores[] = {
        {"Northfen.ini",
         [](const QString& path, const QString& name) {
             SettingsStore store(path);
             bool ok = true;
             for (int i = 1; i <= kWrites; ++i)
                 ok = store.Write("Muralo32", name + QString::number(i), "set") && ok;
             return ok;
         },
         [](const QString& path, const QString& key) {
             return SettingsStore(path).Read("Muralo32", key, "<lost>");
         }},
        {"registry.json",
         [&desk](const QString& path, const QString& name) {
             RegistryStore store(path);
             bool ok = true;
             for (int i = 1; i <= kWrites; ++i)
                 ok = store.WriteText(HKEY_CURRENT_USER, desk, name + QString::number(i), "set") &&
                      ok;
             return ok;
         },
         [&desk](const QString& path, const QString& key) {
             const QString v = RegistryStore(path).ReadText(HKEY_CURRENT_USER, desk, key);
             return v.isEmpty() ? QStringLiteral("<lost>") : v;
         }},
    };
    for (const auto& st : stores) {
        SCOPED_TRACE(st.file);
        TempFolder dir;
        const QString path = dir.file(st.file);
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) std::_Exit(st.writeKeys(path, "Cron") ? 0 : 1);
        EXPECT_TRUE(st.writeKeys(path, "Window"));
        int status = 0;
        ASSERT_EQ(::waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QStringList lost;
        for (const char* name : {"Cron", "Window"})
            for (int i = 1; i <= kWrites; ++i)
                if (st.read(path, name + QString::number(i)) != "set")
                    lost << name + QString::number(i);
        EXPECT_TRUE(lost.isEmpty()) << lost.join(' ').toStdString();
    }
}
