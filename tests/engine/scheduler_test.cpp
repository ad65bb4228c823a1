/*
 * Exercises the wallpaper Scheduler against fakes. FakeQueue fills both of its queue parameters,
 * FakeSession supplies the screen saver, front window and taskbar, and two callbacks record each
 * change made and each file error reported. Each Tick takes a tenth off the countdown on a 6000 ms
 * timer. A change comes when the countdown runs out, unless the queue is empty, a busy flag is set
 * or the moment is bad. The tests also cover the sequential and random orders, the interval
 * dialog, the text commands, start-up, and which object owns Timer1.
 */
#include "engine/Scheduler.h"

#include "SchedulerFakes.h"
#include "platform/store/SettingsStore.h"
#include "support/FakeUserInterface.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <set>

namespace muralo::test {
namespace {

// Keeps the input box's title and default text too.
struct RecordingUi : FakeUserInterface {
    // Records each input box's title and initial text beside the prompt, then answers from inputs
    // in order; an empty list answers as a cancel (nullopt).
    QStringList titles, defaults;
    std::optional<QString> InputBox(const QString& prompt, const QString& title,
                                    const QString& initial) override {
        titles << title;
        defaults << initial;
        prompts.push_back(prompt);
        if (inputs.empty()) return std::nullopt;
        std::optional<QString> answer = std::move(inputs.front());
        inputs.pop_front();
        return answer;
    }
};

// A scheduler over fakes. The fake change does what a real one does to the
// scheduling state: the countdown restarts and the image becomes LastShown.
struct Bench {
    // Members are constructed in declaration order, so everything the Scheduler s takes by
    // reference exists before it, including the vectors its callbacks fill.
    TempFolder dir;
    Program p;
    FakeQueue queue;
    FakeSession session;
    RecordingUi ui;
    FakeView view;
    // Settings go to an ini file in the temporary folder, so each bench starts with none.
    SettingsStore settings{dir.file(QStringLiteral("Northfen.ini"))};
    std::vector<int> changed;   // records made wallpaper
    std::vector<int> positions; // positions made wallpaper
    std::vector<std::pair<int, QString>> fileErrors;
    // Set this false to make the change callback report failure after doing its work.
    bool changeSucceeds = true;
    // The queue fake is passed twice, once for each of the Scheduler's queue parameters. The
    // second callback collects each file error as its number and file name.
    Scheduler s{p,
                queue,
                queue,
                session,
                ui,
                settings,
                [this](int record) {
                    // Stands in for a real change. It records the record and the position,
                    // restarts the countdown from ChangeInterval and marks the position as
                    // LastShown.
                    changed.push_back(record);
                    positions.push_back(p.CurrentPosition);
                    p.Countdown = p.ChangeInterval;
                    queue.lastShown = p.CurrentPosition;
                    return changeSucceeds;
                },
                [this](int n, const QString& name) { fileErrors.emplace_back(n, name); }};

