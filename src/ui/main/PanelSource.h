#pragma once
// What the properties panel and the preview show, and where they get it:
// plain values the queue adapter fills (QueueWindowSource) without knowing
// the window.

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace muralo {

// The queue's defaults the panel shows with nothing selected.
struct PanelQueueDefaults {
    int SmallMethod = 0;
    int LargeMethod = 0;
    int DefaultTiled = 0;
    int NoDefaultSound = 0;
};

// One image as the panel and the preview show it: the record's values and
// what the rules made of them (status picture, PlanResize's answer and
// target), and its thumbnail.
struct PanelImage {
    QString Path;
    int Tiled = 0;
    int ResizeMethod = 3;
    int ImageWidth = 0;
    int ImageHeight = 0;
    int ColorDepth = 0;
    int OriginX = 0;
    int OriginY = 0;
    int SoundOption = 0;
    QString SoundFile;
    int StatusPicture = 4;
    bool PlanResized = false;
    int TargetWidth = 0;
    int TargetHeight = 0;
    QImage Thumbnail;
    QPixmap StatusIcon;

    // True when the image is shown resized: its status picture lets
    // PlanResize decide and PlanResize said so.
    bool Resized() const;
    // The size the image is shown at: the target when resized, else its own.
    QSize ShownSize() const;
};

// Where the panel and the preview get their facts from: the open queue and
// CurrentEntry.
class PanelSource {
public:
    virtual ~PanelSource() = default;
    virtual PanelQueueDefaults QueueDefaults() { return {}; }
    // The image of CurrentEntry, its thumbnail brought up to date; nullopt
    // ends the refresh silently (file missing, unreadable).
    virtual std::optional<PanelImage> CurrentImage() { return std::nullopt; }
    // The path of the first selected row's image; nullopt when none can be
    // read.
    virtual std::optional<QString> FirstSelectedPath() { return std::nullopt; }
    // True when a row of the queue list is selected.
    virtual bool AnyRowSelected() { return false; }
    // The queue list's ClearSelection.
    virtual void ClearSelection() {}
    // ReadCurrentWallpaperName; nullopt keeps the name the program has.
    virtual std::optional<QString> ReadCurrentWallpaperName() { return std::nullopt; }
    // The queue-file menu's names (the .qu2 files of the queue's folder),
    // and opening entry i of it. Without a queue, the folder of QueueName is
    // listed and the choice is reported by queueFileChosen.
    virtual std::optional<QStringList> QueueFileMenu() { return std::nullopt; }
    virtual bool OpenListedQueue(int /*i*/) { return false; }
};

} // namespace muralo
