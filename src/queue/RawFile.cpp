/*
 * Wraps a POSIX file descriptor for queue files. Reads use a pread loop, and writes, flushes and
 * truncation go through the store helpers, which also report opens and truncations to the current
 * write-fault recorder. GatherAt maps the whole file read-only and copies scattered fixed-size
 * spans a run at a time. A process-wide SIGBUS handler, counted by BusErrorGuard, turns a failed
 * page into a false return. QueueFileLock keeps a table, by absolute path, of the flock locks
 * held, so nested holders share one descriptor.
 */
#include "queue/RawFile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace muralo {

// Closes without reporting an error. Only Close() reports one.
RawFile::~RawFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawFile::OpenRead(const QString& path) {
    if (path.isEmpty()) return false;
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

bool RawFile::OpenReadWrite(const QString& path) {
    if (path.isEmpty()) return false;
    const QByteArray name = QFile::encodeName(path);
    WriteFaults* faults = CurrentWriteFaults();
    struct stat st {};
    // The lstat result, taken before the open, tells the recorder whether this open created the
    // file. It is only taken when a recorder is active.
    const bool existed = faults && ::lstat(name.constData(), &st) == 0;
    fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0 && faults) faults->Opened(fd_, path, !existed);
    return fd_ >= 0;
}

