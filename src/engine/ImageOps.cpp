/*
 * Gathers the image work behind the queue. It chooses a decoder from an extension or from a file's
 * first bytes, and works out a resize target from a record and its queue header. It loads files,
 * on a worker thread while the main event loop keeps running, and makes and reads the JPEG
 * thumbnails stored in records. It resizes and colour-fits a Picbuf for the screen, and stores
 * pictures either directly or on a background thread. MakeThumbnail and LoadThumbnail hold
 * FileBusy while they run and give up when it is already held; failed stores show a file error and
 * clear UiBusy.
 */
#include "engine/ImageOps.h"

#include "app/Guards.h"
#include "app/TextRules.h"
#include "engine/FileErrors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace muralo {

int ImageFormatOf(const QString& extension) {
    // Case and one leading dot are ignored, so ".jpeg" and "JPEG" both give FormatJpg; unknown
    // extensions give FormatNone.
    QString e = extension.toUpper();
    if (e.startsWith('.')) e.remove(0, 1);
    if (e == "TIF" || e == "TIFF") return FormatTif;
    if (e == "TGA") return FormatTga;
    if (e == "BMP" || e == "RLE") return FormatBmp;
    if (e == "GIF") return FormatGif;
    if (e == "PCX") return FormatPcx;
    if (e == "JPG" || e == "JPEG" || e == "JPE" || e == "JFIF") return FormatJpg;
    if (e == "ICO") return FormatIco;
    if (e == "PNG") return FormatPng;
    if (e == "WEBP") return FormatWebp;
    if (e == "HEIC" || e == "HEIF") return FormatHeif;
    if (e == "AVIF") return FormatAvif;
    if (e == "JXL") return FormatJxl;
    return FormatNone;
}

double GammaParameter(double g) {
    // Above 1 the parameter falls by 4 per unit, and below 1 it rises by 5 per unit: 1.5 gives 3,
    // 0.5 gives 7.5 and 1 gives 5.
    if (g > 1) return 5 - 4 * (g - 1);
    if (g < 1) return 5 + 5 * (1 - g);
    return 5;
}

bool PlanResize(Program& p, const ImageEntry& e, const QueueHeader& hd, int w, int h) {
    const auto target = ResizedSize(QSize(p.ScreenWidth, p.ScreenHeight), e, hd, w, h);
    // TargetWidth and TargetHeight are left untouched when no resize applies.
    if (!target) return false;
    p.TargetWidth = target->width();
    p.TargetHeight = target->height();
    return true;
}

std::optional<QSize> ResizedSize(QSize screen, const ImageEntry& e, const QueueHeader& hd, int w,
                                 int h) {
    // The record's own Proportional or Stretch choice wins. QueueDefault picks the header's small
    // or large rule, and any other method means no resize.
    int method = ResizeMethods::Unresized;
    int tw = screen.width(), th = screen.height();
    switch (e.ResizeMethod) {
    case ResizeMethods::Proportional:
    case ResizeMethods::Stretch:
        method = e.ResizeMethod;
        if (e.ResizeTarget == ResizeTargets::FixedSize) tw = e.FixedWidth, th = e.FixedHeight;
        break;
    case ResizeMethods::QueueDefault:
        // An image below the threshold on either side counts as small: 800 x 1200 against a
        // threshold of 1024 x 768 is small because 800 < 1024.
        if (w < hd.ThresholdWidth || h < hd.ThresholdHeight) {
            method = hd.SmallMethod;
            if (hd.SmallTarget == ResizeTargets::FixedSize)
                tw = hd.SmallFixedWidth, th = hd.SmallFixedHeight;
        } else {
            method = hd.LargeMethod;
            if (hd.LargeTarget == ResizeTargets::FixedSize)
                tw = hd.LargeFixedWidth, th = hd.LargeFixedHeight;
        }
        break;
    default:
        return std::nullopt;
    }
    // The header's chosen rule may itself say not to resize, and that case ends here with no size.
    if (method != ResizeMethods::Proportional && method != ResizeMethods::Stretch)
        return std::nullopt;
    // A target or image without area cannot be resized to (a damaged record).
    if (tw < 1 || th < 1 || w < 1 || h < 1) return std::nullopt;
    // A fixed size read from a file is bounded as the dialogs bound a typed
    // one, within twice the screen's side (a hand-edited or damaged record
    // would otherwise take memory for any size it states).
    tw = std::min(tw, std::max(2 * screen.width(), 1));
    th = std::min(th, std::max(2 * screen.height(), 1));

    // For method 0, one side of the box shrinks to the image's shape. For example, 1600 x 1200
    // into 1920 x 1080 has a = 1.333 < t = 1.778, so the width becomes round(1080 * 1.333) = 1440.
    if (method == 0 && (w != tw || h != th)) {
        const float a = float(double(w) / double(h));
        const float t = float(double(tw) / double(th));
        if (a < t)
            tw = RoundHalfEven(double(float(th) * a));
        else
            th = RoundHalfEven(double(float(tw) / a));
        // A very thin image keeps at least one pixel across.
        tw = std::max(tw, 1);
        th = std::max(th, 1);
    }
    if (!PictureSizeAllowed(tw, th)) {
        // A screen too large for the pixel limit: the same shape, smaller.
        const double k = std::min({std::sqrt(double(kMaxImagePixels) / (double(tw) * th)),
                                   double(kMaxImageSide) / tw, double(kMaxImageSide) / th});
        // k takes the tightest of the area and side limits, and the int conversion rounds down, so
        // the result stays within both limits.
        tw = std::max(1, int(tw * k));
        th = std::max(1, int(th * k));
    }
    return QSize(tw, th);
}

