#pragma once
// The per-user command channel between copies of the program and other
// programs: a local socket in the user's runtime folder (without one, in a
// private folder of the user's in the temporary folder) that only the same
// user can reach; each side checks the other's user before it says
// anything. A request is one short line; the answer is one line.
// Plain Unix sockets watched by the event loop: the command line reaches a
// running copy without loading a network library.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

class QLockFile;
class QSocketNotifier;

namespace muralo {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // An empty name means the user's own channel.
    explicit InstanceChannel(const QString& socketPath = {}, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // The socket's path; empty (with the reason in `problem`) when the
    // private folder it would be in is not safe to use.
    static QString DefaultSocketPath(QString* problem = nullptr);
    QString socketPath() const { return path_; }
    // Why the channel cannot be used, in words for a message; empty when
    // it can.
    QString Problem() const { return problem_; }

    // The user whose copies this channel talks to (the own user; tests
    // name another to see a stranger refused).
    void TrustOnlyUser(uid_t uid) { trusted_ = uid; }

    // Serialises the look-for-a-running-copy-then-listen step between copies
    // started together. False when the lock could not be had in time.
    bool Lock(int timeoutMs = 15000);
    void Unlock();

    // Client side: sends one request and waits for the answer. nullopt when
    // no copy is listening (or it did not answer in time).
    std::optional<QString> Send(const QString& request, int timeoutMs = 5000) const;
    bool PeerRunning() const;

    // Waits until no copy listens any more.
    bool WaitUntilGone(int timeoutMs) const;

    // Server side. The handler gets each well-formed request and a function
    // to answer it with, which it may call later.
    using Reply = std::function<void(const QString&)>;
    using Handler = std::function<void(const QString& request, Reply reply)>;
    bool Listen(Handler handler);
    void Close();

    static constexpr int kMaxRequestBytes = 64;

    // What the bytes received so far on a connection make: not yet a line,
    // a line too long to wait for, a refused line, or a request.
    struct Received {
        enum Kind { Incomplete, Overlong, Refused, Request } kind = Incomplete;
        QString request;
    };
    static Received ParseReceived(const QByteArray& bytes);

private:
    struct Connection;
    void onConnection();
    void onReadable(const std::shared_ptr<Connection>& connection);
    void drop(const std::shared_ptr<Connection>& connection);

    QString problem_; // before path_: finding the path may set it
    QString path_;
    uid_t trusted_;
    std::unique_ptr<QLockFile> lock_;
    int listenFd_ = -1;
    std::unique_ptr<QSocketNotifier> listener_;
    std::vector<std::shared_ptr<Connection>> connections_;
    Handler handler_;
};

} // namespace muralo
