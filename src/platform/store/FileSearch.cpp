/*
 * Resolves the last path component to an existing entry name, by case-insensitive wildcard listing
 * or by a plain existence check.
 */
#include "platform/store/FileSearch.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

namespace muralo {

QString FindFileName(const QString& path) {
    if (path.isEmpty()) return {};
    const int slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    // With no slash the folder is "."; for "/x" the slash is at 0 and max keeps the folder "/".
    const QString folder = slash < 0 ? QStringLiteral(".") : path.left(std::max(slash, 1));
    if (name.contains(u'*') || name.contains(u'?')) {
        QDir dir(folder);
        dir.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        dir.setSorting(QDir::Name | QDir::IgnoreCase);
        dir.setNameFilters({name});
        // Hidden and system entries count too; the first match in case-insensitive name order is
        // returned.
        const QStringList found = dir.entryList();
        return found.isEmpty() ? QString() : found.first();
    }
    if (path == u"/") return QStringLiteral("/");
    if (name.isEmpty()) return {}; // a trailing separator names no entry
    struct stat st;
    // lstat makes a dangling symlink count as present. The name is returned as given, not in the
    // stored case.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return name;
}

} // namespace muralo
