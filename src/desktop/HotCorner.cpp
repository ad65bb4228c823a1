/*
 * Timer2 fires every kTickMs and calls Poll, which reads the Program's switches, the corner's
 * place and the pointer, and passes them to HotCornerTick along with state_, kept across ticks.
 * When that returns true, Poll starts the screen saver. Timer2 is normally owned by timerParent.
 */
#include "desktop/HotCorner.h"

#include "platform/session/ScreenSaverControl.h"
#include "platform/session/SessionActivity.h"

namespace muralo {

HotCorner::HotCorner(Program& p, SessionActivity& session, ScreenSaverControl& saver,
                     QObject* timerParent)
    : p_(p), session_(session), saver_(saver), timer2_(new QTimer(timerParent)) {
    timer2_->setObjectName(QStringLiteral("Timer2"));
    timer2_->setInterval(kTickMs);
    connect(timer2_, &QTimer::timeout, this, [this] { Poll(); });
}

HotCorner::~HotCorner() {
    // QPointer is null when the parent has already deleted the timer; the timer is deleted here
    // only when it has no parent.
    if (timer2_ && !timer2_->parent()) delete timer2_.data();
}

bool HotCorner::Poll() {
    // Leaves before HotCornerTick, so while a saver runs the Armed and Started flags stay as they
    // were.
    if (session_.ScreenSaverRunning()) return false;
    const bool enabled = p_.UseHotCorner && p_.ScreenSaverActive;
    // The pointer is read only when the corner is enabled. A disabled corner passes nullopt, and
    // HotCornerTick returns false before reading it.
    const std::optional<QPoint> pointer =
        enabled ? saver_.PointerPosition() : std::optional<QPoint>();
    // The corner is stored counted from the screen's own corner; the pointer
    // is read on the whole desktop.
    const QPoint corner =
        QPoint(p_.HotCornerX, p_.HotCornerY) + QPoint(p_.ScreenLeft, p_.ScreenTop);
    // false for saverRunning, since a running saver has already returned above.
    if (!HotCornerTick(state_, false, enabled, pointer, corner)) return false;
    saver_.StartScreenSaver();
    return true;
}

} // namespace muralo
