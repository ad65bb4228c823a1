#include "platform/imaging/Picbuf.h"

#include "platform/imaging/ImageCodecs.h"
#include "platform/imaging/JpegStream.h"
#include "platform/imaging/JpegWriter.h"
#include "platform/imaging/OnDemandLibraries.h"
#include "platform/imaging/PictureDecoders.h"
#include "platform/imaging/Resampler.h"
#include "platform/imaging/ShrinkingDecoder.h"
#include "platform/system/FileErrorNumbers.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace muralo {

namespace {

// Files larger than this are refused before reading: no image the program
// can hold needs more.
constexpr qint64 kMaxFileBytes = 1024LL * 1024 * 1024;

// Reads a whole file, reporting the operating system's failure by number.
int readWholeFile(const QString& path, QByteArray& out) {
    if (path.isEmpty()) return 52;
    const QByteArray name = QFile::encodeName(path);
    // Not waiting at the open: a pipe named like a picture is refused below.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileErrorFromErrno(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return FileErrorFromErrno(err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return 75;
    }
    // No picture the program can hold is this large: the file is damaged
    // or no picture at all, whatever the memory.
    if (st.st_size > kMaxFileBytes) {
        ::close(fd);
        return PicCorrupt;
    }
    out.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    while (got < out.size()) {
        const ssize_t k = ::read(fd, out.data() + got, size_t(out.size() - got));
        if (k < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return FileErrorFromErrno(err, path);
        }
        if (k == 0) break; // the file shrank meanwhile
        got += k;
    }
    out.resize(got);
    ::close(fd);
    return PicOk;
}

} // namespace

QRgb FlattenOnto(QRgb c, QRgb back) {
    const int a = qAlpha(c);
    if (a == 255) return c | 0xff000000u;
    auto mix = [a](int f, int b) { return (f * a + b * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(c), qRed(back)), mix(qGreen(c), qGreen(back)), mix(qBlue(c), qBlue(back)));
}

namespace {

QList<QRgb> greyTable() {
    QList<QRgb> t;
    t.reserve(256);
    for (int i = 0; i < 256; ++i)
        t.push_back(qRgb(i, i, i));
    return t;
}

// Normalises any decoded image to Indexed8 (palette images) or RGB32, with
// transparency flattened onto the background colour.
QImage normalise(QImage img, QRgb back) {
    switch (img.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        img = img.convertToFormat(QImage::Format_Indexed8);
        break;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16: {
        const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
        QImage out(g.size(), QImage::Format_Indexed8);
        if (out.isNull()) return {};
        out.setColorTable(greyTable());
        for (int y = 0; y < g.height(); ++y)
            std::memcpy(out.scanLine(y), g.constScanLine(y), size_t(g.width()));
        return out;
    }
    default:
        break;
    }
    if (img.format() == QImage::Format_Indexed8) {
        QList<QRgb> t = img.colorTable();
        for (QRgb& c : t)
            c = FlattenOnto(c, back);
        img.setColorTable(t);
        return img;
    }
    if (img.hasAlphaChannel()) {
        img = img.convertToFormat(QImage::Format_ARGB32);
        if (img.isNull()) return {};
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                row[x] = FlattenOnto(row[x], back);
        }
        img.reinterpretAsFormat(QImage::Format_RGB32);
        return img;
    }
    if (img.format() != QImage::Format_RGB32) img = img.convertToFormat(QImage::Format_RGB32);
    return img;
}

QByteArray qtFormatName(int code) {
    switch (code) {
    case FormatTif:
        return "tiff";
    case FormatBmp:
        return "bmp";
    case FormatGif:
        return "gif";
    case FormatJpg:
        return "jpeg";
    case FormatIco:
        return "ico";
    case FormatPng:
        return "png";
    default:
        return {};
    }
}

// The canvas the GIF decoder allocates: the logical screen, or on an axis
// where the screen is 0, what the first frame reaches.
// The toolkit's PNG reader lifts libpng's limits on the memory a chunk may
// take, so a chunk that claims more bytes than the file holds, or text or
// a colour profile that inflates without end, would have that memory
// taken. The toolkit gets the picture without its text and profile chunks
// (never used here), and the file ends before any chunk other than the
// image data that runs past its end, as a file cut there would.
QByteArray pngForToolkit(const QByteArray& d) {
    static const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
    if (!d.startsWith(kSignature)) return d;
    auto be32 = [&](qsizetype at) {
        return (quint32(uchar(d[at])) << 24) | (quint32(uchar(d[at + 1])) << 16) |
               (quint32(uchar(d[at + 2])) << 8) | quint32(uchar(d[at + 3]));
    };
    QByteArray out;
    bool changed = false;
    qsizetype kept = 0; // d[kept, pos) is still to be copied
    qsizetype pos = kSignature.size();
    while (pos + 8 <= d.size()) {
        const qint64 length = be32(pos);
        const QByteArrayView type(d.constData() + pos + 4, 4);
        const qint64 end = qint64(pos) + 12 + length;
        if (end > d.size()) {
            if (type != QByteArrayView("IDAT")) {
                out += d.mid(kept, pos - kept);
                return out;
            }
            break; // image data is read as it comes
        }
        if (type == QByteArrayView("tEXt") || type == QByteArrayView("zTXt") ||
            type == QByteArrayView("iTXt") || type == QByteArrayView("iCCP")) {
            out += d.mid(kept, pos - kept);
            kept = qsizetype(end);
            changed = true;
        }
        pos = qsizetype(end);
    }
    if (!changed) return d;
    out += d.mid(kept);
    return out;
}

