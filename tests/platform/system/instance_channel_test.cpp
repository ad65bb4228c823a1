#include "platform/system/InstanceChannel.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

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
    auto result = std::async(std::launch::async, f);
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return result.get();
}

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
    EXPECT_EQ(whileServing([&] { return rawExchange(path, QByteArray(200, 'x')); }), QByteArray());
    EXPECT_EQ(whileServing([&] { return rawExchange(path, "Pi\x01ng\n"); }),
              QByteArray("Refused\n"));
    EXPECT_EQ(seen, (std::vector<QString>{"Ping", "Other"}));
    // Only the same user can reach the socket.
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    server.Close();
    EXPECT_FALSE(client.PeerRunning());
}

TEST(InstanceChannel, NoServerMeansNoAnswer) {
    test::TempFolder tmp;
    InstanceChannel client(tmp.file("none.sock"));
    EXPECT_FALSE(client.PeerRunning());
    EXPECT_EQ(client.Send("Ping", 500), std::nullopt);
}

TEST(InstanceChannel, AStaleSocketFileIsTakenOver) {
    test::TempFolder tmp;
    const QString path = tmp.write("stale.sock", "left behind by a crashed copy");
    InstanceChannel server(path);
    EXPECT_TRUE(server.Listen([](const QString&, InstanceChannel::Reply reply) { reply("OK"); }));
    InstanceChannel client(path);
    EXPECT_EQ(whileServing([&] { return client.Send("x"); }), std::optional<QString>("OK"));
}

TEST(InstanceChannel, TheLockKeepsSimultaneousStartsApart) {
    test::TempFolder tmp;
    InstanceChannel a(tmp.file("c.sock")), b(tmp.file("c.sock"));
    ASSERT_TRUE(a.Lock(1000));
    EXPECT_FALSE(b.Lock(100));
    a.Unlock();
    EXPECT_TRUE(b.Lock(1000));
}
