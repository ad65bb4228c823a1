#pragma once
// The main window's own pictures, drawn pixel by pixel so they stay crisp:
// the toolbar buttons (32 x 32, shown at 24 x 24), the small button face of
// the status line and the panel, and the program's icon. The timer pictures
// and the move arrows come from ImageList1.

#include <QPixmap>

namespace muralo {

enum class ToolbarPicture {
    AddImage,      // Image9: open yellow folder with a curved arrow
    RandomOrder,   // Image21(0): 3 x 3 grid of the digits 1 to 9 in mixed order
    SequenceOrder, // Image21(1): the same grid, digits in order
    ChangeNow,     // Image18: monitor with a yellow lightning bolt on blue
    ClearScreen,   // Image8: monitor with a pen crossing a cyan screen
    Help,          // Image20: large blue question mark
    ProgramIcon,   // the window's icon: a monitor showing a landscape
};

// A 32 x 32 picture.
QPixmap DrawToolbarPicture(ToolbarPicture which);

// A 16 x 16 raised button face with three black dots (Image4, Image5).
QPixmap DrawDotsButton();

} // namespace muralo
