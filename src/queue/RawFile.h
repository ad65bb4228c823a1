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
    // Writes every byte or fails.
    bool WriteAt(qint64 offset, const QByteArray& bytes);
    qint64 Size() const;
    // False when closing reports an error (a write that did not land).
    bool Close();

private:
    int fd_ = -1;
};

// Copies a file to target through a new file beside the target that is
// then renamed over it, so the target is either the old file or a whole
// copy. False on any failure (the target is then untouched).
bool CopyFileReplacing(const QString& source, const QString& target);

// Reads the first bytes of a file; empty when it cannot be read.
QByteArray ReadFileStart(const QString& path, int count);

} // namespace muralo
