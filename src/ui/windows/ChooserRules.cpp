/*
 * Pure rules that the file chooser applies without touching widgets. FileTypeTable gives each mode
 * its patterns, and StartFor takes row 0 of it as the default name-box text. FormChooserResult and
 * FolderNamedInNameBox both read the name box the same way: trailing spaces are dropped, and a
 * name without a leading "/" is joined to the folder through WithSeparator. PreviewSizeText and
 * PreviewRectTwips turn a decoded image's size into the label text and the centred preview
 * rectangle.
 */
#include "ui/windows/ChooserRules.h"

#include "app/PathHelpers.h"
#include "app/TextRules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace muralo {

namespace {

// Today's formats and the longer names of the older ones.
const QString kNewerTypes =
    QStringLiteral("*.WEBP;*.AVIF;*.HEIC;*.HEIF;*.JXL;*.JPEG;*.JPE;*.JFIF;*.TIFF");

} // namespace

// The table is built fresh on each call. In the image modes, row 0 joins the ten older patterns
// with the newer ones, so "All Bitmaps" lists every type.
std::array<FileTypeRow, kFileTypeRows> FileTypeTable(ChooserModes::Mode mode) {
    std::array<FileTypeRow, kFileTypeRows> t = {{
        {QStringLiteral("*.BMP;*.GIF;*.PCX;*.TGA;*.TIF;*.JPG;*.PNG;*.RLE;*.ICO;") + kNewerTypes,
         QStringLiteral("All Bitmaps")},
        {QStringLiteral("*.BMP"), QStringLiteral("Windows Bitmap .BMP")},
        {QStringLiteral("*.GIF"), QStringLiteral("Compuserve .GIF")},
        {QStringLiteral("*.PCX"), QStringLiteral("ZSoft .PCX")},
        {QStringLiteral("*.TGA"), QStringLiteral("Targa .TGA")},
        {QStringLiteral("*.TIF"), QStringLiteral("Tagged Info .TIF")},
        {QStringLiteral("*.JPG"), QStringLiteral("JPEG .JPG")},
        {QStringLiteral("*.PNG"), QStringLiteral("Internet .PNG")},
        {QStringLiteral("*.RLE"), QStringLiteral("Windows Compressed .RLE")},
        {QStringLiteral("*.ICO"), QStringLiteral("Windows Icon .ICO")},
        {kNewerTypes, QStringLiteral("Phone and Web .WEBP .AVIF .HEIC .JXL .JPEG .TIFF")},
    }};
    // Queue and sound modes overwrite row 0 only. Rows 1 to 10 keep the image rows, but outside
    // AddImages the chooser lists row 0 alone.
    switch (mode) {
    case ChooserModes::OpenQueue:
        t[0] = {QStringLiteral("*.qu2;*.que"), QStringLiteral("Queues")};
        break;
    case ChooserModes::SaveQueue:
        t[0] = {QStringLiteral("*.qu2"), QStringLiteral("Queues")};
        break;
    case ChooserModes::SoundFile:
        t[0] = {QStringLiteral("*.wav"), QStringLiteral("Sound Files *.WAV")};
        break;
    default:
        break;
    }
    return t;
}

int OfferedFileTypeRows(ChooserModes::Mode mode) {
    return mode == ChooserModes::AddImages ? kFileTypeRows : 1;
}

QString ChooserCaption(ChooserModes::Mode mode) {
    switch (mode) {
    case ChooserModes::AddImages:
        return QStringLiteral("Add Wallpaper");
    case ChooserModes::OpenQueue:
        return QStringLiteral("Open Queue");
    case ChooserModes::SaveQueue:
        return QStringLiteral("Save Queue");
    case ChooserModes::RelinkFolder:
        return QStringLiteral("Select Directory for ReLinking");
    case ChooserModes::SoundFile:
        return QStringLiteral("Choose a Sound File");
    default:
        return {};
    }
}

