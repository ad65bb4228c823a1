#pragma once
// Read-only files that come with the program (the gamma calibration
// picture): installed under share/muralo32 beside the program's bin
// folder, or found in the source tree's assets folder when run from a
// build.

#include <QString>

namespace muralo {

// The full path of a shipped file, or empty text when it is not found.
QString ShippedAssetPath(const QString& fileName);

} // namespace muralo
