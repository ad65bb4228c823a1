/*
 * Paints the desktop for a wallpaper change, hands it to a backend created on first use, then
 * records the "Wallpaper" value and emits DesktopSettingsChanged. The constructor registers
 * CurrentWallpaperValue as the store's live provider of that value, and the destructor removes it,
 * so the store asks this object for the desktop's own picture only while it exists. SetWallpaper
 * reads tiling and origin from the store and builds a DesktopScene. For a backend that takes a
 * file, it writes the scene to a freshly named PNG and, on success, deletes older paintings;
 * otherwise it passes the scene itself. lastScene_, lastScreen_ and lastFile_ keep the last
 * accepted change for LastPainting and LastPaintedFile.
 */
#include "platform/wallpaper/DesktopWallpaper.h"

#include "platform/store/RegistryStore.h"
#include "platform/store/SafeFile.h"
#include "platform/wallpaper/PngFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <cerrno>

namespace muralo {

namespace {

Q_LOGGING_CATEGORY(lcDesktop, "muralo.desktop")

const QString kDesktopKey = QStringLiteral("Control Panel\\Desktop");

// The whole number a desktop value begins with, as the desktop reads it.
int leadingInteger(const QString& text) {
    // Optional whitespace and sign, then digits; anything after them is ignored. For example "
    // 12px" gives 12, "abc" gives 0, and "99999999999" is clamped to INT32_MAX.
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?\\d+)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return 0;
    bool ok = false;
    const long long v = m.captured(1).toLongLong(&ok);
    // A digit run too long for a long long fails toLongLong and counts as 0.
    if (!ok) return 0;
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Blank text or "(None)" in any letter case, padding allowed (for example " (none) "), means the
// desktop colour alone.
bool isNone(const QString& file) {
    return file.trimmed().isEmpty() ||
           file.trimmed().compare(QStringLiteral("(None)"), Qt::CaseInsensitive) == 0;
}

} // namespace

DesktopWallpaper::DesktopWallpaper(RegistryStore& registry, DesktopEnvironment where,
                                   QObject* parent)
    : QObject(parent), registry_(registry), where_(std::move(where)) {
    // The lambda captures this; the destructor clears it so the store never calls into a destroyed
    // object.
    registry_.SetLiveValue(HKEY_CURRENT_USER, kDesktopKey, QStringLiteral("Wallpaper"),
                           [this] { return CurrentWallpaperValue(); });
}

DesktopWallpaper::~DesktopWallpaper() {
    // An empty callable removes the provider.
    registry_.SetLiveValue(HKEY_CURRENT_USER, kDesktopKey, QStringLiteral("Wallpaper"), {});
}

void DesktopWallpaper::SetBackend(const QString& name) {
    // Blank names become "auto"; others are trimmed and lower-cased, so "KDE " and "kde" are the
    // same choice.
    const QString n = name.trimmed().isEmpty() ? QStringLiteral("auto") : name.trimmed().toLower();
    // An existing backend under the same name is kept. Otherwise the old one is dropped, and
    // backend() builds the new one when next needed.
    if (backend_ && n == backendName_) return;
    backendName_ = n;
    backend_.reset();
}

// A null pointer is accepted: backend() then builds one from the kept backendName_ on next use.
void DesktopWallpaper::SetBackend(std::unique_ptr<WallpaperBackend> backend) {
    backend_ = std::move(backend);
    if (backend_) backendName_ = backend_->Name();
}

WallpaperBackend& DesktopWallpaper::backend() {
    if (!backend_) {
        // Detection, including probing the display for "auto", happens here, on first use, not
        // when the name is set.
        backend_ = MakeWallpaperBackend(backendName_, where_);
        qCInfo(lcDesktop) << "desktop backend" << backend_->Name();
    }
    return *backend_;
}

QString DesktopWallpaper::BackendName() {
    return backend().Name();
}

std::vector<QSize> DesktopWallpaper::MonitorSizes() {
    return backend().MonitorSizes();
}

bool DesktopWallpaper::IsPaintedFileName(const QString& fileName) {
    // The screen's painting, and those of monitors of other sizes beside it.
    static const QRegularExpression re(
        QStringLiteral("^muralo32-desktop-\\d+-\\d+(-\\d+x\\d+)?\\.png$"));
    // Matches the screen's painting, for example "muralo32-desktop-5-3.png", and its monitor
    // copies such as "muralo32-desktop-5-3-1280x1024.png".
    return re.match(fileName).hasMatch();
}

// Deletes every painting in `folder` except `keep` and the monitor copies that share its base
// name. An empty `keep` deletes them all.
void DesktopWallpaper::removeOtherPaintings(const QString& folder, const QString& keep) {
    const QDir dir(folder);
    const QString keepName = QFileInfo(keep).fileName();
    // A monitor's own painting goes with the screen's.
    const QString keepStem = QFileInfo(keep).completeBaseName() + u'-';
    for (const QString& name :
         dir.entryList({QStringLiteral("muralo32-desktop-*.png")}, QDir::Files)) {
        const bool kept = !keep.isEmpty() && (name == keepName || name.startsWith(keepStem));
        // The glob is looser than the painted-name pattern, so a file like
        // "muralo32-desktop-notes.png" survives.
        if (!kept && IsPaintedFileName(name)) QFile::remove(dir.filePath(name));
    }
}

// Builds the scene, shows it through the backend, and only after the desktop accepts does it
// update the last-change fields, delete older paintings and write "Wallpaper". Each early return
// leaves those untouched.
bool DesktopWallpaper::SetWallpaper(const QString& file, const QColor& desktopColor, QSize screen,
                                    const QString& folder, const QImage& picture,
                                    const MonitorFit& fit) {
    DesktopScene scene;
    scene.color = desktopColor;
    scene.screen = screen;
    // For colour alone the bitmap stays null, and tiling and origin keep the scene's defaults.
    if (!isNone(file)) {
        scene.bitmap = picture;
        scene.fit = fit;
        if (scene.bitmap.isNull()) {
            QImageReader reader(file);
            // Pixels are used as stored in the file, with no orientation tag applied.
            reader.setAutoTransform(false);
            scene.bitmap = reader.read();
            if (scene.bitmap.isNull()) {
                qCWarning(lcDesktop) << "wallpaper not set:" << file << reader.errorString();
                return false;
            }
        }
        // Any non-zero leading number tiles: "1" and "-1" both do, and a missing value reads as 0.
        scene.tiled = leadingInteger(registry_.ReadText(HKEY_CURRENT_USER, kDesktopKey,
                                                        QStringLiteral("TileWallpaper"))) != 0;
        scene.originX = leadingInteger(
            registry_.ReadText(HKEY_CURRENT_USER, kDesktopKey, QStringLiteral("WallpaperOriginX")));
        scene.originY = leadingInteger(
            registry_.ReadText(HKEY_CURRENT_USER, kDesktopKey, QStringLiteral("WallpaperOriginY")));
    }

    WallpaperBackend& desk = backend();
    QString error;
    bool shown = false;
    QString painted;
    if (desk.UsesFile()) {
        // A file backend needs a concrete size to paint. A scene backend receives `screen` as
        // given.
        if (screen.isEmpty()) {
            qCWarning(lcDesktop) << "wallpaper not set: no screen size";
            return false;
        }
        const QImage image = scene.Paint(screen);
        QDir().mkpath(folder);
        // Milliseconds plus a per-object serial give each change a new name, even two changes
        // within one millisecond. PaintingForMonitor relies on this to treat an existing copy as
        // this change's.
        painted = QDir(folder).filePath(QStringLiteral("muralo32-desktop-%1-%2.png")
                                            .arg(QDateTime::currentMSecsSinceEpoch())
                                            .arg(++serial_));
        // Deflated at its fastest level: a screen-sized file, read once.
        // The folder may be shared with other users: the picture is the
        // owner's alone.
        const QByteArray png = FastPngBytes(image);
        // An empty PNG leaves this value, so it is logged as a memory shortage.
        int failure = ENOMEM;
        // Mode 0600 keeps the file readable by its owner only.
        if (png.isEmpty() || !ReplaceFile(painted, png, &failure, 0600)) {
            qCWarning(lcDesktop) << "wallpaper not set: cannot write" << painted
                                 << WriteFailureReason(failure);
            return false;
        }
        shown = desk.ShowFile(painted, scene, &error);
        if (shown) {
            lastScene_ = scene;
            lastScreen_ = screen;
            lastFile_ = painted;
            // Older files are removed only after the desktop switched, so the file it showed stays
            // until it no longer needs it.
            removeOtherPaintings(folder, painted);
        } else {
            // This change's paintings, the monitors' too.
            QFile::remove(painted);
            // Monitor copies are named "<base>-WxH.png", so "<base>-*.png" finds exactly those
            // this ShowFile wrote.
            const QFileInfo info(painted);
            for (const QString& name : info.dir().entryList(
                     {info.completeBaseName() + QStringLiteral("-*.png")}, QDir::Files))
                QFile::remove(info.dir().filePath(name));
        }
    } else {
        shown = desk.ShowScene(scene, &error);
        if (shown) {
            lastScene_ = scene;
            // A 1x1 fallback keeps lastScreen_ non-empty, so LastPainting still paints the
            // colour-and-bitmap scene.
            lastScreen_ = screen.isEmpty() ? QSize(1, 1) : screen;
            lastFile_.clear();
            // No file is kept here, so every painting in the folder goes.
            removeOtherPaintings(folder, {});
        }
    }
    // The fitted pictures belong to this change alone.
    lastScene_.fit = nullptr;
    if (!shown) {
        qCWarning(lcDesktop) << "desktop" << desk.Name() << "did not take the wallpaper:" << error;
        return false;
    }
    // Written by the system itself when the profile is updated.
    registry_.WriteText(HKEY_CURRENT_USER, kDesktopKey, QStringLiteral("Wallpaper"),
                        isNone(file) ? QStringLiteral("(None)") : file);
    emit DesktopSettingsChanged();
    return true;
}

QImage DesktopWallpaper::LastPainting() const {
    // Empty before any accepted change.
    if (lastScreen_.isEmpty()) return {};
    // Repainted from the kept scene on each call, not read back from lastFile_.
    return lastScene_.Paint(lastScreen_);
}

// May create the backend. Returns nullopt when the desktop cannot say, reports an empty value, or
// shows one of this program's paintings, judged by file name alone.
std::optional<QString> DesktopWallpaper::CurrentWallpaperValue() {
    const std::optional<QString> current = backend().CurrentPicture();
    if (!current || current->isEmpty()) return std::nullopt;
    if (IsPaintedFileName(QFileInfo(*current).fileName())) return std::nullopt;
    return current;
}

} // namespace muralo
