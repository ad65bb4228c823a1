#include "ui/main/Application.h"

#include "app/CommandLine.h"
#include "app/Guards.h"
#include "app/PathHelpers.h"
#include "app/Settings.h"
#include "app/SingleInstance.h"
#include "app/StartupRules.h"
#include "app/TextRules.h"
#include "desktop/DesktopIntegration.h"
#include "engine/FileErrors.h"
#include "engine/GammaDialog.h"
#include "engine/ThumbnailGrid.h"
#include "platform/system/SystemInfo.h"
#include "platform/wallpaper/ScreenFacts.h"
#include "platform/wallpaper/WallpaperBackend.h"
#include "queue/LeadReadAhead.h"
#include "queue/ListOperations.h"
#include "queue/QueueFiles.h"
#include "ui/main/FirstPaintReport.h"
#include "ui/main/ImageList.h"
#include "ui/main/MainWindow.h"
#include "ui/main/OptionCommands.h"
#include "ui/main/QueueListView.h"
#include "ui/main/QueueWindowSource.h"
#include "ui/main/WindowService.h"
#include "ui/windows/FileChooser.h"
#include "ui/windows/ThumbnailWindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTextStream>

namespace muralo {

namespace {

// What the scheduler shows, on the main window.
class WindowScheduleView : public ScheduleView {
public:
    WindowScheduleView(MainWindow& w, QueueContext& c) : w_(w), c_(c) {}
    bool WindowNormal() const override { return w_.isVisible() && !w_.isMinimized(); }
    void ShowCountdown(const QString& text) override { w_.ShowCountdownText(text); }
    void ShowTimerPicture(int) override { w_.ApplyTooltips(); }
    void RefreshTooltips() override { w_.ApplyTooltips(); }
    void ShowDisplayOrder(bool random, bool startFirstEnabled, bool startFirstChecked) override {
        c_.view.SequentialChecked = !random;
        c_.view.StartFirstEnabled = startFirstEnabled;
        c_.view.StartFirstChecked = startFirstChecked;
        c_.view.Notify();
    }

private:
    MainWindow& w_;
    QueueContext& c_;
};

// The queue start-up will open, as ChooseStartQueue chooses it (the command
// line's, else the last one), read ahead with its rows as the list's display
// mode shows them.
std::unique_ptr<LeadReadAhead> ReadStartQueueAhead(const CommandLineRequest& cmd,
                                                   const QString& settingsPath, const Program& p) {
    const SettingsStore settings(settingsPath);
    QString path = cmd.queue;
    if (path.isEmpty()) path = settings.Read(p.SettingsSection, QStringLiteral("QueueName"), {});
    if (path.startsWith(u'"')) path.remove(0, 1);
    if (path.endsWith(u'"')) path.chop(1);
    const bool fileNameOnly = RuleD(settings.Read(
        p.SettingsSection, QStringLiteral("TruncateFileName"), QStringLiteral("False")));
    return std::make_unique<LeadReadAhead>(path, fileNameOnly);
}

} // namespace

Application::Application(const CommandLineRequest& commandLine, const QString& settingsPath,
                         const QString& registryPath, const QString& socketPath)
    : cmd_(commandLine), readAhead_(ReadStartQueueAhead(cmd_, settingsPath, p_)),
      channel_(std::make_unique<InstanceChannel>(socketPath)) {
    window_ = std::make_unique<MainWindow>(p_);
    QObject::connect(window_.get(), &MainWindow::closing, [this] { Close(); });
    core_ = std::make_unique<Core>(p_, window_->ui(), session_,
                                   CorePlaces{settingsPath, registryPath}, window_.get());
    core_->context().hooks.ReadAhead = readAhead_.get();
    wireWindow();
    wireDesktop();
    wireThumbnailWindow();
    // The double-click interval is the toolkit's own.
    core_->registry().SetLiveValue(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Mouse"),
                                   QStringLiteral("DoubleClickSpeed"), [] {
                                       return std::optional<QString>(
                                           QString::number(QApplication::doubleClickInterval()));
                                   });
}

Application::~Application() = default;

void Application::wireWindow() {
    MainWindow& w = *window_;
    QueueContext& c = core_->context();
    w.AttachStores(&core_->settings(), &core_->registry());
    w.SetImageList([](int n) { return ImageListPicture(n, 32); });
    panelSource_ = std::make_unique<QueueWindowSource>(c);
    w.SetPanelSource(panelSource_.get());
    listView_ = new QueueListView(c);
    w.SetQueueListWidget(listView_);
    w.BindQueueView(core_->view());
    scheduleView_ = std::make_unique<WindowScheduleView>(w, c);
    core_->scheduler().SetView(scheduleView_.get());

    WindowService::Hooks hooks;
    hooks.ChooseFile = [this](ChooserModes::Mode mode, const QString& proposed) {
        ChooserOptions options = ChooserOptionsFor(core_->queue().Header);
        options.Proposed = proposed;
        options.PlaySound = [this](const QString& file) { core_->sound().Play(file); };
        options.ShowHelp = [this](int n) { window_->WinHelp(HELP_CONTEXT, n); };
        options.Ui = &window_->ui();
        ShowChooser(p_, core_->settings(), mode, window_.get(), options);
        return p_.ChooserResult;
    };
    // Drops arrive through the message hook.
    hooks.FilesDropped = [this](const QStringList& paths) {
        desktopIntegration_->Hook().FilesDropped(paths);
    };
    // A colour reduction pauses the change timer and the hot corner.
    hooks.HoldTimers = [this] {
        core_->scheduler().Timer1().stop();
        desktopIntegration_->Corner().Timer2().stop();
    };
    hooks.ReleaseTimers = [this] {
        if (p_.TimerOnFlag) core_->scheduler().Timer1().start();
        desktopIntegration_->Corner().Timer2().start();
    };
    w.service().SetHooks(hooks);

    auto on = [&w](const char* name, std::function<void()> fn) {
        w.OnCommand(QString::fromLatin1(name), std::move(fn));
    };
    // Queue editing.
    on("menuadd", [&c] { AddCommand(c); });
    on("MenuDelt", [&c] { RemoveCommand(c); });
    QObject::connect(&w, &MainWindow::removeSelectedRequested, &w, [&c] { RemoveCommand(c); });
    on("mnuReLink", [&c] { RelinkCommand(c); });
    on("mnuNameSort", [&c] { SortQueueList(c); });
    on("mnuUnSort", [&c] { UnsortQueueList(c); });
    on("mnuStartFirst", [&c] { ToggleStartWithFirst(c); });
    on("mnuFileName", [&c] { SetDisplayMode(c, true); });
    on("mnuFullPath", [&c] { SetDisplayMode(c, false); });
    // Queue files.
    on("mnuQueStart", [&c] { StartNewQueue(c); });
    on("mnuChangeQueue", [&c] { ChangeQueue(c); });
    on("mnuClearQueue", [&c] { ClearQueueFile(c); });
    on("mnuQueSaveAs", [&c] { SaveQueueAs(c); });
    on("mnuQueDelete", [&c] { DeleteQueueFile(c); });
    // Wallpaper changes and the timer.
    on("menucurr", [this] {
        if (!p_.ChangeInProgress) core_->scheduler().MakeChange();
    });
    on("mnuChangeTime", [this] { core_->scheduler().ChangeIntervalDialog(); });
    on("menuremv", [this] { core_->desktopApplication().ClearScreen(); });
    on("menurand", [this] { core_->scheduler().ChooseRandomOrder(); });
    on("menuseq", [this] { core_->scheduler().ChooseSequentialOrder(); });
    QObject::connect(&w, &MainWindow::switchTimerRequested, &w,
                     [this] { core_->scheduler().ToggleTimerFromToolbar(); });
    QObject::connect(&w, &MainWindow::tilingChosen, &w,
                     [this](bool tiled) { core_->desktopApplication().ChooseTiling(tiled); });
    // The option dialogs and positioning.
    ConnectOptionCommands(w, c);
    // The desktop's settings-change broadcast reaches the message hook
    // (wireDesktop).
    // The move arrows: the window starts Timer4 when one is pressed and
    // stops it on release; each tick moves the selection one step.
    QObject::connect(w.Timer4(), &QTimer::timeout, &w, [this] {
        QTimer* t4 = window_->Timer4();
        if (p_.MoveDirection == MoveArrow::Released) {
            MoveArrowReleased(move_);
            t4->stop();
            return;
        }
        if (move_.Direction != p_.MoveDirection) MoveArrowPressed(move_, p_.MoveDirection);
        t4->stop();
        const int row = MoveTick(core_->context(), move_);
        if (row > 0) listView_->ScrollToRow(row);
        if (move_.Running) t4->start(move_.Interval);
    });
}

void Application::measureScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    p_.TwipsPerPixelX = TwipsPerPixel(screen->logicalDotsPerInchX());
    p_.TwipsPerPixelY = TwipsPerPixel(screen->logicalDotsPerInchY());
    p_.ScreenDepth = NormaliseDepth(screen->depth());
    p_.ScreenWidth = screen->geometry().width();
    p_.ScreenHeight = screen->geometry().height();
    // The primary monitor in pixels, as the command-line change measures it.
    if (const auto facts = ToolkitScreenFacts()) {
        p_.ScreenWidth = facts->width;
        p_.ScreenHeight = facts->height;
        p_.ScreenLeft = facts->left;
        p_.ScreenTop = facts->top;
    }
}

