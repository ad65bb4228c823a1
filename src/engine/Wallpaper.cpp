#include "engine/Wallpaper.h"

#include "app/Guards.h"
#include "app/PathHelpers.h"
#include "engine/FileErrors.h"
#include "engine/ImageOps.h"
#include "platform/imaging/ShrinkingDecoder.h"
#include "platform/store/SafeFile.h"
#include "queue/RawFile.h"

#include <QDateTime>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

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

// How a JPEG, PNG, WebP, HEIF or AVIF is best decoded for this change. A
// picture that will be shrunk goes straight to the resize target through
// the shrinking decoder (or libwebp's scaling, or the resampler fed from a
// HEIF's or AVIF's planes) when it takes the file and the target
// still serves the thumbnail; otherwise a JPEG is decoded at the smallest DCT scale that
// covers the target (and the thumbnail), and anything shown at its own
// size is decoded whole.
struct DecodePlan {
    QSize hint;     // Picbuf::DecodeHint
    QSize shrinkTo; // Picbuf::ShrinkTo
};

DecodePlan decodePlan(QSize screen, const ImageEntry& e, const QueueHeader& hd,
                      const QString& fullPath, int c) {
    const bool library = c == FormatWebp || c == FormatHeif || c == FormatAvif;
    if (c != FormatJpg && c != FormatPng && !library) return {};
    QSize s;
    bool shrinkable = false;
    if (library) {
        // libwebp scales while it decodes (an animation is decoded whole);
        // a HEIF's or AVIF's planes go through the resampler band by band.
        Picbuf probe;
        probe.FileName = fullPath;
        probe.ImageFormat = c;
        s = probe.ReadImageSize();
        shrinkable = true;
    } else if (const auto facts = ReadHeaderFacts(fullPath, c == FormatJpg ? ShrinkFormat::Jpeg
                                                                           : ShrinkFormat::Png)) {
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
    DecodePlan plan;
    if (const auto resized = ResizedSize(screen, e, hd, s.width(), s.height())) {
        const QSize target = *resized;
        const QSize thumb = ThumbnailSize(s.width(), s.height());
        if (shrinkable && target != s && target.width() <= s.width() &&
            target.height() <= s.height() && target.width() >= thumb.width() &&
            target.height() >= thumb.height())
            plan.shrinkTo = target;
        else if (c == FormatJpg)
            plan.hint = target.expandedTo(thumb);
    }
    return plan;
}

// Loads the file for a screen of the given size by the plan for that size;
// an icon the icon decoder cannot read goes the icon road. 0 or the
// error number.
int loadForScreen(Picbuf& buffer, QSize screen, const ImageEntry& e, const QueueHeader& hd,
                  const QString& fullPath, int c) {
    const DecodePlan plan = decodePlan(screen, e, hd, fullPath, c);
    buffer.ShrinkTo = plan.shrinkTo;
    int err = LoadImageFileWaiting(buffer, fullPath, 0, c, plan.hint);
    buffer.ShrinkTo = QSize();
    if (err && c == FormatIco) {
        // A damaged icon is reported as one, not shown as an empty picture.
        LoadIconImage(buffer, fullPath);
        if (buffer.ImageState() == 1) err = 0;
    }
    return err;
}

// The pictures made for monitors of other sizes, by the size they were
// resized to; `screenColours` once they have been fitted to the screen's
// colours, which asks the person's interface and so happens on its thread.
struct MonitorPicture {
    QImage image;
    int depth = 24; // as the component counts it
    bool screenColours = false;
};
using MonitorPictures = std::map<std::pair<int, int>, MonitorPicture>;

// The record's picture resized to `target` for a monitor of the given size,
// gamma applied: the file decoded again (the screen's picture may have been
// decoded straight to its own size). Null when it cannot be made. Touches
// no program state, so it may run beside the screen's decode.
MonitorPicture renderForMonitor(const Program& p, const ImageEntry& e, const QueueHeader& hd,
                                const QString& fullPath, int c, QSize monitor, QSize target,
                                const std::atomic<bool>& stop) {
    Picbuf image, scratch;
    image.BackColor = QColor(p.DesktopColor.r, p.DesktopColor.g, p.DesktopColor.b);
    int err = loadForScreen(image, monitor, e, hd, fullPath, c);
    if (stop) return {};
    if (!err || err == PicNothingDone)
        err = ResizeBuffer(p, image, scratch, target.width(), target.height());
    if ((!err || err == PicNothingDone) && hd.GammaOn != 0 && p.GammaValue != 1.0f)
        err = image.ApplyGamma(GammaParameter(p.GammaValue));
    if ((err && err != PicNothingDone) || image.ImageState() != 1) return {};
    return {image.Image(), image.ColorDepth(), false};
}

// The picture file's size as its header tells it, before any decode.
QSize headerSize(const QString& fullPath, int c) {
    Picbuf probe;
    probe.FileName = fullPath;
    probe.ImageFormat = c;
    return probe.ReadImageSize();
}

// The pictures for monitors whose size differs from the screen's, made on
// a thread of their own while the screen's picture is decoded, so a second
// monitor costs no more time than the first (the change is shown once all
// are there). The sizes the monitors' pictures get come from the file's
// header and the record's rule.
class MonitorsBeside {
public:
    MonitorsBeside(const Program& p, const ImageEntry& e, const QueueHeader& hd,
                   const QString& fullPath, int c, const std::vector<QSize>& monitors)
        : pictures_(std::make_shared<MonitorPictures>()) {
        const QSize screen(p.ScreenWidth, p.ScreenHeight);
        std::vector<std::pair<QSize, QSize>> work; // monitor, target
        for (const QSize m : monitors) {
            if (m == screen || m.isEmpty()) continue;
            if (work.empty() && !(source_ = headerSize(fullPath, c)).isValid()) return;
            const auto screenTarget = ResizedSize(screen, e, hd, source_.width(), source_.height());
            const auto target = ResizedSize(m, e, hd, source_.width(), source_.height());
            if (!target || target == screenTarget) continue;
            if (std::none_of(work.begin(), work.end(),
                             [&](const auto& w) { return w.second == *target; }))
                work.emplace_back(m, *target);
        }
        if (work.empty()) return;
        // The thread works on copies: events handled during the change may
        // change the program's state.
        worker_ = QThread::create(
            [settings = p, e, hd, fullPath, c, work, pictures = pictures_, stop = stop_] {
                for (const auto& [monitor, target] : work) {
                    if (*stop) return;
                    MonitorPicture made =
                        renderForMonitor(settings, e, hd, fullPath, c, monitor, target, *stop);
                    if (!made.image.isNull())
                        (*pictures)[{target.width(), target.height()}] = std::move(made);
                }
            });
        worker_->start();
    }
    ~MonitorsBeside() {
        *stop_ = true;
        if (worker_) {
            worker_->wait();
            delete worker_;
        }
    }
    MonitorsBeside(const MonitorsBeside&) = delete;
    MonitorsBeside& operator=(const MonitorsBeside&) = delete;

    // The pictures made, once the thread is done; events are handled
    // meanwhile, as during the screen's decode.
    std::shared_ptr<MonitorPictures> Pictures() {
        if (worker_ && !worker_->isFinished()) {
            QEventLoop loop;
            QObject::connect(worker_, &QThread::finished, &loop, &QEventLoop::quit,
                             Qt::QueuedConnection);
            if (!worker_->isFinished()) loop.exec();
        }
        if (worker_) worker_->wait();
        return pictures_;
    }

private:
    std::shared_ptr<MonitorPictures> pictures_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    QSize source_;
    QThread* worker_ = nullptr;
};

// The record's picture for monitors whose size differs from the screen's:
// the resize rule applied to each monitor's size, then gamma and the
// screen's colours as for the screen. A monitor the rule gives the
// screen's target, or no resize, shows the screen's picture (a null
// answer). Each target is rendered once; those made beside the screen's
// decode are taken as they are.
MonitorFit monitorFit(Program& p, UserInterface& ui, const ImageEntry& e, const QueueHeader& hd,
                      const QString& fullPath, int c, QSize screenTarget,
                      std::shared_ptr<MonitorPictures> rendered) {
    if (!rendered) rendered = std::make_shared<MonitorPictures>();
    return [&p, &ui, e, hd, fullPath, c, screenTarget, rendered](QSize monitor) -> QImage {
        const auto target = ResizedSize(monitor, e, hd, e.ImageWidth, e.ImageHeight);
        if (!target || *target == screenTarget || p.ShuttingDown) return {};
        const std::pair<int, int> key(target->width(), target->height());
        MonitorPicture& made = (*rendered)[key];
        if (made.image.isNull()) {
            FlagScope loading(p.LoadingImage);
            const std::atomic<bool> running(false);
            made = renderForMonitor(p, e, hd, fullPath, c, monitor, *target, running);
        }
        // The monitor shows the screen's picture rather than nothing.
        if (made.image.isNull() || p.ShuttingDown) {
            rendered->erase(key);
            return {};
        }
        if (!made.screenColours) {
            made.screenColours = true;
            if (p.ScreenDepth < 15 && p.ScreenDepth < made.depth) {
                Picbuf reduce;
                reduce.SetImage(made.image, made.depth);
                FitColorsToScreen(ui, reduce, p.ScreenDepth);
                made.image = reduce.Image();
            }
        }
        return made.image;
    };
}

} // namespace

