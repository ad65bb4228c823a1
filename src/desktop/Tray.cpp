/*
 * Three parts work together. QtTrayShell keeps a QSystemTrayIcon per id, turns the toolkit's
 * activation reasons into TrayMouse values, and delivers them through its Mouse callback on a
 * later pass of the event loop. TimerClickWait is a one-shot wait with a replaceable callback.
 * Tray builds the popup, decides which of icons 1 to 4 exist and which pictures they show, and
 * tells a single click from a double click by holding a left click for DoubleClickTime + 100 ms.
 * It then runs the icon's command, restores a window, or shows the popup.
 */
#include "desktop/Tray.h"

#include "desktop/DesktopRules.h"
#include "platform/session/ScreenSaverControl.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QGuiApplication>
#include <QMenu>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTimer>

namespace muralo {

// ------------------------------------------------------------- the shell

QtTrayShell::QtTrayShell(QObject* owner, std::function<QIcon(int)> pictures)
    : owner_(owner), pictures_(std::move(pictures)) {}

QtTrayShell::~QtTrayShell() {
    // Icons and menus still held are deleted here; an entry whose object is already gone is null
    // through QPointer, and deleting null does nothing.
    for (auto& [id, e] : icons_) {
        delete e.icon.data();
        delete e.menu.data();
    }
}

bool QtTrayShell::Available() {
    // Asked here so the cached D-Bus answer is worked out at the same time as the tray check.
    StatusNotifierHost(); // asked together with the toolkit
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTrayShell::StatusNotifierHost() {
    // A function-local static, so the session bus is asked once per process, with a blocking call
    // that waits at most 3000 ms.
    static const bool host = [] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
        // No session bus, no bus interface, or no registered watcher all mean no host.
        if (!bus.isConnected() || !bus.interface() ||
            !bus.interface()->isServiceRegistered(watcher).value())
            return false;
        QDBusMessage get = QDBusMessage::createMethodCall(
            watcher, QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
        const QDBusMessage reply = bus.call(get, QDBus::Block, 3000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
        // The property comes back wrapped in a QDBusVariant; a missing or non-boolean value reads
        // as false.
        return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
    }();
    return host;
}

bool QtTrayShell::HostDrawsMenu() const {
    // True only when a popup was set and a StatusNotifierHost was found.
    return popup_ && StatusNotifierHost();
}

void QtTrayShell::SetMenu(QMenu* menu) {
    popup_ = menu;
}

QSystemTrayIcon* QtTrayShell::Icon(int id) const {
    const auto it = icons_.find(id);
    return it == icons_.end() ? nullptr : it->second.icon.data();
}

void QtTrayShell::activated(int id, int reason) {
    // Qt reports a press of the left button at once (Trigger), a double
    // click separately, and the right button as Context.
    TrayMouse m;
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        m = TrayMouse::LeftDown;
        // Under such a host, a double click is made from two Triggers within the double-click
        // interval. For example, with a 400 ms interval, triggers at 1000 and 1300 give LeftDown
        // and then DoubleClick. Setting lastActivation to −1 means a third trigger starts a new
        // pair.
        if (HostDrawsMenu()) {
            Entry& e = icons_[id];
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (e.lastActivation >= 0 &&
                now - e.lastActivation <=
                    QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
                m = TrayMouse::DoubleClick;
                e.lastActivation = -1;
            } else {
                e.lastActivation = now;
            }
        }
        break;
    case QSystemTrayIcon::DoubleClick:
        m = TrayMouse::DoubleClick;
        break;
    case QSystemTrayIcon::Context:
        m = TrayMouse::RightUp;
        break;
    // Any other reason, a middle click for instance, is dropped.
    default:
        return;
    }
    // Handled once the icon's own event is over: closing from the popup
    // removes the icon, which must not happen inside its event handler.
    const QPoint at = QCursor::pos();
    QMetaObject::invokeMethod(
        owner_,
        [this, id, m, at] {
            if (Mouse) Mouse(id, m, at);
        },
        Qt::QueuedConnection);
}

void QtTrayShell::Add(int id, int picture, const QString& tip) {
    QSystemTrayIcon* icon = Icon(id);
    // A new icon, with its object name and activation connection, is made only on the first Add
    // for an id; later Adds only set the picture and tip and show the icon.
    if (!icon) {
        icon = new QSystemTrayIcon(owner_);
        icon->setObjectName(QStringLiteral("TrayIcon(%1)").arg(id));
        QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                         [this, id](QSystemTrayIcon::ActivationReason why) {
                             activated(id, static_cast<int>(why));
                         });
        Entry& e = icons_[id];
        e.icon = icon;
        // Under a host, each icon gets its own menu holding the popup's actions, so a choice runs
        // the same slot as from the popup.
        if (HostDrawsMenu()) {
            // The popup's own actions: one item, whichever menu shows it.
            auto* menu = new QMenu;
            menu->setObjectName(QStringLiteral("TrayMenu(%1)").arg(id));
            menu->addActions(popup_->actions());
            icon->setContextMenu(menu);
            e.menu = menu;
        }
    }
    // Without a picture function the icon is empty.
    icon->setIcon(pictures_ ? pictures_(picture) : QIcon());
    icon->setToolTip(TrayTip(tip));
    icon->show();
}

void QtTrayShell::Modify(int id, int picture, const QString& tip) {
    QSystemTrayIcon* icon = Icon(id);
    // An id never added is ignored.
    if (!icon) return;
    icon->setIcon(pictures_ ? pictures_(picture) : QIcon());
    icon->setToolTip(TrayTip(tip));
}

void QtTrayShell::Delete(int id) {
    const auto it = icons_.find(id);
    if (it == icons_.end()) return;
    if (QSystemTrayIcon* icon = it->second.icon.data()) {
        icon->hide();
        // The icon and menu are deleted once control returns to the event loop, and the entry is
        // erased now, so Icon(id) gives nullptr at once.
        icon->deleteLater();
    }
    if (QMenu* menu = it->second.menu.data()) menu->deleteLater();
    icons_.erase(it);
}

// ------------------------------------------------------------ click wait

TimerClickWait::TimerClickWait() : timer_(new QTimer) {
    // A single shot: each Start gives at most one callback.
    timer_->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the wait is a lower bound.
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, [this] {
        // done_ is moved out and cleared before the call, so the callback may Start a new wait
        // without having its own callback overwritten.
        auto done = std::move(done_);
        done_ = nullptr;
        if (done) done();
    });
}