    Bench() {
        p.ScreenWidth = 800;
        p.ScreenHeight = 600;
        // The view collects the labels, pictures, menu states and tray texts that the tests
        // inspect.
        s.SetView(&view);
    }
    // "?" is returned when the key was never written.
    QString setting(const char* key) {
        return settings.Read(p.SettingsSection, QString::fromLatin1(key), QStringLiteral("?"));
    }
    // Random draws from a script.
    void script(std::vector<float> us) {
        // The shared pointers let the copyable lambda keep its place in the script. Draws wrap
        // round, so a short script repeats.
        auto next = std::make_shared<std::vector<float>>(std::move(us));
        auto at = std::make_shared<size_t>(0);
        s.SetRandomSource([next, at] { return (*next)[(*at)++ % next->size()]; });
    }
};

// CountdownText keeps one decimal, so 0.25 gives 0.3 and 0.04 gives 0.0. IntervalSettingText drops
// trailing zeros but keeps up to two decimals. RetryTime is the interval or 2, whichever is
// smaller.
TEST(SchedulerText, CountdownLabelAndSettingFormats) {
    EXPECT_EQ(CountdownText(5.0f), "5.0");
    EXPECT_EQ(CountdownText(4.9f), "4.9");
    EXPECT_EQ(CountdownText(0.04f), "0.0");
    EXPECT_EQ(CountdownText(12.34f), "12.3");
    EXPECT_EQ(CountdownText(999.9f), "999.9");
    EXPECT_EQ(CountdownText(0.25f), "0.3");
    EXPECT_EQ(IntervalSettingText(5.0f), "5");
    EXPECT_EQ(IntervalSettingText(0.5f), "0.5");
    EXPECT_EQ(IntervalSettingText(12.34f), "12.34");
    EXPECT_EQ(IntervalSettingText(999.9f), "999.9");
    EXPECT_FLOAT_EQ(RetryTime(1.5f), 1.5f);
    EXPECT_FLOAT_EQ(RetryTime(2.0f), 2.0f);
    EXPECT_FLOAT_EQ(RetryTime(10.0f), 2.0f);
}

// At 6000 ms per tick, each tick takes 0.1 off a countdown in minutes, so 5.0 runs out on the
// fiftieth tick. The label after the change shows the restarted 5.0.
TEST(SchedulerTimer, DefaultIntervalChangesOnTheFiftiethTick) {
    Bench b;
    b.queue.fill(3);
    b.p.ChangeInterval = 5.0f;
    b.s.SwitchTimer(true);
    EXPECT_TRUE(b.s.Timer1().isActive());
    EXPECT_EQ(b.s.Timer1().interval(), 6000);
    EXPECT_EQ(b.s.Timer1().objectName(), "Timer1");
    b.view.labels.clear();
    for (int tick = 1; tick <= 49; ++tick) {
        b.s.Tick();
        ASSERT_TRUE(b.changed.empty()) << "changed early, on tick " << tick;
    }
    EXPECT_EQ(b.view.labels.at(0), "4.9");
    EXPECT_EQ(b.view.labels.at(2), "4.8");
    EXPECT_EQ(b.view.labels.back(), "0.1");
    b.s.Tick();
    EXPECT_EQ(b.changed.size(), 1u);
    EXPECT_EQ(b.view.labels.back(), "5.0");
    EXPECT_FLOAT_EQ(b.p.Countdown, 5.0f);
}

TEST(SchedulerTimer, TickBacksOffWithoutCountingDown) {
    struct Case {
        const char* name;
        int images;
        bool fileBusy, uiBusy;
    };
    // With an empty queue, FileBusy or UiBusy, a tick must not count down, change or write a
    // label, even with only 0.1 left.
    for (const Case c : {Case{"empty queue", 0, false, false}, Case{"FileBusy", 3, true, false},
                         Case{"UiBusy", 3, false, true}}) {
        Bench b;
        b.queue.fill(c.images);
        b.p.Countdown = 0.1f;
        b.p.FileBusy = c.fileBusy;
        b.p.UiBusy = c.uiBusy;
        b.s.Tick();
        EXPECT_FLOAT_EQ(b.p.Countdown, 0.1f) << c.name;
        EXPECT_TRUE(b.changed.empty()) << c.name;
        EXPECT_TRUE(b.view.labels.isEmpty()) << c.name;
    }
}

TEST(SchedulerTimer, BadMomentPostponesByTheRetryTime) {
    struct Case {
        float interval;
        float retry;
    };
    // While the screen saver runs, the due change is put off by RetryTime: 1.5 for a 1.5-minute
    // interval and 2 for a 10-minute one.
    for (const Case c : {Case{1.5f, 1.5f}, Case{10.0f, 2.0f}}) {
        Bench b;
        b.queue.fill(2);
        b.p.ChangeInterval = c.interval;
        b.p.Countdown = 0.1f;
        b.session.saver = true;
        b.s.Tick();
        EXPECT_TRUE(b.changed.empty());
        EXPECT_FLOAT_EQ(b.p.Countdown, c.retry) << c.interval;
        // Once the screen saver has gone, the change comes when due again.
        b.session.saver = false;
        b.p.Countdown = 0.1f;
        b.s.Tick();
        EXPECT_EQ(b.changed.size(), 1u);
    }
}

TEST(SchedulerTimer, FailedTimedChangeRetriesAndOtherChangesKeepTheirGuards) {
    Bench b;
    b.queue.fill(2);
    b.p.ChangeInterval = 7.0f;
    b.p.Countdown = 0.1f;
    b.changeSucceeds = false;
    b.s.Tick();
    EXPECT_EQ(b.changed.size(), 1u);
    // The fake restarted the countdown; a failure sets the retry time.
    EXPECT_FLOAT_EQ(b.p.Countdown, 2.0f);

    // Each guard flag on its own must stop both NextWallpaper and MakeChange before they move the
    // position or show the hourglass. The member pointer runs the same check over all four flags.
    for (bool Program::*flag : {&Program::ChangeInProgress, &Program::FileBusy, &Program::UiBusy,
                                &Program::LoadingImage}) {
        Bench g;
        g.queue.fill(2);
        g.p.*flag = true;
        EXPECT_FALSE(g.s.NextWallpaper());
        g.s.MakeChange();
        EXPECT_TRUE(g.changed.empty());
        EXPECT_EQ(g.p.CurrentPosition, 0);
        EXPECT_EQ(g.ui.hourglassShown, 0);
    }
}

// UsableDesktop removes the taskbar's strip from the 800 x 600 screen, and a window covers only if
// it spans everything left. With no bar the whole screen must be spanned, so a window starting 3
// pixels in does not cover.
TEST(SchedulerMoment, CoveringRuleOnAnEightHundredBySixHundredScreen) {
    const PixelRect bottomBar{0, 572, 800, 600};
    struct Case {
        PixelRect window;
        std::optional<PixelRect> bar;
        bool covers;
    };
    const Case cases[] = {
        {{0, 0, 800, 572}, bottomBar, true},
        {{-4, -4, 804, 576}, bottomBar, true},
        {{0, 0, 800, 500}, bottomBar, false},
        {{0, 0, 800, 600}, std::nullopt, true},
        {{0, 0, 800, 572}, std::nullopt, false},
        {{0, 28, 800, 600}, PixelRect{0, 0, 800, 28}, true}, // bar along the top
        {{0, 0, 800, 600}, PixelRect{0, 0, 800, 28}, true},
        {{60, 0, 800, 600}, PixelRect{0, 0, 60, 600}, true}, // along the left
        {{0, 0, 740, 600}, PixelRect{0, 0, 60, 600}, false},
        {{0, 0, 740, 600}, PixelRect{740, 0, 800, 600}, true}, // along the right
        // A top bar short of the right edge by less than 100 is still a top bar.
        {{0, 28, 800, 600}, PixelRect{0, 0, 750, 28}, true},
        {{700, 0, 800, 600}, PixelRect{0, 0, 700, 28}, true}, // 100 short: a left bar
        {{3, 0, 800, 600}, std::nullopt, false},
    };
    // A top bar {0,0,700,28} falls 100 short of the right edge and is taken as a left bar. That
    // leaves x 700 to 800 usable, which the window {700,0,800,600} covers. A bar 750 wide still
    // counts as a top bar.
    for (const Case& c : cases) {
        const PixelRect usable = UsableDesktop(c.bar, 800, 600);
        EXPECT_EQ(CoversUsableDesktop(c.window, usable), c.covers)
            << c.window.left << "," << c.window.top << "," << c.window.right << ","
            << c.window.bottom;
    }
    // For the bottom bar, its top edge, 572, becomes the usable bottom.
    EXPECT_EQ(UsableDesktop(bottomBar, 800, 600), (PixelRect{0, 0, 800, 572}));
}

// The front window postpones a change when it covers the usable desktop, unless it is flagged as
// the desktop or is of the class listed third. The console classes here also postpone when hidden,
// with the top below -3000 or past the 600 bottom edge: 601 and -3001 postpone, while 600 and
// -3000 do not.
TEST(SchedulerMoment, FrontWindowPostponesOnlyWhenItCoversOrIsAHiddenConsole) {
    struct Case {
        const char* cls;
        PixelRect rect;
        bool desktop;
        bool postpones;
    };
    const Case cases[] = {
        {"XTerm", {-4, -4, 804, 576}, false, true},
        {"XTerm", {0, 0, 800, 500}, false, false},
        {"Progman", {0, 0, 800, 600}, false, false},
        {"Pcmanfm", {0, 0, 800, 600}, true, false},
        {"tty", {0, -32000, 160, -31976}, false, true},
        {"tty", {0, -3001, 160, -2977}, false, true}, // far above: hidden
        {"tty", {0, -3000, 160, -2976}, false, false},
        {"tty", {0, -1000, 160, -976}, false, false},
        {"ConsoleWindowClass", {0, 601, 100, 700}, false, true},
        {"ConsoleWindowClass", {0, 600, 100, 700}, false, false},
        {"tty", {10, 10, 400, 300}, false, false},
    };
    for (const Case& c : cases) {
        Bench b;
        b.session.taskbar = PixelRect{0, 572, 800, 600};
        b.session.front = WindowFacts{QString::fromLatin1(c.cls), c.rect, c.desktop};
        EXPECT_EQ(b.s.ShouldPostpone(), c.postpones) << c.cls << " top " << c.rect.top;
    }
    // With no front window there is nothing to postpone for.
    Bench none;
    EXPECT_FALSE(none.s.ShouldPostpone());
}

// Positions follow the order the rows are shown in, not their numbers: from position 3 the changes
// go 1, 4, 2, 3 and wrap to 1. The fake's record for position n is 100 + n, and UiBusy must be
// released afterwards.
TEST(SchedulerOrder, SequentialFollowsTheRowsShownAndWraps) {
    Bench b;
    b.queue.fill(4);
    b.queue.tags = {"0003", "0001", "0004", "0002"}; // sorted by name
    b.queue.lastShown = 3;
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(b.s.NextWallpaper());
        shown.push_back(b.p.CurrentPosition);
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 4, 2, 3, 1}));
    EXPECT_EQ(b.changed.front(), 101); // the record of position 1
    EXPECT_FALSE(b.p.UiBusy);
}

