#pragma once

#include <QFontMetrics>
#include <QString>

namespace muralo {

// Shortens a path to fit a width in pixels as measured by a font: folder
// names are replaced by "..." from the front, keeping the first keep
// characters, until it fits; a text still too wide is cut and ends in "...".
QString FitPathToWidth(QString text, const QFontMetrics& metrics, int width, int keep);

} // namespace muralo
