#include "ui/main/ToolkitStyle.h"

#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>
#include <qdrawutil.h>

namespace muralo {

namespace {

const QString kShippedImages = QStringLiteral(":/qt-project.org/styles/commonstyle/images");

// One of the toolkit's own PNG files, read without a guess.
QImage ReadShippedPng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// Every size the toolkit ships of one picture ("toolbar-ext-h-" gives
// toolbar-ext-h-8.png, -16, -32 and their @2x forms), read as PNG without a
// guess; a null icon when the toolkit ships none.
QIcon ShippedPngIcon(const QString& stem) {
    const QDir dir(kShippedImages);
    QIcon icon;
    for (const QString& name : dir.entryList({stem + QStringLiteral("*.png")}, QDir::Files)) {
        // "toolbar-ext-h-rtl-16.png" is not "toolbar-ext-h-16.png".
        const QString size = name.mid(stem.size()).section(u'.', 0, 0).section(u'@', 0, 0);
        bool number = false;
        size.toInt(&number);
        if (!number) continue;
        const QImage image = ReadShippedPng(dir.filePath(name));
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

QIcon ToolkitStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                                 const QWidget* widget) const {
    if (which == SP_ToolBarHorizontalExtensionButton ||
        which == SP_ToolBarVerticalExtensionButton) {
        const bool rtl = (widget ? widget->layoutDirection()
                                 : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
        QString stem = which == SP_ToolBarHorizontalExtensionButton
                           ? QStringLiteral("toolbar-ext-h-")
                           : QStringLiteral("toolbar-ext-v-");
        if (rtl && which == SP_ToolBarHorizontalExtensionButton) stem += QStringLiteral("rtl-");
        const QIcon icon = ShippedPngIcon(stem);
        if (!icon.isNull()) return icon;
    }
    return QProxyStyle::standardIcon(which, option, widget);
}

void ToolkitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    // Fusion's group-box frame, drawn as Fusion draws it: its picture's
    // 6-pixel border stretched around the box below the title.
    static const QPixmap frame = [] {
        const QImage image =
            ReadShippedPng(kShippedImages + QStringLiteral("/fusion_groupbox.png"));
        return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    }();
    if (element == PE_FrameGroupBox && !frame.isNull() &&
        baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {
        constexpr int kTopMargin = 3;
        const auto* box = qobject_cast<const QGroupBox*>(widget);
        const int top = box && !box->isCheckable() && box->title().isEmpty()
                            ? kTopMargin
                            : std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                                       option->fontMetrics.height()) +
                                  kTopMargin;
        qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0), QMargins(6, 6, 6, 6),
                          frame);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace muralo
