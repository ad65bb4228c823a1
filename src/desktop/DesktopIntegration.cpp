/*
 * Builds the desktop parts of one running copy and wires them together: the screen saver control,
 * the tray shell, the click wait, the tray, the hot corner and the message hook, each made after
 * the parts it takes. Clicks on a tray icon leave the shell through its Mouse callback, pass
 * through the hook's TrayMessage, and reach the tray's Mouse unless Services supplies its own
 * TrayMouse. The saver's SettingsChanged signal reaches the hook's SettingsChange. The remaining
 * methods hand start-up and closing steps to the part that does them.
 */
#include "desktop/DesktopIntegration.h"

#include "desktop/TrayDialogs.h"

#include <QWidget>

namespace muralo {

// Members are made in dependency order: tray_ takes saver_, shell_ and wait_, and hook_ comes
// last. The lambdas below capture this and reach tray_ and hook_ only when called, after
// construction has finished.
DesktopIntegration::DesktopIntegration(Program& p, SettingsStore& settings, RegistryStore& registry,
                                       SessionActivity& session, QWidget* window, Services services)
    : p_(p), settings_(settings), window_(window), s_(std::move(services)) {
    saver_ = std::make_unique<SystemScreenSaverControl>(registry);
    shell_ = std::make_unique<QtTrayShell>(window, s_.Icon);
    wait_ = std::make_unique<TimerClickWait>();
    tray_ = std::make_unique<Tray>(p_, *saver_, *shell_, *wait_, window, s_.Tray);
    corner_ = std::make_unique<HotCorner>(p_, session, *saver_, window);
    // A copy of the given table, with only its empty entries filled in, so an owner's entry always
    // wins over the tray's.
    MainWindowHook::Table t = s_.Hook;
    if (!t.RefreshScreenSaverStatus)
        t.RefreshScreenSaverStatus = [this] { tray_->RefreshScreenSaverStatus(); };
    if (!t.TrayMouse)
        t.TrayMouse = [this](int id, TrayMouse m, QPoint at) { return tray_->Mouse(id, m, at); };
    hook_ = std::make_unique<MainWindowHook>(p_, std::move(t));
    // Tray clicks and the desktop's settings changes reach the program
    // through the hook.
    shell_->Mouse = [this](int id, TrayMouse m, QPoint at) { hook_->TrayMessage(id, m, at); };
    // hook_ is the connection's context, so the connection ends when the hook is destroyed.
    QObject::connect(saver_.get(), &SystemScreenSaverControl::SettingsChanged, hook_.get(),
                     [this] { hook_->SettingsChange(); });
}

// The hook comes out before the members are destroyed in reverse order, so no event filter or
// signal reaches a part being torn down. A second removal from the hook's own destructor returns
// at once.
DesktopIntegration::~DesktopIntegration() {
    hook_->RemoveMessageHook();
}

void DesktopIntegration::FindTaskbar() {
    p_.TaskbarPresent = QtTrayShell::Available();
}

void DesktopIntegration::InstallMessageHook() {
    hook_->InstallMessageHook(window_);
}

void DesktopIntegration::BuildTrayIcons() {
    tray_->BuildTrayIcons();
    corner_->Timer2().start();
}

void DesktopIntegration::StopTimer() {
    corner_->Timer2().stop();
}

void DesktopIntegration::DeleteTrayIcons() {
    // The hook's table entries never reach the tray here: only the icons are deleted, and only
    // when a task bar was found at start-up.
    if (p_.TaskbarPresent) tray_->DeleteTrayIcons();
}

void DesktopIntegration::RemoveMessageHook() {
    hook_->RemoveMessageHook();
}

void DesktopIntegration::TrayOptionsCommand() {
    TrayOptionsDialog::Services services;
    services.Picture = s_.Picture;
    services.Help = s_.Help;
    // The hot corner is offered only when the pointer position can be read.
    services.HotCornerPossible = saver_->PointerPosition().has_value();
    TrayOptionsDialog* dialog = nullptr;
    // The lambda captures dialog by reference; it runs only inside form3.exec(), when dialog
    // already points at form3, so the corner dialog gets the options dialog as its parent.
    services.ConfigureHotCorner = [this, &dialog] {
        HotCornerDialog corner(p_, settings_, s_.Help, dialog);
        corner.exec();
    };
    TrayOptionsDialog form3(p_, settings_, services, window_);
    dialog = &form3;
    form3.exec();
    // The icons are rebuilt after the dialog closes, so any icon choices made there show.
    tray_->BuildTrayIcons();
}

} // namespace muralo
