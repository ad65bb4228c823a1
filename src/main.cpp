// Muralo32 Wallpaper Manager.
#include "app/Autostart.h"
#include "app/CommandLine.h"
#include "cli/CommandLineTool.h"
#include "platform/system/ProgramModules.h"
#include "platform/wallpaper/WallpaperBackend.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

int main(int argc, char** argv) {
    // The command-line client runs before any window system is touched, so
    // it works without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Help, the version and wrong uses are answered before anything
    // starts, and nothing running is touched.
    QTextStream out(stdout), errors(stderr);
    const muralo::CommandLineRequest request =
        muralo::ReadCommandLine(arguments, muralo::WallpaperBackendNames());
    if (const auto code = muralo::AnswerCommandLine(request, out, errors)) return *code;
    if (const auto code = muralo::RunCommandLineTool(request)) return *code;
    if (request.kind == muralo::CommandLineRequest::Kind::Autostart)
        return muralo::RunAutostart(
            request.autostartOn,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
            QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(), errors);
    // Everything else is the window program, in its own module.
    QString error;
    const auto run = reinterpret_cast<int (*)(int*, char**)>(muralo::ProgramModuleFunction(
        QStringLiteral("muralo32-windows"), "muralo_window_program", &error));
    if (!run) {
        errors << "muralo32: the window program cannot be loaded: " << error << '\n';
        return 1;
    }
    return run(&argc, argv);
}
