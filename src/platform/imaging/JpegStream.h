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

// The frame of a JPEG stream as the decoder finds it: markers are looked
// for the way libjpeg looks for them, stray bytes between segments skipped
// and a segment length too short to hold itself taken as empty.
struct JpegFrame {
    int type = -1; // the n of the first SOFn marker, -1 without one
    // The decoder keeps the coefficients of the whole picture while it
    // reads: a progressive frame, or a sequential one whose first scan does
    // not carry every component.
    bool keepsWholeImage = false;
    // The 8 x 8 blocks of all its components, as the decoder counts them,
    // and whether they are coded with Huffman tables (not arithmetic).
    qint64 blocks = 0;
    bool huffman = false;
};
JpegFrame ReadJpegFrame(const QByteArray& data);

// True when a frame coded with Huffman tables states more blocks than the
// file has bits: every block of every component takes at least one bit in
// the scan that first carries it, so such a file cannot hold the picture
// it states. Refused before the decoder takes memory for it (a progressive
// frame keeps coefficients for the whole picture).
bool JpegTooShortForFrame(const JpegFrame& frame, qint64 fileBytes);

} // namespace muralo
