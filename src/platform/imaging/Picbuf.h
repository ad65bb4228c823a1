#pragma once
// The imaging component: one picture buffer over a QImage with the members
// the program drives it by. Every fallible member returns 0 on success or an
// error number: the file system's numbers (7, 52 to 76) for failures of the
// operating system, and the component's own codes from 20100 on.

#include "platform/imaging/ShrinkingDecoder.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

namespace muralo {

// Format codes of ImageFormat.
enum ImageFormatCode : int {
    FormatNone = 0,
    FormatTif = 1,
    FormatTga = 2,
    FormatBmp = 3, // also .RLE
    FormatGif = 4,
    FormatPcx = 6,
    FormatJpg = 7,
    FormatIco = 8,
    FormatPng = 10,
    // Not stored anywhere: looked up from the name each time, so new codes
    // only need to differ from the ones above.
    FormatWebp = 11,
    FormatHeif = 12, // HEIC and other HEIF pictures
    FormatAvif = 13,
    FormatJxl = 14,
};

// The component's own error numbers.
enum PicError : int {
    PicOk = 0,
    PicNotThisFormat = 20100,   // header does not match the format (or empty file)
    PicCorrupt = 20101,         // data ends early or does not decode
    PicTooLarge = 20102,        // the image would not fit in memory (refused before decoding)
    PicUnsupportedKind = 20103, // a variant of the format that is not read
    PicNoSuchImage = 20106,     // ImageNumber beyond the images of the file
    PicWriteFailed = 20107,
    PicNoFormat = 20109,    // format code that cannot be read or written
    PicEmptyBuffer = 20130, // an operation that needs an image found none
    PicBadArgument = 20131,
    PicTiffCompression = 20133, // TIFF compression without a decoder
    PicOutOfMemory = 20136,     // allocation failed while processing
    PicNothingDone = 20166,     // nothing needed doing: never a failure
    PicTiffLzw = 20169,
    PicJpegKind = 20174, // JPEG stream the decoder cannot read
};

// Largest image the component holds: each side fits the queue record's
// 16-bit fields, and the decoded pixels stay within a bounded amount of
// memory.
constexpr int kMaxImageSide = 32767;
constexpr qint64 kMaxImagePixels = 100'000'000;

// The one size rule of every decoder: both sides from 1 to kMaxImageSide and
// no more than kMaxImagePixels in all, checked before any pixel memory is
// taken. Sides come as read from a header, so wide types are taken as they are.
constexpr bool PictureSizeAllowed(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}
inline bool PictureSizeAllowed(QSize size) {
    return PictureSizeAllowed(size.width(), size.height());
}

// A colour with transparency flattened onto the background, as every
// decoder of the component shows it.
QRgb FlattenOnto(QRgb colour, QRgb background);

// The 20 fixed colours of a palette screen: ten at the start, ten at the end.
const std::vector<QRgb>& SystemPaletteColors();

class Picbuf {
public:
    // Settings for the next Load or Store.
    QString FileName;
    int ImageFormat = FormatNone;
    int ImageNumber = 0;
    int ImageCompression = 0; // JPEG quality 5 to 95; 0 for BMP
    // 0: Assign copies; 3: Assign scales the source to this buffer's size.
    int AssignMode = 0;
    int ResizeMode = 3; // 3: smooth resampling
    // Colour that transparent pixels are flattened onto.
    QColor BackColor = QColor(192, 192, 192);
    // When set, an image larger than this in both directions may be decoded
    // at a reduced scale m/8 that still covers it (JPEG DCT scaling), or a
    // still WebP at the smallest size that covers it; the buffer then holds
    // fewer pixels than the file and SourceWidth and SourceHeight keep the
    // file's size.
    QSize DecodeHint;
    // When set, a JPEG or PNG the shrinking decoder takes, or a still
    // WebP, is decoded straight to this size (no larger than the file
    // either way); the buffer then holds this size and SourceWidth and
    // SourceHeight keep the file's. Other files load as usual.
    QSize ShrinkTo;
    // How such a PNG's image data is inflated (see ShrinkingDecoder.h):
    // the thumbnails, made two at a time, take the faster road; a change
    // keeps the one that holds a few rows.
    PngInflate ShrinkInflate = PngInflate::Streamed;

    int Load();
    // Load from bytes already read, by ImageFormat.
    int LoadFromMemory(const QByteArray& data);
    // The size the file's header states (upright, for JPEG photos), read
    // without decoding; invalid when the format's header cannot tell.
    QSize ReadImageSize() const;
    int Store() const;
    // Store into memory instead of FileName (thumbnails).
    int StoreToBytes(QByteArray& out) const;

    int Xresolution() const { return image_.width(); }
    int Yresolution() const { return image_.height(); }
    int SourceWidth() const { return sourceSize_.width(); }
    int SourceHeight() const { return sourceSize_.height(); }
    // Bits per pixel as the component knows them: 1, 4, 8 or 24.
    int ColorDepth() const { return depth_; }
    // 1 while an image is held, 0 when empty.
    int ImageState() const { return image_.isNull() ? 0 : 1; }

    int Init(int depth, int width, int height, QRgb colour);
    // AssignMode 3: the source scaled to this buffer's size (Init first),
    // true colour; AssignMode 0: a copy of the source.
    int Assign(const Picbuf& source);
    void Clear();
    int IncreaseColors(int depth);
    // At most count colours. retry: when the palette cannot meet the
    // quality wanted, accept a lower one instead of giving up with 20166.
    // dither: error-diffusion dithering. exactFirst: an image that already
    // has no more than count colours keeps them exactly.
    int ReduceColors(int count, bool retry, bool dither, bool exactFirst);
    // The 20 system colours join a palette of at most 236 others.
    int AddSystemColors();
    int CreatePalette(int size, const std::vector<QRgb>& table, bool unused);
    void SetPICTURE(const QImage& drawn);
    QImage PICTURE() const { return image_; }
    // p = 5 leaves the image unchanged; below 5 brightens, above darkens.
    int ApplyGamma(double p);
    int MatchPalette(const Picbuf& other);
    int UsePalette();
    int PaletteToClipboard() const;

    // The pixels. Palette images are Indexed8, others RGB32.
    const QImage& Image() const { return image_; }
    // Takes an image as if it had been loaded (depth from its format).
    void SetImage(const QImage& image, int depth = 0);

    // The gamma exponent that ApplyGamma(p) uses: output = input^(1/g).
    static double GammaForParameter(double p);

private:
    int loadQt(QByteArray data, const QByteArray& format, int& depth);
    int loadTiff(const QByteArray& data, int& depth);
    int finishLoad(QImage image, int depth, QSize source);

    QImage image_;
    int depth_ = 0;
    QSize sourceSize_;
};

// The depth a QImage is reported with: 1, 4 or 8 for palette images by
// their colour count, 24 otherwise.
int DepthOfImage(const QImage& image);

} // namespace muralo
