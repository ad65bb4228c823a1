#pragma once
// "Position Selected Image": the image itself, at its wallpaper size and
// place, in a borderless window over the desktop that the person drags
// with the mouse. A double click or Enter stores the place as the image's
// origins; Esc cancels. The main window is hidden meanwhile.
//
// On Wayland a program cannot place its own window; there the person is
// told so and given the origin entry instead.

#include "platform/imaging/Picbuf.h"
#include "queue/QueueContext.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace muralo {

class MainWindow;

// Where the window's top-left corner goes for an image of size on a
// screen: origin - 1 on an axis whose origin is not 0, else centred (halves
// to the even neighbour).
QPoint PositionWindowPlace(int originX, int originY, QSize size, QSize screen);

// The origin stored for a window edge at pixel edge: edge + 1, where 0
// becomes 1 (0 would mean centred). Limited to the record's 16 bits.
int OriginForEdge(int edge);

// The picture the wallpaper will show for the record: decoded (large JPEG
// and PNG photographs by the shrinking decoder straight to their size),
// fitted to the screen's colours and sized to W x H, the wallpaper's size.
// 0 or an error number; 20166 counts as done.
int LoadPositioningPicture(Program& p, UserInterface& ui, const ImageEntry& e, const QueueHeader& h,
                           Picbuf& out);

// Whether the desktop lets a program place its own windows.
bool WindowPlacementAllowed();

// The positioning window Position, with PicBuf1 at its top-left corner.
class PositionWindow : public QWidget {
    Q_OBJECT
public:
    PositionWindow(QueueContext& c, MainWindow& main, int slot, const ImageEntry& entry,
                   const QImage& picture);
    ~PositionWindow() override;

    // Stores the window's place as the image's origins and closes.
    void SetPosition();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QueueContext& c_;
    QPointer<MainWindow> main_;
    int slot_;
    ImageEntry entry_;
    QLabel* picBuf1_ = nullptr;
    QPoint grab_;
    bool closed_ = false;
};

// The command: starts positioning for the one selected row.
void StartPositioning(QueueContext& c, MainWindow& main);

} // namespace muralo