QSize gifCanvasSize(const QByteArray& d, QSize frameReach) {
    if (d.size() < 10) return frameReach;
    const int w = uchar(d[6]) | uchar(d[7]) << 8;
    const int h = uchar(d[8]) | uchar(d[9]) << 8;
    return QSize(w > 0 ? w : frameReach.width(), h > 0 ? h : frameReach.height());
}

// The size the picture of an icon file's entry really has: an embedded PNG
// or bitmap states its own, whatever the directory says (an invalid size
// when neither can be read).
QSize icoEntrySize(const QByteArray& d, int index) {
    auto u16 = [&](qint64 at) { return int(uchar(d[at]) | uchar(d[at + 1]) << 8); };
    auto u32 = [&](qint64 at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    if (d.size() < 6 || index < 0 || index >= u16(4)) return {};
    const qint64 entry = 6 + qint64(index) * 16;
    if (entry + 16 > d.size()) return {};
    const qint64 at = u32(entry + 12);
    if (at + 24 <= d.size() && d.mid(at, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8)) {
        auto be32 = [&](qint64 p) {
            return quint32(uchar(d[p])) << 24 | quint32(uchar(d[p + 1])) << 16 |
                   quint32(uchar(d[p + 2])) << 8 | quint32(uchar(d[p + 3]));
        };
        return QSize(int(std::min<quint32>(be32(at + 16), 1u << 30)),
                     int(std::min<quint32>(be32(at + 20), 1u << 30)));
    }
    if (at + 12 <= d.size() && u32(at) >= 40) {
        // A bitmap's height counts the mask too.
        const qint64 w = qint32(u32(at + 4)), h = qint32(u32(at + 8));
        return QSize(int(std::clamp<qint64>(std::abs(w), 0, 1 << 30)),
                     int(std::clamp<qint64>(std::abs(h) / 2, 0, 1 << 30)));
    }
    return {};
}

// The PNG an icon file's entry holds, when it holds one: the bytes the
// directory gives it, cut at the file's end.
std::optional<QByteArray> icoEntryPng(const QByteArray& d, int index) {
    auto u16 = [&](qint64 at) { return int(uchar(d[at]) | uchar(d[at + 1]) << 8); };
    auto u32 = [&](qint64 at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    if (d.size() < 6 || index < 0 || index >= u16(4)) return std::nullopt;
    const qint64 entry = 6 + qint64(index) * 16;
    if (entry + 16 > d.size()) return std::nullopt;
    const qint64 at = u32(entry + 12);
    if (at + 8 > d.size() || d.mid(at, 8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return std::nullopt;
    return d.mid(at, qsizetype(std::min<qint64>(u32(entry + 8), d.size() - at)));
}

// The toolkit's readers refuse a picture whose pixels pass their own
// allocation limit (128 MB unless set): it becomes ours, what a picture at
// the pixel limit needs, once our size checks have passed. The limit in MB.
int RaiseToolkitAllocationLimit() {
    const int limitMb = int(kMaxImagePixels * 8 / (1024 * 1024)) + 1;
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < limitMb)
        QImageReader::setAllocationLimit(limitMb);
    return limitMb;
}

// A palette picture made smaller by the resampler, its rows widened to
// true colour one at a time as the resampler takes them: no true-colour
// copy of the whole picture is made.
QImage shrinkPalettePicture(const QImage& from, QSize target) {
    QImage out(target, QImage::Format_RGB32);
    if (out.isNull()) return out;
    QRgb table[256];
    const QList<QRgb> colours = from.colorTable();
    for (int i = 0; i < 256; ++i)
        table[i] = i < colours.size() ? colours[i] : qRgb(0, 0, 0);
    DownscaleSink sink(from.size(), out);
    uint8_t* rows[16];
    const int w = from.width();
    for (int y = 0; y < from.height();) {
        const int n = sink.Claim(rows, 16);
        if (n == 0) break;
        for (int i = 0; i < n; ++i) {
            const uchar* in = from.constScanLine(y + i);
            auto* o = reinterpret_cast<QRgb*>(rows[i]);
            for (int x = 0; x < w; ++x)
                o[x] = table[in[x]];
        }
        sink.Commit(n);
        y += n;
    }
    if (!sink.Finish()) return {};
    return out;
}

void silenceTiff(const char*, const char*, va_list) {}

struct TiffMemory {
    const QByteArray* data;
    toff_t pos = 0;
};

tsize_t tiffRead(thandle_t h, tdata_t buf, tsize_t size) {
    auto* m = static_cast<TiffMemory*>(h);
    const toff_t avail = toff_t(m->data->size()) > m->pos ? toff_t(m->data->size()) - m->pos : 0;
    const tsize_t n = tsize_t(std::min<toff_t>(avail, toff_t(size)));
    std::memcpy(buf, m->data->constData() + m->pos, size_t(n));
    m->pos += toff_t(n);
    return n;
}
tsize_t tiffWrite(thandle_t, tdata_t, tsize_t) {
    return 0;
}
toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<TiffMemory*>(h);
    toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? toff_t(m->data->size()) : 0;
    m->pos = base + off;
    return m->pos;
}
int tiffClose(thandle_t) {
    return 0;
}
toff_t tiffSize(thandle_t h) {
    return toff_t(static_cast<TiffMemory*>(h)->data->size());
}
int tiffMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

} // namespace

const std::vector<QRgb>& SystemPaletteColors() {
    static const std::vector<QRgb> colours = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),     qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128),   qRgb(0, 128, 128),   qRgb(192, 192, 192),
        qRgb(192, 220, 192), qRgb(166, 202, 240), qRgb(255, 251, 240), qRgb(160, 160, 164),
        qRgb(128, 128, 128), qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),   qRgb(255, 255, 255)};
    return colours;
}

