/*
 * Serves the main window's panel from the open queue context: defaults from the queue header, the
 * current entry as a PanelImage, and the list's selection. CurrentImage first runs
 * bringThumbnailUpToDate, which may decode the picture and write the record back, then fills the
 * panel data and loads the stored thumbnail. Both steps share the two work buffers, and each
 * clears them before returning, so nothing stays decoded between calls.
 */
#include "ui/main/QueueWindowSource.h"

#include "app/PathHelpers.h"
#include "engine/ImageOps.h"
#include "queue/ListOperations.h"
#include "queue/QueueFiles.h"
#include "ui/main/ImageList.h"
#include "ui/main/PanelTexts.h"

namespace muralo {

namespace {
// A load result counted as success alongside 0.
constexpr int kNothingDone = 20166; // the component's "carry on" code
}

PanelQueueDefaults QueueWindowSource::QueueDefaults() {
    const QueueHeader& h = c_.queue.Header;
    return {h.SmallMethod, h.LargeMethod, h.DefaultTiled, h.NoDefaultSound};
}

bool QueueWindowSource::bringThumbnailUpToDate() {
    Program& p = c_.p;
    ImageEntry& e = c_.queue.CurrentEntry;
    const QString path = e.Path.trimmed();
    QDateTime modified;
    // A missing file ends the refresh without a word.
    if (FileModifiedTime(path, modified) != 0) return false;
    // This path skips decoding when the stored file date still matches and the stored thumbnail
    // can be read.
    if (FileDateMatches(e.FileDate, modified) && StoredThumbnailReadable(e)) return true;

    const int format = ImageFormatOf(SplitPath(path).Extension);
    // Format 0 means the extension is not recognised, and unlike a missing file the person is
    // told.
    if (format == 0) {
        c_.ui.MessageBox(path + QStringLiteral(" is not a recognized file type."));
        return false;
    }
    // Every exit after this point calls RestorePointer once, which keeps the hourglass count
    // balanced.
    c_.ui.ShowHourglass();
    // Empties both work buffers, resetting AssignMode first, on the failure path and on the
    // success path.
    auto release = [this] {
        for (Picbuf& b : work_) {
            b.AssignMode = 0;
            b.Clear();
        }
    };
    // Decoded no larger than the thumbnail needs; the buffer keeps the
    // file's own size for the record.
    int err = LoadImageFile(work_[1], path, 0, format, QSize(152, 114));
    bool ok = err == 0 || err == kNothingDone;
    if (ok) ok = MakeThumbnail(p, c_.ui, e, work_[0], work_[1]);
    if (!ok && format == 8) {
        // Icons the icon decoder cannot read go the icon road.
        LoadIconImage(work_[1], path);
        ok = MakeThumbnail(p, c_.ui, e, work_[0], work_[1]);
    }
    if (!ok) {
        release();
        c_.ui.RestorePointer();
        return false;
    }
    // Counted only when a thumbnail was actually rebuilt, never on the fast path.
    ++rebuilt_;
    // A write that fails on every try is not reported, and the refresh still returns true.
    for (int tries = 0; tries < Queue::kSaveTries; ++tries)
        if (c_.queue.WriteEntry(c_.queue.Path(), p.CurrentRecordNumber)) break;
    release();
    c_.ui.RestorePointer();
    return true;
}

std::optional<PanelImage> QueueWindowSource::CurrentImage() {
    Program& p = c_.p;
    if (p.FileBusy) return std::nullopt;
    if (!bringThumbnailUpToDate()) return std::nullopt;
    const ImageEntry& e = c_.queue.CurrentEntry;
    const int icon = ImageStatusIcon(c_.queue);
    // Rows are numbered from 1, and a current row outside the list gets no icon update.
    if (p.CurrentRow >= 1 && p.CurrentRow <= c_.list.Count())
        c_.list.SetRowIcon(p.CurrentRow, icon);

    PanelImage img;
    img.Path = e.Path.trimmed();
    img.Tiled = e.Tiled;
    img.ResizeMethod = e.ResizeMethod;
    img.ImageWidth = e.ImageWidth;
    img.ImageHeight = e.ImageHeight;
    img.ColorDepth = e.ColorDepth;
    img.OriginX = e.OriginX;
    img.OriginY = e.OriginY;
    img.SoundOption = e.SoundOption;
    img.SoundFile = e.SoundFile;
    img.StatusPicture = icon;
    // These are seeded with the image's own size before PlanResize, which may change them, so the
    // values read back below are the planned target when resizing applies and the image size
    // otherwise.
    p.TargetWidth = e.ImageWidth;
    p.TargetHeight = e.ImageHeight;
    if (PictureMayResize(icon))
        img.PlanResized = PlanResize(p, e, c_.queue.Header, e.ImageWidth, e.ImageHeight);
    img.TargetWidth = p.TargetWidth;
    img.TargetHeight = p.TargetHeight;
    // The hook, when set, takes precedence over the 16-pixel image-list picture.
    img.StatusIcon = StatusPicture ? StatusPicture(icon) : ImageListPicture(icon, 16);
    Picbuf& thumb = work_[1];
    // The stored thumbnail is loaded into work_[1]. On an 8-bit screen a 24-bit thumbnail gets
    // fitted colours, while a 16-bit screen never does.
    if (LoadThumbnail(p, e, thumb)) {
        // A palette screen shows the thumbnail in colours it can realise.
        // The palette is the toolkit's business: the clipboard is left alone.
        if (p.ScreenDepth < 15 && p.ScreenDepth < thumb.ColorDepth())
            FitColorsToScreen(c_.ui, thumb, p.ScreenDepth);
        img.Thumbnail = thumb.Image();
    }
    thumb.AssignMode = 0;
    thumb.Clear();
    return img;
}

std::optional<QString> QueueWindowSource::FirstSelectedPath() {
    const int row = c_.list.FirstSelectedRow(1);
    if (row < 1) return std::nullopt;
    // The row's position maps to a record slot. The read loads that record into CurrentEntry,
    // replacing the entry that was current.
    const int slot = c_.queue.RecordOf(c_.list.Row(row).Position());
    for (int tries = 0; tries < Queue::kSaveTries; ++tries)
        if (c_.queue.ReadEntry(slot)) return c_.queue.CurrentEntry.Path.trimmed();
    return std::nullopt;
}

bool QueueWindowSource::AnyRowSelected() {
    return c_.list.FirstSelectedRow(1) >= 1;
}

void QueueWindowSource::ClearSelection() {
    muralo::ClearSelection(c_);
}

std::optional<QString> QueueWindowSource::ReadCurrentWallpaperName() {
    return muralo::ReadCurrentWallpaperName(c_);
}

std::optional<QStringList> QueueWindowSource::QueueFileMenu() {
    RebuildQueueFileMenu(c_);
    return c_.view.QueueFileMenu;
}

bool QueueWindowSource::OpenListedQueue(int i) {
    // Reports true whatever the call did.
    muralo::OpenListedQueue(c_, i);
    return true;
}

} // namespace muralo
