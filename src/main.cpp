// Muralo32 Wallpaper Manager.
#include "app/Autostart.h"
#include "app/CommandLine.h"
#include "ui/main/Application.h"
#include "ui/main/CommandLineTool.h"

#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

int main(int argc, char** argv) {
    // The command-line client runs before any window system is touched, so
    // it works without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Help, the version and wrong options are answered before anything
    // starts, and nothing running is touched.
    QTextStream out(stdout), errors(stderr);
    if (const auto code =
            muralo::AnswerArgumentCheck(muralo::CheckArguments(arguments), out, errors))
        return *code;
    if (const auto code = muralo::RunCommandLineTool(arguments)) return *code;
    if (const auto code = muralo::RunAutostartOption(
            arguments, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
            QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(), errors))
        return *code;
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Muralo32"));
    QApplication::setOrganizationName(QStringLiteral("Northfen"));
    // Wayland desktops match the window with the menu entry (its icon) by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("muralo32"));
    return muralo::RunProgram(qapp.arguments());
}
