#pragma once
// A virtual X server of a test's own, for set-ups the shared test display
// must not be changed to: a screen of a chosen size cut into RandR monitors
// with `xrandr --setmonitor`, as a user with several monitors has them.

#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

namespace muralo::test {

class OwnXServer {
public:
    // Starts Xvfb with one screen of the given size on a display number
    // the server picks itself and reports (-displayfd), so tests running
    // side by side never share one.
    explicit OwnXServer(QSize screen) {
        auto server = std::make_unique<QProcess>();
        server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server->start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"),
                       QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                       QStringLiteral("-noreset")});
        if (!server->waitForStarted(5000)) return; // no Xvfb at all
        QByteArray number;
        while (!number.endsWith('\n') && server->waitForReadyRead(10000))
            number += server->readAll();
        bool ok = false;
        const int n = number.trimmed().toInt(&ok);
        if (!ok) {
            server->kill();
            server->waitForFinished(5000);
            return;
        }
        display_ = QStringLiteral(":%1").arg(n);
        server_ = std::move(server);
    }
    ~OwnXServer() {
        if (!server_) return;
        server_->terminate();
        if (!server_->waitForFinished(5000)) server_->kill();
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // ":N", or empty when no server could be started.
    QString display() const { return display_; }

    // Adds a monitor (`xrandr --setmonitor NAME geometry none`); a name
    // starting with '*' makes it the primary one.
    bool SetMonitor(const QString& name, const QRect& area) const {
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(area.width())
                                     .arg(area.width() / 4)
                                     .arg(area.height())
                                     .arg(area.height() / 4)
                                     .arg(area.x())
                                     .arg(area.y());
        return Xrandr({QStringLiteral("--setmonitor"), name, geometry, QStringLiteral("none")});
    }
    // Any other xrandr request on this server.
    bool Xrandr(const QStringList& args) const {
        QProcess xrandr;
        xrandr.start(QStringLiteral("xrandr"), QStringList{QStringLiteral("-d"), display_} + args);
        return xrandr.waitForFinished(10000) && xrandr.exitStatus() == QProcess::NormalExit &&
               xrandr.exitCode() == 0;
    }

private:
    QString display_;
    std::unique_ptr<QProcess> server_;
};

} // namespace muralo::test
