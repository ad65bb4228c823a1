#include "platform/system/ProgramModules.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#ifndef MURALO_MODULE_PATH
#define MURALO_MODULE_PATH "../lib/muralo32"
#endif

namespace muralo {

QString ProgramModuleFolder() {
    // The executable's own file: known before any application object exists.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(QFileInfo(self).absolutePath() + QStringLiteral("/" MURALO_MODULE_PATH))
        .absoluteFilePath();
}

QFunctionPointer ProgramModuleFunction(const QString& module, const char* function,
                                       QString* error) {
    // QLibrary leaves the module loaded when it goes.
    QLibrary library(ProgramModuleFolder() + u'/' + module + QStringLiteral(".so"));
    if (!library.load()) {
        if (error) *error = library.errorString();
        return nullptr;
    }
    QFunctionPointer f = library.resolve(function);
    if (!f && error) *error = library.errorString();
    return f;
}

} // namespace muralo
