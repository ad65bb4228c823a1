#include "cli/CommandLineTool.h"

#include "app/CommandLine.h"
#include "app/PathHelpers.h"
#include "app/Settings.h"
#include "app/SingleInstance.h"
#include "app/StartupRules.h"
#include "app/UserInterface.h"
#include "engine/Core.h"
#include "platform/system/InstanceChannel.h"
#include "platform/wallpaper/ScreenFacts.h"
#include "queue/QueueFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>
#include <memory>

namespace muralo {

namespace {

// The person is not there: every message goes to standard error, word for
// word, and every question gets the answer that changes nothing.
class ConsoleUserInterface : public UserInterface {
public:
    explicit ConsoleUserInterface(QTextStream& errors) : errors_(errors) {}
    MsgAnswer MessageBox(const QString& text, MsgButtons buttons, MsgIcon,
                         const QString&) override {
        errors_ << text << '\n';
        errors_.flush();
        switch (buttons) {
        case MsgButtons::Ok:
            return MsgAnswer::Ok;
        case MsgButtons::YesNo:
            return MsgAnswer::No;
        default:
            return MsgAnswer::Cancel;
        }
    }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }

private:
    QTextStream& errors_;
};

// No timed change is made here, so nothing needs postponing.
class NoSessionActivity : public SessionActivity {
public:
    bool ScreenSaverRunning() override { return false; }
    std::optional<WindowFacts> ForegroundWindow() override { return std::nullopt; }
    std::optional<PixelRect> TaskbarRect(int, int) override { return std::nullopt; }
};

} // namespace

int SendToolCommand(const QString& command, const ToolPlaces& places, QTextStream& errors) {
    InstanceChannel channel(places.socketPath);
    if (!channel.PeerRunning()) {
        errors << "muralo32: no copy of Muralo32 is running\n";
        return 2;
    }
    // A change may take a while (a large image, a message shown meanwhile).
    const std::optional<QString> answer = channel.Send(command, 120000);
    if (!answer) {
        errors << "muralo32: the running copy did not answer\n";
        return 1;
    }
    if (*answer == kAccepted) return 0;
    errors << "muralo32: the running copy refused \"" << command << "\"\n";
    return 1;
}

int RunHeadlessChange(const CommandLineRequest& request, const ToolPlaces& places,
                      QTextStream& errors) {
    Program p;
    ConsoleUserInterface ui(errors);
    NoSessionActivity session;
    Core core(p, ui, session, CorePlaces{places.settingsPath, places.registryPath});
    ReadSettings(p, core.settings(), core.registry());
    if (!request.desktop.isEmpty()) p.DesktopBackend = request.desktop;

    if (request.screen) {
        p.ScreenWidth = request.screen->width();
        p.ScreenHeight = request.screen->height();
    } else if (const auto screen = DisplayScreenFacts()) {
        p.ScreenWidth = screen->width;
        p.ScreenHeight = screen->height;
        p.ScreenDepth = NormaliseDepth(screen->depth);
    } else {
        errors << "muralo32: no display to measure; give the screen size with --screen "
                  "WIDTHxHEIGHT\n";
        return 1;
    }

    core.ChooseFolders();
    QueueContext& c = core.context();
    ChooseStartQueue(c, request.queue);
    if (!OpenQueue(c)) return 1;
    const QueueHeader& header = core.queue().Header;
    if (header.ImageCount <= 0) {
        errors << "muralo32: the queue " << p.QueueName << " holds no images\n";
        return 1;
    }
    // A new run has no memory of the random cycle; at least the picture on
    // the desktop now is not chosen again at once.
    p.ShownFlags.assign(size_t(header.ImageCount) + 100, false);
    if (header.DisplayOrder != 1 && header.LastShown > 0) {
        p.CurrentPosition = header.LastShown;
        p.ShownFlags[size_t(p.CurrentPosition)] = true;
    }

    core.desktop().SetBackend(p.DesktopBackend);
    const bool changed = core.scheduler().NextWallpaper() && core.DesktopTookLastPicture();

    // The image's sound, if any, plays to its end before the process goes.
    SoundPlayer& sound = core.sound();
    if (sound.IsPlaying()) {
        QEventLoop loop;
        QTimer poll;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!sound.IsPlaying() || clock.elapsed() > 60000) loop.quit();
        });
        poll.start(50);
        loop.exec();
    }
    return changed ? 0 : 1;
}

std::optional<int> RunCommandLineTool(const CommandLineRequest& request) {
    using Kind = CommandLineRequest::Kind;
    if (request.kind != Kind::Command && request.kind != Kind::Change) return std::nullopt;
    QTextStream errors(stderr);
    // Sockets, timers and image plugins want an application object; a
    // non-graphical one needs no display.
    std::unique_ptr<QCoreApplication> own;
    static int argc = 1;
    static char name[] = "muralo32";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        own = std::make_unique<QCoreApplication>(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Muralo32"));
        QCoreApplication::setOrganizationName(QStringLiteral("Northfen"));
    }

    // Standard error carries the program's messages; the platform's notes on
    // what it chose, and the image readers' notes on a damaged file (which
    // the program's own message names), stay out of it unless asked for.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral(
            "muralo.*.debug=false\nmuralo.*.info=false\nqt.gui.imageio*.warning=false"));

    const ToolPlaces places;
    if (request.kind == Kind::Command) return SendToolCommand(request.command, places, errors);
    if (request.queue.isEmpty() && InstanceChannel(places.socketPath).PeerRunning())
        return SendToolCommand(kChangeCommand, places, errors);
    return RunHeadlessChange(request, places, errors);
}

} // namespace muralo
