#pragma once
// Every file the program writes whole (settings, desktop values, copies of
// queues, the painted wallpaper, the autostart entry) is replaced only by a
// complete new copy that is on the disk: the bytes go into a new file
// beside the target, every write and the flush are checked, the new file
// is renamed over the target and the folder is flushed. On any failure the
// new file is removed and the target is left as it was, so a full disk or
// a power loss never leaves an empty or half-written file.
//
// The queue's in-place writes, the journal and the tests' fault injection
// go through the same few calls, so a test can cut the power or fill the
// disk at any write.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace muralo {

// Fault injection for tests of power loss and full disks; the program never
// sets one. While one is set, every write through these calls asks it how
// many of its bytes reach the disk, and flushes, renames, truncations and
// removals ask it whether the machine still runs. The notes let a recorder
// see the order in which things reached the disk. The wallpaper bitmap is
// written on a thread of its own; the calls reach the faults one at a time.
class WriteFaults {
public:
    virtual ~WriteFaults() = default;
    // Bytes of a write of `size` bytes at `offset` of the open file `fd`
    // that land; when fewer, the write then fails with `error`.
    virtual qint64 Admit(int fd, qint64 offset, qint64 size, int& error) = 0;
    // False once the power is off: nothing reaches the disk any more.
    virtual bool Running() const = 0;
    // Bytes that were written (after Admit let them).
    virtual void Written(int /*fd*/, qint64 /*offset*/, const char* /*data*/, qint64 /*size*/) {}
    // A file's written bytes were flushed to the disk.
    virtual void Flushed(int /*fd*/) {}
    // A folder was flushed: its names (renames, new and removed files) last.
    virtual void FolderFlushed(const QString& /*folder*/) {}
    // A file was opened for writing (`created` when the open made it).
    virtual void Opened(int /*fd*/, const QString& /*path*/, bool /*created*/) {}
    // A name was moved over another, or removed.
    virtual void Renamed(const QString& /*from*/, const QString& /*to*/) {}
    virtual void Removed(const QString& /*path*/) {}
    // An open file was cut or grown to a size.
    virtual void Truncated(int /*fd*/, qint64 /*size*/) {}
};
void SetWriteFaults(WriteFaults* faults);
WriteFaults* CurrentWriteFaults();
// True while the disk may be changed (no simulated power loss).
bool DiskRunning();

// Writes every byte at an offset of an open file or fails (errno tells why).
bool WriteAllAt(int fd, qint64 offset, const char* data, qint64 size);
// Flushes an open file's bytes to the disk.
bool FlushFile(int fd);
// Flushes the folder that holds `path`, so its renames and new names last.
bool FlushFolderOf(const QString& path);
// Removes a file, unless the simulated power is off.
bool RemoveFile(const QString& path);

// The next part of a file being copied: empty at the end, nothing on a
// read error.
using ChunkSource = std::function<std::optional<QByteArray>()>;

// Permissions of a new file: those of the file it replaces (or the usual
// ones less the umask), or exactly the ones given.
constexpr int kKeepMode = -1;

// Replaces the file at `path` by `bytes` as described above. False on any
// failure, with the reason in `error` (an errno value); the file at `path`
// is then untouched. A symbolic link at `path` is replaced, never followed.
bool ReplaceFile(const QString& path, const QByteArray& bytes, int* error = nullptr,
                 int mode = kKeepMode);
// The same, for contents read piece by piece (a copy of a large file).
bool ReplaceFileFrom(const QString& path, const ChunkSource& next, int* error = nullptr,
                     int mode = kKeepMode);
// A scratch file the next use makes again (the wallpaper bitmap): replaced
// the same way, every write checked, but neither it nor its folder is
// flushed (a screen's bitmap made every change about 10 ms slower); a
// power loss costs only that file. Its `size` blocks are reserved first.
bool ReplaceScratchFile(const QString& path, const ChunkSource& next, qint64 size,
                        int* error = nullptr, int mode = kKeepMode);
// Copies a file to `target` through ReplaceFile.
bool CopyFileReplacing(const QString& source, const QString& target, int* error = nullptr);
// Renames a file and flushes the folder, so the new name lasts.
bool RenameFile(const QString& from, const QString& to, int* error = nullptr);

// The advisory lock of a file that more than one process reads, changes
// and writes whole (the settings, the desktop values: the window program
// and a command-line change from cron), held for a scope: an flock on
// "NAME.lock" beside it. A writer holds it from its read to its rename, so
// no process writes over a change it has not read. Where the lock file
// cannot be made, nothing is locked and the write goes on.
class ReplaceLock {
public:
    explicit ReplaceLock(const QString& path);
    ~ReplaceLock();
    ReplaceLock(const ReplaceLock&) = delete;
    ReplaceLock& operator=(const ReplaceLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Why a write failed, in the program's words, for a message ("the disk is
// full").
QString WriteFailureReason(int error);
// The message for a file that could not be saved.
QString FileNotSavedMessage(const QString& path, int error);
// The message for a file that could not be deleted.
QString FileNotDeletedMessage(const QString& path, int error);

} // namespace muralo
