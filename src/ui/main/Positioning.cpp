/*
 * Lets the person place a queue image's wallpaper by dragging a frameless window that shows the
 * picture at its wallpaper size; the window's corner is then stored as the record's origins.
 * StartPositioning checks the selection and busy flags, loads and resizes the picture, hides the
 * main window and shows the PositionWindow with an instruction message. SetPosition writes the
 * entry back and closes the window, and closing shows the main window again and refreshes the
 * panel. PositioningOpen stays set from loading until the window closes. Where window placement is
 * not allowed, typed origin entry is used instead.
 */
#include "ui/main/Positioning.h"

#include "app/Guards.h"
#include "app/PathHelpers.h"
#include "app/TextRules.h"
#include "desktop/WindowButtons.h"
#include "engine/FileErrors.h"
#include "engine/ImageOps.h"
#include "engine/OriginDialogs.h"
#include "platform/wallpaper/ScreenFacts.h"
#include "queue/ListOperations.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PanelPresenter.h"
#include "ui/main/WindowService.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <algorithm>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace muralo {

namespace {

const QString kInstructions = QStringLiteral(
    "Drag wallpaper to the desired location with the left mouse button, then double-click on it "
    "(or press Enter) to set the position.  Press Esc to cancel.");

const QString kNoPlacement = QStringLiteral(
    "This desktop does not let a program place its own windows, so the image cannot be dragged "
    "into place here.  Type its position instead.");

// The number of attempts at writing the entry; SetPosition stops at the first success.
constexpr int kTries = 11;

// Where the window's corner really is, in the screen's pixels: on X the
// server's word, which a scaled desktop's rounding cannot blur.
QPoint CornerInScreenPixels(QWidget& w) {
    // Asks the X server to translate the window's origin into root-window coordinates. Without an
    // X display or a native window, or when the translation fails, Qt's geometry converted to
    // screen pixels is used instead.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->display() && w.windowHandle()) {
        Display* d = x11->display();
        int x = 0, y = 0;
        ::Window child = 0;
        if (XTranslateCoordinates(d, static_cast<::Window>(w.winId()), DefaultRootWindow(d), 0, 0,
                                  &x, &y, &child))
            return {x, y};
    }
    return ToScreenPixels(w.geometry().topLeft());
}

// Halves round to even: a screen of 1025 with a size of 800 gives 112.5, which becomes 112.
int centred(int screen, int size) {
    return RoundHalfEven((screen - size) / 2.0);
}

} // namespace

// Origins are stored one above the edge so that 0 can mean centred. An origin of 101 puts the
// corner at 100, and 0 centres: a width of 1024 with an 800 image gives x 112.
QPoint PositionWindowPlace(int originX, int originY, QSize size, QSize screen) {
    const int x = originX != 0 ? originX - 1 : centred(screen.width(), size.width());
    const int y = originY != 0 ? originY - 1 : centred(screen.height(), size.height());
    return {x, y};
}

// The inverse of PositionWindowPlace: edge 100 gives 101. Edge -1 would give 0, which means
// centred, so it becomes 1. Results are clamped to the int16 range that SetPosition stores.
int OriginForEdge(int edge) {
    const int v = std::clamp(edge + 1, -32768, 32767);
    return v == 0 ? 1 : v;
}

