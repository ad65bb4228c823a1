#pragma once
// The orientation tag of a JPEG's EXIF block, read from the APP1 segment's
// bytes. The block comes from the user's file: every offset and count is
// checked against the segment before it is followed.

#include <cstddef>
#include <cstdint>

namespace muralo {

// The orientation (1 to 8) that an APP1 segment's payload ("Exif\0\0" and
// the TIFF structure after it) states for the picture, or 0 when it states
// none or the block is damaged.
int ExifOrientation(const uint8_t* data, size_t length);

} // namespace muralo
