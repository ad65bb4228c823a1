#pragma once
// The program's life: start-up in its fixed order, the running event loop,
// and the closing steps.

#include "app/Program.h"
#include "engine/DesktopApplication.h"
#include "engine/OpenQueueSchedule.h"
#include "engine/Scheduler.h"
#include "engine/Wallpaper.h"
#include "platform/DesktopWallpaper.h"
#include "platform/InstanceChannel.h"
#include "platform/RegistryStore.h"
#include "platform/SessionActivity.h"
#include "platform/SettingsStore.h"
#include "platform/SoundPlayer.h"
#include "queue/QueueContext.h"
#include "queue/QueueEditing.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace muralo {

class DesktopIntegration;
class MainWindow;
class PanelSource;
class QueueListView;
class ThumbnailGrid;
class ThumbnailWindow;

struct CommandLine {
    QString queue;   // the queue file named, as received
    QString desktop; // --desktop NAME
    bool valid = true;
    QString error;
};

CommandLine ParseCommandLine(const QStringList& arguments);

// Everything one running copy owns.
class Application {
public:
    Application(const CommandLine& commandLine, const QString& settingsPath = {},
                const QString& registryPath = {}, const QString& socketPath = {});
    ~Application();

    // Runs start-up. False when this copy is to end at once (another copy
    // was restored, or the system is too old); exitCode() says how.
    bool Start();
    int exitCode() const { return exitCode_; }

    // The closing steps, run once when the main window closes.
    void Close();

    Program& program() { return p_; }
    SettingsStore& settings() { return *settings_; }
    RegistryStore& registry() { return *registry_; }
    InstanceChannel& channel() { return *channel_; }
    MainWindow& window() { return *window_; }
    QueueContext& queueContext() { return *context_; }
    Scheduler& scheduler() { return *scheduler_; }
    DesktopApplication& desktopApplication() { return *desktopApp_; }
    // Tray, screen saver, hot corner and the message hook.
    DesktopIntegration& desktopIntegration() { return *desktopIntegration_; }
    // Null until "View Image &Thumbnails" is first chosen.
    ThumbnailWindow* thumbnailWindow() { return thumbnailWindow_.get(); }

private:
    void measureScreen();
    void wireWindow();
    void wireDesktop(); // ApplicationDesktop.cpp
    void handleRequest(const QString& request, InstanceChannel::Reply reply);
    // The thumbnail window, made when first asked for (ThumbnailWiring.cpp).
    void wireThumbnailWindow();
    void openThumbnailWindow();
    // While it is open the restore request brings it back instead of the
    // main window; false when it is not open.
    bool restoreThumbnailWindow();

    CommandLine cmd_;
    Program p_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<RegistryStore> registry_;
    std::unique_ptr<InstanceChannel> channel_;
    std::unique_ptr<MainWindow> window_;
    // The open queue and what the window shows of it.
    std::unique_ptr<Queue> queue_;
    std::unique_ptr<QueueList> list_;
    std::unique_ptr<QueueViewState> view_;
    std::unique_ptr<QueueContext> context_;
    // The desktop.
    std::unique_ptr<DesktopWallpaper> desktop_;
    std::unique_ptr<SoundPlayer> sound_;
    std::unique_ptr<DesktopApplication> desktopApp_;
    // Wallpaper changes: rendering, the hand-off to the desktop, scheduling.
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<WallpaperApplier> applier_;
    std::unique_ptr<SystemSessionActivity> session_;
    std::unique_ptr<OpenQueueSchedule> schedule_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ScheduleView> scheduleView_;
    std::unique_ptr<PanelSource> panelSource_;
    QueueListView* listView_ = nullptr;
    std::unique_ptr<DesktopIntegration> desktopIntegration_;
    std::unique_ptr<ScheduleView> trayView_;
    MoveRepeat move_;
    std::vector<InstanceChannel::Reply> closeReplies_;
    bool closed_ = false;
    int exitCode_ = 0;
    // Last, so they go first: they use everything above.
    std::unique_ptr<ThumbnailGrid> thumbnails_;
    std::unique_ptr<ThumbnailWindow> thumbnailWindow_;
};

// main(): runs the program with its command line, returns the exit code.
int RunProgram(const QStringList& arguments);

} // namespace muralo
