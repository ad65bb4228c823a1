#include "engine/Wallpaper.h"

#include "app/PathHelpers.h"
#include "engine/FileErrors.h"
#include "engine/ImageOps.h"
#include "platform/ShrinkingDecoder.h"

#include <QDateTime>

namespace muralo {

namespace {

constexpr int kTries = 11;

bool isBitmapExtension(const QString& ext) {
    const QString e = ext.toUpper();
    return e == ".BMP" || e == ".RLE";
}

void emptyBuffer(Picbuf& b) {
    b.AssignMode = 0;
    b.Clear();
}

// How a JPEG or PNG is best decoded for this change. A picture that will
// be shrunk goes straight to the resize target through the shrinking
// decoder when it takes the file and the target still serves the
// thumbnail; otherwise a JPEG is decoded at the smallest DCT scale that
// covers the target (and the thumbnail), and anything shown at its own
// size is decoded whole.
struct DecodePlan {
    QSize hint;     // Picbuf::DecodeHint
    QSize shrinkTo; // Picbuf::ShrinkTo
};

DecodePlan decodePlan(Renderer& r, const QString& fullPath, int c) {
    if (c != FormatJpg && c != FormatPng) return {};
    QSize s;
    bool shrinkable = false;
    if (const auto facts =
            ReadHeaderFacts(fullPath, c == FormatJpg ? ShrinkFormat::Jpeg : ShrinkFormat::Png)) {
        s = facts->size;
        shrinkable = facts->shrinkable;
    } else if (c == FormatJpg) {
        // A header this reader cannot follow may still tell the toolkit.
        Picbuf probe;
        probe.FileName = fullPath;
        probe.ImageFormat = c;
        s = probe.ReadImageSize();
    }
    if (!s.isValid()) return {};
    const int keepW = r.p.TargetWidth, keepH = r.p.TargetHeight;
    DecodePlan plan;
    if (PlanResize(r.p, r.queue.CurrentEntry, r.queue.Header, s.width(), s.height())) {
        const QSize target(r.p.TargetWidth, r.p.TargetHeight);
        const QSize thumb = ThumbnailSize(s.width(), s.height());
        if (shrinkable && target != s && target.width() <= s.width() &&
            target.height() <= s.height() && target.width() >= thumb.width() &&
            target.height() >= thumb.height())
            plan.shrinkTo = target;
        else if (c == FormatJpg)
            plan.hint = target.expandedTo(thumb);
    }
    r.p.TargetWidth = keepW;
    r.p.TargetHeight = keepH;
    return plan;
}

} // namespace

bool MakeWallpaper(Renderer& r, WallpaperApplier& applier, int slot) {
    Program& p = r.p;
    Queue& q = r.queue;
    ImageEntry& e = q.CurrentEntry;
    QueueHeader& hd = q.Header;

    // Another change, a queue access, a user-interface operation, an image
    // load or the positioning window: back off, changing nothing.
    if (p.ChangeInProgress || p.PositioningOpen || p.FileBusy || p.UiBusy || p.LoadingImage)
        return false;

    // The change starts: the countdown begins again from the full interval.
    p.ChangeInProgress = true;
    p.EntryChanged = false;
    p.Countdown = p.ChangeInterval;
    if (p.TimerOnFlag) r.ui.ShowCountdown(p.Countdown);

    // The record of the image to show.
    bool read = false;
    for (int i = 0; i < kTries && !read; ++i)
        read = q.ReadEntry(slot);
    if (!read) {
        p.ChangeInProgress = false;
        return false;
    }

    const QString path = e.Path.trimmed();

    auto finish = [&](bool result) {
        // Every end: the position shown and a refreshed record are saved.
        hd.LastShown = int16_t(p.CurrentPosition);
        p.UiBusy = false;
        if (p.EntryChanged) {
            for (int i = 0; i < kTries; ++i)
                if (q.WriteEntry(q.Path(), slot)) break;
        }
        q.SaveHeader();
        p.ChangeInProgress = false;
        return result;
    };
    auto errorPath = [&](int err) {
        if (p.ShowFileErrorsFlag) ShowFileError(r.ui, err, path);
        p.LoadingImage = false;
        p.FileBusy = false;
        return finish(false);
    };

    // A changed file makes the cached facts stale.
    QDateTime modified;
    if (int err = FileModifiedTime(path, modified)) return errorPath(err);
    if (!FileDateMatches(e.FileDate, modified)) e.FileDate = FileDateValue::NotExamined();

    // Bitmaps can go to the desktop without being written again.
    const PathParts parts = SplitPath(path);
    const bool bitmapFile = isBitmapExtension(parts.Extension);

    // A current bitmap that needs nothing done goes to the desktop as it is.
    const bool candidate = e.ResizeMethod == 0 || e.ResizeMethod == 1 ||
                           (e.ResizeMethod == 3 && !(hd.SmallMethod == 2 && hd.LargeMethod == 2));
    const bool recordNeedsFewerColours = p.ScreenDepth < 15 && p.ScreenDepth < e.ColorDepth;
    const bool skipLoad = e.HasThumbnail != 0 && hd.GammaOn == 0 && !candidate && bitmapFile &&
                          !recordNeedsFewerColours && e.FileDate.IsDate();

    bool resize = false;
    if (!skipLoad) {
        // The format by the file's extension.
        const int c = ImageFormatOf(parts.Extension);
        if (c == FormatNone) {
            r.ui.MessageBox(path + " is not a recognized file type.", MsgButtons::Ok);
            p.ChangeInProgress = false;
            return false;
        }

        // The decode runs off this thread; the flags keep events that
        // arrive meanwhile from starting anything that would interfere.
        p.LoadingImage = true;
        r.WorkingBuffer.BackColor = QColor(p.DesktopColor.r, p.DesktopColor.g, p.DesktopColor.b);
        const DecodePlan plan = decodePlan(r, parts.FullPath, c);
        r.WorkingBuffer.ShrinkTo = plan.shrinkTo;
        int err = LoadImageFileWaiting(r.WorkingBuffer, parts.FullPath, 0, c, plan.hint);
        r.WorkingBuffer.ShrinkTo = QSize();
        if (err && c == FormatIco) {
            LoadIconImage(r.WorkingBuffer, parts.FullPath);
            err = 0;
        }
        if (err && err != PicNothingDone) return errorPath(err);

        // The program closed while the decode ran: stop, touching nothing.
        if (p.ShuttingDown) {
            p.UiBusy = p.LoadingImage = p.ChangeInProgress = false;
            return false;
        }
        p.LoadingImage = false;
        e.ImageWidth = int16_t(std::min(r.WorkingBuffer.SourceWidth(), 32767));
        e.ImageHeight = int16_t(std::min(r.WorkingBuffer.SourceHeight(), 32767));

        // The size the image is shown at.
        resize = PlanResize(p, e, hd, e.ImageWidth, e.ImageHeight);

        // A stale or missing thumbnail is made again; a failure leaves the
        // record's facts as they were.
        QDateTime now;
        const bool dateChanged =
            FileModifiedTime(path, now) != 0 || !FileDateMatches(e.FileDate, now);
        if (dateChanged || e.HasThumbnail == 0) {
            MakeThumbnail(p, r.ui, e, r.ScratchBuffer, r.WorkingBuffer);
            if (p.ShuttingDown) return false;
            emptyBuffer(r.ScratchBuffer);
        }

        // Resized to the planned size.
        if (resize) {
            err = ResizeBuffer(p, r.WorkingBuffer, r.ScratchBuffer, p.TargetWidth, p.TargetHeight);
            emptyBuffer(r.ScratchBuffer);
            if (err && err != PicNothingDone) return errorPath(err);
            if (p.ShuttingDown) return false;
        }

        // The queue's gamma correction.
        if (hd.GammaOn != 0 && p.GammaValue != 1.0f) {
            err = r.WorkingBuffer.ApplyGamma(GammaParameter(p.GammaValue));
            if (err && err != PicNothingDone) return errorPath(err);
            if (p.ShuttingDown) return false;
        }
    }

    // The wallpaper file: the image itself, or the bitmap written from the
    // buffer when the image was changed or is not a bitmap.
    QString wallpaperFile = path;
    QImage picture;
    std::optional<StoreInBackground> storing;
    const bool writeBitmap = !bitmapFile || (p.ScreenDepth < 15 && p.ScreenDepth < e.ColorDepth) ||
                             resize || hd.GammaOn != 0;
    if (writeBitmap) {
        if (p.ScreenDepth < 15 && p.ScreenDepth < r.WorkingBuffer.ColorDepth()) {
            FitColorsToScreen(r.ui, r.WorkingBuffer, p.ScreenDepth);
            if (p.ShuttingDown) return false;
        }
        if (r.WorkingBuffer.ImageState() != 1) {
            p.UiBusy = false;
            p.ChangeInProgress = false;
            return false;
        }
        // The bitmap is written while the desktop takes the picture from
        // memory; a failure is reported once the desktop has it.
        storing.emplace(p, r.ui, p.TempBitmapPath, r.WorkingBuffer, FormatBmp, 0);
        picture = r.WorkingBuffer.Image();
        wallpaperFile = p.TempBitmapPath;
    }

    // The image becomes the current wallpaper.
    p.CurrentWallpaperName = path;
    r.WorkingBuffer.AssignMode = 0;
    p.UiBusy = true;

    // The desktop takes it.
    applier.ApplyWallpaper(wallpaperFile, e, picture);
    if (storing) {
        storing->Finish();
        if (p.ShuttingDown) return false;
    }
    return finish(true);
}

} // namespace muralo
