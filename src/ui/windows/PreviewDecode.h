#pragma once
// Decoding for the chooser's preview: the image's own size and depth from
// its header, and the picture decoded at no more than the preview's size,
// so a very large photo previews at once.

#include <QImage>
#include <QString>

namespace muralo {

// The format code of an extension (".jpg" style, any case): 1 TIF, 2 TGA,
// 3 BMP and RLE, 4 GIF, 6 PCX, 7 JPG, 8 ICO, 10 PNG; 0 for anything else.
int PreviewFormatCode(const QString& extension);

struct DecodedPreview {
    int Error = 0; // 0, a file-system number (53, 70, ...) or an imaging code (20100 on)
    int Width = 0; // the image's own size in pixels
    int Height = 0;
    int ColorDepth = 0; // bits per pixel of the image as stored
    QImage Picture;     // at most maxSide pixels on its long side
};

// Reads the file's header, then decodes it scaled down to fit maxSide
// pixels (never scaled up). EXIF orientation is applied.
DecodedPreview DecodePreview(const QString& path, int maxSide);

} // namespace muralo
