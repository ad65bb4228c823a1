#pragma once
// Path helpers used throughout the program. Paths use "/" as the separator;
// a path starting with "/" is rooted; there are no drives.

#include <QString>

namespace muralo {

struct PathParts {
    QString Folder;           // ends in "/", empty for a bare name
    QString BaseName;         // file name without extension
    QString Extension;        // ".bmp" style, or empty
    QString NameAndExtension; // BaseName + "." + extension without dot
    QString FullPath;         // Folder + NameAndExtension
};

// Splits a path. An extension has one to four characters (photo.jpeg,
// photo.webp); a name without one keeps a trailing dot in NameAndExtension
// and FullPath (notes.backup gives "notes.backup."), which the file system
// then does not find.
PathParts SplitPath(const QString& path);

// True when the folder (or file) exists. A path longer than 3 characters that
// ends in "/" loses that one separator, in the caller's variable too.
bool FolderExists(QString& path);

// True when FindFileName finds an entry matching the path (folders too).
bool FileExists(const QString& path);

// 1-based position of the last occurrence of part in text, 0 when absent.
int LastIndexOf(const QString& text, const QString& part);

// Removes every trailing separator, keeping a lone root "/".
QString StripTrailingSeparators(QString path);

} // namespace muralo