bool RawFile::CreateNew(const QString& path, int mode) {
    if (path.isEmpty()) return false;
    fd_ = ::open(QFile::encodeName(path).constData(),
                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
    // O_EXCL guarantees the file is new, so the recorder is always told it was created.
    if (fd_ >= 0 && CurrentWriteFaults()) CurrentWriteFaults()->Opened(fd_, path, true);
    return fd_ >= 0;
}

// pread may return fewer bytes than asked for, so the loop continues. EINTR retries, and a 0 ends
// the loop at end of file. From a 10-byte file, offset 6 and size 8 return 4.
qint64 RawFile::ReadAt(qint64 offset, char* buf, qint64 size) {
    if (fd_ < 0) return -1;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, buf + done, size_t(size - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

namespace {

// A mapped page the file no longer has (cut short by another program) or
// that the disk cannot deliver raises SIGBUS at the access. While this
// thread gathers, the handler ends the gathering instead of the program;
// any other SIGBUS goes to the disposition there was before.
thread_local sigjmp_buf* gatherEscape = nullptr;
// Guards the count of active gatherers and the saved previous action. It is taken only when a
// guard is installed or removed.
std::mutex gatherHandlerMutex;
int gatherers = 0;
struct sigaction previousBusAction;

// With an escape set on this thread, the handler jumps back into CopySpans. Since sigsetjmp saves
// no signal mask there, SA_NODEFER keeps SIGBUS from staying blocked after the jump.
void OnBusError(int, siginfo_t*, void*) {
    if (gatherEscape) siglongjmp(*gatherEscape, 1);
    // Returning runs the access again, under the earlier disposition.
    sigaction(SIGBUS, &previousBusAction, nullptr);
}

// Installs the handler for the scope (nested and concurrent scopes share it).
class BusErrorGuard {
public:
    BusErrorGuard() {
        const std::lock_guard<std::mutex> lock(gatherHandlerMutex);
        // Only the first concurrent guard installs the handler. Later guards only raise the count.
        if (gatherers++ > 0) return;
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &previousBusAction);
    }
    ~BusErrorGuard() {
        const std::lock_guard<std::mutex> lock(gatherHandlerMutex);
        // The last guard to go restores the disposition the first guard saved.
        if (--gatherers == 0) sigaction(SIGBUS, &previousBusAction, nullptr);
    }
    BusErrorGuard(const BusErrorGuard&) = delete;
    BusErrorGuard& operator=(const BusErrorGuard&) = delete;
};

// Copies the spans; only plain memory is touched, so leaving by the
// handler's jump skips nothing that needs undoing.
bool CopySpans(const char* base, const qint64* offsets, size_t count, int size, char* out) {
    sigjmp_buf escape;
    // sigsetjmp returns 0 when it is set. A nonzero value means the handler jumped here after a
    // fault, and the spans copied so far are dropped.
    if (sigsetjmp(escape, 0) != 0) {
        gatherEscape = nullptr;
        return false;
    }
    // gatherEscape is per thread, so a fault on another thread never lands in this frame.
    gatherEscape = &escape;
    for (size_t i = 0; i < count; ++i)
        std::memcpy(out + i * size_t(size), base + offsets[i], size_t(size));
    gatherEscape = nullptr;
    return true;
}

} // namespace

// Undoes its own mapping first. The source is left empty, so its destructor does nothing.
FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        Undo();
        address_ = std::exchange(other.address_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void FileMapping::Undo() {
    if (address_) ::munmap(address_, size_);
    address_ = nullptr;
    size_ = 0;
}

bool RawFile::GatherAt(const std::vector<qint64>& offsets, int size, const TakeSpan& take,
                       FileMapping* keep) {
    const qint64 length = Size();
    // Even with no offsets, an empty or unreadable file gives false.
    if (length <= 0 || size < 0) return false;
    // Every offset is checked before mapping. With length 100 and size 8, an offset of 93 reaches
    // 101 and fails. A later fault can therefore come only from the file shrinking or from the
    // disk.
    for (const qint64 at : offsets)
        if (at < 0 || at + size > length) return false;
    if (offsets.empty()) return true;
    if (size == 0) {
        // Zero-length spans map nothing. take gets a pointer to a static byte.
        static const char nothing = 0;
        for (size_t i = 0; i < offsets.size(); ++i)
            take(&nothing, i);
        return true;
    }
    void* map = ::mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, 0);
    if (map == MAP_FAILED) return false;
    FileMapping mapping(map, size_t(length));
    // A run small enough to stay in the cache between copy and use.
    const size_t run = std::max<size_t>(1, (size_t(64) << 10) / size_t(size));
    std::vector<char> out(std::min(run, offsets.size()) * size_t(size));
    bool done = true;
    {
        const BusErrorGuard guard;
        for (size_t first = 0; done && first < offsets.size(); first += run) {
            const size_t count = std::min(run, offsets.size() - first);
            done = CopySpans(static_cast<const char*>(map), offsets.data() + first, count, size,
                             out.data());
            // take is called only after its whole run copied. A failed run hands over none of its
            // spans.
            for (size_t i = 0; done && i < count; ++i)
                take(out.data() + i * size_t(size), first + i);
        }
    }
    // The mapping is handed over even when the gather failed. Without keep it is undone when this
    // returns.
    if (keep) *keep = std::move(mapping);
    return done;
}

bool RawFile::WriteAt(qint64 offset, const QByteArray& bytes) {
    return WriteAllAt(fd_, offset, bytes.constData(), bytes.size());
}

bool RawFile::Identity(quint64& device, quint64& inode) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    device = quint64(st.st_dev);
    inode = quint64(st.st_ino);
    return true;
}

bool RawFile::Stamp(FileStamp& stamp) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = st.st_size;
    // A modification time of 1 s plus 500000000 ns gives 1500000000.
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool RawFile::Sync() {
    return FlushFile(fd_);
}

bool RawFile::Truncate(qint64 size) {
    // Refuses when DiskRunning() is false. Only a truncation that succeeds is reported to the
    // recorder.
    if (fd_ < 0 || !DiskRunning()) return false;
    if (::ftruncate(fd_, off_t(size)) != 0) return false;
    if (CurrentWriteFaults()) CurrentWriteFaults()->Truncated(fd_, size);
    return true;
}

qint64 RawFile::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool RawFile::Close() {
    if (fd_ < 0) return true;
    const int r = ::close(fd_);
    // The descriptor is forgotten even when close fails, so it is never closed twice. A second
    // Close returns true.
    fd_ = -1;
    return r == 0;
}

namespace {

// The descriptor that holds the flock, and the number of nested holders that share it.
struct HeldLock {
    int fd = -1;
    int depth = 0;
};

// The queue files this process holds locked, by absolute path.
QHash<QString, HeldLock>& heldLocks() {
    static QHash<QString, HeldLock> locks;
    return locks;
}

// Another holder keeps the lock only for a few writes; one that keeps it
// far longer is not waited for without end.
constexpr int kLockWaitMs = 10000;

} // namespace

// Uses the absolute path as the key, so relative and absolute spellings of the same file share one
// entry. An empty path or a missing file leaves Held false.
QueueFileLock::QueueFileLock(const QString& path) : key_(QFileInfo(path).absoluteFilePath()) {
    if (path.isEmpty()) return;
    auto& locks = heldLocks();
    if (auto it = locks.find(key_); it != locks.end()) {
        // A nested holder only counts. Because flock locks on separate open files conflict, a
        // second lock from this process would wait on its own first lock.
        ++it->depth;
        held_ = true;
        return;
    }
    const int fd = ::open(QFile::encodeName(key_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    QElapsedTimer clock;
    clock.start();
    // Retries the non-blocking lock every 2 ms. The loop gives up after kLockWaitMs, or at once on
    // any error other than the lock being busy or an interrupt.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || clock.elapsed() > kLockWaitMs) {
            ::close(fd);
            return;
        }
        QThread::msleep(2);
    }
    locks.insert(key_, HeldLock{fd, 1});
    held_ = true;
}

QueueFileLock::~QueueFileLock() {
    if (!held_) return;
    auto& locks = heldLocks();
    auto it = locks.find(key_);
    // Only the last nested holder closes the descriptor and removes the entry.
    if (it == locks.end() || --it->depth > 0) return;
    ::close(it->fd); // closing lets go of the lock
    locks.erase(it);
}

QByteArray ReadFileStart(const QString& path, int count) {
    RawFile f;
    if (!f.OpenRead(path)) return {};
    QByteArray buf(count, Qt::Uninitialized);
    const qint64 n = f.ReadAt(0, buf.data(), count);
    // An unreadable file, an empty file or a read error all give an empty array. A file shorter
    // than count gives its whole content.
    if (n <= 0) return {};
    buf.truncate(int(n));
    return buf;
}

} // namespace muralo
