#pragma once
// A session bus of the test's own: a dbus-daemon listening on a socket in a
// folder the test owns. The socket file appears when the daemon binds it,
// a moment before it listens, so readiness is the address the daemon prints
// once it accepts connections.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace muralo::test {

class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() {
        daemon_.terminate();
        if (!daemon_.waitForFinished(3000)) daemon_.kill();
        daemon_.waitForFinished(3000);
    }

    // Starts the daemon on SOCKET and waits until it takes connections;
    // false when it did not start or never said it was ready.
    bool start(const QString& socket, int ms = 10000) {
        address_ = QStringLiteral("unix:path=") + socket;
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=") + address_});
        if (!daemon_.waitForStarted(ms)) return false;
        while (!daemon_.canReadLine())
            if (!daemon_.waitForReadyRead(ms)) return false;
        return daemon_.readLine().startsWith("unix:");
    }

    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

} // namespace muralo::test
