#pragma once
// The hot corner: Timer2 polls the pointer every 500 ms; resting in the
// chosen corner (found there at two ticks in a row) starts the screen saver,
// once per stay.

#include "app/Program.h"
#include "desktop/DesktopRules.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace muralo {

class ScreenSaverControl;
class SessionActivity;

class HotCorner : public QObject {
    Q_OBJECT
public:
    // timerParent owns Timer2 (the main window), so it is found by name.
    HotCorner(Program& p, SessionActivity& session, ScreenSaverControl& saver,
              QObject* timerParent = nullptr);
    ~HotCorner() override;

    QTimer& Timer2() { return *timer2_; }
    static constexpr int kTickMs = 500;

    // One tick; true when it started the screen saver.
    bool Poll();
    const HotCornerState& State() const { return state_; }

private:
    Program& p_;
    SessionActivity& session_;
    ScreenSaverControl& saver_;
    HotCornerState state_;
    QPointer<QTimer> timer2_;
};

} // namespace muralo
