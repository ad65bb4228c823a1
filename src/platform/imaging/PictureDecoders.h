#pragma once
// Decoders of today's formats, each on the library made for it: WebP
// (libwebp), HEIF and AVIF (libheif), JPEG XL (libjxl). They share the
// rules of the component's other decoders: the picture's size is read from
// its header and checked before any pixel memory is taken, orientation is
// applied, an animation or a collection gives its first (primary) picture,
// deeper samples come as 8 bits, and a damaged or cut file is an error.
// Each returns 0 or an error number of the component.

#include <QByteArray>
#include <QImage>
#include <QSize>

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
int DecodeHeif(const QByteArray& data, DecodedPicture& out); // HEIC, HEIF and AVIF
int DecodeJxl(const QByteArray& data, DecodedPicture& out);

// The upright size the header states, without decoding; invalid when the
// header cannot be read.
QSize WebpHeaderSize(const QByteArray& data);
QSize HeifHeaderSize(const QByteArray& data);
QSize JxlHeaderSize(const QByteArray& data);

// Whether a WebP is one DecodeWebp decodes straight to a smaller size (a
// still picture, not an animation).
bool WebpShrinksOnLoad(const QByteArray& data);

} // namespace muralo
