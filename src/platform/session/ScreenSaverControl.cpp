/*
 * Reads and changes whether the screen saver may start by itself, names the screen saver in use,
 * starts it, and reads the pointer position for the session this program shows on. The active flag
 * comes from the desktop's idle-activation-enabled gsettings key when its schema is installed, and
 * otherwise from the X server's screen-saver timeout. Switching it off stores that timeout in the
 * RegistryStore so switching on can give it back. The name comes from scanning the process tree
 * for this user's processes whose environment ties them to the same session, then matching their
 * executable names against xscreensaver and a fixed list of lockers. The display connection lives
 * in the private X struct, and idleSchema_ caches the schema lookup after its first call.
 */
#include "platform/session/ScreenSaverControl.h"

#include "platform/store/RegistryStore.h"
#include "platform/system/OutsideCommand.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
// After the toolkit's headers: Xlib defines Status and Bool.
#include "platform/session/SessionDisplay.h"
#include "platform/session/XErrorTrap.h"
// Xlib's names for a mode and the extension clash with our members.
#undef ScreenSaverActive
#undef ScreenSaverName

#include <sys/stat.h>
#include <unistd.h>

namespace muralo {

namespace {

Q_LOGGING_CATEGORY(lcSaver, "muralo.desktop")

const QString kDesktopKey = QStringLiteral("Control Panel\\Desktop");
const QString kTimeoutValue = QStringLiteral("ScreenSaveTimeOut");
const QString kIdleKey = QStringLiteral("idle-activation-enabled");

// Lockers and screen savers of the desktops, by executable name, with the
// name the tooltip shows.
struct Locker {
    const char* program;
    const char* shown;
};
// The first entry found running wins, so the dedicated screen savers are checked before the
// ksmserver and gnome-shell entries.
const Locker kLockers[] = {
    {"xfce4-screensaver", "xfce4-screensaver"},
    {"mate-screensaver", "mate-screensaver"},
    {"cinnamon-screensaver", "cinnamon-screensaver"},
    {"gnome-screensaver", "gnome-screensaver"},
    {"light-locker", "light-locker"},
    {"xss-lock", "xss-lock"},
    {"kscreenlocker_greet", "KDE Screen Locker"},
    {"ksmserver", "KDE Screen Locker"},
    {"gnome-shell", "GNOME Screen Lock"},
};

} // namespace

// Cinnamon and MATE are searched across all names before the GNOME family, so "GNOME:MATE" gives
// org.mate.screensaver.
QString IdleActivationSchema(const QString& currentDesktop) {
    const QStringList names = currentDesktop.toLower().split(u':', Qt::SkipEmptyParts);
    for (const QString& n : names) {
        if (n == u"x-cinnamon" || n == u"cinnamon")
            return QStringLiteral("org.cinnamon.desktop.screensaver");
        if (n == u"mate") return QStringLiteral("org.mate.screensaver");
    }
    for (const QString& n : names)
        if (n == u"gnome" || n == u"unity" || n == u"budgie" || n == u"pantheon" ||
            n == u"gnome-flashback" || n == u"gnome-classic")
            return QStringLiteral("org.gnome.desktop.screensaver");
    return {};
}

QString XScreensaverChosenMode(const QString& text) {
    const QStringList lines = text.split(u'\n');
    QString mode;
    int selected = -1;
    QString programs;
    // When a key appears more than once, the last line with it wins.
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(u"mode:"))
            mode = line.mid(5).trimmed();
        else if (line.startsWith(u"selected:")) {
            bool ok = false;
            selected = line.mid(9).trimmed().toInt(&ok);
            if (!ok) selected = -1;
        } else if (line.startsWith(u"programs:")) {
            // The list runs on over lines ending in a backslash; "\n" in the
            // text separates its entries.
            QString joined = lines[i].mid(lines[i].indexOf(u':') + 1);
            // Each trailing backslash is dropped and the next raw line is appended after a space,
            // for as many lines as end that way.
            while (joined.trimmed().endsWith(u'\\') && i + 1 < lines.size()) {
                joined = joined.trimmed();
                joined.chop(1);
                joined += u' ' + lines[++i];
            }
            programs = joined;
        }
    }
    // Only mode "one" with a parseable, non-negative selection names a hack.
    if (mode != u"one" || selected < 0) return {};
    const QStringList entries = programs.split(QStringLiteral("\\n"));
    QStringList names;
    for (QString e : entries) {
        e = e.trimmed();
        // Empty entries are skipped, so selected counts only non-empty ones.
        if (e.isEmpty()) continue;
        if (e.startsWith(u'-')) e = e.mid(1).trimmed();
        static const QRegularExpression visual(QStringLiteral("^[A-Za-z0-9_-]+:\\s*"));
        // A leading name ending in a colon is removed; the program is then the quoted text, or
        // else the first word: "- GL: glmatrix -root" gives glmatrix.
        e.remove(visual);
        if (e.startsWith(u'"')) {
            const int end = e.indexOf(u'"', 1);
            names << (end > 0 ? e.mid(1, end - 1) : e.mid(1));
        } else {
            names << e.section(u' ', 0, 0, QString::SectionSkipEmpty);
        }
    }
    // A selection past the end of the list gives an empty name.
    return selected < names.size() ? names[selected] : QString();
}

