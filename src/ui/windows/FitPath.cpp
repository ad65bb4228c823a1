#include "ui/windows/FitPath.h"

namespace muralo {

QString FitPathToWidth(QString text, const QFontMetrics& metrics, int width, int keep) {
    const auto wide = [&](const QString& t) { return metrics.horizontalAdvance(t) > width; };
    while (wide(text)) {
        const int q = text.indexOf(u'/', keep + 4);
        if (q < 0) break;
        text = text.left(keep) + QStringLiteral("...") + text.mid(q);
    }
    if (wide(text)) {
        while (!text.isEmpty() && wide(text))
            text.chop(1);
        if (text.size() >= 3) text = text.left(text.size() - 3) + QStringLiteral("...");
    }
    return text;
}

} // namespace muralo
