// Muralo32 Wallpaper Manager.
#include "cli/CommandLineTool.h"
#include "platform/ProgramModules.h"

#include <QStringList>
#include <QTextStream>

int main(int argc, char** argv) {
    // The command-line client runs before any window system is touched, so
    // it works without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto code = muralo::RunCommandLineTool(arguments)) return *code;
    // Everything else is the window program, in its own module.
    QString error;
    const auto run = reinterpret_cast<int (*)(int*, char**)>(muralo::ProgramModuleFunction(
        QStringLiteral("muralo32-windows"), "muralo_window_program", &error));
    if (!run) {
        QTextStream(stderr) << "muralo32: the window program cannot be loaded: " << error << '\n';
        return 1;
    }
    return run(&argc, argv);
}
