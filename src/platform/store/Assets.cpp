/*
 * Looks for a shipped file in a share folder beside the program's directory, then in the source
 * assets folder when the build defines one. The first regular file found wins.
 */
#include "platform/store/Assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace muralo {

QString ShippedAssetPath(const QString& fileName) {
    QStringList folders;
    // applicationDirPath needs an application object; without one, only the source folder is
    // tried.
    if (QCoreApplication::instance())
        folders << QDir(QCoreApplication::applicationDirPath())
                       .absoluteFilePath(QStringLiteral("../share/muralo32"));
#ifdef MURALO_SOURCE_ASSETS
    folders << QStringLiteral(MURALO_SOURCE_ASSETS);
#endif
    for (const QString& folder : folders) {
        const QFileInfo f(QDir(folder).filePath(fileName));
        if (f.isFile()) return QDir::cleanPath(f.absoluteFilePath());
    }
    return {};
}

} // namespace muralo
