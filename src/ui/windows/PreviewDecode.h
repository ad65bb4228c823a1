#pragma once
// Loading for the chooser's preview: the file goes into the preview's
// imaging buffer decoded no larger than the preview needs (a JPEG through
// the decoder's own scaling), so a very large photo previews at once. The
// buffer keeps the file's own size and colour depth.

#include "platform/imaging/Picbuf.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace muralo {

// Loads a file of a format code into the buffer, decoded at a reduced scale
// that still covers maxSide pixels on both sides where the format allows.
// An icon the component cannot read goes through the toolkit's loader.
// 0 or the error number; the component's 20166 counts as done.
int LoadPreview(Picbuf& buffer, const QString& path, int formatCode, int maxSide);

// The buffer's picture scaled smoothly to a size, for showing.
QImage PreviewPicture(const Picbuf& buffer, QSize size);

} // namespace muralo