// Choosing sequential order with StartWithFirst set resets LastShown to 0, stores order 1, saves
// the header once and shows start-first checked. StartUp with ChangeAtStart then shows position 1.
TEST(SchedulerOrder, StartWithFirstShowsPositionOneAfterStartUp) {
    Bench b;
    b.queue.fill(3);
    b.queue.tags = {"0002", "0003", "0001"};
    b.queue.startWithFirst = true;
    b.queue.lastShown = 2;
    b.queue.order = 2;
    b.s.ChooseSequentialOrder();
    EXPECT_EQ(b.queue.lastShown, 0);
    EXPECT_EQ(b.queue.order, 1);
    EXPECT_EQ(b.queue.headerSaves, 1);
    ASSERT_TRUE(b.view.order);
    EXPECT_FALSE(b.view.order->random);
    EXPECT_TRUE(b.view.order->startFirstChecked);

    b.p.ChangeAtStart = true;
    b.s.StartUp();
    EXPECT_EQ(b.positions, (std::vector<int>{1}));
}

// The first four changes must cover all four positions, and the fifth, which starts a new cycle,
// must differ from the fourth.
TEST(SchedulerOrder, RandomCyclesThroughEveryImageWithoutRepeatingAcrossCycles) {
    // Draws that collide with shown positions, in both walk directions.
    Bench b;
    b.queue.fill(4);
    b.queue.order = 2;
    b.script({0.10f, 0.12f, 0.90f, 0.60f, 0.80f, 0.30f, 0.05f, 0.99f});
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(b.s.NextWallpaper());
    const std::set<int> first(b.positions.begin(), b.positions.begin() + 4);
    EXPECT_EQ(first, (std::set<int>{1, 2, 3, 4}));
    EXPECT_NE(b.positions[4], b.positions[3]);

    // And with the program's own generator, over many cycles: the first
    // cycle shows all four; every later one starts with the image on the
    // desktop counted as shown, so it shows the other three.
    Bench r;
    r.queue.fill(4);
    r.queue.order = 2;
    for (int i = 0; i < 199; ++i)
        ASSERT_TRUE(r.s.NextWallpaper());
    const std::vector<int>& v = r.positions;
    EXPECT_EQ(std::set<int>(v.begin(), v.begin() + 4).size(), 4u);
    // From the fifth change on, cycles are three changes long. Each cycle, together with the image
    // shown just before it, must make up all four positions, and no change may repeat the one
    // before it.
    for (size_t c = 4; c + 3 <= v.size(); c += 3) {
        std::set<int> cycle(v.begin() + long(c), v.begin() + long(c) + 3);
        cycle.insert(v[c - 1]);
        EXPECT_EQ(cycle, (std::set<int>{1, 2, 3, 4})) << "cycle at change " << c;
    }
    for (size_t i = 1; i < v.size(); ++i)
        ASSERT_NE(v[i], v[i - 1]) << "change " << i;
}