int DepthOfImage(const QImage& image) {
    if (image.isNull()) return 0;
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8: {
        const auto n = image.colorCount();
        return n <= 2 ? 1 : n <= 16 ? 4 : 8;
    }
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return 8;
    default:
        return 24;
    }
}

double Picbuf::GammaForParameter(double p) {
    // Inverse of the program's mapping from its gamma value g to p:
    // p = 5 - 4 (g - 1) for g > 1, p = 5 + 5 (1 - g) for g < 1.
    double g = p <= 5 ? 1.0 + (5.0 - p) / 4.0 : 1.0 - (p - 5.0) / 5.0;
    return std::clamp(g, 0.01, 2.25);
}

// ---------------------------------------------------------------- Load

namespace {

// Formats read by their own libraries (PictureDecoders.h).
bool libraryFormat(int code) {
    return code == FormatWebp || code == FormatHeif || code == FormatAvif || code == FormatJxl;
}

} // namespace

int Picbuf::Load() {
    if (ImageFormat != FormatPcx && ImageFormat != FormatTga &&
        qtFormatName(ImageFormat).isEmpty() && ImageFormat != FormatTif &&
        !libraryFormat(ImageFormat))
        return PicNoFormat;
    if ((ImageFormat == FormatJpg || ImageFormat == FormatPng) && ImageNumber == 0 &&
        ShrinkTo.isValid()) {
        QImage shrunk;
        QSize source;
        if (DecodeShrunk(FileName,
                         ImageFormat == FormatJpg ? ShrinkFormat::Jpeg : ShrinkFormat::Png,
                         ShrinkTo, BackColor.rgb(), shrunk, source, ShrinkInflate))
            return finishLoad(std::move(shrunk), 0, source);
        // Anything it does not take, or cannot read, goes the usual way,
        // which also names what is wrong.
    }
    if (ImageFormat == FormatHeif && ImageNumber == 0) {
        DecodedPicture dec;
        const int e = DecodeHeifFile(FileName, ShrinkTo, BackColor.rgb(), dec);
        if (e > 0) return e;
        if (e == 0) return finishLoad(std::move(dec.image), 0, dec.source);
    }
    QByteArray data;
    if (int e = readWholeFile(FileName, data)) return e;
    return LoadFromMemory(data);
}

