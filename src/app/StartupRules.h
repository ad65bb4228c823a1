#pragma once
// The measurable rules of start-up and shutdown, apart from the window so
// they can be checked on their own.

#include <QString>

namespace muralo {

struct Program;
class SettingsStore;

inline const QString kCannotRunSystemFiles = QStringLiteral(
    "Muralo32 cannot run.  There is a problem with one or more of the system files used by "
    "Muralo32.  Uninstall/reinstall may solve this, or may need to manually delete the system "
    "files listed in the help file, then reinstall.");
inline const QString kOldSystem =
    QStringLiteral("This program requires Win95 or WinNT 3.51 or greater.  Program cannot run.");
inline const QString kAlreadyRunning = QStringLiteral(
    "Muralo32 is already running.  Choose 'Yes' to end the running copy and start this new "
    "instance, or 'No' to exit this instance.");

// The message for a main window that cannot be shown, by error number.
QString CannotRunMessage(int errorNumber);

// 1440 / logical dots per inch, rounded; 9 or less becomes 12.
int TwipsPerPixel(double logicalDpi);

// Bits per pixel times planes, normalised: above 14 -> 24, 9..14 -> 8,
// 5..7 -> 4, 8 and values below 5 stay.
int NormaliseDepth(int bitsTimesPlanes);

// Major x 100 + minor; the program runs from 351 on.
bool VersionSupported(int version);

// The window's left (or top) edge in twips from its setting text: below 0
// becomes 0, beyond screen - 50 pixels becomes that. A missing setting gives
// the centred default.
int PlaceWindowEdge(const QString* settingText, int screenPixels, int windowTwips,
                    int twipsPerPixel);

// The main window's left and top edges in twips from the two settings: each
// edge by PlaceWindowEdge, but a window that would not then lie wholly on
// the screen opens centred instead (a window larger than the screen at its
// corner).
struct WindowEdges {
    int left = 0;
    int top = 0;
};
WindowEdges PlaceMainWindow(const QString* left, const QString* top, const Program& p);

// The temporary folder: the setting's folder when it exists, else the
// program folder; trailing separators removed.
QString ChooseTempFolder(const QString& setting, const QString& programFolder);

// Saves the last normal position when it lies within -31999..31999.
void SaveWindowPosition(const Program& p, SettingsStore& store);

} // namespace muralo
