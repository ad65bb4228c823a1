#pragma once
// The buttons a window's title bar offers, told to the window manager.
//
// The toolkit's Motif hints let every window be resized, whatever its
// fixed size, so window managers that go by them offer to resize and
// maximise it. These hints name exactly the functions the window has. A
// window manager that draws a close box anyway (openbox keeps it on every
// window) delivers its click as a close event, which each window answers
// as its own Cancel.

class QWidget;

namespace muralo {

struct TitleButtons {
    bool Close = false;
    bool Minimise = false;
};

// Writes the hints whenever the window is shown (it may be made anew in
// between) and keeps its type: a dialog stays a dialog. Nothing happens off
// X11.
void KeepTitleButtons(QWidget& window, TitleButtons buttons);

// The window's ICCCM start state made normal, so mapping it again after
// hiding does not leave it iconic (the toolkit sets the hint when a window
// is shown minimised and never clears it). Nothing happens off X11.
void NormalStartState(QWidget& window);

// The Motif hints' five words (flags, functions, decorations, input mode,
// status) for a window of a fixed size with these buttons.
struct MotifHints {
    unsigned long Flags = 0;
    unsigned long Functions = 0;
    unsigned long Decorations = 0;
    long InputMode = 0;
    unsigned long StatusWord = 0;
};
MotifHints FixedWindowHints(TitleButtons buttons);

} // namespace muralo