// With a single image, every draw must land on position 1.
TEST(SchedulerOrder, RandomWithOneImageShowsItEveryTime) {
    Bench b;
    b.queue.fill(1);
    b.queue.order = 2;
    b.script({0.0f, 0.7f, 0.3f, 0.99f});
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(b.s.NextWallpaper());
    EXPECT_EQ(b.positions, (std::vector<int>{1, 1, 1, 1}));
}

// Random order disables start-first. Going back to sequential with StartWithFirst off keeps
// LastShown at 2 and re-enables start-first, unchecked.
TEST(SchedulerOrder, RandomAndSequentialCommandsSetTheOrder) {
    Bench b;
    b.queue.fill(3);
    b.s.ChooseRandomOrder();
    EXPECT_EQ(b.queue.order, 2);
    EXPECT_EQ(b.queue.headerSaves, 1);
    ASSERT_TRUE(b.view.order);
    EXPECT_TRUE(b.view.order->random);
    EXPECT_FALSE(b.view.order->startFirstEnabled);
    b.queue.lastShown = 2;
    b.s.ChooseSequentialOrder(); // StartWithFirst off: LastShown stays
    EXPECT_EQ(b.queue.order, 1);
    EXPECT_EQ(b.queue.lastShown, 2);
    EXPECT_TRUE(b.view.order->startFirstEnabled);
    EXPECT_FALSE(b.view.order->startFirstChecked);
}