TimerClickWait::~TimerClickWait() {
    delete timer_;
}

void TimerClickWait::Start(int ms, std::function<void()> done) {
    done_ = std::move(done);
    // A negative wait becomes 0. Starting again restarts the timer and replaces the callback, so
    // only the latest one can run.
    timer_->start(std::max(0, ms));
}

void TimerClickWait::Cancel() {
    // Stopping and clearing together mean a timeout already queued finds no callback.
    timer_->stop();
    done_ = nullptr;
}

// ------------------------------------------------------------------ tray

Tray::Tray(Program& p, ScreenSaverControl& saver, TrayShell& shell, ClickWait& wait,
           QWidget* menuParent, TrayActions actions)
    : p_(p), saver_(saver), shell_(shell), wait_(wait), a_(std::move(actions)) {
    // The popup is built before any icon exists, so the shell has its menu when Add first checks
    // HostDrawsMenu.
    buildPopup(menuParent);
}

Tray::~Tray() = default;

void Tray::buildPopup(QWidget* parent) {
    popup_ = new QMenu(parent);
    popup_->setObjectName(QStringLiteral("mnuToolPopup"));
    // Each item is named after its menu entry, so the show and hide methods below can find it with
    // findChild. Tray is the connection's context, so the handler goes when the Tray does.
    auto item = [this](const char* name, const QString& caption, std::function<void()> fn) {
        QAction* a = popup_->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        QObject::connect(a, &QAction::triggered, this, [fn = std::move(fn)] {
            if (fn) fn();
        });
        return a;
    };
    // The returned lambda holds a reference to the a_ member itself, so it calls whatever that
    // member holds when the item is chosen, and does nothing while it is empty.
    auto call = [](const std::function<void()>& f) {
        return [&f] {
            if (f) f();
        };
    };
    QAction* restore = item("mnuRestore", QStringLiteral("&Restore"), [this] { Restore(); });
    // Both screen saver items toggle; the show method below keeps only the one that fits the
    // current state visible.
    item("mnuSSOn", QStringLiteral("Turn Screen Saver On"), [this] { SwitchScreenSaver(); });
    item("mnuSSOff", QStringLiteral("Turn Screen Saver Off"), [this] { SwitchScreenSaver(); });
    item("mnuTimerOn", QStringLiteral("Turn Timer On"), call(a_.ToggleTimer));
    item("mnuTimerOff", QStringLiteral("Turn Timer Off"), call(a_.ToggleTimer));
    item("mnuPopInterval", QStringLiteral("Timer Change Inteval"), call(a_.IntervalDialog));
    item("mnuChangePaper", QStringLiteral("Change &Wallpaper"), call(a_.NextWallpaper));
    item("mnuClearScreen", QStringLiteral("&CLear Screen"), call(a_.ClearScreen));
    item("mnuPopQueue", QStringLiteral("Change &Queue"), call(a_.ChangeQueue));
    popup_->addSeparator()->setObjectName(QStringLiteral("mnuPopSep"));
    // Only a flag: the window closes once the menu has closed.
    item("mnuExitMuralo", QStringLiteral("E&Xit Muralo32"), [this] { exitChosen(); });
    item("mnuPopHelp", QStringLiteral("&Help"), call(a_.Help));
    item("mnuPopAbout", QStringLiteral("&About"), call(a_.About));
    // Restore is the default action, drawn in bold by the menu.
    popup_->setDefaultAction(restore);
    ShowTimerMenus(p_.TimerOnFlag);
    showSaverMenus(p_.ScreenSaverActive);
    // The shell shares this menu with a host that draws its own menus.
    shell_.SetMenu(popup_);
}

