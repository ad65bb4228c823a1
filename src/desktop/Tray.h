#pragma once
// The tray: up to four icons in the desktop's notification area, the wait
// that tells a single click from a double click, the popup menu of the most
// used commands, and the screen saver's icon and switch.
//
// Icons (id, setting, pictures of ImageList1, left click):
//   1 SCTrayIcon   5 active / 6 inactive   switch the screen saver
//   2 WPTimerIcon  7 on / 8 off            switch the wallpaper timer
//   3 NewPaperIcon 9                       make a change
//   4 CLSIcon      10                      clear the screen

#include "app/Program.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <map>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace muralo {

class ScreenSaverControl;

// What the mouse did on a tray icon.
enum class TrayMouse { LeftDown, DoubleClick, RightUp };

// The desktop's notification area. Calls on an icon that does not exist
// are harmless.
class TrayShell {
public:
    virtual ~TrayShell() = default;
    virtual void Add(int id, int picture, const QString& tip) = 0;
    virtual void Modify(int id, int picture, const QString& tip) = 0;
    virtual void Delete(int id) = 0;
    // The popup the icons hand to a host that draws their menu itself.
    virtual void SetMenu(QMenu* /*menu*/) {}
    // True when the host draws that menu (a right click never reaches us).
    virtual bool HostDrawsMenu() const { return false; }
    // Where the shell reports mouse events on its icons.
    std::function<void(int id, TrayMouse mouse, QPoint at)> Mouse;
};

// QSystemTrayIcon: StatusNotifierItem over D-Bus or the XEmbed tray. The
// icons are children of owner, named "TrayIcon(1)" to "TrayIcon(4)".
//
// A StatusNotifierItem host draws the menu itself from the one the icon
// exports over D-Bus, and sends one activation for each left click, never
// a double click: each icon exports a menu of the popup's own items (so
// their captions and visibility stay the popup's), and a second
// activation of the same icon within the double-click time counts as a
// double click. An XEmbed tray reports the mouse as it is and gets no
// menu: the popup opens by the tray's own rules.
class QtTrayShell : public TrayShell {
public:
    QtTrayShell(QObject* owner, std::function<QIcon(int picture)> pictures);
    ~QtTrayShell() override;
    void Add(int id, int picture, const QString& tip) override;
    void Modify(int id, int picture, const QString& tip) override;
    void Delete(int id) override;
    void SetMenu(QMenu* menu) override;
    bool HostDrawsMenu() const override;
    QSystemTrayIcon* Icon(int id) const;

    // Whether the desktop offers a tray at all.
    static bool Available();
    // Whether the icons are StatusNotifierItems: a watcher with a host is
    // on the session bus (asked once, as the toolkit does).
    static bool StatusNotifierHost();

private:
    struct Entry {
        QPointer<QSystemTrayIcon> icon;
        QPointer<QMenu> menu; // the exported copy of the popup
        qint64 lastActivation = -1;
    };
    void activated(int id, int reason);

    QObject* owner_;
    std::function<QIcon(int)> pictures_;
    QPointer<QMenu> popup_;
    std::map<int, Entry> icons_;
};

// The wait after a single left click. Start replaces a wait under way.
class ClickWait {
public:
    virtual ~ClickWait() = default;
    virtual void Start(int ms, std::function<void()> done) = 0;
    virtual void Cancel() = 0;
};

class TimerClickWait : public ClickWait {
public:
    TimerClickWait();
    ~TimerClickWait() override;
    void Start(int ms, std::function<void()> done) override;
    void Cancel() override;

private:
    QTimer* timer_;
    std::function<void()> done_;
};

// What the tray's commands do in the rest of the program.
struct TrayActions {
    std::function<void()> ToggleTimer;   // TimerOnFlag inverted, SwitchTimer
    std::function<void()> MakeChange;    // as "&Make Change"
    std::function<void()> NextWallpaper; // the next image in display order
    std::function<void()> ClearScreen;
    std::function<void()> IntervalDialog;
    std::function<void()> ChangeQueue;
    std::function<void()> Help;
    std::function<void()> About;
    std::function<void()> RestoreMainWindow;
    // The thumbnail window, restored instead while ThumbnailWindowOpen.
    std::function<void()> RestoreThumbnailWindow;
    std::function<bool()> MainWindowVisible;
    std::function<void()> BringToFront;
    std::function<void()> CloseMainWindow;
};

class Tray : public QObject {
    Q_OBJECT
public:
    // menuParent owns the popup mnuToolPopup (so MenuItem("mnuRestore")
    // finds its items).
    Tray(Program& p, ScreenSaverControl& saver, TrayShell& shell, ClickWait& wait,
         QWidget* menuParent, TrayActions actions);
    ~Tray() override;

    // Icons, each only while the task bar is present.
    void AddTrayIcon(int id, int picture, const QString& tip);
    void ModifyTrayIcon(int id, int picture, const QString& tip);
    void DeleteTrayIcon(int id);
    // (Re)creates the chosen icons.
    void BuildTrayIcons();
    // Icons 1 to 4 go (closing).
    void DeleteTrayIcons();

    // The screen saver: the system's flag read, icon 1 and the popup's two
    // items brought up to date.
    void RefreshScreenSaverStatus();
    // Icon 1, mnuSSOn, mnuSSOff: the flag inverted and given to the system.
    void SwitchScreenSaver();

    // The scheduler's: icon 2's picture and tooltip, and which of
    // mnuTimerOn / mnuTimerOff is shown.
    void ShowTrayTimer(bool on, const QString& tip);
    void ShowTimerMenus(bool on);

    // A mouse event on an icon, as the message hook hands it on. Returns
    // false when the main window was closed from the popup menu.
    bool Mouse(int id, TrayMouse mouse, QPoint at);
    // Double click and "&Restore".
    void Restore();
    // The left-click action of an icon.
    void IconCommand(int id);

    bool PendingClick() const { return pending_; }
    QMenu* Popup() const { return popup_; }

private:
    void buildPopup(QWidget* parent);
    void showSaverMenus(bool active);
    // The exit item: inside our own popup the hook closes the window once
    // the menu has closed; from a menu the host drew, once its call is over.
    void exitChosen();

    Program& p_;
    ScreenSaverControl& saver_;
    TrayShell& shell_;
    ClickWait& wait_;
    TrayActions a_;
    QPointer<QMenu> popup_;
    bool pending_ = false;
    int pendingId_ = 0;
    bool inPopup_ = false;
};

} // namespace muralo