QString ChooseScreenSaverName(const QStringList& running, const QString& xscreensaverSettings,
                              bool xServer) {
    // xscreensaver wins over every locker; without a chosen mode only its bare name is shown.
    if (running.contains(QStringLiteral("xscreensaver"))) {
        const QString hack = XScreensaverChosenMode(xscreensaverSettings);
        return hack.isEmpty() ? QStringLiteral("xscreensaver")
                              : QStringLiteral("xscreensaver ") + hack;
    }
    for (const Locker& l : kLockers)
        if (running.contains(QLatin1String(l.program))) return QLatin1String(l.shown);
    // With no match, the X server's own blanking is named when there is an X server, and otherwise
    // the name is empty.
    return xServer ? QStringLiteral("X Server Blanking") : QString();
}

namespace {

// ":0.1", "unix:0" and ":0" are the same display: host (local when "unix"
// or empty) and display number, without the screen.
QString displayKey(const QString& name) {
    // The last colon splits host from number, so "unix:0.1" gives ":0" and "host:10.0" gives
    // "host:10"; a name without a colon is returned unchanged.
    const int colon = name.lastIndexOf(u':');
    if (colon < 0) return name;
    QString host = name.left(colon);
    if (host == u"unix") host.clear();
    QString number = name.mid(colon + 1);
    const int dot = number.indexOf(u'.');
    if (dot >= 0) number.truncate(dot);
    return host + u':' + number;
}

// The kernel's audit session id; "4294967295" is none.
QString auditSession(const QString& processDir) {
    QFile f(processDir + QStringLiteral("/sessionid"));
    // An unreadable file gives an empty mark, which ties nothing.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString id = QString::fromLatin1(f.read(32)).trimmed();
    return id == u"4294967295" ? QString() : id;
}

SessionMarks processMarks(const QString& processDir) {
    SessionMarks m;
    m.AuditSession = auditSession(processDir);
    QFile environment(processDir + QStringLiteral("/environ"));
    if (!environment.open(QIODevice::ReadOnly)) return m;
    // environ is NUL-separated KEY=VALUE text read up to 1 MiB; a repeated variable keeps its last
    // value.
    const QList<QByteArray> entries = environment.read(1 << 20).split('\0');
    for (const QByteArray& e : entries) {
        if (e.startsWith("DISPLAY="))
            m.Display = QString::fromLocal8Bit(e.mid(8));
        else if (e.startsWith("WAYLAND_DISPLAY="))
            m.WaylandDisplay = QString::fromLocal8Bit(e.mid(16));
        else if (e.startsWith("XDG_SESSION_ID="))
            m.SessionId = QString::fromLocal8Bit(e.mid(15));
    }
    return m;
}

} // namespace

bool SameSession(const SessionMarks& mine, const SessionMarks& process) {
    // Empty marks never match, and any one equal mark of the four is enough.
    const auto same = [](const QString& a, const QString& b) { return !a.isEmpty() && a == b; };
    return same(displayKey(mine.Display), displayKey(process.Display)) ||
           same(mine.WaylandDisplay, process.WaylandDisplay) ||
           same(mine.SessionId, process.SessionId) || same(mine.AuditSession, process.AuditSession);
}

SessionMarks OwnSessionMarks(const QString& displayName, const QProcessEnvironment& environment,
                             const QString& procRoot) {
    SessionMarks m;
    m.Display = displayName.isEmpty() ? environment.value(QStringLiteral("DISPLAY")) : displayName;
    // A named display is a test's or a tool's: the rest of the session is
    // not the one shown there.
    if (!displayName.isEmpty()) return m;
    m.WaylandDisplay = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    m.SessionId = environment.value(QStringLiteral("XDG_SESSION_ID"));
    m.AuditSession = auditSession(procRoot + QStringLiteral("/self"));
    return m;
}