// An order the queue file refuses: the queue keeps the order and place it
// had, and the menus show them.
TEST(SchedulerOrder, AnOrderTheFileRefusesIsNotTaken) {
    // Each command is tried against the other order. The header save is attempted once and
    // refused, so the order and LastShown stay as they were. The view shows the order kept, with
    // start-first checked only under sequential.
    const struct {
        const char* name;
        int order;
        void (Scheduler::*command)();
    } cases[] = {
        {"random", 1, &Scheduler::ChooseRandomOrder},
        {"sequential", 2, &Scheduler::ChooseSequentialOrder},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        Bench b;
        b.queue.fill(3);
        b.queue.order = cs.order;
        b.queue.startWithFirst = true;
        b.queue.lastShown = 2;
        b.queue.headerRefused = true;
        (b.s.*cs.command)();
        EXPECT_EQ(b.queue.headerSaves, 1);
        EXPECT_EQ(b.queue.order, cs.order);
        EXPECT_EQ(b.queue.lastShown, 2);
        ASSERT_TRUE(b.view.order);
        EXPECT_EQ(b.view.order->random, cs.order != 1);
        EXPECT_EQ(b.view.order->startFirstChecked, cs.order == 1);
    }
}

// The fake resolves record 102 to an existing file and record 103 to a missing one. Selecting row
// 3 reports (53, path) for the missing file, makes no change, restores the pointer and keeps the
// selection.
TEST(SchedulerChange, MakeChangeUsesTheSelectionAndReportsAMissingFile) {
    Bench b;
    b.queue.fill(3);
    const QString present = b.dir.write(QStringLiteral("a.jpg"), "x");
    const QString missing = b.dir.file(QStringLiteral("gone.jpg"));
    b.queue.paths[102] = present;
    b.queue.paths[103] = missing;

    b.queue.selectedRows = {3};
    b.s.MakeChange();
    EXPECT_TRUE(b.changed.empty());
    ASSERT_EQ(b.fileErrors.size(), 1u);
    EXPECT_EQ(b.fileErrors[0], std::make_pair(53, missing));
    EXPECT_EQ(b.ui.pointerRestored, 1);
    EXPECT_EQ(b.queue.selectionClears, 0);

    b.p.ShowFileErrorsFlag = false; // the missing file is reported all the same
    b.s.MakeChange();
    EXPECT_EQ(b.fileErrors.size(), 2u);

    // With rows 2 and 3 selected, the first is used and the selection is then cleared. The next
    // MakeChange, with nothing selected, moves on to position 3.
    b.queue.selectedRows = {2, 3};
    b.s.MakeChange();
    EXPECT_EQ(b.changed, (std::vector<int>{102}));
    EXPECT_EQ(b.p.CurrentPosition, 2);
    EXPECT_EQ(b.queue.selectionClears, 1);

    b.s.MakeChange(); // nothing selected now: the next image
    EXPECT_EQ(b.changed, (std::vector<int>{102, 103}));
}

