#pragma once
// The last step of the HEIF and AVIF decoders: the codec's own planes
// (Y, Cb, Cr at 8 to 12 bits, any chroma subsampling, an alpha plane)
// turned into the one 32-bit picture, by libavif's converter. A picture
// that is to be shown smaller goes through in bands of rows straight into
// the resampler, so the whole-size RGB picture is never held at all.

#include "platform/imaging/PictureDecoders.h"

#include <QRgb>
#include <QSize>

#include <avif/avif.h>

namespace muralo {

struct YuvTarget {
    // When valid and no larger than the (upright) picture either way: the
    // upright size to decode straight to; transparency is then flattened
    // onto `background`.
    QSize shrinkTo;
    QRgb background = 0;
    // Quarter turns anticlockwise, then a mirror (0: top and bottom
    // exchanged, 1: left and right), as HEIF's irot and imir boxes say;
    // -1 for none. Applied after the shrinking, which a turn does not change.
    int turns = 0;
    int mirror = -1;
    // Chroma upsampling and arithmetic to follow for a whole-size picture:
    // libavif's fast road (libyuv) for AVIF, as its reference decoder does;
    // its exact one with the nearest chroma sample for HEIF, as libheif
    // converts. A picture shown smaller always takes the fast road.
    bool exact = false;
};

// 0 or an error number; `out.source` gets the upright size.
int PictureFromYuv(const avifImage& planes, const YuvTarget& target, DecodedPicture& out);

} // namespace muralo
