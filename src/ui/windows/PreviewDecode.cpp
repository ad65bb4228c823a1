/*
 * Decodes a file into the preview buffer with a size hint, retries icons through the icon loader,
 * and scales the buffer's picture for display.
 */
#include "ui/windows/PreviewDecode.h"

#include "engine/ImageOps.h"

namespace muralo {

int LoadPreview(Picbuf& buffer, const QString& path, int formatCode, int maxSide) {
    // A maxSide of 0 or less gives an invalid size, so nothing is reduced.
    const QSize hint = maxSide > 0 ? QSize(maxSide, maxSide) : QSize();
    int e = LoadImageFile(buffer, path, 0, formatCode, hint);
    if (e != 0 && formatCode == FormatIco) {
        LoadIconImage(buffer, path);
        e = buffer.ImageState() ? 0 : e;
    }
    return e == PicNothingDone ? 0 : e;
}

QImage PreviewPicture(const Picbuf& buffer, QSize size) {
    const QImage& image = buffer.Image();
    if (image.isNull() || !size.isValid()) return image;
    if (image.size() == size) return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace muralo