// With the tray in use, switching on starts Timer1, shows the interval, writes TimerOn as "True"
// and puts "Timer: 2.5" in the tray. Toggling off does the reverse, with "Off" and "Wallpaper
// Timer Off", and the tooltip is refreshed once per switch.
TEST(SchedulerTimer, SwitchTimerShowsAndSavesTheState) {
    Bench b;
    b.p.Use95Tray = true;
    b.p.TaskbarPresent = true;
    b.p.ChangeInterval = 2.5f;
    b.s.SwitchTimer(true);
    EXPECT_TRUE(b.s.Timer1().isActive());
    EXPECT_EQ(b.view.labels.back(), "2.5");
    EXPECT_EQ(b.view.picture, 7);
    EXPECT_EQ(b.view.timerMenusOn, true);
    EXPECT_EQ(b.setting("TimerOn"), "True");
    EXPECT_EQ(b.view.tray.back(), std::make_pair(true, QStringLiteral("Timer: 2.5")));

    b.s.ToggleTimer();
    EXPECT_FALSE(b.p.TimerOnFlag);
    EXPECT_FALSE(b.s.Timer1().isActive());
    EXPECT_EQ(b.view.labels.back(), "Off");
    EXPECT_EQ(b.view.picture, 8);
    EXPECT_EQ(b.view.timerMenusOn, false);
    EXPECT_EQ(b.setting("TimerOn"), "False");
    EXPECT_EQ(b.view.tray.back(), std::make_pair(false, QStringLiteral("Wallpaper Timer Off")));
    EXPECT_EQ(b.view.tooltipRefreshes, 2);

    // The toolbar toggle does nothing while UiBusy is set.
    b.p.UiBusy = true;
    b.s.ToggleTimerFromToolbar();
    EXPECT_FALSE(b.p.TimerOnFlag);
}