void Tray::exitChosen() {
    // The flag is always set. While Mouse runs the popup (inPopup_), Mouse closes the window after
    // exec returns. Otherwise, as with a host-drawn menu, the close is put off to the next pass of
    // the event loop and is skipped if the flag has been cleared by then.
    p_.ExitRequested = true;
    if (inPopup_) return;
    QTimer::singleShot(0, this, [this] {
        if (!p_.ExitRequested) return;
        p_.ExitRequested = false;
        if (a_.CloseMainWindow) a_.CloseMainWindow();
    });
}

void Tray::showSaverMenus(bool active) {
    if (!popup_) return;
    // The actions exist because buildPopup made them; only visibility changes.
    popup_->findChild<QAction*>(QStringLiteral("mnuSSOn"))->setVisible(!active);
    popup_->findChild<QAction*>(QStringLiteral("mnuSSOff"))->setVisible(active);
}

void Tray::AddTrayIcon(int id, int picture, const QString& tip) {
    // The tip is cut here and again by the shell; cutting twice gives the same text.
    if (p_.TaskbarPresent) shell_.Add(id, picture, TrayTip(tip));
}

void Tray::ModifyTrayIcon(int id, int picture, const QString& tip) {
    if (p_.TaskbarPresent) shell_.Modify(id, picture, TrayTip(tip));
}

void Tray::DeleteTrayIcon(int id) {
    if (p_.TaskbarPresent) shell_.Delete(id);
}

void Tray::DeleteTrayIcons() {
    // Ids 1 to 4 cover every icon BuildTrayIcons can add.
    for (int id = 1; id <= 4; ++id)
        DeleteTrayIcon(id);
}

void Tray::BuildTrayIcons() {
    // Starts from no icons, then adds each icon whose switch is on.
    DeleteTrayIcons();
    if (p_.SCTrayIcon) {
        const QString name = saver_.ScreenSaverName();
        // With no screen saver chosen, icon 1 shows as off whatever the switch says.
        if (NoScreenSaver(name)) p_.ScreenSaverActive = false;
        const QString text = ScreenSaverStatusText(name, false);
        // Pictures: 5 and 6 for the screen saver on and off, 7 and 8 for the timer, 9 for change,
        // 10 for clear. This first tip keeps the file extension.
        AddTrayIcon(1, p_.ScreenSaverActive ? 5 : 6,
                    text + (p_.ScreenSaverActive ? QStringLiteral(" On") : QStringLiteral(" Off")));
    }
    // Icon 1's tip is replaced at once with the cut-extension text, and the popup's saver items
    // are brought up to date.
    RefreshScreenSaverStatus();
    if (p_.WPTimerIcon) {
        if (p_.TimerOnFlag)
            AddTrayIcon(2, 7, QStringLiteral("Wallpaper Timer On"));
        else
            AddTrayIcon(2, 8, QStringLiteral("Wallpaper Timer Off"));
    }
    if (p_.NewPaperIcon) AddTrayIcon(3, 9, QStringLiteral("Change Wallpaper"));
    if (p_.CLSIcon) AddTrayIcon(4, 10, QStringLiteral("Clear Screen"));
}

