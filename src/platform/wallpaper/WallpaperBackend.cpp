/*
 * Implements the wallpaper backends and the choice between them. GNOME-like desktops go through
 * gsettings, Plasma through a D-Bus script, XFCE through xfconf-query, sway through swaymsg or a
 * detached swaybg, and LXQt through pcmanfm-qt. There is also a file-only backend and the X11 root
 * backend from MakeX11RootBackend. Every command runs with the DesktopEnvironment's env and
 * commandTimeoutMs. DetectWallpaperBackend reads XDG_CURRENT_DESKTOP first, then SWAYSOCK,
 * WAYLAND_DISPLAY and the X display. PaintingForMonitor writes per-monitor copies beside the
 * screen's painting, named so the painted-name check and the failure cleanup in DesktopWallpaper
 * treat them as part of the same change.
 */
#include "platform/wallpaper/WallpaperBackend.h"

#include "platform/store/SafeFile.h"
#include "platform/system/OutsideCommand.h"
#include "platform/wallpaper/DesktopPainter.h"
#include "platform/wallpaper/PngFile.h"
#include "platform/wallpaper/X11Root.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace muralo {

namespace {

// Same category name as DesktopWallpaper's, so both files log under "muralo.desktop".
Q_LOGGING_CATEGORY(lcBackend, "muralo.desktop")

QStringList desktopsOf(const QProcessEnvironment& env) {
    // Order is kept, so detection takes the first known entry. "ubuntu:GNOME" gives ["ubuntu",
    // "gnome"].
    QStringList out;
    for (const QString& d :
         env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts))
        out << d.trimmed().toLower();
    return out;
}

CommandOptions optionsFor(const DesktopEnvironment& where) {
    CommandOptions o;
    o.timeoutMs = where.commandTimeoutMs;
    o.environment = where.env;
    return o;
}

bool run(const DesktopEnvironment& where, const QString& program, const QStringList& args,
         QString* error, QByteArray* output = nullptr) {
    const CommandResult r = RunCommand(program, args, optionsFor(where));
    // Output is passed back even when the command fails; `error` is filled only on failure.
    if (output) *output = r.output;
    if (!r.ok()) {
        if (error) *error = r.describe(program, args);
        return false;
    }
    return true;
}

// A GVariant string as gsettings prints it: 'text' with \' and \\ escapes.
QString unquoteGVariant(const QByteArray& printed) {
    // Requires matching quotes at both ends, otherwise it returns empty. A backslash takes the
    // next character literally, so 'it\'s' gives it's, and a trailing lone backslash is kept.
    QString s = QString::fromUtf8(printed).trimmed();
    if (s.size() < 2 || (s.front() != u'\'' && s.front() != u'"') || s.back() != s.front())
        return {};
    s = s.mid(1, s.size() - 2);
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 1 < s.size()) ++i;
        out += s[i];
    }
    return out;
}

// GNOME, Budgie, Unity, Pantheon; Cinnamon and MATE with their own schemas.
class GSettingsBackend : public WallpaperBackend {
public:
    // Picks the schema by membership, not order: Cinnamon wins over MATE if both are listed. Only
    // the GNOME schema gets a dark-picture key.
    explicit GSettingsBackend(DesktopEnvironment where) : where_(std::move(where)) {
        const QStringList d = desktopsOf(where_.env);
        // Cinnamon sessions name themselves "X-Cinnamon".
        if (d.contains(QStringLiteral("cinnamon")) || d.contains(QStringLiteral("x-cinnamon"))) {
            schema_ = QStringLiteral("org.cinnamon.desktop.background");
        } else if (d.contains(QStringLiteral("mate"))) {
            schema_ = QStringLiteral("org.mate.background");
            fileKey_ = QStringLiteral("picture-filename");
            usesUri_ = false;
        } else {
            schema_ = QStringLiteral("org.gnome.desktop.background");
            darkKey_ = QStringLiteral("picture-uri-dark");
        }
    }
    QString Name() const override { return QStringLiteral("gnome"); }