bool MakeWallpaper(Renderer& r, WallpaperApplier& applier, int slot) {
    Program& p = r.p;
    Queue& q = r.queue;
    QueueHeader& hd = q.Header;

    // Another change, a queue access, a user-interface operation, an image
    // load or the positioning window: back off, changing nothing.
    if (p.ChangeInProgress || p.PositioningOpen || p.FileBusy || p.UiBusy || p.LoadingImage)
        return false;

    FlagScope changing(p.ChangeInProgress);
    p.EntryChanged = false;
    p.Countdown = p.ChangeInterval;
    if (p.TimerOnFlag) r.ui.ShowCountdown(p.Countdown);

    bool read = false;
    for (int i = 0; i < kTries && !read; ++i)
        read = q.ReadEntry(slot);
    if (!read) return false;

    // The change works on its own copy of the record: the decode lets events
    // run, and a panel refresh meanwhile reads other records into
    // CurrentEntry. The copy is what goes back into the file.
    ImageEntry e = q.CurrentEntry;
    const QString queuePath = q.Path();
    const QString path = e.Path.trimmed();
    std::optional<FlagScope> applying; // UiBusy while the desktop is told

    // Last shown and the refreshed record go back into the queue the change
    // was made from.
    auto finish = [&](bool result) {
        applying.reset();
        if (q.Path() != queuePath) return result;
        // Another copy or the command line may have changed the file during
        // the decode: under the file's lock, the header as it is now gets
        // only this change's own value, and the record goes back only into
        // a slot that still holds this image.
        QueueFileLock lock(queuePath);
        QueueHeader now;
        const bool reread = Queue::ReadHeaderFile(queuePath, now);
        int position = p.CurrentPosition;
        bool slotKept = true;
        if (reread &&
            (position < 1 || position > now.ImageCount || now.Order[size_t(position)] != slot)) {
            const int images = std::clamp<int>(now.ImageCount, 0, kMaxImages);
            const auto at =
                std::find(now.Order.begin() + 1, now.Order.begin() + 1 + images, uint16_t(slot));
            slotKept = at != now.Order.begin() + 1 + images;
            if (slotKept) position = int(at - now.Order.begin());
        }
        q.CurrentEntry = e;
        if (p.EntryChanged && slotKept) {
            for (int i = 0; i < kTries; ++i)
                if (q.WriteEntry(q.Path(), slot)) break;
        }
        if (!slotKept) return result;
        hd.LastShown = int16_t(position);
        if (!reread) now = hd;
        now.LastShown = int16_t(position);
        // The desktop has changed; the queue's place not being kept is said.
        if (!q.SaveHeader(queuePath, now))
            r.ui.MessageBox(FileNotSavedMessage(queuePath, q.LastWriteError()));
        return result;
    };
    auto errorPath = [&](int err) {
        if (p.ShowFileErrorsFlag) ShowFileError(r.ui, err, path);
        return finish(false);
    };

    // A changed file makes the cached facts stale.
    QDateTime modified;
    if (int err = FileModifiedTime(path, modified)) return errorPath(err);
    if (!FileDateMatches(e.FileDate, modified)) e.FileDate = FileDateValue::NotExamined();

    const PathParts parts = SplitPath(path);
    const bool bitmapFile = isBitmapExtension(parts.Extension);

    // A current bitmap that needs nothing done goes to the desktop as it is.
    using namespace ResizeMethods;
    const bool candidate = e.ResizeMethod == Proportional || e.ResizeMethod == Stretch ||
                           (e.ResizeMethod == QueueDefault &&
                            !(hd.SmallMethod == Unresized && hd.LargeMethod == Unresized));
    const bool recordNeedsFewerColours = p.ScreenDepth < 15 && p.ScreenDepth < e.ColorDepth;
    const bool skipLoad = e.HasThumbnail != 0 && hd.GammaOn == 0 && !candidate && bitmapFile &&
                          !recordNeedsFewerColours && e.FileDate.IsDate();

    bool resize = false;
    MonitorFit fit; // only a resized picture differs from monitor to monitor
    if (!skipLoad) {
        // The format decides the decoder; an unknown one is named, and
        // counts as shown like any other file error, so the next change
        // moves past it instead of naming it again and again.
        const int c = ImageFormatOf(parts.Extension);
        if (c == FormatNone) {
            r.ui.MessageBox(path + " is not a recognized file type.", MsgButtons::Ok);
            return finish(false);
        }

        // Monitors of other sizes get their pictures made meanwhile.
        MonitorsBeside others(p, e, hd, parts.FullPath, c, applier.MonitorSizes());

        // The decode runs off this thread; the flags keep events that
        // arrive meanwhile from starting anything that would interfere.
        int err = 0;
        {
            FlagScope loading(p.LoadingImage);
            r.WorkingBuffer.BackColor =
                QColor(p.DesktopColor.r, p.DesktopColor.g, p.DesktopColor.b);
            err = loadForScreen(r.WorkingBuffer, QSize(p.ScreenWidth, p.ScreenHeight), e, hd,
                                parts.FullPath, c);
        }
        if (err && err != PicNothingDone) return errorPath(err);

        // The main window may have closed while the file was decoding.
        if (p.ShuttingDown) return false;
        e.ImageWidth = int16_t(std::min(r.WorkingBuffer.SourceWidth(), 32767));
        e.ImageHeight = int16_t(std::min(r.WorkingBuffer.SourceHeight(), 32767));

        resize = PlanResize(p, e, hd, e.ImageWidth, e.ImageHeight);

        // A new or replaced file gets a new thumbnail; a thumbnail failure
        // leaves the record's facts as they were.
        QDateTime now;
        const bool dateChanged =
            FileModifiedTime(path, now) != 0 || !FileDateMatches(e.FileDate, now);
        if (dateChanged || e.HasThumbnail == 0) {
            MakeThumbnail(p, r.ui, e, r.ScratchBuffer, r.WorkingBuffer);
            if (p.ShuttingDown) return false;
            emptyBuffer(r.ScratchBuffer);
        }

        if (resize) {
            fit = monitorFit(p, r.ui, e, hd, parts.FullPath, c,
                             QSize(p.TargetWidth, p.TargetHeight), others.Pictures());
            err = ResizeBuffer(p, r.WorkingBuffer, r.ScratchBuffer, p.TargetWidth, p.TargetHeight);
            emptyBuffer(r.ScratchBuffer);
            if (err && err != PicNothingDone) return errorPath(err);
            if (p.ShuttingDown) return false;
        }

        if (hd.GammaOn != 0 && p.GammaValue != 1.0f) {
            err = r.WorkingBuffer.ApplyGamma(GammaParameter(p.GammaValue));
            if (err && err != PicNothingDone) return errorPath(err);
            if (p.ShuttingDown) return false;
        }
    }

    // Choose the wallpaper file.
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
        if (r.WorkingBuffer.ImageState() != 1) return false;
        // The bitmap is written while the desktop takes the picture from
        // memory; a failure is reported once the desktop has it.
        storing.emplace(p, r.ui, p.TempBitmapPath, r.WorkingBuffer, FormatBmp, 0);
        picture = r.WorkingBuffer.Image();
        wallpaperFile = p.TempBitmapPath;
    }

    p.CurrentWallpaperName = path;
    r.WorkingBuffer.AssignMode = 0;
    applying.emplace(p.UiBusy);

    applier.ApplyWallpaper(wallpaperFile, e, picture, fit);
    if (storing) {
        if (!storing->Finish()) ++r.FailedStores;
        if (p.ShuttingDown) return false;
    }
    return finish(true);
}

} // namespace muralo
