#pragma once
// A file handle for one queue-file access: positioned reads and writes,
// closed when it goes out of scope.

#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "platform/store/SafeFile.h"

namespace muralo {

// What tells one state of a file from another: the file itself (device and
// inode), its size and its modification time.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// A mapping of a file, undone when this goes. Undoing a large mapping
// takes milliseconds, so a caller in a hurry can keep it for later.
class FileMapping {
public:
    FileMapping() = default;
    FileMapping(void* address, size_t size) : address_(address), size_(size) {}
    FileMapping(FileMapping&& other) noexcept { *this = std::move(other); }
    FileMapping& operator=(FileMapping&& other) noexcept;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping() { Undo(); }

private:
    void Undo();
    void* address_ = nullptr;
    size_t size_ = 0;
};

class RawFile {
public:
    RawFile() = default;
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    bool OpenRead(const QString& path);
    // Creates a missing file empty; never truncates, never follows a
    // link at the name.
    bool OpenReadWrite(const QString& path);
    // Creates a new file that must not exist yet (no link either).
    bool CreateNew(const QString& path, int mode);
    bool IsOpen() const { return fd_ >= 0; }
    // Bytes read (fewer at the end of the file), or -1 on an error.
    qint64 ReadAt(qint64 offset, char* buf, qint64 size);
    // Hands the `size` bytes at each of `offsets` (each within the file) to
    // `take` with the offset's index, in order, through a read-only mapping
    // of the file, so the bytes between them are never read. They are copied
    // out a short run at a time, so `take` never touches the mapping and the
    // copy stays in the cache. False when the file cannot be mapped, or an
    // access fails because the file was cut short meanwhile or its disk
    // cannot deliver a page; `take` has then seen only the first ones.
    // With `keep`, the mapping is handed to it instead of being undone here.
    using TakeSpan = std::function<void(const char* bytes, size_t index)>;
    bool GatherAt(const std::vector<qint64>& offsets, int size, const TakeSpan& take,
                  FileMapping* keep = nullptr);
    // Writes every byte or fails (errno tells why).
    bool WriteAt(qint64 offset, const QByteArray& bytes);
    qint64 Size() const;
    // The file's device and inode numbers, for telling a replaced file.
    bool Identity(quint64& device, quint64& inode) const;
    bool Stamp(FileStamp& stamp) const;
    // Flushes what was written to the disk.
    bool Sync();
    bool Truncate(qint64 size);
    // False when closing reports an error (a write that did not land).
    bool Close();

private:
    int fd_ = -1;
};

// Holds a queue file's advisory lock for a scope, so that a read, change
// and write of the file by this program and one by another copy or the
// command line never interleave. Holders nested in this process share one
// lock. A file that does not exist yet has nothing to lock.
class QueueFileLock {
public:
    explicit QueueFileLock(const QString& path);
    ~QueueFileLock();
    QueueFileLock(const QueueFileLock&) = delete;
    QueueFileLock& operator=(const QueueFileLock&) = delete;
    bool Held() const { return held_; }

private:
    QString key_;
    bool held_ = false;
};

// Reads the first bytes of a file; empty when it cannot be read.
QByteArray ReadFileStart(const QString& path, int count);

} // namespace muralo