int LoadImageFile(Picbuf& buffer, const QString& path, int n, int c, QSize hint) {
    buffer.FileName = path;
    buffer.ImageFormat = c;
    buffer.ImageNumber = n;
    buffer.DecodeHint = hint;
    const int e = buffer.Load();
    // The hint is cleared after the load so it does not carry into a later Load on the same
    // buffer.
    buffer.DecodeHint = QSize();
    return e;
}

int LoadImageFileWaiting(Picbuf& buffer, const QString& path, int n, int c, QSize hint) {
    auto* app = QCoreApplication::instance();
    // Off the main thread, or with no application, the load runs inline because there is no event
    // loop to keep serving.
    if (!app || QThread::currentThread() != app->thread())
        return LoadImageFile(buffer, path, n, c, hint);
    int result = 0;
    // The lambda captures by reference; exec() and wait() below keep those locals alive until the
    // thread has ended.
    QThread* worker = QThread::create([&] { result = LoadImageFile(buffer, path, n, c, hint); });
    QEventLoop loop;
    // The queued connection delivers finished to this loop; if the thread ends before exec starts,
    // the posted quit still arrives once exec runs.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    // wait() ensures the thread has fully stopped before it is deleted.
    worker->wait();
    delete worker;
    return result;
}

namespace {

// The format a file's first bytes show, whatever its name says: a picture
// of another kind named .ICO still loads, through that format's checks.
int FormatOfContent(const QString& path) {
    // Opened without waiting: a pipe under a picture's name would block.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FormatNone;
    struct stat st {};
    char bytes[8];
    // Anything but a regular file, or a failed fstat, counts as -1 and is never read; otherwise at
    // most 8 bytes are read from the start.
    const ssize_t got =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::pread(fd, bytes, sizeof bytes, 0) : -1;
    ::close(fd);
    // A short file is checked against the bytes it has; an empty one gives FormatNone.
    if (got <= 0) return FormatNone;
    const QByteArray head(bytes, int(got));
    if (head.startsWith("BM")) return FormatBmp;
    if (head.startsWith("GIF8")) return FormatGif;
    if (head.startsWith("\xFF\xD8")) return FormatJpg;
    if (head.startsWith("\x89PNG")) return FormatPng;
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return FormatTif;
    if (head.startsWith(QByteArray("\0\0\1\0", 4))) return FormatIco;
    return FormatNone;
}

} // namespace

void LoadIconImage(Picbuf& buffer, const QString& path) {
    buffer.AssignMode = 0;
    // The buffer is emptied first so a failed load leaves no earlier picture behind.
    buffer.Clear();
    // The component's own decoders under its size and memory checks, with
    // transparency drawn on grey; an icon file with several pictures gives
    // its first. A file the icon decoder finds damaged stays unread: no
    // other loader is tried around those checks.
    const QColor back = buffer.BackColor;
    // BackColor is swapped only for the load and is put back before either return.
    buffer.BackColor = QColor(192, 192, 192);
    int err = LoadImageFile(buffer, path, 0, FormatIco);
    if (err) {
        const int content = FormatOfContent(path);
        if (content != FormatNone && content != FormatIco)
            err = LoadImageFile(buffer, path, 0, content);
    }
    buffer.BackColor = back;
    if (err) {
        buffer.Clear();
        return;
    }
    const int depth = buffer.ColorDepth();
    // Depths between 8 and 24 are first raised to 24. Anything above 4 bits is then cut to 16
    // colours, and if that reduction does nothing it is repeated with the second argument true.
    if (depth > 8 && depth < 24) buffer.IncreaseColors(24);
    if (buffer.ColorDepth() > 4) {
        if (buffer.ReduceColors(16, false, true, true) == PicNothingDone)
            buffer.ReduceColors(16, true, true, true);
    }
}

