// Muralo32 Wallpaper Manager.
#include "ui/main/Application.h"
#include "ui/main/CommandLineTool.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The command-line client runs before any window system is touched, so
    // it works without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto code = muralo::RunCommandLineTool(arguments)) return *code;
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Muralo32"));
    QApplication::setOrganizationName(QStringLiteral("Northfen"));
    return muralo::RunProgram(qapp.arguments());
}
