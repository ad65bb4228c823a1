#pragma once
// The wallpaper change: one queued image made the desktop wallpaper,
// through the temporary bitmap when it has to be decoded, resized,
// gamma-corrected or reduced to the screen's colours.

#include "app/Program.h"
#include "app/UserInterface.h"
#include "platform/imaging/Picbuf.h"
#include "platform/wallpaper/WallpaperBackend.h"
#include "queue/Queue.h"

#include <QSize>
#include <QString>
#include <vector>

namespace muralo {

// The desktop hand-off: writes the desktop's tiling and origin values for
// the record, plays its sound and points the desktop at the file.
// Implemented by the desktop wallpaper application; tests record the calls.
class WallpaperApplier {
public:
    virtual ~WallpaperApplier() = default;
    // entry is the record being shown (CurrentEntry). picture is what the
    // file holds when it was just written from memory, so the desktop need
    // not read it back; null otherwise. fit renders the record for a
    // monitor of another size than the screen's; empty when every monitor
    // shows the same picture.
    virtual void ApplyWallpaper(const QString& wallpaperFile, const ImageEntry& entry,
                                const QImage& picture, const MonitorFit& fit) = 0;
    // The sizes of the monitors the desktop shows a picture of their own
    // size on, asked before the decode, so that the pictures for monitors
    // of other sizes than the screen's are made beside the screen's.
    virtual std::vector<QSize> MonitorSizes() { return {}; }
};

// The two imaging buffers of the main window and what a change works on.
struct Renderer {
    Program& p;
    Queue& queue;
    UserInterface& ui;
    Picbuf WorkingBuffer; // the image being rendered, from load to store
    Picbuf ScratchBuffer; // thumbnails and resized copies; empty between uses
    // Changes whose bitmap could not be written (each was reported; the
    // desktop had the picture from memory).
    int FailedStores = 0;

    Renderer(Program& program, Queue& q, UserInterface& u) : p(program), queue(q), ui(u) {}
};

// Makes the image in slot r the wallpaper. The caller has set
// CurrentPosition. True when the desktop was pointed at the image.
bool MakeWallpaper(Renderer& r, WallpaperApplier& applier, int slot);

} // namespace muralo
