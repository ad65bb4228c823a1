/*
 * Assembles the engine's parts: the settings and registry stores, the queue, the shared context,
 * the desktop, the renderer, the wallpaper applier and the scheduler. It then wires them to one
 * another through callbacks that capture the Core. Failed writes to either store are counted and
 * reported to the person through the user interface. The queue hooks in the context start out
 * empty and are filled in only after the scheduler exists.
 */
#include "engine/Core.h"

#include "app/PathHelpers.h"
#include "app/StartupRules.h"
#include "engine/FileErrors.h"
#include "platform/store/SafeFile.h"
#include "platform/system/SystemInfo.h"

namespace muralo {

Core::Applier::Applier(DesktopApplication& a, DesktopWallpaper& desktop) : app(a) {
    // accepted is set whenever the desktop reports changed settings; ApplyWallpaper clears it
    // first, so it is true only if that report came after the latest apply began.
    QObject::connect(&desktop, &DesktopWallpaper::DesktopSettingsChanged,
                     [this] { accepted = true; });
}

void Core::Applier::ApplyWallpaper(const QString& file, const ImageEntry& entry,
                                   const QImage& picture, const MonitorFit& fit) {
    accepted = false;
    app.ApplyWallpaper(file, entry, picture, fit);
}

std::vector<QSize> Core::Applier::MonitorSizes() {
    return app.desktop().MonitorSizes();
}

Core::Core(Program& p, UserInterface& ui, SessionActivity& session, const CorePlaces& places,
           QObject* timerParent)
    : p_(p), settings_(places.settingsPath), registry_(places.registryPath),
      queue_(p), context_{p, settings_, registry_, ui, queue_, list_, view_, QueueHooks{}},
      desktop_(registry_), desktopApp_(context_, desktop_, sound_), renderer_(p, queue_, ui),
      applier_(std::make_unique<Applier>(desktopApp_, desktop_)), schedule_(context_) {
    // The scheduler's wallpaper maker follows the same path as MakeWallpaper below, and its file
    // errors go to the same user interface as the context's.
    scheduler_ = std::make_unique<Scheduler>(
        p, schedule_, schedule_, session, ui, settings_,
        [this](int slot) { return muralo::MakeWallpaper(renderer_, *applier_, slot); },
        [this](int number, const QString& name) { ShowFileError(context_.ui, number, name); },
        timerParent);
    // A settings or desktop-values file that could not be replaced is left
    // as it was; the person hears which one and why.
    auto reportFailedWrite = [this](const QString& path, int error) {
        // Counts every failed write across both stores, so repeated failures keep adding up.
        ++writeFailures_;
        context_.ui.MessageBox(FileNotSavedMessage(path, error));
    };
    settings_.SetFailureHandler(reportFailedWrite);
    registry_.SetFailureHandler(reportFailedWrite);
    // Set here, not in the context's initialiser, because they capture this and use scheduler_,
    // which exists only from the line above.
    context_.hooks.ClearScreen = [this] { desktopApp_.ClearScreen(); };
    context_.hooks.NextWallpaper = [this] { scheduler_->NextWallpaper(); };
    context_.hooks.MakeChange = [this] { scheduler_->MakeChange(); };
}

Core::~Core() = default;

void Core::ChooseFolders() {
    p_.ProgramFolder = StripTrailingSeparators(ProgramDataFolder());
    // The stored TempDirectory setting wins; without it, the environment variable "temp" is used,
    // then "TMPDIR".
    p_.TempFolder = ChooseTempFolder(
        settings_.Read(p_.SettingsSection, QStringLiteral("TempDirectory"),
                       qEnvironmentVariable("temp", qEnvironmentVariable("TMPDIR"))),
        p_.ProgramFolder);
    p_.TempBitmapPath = p_.TempFolder + QStringLiteral("/muralo32.bmp");
}

// Goes through the applier, so accepted is reset for this change as well.
bool Core::MakeWallpaper(int slot) {
    return muralo::MakeWallpaper(renderer_, *applier_, slot);
}

} // namespace muralo
