#pragma once
// Decoders of today's formats, each on the library made for it: WebP
// (libwebp), HEIF (libheif), AVIF (libavif), JPEG XL (libjxl). They share the
// rules of the component's other decoders: the picture's size is read from
// its header and checked before any pixel memory is taken, orientation is
// applied, an animation or a collection gives its first (primary) picture,
// deeper samples come as 8 bits, and a damaged or cut file is an error.
// Each returns 0 or an error number of the component.

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QSize>
#include <QString>

namespace muralo {

struct DecodedPicture {
    QImage image; // ARGB32 with transparency, RGB32, or Grayscale8
    QSize source; // the file's picture, upright
};

// `shrinkTo`, when valid and no larger than the picture either way, is the
// upright size a still WebP is decoded straight to. Without it, a valid
// `hint` has it decoded at the smallest size of its own shape that still
// covers the hint.
int DecodeWebp(const QByteArray& data, QSize shrinkTo, QSize hint, DecodedPicture& out);
// HEIF (libheif) and AVIF (libavif) likewise decode straight to a valid
// `shrinkTo` no larger than the upright picture either way, unless the
// picture is grey; transparency is then flattened onto `background`.
int DecodeHeif(const QByteArray& data, QSize shrinkTo, QRgb background, DecodedPicture& out);
int DecodeAvif(const QByteArray& data, QSize shrinkTo, QRgb background, DecodedPicture& out);
// A HEIF read from its file where libheif asks, so that the whole file is
// never held beside the picture; -1 when it cannot be read that way (not a
// regular file, boxes that cannot be followed), for the caller to read it
// whole and name what is wrong.
int DecodeHeifFile(const QString& path, QSize shrinkTo, QRgb background, DecodedPicture& out);
int DecodeJxl(const QByteArray& data, DecodedPicture& out);

// The upright size the header states, without decoding; invalid when the
// header cannot be read.
QSize WebpHeaderSize(const QByteArray& data);
QSize HeifHeaderSize(const QByteArray& data);
QSize AvifHeaderSize(const QByteArray& data);
// 0 when a HEIF's primary picture states a size the component holds;
// otherwise the error a decode would give (too large, damaged, ...).
int HeifHeaderCheck(const QByteArray& data);
QSize JxlHeaderSize(const QByteArray& data);

// Whether a WebP is one DecodeWebp decodes straight to a smaller size (a
// still picture, not an animation).
bool WebpShrinksOnLoad(const QByteArray& data);

} // namespace muralo
