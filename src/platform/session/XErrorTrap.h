#pragma once
// Catches X protocol errors while it lives, so that a window or property that
// vanished between two requests (window managers leave stale
// _NET_ACTIVE_WINDOW ids behind) is an answer, not the end of the process.

#include <X11/Xlib.h>

namespace muralo {

class XErrorTrap {
public:
    explicit XErrorTrap(Display* d) : d_(d) {
        XSync(d_, False);
        errors() = 0;
        previous_ = XSetErrorHandler(&XErrorTrap::handler);
    }
    ~XErrorTrap() {
        XSync(d_, False);
        XSetErrorHandler(previous_);
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // True when any request since the trap was set failed.
    bool failed() {
        XSync(d_, False);
        return errors() != 0;
    }

private:
    static int& errors() {
        thread_local int count = 0;
        return count;
    }
    static int handler(Display*, XErrorEvent*) {
        ++errors();
        return 0;
    }
    Display* d_;
    XErrorHandler previous_ = nullptr;
};

} // namespace muralo
