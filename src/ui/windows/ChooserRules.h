#pragma once
// The file chooser's rules, kept apart from its widgets so they can be
// checked without a window: the file-type table of each mode, pattern
// matching, the text OK hands back, the start folder, and the preview's
// size text and geometry.

#include "app/Program.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <array>

namespace muralo {

struct FileTypeRow {
    QString Pattern;
    QString Description;
};

// The patterns and descriptions: the ten of the older formats, then one for
// today's formats; row 0 replaced in modes 4, 5 and 11.
constexpr int kFileTypeRows = 11;
std::array<FileTypeRow, kFileTypeRows> FileTypeTable(ChooserModes::Mode mode);

// How many rows of the table the file-type list offers: all of them in
// mode 1, row 0 alone otherwise.
int OfferedFileTypeRows(ChooserModes::Mode mode);

QString ChooserCaption(ChooserModes::Mode mode);
int ChooserHelpContext(ChooserModes::Mode mode);

// True when a name matches one of the ";"-separated wildcard patterns
// ("*", "?"), without regard to case.
bool MatchesPattern(const QString& name, const QString& patterns);

// The names that match, in their given order.
QStringList FilterNames(const QStringList& names, const QString& patterns);

// What a click in the file list puts into the name box: in mode 1 every
// selected name in list order joined by TAB; otherwise the current name.
QString NameBoxFromSelection(ChooserModes::Mode mode, const QStringList& selectedInListOrder,
                             const QString& currentName);

// OK: either the result text, or the message that keeps the chooser open.
struct OkOutcome {
    bool Accepted = false;
    QString Result;
    QString Message;
};
OkOutcome FormChooserResult(ChooserModes::Mode mode, const QString& folder,
                            const QString& nameBoxText);

// The folder a name typed in the name box names (in the chooser's folder,
// or from the root), which OK opens instead of choosing it; empty when the
// text names no folder. Relinking, which chooses folders, opens none.
QString FolderNamedInNameBox(ChooserModes::Mode mode, const QString& folder,
                             const QString& nameBoxText);

// Where the chooser opens and what its name box shows at first.
struct ChooserStart {
    QString Folder; // may not exist; the lists then stay where they are
    QString NameBox;
};
struct ChooserStartInputs {
    QString AddFolder;    // the open queue's folder of the last images added
    QString RelinkFolder; // the open queue's relink folder
    QString Proposed;     // a caller's path or folder, used instead when not empty
};
ChooserStart StartFor(ChooserModes::Mode mode, const Program& p, const ChooserStartInputs& in);

// "640x480x256 Colors": width, height and 2 to the power of the depth.
QString PreviewSizeText(int width, int height, int colorDepth);

// The preview picture's rectangle in twips: the long side 1320 twips, the
// other in proportion, centred in the preview area.
inline constexpr int PreviewAreaTwips = 1344;
inline constexpr int PreviewLongSideTwips = 1320;
QRect PreviewRectTwips(int imageWidth, int imageHeight, const QRect& areaTwips);

// Folder followed by one "/" separator.
QString WithSeparator(const QString& folder);

} // namespace muralo
