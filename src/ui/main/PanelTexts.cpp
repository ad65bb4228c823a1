/*
 * Turns raw record and queue values into the label texts of the properties panel. Each function
 * depends only on its arguments. File existence is passed in as a callback, so the sound lines can
 * be computed without touching the disk.
 */
#include "ui/main/PanelTexts.h"

#include <cstdint>

namespace muralo {

QString OriginText(QChar axis, int origin) {
    return QString(axis) + QStringLiteral(": ") +
           (origin == 0 ? QStringLiteral("Center") : QString::number(origin));
}

namespace {
// "Small img: resize" and the like: the queue's default for one size of image.
QString DefaultResizeText(const QString& size, int method) {
    // 0 means resize, 1 stretch and any other value no resize; for example, ("Large", 2) gives
    // "Large img: no resize".
    const char* what = method == 0 ? "resize" : method == 1 ? "stretch" : "no resize";
    return size + QStringLiteral(" img: ") + QLatin1String(what);
}
} // namespace

QString SmallDefaultText(int smallMethod) {
    return DefaultResizeText(QStringLiteral("Small"), smallMethod);
}

QString LargeDefaultText(int largeMethod) {
    return DefaultResizeText(QStringLiteral("Large"), largeMethod);
}

QString NameOnly(const QString& path) {
    // Only '/' counts as a separator: a path without one is returned whole, and a trailing slash
    // yields an empty name.
    const int slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString DefaultSoundText(int noDefaultSound, const QString& defaultSoundFile,
                         const ExistsFn& exists) {
    // Any nonzero noDefaultSound hides the default; the file name is trimmed for both the
    // existence test and the shown name.
    if (noDefaultSound != 0 || defaultSoundFile.trimmed().isEmpty() ||
        !exists(defaultSoundFile.trimmed()))
        return QStringLiteral("(None)");
    return NameOnly(defaultSoundFile.trimmed());
}

bool PictureMayResize(int statusPicture) {
    return statusPicture == 1 || statusPicture == 11 || statusPicture == 2;
}

ResizeLines ImageResizeTexts(int statusPicture, bool planResized, int resizeMethod, int W, int H) {
    const QString target = QStringLiteral("Resizes to %1x%2").arg(W).arg(H);
    // Example: picture 2, planned, method 3 and 800x600 give "Default (Will Resize)" and "Resizes
    // to 800x600"; picture 3 ignores planResized and never shows a target.
    switch (statusPicture) {
    case 1:
    case 11:
        if (planResized) return {QStringLiteral("Tiled and Resized"), target};
        return {QStringLiteral("Tiled, not resized"), {}};
    case 2:
        if (!planResized) return {QStringLiteral("Not Resized"), {}};
        if (resizeMethod == 3) return {QStringLiteral("Default (Will Resize)"), target};
        return {QStringLiteral("Resized"), target};
    case 3:
        if (resizeMethod == 3) return {QStringLiteral("Default (Not Resized)"), {}};
        return {QStringLiteral("Not resized"), {}};
    default:
        return {QStringLiteral("Could not be determined"), {}};
    }
}

QString ImageSoundText(int soundOption, const QString& soundFile, int noDefaultSound,
                       const QString& defaultSoundFile, const QString& previous,
                       const ExistsFn& exists) {
    switch (soundOption) {
    case 0: {
        const QString def = defaultSoundFile.trimmed();
        // Here only a noDefaultSound of exactly 1 hides the default, whereas DefaultSoundText
        // hides it for any nonzero value.
        if (!def.isEmpty() && exists(def) && noDefaultSound != 1)
            return QStringLiteral("Default ") + NameOnly(def);
        return QStringLiteral("Default (None)");
    }
    case 1:
        return QStringLiteral("None");
    case 2: {
        const QString own = soundFile.trimmed();
        if (!own.isEmpty() && exists(own)) return NameOnly(own);
        return QStringLiteral("(None)");
    }
    default:
        return previous;
    }
}

QString ImageSizeText(int width, int height, int colorDepth) {
    // 2 to the colour depth as a 32-bit integer; 32 bits and more wrap to 0
    // as the 32-bit shift would.
    const int64_t colors =
        (colorDepth >= 0 && colorDepth < 32) ? static_cast<int32_t>(uint32_t(1) << colorDepth) : 0;
    // Example: depth 8 gives 256, so (640, 480, 8) reads "640x480x256 Colors"; depth 24 gives
    // 16777216; a negative depth gives 0.
    return QStringLiteral("%1x%2x%3 Colors").arg(width).arg(height).arg(colors);
}

} // namespace muralo
