#include "ui/main/Application.h"

#include "app/PathHelpers.h"
#include "app/Settings.h"
#include "app/SingleInstance.h"
#include "app/StartupRules.h"
#include "engine/FileErrors.h"
#include "platform/SystemInfo.h"
#include "queue/ListOperations.h"
#include "queue/QueueFiles.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTextStream>

namespace muralo {

namespace {

// The renderer's hand-off to the desktop application.
class DesktopApplier : public WallpaperApplier {
public:
    explicit DesktopApplier(DesktopApplication& app) : app_(app) {}
    void ApplyWallpaper(const QString& file, const ImageEntry& entry) override {
        app_.ApplyWallpaper(file, entry);
    }

private:
    DesktopApplication& app_;
};

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine c;
    QStringList rest;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == u"--desktop") {
            if (i + 1 >= arguments.size()) {
                c.valid = false;
                c.error = QStringLiteral("--desktop needs a name");
                break;
            }
            c.desktop = arguments[++i];
        } else {
            rest << a;
        }
    }
    c.queue = rest.join(u' ');
    return c;
}

Application::Application(const CommandLine& commandLine, const QString& settingsPath,
                         const QString& registryPath, const QString& socketPath)
    : cmd_(commandLine), settings_(std::make_unique<SettingsStore>(settingsPath)),
      registry_(std::make_unique<RegistryStore>(registryPath)),
      channel_(std::make_unique<InstanceChannel>(socketPath)) {
    window_ = std::make_unique<MainWindow>(p_);
    QObject::connect(window_.get(), &MainWindow::closing, [this] { Close(); });
    queue_ = std::make_unique<Queue>(p_);
    list_ = std::make_unique<QueueList>();
    view_ = std::make_unique<QueueViewState>();
    context_ = std::unique_ptr<QueueContext>(new QueueContext{
        p_, *settings_, *registry_, *window_, *queue_, *list_, *view_, QueueHooks{}});
    desktop_ = std::make_unique<DesktopWallpaper>(*registry_);
    sound_ = std::make_unique<SoundPlayer>();
    desktopApp_ = std::make_unique<DesktopApplication>(*context_, *desktop_, *sound_);
    context_->hooks.ClearScreen = [this] { desktopApp_->ClearScreen(); };
    renderer_ = std::make_unique<Renderer>(p_, *queue_, *window_);
    applier_ = std::make_unique<DesktopApplier>(*desktopApp_);
    session_ = std::make_unique<SystemSessionActivity>();
    schedule_ = std::make_unique<OpenQueueSchedule>(*context_);
    scheduler_ = std::make_unique<Scheduler>(
        p_, *schedule_, *schedule_, *session_, *window_, *settings_,
        [this](int slot) { return MakeWallpaper(*renderer_, *applier_, slot); },
        [this](int number, const QString& name) { ShowFileError(*window_, number, name); },
        window_.get());
    context_->hooks.NextWallpaper = [this] { scheduler_->NextWallpaper(); };
    context_->hooks.MakeChange = [this] { scheduler_->MakeChange(); };
    // The double-click interval is the toolkit's own.
    registry_->SetLiveValue(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Mouse"),
                            QStringLiteral("DoubleClickSpeed"), [] {
                                return std::optional<QString>(
                                    QString::number(QApplication::doubleClickInterval()));
                            });
}

Application::~Application() = default;

void Application::measureScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    p_.TwipsPerPixelX = TwipsPerPixel(screen->logicalDotsPerInchX());
    p_.TwipsPerPixelY = TwipsPerPixel(screen->logicalDotsPerInchY());
    p_.ScreenDepth = NormaliseDepth(screen->depth());
    p_.ScreenWidth = screen->geometry().width();
    p_.ScreenHeight = screen->geometry().height();
}

