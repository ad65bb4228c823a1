#pragma once
// The desktop's "set wallpaper" service: what SystemParametersInfoA with
// SPI_SETDESKWALLPAPER, "write the user profile" and "broadcast the change"
// does on Windows. It reads the desktop values "TileWallpaper",
// "WallpaperOriginX" and "WallpaperOriginY" from the per-user store as the
// Windows desktop does, paints the screen, hands it to the running desktop
// through a wallpaper backend, records "Wallpaper" and announces the change.

#include "platform/wallpaper/WallpaperBackend.h"

#include <QObject>
#include <memory>

namespace muralo {

class RegistryStore;

class DesktopWallpaper : public QObject {
    Q_OBJECT
public:
    // Installs itself as the live provider of the desktop's "Wallpaper"
    // value in the store; the store must outlive this object.
    explicit DesktopWallpaper(RegistryStore& registry,
                              DesktopEnvironment where = DesktopEnvironment(),
                              QObject* parent = nullptr);
    ~DesktopWallpaper() override;

    // "auto", "x11", "gnome", "kde", "xfce", "lxqt", "sway" or "file"; an unknown
    // name chooses as "auto" does.
    void SetBackend(const QString& name);
    // The backend in use, after "auto" has chosen.
    QString BackendName();
    // The sizes of the monitors the backend shows a picture of their own
    // size on (WallpaperBackend::MonitorSizes).
    std::vector<QSize> MonitorSizes();
    // For tests and special set-ups: a backend of the caller's own.
    void SetBackend(std::unique_ptr<WallpaperBackend> backend);

    // Shows `file` as the wallpaper, or the desktop colour alone for
    // "(None)" or empty text, painted on a screen of the given size. Files
    // for the desktop go to `folder` under a new name each time; the
    // previous ones are removed once the desktop has switched. False when
    // the bitmap cannot be read or the desktop refused; the reason goes to
    // the log and the desktop keeps what it showed. A caller that has just
    // written the file from memory passes that picture, and the file is
    // not read back. A desktop painted monitor by monitor asks `fit` for
    // the picture of a monitor whose size differs from `screen`.
    bool SetWallpaper(const QString& file, const QColor& desktopColor, QSize screen,
                      const QString& folder, const QImage& picture = {},
                      const MonitorFit& fit = {});

    // The last screen image handed to the desktop (painted when asked),
    // and its file when the backend takes a file.
    QImage LastPainting() const;
    QString LastPaintedFile() const { return lastFile_; }

    // The desktop's own current picture when it differs from what we set
    // (the user changed it elsewhere); nullopt when unknown or ours.
    std::optional<QString> CurrentWallpaperValue();

    static bool IsPaintedFileName(const QString& fileName);

signals:
    // The desktop's settings changed (Windows' WM_WININICHANGE).
    void DesktopSettingsChanged();

private:
    WallpaperBackend& backend();
    void removeOtherPaintings(const QString& folder, const QString& keep);

    RegistryStore& registry_;
    DesktopEnvironment where_;
    QString backendName_ = QStringLiteral("auto");
    std::unique_ptr<WallpaperBackend> backend_;
    DesktopScene lastScene_;
    QSize lastScreen_;
    QString lastFile_;
    int serial_ = 0;
};

} // namespace muralo
