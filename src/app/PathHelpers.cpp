/*
 * Splits "/"-separated paths into folder, name and extension by hand. It checks whether a path
 * exists through FindFileName, and it offers a 1-based LastIndexOf where 0 means not found.
 */
#include "app/PathHelpers.h"

#include "platform/store/FileSearch.h"

namespace muralo {

PathParts SplitPath(const QString& path) {
    PathParts parts;
    QString work = path;
    QString folder;
    if (work.startsWith(u'/')) {
        folder = QStringLiteral("/");
        work.remove(0, 1);
    }
    int slash;
    while ((slash = work.indexOf(u'/')) >= 0) {
        folder += work.left(slash + 1);
        work.remove(0, slash + 1);
    }
    QString ext;
    if (!work.isEmpty()) {
        // Example: "photo.jpeg" has length 10 and its dot at index 5, so d = 6. Because 6 >= 10 -
        // 4, the extension is "jpeg". For "notes.backup", d = 6 and length 12, so there is no
        // extension.
        const int d = work.lastIndexOf(u'.') + 1; // 1-based, 0 when absent
        const int len = work.size();
        if (d > 0 && d != len && d >= len - 4) {
            ext = work.mid(d);
            parts.BaseName = work.left(d - 1);
        } else {
            parts.BaseName = work;
        }
    }
    parts.Folder = folder;
    parts.Extension = ext.isEmpty() ? QString() : u'.' + ext;
    // The dot is added even without an extension, which gives the trailing dot the header
    // describes.
    parts.NameAndExtension = parts.BaseName + u'.' + ext;
    parts.FullPath = parts.Folder + parts.NameAndExtension;
    return parts;
}

bool FolderExists(QString& path) {
    // The length test keeps short paths, such as a lone "/", from losing their separator.
    if (path.size() > 3 && path.endsWith(u'/')) path.chop(1);
    const QString name = FindFileName(path);
    // A lookup that yields "." counts as not found.
    return !name.isEmpty() && name != u".";
}

bool FileExists(const QString& path) {
    return !FindFileName(path).isEmpty();
}

int LastIndexOf(const QString& text, const QString& part) {
    if (part.isEmpty()) return 0;
    // lastIndexOf returns -1 when absent, so adding 1 gives 0.
    return text.lastIndexOf(part) + 1;
}

QString StripTrailingSeparators(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace muralo
