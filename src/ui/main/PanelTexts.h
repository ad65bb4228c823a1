#pragma once
// The words of the image properties panel (Frame1): what each line says for
// the queue defaults, for one image and for several images. Pure functions of
// the values they are given, so every text can be checked without a window.

#include <QString>
#include <functional>

namespace muralo {

// The existence test for sound files (FileExists in the program).
using ExistsFn = std::function<bool(const QString&)>;

// "X: -15", "Y: Center": 0 is the word "Center".
QString OriginText(QChar axis, int origin);

// Queue defaults: the two resize lines from SmallMethod and LargeMethod.
QString SmallDefaultText(int smallMethod);
QString LargeDefaultText(int largeMethod);

// Queue defaults: the sound line.
QString DefaultSoundText(int noDefaultSound, const QString& defaultSoundFile,
                         const ExistsFn& exists);

// True for the status pictures whose images PlanResize is asked about:
// tiled (1, 11) and single (2). The others show at the file's own size.
bool PictureMayResize(int statusPicture);

// One image: the two resize lines. statusPicture is ImageStatusIcon's
// number; planResized what PlanResize said (ignored for pictures 3 and 4);
// W x H the target it left.
struct ResizeLines {
    QString line1; // Label2
    QString line2; // Label7
};
ResizeLines ImageResizeTexts(int statusPicture, bool planResized, int resizeMethod, int W, int H);

// One image: the sound line. previous is what Label10 shows now; an unknown
// option keeps it.
QString ImageSoundText(int soundOption, const QString& soundFile, int noDefaultSound,
                       const QString& defaultSoundFile, const QString& previous,
                       const ExistsFn& exists);

// "640x480x256 Colors".
QString ImageSizeText(int width, int height, int colorDepth);

// The file name with extension of a path, without its folder.
QString NameOnly(const QString& path);

} // namespace muralo