int Picbuf::LoadFromMemory(const QByteArray& data) {
    if (data.isEmpty()) return ImageFormat == FormatNone ? int(PicNoFormat) : int(PicNotThisFormat);
    int depth = 0;
    switch (ImageFormat) {
    case FormatPcx:
    case FormatTga:
    case FormatGif: {
        if (ImageNumber != 0) return PicNoSuchImage;
        DecodedImage dec;
        const int e = ImageFormat == FormatPcx   ? ReadPcx(data, dec)
                      : ImageFormat == FormatTga ? ReadTga(data, dec)
                                                 : ReadGif(data, dec);
        if (e) return e;
        const QSize size = dec.image.size();
        return finishLoad(std::move(dec.image), dec.depth, size);
    }
    case FormatTif:
        return loadTiff(data, depth);
    case FormatWebp:
    case FormatHeif:
    case FormatAvif:
    case FormatJxl: {
        if (ImageNumber != 0) return PicNoSuchImage;
        DecodedPicture dec;
        const int e = ImageFormat == FormatWebp  ? DecodeWebp(data, ShrinkTo, DecodeHint, dec)
                      : ImageFormat == FormatJxl ? DecodeJxl(data, dec)
                      : ImageFormat == FormatAvif
                          ? DecodeAvif(data, ShrinkTo, BackColor.rgb(), dec)
                          : DecodeHeif(data, ShrinkTo, BackColor.rgb(), dec);
        if (e) return e;
        return finishLoad(std::move(dec.image), 0, dec.source);
    }
    case FormatBmp:
    case FormatJpg:
    case FormatIco:
    case FormatPng:
        return loadQt(data, qtFormatName(ImageFormat), depth);
    default:
        return PicNoFormat;
    }
}

QSize Picbuf::ReadImageSize() const {
    if (ImageFormat == FormatJpg || ImageFormat == FormatPng) {
        const auto facts = ReadHeaderFacts(FileName, ImageFormat == FormatJpg ? ShrinkFormat::Jpeg
                                                                              : ShrinkFormat::Png);
        if (facts) return facts->size;
    }
    if (libraryFormat(ImageFormat)) {
        QByteArray data;
        if (readWholeFile(FileName, data)) return {};
        return ImageFormat == FormatWebp   ? WebpHeaderSize(data)
               : ImageFormat == FormatJxl  ? JxlHeaderSize(data)
               : ImageFormat == FormatAvif ? AvifHeaderSize(data)
                                           : HeifHeaderSize(data);
    }
    const QByteArray format = qtFormatName(ImageFormat);
    if (format.isEmpty()) return {};
    // A PNG whose header libpng could not follow goes to the toolkit only
    // without the chunks that would take memory for their claims.
    QByteArray png;
    QBuffer pngBuffer(&png);
    if (format == "png") {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly)) return {};
        png = pngForToolkit(file.readAll());
        pngBuffer.open(QIODevice::ReadOnly);
    }
    QImageReader reader;
    if (format == "png")
        reader.setDevice(&pngBuffer);
    else
        reader.setFileName(FileName);
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    QSize s = reader.size();
    if (s.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        s.transpose();
    if (format == "gif") {
        // The picture is the logical screen, whatever its first frame covers.
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return gifCanvasSize(file.read(10), s);
    }
    return s;
}

int Picbuf::loadTiff(const QByteArray& data, int& depth) {
    if (data.size() < 8) return PicNotThisFormat;
    const TiffLibrary* tiff = Tiff();
    if (!tiff) return PicNoFormat;
    tiff->SetErrorHandler(silenceTiff);
    tiff->SetWarningHandler(silenceTiff);
    TiffMemory mem{&data, 0};
    TIFF* tif = tiff->ClientOpen("image", "rm", &mem, tiffRead, tiffWrite, tiffSeek, tiffClose,
                                 tiffSize, tiffMap, tiffUnmap);
    if (!tif) return PicNotThisFormat;
    for (int n = 0; n < ImageNumber; ++n) {
        if (!tiff->ReadDirectory(tif)) {
            tiff->Close(tif);
            return PicNoSuchImage;
        }
    }
    uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1, photometric = 0;
    uint32_t w = 0, h = 0;
    tiff->GetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    tiff->GetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    tiff->GetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    tiff->GetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    tiff->GetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    tiff->GetField(tif, TIFFTAG_IMAGELENGTH, &h);
    const bool configured = tiff->IsCODECConfigured(compression);
    tiff->Close(tif);
    if (compression == COMPRESSION_LZW) return PicTiffLzw;
    if (!configured) return PicTiffCompression;
    if (w == 0 || h == 0) return PicCorrupt;
    if (!PictureSizeAllowed(w, h)) return PicTooLarge;

    const bool palette = photometric == PHOTOMETRIC_PALETTE;
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    if ((palette || grey) && samples == 1)
        depth = bits <= 1 ? 1 : bits <= 4 ? 4 : 8;
    else
        depth = 24;

    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tiff");
    reader.setAutoDetectImageFormat(false);
    if (ImageNumber > 0 && !reader.jumpToImage(ImageNumber)) return PicNoSuchImage;
    RaiseToolkitAllocationLimit();
    QImage img;
    if (!reader.read(&img)) return PicCorrupt;
    const QSize size = img.size();
    return finishLoad(std::move(img), depth, size);
}

