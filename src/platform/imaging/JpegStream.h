#pragma once
// Whether a JPEG stream ends before its end-of-image marker. The decoders
// only warn about such a file and fill what is missing with grey; a
// wallpaper half grey is a damaged file to the person, so it is refused.
// Stray bytes between segments (another warning) are no damage.

#include <QByteArray>

namespace muralo {

// True when the data (a JPEG starting with its SOI marker) runs out before
// the EOI marker: inside a segment or inside a scan's coded data.
bool JpegEndsEarly(const QByteArray& data);

} // namespace muralo
