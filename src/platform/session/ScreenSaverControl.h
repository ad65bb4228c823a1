#pragma once
// The screen saver as the desktop keeps it: whether it may start (the X
// server's screen-saver timeout, and on GNOME-family desktops their
// idle-activation-enabled key), which screen saver the person runs, starting
// it at once, and where the mouse pointer is.
//
// Where the desktop cannot tell (Wayland without a known locker, no X
// server) the answers are honest: not active, no name, no pointer.

#include <QObject>
#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace muralo {

class RegistryStore;

class ScreenSaverControl {
public:
    virtual ~ScreenSaverControl() = default;
    // Whether the screen saver may start on its own after the idle time.
    virtual bool ScreenSaverActive() = 0;
    // Gives the flag to the desktop; the change is announced afterwards the
    // way other desktop settings changes are.
    virtual void SetScreenSaverActive(bool active) = 0;
    // The screen saver the person runs, for the tray's tooltip; empty when
    // there is none.
    virtual QString ScreenSaverName() = 0;
    // Starts the screen saver now.
    virtual void StartScreenSaver() = 0;
    // The pointer in screen pixels; nullopt where it cannot be read outside
    // our own windows (Wayland).
    virtual std::optional<QPoint> PointerPosition() = 0;
};

// The GNOME-family schema holding idle-activation-enabled for the desktop
// named in XDG_CURRENT_DESKTOP; empty for other desktops.
QString IdleActivationSchema(const QString& currentDesktop);

// The name shown for the screen saver, from the programs the person runs
// (their executable names), the text of ~/.xscreensaver, and whether an X
// server is there: xscreensaver (its chosen display mode when one is
// chosen), a desktop's own locker, else the X server's own blanking. Empty
// when there is none.
QString ChooseScreenSaverName(const QStringList& runningPrograms,
                              const QString& xscreensaverSettings, bool xServer);

// The hack xscreensaver shows when its mode is "one": the program name of
// the selected entry of "programs:". Empty for any other mode.
QString XScreensaverChosenMode(const QString& settingsText);

// What ties a process to a login session: the X display and the Wayland
// display it was started for, the desktop's session id (XDG_SESSION_ID)
// and the kernel's audit session id. Empty where unknown.
struct SessionMarks {
    QString Display;
    QString WaylandDisplay;
    QString SessionId;
    QString AuditSession;
};

// Whether a process with these marks runs in the session `mine`: the same
// X display (whatever screen of it), the same Wayland display, or the same
// session id. Unknown marks tie nothing.
bool SameSession(const SessionMarks& mine, const SessionMarks& process);

// This program's own marks: the display it shows on (`displayName`, or
// DISPLAY), from its environment and the process tree at `procRoot`.
SessionMarks OwnSessionMarks(const QString& displayName, const QProcessEnvironment& environment,
                             const QString& procRoot = QStringLiteral("/proc"));

// The executable names of the processes this user runs in the session
// `mine` (from the process tree at `procRoot`): another session of the same
// person on the machine has its own screen saver.
QStringList RunningProgramNames(const SessionMarks& mine,
                                const QString& procRoot = QStringLiteral("/proc"));

class SystemScreenSaverControl : public QObject, public ScreenSaverControl {
    Q_OBJECT
public:
    // registry keeps the timeout to give back when the screen saver is
    // switched on again ("Control Panel\Desktop" "ScreenSaveTimeOut").
    // An empty display name means DISPLAY, and none at all on Wayland.
    explicit SystemScreenSaverControl(
        RegistryStore& registry, const QString& displayName = {},
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    ~SystemScreenSaverControl() override;

    bool ScreenSaverActive() override;
    void SetScreenSaverActive(bool active) override;
    QString ScreenSaverName() override;
    void StartScreenSaver() override;
    std::optional<QPoint> PointerPosition() override;

    // The X server's screen-saver timeout in seconds; nullopt without X.
    std::optional<int> ServerTimeout();

    // The timeout given back when none was kept.
    static constexpr int kDefaultTimeout = 600;

signals:
    // After SetScreenSaverActive: the desktop's settings changed.
    void SettingsChanged();

private:
    std::optional<bool> gsettingsFlag();
    // The desktop's idle-activation schema when it is installed, else empty.
    QString idleSchema();
    struct X;
    std::unique_ptr<X> x_;
    RegistryStore& registry_;
    QProcessEnvironment env_;
    std::optional<QString> idleSchema_;
};

} // namespace muralo
