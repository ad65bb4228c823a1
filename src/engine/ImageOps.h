#pragma once
// The image operations shared by the wallpaper change, the screen preview,
// the positioning window, the thumbnail window and the file chooser. They
// wrap the imaging component (platform/imaging/Picbuf.h).

#include "app/Program.h"
#include "app/UserInterface.h"
#include "platform/imaging/Picbuf.h"
#include "queue/QueueFormat.h"

#include <QSize>
#include <QString>

#include <optional>
#include <thread>

namespace muralo {

// The format code of a file extension (".jpg" or "jpg", any case):
// .TIF/.TIFF 1, .TGA 2, .BMP/.RLE 3, .GIF 4, .PCX 6, .JPG/.JPEG/.JPE/.JFIF 7,
// .ICO 8, .PNG 10, .WEBP 11, .HEIC/.HEIF 12, .AVIF 13, .JXL 14, anything
// else 0.
int ImageFormatOf(const QString& extension);

// The imaging component's gamma parameter for a gamma value g (1 means
// none): 5 - 4 (g - 1) above 1, 5 + 5 (1 - g) below.
double GammaParameter(double g);

// Whether an image of w x h is to be resized for the record and header;
// sets p.TargetWidth and p.TargetHeight when it is. Proportional fitting in
// single precision with halves rounded to the even neighbour.
bool PlanResize(Program& p, const ImageEntry& entry, const QueueHeader& header, int w, int h);

// The same rule for a screen (or monitor) of the given size: the size the
// image is resized to, or nullopt when it is shown at its own size.
std::optional<QSize> ResizedSize(QSize screen, const ImageEntry& entry, const QueueHeader& header,
                                 int w, int h);

// Loads image n of a file in the given format into the buffer. 0 or the
// error number. A valid hint lets a JPEG be decoded at 1/2, 1/4 or 1/8 of
// its size as long as the result still covers the hint; the buffer's
// SourceWidth/SourceHeight keep the file's size.
int LoadImageFile(Picbuf& buffer, const QString& path, int n, int c, QSize hint = {});

// The same, but the decode runs on a worker thread while this thread keeps
// handling events; callers guard against re-entry with their flags.
int LoadImageFileWaiting(Picbuf& buffer, const QString& path, int n, int c, QSize hint = {});

// An .ICO file's picture drawn on grey (192, 192, 192), reduced to 16
// colours: the component's icon decoder, or for a picture of another kind
// named .ICO that kind's decoder. The buffer stays empty when neither reads
// it.
void LoadIconImage(Picbuf& buffer, const QString& path);

// A thumbnail made from a loaded image, apart from any record.
struct ThumbnailFacts {
    QByteArray Jpeg; // at most 4000 bytes
    int Width = 0;   // the file's own size
    int Height = 0;
    int Depth = 0;
    bool StoreFailed = false; // the JPEG could not be written
};

// The thumbnail of the image buffer, made through the second buffer: 152
// wide or 114 high, a JPEG of at most 4000 bytes. Touches no program state,
// so it may run on any thread. 0 or the error number.
int EncodeThumbnail(Picbuf& thumb, Picbuf& image, ThumbnailFacts& out);

// Makes the record's thumbnail from the image buffer: depth, size, a JPEG
// of at most 4000 bytes (152 wide or 114 high), HasThumbnail and FileDate;
// sets EntryChanged. False when FileBusy is set or a step fails.
bool MakeThumbnail(Program& p, UserInterface& ui, ImageEntry& entry, Picbuf& thumb, Picbuf& image);

// Whether the record holds a thumbnail that decodes. One that does not (a
// damaged record, or one cut short when it was stored) is made again from
// the file, as a stale one is.
bool StoredThumbnailReadable(const ImageEntry& entry);

// Loads the record's thumbnail into a buffer for display. False when
// FileBusy is set or the thumbnail does not decode.
bool LoadThumbnail(Program& p, const ImageEntry& entry, Picbuf& buffer);

// Scales the image buffer to w x h through the second buffer (filled with
// the desktop colour first); nothing when it already has that size.
// 0 or the error number.
int ResizeBuffer(const Program& p, Picbuf& image, Picbuf& second, int w, int h);

// Fits the buffer's colours to a screen of depth d: 236 colours and the 20
// system colours on 8-bit screens, 16 on 4-bit ones; more colours for an
// image with fewer than the screen shows.
void FitColorsToScreen(UserInterface& ui, Picbuf& buffer, int d);

// Writes the buffer as a file (c 3: 24-bit BMP; c 7: JPEG of quality q).
// A failure is shown here, whatever the file-error setting says; UiBusy is
// cleared and the caller is not told.
bool StoreImageFile(Program& p, UserInterface& ui, const QString& path, Picbuf& buffer, int c,
                    int q);

// StoreImageFile's writing done on another thread, so the caller can go on
// meanwhile; the buffer's picture is shared, not copied, and must not
// change until Finish. Finish reports a failure as StoreImageFile does.
class StoreInBackground {
public:
    StoreInBackground(Program& p, UserInterface& ui, const QString& path, Picbuf& buffer, int c,
                      int q);
    ~StoreInBackground(); // waits for the writing
    StoreInBackground(const StoreInBackground&) = delete;
    StoreInBackground& operator=(const StoreInBackground&) = delete;
    // Waits; true when the file was written.
    bool Finish();

private:
    Program& p_;
    UserInterface& ui_;
    const QString path_;
    Picbuf copy_;
    int result_ = 0;
    std::optional<bool> finished_;
    std::thread writer_;
};

// The file's last-modified time, or an error number (53 missing file, 76
// missing folder, ...).
int FileModifiedTime(const QString& path, QDateTime& out);

// The thumbnail size for an image of x by y: 152 wide when wider than
// high, else 114 high; the other side by integer division, at least 1.
QSize ThumbnailSize(int x, int y);

} // namespace muralo