void Tray::RefreshScreenSaverStatus() {
    p_.ScreenSaverActive = saver_.ScreenSaverActive();
    // The Program's flag is updated every time, but the icon and the menus only when Use95Tray and
    // a task bar are both present.
    if (!(p_.Use95Tray && p_.TaskbarPresent)) return;
    const QString name = saver_.ScreenSaverName();
    if (NoScreenSaver(name)) p_.ScreenSaverActive = false;
    const QString text = ScreenSaverStatusText(name, true);
    const bool on = p_.ScreenSaverActive;
    ModifyTrayIcon(1, on ? 5 : 6, text + (on ? QStringLiteral(" On") : QStringLiteral(" Off")));
    showSaverMenus(on);
}

void Tray::SwitchScreenSaver() {
    // Icon 1 and the popup follow when the desktop announces the change.
    p_.ScreenSaverActive = !p_.ScreenSaverActive;
    saver_.SetScreenSaverActive(p_.ScreenSaverActive);
}

void Tray::ShowTrayTimer(bool on, const QString& tip) {
    ModifyTrayIcon(2, on ? 7 : 8, tip);
}

void Tray::ShowTimerMenus(bool on) {
    if (!popup_) return;
    popup_->findChild<QAction*>(QStringLiteral("mnuTimerOn"))->setVisible(!on);
    popup_->findChild<QAction*>(QStringLiteral("mnuTimerOff"))->setVisible(on);
}

void Tray::Restore() {
    if (p_.ThumbnailWindowOpen && a_.RestoreThumbnailWindow)
        a_.RestoreThumbnailWindow();
    else if (a_.RestoreMainWindow)
        a_.RestoreMainWindow();
}

void Tray::IconCommand(int id) {
    // An empty action does nothing.
    auto run = [](const std::function<void()>& f) {
        if (f) f();
    };
    switch (id) {
    case 1:
        SwitchScreenSaver();
        break;
    case 2:
        run(a_.ToggleTimer);
        break;
    case 3:
        // The change icon is ignored while a change is in progress.
        if (!p_.ChangeInProgress) run(a_.MakeChange);
        break;
    case 4:
        run(a_.ClearScreen);
        break;
    default:
        break;
    }
}

bool Tray::Mouse(int id, TrayMouse mouse, QPoint at) {
    switch (mouse) {
    case TrayMouse::DoubleClick:
        // A double click drops any pending single click, so only Restore runs.
        pending_ = false;
        wait_.Cancel();
        Restore();
        return true;
    case TrayMouse::LeftDown:
        // One pending click: a later one replaces it, so only it acts.
        pending_ = true;
        pendingId_ = id;
        wait_.Start(p_.DoubleClickTime + 100, [this] {
            // pending_ is checked again, because another click may have cleared it.
            if (!pending_) return;
            pending_ = false;
            IconCommand(pendingId_);
        });
        return true;
    case TrayMouse::RightUp:
        if (a_.BringToFront) a_.BringToFront();
        pending_ = false;
        wait_.Cancel();
        // With the main window visible, no popup appears, but the window is still brought to the
        // front.
        if (a_.MainWindowVisible && a_.MainWindowVisible()) return true;
        // The flag is cleared before exec, so only an Exit chosen in this popup closes the window.
        p_.ExitRequested = false;
        if (popup_) {
            inPopup_ = true;
            popup_->exec(at);
            inPopup_ = false;
        }
        if (p_.ExitRequested) {
            if (a_.CloseMainWindow) a_.CloseMainWindow();
            // false tells the caller that the main window has been closed.
            return false;
        }
        return true;
    }
    return true;
}

} // namespace muralo
