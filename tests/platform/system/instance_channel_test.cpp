/*
 * Tests the local-socket channel through which one running copy answers another. A server listens
 * on a socket path with a handler that gets each request line and a reply callback, and a client
 * sends one line and waits for its answer. The server is served by this thread's event loop, so
 * each blocking client call runs on another thread while this thread processes events. The tests
 * cover malformed lines, a stale file at the socket path, the start-up lock, the default socket
 * folder when there is no runtime folder, the check of the other end's user, and a burst of
 * simultaneous clients.
 */
#include "platform/system/InstanceChannel.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace muralo;

namespace {

// Runs a blocking client call on another thread while this thread serves.
template <typename F> auto whileServing(F f) {
    // std::launch::async forces a separate thread. With deferred launch the call would run inside
    // get() on this thread, and the server could never handle its events.
    auto result = std::async(std::launch::async, f);
    // Waits in 5 ms steps and hands control to the event loop in between, so the server's socket
    // notifications are handled while the client blocks.
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return result.get();
}

// Talks to the socket without InstanceChannel, so the test can send bytes the client class would
// never produce. It returns the raw answer, or a marker text when connecting or writing fails.
QByteArray rawExchange(const QString& path, const QByteArray& bytes) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "no connection";
    }
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size()) return "short write";
    QByteArray got;
    pollfd p{fd, POLLIN, 0};
    char chunk[256];
    ssize_t n = 0;
    // Reads until the server closes the connection or two seconds pass with nothing to read. An
    // empty result means nothing was sent back before that.
    while (::poll(&p, 1, 2000) > 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0)
        got.append(chunk, n);
    ::close(fd);
    return got;
}

} // namespace

TEST(InstanceChannel, AnswersRequestsAndRefusesMalformedOnes) {
    test::TempFolder tmp;
    const QString path = tmp.file("chan.sock");
    InstanceChannel server(path);
    std::vector<QString> seen;
    // The handler records each request it is given, so the test can show later which lines never
    // reached it.
    ASSERT_TRUE(server.Listen([&](const QString& r, InstanceChannel::Reply reply) {
        seen.push_back(r);
        reply(r == "Ping" ? "OK" : "Refused");
    }));
    InstanceChannel client(path);
    EXPECT_EQ(whileServing([&] { return client.Send("Ping"); }), std::optional<QString>("OK"));
    EXPECT_EQ(whileServing([&] { return client.Send("Other"); }),
              std::optional<QString>("Refused"));
    // Too long, or with control characters: refused before the handler sees it;
    // an endless line without its end is cut off.
    EXPECT_EQ(whileServing([&] { return rawExchange(path, QByteArray(200, 'x') + "\n"); }),
              QByteArray("Refused\n"));
    // 200 bytes with no newline: nothing at all comes back, not even Refused, so the result is
    // empty once the connection closes or the poll gives up.
    EXPECT_EQ(whileServing([&] { return rawExchange(path, QByteArray(200, 'x')); }), QByteArray());
    EXPECT_EQ(whileServing([&] { return rawExchange(path, "Pi\x01ng\n"); }),
              QByteArray("Refused\n"));
    // Only the two well-formed requests reached the handler. The three raw exchanges were stopped
    // inside the channel.
    EXPECT_EQ(seen, (std::vector<QString>{"Ping", "Other"}));
    // Only the same user can reach the socket.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    server.Close();
    // After Close the client finds no server at the path, so PeerRunning reports false.
    EXPECT_FALSE(client.PeerRunning());
}

TEST(InstanceChannel, NoServerMeansNoAnswer) {
    test::TempFolder tmp;
    InstanceChannel client(tmp.file("none.sock"));
    EXPECT_FALSE(client.PeerRunning());
    // With nothing listening, Send returns nullopt, which cannot be mistaken for an empty reply.
    EXPECT_EQ(client.Send("Ping", 500), std::nullopt);
}

