/*
 * Answers "the primary screen" by three routes: Xlib directly, sway's `swaymsg` JSON, or the
 * toolkit's QScreen. DisplayScreenFacts tries sway, then X. ToolkitScreenFacts tries X only when
 * Qt runs on xcb, then the toolkit's primary screen. The conversions between toolkit units and
 * screen pixels scale each screen around its own top-left corner, which both directions keep
 * unscaled. Size conversion uses the primary screen's ratio only.
 */
#include "platform/wallpaper/ScreenFacts.h"

#include "platform/system/OutsideCommand.h"
#include "platform/wallpaper/X11Monitors.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>

// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include <X11/Xlib.h>

namespace muralo {

std::optional<ScreenFacts> X11ScreenFacts(const QString& displayName) {
    const QByteArray name = displayName.toLocal8Bit();
    // With no name and no DISPLAY there is nothing to open. XOpenDisplay(nullptr) itself reads
    // DISPLAY.
    if (name.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")) return std::nullopt;
    Display* d = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!d) return std::nullopt;
    const int screen = DefaultScreen(d);
    // An empty result from PrimaryMonitor keeps the whole X screen's size at corner 0,0.
    const QRect primary = PrimaryMonitor(ListX11Monitors(d));
    // Aggregate order is width, height, depth; left and top default to 0.
    ScreenFacts f{DisplayWidth(d, screen), DisplayHeight(d, screen), DefaultDepth(d, screen)};
    if (!primary.isEmpty()) {
        f.width = primary.width();
        f.height = primary.height();
        f.left = primary.x();
        f.top = primary.y();
    }
    // Closed before returning, since f holds only plain numbers.
    XCloseDisplay(d);
    return f;
}

std::optional<ScreenFacts> SwayOutputsScreenFacts(const QByteArray& json) {
    std::vector<ListedMonitor> listed;
    // Malformed JSON yields an empty array, and so nullopt.
    for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) {
        const QJsonObject o = v.toObject();
        if (!o.value(QStringLiteral("active")).toBool()) continue;
        const QJsonObject rect = o.value(QStringLiteral("rect")).toObject();
        const QJsonObject mode = o.value(QStringLiteral("current_mode")).toObject();
        int w = mode.value(QStringLiteral("width")).toInt();
        int h = mode.value(QStringLiteral("height")).toInt();
        // A turned output shows its mode on its side.
        const QString turn = o.value(QStringLiteral("transform")).toString();
        // "90", "270", "flipped-90" and "flipped-270" turn the output: a 1920x1080 mode becomes
        // 1080x1920.
        if (turn.endsWith(QStringLiteral("90")) || turn.endsWith(QStringLiteral("270")))
            std::swap(w, h);
        if (w <= 0 || h <= 0) {
            // A headless output may report no mode: its area and scale.
            const double scale = o.value(QStringLiteral("scale")).toDouble(1.0);
            w = qRound(rect.value(QStringLiteral("width")).toInt() * scale);
            h = qRound(rect.value(QStringLiteral("height")).toInt() * scale);
        }
        if (w <= 0 || h <= 0) continue;
        // The corner is the output's desktop position from `rect`; the size is in pixels.
        listed.push_back({QRect(rect.value(QStringLiteral("x")).toInt(),
                                rect.value(QStringLiteral("y")).toInt(), w, h),
                          o.value(QStringLiteral("primary")).toBool()});
    }
    const QRect primary = PrimaryMonitor(listed);
    if (primary.isEmpty()) return std::nullopt;
    // A fixed depth of 24, since the JSON is not consulted for one.
    return ScreenFacts{primary.width(), primary.height(), 24, primary.x(), primary.y()};
}

std::optional<ScreenFacts> SwayScreenFacts(const QProcessEnvironment& env) {
    // Without SWAYSOCK no process is started at all.
    if (env.value(QStringLiteral("SWAYSOCK")).isEmpty()) return std::nullopt;
    CommandOptions o;
    o.environment = env;
    o.timeoutMs = 3000;
    const CommandResult r =
        RunCommand(QStringLiteral("swaymsg"),
                   {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_outputs")}, o);
    // A missing swaymsg, a failure or the 3000 ms timeout all give nullopt.
    if (!r.ok()) return std::nullopt;
    return SwayOutputsScreenFacts(r.output);
}

std::optional<ScreenFacts> DisplayScreenFacts() {
    // Under sway an X display, if any, is Xwayland's: the compositor knows.
    if (auto sway = SwayScreenFacts()) return sway;
    return X11ScreenFacts();
}

std::optional<ScreenFacts> ToolkitScreenFacts() {
    // On xcb the X display's own answer is preferred. If that fails, the toolkit's screen is used.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        if (auto x11 = X11ScreenFacts()) return x11;
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return std::nullopt;
    const QRect g = s->geometry();
    // The toolkit keeps a screen's corner and scales its size.
    const double r = s->devicePixelRatio();
    // For example a geometry of 1280x720 at ratio 1.5 gives 1920x1080 with its corner unchanged.
    return ScreenFacts{qRound(g.width() * r), qRound(g.height() * r), s->depth(), g.x(), g.y()};
}

namespace {

// A screen's area in the screen's pixels: its corner as the toolkit has
// it, its size scaled.
QRect PixelArea(const QScreen* s) {
    const QRect g = s->geometry();
    const double r = s->devicePixelRatio();
    return {g.topLeft(), QSize(qRound(g.width() * r), qRound(g.height() * r))};
}

} // namespace

// Points outside every screen use the primary screen; with no screen the point is returned
// unchanged. For example, on a screen at (1280,0) with ratio 2, the point (1380,50) becomes
// (1480,100).
QPoint ToScreenPixels(QPoint toolkit) {
    const QScreen* s = QGuiApplication::screenAt(toolkit);
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return toolkit;
    const QPoint corner = s->geometry().topLeft();
    const double r = s->devicePixelRatio();
    return corner +
           QPoint(qRound((toolkit.x() - corner.x()) * r), qRound((toolkit.y() - corner.y()) * r));
}

// The first screen whose pixel area contains the point is used, then the scaling is reversed:
// (1480,100) on that screen returns to (1380,50).
QPoint FromScreenPixels(QPoint pixels) {
    const QScreen* s = nullptr;
    for (const QScreen* each : QGuiApplication::screens())
        if (PixelArea(each).contains(pixels)) {
            s = each;
            break;
        }
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return pixels;
    const QPoint corner = s->geometry().topLeft();
    const double r = s->devicePixelRatio();
    return corner +
           QPoint(qRound((pixels.x() - corner.x()) / r), qRound((pixels.y() - corner.y()) / r));
}

double PrimaryScale() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->devicePixelRatio() : 1.0;
}

QSize FromScreenPixels(QSize pixels) {
    const double r = PrimaryScale();
    // For example 1920x1080 at ratio 1.5 becomes 1280x720.
    return {qRound(pixels.width() / r), qRound(pixels.height() / r)};
}

} // namespace muralo
