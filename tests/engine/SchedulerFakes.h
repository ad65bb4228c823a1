/*
 * Gives plain in-memory versions of the scheduler's queue, list, session and view interfaces, so a
 * scheduler test can set its inputs as public fields and then read back what the scheduler did.
 * FakeQueue serves as both the queue and its list. ReadEntry logs each record it is asked for and
 * makes it current, and EntryPath then looks that record up in paths. FakeSession returns whatever
 * the test stored. FakeView keeps every countdown text, tray update and order display it receives.
 * Counters such as headerSaves, selectionClears and tooltipRefreshes let a test check how often a
 * call happened.
 */
#pragma once
// Stand-ins for the open queue, the queue list, the desktop's session facts
// and the main window, for the scheduler's tests.

#include "engine/Scheduler.h"

#include <QStringList>
#include <map>
#include <set>
#include <vector>

namespace muralo::test {

// A queue whose header fields are plain members; each position's record
// number is 100 + position, so a test can tell records from positions.
class FakeQueue : public ScheduleQueue, public ScheduleList {
public:
    int count = 0;
    int order = 1;
    int lastShown = 0;
    bool startWithFirst = false;
    int headerSaves = 0;
    bool headerRefused = false; // the file takes no header
    std::vector<int> recordsRead;
    std::map<int, QString> paths; // by record
    QStringList tags;             // rows in the order shown
    std::set<int> selectedRows;   // 1-based
    int selectionClears = 0;

    // Sets the image count and rebuilds the row tags zero-padded to four digits, so fill(3) gives
    // "0001", "0002" and "0003" in shown order.
    void fill(int n) {
        count = n;
        tags.clear();
        for (int i = 1; i <= n; ++i)
            tags << QStringLiteral("%1").arg(i, 4, 10, QChar(u'0'));
    }

    int ImageCount() const override { return count; }
    int DisplayOrder() const override { return order; }
    void SetDisplayOrder(int o) override { order = o; }
    int LastShown() const override { return lastShown; }
    void SetLastShown(int p) override { lastShown = p; }
    bool StartWithFirst() const override { return startWithFirst; }
    // A refused save still counts as an attempt, so headerSaves goes up either way and only the
    // result reports failure.
    bool SaveHeader() override {
        ++headerSaves;
        return !headerRefused;
    }
    int RecordOf(int position) const override { return 100 + position; }
    bool ReadEntry(int record) override {
        recordsRead.push_back(record);
        current = record;
        return true;
    }
    // A record with no path set gives an empty QString, and so does any call made before the first
    // ReadEntry, while current is still 0.
    QString EntryPath() const override {
        auto it = paths.find(current);
        return it == paths.end() ? QString() : it->second;
    }

    int RowCount() const override { return int(tags.size()); }
    // Rows are 1-based, so row 1 is tags.at(0), and the caller must stay within 1..RowCount.
    QString RowTag(int row) const override { return tags.at(row - 1); }
    // Gives the smallest selected row at or after from, or -1 if there is none. With rows {2, 5}
    // selected, from 3 gives 5 and from 6 gives -1.
    int FirstSelectedRow(int from) const override {
        auto it = selectedRows.lower_bound(from);
        return it == selectedRows.end() ? -1 : *it;
    }
    void ClearSelection() override {
        selectedRows.clear();
        ++selectionClears;
    }

private:
    // The record passed to the last ReadEntry, which EntryPath looks up; it is 0 until the first
    // read.
    int current = 0;
};

class FakeSession : public SessionActivity {
public:
    bool saver = false;
    std::optional<WindowFacts> front;
    std::optional<PixelRect> taskbar;
    bool ScreenSaverRunning() override { return saver; }
    std::optional<WindowFacts> ForegroundWindow() override { return front; }
    std::optional<PixelRect> TaskbarRect(int, int) override { return taskbar; }
};

class FakeView : public ScheduleView {
public:
    bool normal = true;
    QStringList labels; // every text Label12 showed
    int picture = 0;
    std::optional<bool> timerMenusOn;
    std::vector<std::pair<bool, QString>> tray;
    int tooltipRefreshes = 0;
    struct Order {
        bool random, startFirstEnabled, startFirstChecked;
    };
    std::optional<Order> order;

    bool WindowNormal() const override { return normal; }
    void ShowCountdown(const QString& text) override { labels << text; }
    void ShowTimerPicture(int p) override { picture = p; }
    void ShowTimerMenus(bool on) override { timerMenusOn = on; }
    void ShowTrayTimer(bool on, const QString& tip) override { tray.emplace_back(on, tip); }
    void RefreshTooltips() override { ++tooltipRefreshes; }
    void ShowDisplayOrder(bool random, bool enabled, bool checked) override {
        order = Order{random, enabled, checked};
    }
};

} // namespace muralo::test
