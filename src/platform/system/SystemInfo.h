#pragma once

#include <QString>

namespace muralo {

// The running kernel's version as major x 100 + minor (5.10 -> 510).
int KernelVersion();

// The folder where the program keeps its own files ($XDG_DATA_HOME/
// Northfen/Muralo32), created when missing.
QString ProgramDataFolder();

// The folder of read-only assets shipped with the program (help, gamma.pcx).
QString AssetFolder();

} // namespace muralo
