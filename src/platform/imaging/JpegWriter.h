#pragma once
// JPEG files written with libjpeg-turbo directly: a thumbnail is a small
// picture, and the toolkit's image writers look through every image plugin
// there is (and load each) before they write one.

#include <QByteArray>
#include <QImage>

namespace muralo {

// The picture's pixels alone, at the quality (1-100): grey pictures as
// grey, every other as colour. False when it cannot be encoded.
bool EncodeJpeg(const QImage& image, int quality, QByteArray& out);

} // namespace muralo
