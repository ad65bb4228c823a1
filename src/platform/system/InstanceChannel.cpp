#include "platform/system/InstanceChannel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace muralo {

namespace {

// The socket's address; false when the path does not fit.
bool AddressOf(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path) return false;
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

// Waits for fd to become ready for events; false on timeout.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, std::max(timeoutMs, 0));
        if (n >= 0) return n > 0;
        if (errno != EINTR) return false;
    }
}

// Whether the other end of a connected socket runs as `uid`.
bool PeerIs(int fd, uid_t uid) {
    ucred peer{};
    socklen_t len = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && len == sizeof peer &&
           peer.uid == uid;
}

// A connected client socket, or -1 when nobody (or somebody else than
// `uid`) listens at the path.
int Connect(const QString& path, int timeoutMs, uid_t uid) {
    sockaddr_un address;
    if (!AddressOf(path, address)) return -1;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            if (PeerIs(fd, uid)) return fd;
            ::close(fd);
            return -1;
        }
        const int error = errno;
        ::close(fd);
        // A full queue of waiting clients: the running copy is busy with
        // others. A local socket does not wait for room, so ask again
        // shortly.
        if ((error != EAGAIN && error != EINTR) || clock.elapsed() >= timeoutMs) return -1;
        QThread::msleep(error == EINTR ? 0 : 10);
    }
}

void WriteAll(int fd, const QByteArray& bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!WaitFor(fd, POLLOUT, 2000)) return;
        } else {
            return;
        }
    }
}

} // namespace

// One accepted client: its socket, what it sent so far, and whether it has
// been answered.
struct InstanceChannel::Connection {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray buffer;
    ~Connection() {
        // Possibly inside the notifier's own signal: it goes later, but
        // stops watching the socket before the socket is closed.
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
        ::close(fd);
    }
};

QString InstanceChannel::DefaultSocketPath(QString* problem) {
    const uid_t uid = ::getuid();
    const QString name = QStringLiteral("/muralo32-%1.sock").arg(uid);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime + name;
    // The temporary folder is shared: the socket goes into a folder of
    // our own there, which nobody else may have made or may enter.
    const QString folder = QDir::tempPath() + QStringLiteral("/muralo32-%1").arg(uid);
    const QByteArray f = QFile::encodeName(folder);
    if (::mkdir(f.constData(), 0700) != 0 && errno != EEXIST) {
        if (problem) *problem = folder + QStringLiteral(" cannot be made");
        return {};
    }
    struct stat st {};
    if (::lstat(f.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
        (st.st_mode & 077) != 0) {
        if (problem)
            *problem = folder + QStringLiteral(" is not a private folder of this user; the "
                                               "command channel is not used");
        return {};
    }
    return folder + name;
}

InstanceChannel::InstanceChannel(const QString& socketPath, QObject* parent)
    : QObject(parent), path_(socketPath.isEmpty() ? DefaultSocketPath(&problem_) : socketPath),
      trusted_(::getuid()) {}

InstanceChannel::~InstanceChannel() {
    Close();
    Unlock();
}

bool InstanceChannel::Lock(int timeoutMs) {
    if (path_.isEmpty()) return false;
    if (!lock_) {
        lock_ = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
        lock_->setStaleLockTime(30000);
    }
    return lock_->tryLock(timeoutMs);
}

void InstanceChannel::Unlock() {
    if (lock_ && lock_->isLocked()) lock_->unlock();
}

std::optional<QString> InstanceChannel::Send(const QString& request, int timeoutMs) const {
    QElapsedTimer clock;
    clock.start();
    const int fd = Connect(path_, std::min(timeoutMs, 5000), trusted_);
    if (fd < 0) return std::nullopt;
    WriteAll(fd, request.toUtf8() + '\n');
    QByteArray answer;
    bool ended = false;
    while (!answer.contains('\n') && !ended) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || !WaitFor(fd, POLLIN, left)) break;
        char chunk[128];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            answer.append(chunk, n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            ended = true;
        if (answer.size() > kMaxRequestBytes) break;
    }
    ::close(fd);
    if (!answer.contains('\n')) return std::nullopt;
    return QString::fromUtf8(answer.left(answer.indexOf('\n')));
}

bool InstanceChannel::PeerRunning() const {
    const int fd = Connect(path_, 1000, trusted_);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool InstanceChannel::WaitUntilGone(int timeoutMs) const {
    QElapsedTimer clock;
    clock.start();
    while (PeerRunning()) {
        if (clock.elapsed() > timeoutMs) return false;
        QThread::msleep(50);
    }
    return true;
}

bool InstanceChannel::Listen(Handler handler) {
    handler_ = std::move(handler);
    if (listenFd_ >= 0) return true;
    sockaddr_un address;
    if (!AddressOf(path_, address)) return false;
    // Only called after a failed connect: whatever is left at the path is a
    // dead copy's socket.
    ::unlink(address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Nobody can connect before listen(), so the socket is the user's alone
    // from its first moment.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return false;
    }
    listenFd_ = fd;
    listener_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(listener_.get(), &QSocketNotifier::activated, this, &InstanceChannel::onConnection);
    return true;
}

void InstanceChannel::Close() {
    connections_.clear();
    if (listenFd_ < 0) return;
    listener_.reset();
    ::close(listenFd_);
    listenFd_ = -1;
    ::unlink(QFile::encodeName(path_).constData());
}

InstanceChannel::Received InstanceChannel::ParseReceived(const QByteArray& bytes) {
    Received r;
    const qsizetype nl = bytes.indexOf('\n');
    if (nl < 0) {
        r.kind = bytes.size() > kMaxRequestBytes ? Received::Overlong : Received::Incomplete;
        return r;
    }
    const QByteArray line = bytes.left(nl);
    const QString request = QString::fromUtf8(line);
    bool wellFormed = line.size() <= kMaxRequestBytes && !request.contains(QChar(0xFFFD));
    for (QChar c : request)
        if (!c.isPrint()) wellFormed = false;
    r.kind = wellFormed ? Received::Request : Received::Refused;
    if (wellFormed) r.request = request;
    return r;
}

void InstanceChannel::onConnection() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Another user's program gets no word from us.
        if (!PeerIs(fd, trusted_)) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        std::weak_ptr<Connection> weak = connection;
        connect(connection->notifier.get(), &QSocketNotifier::activated, this, [this, weak] {
            if (auto c = weak.lock()) onReadable(c);
        });
        connections_.push_back(std::move(connection));
    }
}

void InstanceChannel::drop(const std::shared_ptr<Connection>& connection) {
    std::erase(connections_, connection);
}

void InstanceChannel::onReadable(const std::shared_ptr<Connection>& c) {
    char chunk[256];
    const ssize_t n = ::read(c->fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        drop(c); // the client went away
        return;
    }
    c->buffer.append(chunk, n);
    const Received got = ParseReceived(c->buffer);
    if (got.kind == Received::Overlong) drop(c);
    if (got.kind == Received::Incomplete || got.kind == Received::Overlong) return;
    c->buffer.clear();
    // One request per connection: the answer may come later, and closes it.
    c->notifier->setEnabled(false);
    std::weak_ptr<Connection> weak = c;
    Reply reply = [this, weak](const QString& answer) {
        auto connection = weak.lock();
        if (!connection) return;
        WriteAll(connection->fd, answer.toUtf8() + '\n');
        drop(connection);
    };
    if (got.kind == Received::Refused || !handler_) {
        reply(QStringLiteral("Refused"));
        return;
    }
    handler_(got.request, reply);
}

} // namespace muralo