TEST(SchedulerDialog, ChangeIntervalAnswers) {
    struct Case {
        std::optional<QString> answer;
        bool taken;
        float interval;
        const char* label;
        const char* setting;
    };
    // Answers are read from their leading number: 1000 is cut to 999.9 and " 7 minutes" gives 7.
    // Zero, negatives, text, an empty answer or a cancel leave the interval, the countdown and the
    // TimerTime setting alone, so the setting reads "?". An accepted answer restarts the countdown
    // at the new interval.
    const Case cases[] = {
        {QStringLiteral("12.34"), true, 12.34f, "12.3", "12.34"},
        {QStringLiteral("1000"), true, 999.9f, "999.9", "999.9"},
        {QStringLiteral(" 7 minutes"), true, 7.0f, "7.0", "7"},
        {QStringLiteral("0"), false, 5.0f, "", "?"},
        {QStringLiteral("-3"), false, 5.0f, "", "?"},
        {QStringLiteral("abc"), false, 5.0f, "", "?"},
        {QStringLiteral(""), false, 5.0f, "", "?"},
        {std::nullopt, false, 5.0f, "", "?"},
    };
    for (const Case& c : cases) {
        Bench b;
        b.queue.fill(2);
        b.p.ChangeInterval = 5.0f;
        b.p.Countdown = 3.0f;
        b.p.TimerOnFlag = true;
        b.ui.inputs.push_back(c.answer);
        b.s.ChangeIntervalDialog();
        const QString what = c.answer.value_or(QStringLiteral("(cancel)"));
        ASSERT_EQ(b.ui.prompts.size(), 1u);
        EXPECT_EQ(b.ui.prompts[0],
                  "Enter a desired interval for wallpaper changes, in minutes and tenths of a "
                  "minute.  Valid range is 0.1 through 999.9");
        EXPECT_EQ(b.ui.titles[0], "Wallpaper Change Interval");
        // The box opens on the current interval as CountdownText formats it.
        EXPECT_EQ(b.ui.defaults[0], "5.0");
        EXPECT_FLOAT_EQ(b.p.ChangeInterval, c.interval) << what.toStdString();
        EXPECT_FLOAT_EQ(b.p.Countdown, c.taken ? c.interval : 3.0f) << what.toStdString();
        EXPECT_EQ(b.setting("TimerTime"), QString::fromLatin1(c.setting)) << what.toStdString();
        if (c.taken) {
            EXPECT_EQ(b.view.labels.back(), QString::fromLatin1(c.label));
        }
        // The dialog never stops a running timer.
        EXPECT_TRUE(b.s.Timer1().isActive());
    }
}

// 0.05 is accepted and used up by a single tick. With the timer off, a new interval is stored
// without starting Timer1. With UiBusy set, no box appears.
TEST(SchedulerDialog, TinyIntervalChangesOnTheNextTickAndTimerOffStaysOff) {
    Bench b;
    b.queue.fill(2);
    b.p.TimerOnFlag = true;
    b.ui.inputs.push_back(QStringLiteral("0.05"));
    b.s.ChangeIntervalDialog();
    EXPECT_FLOAT_EQ(b.p.ChangeInterval, 0.05f);
    b.s.Tick();
    EXPECT_EQ(b.changed.size(), 1u);

    Bench off;
    off.p.TimerOnFlag = false;
    off.ui.inputs.push_back(QStringLiteral("3"));
    off.s.ChangeIntervalDialog();
    EXPECT_FLOAT_EQ(off.p.ChangeInterval, 3.0f);
    EXPECT_FALSE(off.s.Timer1().isActive());

    Bench busy;
    busy.p.UiBusy = true;
    busy.s.ChangeIntervalDialog();
    EXPECT_TRUE(busy.ui.prompts.empty());
}