int Picbuf::loadQt(QByteArray data, const QByteArray& format, int& depth) {
    if (format == "ico") {
        // The toolkit's icon reader hands an embedded PNG to its PNG reader
        // as it stands; it goes through our PNG road instead.
        if (const auto png = icoEntryPng(data, ImageNumber)) {
            const QSize inside = icoEntrySize(data, ImageNumber);
            if (!inside.isEmpty() && !PictureSizeAllowed(inside)) return PicTooLarge;
            const int number = ImageNumber;
            ImageNumber = 0;
            const int e = loadQt(*png, "png", depth);
            ImageNumber = number;
            return e;
        }
    }
    if (format == "bmp") {
        const int bits = BmpBitCount(data);
        if (bits == 0) return PicNotThisFormat;
        depth = bits <= 8 ? (bits <= 1 ? 1 : bits <= 4 ? 4 : 8) : 24;
        const QSize s = BmpHeaderSize(data);
        if (!s.isValid() || s.isEmpty()) return PicCorrupt;
        if (!PictureSizeAllowed(s)) return PicTooLarge;
    }
    if (format == "png") data = pngForToolkit(data);
    const JpegFrame jpegFrame = format == "jpeg" ? ReadJpegFrame(data) : JpegFrame{};
    const int jpegType = jpegFrame.type;
    if (format == "jpeg" && (data.size() < 2 || uchar(data[0]) != 0xFF || uchar(data[1]) != 0xD8))
        return PicNotThisFormat;

    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        if (format == "jpeg") return PicJpegKind;
        return PicNotThisFormat;
    }
    if (ImageNumber > 0 && !reader.jumpToImage(ImageNumber)) return PicNoSuchImage;

    QSize source = reader.size();
    QSize decode = source;
    bool scaledDecode = false;
    if (source.isValid() && format == "jpeg") {
        const bool turned =
            reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        QSize hint = DecodeHint;
        if (turned) hint.transpose();
        if (hint.isValid() && hint.width() > 0 && hint.height() > 0) {
            // The smallest DCT scaling, m/8, whose result still covers the
            // size wanted; asking for exactly libjpeg's output size keeps
            // the toolkit from resampling it again.
            for (int m = 1; m < 8; ++m) {
                const QSize s(int((qint64(source.width()) * m + 7) / 8),
                              int((qint64(source.height()) * m + 7) / 8));
                if (s.width() >= hint.width() && s.height() >= hint.height()) {
                    decode = s;
                    reader.setScaledSize(s);
                    scaledDecode = true;
                    break;
                }
            }
        }
        if (turned) source.transpose();
    }
    if (!decode.isEmpty() && !PictureSizeAllowed(decode)) return PicTooLarge;
    // Refused before the decoder takes memory for more than it will show.
    if (format == "jpeg" && !source.isEmpty() && !PictureSizeAllowed(source) &&
        jpegFrame.keepsWholeImage)
        return PicTooLarge;
    // A file with fewer bits than its frame has blocks is damaged: refused
    // before the decoder takes memory for the frame and greys it.
    if (format == "jpeg" && JpegTooShortForFrame(jpegFrame, data.size())) return PicCorrupt;
    if (format == "ico") {
        const QSize inside = icoEntrySize(data, ImageNumber);
        if (!inside.isEmpty() && !PictureSizeAllowed(inside)) return PicTooLarge;
    }
    const int limitMb = RaiseToolkitAllocationLimit();

    QImage img;
    if (!reader.read(&img)) {
        if (format == "jpeg") {
            // Frame types the decoder has no code for: lossless and the
            // differential hierarchical ones.
            if (jpegType == 3 || jpegType == 5 || jpegType == 6 || jpegType == 7 ||
                jpegType == 11 || jpegType == 13 || jpegType == 14 || jpegType == 15)
                return PicJpegKind;
            return jpegType < 0 ? PicJpegKind : PicCorrupt;
        }
        if (reader.error() == QImageReader::InvalidDataError && decode.isValid() &&
            qint64(decode.width()) * decode.height() * 4 > qint64(limitMb) * 1024 * 1024)
            return PicTooLarge;
        return reader.error() == QImageReader::UnsupportedFormatError ? PicNotThisFormat
                                                                      : PicCorrupt;
    }
    // The decoder only warns when the data ends early, and greys the rest.
    if (format == "jpeg" && JpegEndsEarly(data)) return PicCorrupt;
    // A record stores the size of the picture decoded; only a scaled
    // decode keeps the file's own size.
    if (!source.isValid() || !scaledDecode) source = img.size();
    // Handed over, not shared, as every decoder's picture is: flattening
    // transparency then works on the one copy of the pixels.
    return finishLoad(std::move(img), depth, source);
}

