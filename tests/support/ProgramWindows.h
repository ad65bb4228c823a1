#pragma once
// The program's windows as an X server shows them, for tests that run the
// program itself: its viewable top-level windows, a tray to dock in, and
// waiting for a condition while other processes work. Include after the Qt headers: Xlib's
// macros clash with Qt's names.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace muralo::test {

template <class F> bool WaitFor(F condition, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) return false;
        QThread::msleep(20);
    }
    return true;
}

struct ShownWindow {
    Window id = None;
    QRect rect; // in root coordinates, the window's own area
    QString title;
};

// Starts trayer, an XEmbed tray at the bottom right of the display, and
// waits until it holds the tray selection.
inline bool StartTray(QProcess& tray, Display* d) {
    tray.start("trayer", {"--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width",
                          "160", "--height", "24", "--transparent", "false"});
    if (!tray.waitForStarted()) return false;
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(d));
    const Atom trayAtom = XInternAtom(d, selection.constData(), False);
    return WaitFor([&] { return XGetSelectionOwner(d, trayAtom) != None; });
}

// Ends the processes a test started, asking first.
inline void StopProcesses(std::initializer_list<QProcess*> processes) {
    for (QProcess* p : processes)
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
}

// Every window on the server, the root's descendants at any depth.
inline std::vector<Window> AllWindows(Display* d) {
    std::vector<Window> out;
    std::vector<Window> todo{DefaultRootWindow(d)};
    while (!todo.empty()) {
        const Window w = todo.back();
        todo.pop_back();
        out.push_back(w);
        Window root = None, parent = None, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(d, w, &root, &parent, &children, &n)) {
            todo.insert(todo.end(), children, children + n);
            if (children) XFree(children);
        }
    }
    return out;
}

// Whether a window is the program's (WM_CLASS name "muralo32").
inline bool IsProgramWindow(Display* d, Window w) {
    XClassHint hint{nullptr, nullptr};
    if (!XGetClassHint(d, w, &hint)) return false;
    const bool ours = hint.res_name && QByteArray(hint.res_name) == "muralo32";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return ours;
}

// The program's viewable windows, in the order they were made.
inline std::vector<ShownWindow> ProgramWindows(Display* d) {
    XSync(d, False);
    std::vector<ShownWindow> out;
    for (const Window w : AllWindows(d)) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) continue;
        if (!IsProgramWindow(d, w)) continue;
        int x = 0, y = 0;
        Window child = None;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        QString title;
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            title = QString::fromLocal8Bit(name);
            XFree(name);
        }
        out.push_back({w, QRect(x, y, a.width, a.height), title});
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.id < b.id; });
    return out;
}

} // namespace muralo::test
