#pragma once
// The program-wide state: one instance, owned by main() and passed
// explicitly to every operation that reads or changes it. Names follow the
// program's own vocabulary so a reader can match them with its behaviour.

#include <QString>
#include <cstdint>
#include <vector>

namespace muralo {

struct Rgb {
    int r = 192;
    int g = 192;
    int b = 192;
    bool operator==(const Rgb&) const = default;
};

enum class PreviewKind { Screen, Image };

// The file chooser's modes (Program::ChooserMode, UserInterface::ChooseFile).
// Plain numbers underneath: the chooser's tables are indexed by them.
namespace ChooserModes {
enum Mode : int {
    Unset = 0, // before the first choice
    AddImages = 1,
    OpenQueue = 4,
    SaveQueue = 5,
    RelinkFolder = 10,
    SoundFile = 11,
};
} // namespace ChooserModes

// What the queue list has selected; the panel shows the queue's defaults,
// one image's options, or nothing, by it.
enum class Selection { Nothing = 0, One = 1, Several = 2 };

// The tiling a new image gets, as the record's Tiled field stores it.
enum class Tiling : int16_t { Tiled = -1, Single = 0 };

// The move arrows: which one is held down.
enum class MoveArrow { Released = -1, Up = 0, Down = 1 };

// The delete dialog's answer.
enum class DeleteChoice { Cancelled = 0, FromQueue = 1, FromQueueAndDisk = 2 };

struct Program {
    // Identity.
    QString Title = QStringLiteral("Muralo32 Wallpaper Manager");
    QString SettingsApp = QStringLiteral("Northfen");
    QString SettingsSection = QStringLiteral("Muralo32");
    QString HelpFile = QStringLiteral("muralo32.hlp");
    int OsVersion = 0; // major x 100 + minor

    // Screen, measured at start and on display changes.
    int TwipsPerPixelX = 15;
    int TwipsPerPixelY = 15;
    int ScreenWidth = 0;  // pixels
    int ScreenHeight = 0; // pixels
    // Where the screen (the primary monitor) lies on the desktop, pixels:
    // not 0,0 when another monitor is left of or above it.
    int ScreenLeft = 0;
    int ScreenTop = 0;
    int ScreenDepth = 24; // normalised bits per pixel
    bool TaskbarPresent = false;

    // Folders, without trailing separator.
    QString ProgramFolder;
    QString TempFolder;
    QString TempBitmapPath; // TempFolder + "/muralo32.bmp"

    // Main window, in twips.
    int WindowWidth = 0;
    int WindowHeight = 0;
    int LastLeft = 0; // last normal window position
    int LastTop = 0;

    // Guard flags: a handler that finds one set backs off.
    bool UiBusy = false;
    bool FileBusy = false;
    bool ChangeInProgress = false;
    bool LoadingImage = false;
    bool PositioningOpen = false;
    bool ShuttingDown = false;
    bool ThumbnailWindowOpen = false;
    bool ExitRequested = false;

    // Setting mirrors.
    float ChangeInterval = 5.0f; // minutes
    float GammaValue = 1.0f;
    bool ChangeAtStart = false;
    bool ShowFileErrorsFlag = true;
    bool ClearAtExit = false;
    PreviewKind PreviewMode = PreviewKind::Screen;
    bool AutoPreview = false;
    bool SCTrayIcon = false;
    bool ScreenSaverActive = false; // whether the screen saver may start
    bool UseHotCorner = false;
    int HotCornerX = 0;
    int HotCornerY = 0;
    bool FileNameOnly = false;
    bool TimerOnFlag = false;
    bool Use95Tray = false;
    bool WPTimerIcon = false;
    bool NewPaperIcon = false;
    bool CLSIcon = false;
    bool SmartCaptions = true;
    int DefaultOriginX = 0;
    int DefaultOriginY = 0;
    int DoubleClickTime = 500; // ms
    Rgb DesktopColor;
    QString DefaultSoundFile;
    QString SoundPath;
    QString DesktopBackend = QStringLiteral("auto");

    // The current queue file's full path (setting QueueName).
    QString QueueName;

    // Scheduling and display.
    float Countdown = 0.0f; // minutes left
    int CurrentPosition = 0;
    std::vector<bool> ShownFlags; // index = queue position
    bool GammaOnFlag = false;
    Tiling TilingChoice = Tiling::Single;
    MoveArrow MoveDirection = MoveArrow::Released;

    // Selection in the queue list.
    Selection SelectionState = Selection::Nothing;
    int CurrentRecordNumber = 0;
    int CurrentRow = 0;
    QString CurrentWallpaperName;

    // Rendering: the target size PlanResize leaves, and whether the record
    // being shown had its cached facts refreshed during this change.
    int TargetWidth = 0;
    int TargetHeight = 0;
    bool EntryChanged = false;

    // File chooser hand-over.
    ChooserModes::Mode ChooserMode = ChooserModes::Unset;
    QString ChooserResult;
    int ChooserListTop = 0; // file list's first visible row, kept from the last add
};

} // namespace muralo