// Loads the entry's file into out at its wallpaper size and returns 0 or a picture error code. p's
// target size is left at the planned size, and it is restored only when the load itself fails.
int LoadPositioningPicture(Program& p, UserInterface& ui, const ImageEntry& e, const QueueHeader& h,
                           Picbuf& out) {
    const QString path = e.Path.trimmed();
    const PathParts parts = SplitPath(path);
    const int c = ImageFormatOf(parts.Extension);
    out.BackColor = QColor(p.DesktopColor.r, p.DesktopColor.g, p.DesktopColor.b);
    out.AssignMode = 0;

    // The wallpaper's size from the record's facts, as the panel shows it.
    const int keepW = p.TargetWidth, keepH = p.TargetHeight;
    // Seeds p's target with the given size, runs PlanResize and returns the target it leaves, so
    // p's target changes as a side effect.
    auto plan = [&](int w, int h2) {
        p.TargetWidth = w;
        p.TargetHeight = h2;
        PlanResize(p, e, h, w, h2);
        return QSize(p.TargetWidth, p.TargetHeight);
    };
    QSize wh = plan(e.ImageWidth, e.ImageHeight);
    const QSize stored(e.ImageWidth, e.ImageHeight);
    // A large photograph is decoded straight to its wallpaper size.
    if ((c == FormatJpg || c == FormatPng || c == FormatWebp || c == FormatHeif ||
         c == FormatAvif) &&
        !wh.isEmpty() && wh != stored && wh.width() <= stored.width() &&
        wh.height() <= stored.height()) {
        out.ShrinkTo = wh;
        if (c == FormatJpg) out.DecodeHint = wh;
    }
    int err = 0;
    if (c == FormatIco) {
        LoadIconImage(out, parts.FullPath);
    } else {
        out.FileName = parts.FullPath;
        out.ImageFormat = c;
        out.ImageNumber = 0;
        err = out.Load();
    }
    // Reset after the load so the resize and later users of the buffer do not inherit the hints.
    out.ShrinkTo = QSize();
    out.DecodeHint = QSize();
    // PicNothingDone does not count as a failure here or after the resize.
    if (err && err != PicNothingDone) {
        p.TargetWidth = keepW;
        p.TargetHeight = keepH;
        return err;
    }
    // A record whose facts were never taken is sized by the file itself.
    if (wh.isEmpty()) wh = plan(out.SourceWidth(), out.SourceHeight());
    // Colours are reduced only for screens of 14 bits or fewer that are shallower than the
    // picture.
    if (p.ScreenDepth < out.ColorDepth() && p.ScreenDepth <= 14)
        FitColorsToScreen(ui, out, p.ScreenDepth);
    // A local scratch buffer dropped on return; the caller goes on using out.
    Picbuf second;
    err = ResizeBuffer(p, out, second, wh.width(), wh.height());
    if (err && err != PicNothingDone) return err;
    return 0;
}

// Any platform whose name starts with "wayland" counts as not allowing programs to place their own
// windows.
bool WindowPlacementAllowed() {
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

// ------------------------------------------------------------------ window

PositionWindow::PositionWindow(QueueContext& c, MainWindow& main, int slot, const ImageEntry& entry,
                               const QImage& picture)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), c_(c), main_(&main), slot_(slot),
      entry_(entry) {
    setObjectName(QStringLiteral("Position"));
    setWindowTitle(QStringLiteral("Position"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing it shows the main window again; it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    picBuf1_ = new QLabel(this);
    picBuf1_->setObjectName(QStringLiteral("PicBuf1"));
    // The picture at its own pixels, however the desktop is scaled.
    QPixmap pixmap = QPixmap::fromImage(picture);
    // The device pixel ratio and the widget's logical size are both taken from the primary
    // screen's scale, so each image pixel lands on one screen pixel.
    pixmap.setDevicePixelRatio(PrimaryScale());
    const QSize units = FromScreenPixels(picture.size());
    picBuf1_->setPixmap(pixmap);
    picBuf1_->setGeometry(0, 0, units.width(), units.height());
    setFixedSize(units);
    // Also set by StartPositioning; both the destructor and closeEvent clear it.
    c_.p.PositioningOpen = true;
}

PositionWindow::~PositionWindow() {
    c_.p.PositioningOpen = false;
}

void PositionWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The press point inside the window; mouseMoveEvent subtracts it from the pointer's position.
    grab_ = event->position().toPoint();
    if (main_) main_->service().HideMessageWindow();
}

void PositionWindow::mouseMoveEvent(QMouseEvent* event) {
    // Moves are ignored while UiBusy is set, which includes the pointer warp below.
    if (!(event->buttons() & Qt::LeftButton) || c_.p.UiBusy) return;
    // The grabbed point of the image follows the pointer; from the
    // pointer's screen position, so a move still under way does not count.
    const QPoint to = event->globalPosition().toPoint() - grab_;
    // The pointer is read before the move and put back afterwards under UiBusy; processEvents then
    // handles pending non-input events, such as those from the move, while the flag is still set.
    const QPoint cursor = QCursor::pos();
    move(to);
    FlagScope warping(c_.p.UiBusy); // the pointer put back is no drag of its own
    QCursor::setPos(cursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void PositionWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) SetPosition();
}

void PositionWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        SetPosition();
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Example: a corner at screen pixel (100, -20) with a screen corner of (0, 0) stores origins 101
// and -19.
void PositionWindow::SetPosition() {
    {
        FlagScope storing(c_.p.UiBusy);
        // Origins count from the screen's (the primary monitor's) corner.
        const QPoint g = CornerInScreenPixels(*this) - QPoint(c_.p.ScreenLeft, c_.p.ScreenTop);
        entry_.OriginX = int16_t(OriginForEdge(g.x()));
        entry_.OriginY = int16_t(OriginForEdge(g.y()));
        // WriteEntry is given only the path and the slot, and the edited entry is placed in
        // CurrentEntry first.
        c_.queue.CurrentEntry = entry_;
        for (int i = 0; i < kTries; ++i)
            if (c_.queue.WriteEntry(c_.queue.Path(), slot_)) break;
    }
    // Closing happens outside the UiBusy scope, after the writes.
    close();
}

void PositionWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // Only the first close event restores the main window; later ones just accept.
    if (closed_) return;
    closed_ = true;
    c_.p.PositioningOpen = false;
    if (main_) {
        main_->service().HideMessageWindow();
        main_->service().SetPositioningWindow(nullptr);
        // A window started minimized keeps asking to start iconic when it
        // is mapped again; it must come back on the screen.
        NormalStartState(*main_);
        main_->show();
        main_->activateWindow();
        main_->panel().RefreshPropertiesPanel();
    }
}