bool Application::Start() {
    MainWindow& w = *window_;
    // Title and settings names are the Program's defaults.
    // Single-instance check, serialised with copies started at the same time.
    // A private folder for the channel that somebody else made or opened
    // is not used: this copy then runs without the channel.
    if (!channel_->Problem().isEmpty())
        w.ui().MessageBox(QStringLiteral("Other programs cannot reach Muralo32: ") +
                          channel_->Problem() + u'.');
    channel_->Lock();
    const InstanceOutcome outcome =
        CheckSingleInstance(p_, core_->settings(), *channel_, w.ui(), cmd_.queue);
    if (outcome == InstanceOutcome::Exit) {
        channel_->Unlock();
        return false;
    }
    channel_->Listen([this](const QString& r, InstanceChannel::Reply reply) {
        handleRequest(r, std::move(reply));
    });
    channel_->Unlock();
    w.setWindowTitle(p_.Title);
    // Start-up is one long operation: events arriving meanwhile back off.
    p_.ShuttingDown = false;
    FlagScope loading(p_.UiBusy);
    // Screen metrics.
    measureScreen();
    // HelpFile keeps its default. A kernel too old to run on ends the program.
    p_.OsVersion = KernelVersion();
    if (!VersionSupported(p_.OsVersion)) {
        w.ui().MessageBox(kOldSystem, MsgButtons::Ok, MsgIcon::Critical);
        exitCode_ = 1;
        return false;
    }
    w.ui().ShowHourglass();
    // Task bar: a system tray stands for it.
    desktopIntegration_->FindTaskbar();
    // Program folder, temporary folder, the wallpaper bitmap's place.
    core_->ChooseFolders();
    // The gamma calibration picture lives in the program folder.
    InstallCalibrationPicture(p_);
    // Other programs find ours by this folder.
    core_->settings().Write(p_.SettingsSection, QStringLiteral("MuraloPath"), p_.ProgramFolder);
    // Start queue: the command line's, the last one, or untitled.
    ChooseStartQueue(core_->context(), cmd_.queue);
    // Window size: 560 x 455 of the toolkit's units, never wider than the
    // screen; kept in the screen's pixels like every other length, which a
    // scaled desktop makes more than the units.
    const double scale = PrimaryScale();
    int width = 560;
    if (p_.ScreenWidth > 0 && qRound(width * scale) > p_.ScreenWidth)
        width = int(p_.ScreenWidth / scale);
    w.setFixedSize(width, 455);
    p_.WindowWidth = qRound(width * scale) * p_.TwipsPerPixelX;
    p_.WindowHeight = qRound(455 * scale) * p_.TwipsPerPixelY;
    // Controls in place, and the desktop's origins in the panel.
    w.LayOutMainWindow();
    w.ShowDesktopOriginX();
    w.ShowDesktopOriginY();
    // Settings, and the desktop they name.
    SettingsHooks hooks;
    hooks.SwitchTimer = [this](bool on) { core_->scheduler().SwitchTimer(on); };
    hooks.ApplyTooltips = [&w] { w.ApplyTooltips(); };
    ReadSettings(p_, core_->settings(), core_->registry(), hooks);
    w.ShowSettingMarks();
    if (!cmd_.desktop.isEmpty()) p_.DesktopBackend = cmd_.desktop;
    core_->desktop().SetBackend(p_.DesktopBackend);
    OpenQueue(core_->context());
    // The wallpaper the desktop shows now.
    p_.CurrentWallpaperName = ReadCurrentWallpaperName(core_->context());
    core_->scheduler().RestartCountdown();
    // Start-up's own work is done; the change at start may run.
    loading.Release();
    // A queue with images starts minimised, after the change at start.
    const bool startMinimised = core_->queue().Header.ImageCount > 0;
    core_->scheduler().ChangeAtStartUp();
    // Window position: the saved one, kept on the screen.
    const auto left = core_->settings().Read(p_.SettingsSection, QStringLiteral("MuraloLeft"));
    const auto top = core_->settings().Read(p_.SettingsSection, QStringLiteral("MuraloTop"));
    const WindowEdges place = PlaceMainWindow(left ? &*left : nullptr, top ? &*top : nullptr, p_);
    p_.LastLeft = place.left;
    p_.LastTop = place.top;
    // Edges count from the screen's corner, in its pixels.
    w.move(FromScreenPixels(QPoint(p_.LastLeft / p_.TwipsPerPixelX + p_.ScreenLeft,
                                   p_.LastTop / p_.TwipsPerPixelY + p_.ScreenTop)));
    const int savedLeft = p_.LastLeft, savedTop = p_.LastTop;
    // Timing from outside, when the environment asks for it.
    if (QWidget* client = w.centralWidget()) WatchFirstPaint(*client);
    if (startMinimised)
        w.showMinimized();
    else
        w.show();
    // Showing may move the frame; the placed position is what counts.
    p_.LastLeft = savedLeft;
    p_.LastTop = savedTop;
    // The message hook: settings, display and tray messages reach the window.
    desktopIntegration_->InstallMessageHook();
    // Dropped files are accepted.
    w.AcceptDroppedFiles(true);
    // The status line names the wallpaper.
    UpdatePaperStatus(core_->context());
    // The tray icons; the hot corner's poll starts.
    desktopIntegration_->BuildTrayIcons();
    w.ui().RestorePointer();
    return true;
}

