#pragma once
// A file handle for one queue-file access: positioned reads and writes,
// closed when it goes out of scope.

#include <QByteArray>
#include <QString>

namespace muralo {

class RawFile {
public:
    RawFile() = default;
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    bool OpenRead(const QString& path);
    // Creates a missing file empty; never truncates.
    bool OpenReadWrite(const QString& path);
    bool IsOpen() const { return fd_ >= 0; }
    // Bytes read (fewer at the end of the file), or -1 on an error.
    qint64 ReadAt(qint64 offset, char* buf, qint64 size);
    // Writes every byte or fails (errno tells why).
    bool WriteAt(qint64 offset, const QByteArray& bytes);
    qint64 Size() const;
    // The file's device and inode numbers, for telling a replaced file.
    bool Identity(quint64& device, quint64& inode) const;
    // Flushes what was written to the disk.
    bool Sync();
    bool Truncate(qint64 size);
    // False when closing reports an error (a write that did not land).
    bool Close();

private:
    int fd_ = -1;
};

// Fault injection for tests of power loss and full disks; the program never
// sets one. While one is set, every write through RawFile asks it how many
// of its bytes reach the disk, and flushes, truncations and removals of
// queue files ask it whether the machine still runs.
class WriteFaults {
public:
    virtual ~WriteFaults() = default;
    // Bytes of a write of `size` bytes at `offset` of the open file `fd`
    // that land; when fewer, the write then fails with `error`.
    virtual qint64 Admit(int fd, qint64 offset, qint64 size, int& error) = 0;
    // False once the power is off: nothing reaches the disk any more.
    virtual bool Running() const = 0;
};
void SetWriteFaults(WriteFaults* faults);
// True while the disk may be changed (no simulated power loss).
bool DiskRunning();
// Removes a file, unless the simulated power is off.
bool RemoveFile(const QString& path);

// Copies a file to target through a new file beside the target that is
// then renamed over it, so the target is either the old file or a whole
// copy. False on any failure (the target is then untouched).
bool CopyFileReplacing(const QString& source, const QString& target);

// Reads the first bytes of a file; empty when it cannot be read.
QByteArray ReadFileStart(const QString& path, int count);

} // namespace muralo
