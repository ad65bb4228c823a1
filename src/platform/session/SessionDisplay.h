#pragma once
// The session's X display as the session facts and the screen-saver control
// use it: opened at the first question and kept, with the MIT-SCREEN-SAVER
// extension looked for once. None at all where the session has no X server
// of its own (Wayland, whose X display is only XWayland, or no display).

#include <QByteArray>
#include <QString>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace muralo {

class SessionDisplay {
public:
    // `name` empty is $DISPLAY; `none` leaves the display unopened for good.
    SessionDisplay(const QString& name, bool none) : name_(name), tried_(none) {}
    ~SessionDisplay() {
        if (display_) XCloseDisplay(display_);
    }
    SessionDisplay(const SessionDisplay&) = delete;
    SessionDisplay& operator=(const SessionDisplay&) = delete;

    // The display, or nullptr when there is none.
    Display* get() {
        if (!tried_) {
            tried_ = true;
            const QByteArray n = name_.toLocal8Bit();
            display_ = XOpenDisplay(n.isEmpty() ? nullptr : n.constData());
            int event = 0, error = 0;
            if (display_) hasScreenSaver_ = XScreenSaverQueryExtension(display_, &event, &error);
        }
        return display_;
    }
    // The name given: empty for DISPLAY.
    const QString& name() const { return name_; }
    // Whether the server has the screen-saver extension (after get()).
    bool hasScreenSaver() const { return hasScreenSaver_; }
    Atom atom(const char* n) { return XInternAtom(display_, n, False); }

private:
    QString name_;
    bool tried_;
    Display* display_ = nullptr;
    bool hasScreenSaver_ = false;
};

} // namespace muralo
