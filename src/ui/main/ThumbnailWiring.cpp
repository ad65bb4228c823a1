// The thumbnail window's connections to the rest of the program, kept
// apart from the main window's.

#include "engine/ThumbnailGrid.h"
#include "ui/main/Application.h"
#include "ui/main/MainWindow.h"
#include "ui/windows/ThumbnailWindow.h"

#include <QEvent>

namespace muralo {

namespace {

// The main window hides itself when it is activated while the thumbnail
// window is open (the task bar, a window manager's list), and the
// thumbnail window comes to the front instead.
class HideWhileThumbnailsOpen : public QObject {
public:
    HideWhileThumbnailsOpen(Program& p, std::function<bool()> restoreThumbnails, QObject* parent)
        : QObject(parent), p_(p), restore_(std::move(restoreThumbnails)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && p_.ThumbnailWindowOpen && restore_()) {
            static_cast<QWidget*>(watched)->hide();
        }
        return false;
    }

private:
    Program& p_;
    std::function<bool()> restore_;
};

} // namespace

void Application::wireThumbnailWindow() {
    QObject::connect(window_.get(), &MainWindow::thumbnailWindowRequested, window_.get(),
                     [this] { openThumbnailWindow(); });
    window_->installEventFilter(new HideWhileThumbnailsOpen(
        p_, [this] { return restoreThumbnailWindow(); }, window_.get()));
}

void Application::openThumbnailWindow() {
    if (!thumbnailWindow_) {
        ThumbnailHooks hooks;
        hooks.MakeWallpaper = [this](int slot) { return core_->MakeWallpaper(slot); };
        hooks.ShowMainWindow = [this] {
            window_->showNormal();
            window_->raise();
            window_->activateWindow();
        };
        hooks.HideMainWindow = [this] { window_->hide(); };
        hooks.FitCaption = [this](const QString& path) {
            return thumbnailWindow_->FitCaption(path);
        };
        thumbnails_ = std::make_unique<ThumbnailGrid>(core_->context(), hooks);
        ThumbnailWindowServices services;
        services.ShowHelp = [this](int n) { window_->WinHelp(HELP_CONTEXT, n); };
        services.ShowAbout = [this] { window_->ShowAboutBox(true); };
        thumbnailWindow_ = std::make_unique<ThumbnailWindow>(p_, *thumbnails_, services);
    }
    if (thumbnails_->IsOpen()) {
        thumbnailWindow_->Restore();
        return;
    }
    thumbnailWindow_->OpenWindow();
}

bool Application::restoreThumbnailWindow() {
    if (!p_.ThumbnailWindowOpen || !thumbnailWindow_ || !thumbnails_->IsOpen()) return false;
    thumbnailWindow_->Restore();
    return true;
}

} // namespace muralo
