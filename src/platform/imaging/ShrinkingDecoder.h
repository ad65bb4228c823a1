#pragma once
// The wallpaper's fast road for the two formats photographs come in: a
// JPEG or PNG much larger than the screen is decoded row by row straight
// into the smaller size it is shown at, on two cores, without ever holding
// the whole large picture. It takes only what it reads exactly as the
// toolkit's decoders would: upright colour JPEGs (no EXIF turn) and
// 8-bit RGB or RGBA PNGs without interlacing or a transparent colour key.
// Everything else, and every damaged file, is left to the toolkit's
// decoders, which also give the error numbers.

#include <QImage>
#include <QRgb>
#include <QSize>
#include <QString>

#include <optional>

namespace muralo {

enum class ShrinkFormat { Jpeg, Png };

struct HeaderFacts {
    QSize size;              // upright, as the picture is shown
    bool shrinkable = false; // DecodeShrunk reads it
};

// What the file's header says, without decoding; nullopt when the header
// cannot be read.
std::optional<HeaderFacts> ReadHeaderFacts(const QString& path, ShrinkFormat format);

// How a PNG's image data is inflated: as a stream, a few rows at a time
// (the least memory), or all at once, about three times as fast, into a
// buffer of the whole raw picture (tens of megabytes for a large photo;
// a picture of more than 64 MB raw is streamed all the same).
enum class PngInflate { Streamed, Whole };

// Decodes the file into an RGB32 image of `target` size (no larger than
// the picture either way), flattening transparency onto `background`.
// `source` gets the picture's own size. False when the file is not one
// this decoder takes or could not be read to its end.
bool DecodeShrunk(const QString& path, ShrinkFormat format, QSize target, QRgb background,
                  QImage& out, QSize& source, PngInflate inflate = PngInflate::Streamed);

} // namespace muralo