int ChooserHelpContext(ChooserModes::Mode mode) {
    switch (mode) {
    case ChooserModes::AddImages:
        return 13;
    case ChooserModes::OpenQueue:
    case ChooserModes::SaveQueue:
        return 16;
    case ChooserModes::RelinkFolder:
        return 26;
    case ChooserModes::SoundFile:
        return 28;
    default:
        return 0;
    }
}

// Patterns are split on ";" and trimmed, so "*.BMP; *.GIF" works and ";;" pieces are skipped. Each
// wildcard becomes an unanchored, case-insensitive regex, and a match counts only if it spans the
// whole name. Example: "*.JPG" against "a.jpg.bak" matches "a.jpg" at 0 with length 5, not 9, so
// it fails. An empty pattern string matches nothing.
bool MatchesPattern(const QString& name, const QString& patterns) {
    const QStringList parts = patterns.split(u';', Qt::SkipEmptyParts);
    for (const QString& raw : parts) {
        const QString pattern = raw.trimmed();
        if (pattern.isEmpty()) continue;
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(
                                        pattern, QRegularExpression::UnanchoredWildcardConversion),
                                    QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(name);
        if (m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == name.size())
            return true;
    }
    return false;
}

// Input order is kept, so a sorted folder listing stays sorted after filtering.
QStringList FilterNames(const QStringList& names, const QString& patterns) {
    QStringList out;
    for (const QString& n : names)
        if (MatchesPattern(n, patterns)) out << n;
    return out;
}

// Example in AddImages: selecting "a.png" and "b.png" gives "a.png<TAB>b.png". The other modes
// ignore the selection and use the current item's text.
QString NameBoxFromSelection(ChooserModes::Mode mode, const QStringList& selectedInListOrder,
                             const QString& currentName) {
    if (mode == ChooserModes::AddImages) return selectedInListOrder.join(u'\t');
    return currentName;
}