    bool ShowFile(const QString& file, const DesktopScene&, QString* error) override {
        const QString value =
            usesUri_ ? QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) : file;
        // The painting has the screen's size: zoom shows it pixel for pixel.
        QString ignored;
        // The picture-options result is ignored; a failure there does not stop the change.
        run(where_, QStringLiteral("gsettings"),
            {QStringLiteral("set"), schema_, QStringLiteral("picture-options"),
             QStringLiteral("zoom")},
            &ignored);
        // Only the main picture key decides success, and its error is what the caller sees.
        if (!run(where_, QStringLiteral("gsettings"),
                 {QStringLiteral("set"), schema_, fileKey_, value}, error))
            return false;
        if (!darkKey_.isEmpty()) {
            QString darkError;
            if (!run(where_, QStringLiteral("gsettings"),
                     {QStringLiteral("set"), schema_, darkKey_, value}, &darkError))
                qCInfo(lcBackend) << darkError; // older GNOME has no dark picture
        }
        return true;
    }

    // A failed command gives nullopt. A file URI becomes a local path; non-local URIs and plain
    // MATE paths come back as text, and empty text reaches DesktopWallpaper, which treats it as
    // unknown.
    std::optional<QString> CurrentPicture() override {
        QByteArray out;
        if (!run(where_, QStringLiteral("gsettings"), {QStringLiteral("get"), schema_, fileKey_},
                 nullptr, &out))
            return std::nullopt;
        const QString text = unquoteGVariant(out);
        if (!usesUri_) return text;
        const QUrl url(text);
        if (text.isEmpty() || !url.isLocalFile()) return text;
        return url.toLocalFile();
    }

private:
    DesktopEnvironment where_;
    QString schema_;
    QString fileKey_ = QStringLiteral("picture-uri");
    QString darkKey_;
    bool usesUri_ = true;
};

// Plasma: a script for plasmashell. Paths go in as JSON literals, so no
// character of them can end a string and become script. Each screen's
// desktop containment gets the painting of its screen's size.
class PlasmaBackend : public WallpaperBackend {
public:
    explicit PlasmaBackend(DesktopEnvironment where) : where_(std::move(where)) {}
    QString Name() const override { return QStringLiteral("kde"); }
    std::vector<QSize> MonitorSizes() override {
        std::vector<QRect> areas;
        // Sizes come from the monitor areas after DistinctMonitors, the same list ShowFile paints
        // for.
        for (const NamedMonitor& m : where_.Monitors())
            areas.push_back(m.area);
        std::vector<QSize> sizes;
        for (const QRect& area : DistinctMonitors(areas))
            sizes.push_back(area.size());
        return sizes;
    }

