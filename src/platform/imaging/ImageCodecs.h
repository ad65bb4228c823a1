#pragma once
// Codecs the toolkit lacks or cannot bound: PCX, TGA and GIF readers, and
// the plain 24-bit BMP writer used for the wallpaper bitmap. Readers return 0 or an error number
// of the imaging component and never trust a header's sizes: the sizes are
// checked before any pixel memory is taken, and running out of data ends
// the decode with an error.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace muralo {

struct DecodedImage {
    QImage image;  // Indexed8 or RGB32/ARGB32
    int depth = 0; // bits per pixel of the file: 1, 4, 8 or 24
};

// PCX: 1 bit (1 or 4 planes), 4 bits, 8 bits (with the 256-colour palette
// at the end, grey without it), 24 bits (3 planes) and 32 bits (4 planes).
int ReadPcx(const QByteArray& data, DecodedImage& out);

// TGA: types 1, 2, 3 and their run-length forms 9, 10, 11; 8, 15, 16, 24
// and 32 bits; any origin corner; with or without the version 2 footer.
int ReadTga(const QByteArray& data, DecodedImage& out);

// GIF: the first frame on its logical screen, one byte a pixel whatever the
// screen's size, as a palette picture; transparency in the table's alpha.
int ReadGif(const QByteArray& data, DecodedImage& out);

// The image's size as its header states it, or an invalid size.
QSize PcxHeaderSize(const QByteArray& data);
QSize TgaHeaderSize(const QByteArray& data);

// The bits per pixel a BMP header states, 0 when it is not a BMP.
int BmpBitCount(const QByteArray& head);

// The size a BMP header states, invalid when it states none.
QSize BmpHeaderSize(const QByteArray& head);

// Writes a bottom-up, uncompressed 24-bit BMP of the image into bytes.
QByteArray EncodeBmp24(const QImage& image);

// The same picture written straight to a file, a few rows at a time, and
// replaced as WriteFileReplacing replaces one, but as the scratch file it
// is (not flushed): 0 or an error number.
int WriteBmp24File(const QString& path, const QImage& image);

// Replaces the file at path whole through the program's one file writer
// (platform/store/SafeFile): a new file beside it, flushed and renamed
// over it, readable by its owner alone, so no reader ever sees half a file,
// a full disk leaves the old one and a symbolic link at the name is
// replaced, never followed. 0 or an error number (file system numbers
// where errno tells them, 20107 otherwise).
int WriteFileReplacing(const QString& path, const QByteArray& bytes);

} // namespace muralo
