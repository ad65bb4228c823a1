/*
 * Test doubles for the tray, click wait, screen saver and session interfaces. Their state is kept
 * in public fields, so a test can set each answer directly and read back each call.
 */
#pragma once
// Stand-ins for the desktop: a tray shell that records its calls, a click
// wait the test fires by hand, a screen saver with settable answers.

#include "desktop/Tray.h"
#include "platform/session/ScreenSaverControl.h"
#include "platform/session/SessionActivity.h"

#include <QStringList>
#include <vector>

namespace muralo::test {

class FakeShell : public TrayShell {
public:
    QStringList calls; // "add 1 5 tip", "modify 2 8 tip", "delete 3"
    // Each call adds one line in the shape shown beside calls, so a test can check the whole order
    // of calls against a single QStringList.
    void Add(int id, int picture, const QString& tip) override {
        calls << QStringLiteral("add %1 %2 %3").arg(id).arg(picture).arg(tip);
    }
    void Modify(int id, int picture, const QString& tip) override {
        calls << QStringLiteral("modify %1 %2 %3").arg(id).arg(picture).arg(tip);
    }
    void Delete(int id) override { calls << QStringLiteral("delete %1").arg(id); }
};

class FakeWait : public ClickWait {
public:
    int startedMs = -1;
    int starts = 0;
    std::function<void()> done;
    // Only the latest callback is kept, so a second Start replaces the first. starts counts every
    // call, and startedMs keeps the last delay.
    void Start(int ms, std::function<void()> d) override {
        startedMs = ms;
        ++starts;
        done = std::move(d);
    }
    void Cancel() override { done = nullptr; }
    // The wait runs out.
    void fire() {
        // done is moved out and cleared before the call, so a callback that calls Start again
        // keeps its new callback. A fire after Cancel, or a second fire, does nothing.
        auto d = std::move(done);
        done = nullptr;
        if (d) d();
    }
};

class FakeSaver : public ScreenSaverControl {
public:
    bool active = true;
    QString name = QStringLiteral("Flying Windows.scr");
    std::optional<QPoint> pointer;
    std::vector<bool> setCalls;
    int starts = 0;
    bool ScreenSaverActive() override { return active; }
    // The request is only recorded: active does not change, so ScreenSaverActive keeps answering
    // what the test set.
    void SetScreenSaverActive(bool a) override { setCalls.push_back(a); }
    QString ScreenSaverName() override { return name; }
    void StartScreenSaver() override { ++starts; }
    std::optional<QPoint> PointerPosition() override { return pointer; }
};

class FakeSession : public SessionActivity {
public:
    bool running = false;
    bool ScreenSaverRunning() override { return running; }
    // The foreground window and taskbar are never known; only running is under the test's control.
    std::optional<WindowFacts> ForegroundWindow() override { return std::nullopt; }
    std::optional<PixelRect> TaskbarRect(int, int) override { return std::nullopt; }
};

} // namespace muralo::test
