#pragma once
// Writes PCX files: one 8-bit plane, run-length encoded, with the
// 256-colour palette at the end. The program ships its gamma calibration
// picture in this format.

#include <QByteArray>
#include <QImage>

namespace muralo {

// The image as an 8-bit PCX (version 5). Images that are not Indexed8 are
// converted to it first; empty images give empty bytes.
QByteArray EncodePcx8(const QImage& image);

} // namespace muralo