int Picbuf::finishLoad(QImage image, int depth, QSize source) {
    if (image.isNull()) return PicCorrupt;
    if (!PictureSizeAllowed(image.size())) return PicTooLarge;
    QImage n = normalise(std::move(image), BackColor.rgb());
    if (n.isNull()) return PicOutOfMemory;
    image_ = std::move(n);
    depth_ = depth > 0 ? (image_.format() == QImage::Format_Indexed8 ? depth : 24)
                       : DepthOfImage(image_);
    if (depth_ > 8 && image_.format() == QImage::Format_Indexed8) depth_ = 8;
    sourceSize_ = source.isValid() ? source : image_.size();
    return PicOk;
}

void Picbuf::SetImage(const QImage& image, int depth) {
    image_ = normalise(image, BackColor.rgb());
    depth_ = depth > 0 ? depth : DepthOfImage(image_);
    if (image_.format() != QImage::Format_Indexed8) depth_ = 24;
    sourceSize_ = image_.size();
}

// ---------------------------------------------------------------- Store

int Picbuf::StoreToBytes(QByteArray& out) const {
    if (image_.isNull()) return PicEmptyBuffer;
    if (ImageFormat == FormatBmp) {
        out = EncodeBmp24(image_);
        return out.isEmpty() ? PicOutOfMemory : PicOk;
    }
    if (ImageFormat != FormatJpg) return PicNoFormat;
    // The pixels alone: a photograph's colour profile and comments, which
    // the toolkit would write along, can be larger than a whole thumbnail.
    // JPEG holds grey or true colour: palette images go as true colour.
    QByteArray bytes;
    if (!EncodeJpeg(image_, ImageCompression, bytes)) return PicWriteFailed;
    out = bytes;
    return PicOk;
}

int Picbuf::Store() const {
    if (FileName.isEmpty()) return 52;
    if (ImageFormat == FormatBmp)
        return image_.isNull() ? int(PicEmptyBuffer) : WriteBmp24File(FileName, image_);
    QByteArray bytes;
    if (int e = StoreToBytes(bytes)) return e;
    return WriteFileReplacing(FileName, bytes);
}

// ---------------------------------------------------------------- Buffers

int Picbuf::Init(int depth, int width, int height, QRgb colour) {
    if (width <= 0 || height <= 0) return PicBadArgument;
    if (!PictureSizeAllowed(width, height)) return PicTooLarge;
    QImage img;
    if (depth <= 8) {
        img = QImage(width, height, QImage::Format_Indexed8);
        if (img.isNull()) return PicOutOfMemory;
        img.setColorTable({colour | 0xff000000u});
        img.fill(0);
    } else {
        img = QImage(width, height, QImage::Format_RGB32);
        if (img.isNull()) return PicOutOfMemory;
        img.fill(colour | 0xff000000u);
    }
    image_ = std::move(img);
    depth_ = depth <= 1 ? 1 : depth <= 4 ? 4 : depth <= 8 ? 8 : 24;
    sourceSize_ = image_.size();
    return PicOk;
}

int Picbuf::Assign(const Picbuf& source) {
    if (source.image_.isNull()) return PicEmptyBuffer;
    // Mode 0, an empty target, or a target of the source's size: a copy.
    if (AssignMode != 3 || image_.isNull() || image_.size() == source.image_.size()) {
        image_ = source.image_;
        depth_ = source.depth_;
        sourceSize_ = source.sourceSize_;
        return PicOk;
    }
    const QSize target = image_.size();
    const QImage& from = source.image_;
    if (from.format() == QImage::Format_Indexed8 && ResizeMode == 3 &&
        target.width() <= from.width() && target.height() <= from.height()) {
        QImage shrunk = shrinkPalettePicture(from, target);
        if (shrunk.isNull()) return PicOutOfMemory;
        image_ = std::move(shrunk);
        depth_ = 24;
        sourceSize_ = image_.size();
        return PicOk;
    }
    const QImage src = from.format() == QImage::Format_Indexed8
                           ? from.convertToFormat(QImage::Format_RGB32)
                           : from;
    QImage scaled = src.scaled(target, Qt::IgnoreAspectRatio,
                               ResizeMode == 3 ? Qt::SmoothTransformation : Qt::FastTransformation);
    if (scaled.isNull()) return PicOutOfMemory;
    if (scaled.format() != QImage::Format_RGB32)
        scaled = scaled.convertToFormat(QImage::Format_RGB32);
    image_ = std::move(scaled);
    depth_ = 24;
    sourceSize_ = image_.size();
    return PicOk;
}

void Picbuf::Clear() {
    image_ = QImage();
    depth_ = 0;
    sourceSize_ = QSize();
}

int Picbuf::IncreaseColors(int depth) {
    if (image_.isNull()) return PicEmptyBuffer;
    if (depth <= depth_) return PicNothingDone;
    if (depth > 8) {
        QImage t = image_.convertToFormat(QImage::Format_RGB32);
        if (t.isNull()) return PicOutOfMemory;
        image_ = std::move(t);
        depth_ = 24;
    } else {
        depth_ = depth <= 4 ? 4 : 8; // the palette image already holds one byte per pixel
    }
    return PicOk;
}

