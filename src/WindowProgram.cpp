// The module muralo32-windows: the window program. The executable loads it
// only when windows are to be shown, so the command line never loads the
// widget libraries.
#include "ui/main/Application.h"
#include "ui/main/ToolkitStyle.h"

#include <QApplication>

extern "C" Q_DECL_EXPORT int muralo_window_program(int* argc, char** argv) {
    QApplication qapp(*argc, argv);
    // Before any widget: the style every widget takes, over the one the
    // toolkit chose (the desktop's, -style, QT_STYLE_OVERRIDE).
    QApplication::setStyle(new muralo::ToolkitStyle(QApplication::style()));
    QApplication::setApplicationName(QStringLiteral("Muralo32"));
    QApplication::setOrganizationName(QStringLiteral("Northfen"));
    // Wayland desktops match the window with the menu entry (its icon) by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("muralo32"));
    return muralo::RunProgram(qapp.arguments());
}