QStringList RunningProgramNames(const SessionMarks& mine, const QString& procRoot) {
    QStringList names;
    const uid_t me = ::getuid();
    // Only numeric entries whose directory belongs to this user's real uid are considered.
    const QStringList pids = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        pid.toInt(&number);
        if (!number) continue;
        const QString processDir = procRoot + u'/' + pid;
        const QByteArray dir = QFile::encodeName(processDir);
        struct stat st {};
        if (::stat(dir.constData(), &st) != 0 || st.st_uid != me) continue;
        // Processes of other sessions are dropped before their cmdline is read.
        if (!SameSession(mine, processMarks(processDir))) continue;
        QFile cmdline(processDir + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        const QByteArray all = cmdline.read(4096);
        // The executable is the first NUL-terminated argument, reduced to its file name; without a
        // NUL, left(-1) keeps the whole read.
        const QByteArray first = all.left(all.indexOf('\0'));
        if (first.isEmpty()) continue;
        const QString name = QFileInfo(QString::fromLocal8Bit(first)).fileName();
        // Each name is listed once.
        if (!names.contains(name)) names << name;
    }
    return names;
}

// askSessionBus is false when a display name was given, so StartScreenSaver then goes straight to
// X.
struct SystemScreenSaverControl::X : SessionDisplay {
    X(const QString& name, bool none, bool askBus)
        : SessionDisplay(name, none), askSessionBus(askBus) {}
    bool askSessionBus;
};

// On Wayland the X display is only XWayland, which neither blanks the screen
// nor sees the pointer outside its own windows. A named display is a test's
// or a tool's: the session bus is not ours.
SystemScreenSaverControl::SystemScreenSaverControl(RegistryStore& registry,
                                                   const QString& displayName,
                                                   QProcessEnvironment environment)
    : x_(std::make_unique<X>(displayName,
                             displayName.isEmpty() &&
                                 (environment.contains(QStringLiteral("WAYLAND_DISPLAY")) ||
                                  environment.value(QStringLiteral("DISPLAY")).isEmpty()),
                             displayName.isEmpty())),
      registry_(registry), env_(std::move(environment)) {}

// Defined here, where X is a complete type, because the unique_ptr needs the full type to delete
// it.
SystemScreenSaverControl::~SystemScreenSaverControl() = default;

std::optional<int> SystemScreenSaverControl::ServerTimeout() {
    Display* d = x_->get();
    if (!d) return std::nullopt;
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    // The timeout is in seconds; 0 means the server's screen saver is off.
    XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
    return timeout;
}

QString SystemScreenSaverControl::idleSchema() {
    if (idleSchema_) return *idleSchema_;
    // The cache is set before any early return, so an absent or failed lookup is cached as empty
    // and gsettings runs at most once per object.
    idleSchema_ = QString();
    const QString schema = IdleActivationSchema(env_.value(QStringLiteral("XDG_CURRENT_DESKTOP")));
    if (schema.isEmpty()) return {};
    // The desktop's screen saver may not be installed (MATE without
    // mate-screensaver): the X server's screen saver is then the one.
    CommandOptions o;
    o.environment = env_;
    o.timeoutMs = 3000;
    const QStringList args{QStringLiteral("list-schemas")};
    const CommandResult r = RunCommand(QStringLiteral("gsettings"), args, o);
    if (!r.ok()) {
        // A command that never started is not logged.
        if (r.started) qCInfo(lcSaver).noquote() << r.describe(QStringLiteral("gsettings"), args);
        return {};
    }
    for (const QByteArray& line : r.output.split('\n'))
        if (QString::fromUtf8(line.trimmed()) == schema) idleSchema_ = schema;
    return *idleSchema_;
}

std::optional<bool> SystemScreenSaverControl::gsettingsFlag() {
    const QString schema = idleSchema();
    if (schema.isEmpty()) return std::nullopt;
    CommandOptions o;
    o.environment = env_;
    o.timeoutMs = 3000;
    const QStringList args{QStringLiteral("get"), schema, kIdleKey};
    const CommandResult r = RunCommand(QStringLiteral("gsettings"), args, o);
    if (!r.ok()) {
        qCInfo(lcSaver).noquote() << r.describe(QStringLiteral("gsettings"), args);
        return std::nullopt;
    }
    const QByteArray v = r.output.trimmed();
    if (v == "true") return true;
    if (v == "false") return false;
    // Any output other than true or false is unknown, and the X timeout decides instead.
    return std::nullopt;
}

