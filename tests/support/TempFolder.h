#pragma once
// A scratch folder for one test, removed afterwards.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sys/stat.h>

namespace muralo::test {

// The scratch folders alive in this process.
inline std::set<const QTemporaryDir*>& LiveTempFolders() {
    static std::set<const QTemporaryDir*> folders;
    return folders;
}

class TempFolder {
public:
    TempFolder() { LiveTempFolders().insert(&dir_); }
    ~TempFolder() { LiveTempFolders().erase(&dir_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    // Writes bytes to a file in the folder and returns its path.
    QString write(const QString& name, const QByteArray& bytes) const {
        const QString p = file(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return p;
    }

private:
    QTemporaryDir dir_;
};

// How a death test's child ends: std::_Exit, past every destructor. A
// child started afresh for the death test made scratch folders of its own
// and removes them first; a forked one shares its parent's and leaves them.
[[noreturn]] inline void ExitDeathTestChild(int code) {
    if (!GTEST_FLAG_GET(internal_run_death_test).empty())
        for (const QTemporaryDir* dir : LiveTempFolders())
            QDir(dir->path()).removeRecursively();
    std::_Exit(code);
}

// The file's inode number, 0 when it is missing: a file replaced by a new
// one renamed over it gets another.
inline ino_t FileInode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
}

} // namespace muralo::test
