/*
 * Installing the hook puts event filters on the window and the application and connects to the
 * style hints' double-click interval and the screens' signals. Moves, palette changes and screen
 * changes then lead to WindowMoved, SettingsChange or DisplayChange. Each public message method
 * does nothing and returns false unless installed_ is set, then runs its Table entries and skips
 * empty ones. RemoveMessageHook undoes everything; installed_ makes installing and removing twice
 * harmless.
 */
#include "desktop/MainWindowHook.h"

#include "app/StartupRules.h"
#include "platform/wallpaper/ScreenFacts.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyleHints>
#include <QWidget>

namespace muralo {

MainWindowHook::MainWindowHook(Program& p, Table table) : p_(p), t_(std::move(table)) {}

MainWindowHook::~MainWindowHook() {
    RemoveMessageHook();
}

void MainWindowHook::InstallMessageHook(QWidget* window) {
    // A second install is ignored, even when it names another window.
    if (installed_) return;
    installed_ = true;
    window_ = window;
    if (window) window->installEventFilter(this);
    // The application filter is what brings ApplicationPaletteChange.
    if (qApp) qApp->installEventFilter(this);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connections_.push_back(connect(app->styleHints(),
                                       &QStyleHints::mouseDoubleClickIntervalChanged, this,
                                       [this] { SettingsChange(); }));
        // A new screen gets its geometry watched first, then the screen facts are read again.
        connections_.push_back(
            connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
                watchScreen(s);
                screensChanged();
            }));
        connections_.push_back(connect(app, &QGuiApplication::screenRemoved, this,
                                       [this](QScreen*) { screensChanged(); }));
        connections_.push_back(connect(app, &QGuiApplication::primaryScreenChanged, this,
                                       [this](QScreen*) { screensChanged(); }));
        // Screens present at install are watched here; screens added later are watched by the
        // handler above.
        for (QScreen* s : QGuiApplication::screens())
            watchScreen(s);
    }
}

void MainWindowHook::watchScreen(QScreen* screen) {
    connections_.push_back(connect(screen, &QScreen::geometryChanged, this,
                                   [this](const QRect&) { screensChanged(); }));
}

void MainWindowHook::RemoveMessageHook() {
    if (!installed_) return;
    installed_ = false;
    // Every connection made at install, the per-screen ones included, is dropped, so a later
    // install starts from an empty list.
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    if (window_) window_->removeEventFilter(this);
    if (qApp) qApp->removeEventFilter(this);
    window_ = nullptr;
}

bool MainWindowHook::eventFilter(QObject* watched, QEvent* event) {
    // Events are only observed: the base filter's answer is returned, so the window and the
    // application still get every event.
    if (installed_) {
        if (watched == window_ && event->type() == QEvent::Move)
            WindowMoved();
        else if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            SettingsChange();
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowHook::screensChanged() {
    // When the toolkit gives no screen facts, nothing changes.
    if (const auto s = ToolkitScreenFacts())
        DisplayChange(s->width, s->height, s->depth, QPoint(s->left, s->top));
}

bool MainWindowHook::SettingsChange() {
    if (!installed_) return false;
    // The steps run in this fixed order, and any step left empty in the table is skipped.
    for (const auto* step : {&t_.ReadCurrentWallpaperName, &t_.ReadDoubleClickTime,
                             &t_.UpdatePaperStatus, &t_.RefreshScreenSaverStatus})
        if (*step) (*step)();
    return true;
}

bool MainWindowHook::WindowMoved() {
    if (!installed_) return false;
    // The frame's top-left is turned into screen pixels from the screen's corner, then into twips.
    // For example, x 1124 on a screen whose left edge is at 1024, with 15 twips per pixel, gives
    // LastLeft 1500.
    if (window_ && !(window_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        // In the screen's pixels, from the screen's corner.
        const QPoint at = ToScreenPixels(window_->frameGeometry().topLeft()) -
                          QPoint(p_.ScreenLeft, p_.ScreenTop);
        p_.LastLeft = at.x() * p_.TwipsPerPixelX;
        p_.LastTop = at.y() * p_.TwipsPerPixelY;
    }
    return true;
}

bool MainWindowHook::DisplayChange(int width, int height, int depth, QPoint corner) {
    if (!installed_) return false;
    p_.ScreenWidth = width;
    p_.ScreenHeight = height;
    p_.ScreenLeft = corner.x();
    p_.ScreenTop = corner.y();
    // The preview is redrawn after the size and corner are stored but before the depth, so
    // RedrawPreview still sees the old ScreenDepth.
    if (t_.RedrawPreview) t_.RedrawPreview();
    p_.ScreenDepth = NormaliseDepth(depth);
    return true;
}

bool MainWindowHook::FilesDropped(const QStringList& paths) {
    if (!installed_) return false;
    if (t_.FilesDropped) t_.FilesDropped(paths);
    return true;
}

bool MainWindowHook::TrayMessage(int id, TrayMouse mouse, QPoint at) {
    if (!installed_) return false;
    // The table's answer is passed on (false when the main window closed). With no entry, the
    // message counts as delivered.
    if (t_.TrayMouse) return t_.TrayMouse(id, mouse, at);
    return true;
}

bool MainWindowHook::CloseRequest() {
    if (!installed_) return false;
    if (t_.CloseMainWindow) t_.CloseMainWindow();
    return true;
}

} // namespace muralo
