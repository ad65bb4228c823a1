// The program's life meets the desktop: the tray, the screen saver, the hot
// corner and the message hook, wired to the window and the engine.

#include "app/Settings.h"
#include "desktop/DesktopIntegration.h"
#include "queue/ListOperations.h"
#include "queue/QueueFiles.h"
#include "ui/main/Application.h"
#include "ui/main/ImageList.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PanelPresenter.h"

#include <QAction>
#include <QApplication>

namespace muralo {

namespace {

// The scheduler's view with the tray's part added: icon 2 and the popup's
// timer items.
class TrayScheduleView : public ScheduleView {
public:
    // Forwards each call to the inner view, except that ShowTrayTimer goes only to the tray and
    // ShowTimerMenus goes to both. It holds references, so the inner view and the tray must
    // outlive it.
    TrayScheduleView(ScheduleView& inner, Tray& tray) : inner_(inner), tray_(tray) {}
    bool WindowNormal() const override { return inner_.WindowNormal(); }
    void ShowCountdown(const QString& text) override { inner_.ShowCountdown(text); }
    void ShowTimerPicture(int picture) override { inner_.ShowTimerPicture(picture); }
    void ShowTimerMenus(bool on) override {
        inner_.ShowTimerMenus(on);
        tray_.ShowTimerMenus(on);
    }
    void ShowTrayTimer(bool on, const QString& tip) override { tray_.ShowTrayTimer(on, tip); }
    void RefreshTooltips() override { inner_.RefreshTooltips(); }
    void ShowDisplayOrder(bool random, bool enabled, bool checked) override {
        inner_.ShowDisplayOrder(random, enabled, checked);
    }

private:
    ScheduleView& inner_;
    Tray& tray_;
};

} // namespace

// Gathers callbacks into Services: the tray's actions, the message hook's table, icon and picture
// providers and help. It then builds DesktopIntegration and puts the tray view between the
// scheduler and the window's view. window_, core_ and scheduleView_ must already exist, because
// the window is dereferenced at once and scheduleView_ is wrapped below. The lambdas capture this
// and look up window_ and core_ only when they are called.
void Application::wireDesktop() {
    MainWindow& w = *window_;
    DesktopIntegration::Services s;
    TrayActions& a = s.Tray;
    a.ToggleTimer = [this] { core_->scheduler().ToggleTimer(); };
    a.MakeChange = [this] { core_->scheduler().MakeChange(); };
    // Skipped while p_.ChangeInProgress is set, so a tray click during a change starts no second
    // one; ToggleTimer and MakeChange have no such guard.
    a.NextWallpaper = [this] {
        if (!p_.ChangeInProgress) core_->scheduler().NextWallpaper();
    };
    a.ClearScreen = [this] { core_->desktopApplication().ClearScreen(); };
    a.IntervalDialog = [this] { core_->scheduler().ChangeIntervalDialog(); };
    a.ChangeQueue = [this] { ChangeQueue(core_->context()); };
    a.Help = [this] { window_->ShowHelpTopics(); };
    a.About = [this] { window_->ShowAboutBox(false); };
    a.RestoreMainWindow = [this] {
        window_->showNormal();
        window_->raise();
        window_->activateWindow();
    };
    // While the thumbnail window is open, restoring brings it back instead.
    a.RestoreThumbnailWindow = [this] { restoreThumbnailWindow(); };
    a.MainWindowVisible = [this] { return window_->isVisible(); };
    a.BringToFront = [this] { window_->activateWindow(); };
    a.CloseMainWindow = [this] { window_->close(); };

    MainWindowHook::Table& t = s.Hook;
    // Stores the name read from the queue context in the shared program state.
    t.ReadCurrentWallpaperName = [this] {
        p_.CurrentWallpaperName = ReadCurrentWallpaperName(core_->context());
    };
    t.ReadDoubleClickTime = [this] { ReadDoubleClickTime(p_, core_->registry()); };
    t.UpdatePaperStatus = [this] { UpdatePaperStatus(core_->context()); };
    t.RedrawPreview = [this] { window_->panel().RefreshImagePreview(); };
    t.FilesDropped = [this](const QStringList& paths) {
        // Drops are ignored while p_.UiBusy is set.
        if (p_.UiBusy) return;
        AddDroppedFiles(core_->context(), paths);
    };
    t.CloseMainWindow = [this] { window_->close(); };
    // Icons carry both 16 and 32 pixel versions; pictures are drawn at 32.
    s.Icon = [](int n) { return ImageListIcon(n); };
    s.Picture = [](int n) { return ImageListPicture(n, 32); };
    s.Help = [this](int context) { window_->WinHelp(HELP_CONTEXT, context); };

    desktopIntegration_ = std::make_unique<DesktopIntegration>(p_, core_->settings(),
                                                               core_->registry(), session_, &w, s);
    // Must follow desktopIntegration_, which owns the tray this view writes to.
    trayView_ =
        std::make_unique<TrayScheduleView>(*scheduleView_, desktopIntegration_->TrayIcons());
    // From here the scheduler's updates reach both the window and the tray.
    core_->scheduler().SetView(trayView_.get());
    // MenuItem can give null; the tray options command is connected only when the item is found.
    if (QAction* icon = w.MenuItem(QStringLiteral("mnuIcon")))
        QObject::connect(icon, &QAction::triggered, &w,
                         [this] { desktopIntegration_->TrayOptionsCommand(); });
    // The desktop's settings-change broadcast comes through the hook.
    QObject::connect(
        &core_->desktop(), &DesktopWallpaper::DesktopSettingsChanged, &w,
        [this] { desktopIntegration_->Hook().SettingsChange(); }, Qt::QueuedConnection);
}

} // namespace muralo
