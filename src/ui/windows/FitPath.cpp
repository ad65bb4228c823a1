/*
 * Adapts the font-metrics form of FitPathToWidth to the form that takes a width function,
 * measuring each trial text by the font's horizontal advance.
 */
#include "ui/windows/FitPath.h"

#include "queue/ListOperations.h"

namespace muralo {

QString FitPathToWidth(QString text, const QFontMetrics& metrics, int width, int keep) {
    return FitPathToWidth(
        std::move(text), [&](const QString& t) { return metrics.horizontalAdvance(t); }, width,
        keep);
}

} // namespace muralo
