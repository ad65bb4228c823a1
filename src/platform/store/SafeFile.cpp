/*
 * Carries out the checked writes and whole-file replacements declared beside it. A replace creates
 * a hidden, exclusively created copy next to the target and gives it its permissions. It then
 * writes every chunk through WriteAllAt, optionally flushes the file, closes it, renames it over
 * the target and, when flushing, flushes the folder. Every low-level call consults the fault seam
 * when one is set, through a wrapper that lets only one call at a time reach it. A failure before
 * the rename unlinks the new copy and reports an errno value, with 0 turned into EIO.
 */
#include "platform/store/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace muralo {

namespace {

// The seam is called from the user-interface thread and from the thread
// that writes the wallpaper bitmap: the faults a test sets see the calls
// one at a time.
class OneCallAtATime : public WriteFaults {
public:
    // The test's faults, set together with gFaults by SetWriteFaults and only reached while
    // gFaults points at this wrapper.
    WriteFaults* inner = nullptr;

    qint64 Admit(int fd, qint64 offset, qint64 size, int& error) override {
        // Every forwarder takes the same mutex, so a call from one thread waits until the other
        // thread's call into the faults has returned.
        const std::lock_guard<std::mutex> hold(mutex_);
        return inner->Admit(fd, offset, size, error);
    }
    bool Running() const override {
        const std::lock_guard<std::mutex> hold(mutex_);
        return inner->Running();
    }
    void Written(int fd, qint64 offset, const char* data, qint64 size) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        inner->Written(fd, offset, data, size);
    }
    void Flushed(int fd) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        inner->Flushed(fd);
    }
    void FolderFlushed(const QString& folder) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        inner->FolderFlushed(folder);
    }
    void Opened(int fd, const QString& path, bool created) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        inner->Opened(fd, path, created);
    }
    void Renamed(const QString& from, const QString& to) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        inner->Renamed(from, to);
    }
    void Removed(const QString& path) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        inner->Removed(path);
    }
    void Truncated(int fd, qint64 size) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        inner->Truncated(fd, size);
    }

private:
    // Mutable so that the const Running can lock it too.
    mutable std::mutex mutex_;
};

// The single wrapper; gFaults is either null or its address, never the test's own object, so every
// call below passes through the mutex.
OneCallAtATime gOneAtATime;
WriteFaults* gFaults = nullptr;

// Bytes read from the source per chunk in CopyFileReplacing: 1 MiB.
constexpr qint64 kCopyChunk = 1 << 20;

// A name for the new copy beside the target, hidden and not yet taken.
int createBeside(const QString& path, QString& temp, int mode, int& error) {
    const QFileInfo info(path);
    const QString stem =
        info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".new-");
    // O_EXCL makes a taken name fail with EEXIST, which only leads to another random name; any
    // other error, or 100 taken names in a row, ends the search with that errno.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = stem + QString::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::open(QFile::encodeName(temp).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              mode == kKeepMode ? 0666 : mode);
        if (fd >= 0) {
            if (gFaults) gFaults->Opened(fd, temp, true);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    error = errno;
    return -1;
}

} // namespace

void SetWriteFaults(WriteFaults* faults) {
    gOneAtATime.inner = faults;
    // Passing null turns the seam off at once: the wrapper keeps its old pointer but is no longer
    // reached.
    gFaults = faults ? &gOneAtATime : nullptr;
}

WriteFaults* CurrentWriteFaults() {
    return gFaults;
}

bool DiskRunning() {
    // Without faults the disk always runs.
    return !gFaults || gFaults->Running();
}

