#pragma once
// Parts of the program kept in modules of their own and loaded when first
// needed, so a process that never needs them never loads their libraries:
//
//   muralo32-windows   the window program (Qt Widgets)
//   muralo32-sound     sound output (Qt Multimedia)
//
// They live in ../lib/muralo32 seen from the executable's folder, both in
// the build tree and where the program is installed.

#include <QString>
#include <functional>

namespace muralo {

// The folder the modules are looked for in.
QString ProgramModuleFolder();

// A function of a module, loaded on first use and kept to the end of the
// process; null, with the reason in error, when the module or the function
// is missing.
QFunctionPointer ProgramModuleFunction(const QString& module, const char* function,
                                       QString* error = nullptr);

} // namespace muralo
