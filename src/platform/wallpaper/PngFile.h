#pragma once
// The picture handed to a desktop as a file: a PNG the desktop reads once
// and throws away, so it is written for speed, not size. Rows go out
// unfiltered and are deflated in one piece at the fastest level, with
// libdeflate, without the toolkit's image writers (and the plugins they
// look through).

#include <QIODevice>
#include <QImage>

namespace muralo {

// Writes the picture's colours, without transparency, as an 8-bit RGB PNG.
// False when the picture is empty, memory is short or the device refuses.
bool WriteFastPng(const QImage& image, QIODevice& out);

} // namespace muralo