// ----------------------------------------------------------------- command

void StartPositioning(QueueContext& c, MainWindow& main) {
    Program& p = c.p;
    // Requires exactly one selected row with a positive index, and no busy flag or open
    // positioning window.
    const int row = FirstSelectedRow(c, 1);
    if (row <= 0 || SeveralSelected(c) || p.UiBusy || p.FileBusy || p.PositioningOpen) return;
    const int slot = c.queue.RecordOf(c.list.Row(row).Position());
    if (!c.queue.ReadEntry(slot)) return;
    const ImageEntry entry = c.queue.CurrentEntry;
    const QString path = entry.Path.trimmed();
    if (ImageFormatOf(SplitPath(path).Extension) == FormatNone) {
        c.ui.MessageBox(path + QStringLiteral(" is not a recognized file type."), MsgButtons::Ok);
        return;
    }
    if (!WindowPlacementAllowed()) {
        // Say so, rather than show a window the desktop will put elsewhere.
        c.ui.MessageBox(kNoPlacement, MsgButtons::Ok, MsgIcon::Information);
        OriginEntry(c, 0);
        OriginEntry(c, 1);
        return;
    }
    // UiBusy covers the loading until Release, just before the window is shown.
    FlagScope loading(p.UiBusy);
    // Set before the load so that a second start returns early; cleared again if the load fails.
    p.PositioningOpen = true;
    c.ui.ShowHourglass();
    Picbuf picture;
    const int err = LoadPositioningPicture(p, c.ui, entry, c.queue.Header, picture);
    c.ui.RestorePointer();
    if (err) {
        p.PositioningOpen = false;
        ShowFileError(c.ui, err, path);
        return;
    }
    auto* window = new PositionWindow(c, main, slot, entry, picture.Image());
    const QSize screen(p.ScreenWidth, p.ScreenHeight);
    // The placement, in screen pixels, is offset by the screen's corner and then converted to Qt's
    // units.
    window->move(FromScreenPixels(
        PositionWindowPlace(entry.OriginX, entry.OriginY, picture.Image().size(), screen) +
        QPoint(p.ScreenLeft, p.ScreenTop)));
    // Hidden before the window appears; closeEvent shows it again.
    main.hide();
    loading.Release();
    window->show();
    window->raise();
    window->activateWindow();
    window->setFocus();
    main.service().SetPositioningWindow(window);
    // The instructions stay up until the first left press in the window hides them.
    main.service().ShowMessageWindow(kInstructions);
}

} // namespace muralo