bool SystemScreenSaverControl::ScreenSaverActive() {
    // A readable desktop key wins; otherwise only a positive X timeout counts as active, and no X
    // server gives inactive.
    if (const auto g = gsettingsFlag()) return *g;
    const auto timeout = ServerTimeout();
    return timeout && *timeout > 0;
}

void SystemScreenSaverControl::SetScreenSaverActive(bool active) {
    if (Display* d = x_->get()) {
        XErrorTrap trap(d);
        int timeout = 0, interval = 0, blanking = 0, exposures = 0;
        XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
        // Only a real change touches X. Example: timeout 300 switched off stores "300" and sets 0;
        // switching on later restores 300, while an unreadable or non-positive stored value gives
        // kDefaultTimeout, 600.
        if (!active && timeout > 0) {
            // Kept to give back when the screen saver is switched on again.
            registry_.WriteText(HKEY_CURRENT_USER, kDesktopKey, kTimeoutValue,
                                QString::number(timeout));
            XSetScreenSaver(d, 0, interval, blanking, exposures);
        } else if (active && timeout <= 0) {
            int kept = registry_.ReadText(HKEY_CURRENT_USER, kDesktopKey, kTimeoutValue).toInt();
            if (kept <= 0) kept = kDefaultTimeout;
            XSetScreenSaver(d, kept, interval, blanking, exposures);
        }
        // The trap is checked once, after both the read and any write.
        if (trap.failed()) qCInfo(lcSaver) << "the X server refused the screen-saver timeout";
    }
    // The gsettings key is set alongside the X timeout, so both sources that ScreenSaverActive
    // reads agree.
    const QString schema = idleSchema();
    if (!schema.isEmpty()) {
        CommandOptions o;
        o.environment = env_;
        const QStringList args{QStringLiteral("set"), schema, kIdleKey,
                               active ? QStringLiteral("true") : QStringLiteral("false")};
        const CommandResult r = RunCommand(QStringLiteral("gsettings"), args, o);
        if (!r.ok()) qCInfo(lcSaver).noquote() << r.describe(QStringLiteral("gsettings"), args);
    }
    // The desktop announces its settings change; ours comes the same way,
    // after this call has returned.
    QTimer::singleShot(0, this, [this] { emit SettingsChanged(); });
}

QString SystemScreenSaverControl::ScreenSaverName() {
    QString settings;
    // Processes are matched against this session's marks, so another login's screen saver is not
    // reported.
    const QStringList running = RunningProgramNames(OwnSessionMarks(x_->name(), env_));
    if (running.contains(QStringLiteral("xscreensaver"))) {
        QFile f(env_.value(QStringLiteral("HOME"), QDir::homePath()) +
                QStringLiteral("/.xscreensaver"));
        // ~/.xscreensaver is read only when xscreensaver runs, up to 1 MiB; HOME from the stored
        // environment comes before the process's home path.
        if (f.open(QIODevice::ReadOnly)) settings = QString::fromLocal8Bit(f.read(1 << 20));
    }
    // Whether an X connection exists decides if X Server Blanking can be named.
    return ChooseScreenSaverName(running, settings, x_->get() != nullptr);
}

void SystemScreenSaverControl::StartScreenSaver() {
    // The freedesktop ScreenSaver service is tried first; X is skipped only when the service is
    // registered and replies true within 2000 ms.
    if (x_->askSessionBus) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
        if (bus.isConnected() && bus.interface()) {
            const QDBusReply<bool> there = bus.interface()->isServiceRegistered(service);
            if (there.isValid() && there.value()) {
                QDBusMessage call = QDBusMessage::createMethodCall(
                    service, QStringLiteral("/org/freedesktop/ScreenSaver"), service,
                    QStringLiteral("SetActive"));
                call << true;
                const QDBusReply<bool> r = bus.call(call, QDBus::Block, 2000);
                if (r.isValid() && r.value()) return;
            }
        }
    }
    if (Display* d = x_->get()) {
        XActivateScreenSaver(d);
        // Flushed so the request is sent now rather than with some later X call.
        XFlush(d);
    }
}

std::optional<QPoint> SystemScreenSaverControl::PointerPosition() {
    Display* d = x_->get();
    if (!d) return std::nullopt;
    XErrorTrap trap(d);
    Window root = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    // Root-window coordinates are screen pixels; a false return or a trapped X error gives
    // nullopt.
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask) ||
        trap.failed())
        return std::nullopt;
    return QPoint(rx, ry);
}

} // namespace muralo
