#pragma once
// The picture handed to a desktop as a file: a PNG the desktop reads once
// and throws away, so it is written for speed, not size. Rows go out
// unfiltered in stored deflate blocks (a photograph's pixels barely shrink
// at the fastest compression level, which costs more than the change's
// decode), checksummed with libdeflate, without the toolkit's image
// writers (and the plugins they look through).

#include <QByteArray>
#include <QIODevice>
#include <QImage>

namespace muralo {

// The picture's colours, without transparency, as the bytes of an 8-bit
// RGB PNG, made in one buffer of the file's exact size. Empty when the
// picture is empty or memory is short.
QByteArray FastPngBytes(const QImage& image);

// The same bytes written to a device. False when the picture is empty,
// memory is short or the device refuses.
bool WriteFastPng(const QImage& image, QIODevice& out);

} // namespace muralo
