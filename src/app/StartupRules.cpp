/*
 * Holds the start-up and shutdown rules that work on numbers, texts and Program fields: the
 * cannot-run message, screen units and colour depth, the system version gate, main-window
 * placement in twips, the choice of temporary folder and the saving of the last position.
 * PlaceMainWindow builds on PlaceWindowEdge, and the other functions stand alone.
 */
#include "app/StartupRules.h"

#include "app/PathHelpers.h"
#include "app/Program.h"
#include "app/TextRules.h"
#include "platform/store/SettingsStore.h"

namespace muralo {

QString CannotRunMessage(int errorNumber) {
    if (errorNumber == 367 || errorNumber == 31037 || errorNumber == 429)
        return kCannotRunSystemFiles;
    return QStringLiteral("Muralo32 cannot run.  Unexpected error number ") +
           QString::number(errorNumber) +
           QStringLiteral(" occurred.  Please contact the author to let him know this.");
}

int TwipsPerPixel(double logicalDpi) {
    if (!(logicalDpi > 0)) return 12;
    // At 96 dpi, 1440 / 96 = 15. At 160 dpi the result 9 is replaced by 12, and so is a zero,
    // negative or NaN input.
    const int t = RoundHalfEven(1440.0 / logicalDpi);
    return t <= 9 ? 12 : t;
}

int NormaliseDepth(int d) {
    if (d > 14) return 24;
    if (d >= 9) return 8;
    if (d >= 5 && d <= 7) return 4;
    return d;
}

bool VersionSupported(int version) {
    return version >= 351;
}

int PlaceWindowEdge(const QString* settingText, int screenPixels, int windowTwips,
                    int twipsPerPixel) {
    const int screenTwips = screenPixels * twipsPerPixel;
    int edge = settingText ? IntegerValue(*settingText)
                           : RoundHalfEven(screenTwips / 2.0 - windowTwips / 2.0);
    if (edge < 0) edge = 0;
    const int limit = (screenPixels - 50) * twipsPerPixel;
    if (edge > limit) edge = limit;
    return edge;
}

WindowEdges PlaceMainWindow(const QString* left, const QString* top, const Program& p) {
    const int tx = p.TwipsPerPixelX, ty = p.TwipsPerPixelY;
    WindowEdges e{PlaceWindowEdge(left, p.ScreenWidth, p.WindowWidth, tx),
                  PlaceWindowEdge(top, p.ScreenHeight, p.WindowHeight, ty)};
    const bool inside = e.left + p.WindowWidth <= p.ScreenWidth * tx &&
                        e.top + p.WindowHeight <= p.ScreenHeight * ty;
    // If either edge leaves the window partly off the screen, both edges fall back to centred, not
    // only the failing one.
    if (!inside)
        e = {PlaceWindowEdge(nullptr, p.ScreenWidth, p.WindowWidth, tx),
             PlaceWindowEdge(nullptr, p.ScreenHeight, p.WindowHeight, ty)};
    return e;
}

QString ChooseTempFolder(const QString& setting, const QString& programFolder) {
    // Trailing separators go first: a folder named with several of them is
    // still that folder.
    QString folder = StripTrailingSeparators(setting);
    if (folder.isEmpty() || !FolderExists(folder)) folder = programFolder;
    // Stripped again so that a program folder given with separators comes back in the same form.
    return StripTrailingSeparators(folder);
}

void SaveWindowPosition(const Program& p, SettingsStore& store) {
    auto inRange = [](int v) { return v >= -31999 && v <= 31999; };
    // Each edge is checked and saved on its own; an out-of-range edge leaves its stored text
    // unchanged.
    if (inRange(p.LastLeft))
        store.Write(p.SettingsSection, QStringLiteral("MuraloLeft"), QString::number(p.LastLeft));
    if (inRange(p.LastTop))
        store.Write(p.SettingsSection, QStringLiteral("MuraloTop"), QString::number(p.LastTop));
}

} // namespace muralo