bool WriteAllAt(int fd, qint64 offset, const char* data, qint64 size) {
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    qint64 admitted = size;
    int injected = 0;
    // The faults' answer is clamped to 0..size: for a size of 100, an answer of 150 writes 100
    // bytes, and an answer of 40 writes the first 40 and then fails.
    if (gFaults) admitted = std::clamp<qint64>(gFaults->Admit(fd, offset, size, injected), 0, size);
    qint64 done = 0;
    while (done < admitted) {
        // pwrite may write fewer bytes than asked; the loop goes on from where it stopped, and an
        // interrupted call is retried.
        const ssize_t n = ::pwrite(fd, data + done, size_t(admitted - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += n;
    }
    if (gFaults && admitted > 0) gFaults->Written(fd, offset, data, admitted);
    if (admitted < size) {
        // A shortened write reports the error the faults chose, or EIO when they left it at 0.
        errno = injected ? injected : EIO;
        return false;
    }
    return true;
}

bool FlushFile(int fd) {
    // A stopped simulated disk fails the flush with EIO before fsync is reached.
    if (fd < 0 || !DiskRunning()) {
        errno = fd < 0 ? EBADF : EIO;
        return false;
    }
    if (::fsync(fd) != 0) return false;
    if (gFaults) gFaults->Flushed(fd);
    return true;
}

bool FlushFolderOf(const QString& path) {
    if (!DiskRunning()) {
        errno = EIO;
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    // Saved before close, which may change errno, so the caller sees the result of the fsync.
    const int err = errno;
    ::close(fd);
    if (ok && gFaults) gFaults->FolderFlushed(folder);
    errno = err;
    return ok;
}

bool RemoveFile(const QString& path) {
    if (!DiskRunning()) return false;
    if (::unlink(QFile::encodeName(path).constData()) == 0) {
        if (gFaults) gFaults->Removed(path);
        return true;
    }
    // A file that is already gone counts as removed.
    return errno == ENOENT;
}

namespace {

bool replaceFrom(const QString& path, const ChunkSource& next, int* error, int mode, qint64 size,
                 bool flush) {
    int err = 0;
    auto fail = [&](int e) {
        // An error of 0 still becomes EIO, so a failed call never hands back a zero error.
        if (error) *error = e ? e : EIO;
        return false;
    };
    QString temp;
    const int fd = createBeside(path, temp, mode, err);
    if (fd < 0) return fail(err);
    // Until the new copy is closed, every failure closes its descriptor and unlinks it, and the
    // target is not touched.
    auto abandon = [&](int e) {
        ::close(fd);
        ::unlink(QFile::encodeName(temp).constData());
        return fail(e);
    };
    // The new copy keeps the permissions of the file it replaces; the
    // owner only ever loses none.
    struct stat old {};
    if (mode != kKeepMode) {
        if (::fchmod(fd, mode_t(mode)) != 0) return abandon(errno);
    } else if (::lstat(QFile::encodeName(path).constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (::fchmod(fd, old.st_mode & 07777) != 0) return abandon(errno);
    }
    // A hint only: the size stays 0 until the writes, which a full disk
    // still refuses one by one, and a file system that cannot reserve
    // takes the bytes all the same.
    if (size > 0) ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
    qint64 at = 0;
    for (;;) {
        const std::optional<QByteArray> chunk = next();
        // A read error from the source ends the copy, with the source's errno or EIO when errno is
        // 0.
        if (!chunk) return abandon(errno ? errno : EIO);
        // An empty chunk marks the end, so a source whose first chunk is empty produces an empty
        // file.
        if (chunk->isEmpty()) break;
        if (!WriteAllAt(fd, at, chunk->constData(), chunk->size())) return abandon(errno);
        at += chunk->size();
    }
    if (flush && !FlushFile(fd)) return abandon(errno);
    if (::close(fd) != 0) {
        err = errno;
        ::unlink(QFile::encodeName(temp).constData());
        return fail(err);
    }
    // Under simulated power loss the rename never happens, and the new copy is not removed here
    // either.
    if (!DiskRunning()) return fail(EIO);
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        err = errno;
        ::unlink(QFile::encodeName(temp).constData());
        return fail(err);
    }
    if (gFaults) gFaults->Renamed(temp, path);
    // The new name lasts only once the folder is flushed after the rename; the scratch variant
    // skips both this and the file flush.
    if (flush && !FlushFolderOf(path)) return fail(errno);
    return true;
}

} // namespace

bool ReplaceFileFrom(const QString& path, const ChunkSource& next, int* error, int mode) {
    // Full replacement: no size hint, with the file and the folder flushed.
    return replaceFrom(path, next, error, mode, 0, true);
}

bool ReplaceScratchFile(const QString& path, const ChunkSource& next, qint64 size, int* error,
                        int mode) {
    // Scratch replacement: reserves `size` bytes and skips both flushes.
    return replaceFrom(path, next, error, mode, size, false);
}

bool ReplaceFile(const QString& path, const QByteArray& bytes, int* error, int mode) {
    // The lambda hands out the bytes once and an empty chunk after that, so the loop in
    // replaceFrom ends after one write; empty bytes end it at once.
    bool given = false;
    return ReplaceFileFrom(
        path,
        [&]() -> std::optional<QByteArray> {
            if (given) return QByteArray();
            given = true;
            return bytes.isEmpty() ? QByteArray() : bytes;
        },
        error, mode);
}

bool CopyFileReplacing(const QString& source, const QString& target, int* error) {
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (error) *error = errno;
        return false;
    }
    QByteArray buf;
    qint64 at = 0;
    const bool ok = ReplaceFileFrom(
        target,
        [&]() -> std::optional<QByteArray> {
            // The buffer is grown back to a full chunk on each call, since the previous call
            // shrank it to the bytes read.
            buf.resize(kCopyChunk);
            for (;;) {
                const ssize_t n = ::pread(in, buf.data(), size_t(buf.size()), off_t(at));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return std::nullopt;
                at += n;
                // At the end of the source pread returns 0, which gives the empty chunk that ends
                // the copy.
                buf.resize(n);
                return buf;
            }
        },
        error);
    ::close(in);
    return ok;
}

bool RenameFile(const QString& from, const QString& to, int* error) {
    if (!DiskRunning() ||
        ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        // DiskRunning is asked again so that a stopped disk reports EIO rather than whatever errno
        // holds.
        if (error) *error = DiskRunning() ? errno : EIO;
        return false;
    }
    if (gFaults) gFaults->Renamed(from, to);
    // The rename has already happened when the folder flush fails; the call still returns false
    // with the flush's errno.
    if (!FlushFolderOf(to)) {
        if (error) *error = errno;
        return false;
    }
    return true;
}

ReplaceLock::ReplaceLock(const QString& path) {
    // Never a link somebody put at the name; readable by its owner alone.
    fd_ = ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(),
                 O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    // An interrupted wait is retried; any other error gives up the descriptor, so Held reports
    // false and the caller writes without the lock.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

ReplaceLock::~ReplaceLock() {
    // Closing the last descriptor lets the lock go.
    if (fd_ >= 0) ::close(fd_);
}

QString WriteFailureReason(int error) {
    // Several errno values share one reason; any other value appears as its number in parentheses.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk is full");
    case EFBIG:
        return QStringLiteral("the file would be too large");
    case EACCES:
    case EPERM:
        return QStringLiteral("you are not allowed to write there");
    case EROFS:
        return QStringLiteral("the disk can only be read");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("its folder does not exist");
    case ENAMETOOLONG:
        return QStringLiteral("its name is too long");
    default:
        return QStringLiteral("the disk reported an error (%1)").arg(error);
    }
}

QString FileNotSavedMessage(const QString& path, int error) {
    // For ENOSPC this reads: "The file P could not be saved: the disk is full.  It has been left
    // as it was."
    return QStringLiteral("The file ") + path + QStringLiteral(" could not be saved: ") +
           WriteFailureReason(error) + QStringLiteral(".  It has been left as it was.");
}

// The same shape as the saved message, with "deleted" in place of "saved".
QString FileNotDeletedMessage(const QString& path, int error) {
    return QStringLiteral("The file ") + path + QStringLiteral(" could not be deleted: ") +
           WriteFailureReason(error) + QStringLiteral(".  It has been left as it was.");
}

} // namespace muralo
