#pragma once
// What the main window shows of the open queue: the defaults, the selected
// image with its thumbnail brought up to date, and the queue list's
// selection, through the queue layer's operations.

#include "platform/imaging/Picbuf.h"
#include "queue/QueueContext.h"
#include "ui/main/PanelSource.h"

#include <functional>

namespace muralo {

class QueueWindowSource : public PanelSource {
public:
    explicit QueueWindowSource(QueueContext& c) : c_(c) {}

    // The small status pictures of ImageList1 by number; none when unset.
    std::function<QPixmap(int)> StatusPicture;

    PanelQueueDefaults QueueDefaults() override;
    std::optional<PanelImage> CurrentImage() override;
    std::optional<QString> FirstSelectedPath() override;
    bool AnyRowSelected() override;
    void ClearSelection() override;
    std::optional<QString> ReadCurrentWallpaperName() override;
    std::optional<QStringList> QueueFileMenu() override;
    bool OpenListedQueue(int i) override;

    // How many thumbnails were rebuilt (for checks).
    int ThumbnailsRebuilt() const { return rebuilt_; }

private:
    // The start of the preview refresh: the thumbnail checked against the
    // file and rebuilt when stale, the record written back. False ends the
    // refresh.
    bool bringThumbnailUpToDate();

    QueueContext& c_;
    Picbuf work_[2]; // picWork(0), picWork(1)
    int rebuilt_ = 0;
};

} // namespace muralo