void Application::handleRequest(const QString& request, InstanceChannel::Reply reply) {
    if (request == kRestoreRequest && restoreThumbnailWindow()) {
        reply(kAccepted);
    } else if (request == kRestoreRequest) {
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
        } else if (!desktopIntegration_->Hook().CloseRequest()) {
            // Before the hook is in (early in start-up) the window still closes.
            window_->close();
        }
    } else {
        reply(HandleCommandRequest(core_->scheduler(), request) ? kAccepted : kRefused);
    }
}

void Application::Close() {
    if (closed_) return;
    // Before closing: the wallpaper goes when the person asked for that.
    if (p_.ClearAtExit) core_->desktopApplication().ClearScreen();
    // The change timer and the hot corner stop.
    core_->scheduler().Timer1().stop();
    desktopIntegration_->StopTimer();
    window_->Timer4()->stop();
    // Help closes.
    window_->WinHelp(HELP_QUIT, 0);
    // No more drops.
    window_->AcceptDroppedFiles(false);
    // The tray icons go.
    desktopIntegration_->DeleteTrayIcons();
    // Save the last normal position.
    SaveWindowPosition(p_, core_->settings());
    // The thumbnail scratch file of earlier versions.
    QFile::remove(p_.ProgramFolder + QStringLiteral("/~tempfil.tmp"));
    // The message hook goes.
    desktopIntegration_->RemoveMessageHook();
    // Anything still waiting in an event loop ends instead of carrying on.
    p_.ShuttingDown = true;
    closed_ = true;
    channel_->Close();
    for (auto& r : closeReplies_)
        r(kAccepted);
    closeReplies_.clear();
}

int RunProgram(const QStringList& arguments) {
    const CommandLineRequest cmd = ReadCommandLine(arguments, WallpaperBackendNames());
    QTextStream out(stdout), errors(stderr);
    if (const auto code = AnswerCommandLine(cmd, out, errors)) return *code;
    Application app(cmd);
    if (!app.Start()) return app.exitCode();
    // The program ends only when its main window closes. The toolkit would
    // also end it when the last visible window goes, which is any message
    // box or dialog while the main window sits in the tray or behind the
    // thumbnail window.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setQuitLockEnabled(false);
    // A window closed from the tray is hidden already: closing ends the run.
    QObject::connect(&app.window(), &MainWindow::closing, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return QApplication::exec();
}

} // namespace muralo
