/*
 * Turns a rendered wallpaper file into the desktop's state. ApplyWallpaper writes the record's
 * tiling and origins to the registry store, picks and starts its sound, then hands off to
 * SetDesktopWallpaper. SetDesktopWallpaper saves FileAlias and calls the desktop with the
 * program's colour, screen size and temporary folder. ClearScreen reuses that same call with
 * "(None)" and removes the temporary bitmap. ChooseTiling writes the tiling choice either into
 * each selected record or into the queue header; it and ClearScreen check the shared Program's
 * flags before acting.
 */
#include "engine/DesktopApplication.h"

#include "app/Guards.h"
#include "app/PathHelpers.h"
#include "app/TextRules.h"
#include "platform/store/SafeFile.h"
#include "queue/ListOperations.h"

#include <QColor>
#include <QDir>

namespace muralo {

QString DesktopKey() {
    return QStringLiteral("Control Panel\\Desktop");
}

// Only the zero test counts: any non-zero tiled, such as -1, writes "1".
void WriteTiling(RegistryStore& registry, int tiled) {
    WriteRegistryText(registry, HKEY_CURRENT_USER, DesktopKey(), QStringLiteral("TileWallpaper"),
                      tiled != 0 ? QStringLiteral("1") : QStringLiteral("0"));
}

// X is written before Y, each through its own registry write; the first write's outcome does not
// stop the second.
void WriteOrigins(RegistryStore& registry, int originX, int originY) {
    WriteRegistryText(registry, HKEY_CURRENT_USER, DesktopKey(), QStringLiteral("wallpaperoriginx"),
                      QString::number(originX));
    WriteRegistryText(registry, HKEY_CURRENT_USER, DesktopKey(), QStringLiteral("wallpaperoriginy"),
                      QString::number(originY));
}

int ReadWallpaperOriginX(const RegistryStore& registry) {
    return IntegerValue(ReadRegistryText(registry, HKEY_CURRENT_USER, DesktopKey(),
                                         QStringLiteral("WallpaperOriginX")));
}

int ReadWallpaperOriginY(const RegistryStore& registry) {
    return IntegerValue(ReadRegistryText(registry, HKEY_CURRENT_USER, DesktopKey(),
                                         QStringLiteral("WallpaperOriginY")));
}

// Any axis other than 0 reads Y, so axis 5 also gives the Y origin.
int ShownWallpaperOrigin(const Program& p, const RegistryStore& registry, int axis) {
    if (p.CurrentWallpaperName == u"(None)") return 0;
    return axis == 0 ? ReadWallpaperOriginX(registry) : ReadWallpaperOriginY(registry);
}

QString WallpaperSoundFor(const ImageEntry& entry, const QueueHeader& header,
                          const QString& defaultSoundFile) {
    // SoundOption 0 follows the queue: NoDefaultSound 0 gives the default file, and any other
    // value gives none. Option 2 uses the record's own file trimmed, so "  chime.wav " becomes
    // "chime.wav". Option 1 and any other value give empty text, which ApplyWallpaper takes as no
    // sound.
    if (entry.SoundOption == 0 && header.NoDefaultSound == 0) return defaultSoundFile;
    if (entry.SoundOption == 2) return entry.SoundFile.trimmed();
    return {};
}

void PlayWallpaperSound(SoundPlayer& sound, const QString& path) {
    sound.Play(path);
}

void DesktopApplication::ApplyWallpaper(const QString& file, const ImageEntry& entry,
                                        const QImage& picture, const MonitorFit& fit) {
    const ImageEntry e = entry; // the entry may be CurrentEntry itself
    // The registry values are written before the sound starts and before the desktop call.
    WriteTiling(c_.registry, e.Tiled);
    WriteOrigins(c_.registry, e.OriginX, e.OriginY);
    const QString sound = WallpaperSoundFor(e, c_.queue.Header, c_.p.DefaultSoundFile);
    if (!sound.isEmpty()) PlayWallpaperSound(sound_, sound);
    SetDesktopWallpaper(file, picture, fit);
}

void DesktopApplication::SetDesktopWallpaper(const QString& file, const QImage& picture,
                                             const MonitorFit& fit) {
    // FileAlias is saved first, even for "(None)", so the setting names whatever the desktop was
    // last asked to show.
    c_.SaveSetting(QStringLiteral("FileAlias"), c_.p.CurrentWallpaperName);
    const Rgb& rgb = c_.p.DesktopColor;
    // An empty TempFolder falls back to the system temporary path.
    const QString folder = c_.p.TempFolder.isEmpty() ? QDir::tempPath() : c_.p.TempFolder;
    // A desktop that cannot show the file is not reported; the platform
    // layer logs why.
    desktop_.SetWallpaper(file, QColor(rgb.r, rgb.g, rgb.b),
                          QSize(c_.p.ScreenWidth, c_.p.ScreenHeight), folder, picture, fit);
}

void DesktopApplication::ClearScreen() {
    // A change under way would put its picture up after this; at exit the
    // change gives up at its next checkpoint, so the screen is cleared.
    if (ChangeRunning(c_.p) && !c_.p.ShuttingDown) return;
    // The name is set before SetDesktopWallpaper so that FileAlias is saved as "(None)".
    c_.p.CurrentWallpaperName = QStringLiteral("(None)");
    SetDesktopWallpaper(QStringLiteral("(None)"));
    // The selection and the properties panel are refreshed only while the main window is visible.
    if (c_.ui.IsMainWindowVisible()) {
        ClearSelection(c_);
        c_.ui.RefreshPropertiesPanel();
    }
    // The bitmap is removed only when a path is set and the file exists there.
    if (!c_.p.TempBitmapPath.isEmpty() && FileExists(c_.p.TempBitmapPath))
        RemoveFile(c_.p.TempBitmapPath);
}

void DesktopApplication::ChooseTiling(bool tiled) {
    // While the interface or a change is busy nothing happens, and TilingChoice keeps its previous
    // value.
    if (c_.p.UiBusy || ChangeRunning(c_.p)) return;
    c_.p.TilingChoice = tiled ? Tiling::Tiled : Tiling::Single;
    if (c_.p.SelectionState != Selection::Nothing) {
        // FileBusy is checked only on this path, which reads and writes records; by this point
        // TilingChoice has already changed.
        if (c_.p.UiBusy || c_.p.FileBusy) return;
        c_.ui.ShowHourglass();
        // Starting each search at row + 1 walks the selected rows in order, with rows numbered
        // from 1; a result of 0 or less ends the loop.
        for (int row = FirstSelectedRow(c_, 1); row > 0; row = FirstSelectedRow(c_, row + 1)) {
            const int slot = c_.queue.RecordOf(c_.list.Row(row).Position());
            // A record that cannot be read or written is skipped.
            if (!c_.queue.ReadEntry(slot)) continue;
            c_.queue.CurrentEntry.Tiled = static_cast<int16_t>(c_.p.TilingChoice);
            // The icon is taken from CurrentEntry after the change and before the write, so the
            // list shows the new tiling whatever WriteEntry returns.
            c_.list.SetRowIcon(row, ImageStatusIcon(c_.queue));
            c_.queue.WriteEntry(c_.queue.Path(), slot);
        }
        c_.ui.RefreshPropertiesPanel();
        c_.ui.RestorePointer();
        return;
    }
    const auto tiled16 = static_cast<int16_t>(c_.p.TilingChoice);
    // The queue's default tiling; one its file refuses is not taken, and
    // the panel shows the default again.
    if (!c_.ChangeHeaderOrSay([tiled16](QueueHeader& h) { h.DefaultTiled = tiled16; })) {
        // Only -1 is read as tiled when restoring, so a header value of 0, or any other number,
        // shows Single.
        c_.p.TilingChoice = c_.queue.Header.DefaultTiled == -1 ? Tiling::Tiled : Tiling::Single;
        c_.ui.RefreshPropertiesPanel();
    }
}

} // namespace muralo