// "/pics" becomes "/pics/", and "/" stays "/" rather than "//".
QString WithSeparator(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

namespace {
// Only spaces are removed, and only at the end; tabs and leading blanks stay.
QString TrimTrailingBlanks(QString s) {
    while (!s.isEmpty() && s.back() == u' ')
        s.chop(1);
    return s;
}
} // namespace

// A name starting with "*" or "." is treated as a pattern still in the box, so Accepted stays
// false and the message is returned. Relinking skips this check because its name box is hidden.
OkOutcome FormChooserResult(ChooserModes::Mode mode, const QString& folder,
                            const QString& nameBoxText) {
    OkOutcome out;
    if (mode != ChooserModes::RelinkFolder &&
        (nameBoxText.startsWith(u'*') || nameBoxText.startsWith(u'.'))) {
        out.Message = QStringLiteral("No valid filename selected");
        return out;
    }
    // Example: folder "/pics", text "a.png  " gives "/pics/a.png". With several tab-joined names,
    // only the first gets the folder prefix.
    out.Accepted = true;
    // A full path typed into the name box names the file itself; joined to
    // the folder it would name nothing.
    if (mode != ChooserModes::RelinkFolder && nameBoxText.startsWith(u'/'))
        out.Result = TrimTrailingBlanks(nameBoxText);
    else
        out.Result = WithSeparator(folder) + TrimTrailingBlanks(nameBoxText);
    return out;
}

// Returns empty for relinking, blank text, several names (a TAB) or wildcards, so OK then goes on
// to form a result. Example: folder "/pics" with typed "old" names "/pics/old" if that is a
// directory, and the cleaned absolute path is returned.
QString FolderNamedInNameBox(ChooserModes::Mode mode, const QString& folder,
                             const QString& nameBoxText) {
    const QString typed = TrimTrailingBlanks(nameBoxText);
    if (mode == ChooserModes::RelinkFolder || typed.isEmpty() || typed.contains(u'\t') ||
        typed.contains(u'*') || typed.contains(u'?'))
        return {};
    const QString path = typed.startsWith(u'/') ? typed : WithSeparator(folder) + typed;
    const QFileInfo info(path);
    if (!info.isDir()) return {};
    return QDir::cleanPath(info.absoluteFilePath());
}

namespace {
// A folder and name from a remembered path; a path that is itself a folder
// opens that folder with the type's pattern.
ChooserStart StartFromPath(const QString& path, const Program& p, const QString& pattern) {
    // The order matters: an existing directory opens with the pattern. Otherwise, if SplitPath's
    // folder exists and a base name is present, that file's name is shown. An existing folder with
    // no base name shows the pattern. Anything else falls back to the program folder.
    if (!path.isEmpty() && QFileInfo(path).isDir()) return {path, pattern};
    const PathParts parts = SplitPath(path);
    QString folder = parts.Folder;
    if (!folder.isEmpty() && FolderExists(folder) && !parts.BaseName.isEmpty())
        return {parts.Folder, parts.NameAndExtension};
    if (!folder.isEmpty() && FolderExists(folder)) return {parts.Folder, pattern};
    return {p.ProgramFolder, pattern};
}
} // namespace

// The `either` helper lets a non-empty Proposed replace the mode's usual path. The AddImages
// folder is passed through unchecked, and the chooser falls back to the home folder when it does
// not exist.
ChooserStart StartFor(ChooserModes::Mode mode, const Program& p, const ChooserStartInputs& in) {
    const QString row0 = FileTypeTable(mode)[0].Pattern;
    const auto either = [&](const QString& usual) {
        return in.Proposed.isEmpty() ? usual : in.Proposed;
    };
    switch (mode) {
    case ChooserModes::AddImages:
        return {either(in.AddFolder), row0};
    case ChooserModes::OpenQueue:
    case ChooserModes::SaveQueue:
        return StartFromPath(either(p.QueueName), p, row0);
    case ChooserModes::RelinkFolder:
        // An empty relink folder means the program folder. The name box starts empty because
        // relinking hides it.
        return {either(in.RelinkFolder.isEmpty() ? p.ProgramFolder : in.RelinkFolder), QString()};
    case ChooserModes::SoundFile:
        return StartFromPath(either(p.SoundPath), p, row0);
    default:
        return {p.ProgramFolder, row0};
    }
}

// The depth is clamped to 0..62 so the shift stays inside qint64. Example: 640, 480, depth 8 gives
// "640x480x256 Colors"; depth 24 gives 16777216.
QString PreviewSizeText(int width, int height, int colorDepth) {
    const int bits = std::clamp(colorDepth, 0, 62);
    const qint64 colours = qint64(1) << bits;
    return QStringLiteral("%1x%2x%3 Colors").arg(width).arg(height).arg(colours);
}

// A zero or negative size keeps a 1320-twip square. Example 800x600: the ratio 1.333 is above 1,
// so w = 1320 and h = round(600/800*1320) = 990. In a 1344 area at 0,0 that gives top =
// round(354/2) = 177 and left = round(24/2) = 12.
QRect PreviewRectTwips(int imageWidth, int imageHeight, const QRect& areaTwips) {
    int w = PreviewLongSideTwips;
    int h = PreviewLongSideTwips;
    if (imageWidth > 0 && imageHeight > 0) {
        const double ratio = double(imageWidth) / double(imageHeight);
        if (ratio > 1)
            h = RoundHalfEven(double(imageHeight) / imageWidth * PreviewLongSideTwips);
        else
            w = RoundHalfEven(ratio * PreviewLongSideTwips);
    }
    const int top = areaTwips.top() + RoundHalfEven((areaTwips.height() - h) / 2.0);
    const int left = areaTwips.left() + RoundHalfEven((areaTwips.width() - w) / 2.0);
    return QRect(left, top, w, h);
}

} // namespace muralo
