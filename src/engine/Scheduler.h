#pragma once
// When the wallpaper changes and which queued image comes next: the
// wallpaper timer Timer1 (one tick a tenth of a minute), the choice of the
// next image in sequential or random order, the immediate change commands,
// the timer switch, the change-interval dialog, the display order, and the
// commands other programs send ("TimerOn", "TimerOff", "Change").
//
// The scheduler reaches the open queue, the queue list, the renderer and
// the main window through the small interfaces below, so that it runs in
// tests (and in the command-line change) without any window.

#include "app/Program.h"
#include "platform/session/SessionActivity.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace muralo {

class SettingsStore;
class UserInterface;

// The open queue: its header fields and the record buffer CurrentEntry.
class ScheduleQueue {
public:
    virtual ~ScheduleQueue() = default;
    virtual int ImageCount() const = 0;
    virtual int DisplayOrder() const = 0; // a DisplayOrders code
    virtual void SetDisplayOrder(int order) = 0;
    virtual int LastShown() const = 0;
    virtual void SetLastShown(int position) = 0;
    virtual bool StartWithFirst() const = 0;
    // The open header to the current queue file; a failure is said, and
    // false.
    virtual bool SaveHeader() = 0;
    virtual int RecordOf(int position) const = 0;
    virtual bool ReadEntry(int record) = 0; // into CurrentEntry
    virtual QString EntryPath() const = 0;  // CurrentEntry's Path, trimmed
};

// The queue list lstQueue: rows 1 to RowCount in the order shown.
class ScheduleList {
public:
    virtual ~ScheduleList() = default;
    virtual int RowCount() const = 0;
    virtual QString RowTag(int row) const = 0; // the queue position, "0000" style
    // The first selected row at or after `from`, -1 when none.
    virtual int FirstSelectedRow(int from) const = 0;
    virtual void ClearSelection() = 0;
};

// The main window's part in scheduling. Every method has a quiet default,
// so a run without a window (the command-line change) needs none.
class ScheduleView {
public:
    virtual ~ScheduleView() = default;
    // Not minimised or hidden in the tray.
    virtual bool WindowNormal() const { return false; }
    // Label12's text ("##0.0" or "Off"), repainted at once.
    virtual void ShowCountdown(const QString& /*text*/) {}
    // Toolbar picture Image1: picture 7 (timer on) or 8 (off) of ImageList1.
    virtual void ShowTimerPicture(int /*picture*/) {}
    // mnuTimerOn hidden and mnuTimerOff shown when on, the other way when off.
    virtual void ShowTimerMenus(bool /*on*/) {}
    // Tray icon 2: timer-on or timer-off picture with its tooltip. Only
    // called while the tray is in use and the task bar is present.
    virtual void ShowTrayTimer(bool /*on*/, const QString& /*tooltip*/) {}
    // The tooltips of the main window's controls (they show the interval).
    virtual void RefreshTooltips() {}
    // menurand/menuseq checks, mnuStartFirst enabled and checked, and the
    // toolbar pictures Image21(0) (shown in random order, it chooses
    // sequential) and Image21(1) (shown in sequential order).
    virtual void ShowDisplayOrder(bool /*random*/, bool /*startFirstEnabled*/,
                                  bool /*startFirstChecked*/) {}
};

// Label12's format "##0.0": at least one digit before the point, one after.
QString CountdownText(float minutes);

// The retry time after a postponed or failed timed change: the interval,
// but at most 2 minutes.
float RetryTime(float changeInterval);

// The usable desktop: the whole screen less the task bar's side.
PixelRect UsableDesktop(std::optional<PixelRect> taskbar, int screenWidth, int screenHeight);

// A window covering the whole usable desktop, give or take 2 pixels.
bool CoversUsableDesktop(const PixelRect& window, const PixelRect& usable);

// A full-screen text console: class "tty" or "ConsoleWindowClass" with its
// top below the screen or above -3000.
bool IsFullScreenConsole(const WindowFacts& window, int screenHeight);

// The interval typed in the change-interval dialog: nullopt when the
// answer changes nothing (not above 0, letters, empty, Cancel).
std::optional<float> ParseChangeInterval(const std::optional<QString>& answer);