bool Application::Start() {
    MainWindow& w = *window_;
    // 1. Title and settings names are the Program's defaults.
    // 2. Single-instance check, serialised with copies started at the same time.
    channel_->Lock();
    const InstanceOutcome outcome = CheckSingleInstance(p_, *settings_, *channel_, w, cmd_.queue);
    if (outcome == InstanceOutcome::Exit) {
        channel_->Unlock();
        return false;
    }
    channel_->Listen([this](const QString& r, InstanceChannel::Reply reply) {
        handleRequest(r, std::move(reply));
    });
    channel_->Unlock();
    // 3.
    w.setWindowTitle(p_.Title);
    // 4.
    p_.ShuttingDown = false;
    p_.UiBusy = true;
    // 5, 6, 10. Screen metrics.
    measureScreen();
    // 7. HelpFile keeps its default. 8. System check.
    p_.OsVersion = KernelVersion();
    if (!VersionSupported(p_.OsVersion)) {
        static_cast<UserInterface&>(w).MessageBox(kOldSystem, MsgButtons::Ok, MsgIcon::Critical);
        exitCode_ = 1;
        return false;
    }
    // 9.
    w.ShowHourglass();
    // 11. Task bar: a system tray stands for it.
    // 12. Program folder.
    p_.ProgramFolder = StripTrailingSeparators(ProgramDataFolder());
    // 13. Temporary folder.
    p_.TempFolder = ChooseTempFolder(
        settings_->Read(p_.SettingsSection, QStringLiteral("TempDirectory"),
                        qEnvironmentVariable("temp", qEnvironmentVariable("TMPDIR"))),
        p_.ProgramFolder);
    // 14.
    settings_->Write(p_.SettingsSection, QStringLiteral("MuraloPath"), p_.ProgramFolder);
    // 15. Start queue.
    ChooseStartQueue(*context_, cmd_.queue);
    // 16. Window size: 560 x 455 pixels, never wider than the screen.
    p_.WindowWidth = 560 * p_.TwipsPerPixelX;
    p_.WindowHeight = 455 * p_.TwipsPerPixelY;
    if (p_.ScreenWidth > 0 && p_.WindowWidth > p_.ScreenWidth * p_.TwipsPerPixelX)
        p_.WindowWidth = p_.ScreenWidth * p_.TwipsPerPixelX;
    w.setFixedSize(p_.WindowWidth / p_.TwipsPerPixelX, p_.WindowHeight / p_.TwipsPerPixelY);
    // 18. Settings.
    SettingsHooks hooks;
    hooks.SwitchTimer = [this](bool on) { scheduler_->SwitchTimer(on); };
    ReadSettings(p_, *settings_, *registry_, hooks);
    if (!cmd_.desktop.isEmpty()) p_.DesktopBackend = cmd_.desktop;
    desktop_->SetBackend(p_.DesktopBackend);
    // 19.
    OpenQueue(*context_);
    // 20.
    p_.TempBitmapPath = p_.TempFolder + QStringLiteral("/muralo32.bmp");
    // 21.
    p_.CurrentWallpaperName = ReadCurrentWallpaperName(*context_);
    // 22.
    scheduler_->RestartCountdown();
    // 23.
    p_.UiBusy = false;
    // 24. A queue with images starts minimised, after the change at start.
    const bool startMinimised = queue_->Header.ImageCount > 0;
    scheduler_->ChangeAtStartUp();
    // 25. Window position.
    const auto left = settings_->Read(p_.SettingsSection, QStringLiteral("MuraloLeft"));
    const auto top = settings_->Read(p_.SettingsSection, QStringLiteral("MuraloTop"));
    p_.LastLeft =
        PlaceWindowEdge(left ? &*left : nullptr, p_.ScreenWidth, p_.WindowWidth, p_.TwipsPerPixelX);
    p_.LastTop =
        PlaceWindowEdge(top ? &*top : nullptr, p_.ScreenHeight, p_.WindowHeight, p_.TwipsPerPixelY);
    w.move(p_.LastLeft / p_.TwipsPerPixelX, p_.LastTop / p_.TwipsPerPixelY);
    const int savedLeft = p_.LastLeft, savedTop = p_.LastTop;
    if (startMinimised) w.showMinimized();
    else w.show();
    // Showing may move the frame; the placed position is what counts.
    p_.LastLeft = savedLeft;
    p_.LastTop = savedTop;
    // 29.
    UpdatePaperStatus(*context_);
    // 31.
    w.RestorePointer();
    return true;
}

void Application::handleRequest(const QString& request, InstanceChannel::Reply reply) {
    if (request == kRestoreRequest) {
        window_->showNormal();
        window_->raise();
        window_->activateWindow();
        reply(kAccepted);
    } else if (request == kCloseRequest) {
        // Answered once the closing steps are done.
        closeReplies_.push_back(std::move(reply));
        if (closed_) {
            for (auto& r : closeReplies_)
                r(kAccepted);
            closeReplies_.clear();
        } else {
            window_->close();
        }
    } else {
        reply(HandleCommandRequest(*scheduler_, request) ? kAccepted : kRefused);
    }
}

void Application::Close() {
    if (closed_) return;
    // Before closing: the wallpaper goes when the person asked for that.
    if (p_.ClearAtExit) desktopApp_->ClearScreen();
    // 1. The change timer stops.
    scheduler_->Timer1().stop();
    // 5. Save the last normal position.
    SaveWindowPosition(p_, *settings_);
    // 6. The thumbnail scratch file.
    QFile::remove(p_.ProgramFolder + QStringLiteral("/~tempfil.tmp"));
    // 8.
    p_.ShuttingDown = true;
    closed_ = true;
    channel_->Close();
    for (auto& r : closeReplies_)
        r(kAccepted);
    closeReplies_.clear();
}

int RunProgram(const QStringList& arguments) {
    const CommandLine cmd = ParseCommandLine(arguments);
    if (!cmd.valid) {
        QTextStream(stderr) << "muralo32: " << cmd.error << '\n';
        return 2;
    }
    Application app(cmd);
    if (!app.Start()) return app.exitCode();
    QApplication::setQuitOnLastWindowClosed(true);
    return QApplication::exec();
}

} // namespace muralo
