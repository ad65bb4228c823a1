/*
 * Links copies of the program through a per-user local socket. A lock file beside the socket
 * decides which copy serves. The serving copy reads one newline-ended UTF-8 line per connection
 * and answers with one line. A client sends a line and waits for the first answering line. path_
 * is shared by the lock, the server and every client call, so all copies must agree on it.
 */
#include "platform/InstanceChannel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <unistd.h>

namespace muralo {

// The user's id in the name keeps users apart, for example uid 1000 gives muralo32-1000.sock. The
// runtime folder is used when it is set and exists, otherwise the temporary folder.
QString InstanceChannel::DefaultSocketPath() {
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::tempPath();
    return dir + QStringLiteral("/muralo32-%1.sock").arg(::getuid());
}

InstanceChannel::InstanceChannel(const QString& socketPath, QObject* parent)
    : QObject(parent), path_(socketPath.isEmpty() ? DefaultSocketPath() : socketPath) {}

InstanceChannel::~InstanceChannel() {
    Close();
    Unlock();
}

// The lock object is made once and reused on later calls. A lock older than 30000 ms may be taken
// over as stale, so a copy that died holding it does not block the next one forever.
bool InstanceChannel::Lock(int timeoutMs) {
    if (!lock_) {
        lock_ = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
        lock_->setStaleLockTime(30000);
    }
    return lock_->tryLock(timeoutMs);
}

void InstanceChannel::Unlock() {
    if (lock_ && lock_->isLocked()) lock_->unlock();
}

// Connecting may use at most 2 s of the budget. The clock for the answer starts only after the
// write, so the whole call can take up to the connect time plus timeoutMs. Only the text before
// the first newline is returned. nullopt comes back on timeout, on a connection closed before a
// newline, or once the answer passes kMaxRequestBytes.
std::optional<QString> InstanceChannel::Send(const QString& request, int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(std::min(timeoutMs, 2000))) return std::nullopt;
    socket.write(request.toUtf8() + '\n');
    socket.flush();
    QElapsedTimer clock;
    clock.start();
    QByteArray answer;
    while (!answer.contains('\n')) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0) return std::nullopt;
        if (!socket.waitForReadyRead(left)) {
            // A failed wait on a live connection is retried until time runs out. A closed
            // connection ends the loop.
            if (socket.state() != QLocalSocket::ConnectedState) break;
            continue;
        }
        answer += socket.readAll();
        if (answer.size() > kMaxRequestBytes) break;
    }
    if (!answer.contains('\n')) return std::nullopt;
    return QString::fromUtf8(answer.left(answer.indexOf('\n')));
}

// True when a server accepts a connection within 1 s.
bool InstanceChannel::PeerRunning() const {
    QLocalSocket socket;
    socket.connectToServer(path_);
    return socket.waitForConnected(1000);
}

// Polls every 50 ms. Each poll can itself block for up to 1 s, so the call can overrun timeoutMs
// by about that much.
bool InstanceChannel::WaitUntilGone(int timeoutMs) const {
    QElapsedTimer clock;
    clock.start();
    while (PeerRunning()) {
        if (clock.elapsed() > timeoutMs) return false;
        QThread::msleep(50);
    }
    return true;
}

// Each call replaces the handler. The server is made once with user-only access, and a call while
// already listening just keeps the new handler.
bool InstanceChannel::Listen(Handler handler) {
    handler_ = std::move(handler);
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::onConnection);
    }
    if (server_->isListening()) return true;
    // Only called after a failed connect: whatever is left at the path is a
    // dead copy's socket.
    QLocalServer::removeServer(path_);
    return server_->listen(path_);
}

// Stops listening by deleting the server; the handler is kept for a later Listen.
void InstanceChannel::Close() {
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
}

// Anything after the first newline is ignored. Without a newline the result is Overlong once the
// buffer is past the limit, otherwise Incomplete. A line is refused when it is too long, when
// decoding produced U+FFFD (including one sent on purpose), or when it holds any non-printable
// character such as a tab or carriage return.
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
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Each connection has its own buffer, kept alive by the lambda that shares it.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const Received got = ParseReceived(*buffer);
            // An overlong sender is cut off, and nothing more is read from it.
            if (got.kind == Received::Overlong) socket->abort();
            if (got.kind == Received::Incomplete || got.kind == Received::Overlong) return;
            buffer->clear();
            // One request per connection: reading stops after the first complete line, and later
            // bytes are left unread.
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            // The reply may be called after the socket is gone, so it checks the guard and writes
            // nothing then.
            QPointer<QLocalSocket> guarded(socket);
            Reply reply = [guarded](const QString& answer) {
                if (!guarded) return;
                guarded->write(answer.toUtf8() + '\n');
                guarded->flush();
                guarded->disconnectFromServer();
            };
            // With no handler set, even a well-formed request is answered Refused.
            if (got.kind == Received::Refused || !handler_) {
                reply(QStringLiteral("Refused"));
                return;
            }
            handler_(got.request, reply);
        });
    }
}

} // namespace muralo
