#pragma once

#include <QString>

namespace muralo {

// The name (without folder) of the first directory entry matching the path,
// or empty text. The last component may hold the wildcards * and ?, which
// match without regard to case; "." and ".." are never wildcard matches.
QString FindFileName(const QString& path);

} // namespace muralo
