#pragma once
// The program's parts below the windows, built and wired once: the stores,
// the open queue with its list and view state, the desktop, the renderer
// with its hand-off to the desktop, and the scheduler. The window program
// and the command line's change both run on one of these; each brings the
// program state, its own way of reaching the person and its own session
// facts.

#include "engine/DesktopApplication.h"
#include "engine/OpenQueueSchedule.h"
#include "engine/Scheduler.h"
#include "engine/Wallpaper.h"
#include "platform/session/SessionActivity.h"
#include "platform/store/RegistryStore.h"
#include "platform/store/SettingsStore.h"
#include "platform/system/SoundPlayer.h"
#include "platform/wallpaper/DesktopWallpaper.h"
#include "queue/QueueContext.h"

#include <memory>

namespace muralo {

// Where the stores live; empty means the user's own.
struct CorePlaces {
    QString settingsPath;
    QString registryPath;
};

class Core {
public:
    // timerParent owns the scheduler's Timer1 (the main window, so the timer
    // can be found by its name); null for none.
    Core(Program& p, UserInterface& ui, SessionActivity& session, const CorePlaces& places = {},
         QObject* timerParent = nullptr);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // The program folder and the temporary folder as start-up finds them
    // (the setting TempDirectory, else the environment's), and the
    // wallpaper bitmap's place in the latter.
    void ChooseFolders();

    // Whether the desktop took the picture of the last change (it announces
    // a settings change when it does).
    bool DesktopTookLastPicture() const { return applier_->accepted; }

    // How many writes of the settings, the desktop values, the queue's
    // header or the wallpaper bitmap failed (each was reported).
    int WriteFailures() const {
        return writeFailures_ + queue_.FailedSaves() + renderer_.FailedStores;
    }

    // Makes the record in slot the wallpaper (the thumbnail window's
    // "&Make Current Wallpaper"), through the same renderer and desktop.
    bool MakeWallpaper(int slot);

    Program& program() { return p_; }
    SettingsStore& settings() { return settings_; }
    RegistryStore& registry() { return registry_; }
    Queue& queue() { return queue_; }
    QueueList& list() { return list_; }
    QueueViewState& view() { return view_; }
    QueueContext& context() { return context_; }
    DesktopWallpaper& desktop() { return desktop_; }
    SoundPlayer& sound() { return sound_; }
    DesktopApplication& desktopApplication() { return desktopApp_; }
    Renderer& renderer() { return renderer_; }
    Scheduler& scheduler() { return *scheduler_; }

private:
    // The renderer's hand-off to the desktop application.
    struct Applier : WallpaperApplier {
        Applier(DesktopApplication& app, DesktopWallpaper& desktop);
        void ApplyWallpaper(const QString& file, const ImageEntry& entry, const QImage& picture,
                            const MonitorFit& fit) override;
        std::vector<QSize> MonitorSizes() override;
        DesktopApplication& app;
        bool accepted = false;
    };

    Program& p_;
    SettingsStore settings_;
    RegistryStore registry_;
    Queue queue_;
    QueueList list_;
    QueueViewState view_;
    QueueContext context_;
    DesktopWallpaper desktop_;
    SoundPlayer sound_;
    DesktopApplication desktopApp_;
    Renderer renderer_;
    std::unique_ptr<Applier> applier_;
    OpenQueueSchedule schedule_;
    std::unique_ptr<Scheduler> scheduler_;
    int writeFailures_ = 0;
};

} // namespace muralo