// The setting TimerTime's text: general number format (5, 0.5, 12.34).
QString IntervalSettingText(float minutes);

// The commands other programs may send, matched exactly with regard to case.
inline const QString kTimerOnCommand = QStringLiteral("TimerOn");
inline const QString kTimerOffCommand = QStringLiteral("TimerOff");
inline const QString kChangeCommand = QStringLiteral("Change");

class Scheduler : public QObject {
    Q_OBJECT
public:
    using MakeWallpaperFn = std::function<bool(int record)>;
    using FileErrorFn = std::function<void(int number, const QString& fileName)>;

    // timerParent owns Timer1 as a child (the main window), so it can be
    // found by its name; the scheduler keeps it stopped until SwitchTimer.
    Scheduler(Program& p, ScheduleQueue& queue, ScheduleList& list, SessionActivity& session,
              UserInterface& ui, SettingsStore& settings, MakeWallpaperFn makeWallpaper,
              FileErrorFn showFileError, QObject* timerParent = nullptr);
    ~Scheduler() override;

    void SetView(ScheduleView* view) { view_ = view ? view : &quietView_; }
    // Draws u, 0 <= u < 1, for random order. By default a generator seeded
    // from the clock.
    void SetRandomSource(std::function<float()> random) { random_ = std::move(random); }

    // The wallpaper timer, 6000 ms a tick; it only calls Tick.
    QTimer& Timer1() { return *timer1_; }
    static constexpr int kTickMs = 6000;

    // One tick of Timer1: a tenth of a minute off the countdown, and a timed
    // change when it has run out and the moment is a good one.
    void Tick();
    // Whether now is a bad moment for a timed change (a screen saver running,
    // a full-screen console or a window covering the desktop in front).
    bool ShouldPostpone();

    // Chooses the next queue position in the queue's display order and
    // makes it the wallpaper. True when the wallpaper changed.
    bool NextWallpaper();
    // "Make Change" / "Wallpaper Now": the first selected image, or the next.
    void MakeChange();

    // The timer on or off, shown everywhere and saved (setting TimerOn).
    void SwitchTimer(bool on);
    // mnuTimerOn/mnuTimerOff, tray icon 2: the flag inverted and switched.
    void ToggleTimer();
    // Toolbar picture Image1: the same, unless UiBusy.
    void ToggleTimerFromToolbar();

    // "Wallpaper Change Time", "Timer Change Inteval", a click on Label12.
    void ChangeIntervalDialog();

    // menurand, Image21(1); menuseq, Image21(0).
    void ChooseRandomOrder();
    void ChooseSequentialOrder();
    // Brings the order's menus and pictures up to date with the open queue
    // (after a queue is opened), without saving.
    void ShowDisplayOrder();

    // Start-up, in its order: SwitchTimer(TimerOnFlag) where the settings
    // read switches the timer; RestartCountdown (the countdown restarts at
    // the interval when the timer is on); ChangeAtStartUp once UiBusy is
    // clear (a change when asked to change at start and the queue has
    // images; true when it was asked, whatever the change's outcome).
    void RestartCountdown();
    bool ChangeAtStartUp();
    // All three at once, for a caller with nothing in between.
    void StartUp();
    // After another queue has been opened (Change Queue File, recent list).
    void QueueOpened();

    // A command from another program: true when accepted.
    bool HandleCommand(const QString& command);

private:
    void showCountdownIfNormal();
    void showTrayCountdown();
    void afterTickChange();

    Program& p_;
    ScheduleQueue& queue_;
    ScheduleList& list_;
    SessionActivity& session_;
    UserInterface& ui_;
    SettingsStore& settings_;
    MakeWallpaperFn makeWallpaper_;
    FileErrorFn showFileError_;
    ScheduleView quietView_;
    ScheduleView* view_ = &quietView_;
    std::function<float()> random_;
    QPointer<QTimer> timer1_;
};

// The command server's part: the request line another program sent, matched
// exactly; true when accepted ("OK"), false when refused ("Refused").
bool HandleCommandRequest(Scheduler& scheduler, const QString& request);

} // namespace muralo
