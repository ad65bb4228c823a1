#pragma once

#include <QString>

namespace muralo {

// The full path of a read-only file shipped with the program (the gamma
// calibration picture), or an empty string when it is not found. An
// installed program finds it in ../share/muralo32 beside its bin folder; a
// program run from its build tree finds the source tree's assets folder.
QString ShippedAssetPath(const QString& fileName);

} // namespace muralo