TEST(InstanceChannel, AStaleSocketFileIsTakenOver) {
    test::TempFolder tmp;
    // A plain file sits where the socket should be. Listen must still succeed and the client must
    // reach the new server, so whatever is at the path gets replaced.
    const QString path = tmp.write("stale.sock", "left behind by a crashed copy");
    InstanceChannel server(path);
    EXPECT_TRUE(server.Listen([](const QString&, InstanceChannel::Reply reply) { reply("OK"); }));
    InstanceChannel client(path);
    EXPECT_EQ(whileServing([&] { return client.Send("x"); }), std::optional<QString>("OK"));
}

TEST(InstanceChannel, TheLockKeepsSimultaneousStartsApart) {
    test::TempFolder tmp;
    // Two channels on the same path stand for two copies starting at once. The lock belongs to the
    // path, not to the object.
    InstanceChannel a(tmp.file("c.sock")), b(tmp.file("c.sock"));
    ASSERT_TRUE(a.Lock(1000));
    // While a holds the lock, b's attempt fails after its short wait. Once a unlocks, b gets the
    // lock.
    EXPECT_FALSE(b.Lock(100));
    a.Unlock();
    EXPECT_TRUE(b.Lock(1000));
}

namespace {

// Sets an environment variable for a scope, or unsets it (null).
class EnvironmentScope {
public:
    // Records whether the variable existed and what it held before changing it, so the destructor
    // can tell unset apart from set but empty.
    EnvironmentScope(const char* name, const QByteArray* value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Restores the earlier state exactly: a variable that did not exist is removed again rather
    // than left empty.
    ~EnvironmentScope() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

// Without a runtime folder the socket lives in a folder of the user's own
// in the temporary folder; a folder there that others could have made or
// may enter is refused, and the channel is not used at all.
TEST(InstanceChannel, WithoutARuntimeFolderOnlyAPrivateFolderIsUsed) {
    test::TempFolder tmp;
    const QByteArray tmpdir = QFile::encodeName(tmp.path());
    // With XDG_RUNTIME_DIR unset and TMPDIR pointed at the test folder, DefaultSocketPath must
    // fall back to a per-user folder inside the test folder, where the test can tamper with it.
    EnvironmentScope noRuntime("XDG_RUNTIME_DIR", nullptr);
    EnvironmentScope temp("TMPDIR", &tmpdir);
    // For uid 1000 the expected paths are <tmp>/muralo32-1000 and
    // <tmp>/muralo32-1000/muralo32-1000.sock.
    const QString folder = tmp.file(QStringLiteral("muralo32-%1").arg(::getuid()));
    const QString own = folder + QStringLiteral("/muralo32-%1.sock").arg(::getuid());

    QString problem;
    EXPECT_EQ(InstanceChannel::DefaultSocketPath(&problem), own);
    EXPECT_TRUE(problem.isEmpty());
    struct stat st {};
    // lstat rather than stat, so a symbolic link would show as a link and not as the folder it
    // points to.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(InstanceChannel::DefaultSocketPath(&problem), own); // found again as it is

    const QByteArray f = QFile::encodeName(folder);
    const QByteArray elsewhere = QFile::encodeName(tmp.file("elsewhere"));
    // The entries run in order, and each one starts from what the previous one left. The first
    // only changes the mode; the later ones remove what is there (rmdir for the folders, unlink
    // for the link) before planting their own.
    const struct {
        const char* name;
        std::function<void()> plant;
    } squats[] = {{"a folder others may enter", [&] { ::chmod(f.constData(), 0755); }},
                  {"a folder everyone may write",
                   [&] {
                       ::rmdir(f.constData());
                       ::mkdir(f.constData(), 0700);
                       ::chmod(f.constData(), 01777);
                   }},
                  {"a link to a private folder",
                   [&] {
                       ::rmdir(f.constData());
                       ::mkdir(elsewhere.constData(), 0700);
                       // An ASSERT inside the lambda only returns from the lambda, not from the
                       // test.
                       ASSERT_EQ(::symlink(elsewhere.constData(), f.constData()), 0);
                   }},
                  {"a file", [&] {
                       ::unlink(f.constData());
                       QFile file(folder);
                       ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                   }}};
    for (const auto& squat : squats) {
        SCOPED_TRACE(squat.name);
        squat.plant();
        problem.clear();
        // An empty path marks refusal, and the problem text names the folder.
        EXPECT_EQ(InstanceChannel::DefaultSocketPath(&problem), QString());
        EXPECT_TRUE(problem.contains(folder)) << problem.toStdString();
        // A channel built without a path takes the default one. After a refusal it carries the
        // problem, and every operation on it fails instead of using the planted folder.
        InstanceChannel channel;
        EXPECT_FALSE(channel.Problem().isEmpty());
        EXPECT_FALSE(channel.Lock(100));
        EXPECT_FALSE(channel.Listen([](const QString&, InstanceChannel::Reply) {}));
        EXPECT_FALSE(channel.PeerRunning());
    }
}

// Each side checks the other's user before it says anything: a server of
// another user never hears the request, and another user's request is
// never handled.
TEST(InstanceChannel, AnotherUsersEndIsRefused) {
    test::TempFolder tmp;
    const QString path = tmp.file("chan.sock");
    // Any uid other than ours serves as the stranger. Only the comparison with the other end's
    // user is exercised, so no such account is needed.
    const uid_t stranger = ::getuid() + 1;
    int handled = 0;
    auto handler = [&](const QString&, InstanceChannel::Reply reply) {
        ++handled;
        reply("OK");
    };

    InstanceChannel server(path);
    ASSERT_TRUE(server.Listen(handler));
    InstanceChannel wary(path);
    // This client trusts only the stranger, so our own server counts as foreign: PeerRunning is
    // false, Send gives nothing, and the handler count stays 0.
    wary.TrustOnlyUser(stranger);
    EXPECT_FALSE(whileServing([&] { return wary.PeerRunning(); }));
    EXPECT_EQ(whileServing([&] { return wary.Send("Change", 1000); }), std::nullopt);
    EXPECT_EQ(handled, 0);
    InstanceChannel client(path);
    EXPECT_EQ(whileServing([&] { return client.Send("Change", 1000); }),
              std::optional<QString>("OK"));
    EXPECT_EQ(handled, 1);
    // The first server is closed so that the second can listen on the same path.
    server.Close();

    InstanceChannel picky(path);
    picky.TrustOnlyUser(stranger);
    ASSERT_TRUE(picky.Listen(handler));
    // Now the server trusts only the stranger. Our ordinary client connects, but its request is
    // never handled and it gets no answer.
    EXPECT_EQ(whileServing([&] { return client.Send("Change", 1000); }), std::nullopt);
    EXPECT_EQ(handled, 1);
}

// A burst of clients at once, more than any queue of waiting connections
// holds: every one is answered.
TEST(InstanceChannel, ABurstOfClientsIsAllAnswered) {
    test::TempFolder tmp;
    const QString path = tmp.file("chan.sock");
    InstanceChannel server(path);
    ASSERT_TRUE(server.Listen([](const QString&, InstanceChannel::Reply reply) { reply("OK"); }));
    constexpr int kClients = 100;
    std::vector<std::future<std::optional<QString>>> answers;
    // Every client gets its own thread and its own InstanceChannel, with a 20000 passed to Send so
    // that clients served late are still waiting.
    for (int i = 0; i < kClients; ++i)
        answers.push_back(std::async(std::launch::async,
                                     [&] { return InstanceChannel(path).Send("Change", 20000); }));
    // Nobody is served until every client has asked.
    QThread::msleep(300);
    int ok = 0;
    for (auto& a : answers) {
        // The answers are collected in order, but the event loop runs while waiting on any one of
        // them, so the server keeps serving all the others meanwhile.
        while (a.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
            QCoreApplication::processEvents();
        if (a.get() == std::optional<QString>("OK")) ++ok;
    }
    EXPECT_EQ(ok, kClients);
}
