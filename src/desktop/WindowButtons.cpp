#include "desktop/WindowButtons.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <qguiapplication_platform.h>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace muralo {

namespace {

// The Motif hints' bits.
constexpr unsigned long kHintFunctions = 1, kHintDecorations = 2;
constexpr unsigned long kFunctionMove = 4, kFunctionMinimise = 8, kFunctionClose = 32;
constexpr unsigned long kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimise = 32;

void WriteHints(QWidget& w, const MotifHints& hints) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display()) return;
    Display* d = x11->display();
    const auto id = static_cast<::Window>(w.winId());
    const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    long words[5] = {long(hints.Flags), long(hints.Functions), long(hints.Decorations),
                     hints.InputMode, long(hints.StatusWord)};
    XChangeProperty(d, id, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(words), 5);
    if (w.windowType() == Qt::Dialog) {
        // A dialog is a dialog to the window manager: no maximise, no task
        // bar button of its own.
        const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
        Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        XChangeProperty(d, id, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&dialog), 1);
    }
    XFlush(d);
}

class ButtonKeeper : public QObject {
public:
    ButtonKeeper(QWidget& w, TitleButtons buttons)
        : QObject(&w), w_(w), hints_(FixedWindowHints(buttons)) {
        w.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The show event comes after the toolkit made the window and wrote
        // its own hints, and before the window is mapped.
        if (watched == &w_ && event->type() == QEvent::Show) WriteHints(w_, hints_);
        return false;
    }

private:
    QWidget& w_;
    MotifHints hints_;
};

} // namespace

MotifHints FixedWindowHints(TitleButtons buttons) {
    MotifHints h;
    h.Flags = kHintFunctions | kHintDecorations;
    // A fixed size: moved, never resized nor maximised.
    h.Functions = kFunctionMove;
    h.Decorations = kDecorBorder | kDecorTitle;
    if (buttons.Close) {
        h.Functions |= kFunctionClose;
        h.Decorations |= kDecorMenu;
    }
    if (buttons.Minimise) {
        h.Functions |= kFunctionMinimise;
        h.Decorations |= kDecorMinimise;
    }
    return h;
}

void KeepTitleButtons(QWidget& window, TitleButtons buttons) {
    if (!window.isWindow()) return;
    new ButtonKeeper(window, buttons);
}

void NormalStartState(QWidget& w) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display() || !w.windowHandle()) return;
    Display* d = x11->display();
    const auto id = static_cast<::Window>(w.winId());
    XWMHints* hints = XGetWMHints(d, id);
    if (!hints) return;
    if ((hints->flags & StateHint) && hints->initial_state != NormalState) {
        hints->initial_state = NormalState;
        XSetWMHints(d, id, hints);
        XFlush(d);
    }
    XFree(hints);
}

} // namespace muralo
