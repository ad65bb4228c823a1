/*
 * Drives the timed wallpaper change. Timer1 calls Tick, which lowers Program's Countdown by a
 * tenth of a minute each time and, once it runs out, calls NextWallpaper unless a screen saver, an
 * off-screen console or a window covering the usable desktop calls for a postponement.
 * NextWallpaper chooses the next queue position either in list order or at random without repeats
 * within a cycle, reads that record and passes it to the injected makeWallpaper callback. The
 * other methods switch the timer, edit the interval, set the display order in the queue header and
 * answer text commands, keeping Program's flags, the view, Timer1 and the settings store in step.
 */
#include "engine/Scheduler.h"

#include "app/Guards.h"
#include "app/PathHelpers.h"
#include "app/Settings.h"
#include "app/TextRules.h"
#include "app/UserInterface.h"
#include "platform/store/SettingsStore.h"
#include "queue/QueueFormat.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <random>

namespace muralo {

namespace {

const QString kIntervalTitle = QStringLiteral("Wallpaper Change Interval");
const QString kIntervalPrompt =
    QStringLiteral("Enter a desired interval for wallpaper changes, in minutes and tenths of a "
                   "minute.  Valid range is 0.1 through 999.9");

// A tag that is not a number gives 0, which never equals a position from 1 upward.
int TagNumber(const QString& tag) {
    return tag.trimmed().toInt();
}

} // namespace

QString CountdownText(float minutes) {
    // Halves round away from zero, as the label always has.
    double tenths = std::round(static_cast<double>(minutes) * 10.0);
    if (tenths == 0.0) tenths = 0.0; // no "-0.0"
    return QString::number(tenths / 10.0, 'f', 1);
}

// The retry after a postponed or failed change is at most two minutes: an interval of 5 gives 2,
// and 1.5 gives 1.5.
float RetryTime(float changeInterval) {
    return changeInterval > 2.0f ? 2.0f : changeInterval;
}

// The taskbar's side is inferred from its rectangle: near the top-left and almost screen-wide
// means a top bar, near the top-left otherwise a left bar, at the top further right a right bar,
// and anything else a bottom bar. A bar with top 0, left 0, right 1024 and bottom 30 on a 1024×768
// screen moves the usable top to 30.
PixelRect UsableDesktop(std::optional<PixelRect> taskbar, int sw, int sh) {
    PixelRect u{0, 0, sw, sh};
    if (!taskbar) return u;
    const PixelRect& t = *taskbar;
    if (t.top <= 50 && t.left <= 50 && t.right > sw - 100)
        u.top = t.bottom;
    else if (t.top <= 50 && t.left <= 50)
        u.left = t.right;
    else if (t.top <= 50 && t.left > 50)
        u.right = t.left;
    else
        u.bottom = t.top;
    return u;
}

// Two pixels of slack on each side, so a window whose left edge is at 1 still covers a usable left
// of 0.
bool CoversUsableDesktop(const PixelRect& w, const PixelRect& u) {
    return w.left < u.left + 2 && w.top < u.top + 2 && w.right > u.right - 2 &&
           w.bottom > u.bottom - 2;
}

bool IsFullScreenConsole(const WindowFacts& w, int screenHeight) {
    // Only console windows count, and only when their top is below the screen or more than 3000
    // pixels above it.
    if (w.className != u"tty" && w.className != u"ConsoleWindowClass") return false;
    return w.rect.top > screenHeight || w.rect.top < -3000;
}

std::optional<float> ParseChangeInterval(const std::optional<QString>& answer) {
    if (!answer) return std::nullopt;
    const float v = static_cast<float>(NumericValue(*answer));
    // Anything not above zero, NaN included, leaves the interval unchanged; the largest accepted
    // value is 999.9.
    if (!(v > 0.0f)) return std::nullopt;
    return v > 999.9f ? 999.9f : v;
}

QString IntervalSettingText(float minutes) {
    // Seven significant digits is what a single-precision value holds.
    return QString::number(static_cast<double>(minutes), 'g', 7);
}

Scheduler::Scheduler(Program& p, ScheduleQueue& queue, ScheduleList& list, SessionActivity& session,
                     UserInterface& ui, SettingsStore& settings, MakeWallpaperFn makeWallpaper,
                     FileErrorFn showFileError, QObject* timerParent)
    : p_(p), queue_(queue), list_(list), session_(session), ui_(ui), settings_(settings),
      makeWallpaper_(std::move(makeWallpaper)), showFileError_(std::move(showFileError)) {
    // Seeded from the clock mixed with the random device, so two starts in the same millisecond
    // still differ.
    auto engine = std::make_shared<std::mt19937>(
        static_cast<std::mt19937::result_type>(QDateTime::currentMSecsSinceEpoch()) ^
        std::random_device{}());
    random_ = [engine] {
        const float u = std::generate_canonical<float, 24>(*engine);
        // generate_canonical can return exactly 1.0 in float, and mapping that to 0 keeps u in [0,
        // 1) so the drawn position never exceeds count.
        return u < 1.0f ? u : 0.0f;
    };
    // With a timerParent, the timer lives in that object's tree; otherwise this object owns it.
    timer1_ = new QTimer(timerParent ? timerParent : this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(kTickMs);
    connect(timer1_, &QTimer::timeout, this, &Scheduler::Tick);
}

Scheduler::~Scheduler() {
    // Timer1 may belong to the main window; it must not outlive its tick.
    if (timer1_ && timer1_->parent() != this) delete timer1_;
}

void Scheduler::showCountdownIfNormal() {
    if (view_->WindowNormal()) view_->ShowCountdown(CountdownText(p_.Countdown));
}

void Scheduler::showTrayCountdown() {
    if (p_.Use95Tray && p_.TaskbarPresent)
        view_->ShowTrayTimer(true, QStringLiteral("Timer: ") + CountdownText(p_.Countdown));
}

bool Scheduler::ShouldPostpone() {
    if (session_.ScreenSaverRunning()) return true;
    const std::optional<WindowFacts> front = session_.ForegroundWindow();
    if (!front) return false;
    if (IsFullScreenConsole(*front, p_.ScreenHeight)) return true;
    // The desktop itself, or Program Manager, never postpones a change, even though it covers the
    // whole screen.
    if (front->className == u"Progman" || front->desktopWindow) return false;
    const PixelRect usable = UsableDesktop(session_.TaskbarRect(p_.ScreenWidth, p_.ScreenHeight),
                                           p_.ScreenWidth, p_.ScreenHeight);
    return CoversUsableDesktop(front->rect, usable);
}

void Scheduler::Tick() {
    // While the queue is empty or a busy flag is set the countdown stands still.
    if (queue_.ImageCount() <= 0 || p_.FileBusy || p_.UiBusy) return;
    // The tenth is subtracted in double and the result kept in single
    // precision, so 5.0 runs out on exactly the 50th tick.
    p_.Countdown = static_cast<float>(static_cast<double>(p_.Countdown) - 0.1);
    view_->ShowCountdown(CountdownText(p_.Countdown));
    // A postponement is checked only when a change is due; it replaces the countdown with the
    // retry time without changing the wallpaper.
    if (p_.Countdown < 0.1f && ShouldPostpone()) {
        p_.Countdown = RetryTime(p_.ChangeInterval);
        return;
    }
    showCountdownIfNormal();
    showTrayCountdown();
    // A due countdown left slightly above zero by float rounding still counts as run out.
    if (p_.Countdown > 0.05f) return;
    // On success the change itself has restarted the countdown.
    if (!NextWallpaper()) p_.Countdown = RetryTime(p_.ChangeInterval);
    showCountdownIfNormal();
    showTrayCountdown();
}

bool Scheduler::NextWallpaper() {
    // Returns false, leaving the retry to the caller, while another change, a load or either busy
    // flag is active.
    if (p_.ChangeInProgress || p_.FileBusy || p_.UiBusy || p_.LoadingImage) return false;
    const int count = queue_.ImageCount();
    if (count <= 0) return false;
    // UiBusy is guarded only while the position is chosen; busy is released before the record is
    // read and makeWallpaper runs.
    FlagScope busy(p_.UiBusy);

    if (queue_.DisplayOrder() == DisplayOrders::Sequential) {
        // The row after the last shown one, in the order the list shows.
        const int rows = std::min(count, list_.RowCount());
        const int last = queue_.LastShown();
        // List order decides, not position order: with rows tagged 3, 1, 2 and LastShown 1 the
        // next position is 2, and after the last row it wraps to row 1.
        for (int row = 1; row <= rows; ++row) {
            if (TagNumber(list_.RowTag(row)) != last) continue;
            p_.CurrentPosition = TagNumber(list_.RowTag(row == rows ? 1 : row + 1));
            break;
        }
        // Nothing chosen yet, or a position left over from a longer queue.
        if (p_.CurrentPosition < 1 || p_.CurrentPosition > count) p_.CurrentPosition = 1;
    } else {
        // ShownFlags is indexed from 1 to count, and it grows with 100 spare slots so a queue that
        // grows a little does not resize it on every change.
        if (static_cast<int>(p_.ShownFlags.size()) < count + 1)
            p_.ShownFlags.resize(static_cast<size_t>(count) + 100, false);
        const float u = random_();
        // For example count 10 and u 0.37 give floor(3.7) + 1 = 4.
        const int e =
            std::clamp(static_cast<int>(std::floor(static_cast<float>(count) * u)) + 1, 1, count);
        int f = e;
        if (count == 1) {
            f = 1;
        } else {
            // The walk goes up when u is below 0.5 and down otherwise, wrapping at both ends; with
            // count 4, positions 1 to 3 shown and u 0.2, it goes from 1 through 2 and 3 to 4.
            const int step = u < 0.5f ? 1 : -1;
            while (p_.ShownFlags[static_cast<size_t>(f)]) {
                f += step;
                if (f > count) f = 1;
                if (f < 1) f = count;
                // Coming back to the start means every position is flagged; after the reset the
                // walk goes on from e and stops at the first position that is not the current one.
                if (f == e) {
                    // Every position has been shown: a new cycle, which must
                    // not begin with the image now on the desktop.
                    std::fill(p_.ShownFlags.begin(), p_.ShownFlags.end(), false);
                    if (p_.CurrentPosition >= 1 && p_.CurrentPosition <= count)
                        p_.ShownFlags[static_cast<size_t>(p_.CurrentPosition)] = true;
                }
            }
        }
        p_.ShownFlags[static_cast<size_t>(f)] = true;
        p_.CurrentPosition = f;
    }
    busy.Release();

    const int record = queue_.RecordOf(p_.CurrentPosition);
    // A failed read is not checked here, and the callback still gets the record number.
    queue_.ReadEntry(record);
    // Without a callback the change counts as failed, so Tick schedules a retry.
    return makeWallpaper_ ? makeWallpaper_(record) : false;
}

void Scheduler::MakeChange() {
    if (p_.FileBusy || p_.UiBusy || p_.LoadingImage || p_.ChangeInProgress) return;
    ui_.ShowHourglass();
    const int row = list_.FirstSelectedRow(1);
    // A negative row means nothing is selected, so the schedule chooses; otherwise the selected
    // row's tag becomes the position.
    if (row < 0) {
        NextWallpaper();
    } else {
        p_.CurrentPosition = TagNumber(list_.RowTag(row));
        queue_.ReadEntry(queue_.RecordOf(p_.CurrentPosition));
        const QString path = queue_.EntryPath().trimmed();
        if (!FileExists(path)) {
            // Shown whatever the file-error setting says.
            if (showFileError_) showFileError_(53, path);
            ui_.RestorePointer();
            return;
        }
        if (makeWallpaper_) makeWallpaper_(queue_.RecordOf(p_.CurrentPosition));
    }
    ui_.RestorePointer();
    // The selection is cleared after every change, so the next click does not repeat this image.
    list_.ClearSelection();
}

void Scheduler::SwitchTimer(bool on) {
    // The flag is set before anything else, so the view updates below already see the new state.
    p_.TimerOnFlag = on;
    const bool tray = p_.Use95Tray && p_.TaskbarPresent;
    if (on) {
        p_.Countdown = p_.ChangeInterval;
        view_->ShowCountdown(CountdownText(p_.Countdown));
        view_->ShowTimerPicture(7);
        if (timer1_) timer1_->start();
        view_->ShowTimerMenus(true);
        // Saved on every switch, so the next start restores the same state.
        settings_.Write(p_.SettingsSection, QStringLiteral("TimerOn"), TrueFalse(true));
        if (tray)
            view_->ShowTrayTimer(true, QStringLiteral("Timer: ") + CountdownText(p_.Countdown));
    } else {
        view_->ShowCountdown(QStringLiteral("Off"));
        view_->ShowTimerPicture(8);
        if (timer1_) timer1_->stop();
        view_->ShowTimerMenus(false);
        settings_.Write(p_.SettingsSection, QStringLiteral("TimerOn"), TrueFalse(false));
        if (tray) view_->ShowTrayTimer(false, QStringLiteral("Wallpaper Timer Off"));
    }
    view_->RefreshTooltips();
}

void Scheduler::ToggleTimer() {
    // ToggleTimer itself has no busy check; ToggleTimerFromToolbar adds the UiBusy guard.
    p_.TimerOnFlag = !p_.TimerOnFlag;
    SwitchTimer(p_.TimerOnFlag);
}

void Scheduler::ToggleTimerFromToolbar() {
    if (p_.UiBusy) return;
    ToggleTimer();
}

void Scheduler::ChangeIntervalDialog() {
    if (p_.UiBusy) return;
    // Stopped while the input box is open so that no tick or change runs meanwhile.
    if (timer1_) timer1_->stop();
    const std::optional<QString> answer =
        ui_.InputBox(kIntervalPrompt, kIntervalTitle, CountdownText(p_.ChangeInterval));
    if (const std::optional<float> v = ParseChangeInterval(answer)) {
        p_.ChangeInterval = *v;
        // An accepted interval also restarts the countdown at its full length.
        p_.Countdown = p_.ChangeInterval;
        settings_.Write(p_.SettingsSection, QStringLiteral("TimerTime"),
                        IntervalSettingText(p_.ChangeInterval));
    }
    // With the timer off, Timer1 stays stopped and the label keeps showing "Off".
    if (!p_.TimerOnFlag) return;
    showCountdownIfNormal();
    showTrayCountdown();
    if (timer1_) timer1_->start();
}

void Scheduler::ChooseRandomOrder() {
    if (ChangeRunning(p_)) return;
    const int order = queue_.DisplayOrder();
    // Set before saving because SaveHeader writes the header from these fields, and put back on
    // failure.
    queue_.SetDisplayOrder(DisplayOrders::Random);
    // An order the queue file refuses is neither kept nor shown.
    if (!queue_.SaveHeader()) queue_.SetDisplayOrder(order);
    ShowDisplayOrder();
}

void Scheduler::ChooseSequentialOrder() {
    if (ChangeRunning(p_)) return;
    const int order = queue_.DisplayOrder();
    const int last = queue_.LastShown();
    // The cleared LastShown is saved together with the order, and both are restored if the save
    // fails.
    if (queue_.StartWithFirst()) queue_.SetLastShown(0);
    queue_.SetDisplayOrder(DisplayOrders::Sequential);
    if (!queue_.SaveHeader()) {
        queue_.SetDisplayOrder(order);
        queue_.SetLastShown(last);
    }
    ShowDisplayOrder();
}

void Scheduler::ShowDisplayOrder() {
    const bool random = queue_.DisplayOrder() != DisplayOrders::Sequential;
    // Random and sequential are shown as exclusive, and start-with-first is marked only under
    // sequential order.
    view_->ShowDisplayOrder(random, !random, !random && queue_.StartWithFirst());
}

void Scheduler::StartUp() {
    SwitchTimer(p_.TimerOnFlag);
    // Runs after SwitchTimer, so a timer that is on starts from the full interval before any
    // startup change.
    RestartCountdown();
    ChangeAtStartUp();
}

void Scheduler::RestartCountdown() {
    if (p_.TimerOnFlag) p_.Countdown = p_.ChangeInterval;
}

bool Scheduler::ChangeAtStartUp() {
    // The result says whether a change was attempted, not whether it succeeded.
    if (!p_.ChangeAtStart || queue_.ImageCount() <= 0) return false;
    NextWallpaper();
    return true;
}

void Scheduler::QueueOpened() {
    // Unlike ChangeAtStartUp there is no image-count check here; NextWallpaper itself returns
    // false for an empty queue.
    if (p_.ChangeAtStart) NextWallpaper();
}

bool Scheduler::HandleCommand(const QString& command) {
    // Exact text, case included: "timeron" is not a command.
    if (command == kTimerOnCommand || command == kTimerOffCommand) {
        // The timer is switched fully in every window state, so the flag,
        // Timer1, the label, the menus and the saved setting always agree.
        SwitchTimer(command == kTimerOnCommand);
        return true;
    }
    if (command == kChangeCommand) {
        NextWallpaper(); // its failures are not the sender's concern
        return true;
    }
    // Any other text is left for other handlers to answer.
    return false;
}

bool HandleCommandRequest(Scheduler& scheduler, const QString& request) {
    return scheduler.HandleCommand(request);
}

} // namespace muralo