QSize ThumbnailSize(int x, int y) {
    if (x < 1 || y < 1) return {};
    // Wider-than-tall pictures fit 152 across and others fit 114 high. 1920 x 1080 gives 152 x 85,
    // 600 x 800 gives 85 x 114, a square gives 114 x 114, and each side is at least 1.
    if (double(x) / double(y) > 1) return {152, std::max(1, int(qint64(y) * 152 / x))};
    return {std::max(1, int(qint64(x) * 114 / y)), 114};
}

int FileModifiedTime(const QString& path, QDateTime& out) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int n = FileErrorNumber(errno, path);
        // A stat failure whose errno maps to no file error still reports 53.
        return n ? n : 53;
    }
    // A pipe, a device or a folder is no picture, and opening one may
    // wait for ever: it is a file that cannot be read.
    if (!S_ISREG(st.st_mode)) return 75;
    // Only the whole seconds of the modification time are kept.
    out = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
    return 0;
}

int EncodeThumbnail(Picbuf& thumb, Picbuf& image, ThumbnailFacts& out) {
    out = {};
    // The image's ImageState must be 1; any other state returns PicEmptyBuffer before either
    // buffer is touched.
    if (image.ImageState() != 1) return PicEmptyBuffer;
    out.Depth = image.ColorDepth();
    // The file's size: a JPEG decoded at a reduced scale holds fewer pixels.
    const int x = image.SourceWidth(), y = image.SourceHeight();
    const QSize size = ThumbnailSize(x, y);
    if (!size.isValid()) return PicBadArgument;

    image.AssignMode = 0;
    thumb.AssignMode = 0;
    // thumb is set up at the image's depth and then filled through Assign with AssignMode 3 and
    // ResizeMode 3; PicNothingDone from Assign is not treated as an error.
    if (int e = thumb.Init(image.ColorDepth(), size.width(), size.height(), qRgb(0, 0, 0)))
        return e;
    thumb.AssignMode = 3;
    thumb.ResizeMode = 3;
    if (int e = thumb.Assign(image); e && e != PicNothingDone) return e;

    // JPEG holds 8-bit grey or true colour.
    if (thumb.ColorDepth() < 24 && thumb.ColorDepth() != 8) thumb.IncreaseColors(24);
    thumb.ImageFormat = FormatJpg;
    QByteArray jpeg;
    // Quality starts at 95 and drops by 5 while the JPEG exceeds kThumbnailBytes, stopping after
    // quality 5; anything still too large is cut to kThumbnailBytes.
    int q = 95;
    do {
        thumb.ImageCompression = q;
        if (int e = thumb.StoreToBytes(jpeg)) {
            out.StoreFailed = true;
            return e;
        }
        q -= 5;
    } while (jpeg.size() > kThumbnailBytes && q > 4);

    // Width and height are capped at 32767 to fit the record's int16 fields.
    out.Width = std::min(x, 32767);
    out.Height = std::min(y, 32767);
    out.Jpeg = jpeg.left(kThumbnailBytes);
    return 0;
}

bool MakeThumbnail(Program& p, UserInterface& ui, ImageEntry& entry, Picbuf& thumb, Picbuf& image) {
    // ExclusiveFlag takes FileBusy only when it is free; otherwise nothing is made and false is
    // returned.
    ExclusiveFlag busy(p.FileBusy);
    if (!busy.Held()) return false;
    ThumbnailFacts facts;
    if (int e = EncodeThumbnail(thumb, image, facts)) {
        if (facts.StoreFailed) {
            ShowFileError(ui, e, p.ProgramFolder + "/~tempfil.tmp");
            p.UiBusy = false; // as a failed store does
        }
        // An image that was examined leaves its depth in the record.
        if (facts.Depth) entry.ColorDepth = int16_t(facts.Depth);
        return false;
    }
    entry.ColorDepth = int16_t(facts.Depth);
    entry.ImageWidth = int16_t(facts.Width);
    entry.ImageHeight = int16_t(facts.Height);
    entry.HasThumbnail = -1;
    entry.Thumbnail = facts.Jpeg;

    QDateTime modified;
    // If the file's time cannot be read, the record already holds the new thumbnail, but false is
    // returned and EntryChanged is left as it was.
    if (FileModifiedTime(entry.Path.trimmed(), modified)) return false;
    entry.FileDate = FileDateValue::FromDateTime(modified);
    p.EntryChanged = true;
    return true;
}

