/*
 * Small facts about the running system and the program's folders: the kernel version packed as one
 * number, the per-user data folder (created if needed), and the folder of shipped assets.
 */
#include "platform/system/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <sys/utsname.h>

namespace muralo {

int KernelVersion() {
    struct utsname u;
    if (::uname(&u) != 0) return 0;
    int major = 0, minor = 0;
    // A release of "6" alone gives 600. A release that does not start with a number gives 0.
    if (std::sscanf(u.release, "%d.%d", &major, &minor) < 1) return 0;
    return major * 100 + minor;
}

QString ProgramDataFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = base + QStringLiteral("/Northfen/Muralo32");
    QDir().mkpath(folder);
    return folder;
}

QString AssetFolder() {
    const QString here = QCoreApplication::applicationDirPath();
    // The folder next to the executable is tried first, then the installed share folder. If
    // neither exists, the executable's own folder is used.
    for (const QString& candidate :
         {here + QStringLiteral("/assets"), here + QStringLiteral("/../share/muralo32")}) {
        if (QDir(candidate).exists()) return QDir(candidate).absolutePath();
    }
    return here;
}

} // namespace muralo
