#pragma once
// Handing a finished wallpaper file to the desktop: the desktop's tiling
// and origin values for the image, its sound, the name of the source image
// behind the temporary bitmap, and the desktop call itself. Also clearing
// the screen, reading the desktop's origins back, and the main window's
// tiling choice for new and selected images.

#include "platform/system/SoundPlayer.h"
#include "platform/wallpaper/DesktopWallpaper.h"
#include "queue/QueueContext.h"

#include <QString>

namespace muralo {

// The desktop's values under "Control Panel\Desktop".
QString DesktopKey();

// "TileWallpaper" = "1" when tiled is non-zero, else "0".
void WriteTiling(RegistryStore& registry, int tiled);
// "wallpaperoriginx", then "wallpaperoriginy", each as a whole number.
void WriteOrigins(RegistryStore& registry, int originX, int originY);
// The desktop's "WallpaperOriginX" / "WallpaperOriginY": the text's leading
// number rounded to a whole number, 0 when missing or not a number.
int ReadWallpaperOriginX(const RegistryStore& registry);
int ReadWallpaperOriginY(const RegistryStore& registry);
// The desktop's origin on an axis (0 X, 1 Y) as the properties panel shows
// it: with the screen cleared ("(None)") both are 0, the centre.
int ShownWallpaperOrigin(const Program& p, const RegistryStore& registry, int axis);

// The sound for an image: the default sound file for SoundOption 0 when the
// queue allows default sounds, the record's own trimmed SoundFile for
// SoundOption 2, else none (empty text).
QString WallpaperSoundFor(const ImageEntry& entry, const QueueHeader& header,
                          const QString& defaultSoundFile);

// Starts a WAV file without waiting; nothing happens when it cannot play or
// a sound is still playing.
void PlayWallpaperSound(SoundPlayer& sound, const QString& path);

// The desktop application's operations on the program's state.
class DesktopApplication {
public:
    DesktopApplication(QueueContext& context, DesktopWallpaper& desktop, SoundPlayer& sound)
        : c_(context), desktop_(desktop), sound_(sound) {}

    // CurrentEntry's tiling and origins, its sound, then the desktop call.
    void ApplyWallpaper(const QString& file) { ApplyWallpaper(file, c_.queue.CurrentEntry); }
    // The same for a record the caller holds (the renderer's hand-off);
    // picture, when not null, is what the file holds, and fit gives the
    // picture for monitors of other sizes.
    void ApplyWallpaper(const QString& file, const ImageEntry& entry, const QImage& picture = {},
                        const MonitorFit& fit = {});
    // Saves FileAlias (CurrentWallpaperName), then has the desktop show the
    // file, or no wallpaper for "(None)". A picture the caller still holds
    // in memory saves the desktop reading the file back.
    void SetDesktopWallpaper(const QString& file, const QImage& picture = {},
                             const MonitorFit& fit = {});
    // No wallpaper: the desktop colour alone; the temporary bitmap goes.
    void ClearScreen();

    int ReadWallpaperOriginX() const { return muralo::ReadWallpaperOriginX(c_.registry); }
    int ReadWallpaperOriginY() const { return muralo::ReadWallpaperOriginY(c_.registry); }

    // The tiling buttons Option1(0) "Tiled" (true) and Option1(1) "Single
    // Image" (false), and the menu items that choose them.
    void ChooseTiling(bool tiled);

    DesktopWallpaper& desktop() { return desktop_; }
    SoundPlayer& sound() { return sound_; }

private:
    QueueContext& c_;
    DesktopWallpaper& desktop_;
    SoundPlayer& sound_;
};

} // namespace muralo
