#pragma once
// Everything of the desktop integration one running copy owns: the screen
// saver's control, the tray with its icons and popup, the hot corner's
// Timer2 and the message hook. The program's owner gives it what the tray's
// commands and the hook's table do in the rest of the program.

#include "app/Program.h"
#include "desktop/HotCorner.h"
#include "desktop/MainWindowHook.h"
#include "desktop/Tray.h"
#include "platform/session/ScreenSaverControl.h"

#include <QIcon>
#include <QPixmap>
#include <memory>

class QWidget;

namespace muralo {

class RegistryStore;
class SessionActivity;
class SettingsStore;

class DesktopIntegration {
public:
    struct Services {
        TrayActions Tray;
        // The hook's table; its RefreshScreenSaverStatus and TrayMouse are
        // the tray's own when left empty.
        MainWindowHook::Table Hook;
        std::function<QIcon(int picture)> Icon;      // ImageList1, for the tray
        std::function<QPixmap(int picture)> Picture; // ImageList1, for Form3
        std::function<void(int context)> Help;
    };

    DesktopIntegration(Program& p, SettingsStore& settings, RegistryStore& registry,
                       SessionActivity& session, QWidget* window, Services services);
    ~DesktopIntegration();

    // Start-up: is there a task bar (a system tray)?
    void FindTaskbar();
    // Start-up, once the window is placed: the hook goes in.
    void InstallMessageHook();
    // Start-up's last steps: the chosen icons, and the hot corner's poll.
    void BuildTrayIcons();
    // Closing: Timer2 stops, then (task bar present) the icons go.
    void StopTimer();
    void DeleteTrayIcons();
    void RemoveMessageHook();

    // mnuIcon: the tray options dialog, then the icons again.
    void TrayOptionsCommand();

    SystemScreenSaverControl& Saver() { return *saver_; }
    Tray& TrayIcons() { return *tray_; }
    HotCorner& Corner() { return *corner_; }
    MainWindowHook& Hook() { return *hook_; }
    QtTrayShell& Shell() { return *shell_; }

private:
    Program& p_;
    SettingsStore& settings_;
    QWidget* window_;
    Services s_;
    std::unique_ptr<SystemScreenSaverControl> saver_;
    std::unique_ptr<QtTrayShell> shell_;
    std::unique_ptr<TimerClickWait> wait_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<HotCorner> corner_;
    std::unique_ptr<MainWindowHook> hook_;
};

} // namespace muralo