bool StoredThumbnailReadable(const ImageEntry& entry) {
    // Only HasThumbnail -1 marks a stored thumbnail; the probe decodes those bytes in its own
    // buffer without taking FileBusy.
    if (entry.HasThumbnail != -1) return false;
    Picbuf probe;
    probe.ImageFormat = FormatJpg;
    const int e = probe.LoadFromMemory(entry.Thumbnail.left(kThumbnailBytes));
    return e == 0 || e == PicNothingDone;
}

bool LoadThumbnail(Program& p, const ImageEntry& entry, Picbuf& buffer) {
    ExclusiveFlag busy(p.FileBusy);
    if (!busy.Held()) return false;
    // Decoded straight from the record: no scratch file is needed.
    buffer.ImageFormat = FormatJpg;
    buffer.ImageNumber = 0;
    buffer.FileName.clear();
    const int e = buffer.LoadFromMemory(entry.Thumbnail.left(kThumbnailBytes));
    return e == 0 || e == PicNothingDone;
}

int ResizeBuffer(const Program& p, Picbuf& image, Picbuf& second, int w, int h) {
    // A buffer already at the target size is left alone.
    if (image.Xresolution() == w && image.Yresolution() == h) return 0;
    second.AssignMode = 0;
    const QRgb desk = qRgb(p.DesktopColor.r, p.DesktopColor.g, p.DesktopColor.b);
    // second is filled with the desktop colour and takes the resized image, then image copies it
    // back, so image ends at w x h.
    if (int e = second.Init(image.ColorDepth(), w, h, desk)) return e;
    second.AssignMode = 3;
    second.ResizeMode = 3;
    if (int e = second.Assign(image); e && e != PicNothingDone) return e;
    second.AssignMode = 0;
    image.AssignMode = 0;
    if (int e = image.Assign(second); e && e != PicNothingDone) return e;
    return 0;
}

void FitColorsToScreen(UserInterface& ui, Picbuf& buffer, int d) {
    ui.ShowHourglass();
    // Depths of 15 bits or more only ever gain colours. Below that, a deeper buffer is reduced to
    // 2^d colours, with 256 cut to 236 and the system colours added afterwards.
    if (d < 15 && buffer.ColorDepth() > d) {
        buffer.AssignMode = 0;
        int n = 1 << d;
        if (n == 256) n = 236;
        // For 16 colours the first try passes retry false and repeats with true only when nothing
        // was done; other counts make one try with true.
        bool retry = n != 16;
        // Timers are held for the reduction and released right after it.
        ui.HoldTimers();
        if (buffer.ReduceColors(n, retry, true, false) == PicNothingDone && !retry)
            buffer.ReduceColors(n, true, true, false);
        ui.ReleaseTimers();
        if (n == 236) buffer.AddSystemColors();
    } else if (buffer.ColorDepth() < d) {
        buffer.IncreaseColors(d);
    }
    ui.RestorePointer();
}

namespace {

void prepareStore(const QString& path, Picbuf& buffer, int c, int q) {
    buffer.FileName = path;
    buffer.ImageFormat = c;
    buffer.ImageCompression = q;
    // JPEG stores need 8-bit or at least 24-bit depth, so other depths are raised to 24 first.
    if (c == FormatJpg && buffer.ColorDepth() < 24 && buffer.ColorDepth() != 8)
        buffer.IncreaseColors(24);
}

bool reportStore(Program& p, UserInterface& ui, const QString& path, int error) {
    if (error == 0) return true;
    ShowFileError(ui, error, path);
    p.UiBusy = false; // a failed store ends the operation that asked for it
    return false;
}

} // namespace

bool StoreImageFile(Program& p, UserInterface& ui, const QString& path, Picbuf& buffer, int c,
                    int q) {
    prepareStore(path, buffer, c, q);
    return reportStore(p, ui, path, buffer.Store());
}

StoreInBackground::StoreInBackground(Program& p, UserInterface& ui, const QString& path,
                                     Picbuf& buffer, int c, int q)
    : p_(p), ui_(ui), path_(path) {
    prepareStore(path, buffer, c, q);
    // The writer thread stores copy_, which is assigned from the prepared buffer before the thread
    // starts.
    copy_ = buffer;
    writer_ = std::thread([this] { result_ = copy_.Store(); });
}

StoreInBackground::~StoreInBackground() {
    // Joining here means the object is never destroyed while its writer is still running.
    if (writer_.joinable()) writer_.join();
}

bool StoreInBackground::Finish() {
    // Finish joins and reports only once; later calls return the saved answer without showing the
    // error again.
    if (!finished_) {
        writer_.join();
        finished_ = reportStore(p_, ui_, path_, result_);
    }
    return *finished_;
}

} // namespace muralo
