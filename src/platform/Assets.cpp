/*
 * Looks for a shipped file first in the share folder beside the executable's parent folder, then,
 * when built with a source assets folder, in that folder; the first regular file found wins.
 */
#include "platform/Assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace muralo {

QString ShippedAssetPath(const QString& fileName) {
    // An empty name returns empty at once, so a folder itself is never matched.
    if (fileName.isEmpty()) return {};
    const QString here = QCoreApplication::applicationDirPath();
    QStringList folders{here + QStringLiteral("/../share/muralo32")};
#ifdef MURALO_SOURCE_ASSETS
    folders << QStringLiteral(MURALO_SOURCE_ASSETS);
#endif
    for (const QString& folder : folders) {
        const QFileInfo file(QDir(folder).filePath(fileName));
        if (file.isFile()) return QDir::cleanPath(file.absoluteFilePath());
    }
    return {};
}

} // namespace muralo