// Only the exact, case-sensitive words TimerOn, TimerOff and Change are accepted. The view is
// minimised, yet TimerOn still starts Timer1 and saves the setting.
TEST(SchedulerCommands, ExactCommandsAreAcceptedAndOthersRefused) {
    Bench b;
    b.queue.fill(2);
    b.view.normal = false; // minimised: the timer still switches fully
    EXPECT_TRUE(HandleCommandRequest(b.s, QStringLiteral("TimerOn")));
    EXPECT_TRUE(b.p.TimerOnFlag);
    EXPECT_TRUE(b.s.Timer1().isActive());
    EXPECT_EQ(b.setting("TimerOn"), "True");
    EXPECT_TRUE(HandleCommandRequest(b.s, QStringLiteral("Change")));
    EXPECT_EQ(b.changed.size(), 1u);
    EXPECT_TRUE(HandleCommandRequest(b.s, QStringLiteral("TimerOff")));
    EXPECT_FALSE(b.p.TimerOnFlag);
    EXPECT_FALSE(b.s.Timer1().isActive());

    // Each refused string must leave the timer off and make no change.
    for (const char* refused :
         {"timeron", "TIMEROFF", "change", " Change", "Change ", "", "Restore", "TimerOn;Change"}) {
        EXPECT_FALSE(HandleCommandRequest(b.s, QString::fromLatin1(refused))) << refused;
    }
    EXPECT_EQ(b.changed.size(), 1u);
    EXPECT_FALSE(b.p.TimerOnFlag);

    // A change command while another change runs is accepted and ignored.
    b.p.ChangeInProgress = true;
    EXPECT_TRUE(HandleCommandRequest(b.s, QStringLiteral("Change")));
    EXPECT_EQ(b.changed.size(), 1u);
}

// ChangeAtStartUp makes a change only when ChangeAtStart is set and the queue has images.
// RestartCountdown reloads the countdown from ChangeInterval, and QueueOpened makes another
// change.
TEST(SchedulerStartUp, ChangeAtStartOnlyWithImages) {
    Bench empty;
    empty.p.ChangeAtStart = true;
    EXPECT_FALSE(empty.s.ChangeAtStartUp());
    EXPECT_TRUE(empty.changed.empty());

    Bench b;
    b.queue.fill(2);
    b.p.TimerOnFlag = true;
    b.p.ChangeInterval = 4.0f;
    b.p.Countdown = 0.0f;
    b.s.RestartCountdown();
    EXPECT_FLOAT_EQ(b.p.Countdown, 4.0f);
    EXPECT_FALSE(b.s.ChangeAtStartUp()); // not asked to
    b.p.ChangeAtStart = true;
    EXPECT_TRUE(b.s.ChangeAtStartUp());
    EXPECT_EQ(b.changed.size(), 1u);
    b.s.QueueOpened();
    EXPECT_EQ(b.changed.size(), 2u);
}

} // namespace
} // namespace muralo::test

namespace muralo::test {
namespace {

// Given a parent object, the Scheduler creates Timer1 as a child of it under that name, and
// destroying the Scheduler removes the timer from the parent. When the parent goes first,
// switching the timer on and off must still work and leave TimerOnFlag false. The callbacks are
// null because no change is made.
TEST(SchedulerTimer, Timer1BelongsToTheWindowItIsGiven) {
    TempFolder dir;
    Program p;
    FakeQueue queue;
    FakeSession session;
    FakeUserInterface ui;
    SettingsStore settings(dir.file(QStringLiteral("Northfen.ini")));
    auto window = std::make_unique<QObject>();
    auto s = std::make_unique<Scheduler>(p, queue, queue, session, ui, settings, nullptr, nullptr,
                                         window.get());
    QTimer* t = window->findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_EQ(t, &s->Timer1());
    s.reset(); // the scheduler takes its timer along
    EXPECT_EQ(window->findChild<QTimer*>(QStringLiteral("Timer1")), nullptr);

    auto again = std::make_unique<Scheduler>(p, queue, queue, session, ui, settings, nullptr,
                                             nullptr, window.get());
    window.reset(); // the window goes first: switching the timer is then harmless
    again->SwitchTimer(true);
    again->SwitchTimer(false);
    EXPECT_FALSE(p.TimerOnFlag);
}

} // namespace
} // namespace muralo::test
