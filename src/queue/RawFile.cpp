#include "queue/RawFile.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace muralo {

namespace {
WriteFaults* gFaults = nullptr;
} // namespace

void SetWriteFaults(WriteFaults* faults) {
    gFaults = faults;
}

bool DiskRunning() {
    return !gFaults || gFaults->Running();
}

bool RemoveFile(const QString& path) {
    if (!DiskRunning()) return false;
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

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
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return fd_ >= 0;
}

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

bool RawFile::WriteAt(qint64 offset, const QByteArray& bytes) {
    if (fd_ < 0) return false;
    qint64 size = bytes.size();
    int injected = 0;
    if (gFaults) size = std::clamp<qint64>(gFaults->Admit(fd_, offset, size, injected), 0, size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_, bytes.constData() + done, size_t(size - done),
                                   off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += n;
    }
    if (size < bytes.size()) {
        errno = injected ? injected : EIO;
        return false;
    }
    return true;
}

bool RawFile::Identity(quint64& device, quint64& inode) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    device = quint64(st.st_dev);
    inode = quint64(st.st_ino);
    return true;
}

bool RawFile::Sync() {
    if (fd_ < 0 || !DiskRunning()) return false;
    return ::fsync(fd_) == 0;
}

bool RawFile::Truncate(qint64 size) {
    if (fd_ < 0 || !DiskRunning()) return false;
    return ::ftruncate(fd_, off_t(size)) == 0;
}

qint64 RawFile::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool RawFile::Close() {
    if (fd_ < 0) return true;
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0;
}

bool CopyFileReplacing(const QString& source, const QString& target) {
    RawFile in;
    if (!in.OpenRead(source)) return false;
    const QFileInfo info(target);
    const QString temp =
        info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
    QFile::remove(temp);
    {
        RawFile out;
        const QByteArray tempName = QFile::encodeName(temp);
        const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        ::close(fd);
        if (!out.OpenReadWrite(temp)) return false;
        QByteArray buf(1 << 20, Qt::Uninitialized);
        qint64 pos = 0;
        for (;;) {
            const qint64 n = in.ReadAt(pos, buf.data(), buf.size());
            if (n < 0 ||
                (n > 0 && !out.WriteAt(pos, QByteArray::fromRawData(buf.constData(), n)))) {
                out.Close();
                QFile::remove(temp);
                return false;
            }
            if (n == 0) break;
            pos += n;
        }
        if (!out.Close()) {
            QFile::remove(temp);
            return false;
        }
    }
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

QByteArray ReadFileStart(const QString& path, int count) {
    RawFile f;
    if (!f.OpenRead(path)) return {};
    QByteArray buf(count, Qt::Uninitialized);
    const qint64 n = f.ReadAt(0, buf.data(), count);
    if (n <= 0) return {};
    buf.truncate(int(n));
    return buf;
}

} // namespace muralo
