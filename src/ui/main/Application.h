#pragma once
// The program's life: start-up in its fixed order, the running event loop,
// and the closing steps.

#include "app/CommandLine.h"
#include "app/Program.h"
#include "engine/Core.h"
#include "platform/session/SessionActivity.h"
#include "platform/system/InstanceChannel.h"
#include "queue/QueueEditing.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace muralo {

class DesktopIntegration;
class LeadReadAhead;
class MainWindow;
class PanelSource;
class QueueListView;
class ThumbnailGrid;
class ThumbnailWindow;

// Everything one running copy owns.
class Application {
public:
    Application(const CommandLineRequest& commandLine, const QString& settingsPath = {},
                const QString& registryPath = {}, const QString& socketPath = {});
    ~Application();

    // Runs start-up. False when this copy is to end at once (another copy
    // was restored, or the system is too old); exitCode() says how.
    bool Start();
    int exitCode() const { return exitCode_; }

    // The closing steps, run once when the main window closes.
    void Close();

    Program& program() { return p_; }
    SettingsStore& settings() { return core_->settings(); }
    RegistryStore& registry() { return core_->registry(); }
    InstanceChannel& channel() { return *channel_; }
    MainWindow& window() { return *window_; }
    QueueContext& queueContext() { return core_->context(); }
    Scheduler& scheduler() { return core_->scheduler(); }
    DesktopApplication& desktopApplication() { return core_->desktopApplication(); }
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

    CommandLineRequest cmd_;
    Program p_;
    // The start queue's leads, read while the window is built.
    std::unique_ptr<LeadReadAhead> readAhead_;
    std::unique_ptr<InstanceChannel> channel_;
    std::unique_ptr<MainWindow> window_;
    SystemSessionActivity session_;
    // The queue, the desktop, rendering and scheduling, below the window.
    std::unique_ptr<Core> core_;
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