int Picbuf::ReduceColors(int count, bool retry, bool dither, bool exactFirst) {
    if (image_.isNull()) return PicEmptyBuffer;
    if (count < 2 || count > 256) return PicBadArgument;
    const int newDepth = count <= 2 ? 1 : count <= 16 ? 4 : 8;
    const int w = image_.width(), h = image_.height();

    if (image_.format() == QImage::Format_Indexed8) {
        // A palette picture that already uses few enough colours keeps them
        // exactly: its bytes are numbered again in place, colours in the
        // order they first show, as for a true-colour picture below.
        const QList<QRgb> colours = image_.colorTable();
        int renumber[256];
        std::fill(std::begin(renumber), std::end(renumber), -1);
        std::unordered_map<QRgb, uchar> index;
        bool fits = true;
        for (int y = 0; y < h && fits; ++y) {
            const uchar* row = image_.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                if (renumber[row[x]] >= 0) continue;
                const QRgb c = row[x] < colours.size() ? colours[row[x]] : qRgb(0, 0, 0);
                const auto found = index.find(c);
                if (found != index.end()) {
                    renumber[row[x]] = found->second;
                    continue;
                }
                if (int(index.size()) == count) {
                    fits = false;
                    break;
                }
                renumber[row[x]] = int(index.size());
                index.emplace(c, uchar(index.size()));
            }
        }
        if (fits) {
            QList<QRgb> table(int(index.size()));
            for (const auto& [c, i] : index)
                table[i] = c;
            for (int y = 0; y < h; ++y) {
                uchar* row = image_.scanLine(y);
                for (int x = 0; x < w; ++x)
                    row[x] = uchar(renumber[row[x]]);
            }
            image_.setColorTable(table);
            depth_ = std::min(depth_, newDepth);
            return PicOk;
        }
    } else if (exactFirst) {
        // An image that already has few enough colours keeps them exactly.
        const QImage rgb = image_;
        std::unordered_map<QRgb, uchar> index;
        bool fits = true;
        for (int y = 0; y < h && fits; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                if (index.count(row[x])) continue;
                if (int(index.size()) == count) {
                    fits = false;
                    break;
                }
                index.emplace(row[x], uchar(index.size()));
            }
        }
        if (fits) {
            QImage out(w, h, QImage::Format_Indexed8);
            if (out.isNull()) return PicOutOfMemory;
            QList<QRgb> table(int(index.size()));
            for (const auto& [c, i] : index)
                table[i] = c;
            out.setColorTable(table);
            for (int y = 0; y < h; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
                uchar* o = out.scanLine(y);
                for (int x = 0; x < w; ++x)
                    o[x] = index[row[x]];
            }
            image_ = std::move(out);
            depth_ = std::min(depth_, newDepth);
            return PicOk;
        }
    }

    const QuantLibrary* liq = Quant();
    if (!liq) return PicNothingDone;
    QImage rgba = image_.convertToFormat(QImage::Format_RGBX8888);
    if (rgba.isNull()) return PicOutOfMemory;
    std::unique_ptr<liq_attr, void (*)(liq_attr*)> attr(liq->attr_create(), liq->attr_destroy);
    if (!attr) return PicOutOfMemory;
    liq->set_max_colors(attr.get(), count);
    liq->set_speed(attr.get(), 10);
    // Without the retry option a palette that misses this quality is
    // refused, leaving the image as it was.
    liq->set_quality(attr.get(), retry ? 0 : 40, 100);
    std::vector<void*> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[size_t(y)] = rgba.scanLine(y);
    std::unique_ptr<liq_image, void (*)(liq_image*)> input(
        liq->image_create_rgba_rows(attr.get(), rows.data(), w, h, 0), liq->image_destroy);
    if (!input) return PicOutOfMemory;
    liq_result* raw = nullptr;
    const liq_error qe = liq->image_quantize(input.get(), attr.get(), &raw);
    if (qe == LIQ_QUALITY_TOO_LOW) return PicNothingDone;
    if (qe != LIQ_OK || !raw) return qe == LIQ_OUT_OF_MEMORY ? PicOutOfMemory : PicBadArgument;
    std::unique_ptr<liq_result, void (*)(liq_result*)> result(raw, liq->result_destroy);
    liq->set_dithering_level(result.get(), dither ? 1.0f : 0.0f);

    QImage out(w, h, QImage::Format_Indexed8);
    if (out.isNull()) return PicOutOfMemory;
    std::vector<unsigned char*> outRows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        outRows[size_t(y)] = out.scanLine(y);
    if (liq->write_remapped_image_rows(result.get(), input.get(), outRows.data()) != LIQ_OK)
        return PicOutOfMemory;
    const liq_palette* pal = liq->get_palette(result.get());
    QList<QRgb> table;
    for (unsigned i = 0; i < pal->count; ++i)
        table.push_back(qRgb(pal->entries[i].r, pal->entries[i].g, pal->entries[i].b));
    out.setColorTable(table);
    image_ = std::move(out);
    depth_ = newDepth;
    return PicOk;
}