    bool ShowFile(const QString& file, const DesktopScene& scene, QString* error) override {
        auto url = [](const QString& path) {
            return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        };
        QJsonArray monitors;
        std::vector<QRect> areas;
        for (const NamedMonitor& m : where_.Monitors())
            areas.push_back(m.area);
        for (const QRect& area : DistinctMonitors(areas)) {
            // A monitor of the screen's size gets `file` itself. An empty result (a write failure)
            // also falls back to `file`.
            const QString own = PaintingForMonitor(file, scene, area.size());
            monitors.append(
                QJsonObject{{QStringLiteral("x"), area.x()},
                            {QStringLiteral("y"), area.y()},
                            {QStringLiteral("width"), area.width()},
                            {QStringLiteral("height"), area.height()},
                            {QStringLiteral("image"), url(own.isEmpty() ? file : own)}});
        }
        QString literal =
            QString::fromUtf8(QJsonDocument(QJsonArray{url(file)}).toJson(QJsonDocument::Compact));
        literal = literal.mid(1, literal.size() - 2); // the string inside [ ]
        const QString script =
            QStringLiteral("var image = %1;\n"
                           "var monitors = %2;\n"
                           "var all = desktops();\n"
                           "for (var i = 0; i < all.length; i++) {\n"
                           "  var d = all[i];\n"
                           "  var picture = image;\n"
                           "  if (d.screen >= 0) {\n"
                           "    var g = screenGeometry(d.screen);\n"
                           "    for (var j = 0; j < monitors.length; j++) {\n"
                           "      var m = monitors[j];\n"
                           "      if (m.x == g.x && m.y == g.y && m.width == g.width && m.height "
                           "== g.height)\n"
                           "        picture = m.image;\n"
                           "    }\n"
                           "  }\n"
                           "  d.wallpaperPlugin = 'org.kde.image';\n"
                           "  d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];\n"
                           "  d.writeConfig('FillMode', 2);\n"
                           "  d.writeConfig('Image', picture);\n"
                           "}\n")
                .arg(literal,
                     QString::fromUtf8(QJsonDocument(monitors).toJson(QJsonDocument::Compact)));
        // Checked after the script is built, but before any call is made.
        QDBusConnection bus = sessionBus();
        if (!bus.isConnected()) {
            if (error) *error = QStringLiteral("no D-Bus session bus");
            return false;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
            QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
        call << script;
        // Blocks for at most the same timeout the commands use.
        const QDBusMessage reply = bus.call(call, QDBus::Block, where_.commandTimeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            if (error) *error = QStringLiteral("plasmashell: ") + reply.errorMessage();
            return false;
        }
        return true;
    }

private:
    // The session bus of the desktop's environment.
    QDBusConnection sessionBus() const {
        // The default session bus is reused when the address is unset or equal to this process's.
        // Otherwise the connection is named after the address, so repeated calls reuse it.
        const QString address = where_.env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (address.isEmpty() || address == qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"))
            return QDBusConnection::sessionBus();
        return QDBusConnection::connectToBus(address, QStringLiteral("muralo-desktop ") + address);
    }

    DesktopEnvironment where_;
};

// XFCE: xfdesktop keeps a picture per monitor and workspace, the monitor
// named as RandR names it; each monitor gets the painting of its own size.
class XfceBackend : public WallpaperBackend {
public:
    explicit XfceBackend(DesktopEnvironment where) : where_(std::move(where)) {}
    QString Name() const override { return QStringLiteral("xfce"); }
    // One size per listed monitor, duplicates included.
    std::vector<QSize> MonitorSizes() override {
        std::vector<QSize> sizes;
        for (const NamedMonitor& m : where_.Monitors())
            sizes.push_back(m.area.size());
        return sizes;
    }

    bool ShowFile(const QString& file, const DesktopScene& scene, QString* error) override {
        QByteArray listing;
        const QString channel = QStringLiteral("xfce4-desktop");
        // Lists every property in the channel; every backdrop property ending in last-image or
        // image-style is then set.
        if (!run(where_, QStringLiteral("xfconf-query"),
                 {QStringLiteral("-c"), channel, QStringLiteral("-l")}, error, &listing))
            return false;
        // "/backdrop/screen0/monitorHDMI-1/workspace0/last-image" captures "HDMI-1".
        static const QRegularExpression monitorOf(
            QStringLiteral("^/backdrop/screen\\d+/monitor(.+)/workspace\\d+/last-image$"));
        const std::vector<NamedMonitor> monitors = where_.Monitors();
        int images = 0;
        for (const QByteArray& raw : listing.split('\n')) {
            const QString prop = QString::fromUtf8(raw).trimmed();
            if (!prop.startsWith(QStringLiteral("/backdrop/"))) continue;
            QString value;
            const bool image = prop.endsWith(QStringLiteral("/last-image"));
            if (image) {
                value = file;
                // A property whose monitor name matches no listed monitor keeps the screen's
                // painting.
                const QString name = monitorOf.match(prop).captured(1);
                for (const NamedMonitor& m : monitors)
                    if (!name.isEmpty() && m.name == name) {
                        const QString own = PaintingForMonitor(file, scene, m.area.size());
                        if (!own.isEmpty()) value = own;
                        break;
                    }
            } else if (prop.endsWith(QStringLiteral("/image-style"))) {
                value = QStringLiteral("1"); // centred: each painting has its monitor's size
            } else {
                continue;
            }
            QString err;
            // A failed property is logged and the loop continues. Only successful image properties
            // count.
            if (run(where_, QStringLiteral("xfconf-query"),
                    {QStringLiteral("-c"), channel, QStringLiteral("-p"), prop,
                     QStringLiteral("-s"), value},
                    &err)) {
                if (image) ++images;
            } else {
                qCWarning(lcBackend) << err;
            }
        }
        // An earlier error from the listing step is not overwritten. Success needs at least one
        // image property set.
        if (images == 0 && error && error->isEmpty())
            *error = QStringLiteral("xfconf-query: no backdrop image property to set");
        return images > 0;
    }

private:
    DesktopEnvironment where_;
};

// sway and other wlroots compositors: swaymsg when sway answers, otherwise
// a swaybg of our own, replaced by the next one.
class SwayBackend : public WallpaperBackend {
public:
    explicit SwayBackend(DesktopEnvironment where) : where_(std::move(where)) {}
    ~SwayBackend() override = default;
    QString Name() const override { return QStringLiteral("sway"); }

    bool ShowFile(const QString& file, const DesktopScene&, QString* error) override {
        // swaymsg joins its arguments into one sway command: quote the path,
        // and leave paths that quoting cannot carry (quotes, escapes, command
        // separators, variables) to swaybg.
        const bool quotable = !file.contains(u'"') && !file.contains(u'\\') &&
                              !file.contains(u'\n') && !file.contains(u';') &&
                              !file.contains(u',') && !file.contains(u'$');
        if (quotable && !where_.env.value(QStringLiteral("SWAYSOCK")).isEmpty() &&
            CommandExists(QStringLiteral("swaymsg"), where_.env)) {
            // If swaymsg fails, its error stays in `error` and swaybg is tried.
            if (run(where_, QStringLiteral("swaymsg"),
                    {QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg"),
                     u'"' + file + u'"', QStringLiteral("fill")},
                    error))
                return true;
        }
        // Keeps swaymsg's message if it already set one.
        if (!CommandExists(QStringLiteral("swaybg"), where_.env)) {
            if (error && error->isEmpty()) *error = QStringLiteral("neither swaymsg nor swaybg");
            return false;
        }
        QProcess proc;
        proc.setProcessEnvironment(where_.env);
        proc.setProgram(QStringLiteral("swaybg"));
        proc.setArguments(
            {QStringLiteral("-m"), QStringLiteral("fill"), QStringLiteral("-i"), file});
        // Null devices leave the detached swaybg holding none of this process's standard streams.
        proc.setStandardInputFile(QProcess::nullDevice());
        proc.setStandardOutputFile(QProcess::nullDevice());
        proc.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        if (!proc.startDetached(&pid)) {
            if (error) *error = QStringLiteral("swaybg could not be started");
            return false;
        }
        // The previous swaybg is signalled only after the new one started, and only one this
        // object started; previous_ 0 means none.
        if (previous_ > 0) ::kill(static_cast<pid_t>(previous_), SIGTERM);
        previous_ = pid;
        return true;
    }

private:
    DesktopEnvironment where_;
    qint64 previous_ = 0;
};

// LXQt: pcmanfm-qt's desktop window covers the root, so the running
// pcmanfm-qt is told the picture through its own command line.
class LxqtBackend : public WallpaperBackend {
public:
    explicit LxqtBackend(DesktopEnvironment where) : where_(std::move(where)) {}
    QString Name() const override { return QStringLiteral("lxqt"); }

    bool ShowFile(const QString& file, const DesktopScene&, QString* error) override {
        // The painting has the screen's size: zoom shows it pixel for pixel
        // and fills a monitor of another size.
        return run(where_, QStringLiteral("pcmanfm-qt"),
                   {QStringLiteral("--set-wallpaper"), file, QStringLiteral("--wallpaper-mode"),
                    QStringLiteral("zoom")},
                   error);
    }

private:
    DesktopEnvironment where_;
};

// Accepts every file without telling any desktop; the picture exists only as the written file.
class FileOnlyBackend : public WallpaperBackend {
public:
    QString Name() const override { return QStringLiteral("file"); }
    bool ShowFile(const QString&, const DesktopScene&, QString*) override { return true; }
};

} // namespace

QImage DesktopScene::Paint(QSize size) const {
    // The whole screen from the scene's bitmap; the fit callable is not used here.
    return PaintDesktop(bitmap, tiled, originX, originY, size, color);
}

QImage DesktopScene::BitmapFor(QSize monitor) const {
    // The fit callable is consulted only with a bitmap, a callable, and a monitor size that
    // differs from the screen. A null fitted picture falls back to the bitmap.
    if (bitmap.isNull() || !fit || monitor == screen) return bitmap;
    const QImage fitted = fit(monitor);
    return fitted.isNull() ? bitmap : fitted;
}

void DesktopScene::PaintInto(QImage& canvas, const QRect& area) const {
    PaintDesktopInto(canvas, area, BitmapFor(area.size()), tiled, originX, originY, color);
}

QString DesktopEnvironment::XDisplayName() const {
    // An explicit xDisplay overrides the environment's DISPLAY.
    return xDisplay.isEmpty() ? env.value(QStringLiteral("DISPLAY")) : xDisplay;
}

std::vector<NamedMonitor> DesktopEnvironment::Monitors() const {
    // A supplied monitors callable overrides the X listing. Without a display the list is empty,
    // so Plasma and XFCE then use the screen's painting everywhere.
    if (monitors) return monitors();
    const QString display = XDisplayName();
    if (display.isEmpty()) return {};
    return ListNamedX11Monitors(display);
}

QString PaintingForMonitor(const QString& painted, const DesktopScene& scene, QSize monitor) {
    // The screen's size, or an empty size, needs no copy. Otherwise "muralo32-desktop-5-3.png" at
    // 1280x1024 becomes "muralo32-desktop-5-3-1280x1024.png".
    if (monitor == scene.screen || monitor.isEmpty()) return painted;
    const QFileInfo info(painted);
    const QString own = info.dir().filePath(
        info.completeBaseName() +
        QStringLiteral("-%1x%2.png").arg(monitor.width()).arg(monitor.height()));
    // Each change paints under new names: one already there is this change's.
    if (QFileInfo::exists(own)) return own;
    QImage canvas(monitor, QImage::Format_RGB32);
    scene.PaintInto(canvas, QRect(QPoint(0, 0), monitor));
    // As the screen's painting: written whole, the owner's alone.
    const QByteArray png = FastPngBytes(canvas);
    int failure = ENOMEM;
    // Empty on failure, which the callers read as "use the screen's painting".
    if (png.isEmpty() || !ReplaceFile(own, png, &failure, 0600)) {
        qCWarning(lcBackend) << "cannot write" << own << WriteFailureReason(failure);
        return {};
    }
    return own;
}

QStringList WallpaperBackendNames() {
    return {QStringLiteral("auto"), QStringLiteral("x11"),  QStringLiteral("gnome"),
            QStringLiteral("kde"),  QStringLiteral("xfce"), QStringLiteral("lxqt"),
            QStringLiteral("sway"), QStringLiteral("file")};
}

QString DetectWallpaperBackend(const DesktopEnvironment& where) {
    // The first recognised entry wins: "ubuntu:GNOME" gives "gnome" at "ubuntu".
    for (const QString& d : desktopsOf(where.env)) {
        if (d == u"gnome" || d == u"gnome-classic" || d == u"gnome-flashback" || d == u"budgie" ||
            d == u"budgie-desktop" || d == u"unity" || d == u"pantheon" || d == u"cinnamon" ||
            d == u"x-cinnamon" || d == u"mate" || d == u"ubuntu" || d == u"pop")
            return QStringLiteral("gnome");
        if (d == u"kde" || d == u"plasma") return QStringLiteral("kde");
        if (d == u"xfce") return QStringLiteral("xfce");
        if (d == u"lxqt") return QStringLiteral("lxqt");
        if (d == u"sway" || d == u"wlroots" || d == u"hyprland" || d == u"river" ||
            d == u"wayfire" || d == u"labwc")
            return QStringLiteral("sway");
    }
    // SWAYSOCK is checked only when XDG_CURRENT_DESKTOP named nothing known.
    if (!where.env.value(QStringLiteral("SWAYSOCK")).isEmpty()) return QStringLiteral("sway");
    // Under an unknown Wayland compositor the X root (Xwayland's) is never
    // seen: say so honestly by painting to the file only.
    if (!where.env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return QStringLiteral("file");
    // "file" when no X server answers either.
    if (XDisplayReachable(where.XDisplayName())) return QStringLiteral("x11");
    return QStringLiteral("file");
}

std::unique_ptr<WallpaperBackend> MakeWallpaperBackend(const QString& name,
                                                       const DesktopEnvironment& where) {
    QString n = name.trimmed().toLower();
    // An empty name is not in the list, so it is detected as well, without a warning.
    if (!WallpaperBackendNames().contains(n) || n == u"auto") {
        if (!n.isEmpty() && n != u"auto")
            qCWarning(lcBackend) << "unknown desktop backend" << name << "- choosing one";
        n = DetectWallpaperBackend(where);
    }
    if (n == u"x11") return MakeX11RootBackend(where);
    if (n == u"gnome") return std::make_unique<GSettingsBackend>(where);
    if (n == u"kde") return std::make_unique<PlasmaBackend>(where);
    if (n == u"xfce") return std::make_unique<XfceBackend>(where);
    if (n == u"lxqt") return std::make_unique<LxqtBackend>(where);
    if (n == u"sway") return std::make_unique<SwayBackend>(where);
    // Reached by "file", which DetectWallpaperBackend can also return.
    return std::make_unique<FileOnlyBackend>();
}

} // namespace muralo
