#pragma once
// The main window's image list ImageList1 (eleven pictures numbered from 1)
// and the queue list's four move arrows Image19(0..3), drawn in code.
//
//  1 blue-and-magenta checkerboard      tiled, not resized (16 x 16)
//  2 four green arrows outwards         single image, resized
//  3 black square outline               single image, not resized
//  4 yellow question mark               resizing could not be determined
//  5 monitor showing a yellow "ON"      screen saver active
//  6 monitor showing a grey "OFF"       screen saver inactive
//  7 white sheet, black lines, green    wallpaper timer on
//  8 the same with a red frame          wallpaper timer off
//  9 monitor, blue and yellow picture   change wallpaper
// 10 monitor, cyan picture, black curve clear screen
// 11 green-and-magenta checkerboard     tiled and resized

#include <QIcon>
#include <QPixmap>
#include <array>

class QLabel;
class QWidget;

namespace muralo {

inline constexpr int kImageListCount = 11;

// The picture's own size: 16 for picture 1, 32 for the others.
int ImageListNativeSize(int number);
// Picture number 1..11 drawn at size x size pixels (0: its own size). A
// number outside 1..11 gives a null pixmap.
QPixmap ImageListPicture(int number, int size = 0);
// The picture at 16 and 32 pixels, for list rows, tray icons and buttons.
QIcon ImageListIcon(int number);

// Image19(i): 0 red up arrow, 1 red down arrow (active), 2 grey up arrow,
// 3 grey down arrow (inactive); 24 x 22 pixels.
QPixmap MoveArrowPicture(int index);

// The four arrow controls, named "Image19(0)" to "Image19(3)", the active
// pair shown or hidden as ShowMoveArrows says. The window places them.
std::array<QLabel*, 4> MakeMoveArrows(QWidget* parent);
void ShowMoveArrows(const std::array<QLabel*, 4>& arrows, bool active);

} // namespace muralo