int Picbuf::AddSystemColors() {
    if (image_.isNull()) return PicEmptyBuffer;
    if (image_.format() != QImage::Format_Indexed8 || image_.colorCount() > 236)
        return PicBadArgument;
    const auto& sys = SystemPaletteColors();
    QList<QRgb> table(sys.begin(), sys.begin() + 10);
    QList<QRgb> own = image_.colorTable();
    while (own.size() < 236)
        own.push_back(qRgb(0, 0, 0));
    table += own;
    for (auto it = sys.begin() + 10; it != sys.end(); ++it)
        table.push_back(*it);
    // Image colours move up by the ten system colours placed before them.
    for (int y = 0; y < image_.height(); ++y) {
        uchar* row = image_.scanLine(y);
        for (int x = 0; x < image_.width(); ++x)
            row[x] = uchar(row[x] + 10);
    }
    image_.setColorTable(table);
    depth_ = 8;
    return PicOk;
}

int Picbuf::CreatePalette(int size, const std::vector<QRgb>& table, bool) {
    if (image_.isNull()) return PicEmptyBuffer;
    if ((size != 16 && size != 256) || table.empty() || int(table.size()) > size)
        return PicBadArgument;
    QList<QRgb> t;
    for (QRgb c : table)
        t.push_back(c | 0xff000000u);
    QImage out = image_.convertToFormat(QImage::Format_Indexed8, t, Qt::ThresholdDither);
    if (out.isNull()) return PicOutOfMemory;
    image_ = std::move(out);
    depth_ = size == 16 ? 4 : 8;
    return PicOk;
}

int Picbuf::MatchPalette(const Picbuf& other) {
    if (image_.isNull() || other.image_.isNull()) return PicEmptyBuffer;
    if (other.image_.format() != QImage::Format_Indexed8) return PicNothingDone;
    QImage out = image_.convertToFormat(QImage::Format_Indexed8, other.image_.colorTable(),
                                        Qt::ThresholdDither);
    if (out.isNull()) return PicOutOfMemory;
    image_ = std::move(out);
    depth_ = other.depth_;
    return PicOk;
}

int Picbuf::UsePalette() {
    // True-colour displays have no hardware palette to realise.
    return image_.isNull() ? PicEmptyBuffer : PicOk;
}

int Picbuf::PaletteToClipboard() const {
    if (image_.format() != QImage::Format_Indexed8) return PicNothingDone;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return PicNothingDone;
    // A swatch of the palette, 16 entries to a row, and the values as text.
    const auto t = image_.colorTable();
    QImage swatch(16 * 8, int((t.size() + 15) / 16) * 8, QImage::Format_RGB32);
    swatch.fill(Qt::white);
    QPainter p(&swatch);
    QString text;
    for (int i = 0; i < t.size(); ++i) {
        p.fillRect((i % 16) * 8, (i / 16) * 8, 8, 8, QColor(t[i]));
        text += QStringLiteral("%1 %2 %3\n").arg(qRed(t[i])).arg(qGreen(t[i])).arg(qBlue(t[i]));
    }
    p.end();
    auto* mime = new QMimeData;
    mime->setImageData(swatch);
    mime->setText(text);
    QGuiApplication::clipboard()->setMimeData(mime);
    return PicOk;
}

void Picbuf::SetPICTURE(const QImage& drawn) {
    image_ = normalise(drawn, BackColor.rgb());
    depth_ = DepthOfImage(image_);
    sourceSize_ = image_.size();
}

int Picbuf::ApplyGamma(double p) {
    if (image_.isNull()) return PicEmptyBuffer;
    if (p == 5) return PicOk;
    const double g = GammaForParameter(p);
    uchar lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = uchar(std::lround(255.0 * std::pow(i / 255.0, 1.0 / g)));
    if (image_.format() == QImage::Format_Indexed8) {
        QList<QRgb> t = image_.colorTable();
        for (QRgb& c : t)
            c = qRgb(lut[qRed(c)], lut[qGreen(c)], lut[qBlue(c)]);
        image_.setColorTable(t);
        return PicOk;
    }
    for (int y = 0; y < image_.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = 0; x < image_.width(); ++x)
            row[x] = qRgb(lut[qRed(row[x])], lut[qGreen(row[x])], lut[qBlue(row[x])]);
    }
    return PicOk;
}

} // namespace muralo
