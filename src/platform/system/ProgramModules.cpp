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
    // A module takes the layers below from the executable: a symbol missing
    // there fails the load at once, not at the first call.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        if (error) *error = library.errorString();
        return nullptr;
    }
    QFunctionPointer f = library.resolve(function);
    if (!f && error) *error = library.errorString();
    return f;
}

} // namespace muralo
